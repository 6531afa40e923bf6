#pragma once

// What the Thread Priority pass reports: its status record, the log lines of a restore report
// (a Fail entry per thread that could not be put back, then one Restore summary), and the status
// while visible windows are unavailable. Failed thread restores are not counted against the
// executable: a thread that cannot be restored says nothing about the next attempt to apply.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "control/thread_priority.h"
#include "features/action_log.h"
#include "features/failure_summary.h"

namespace quellmark {

struct ThreadPriorityStatus {
  std::set<std::string> controlled_names;
  std::vector<std::string> suppressed_executables;
  std::string status_text;
  std::optional<std::string> first_failure;
  std::uint64_t scanned_processes = 0;
  // Distinct process instances holding a record of the passes' owners.
  std::uint64_t adjusted_processes = 0;
  // The records themselves, one per thread.
  std::uint64_t adjusted_threads = 0;
  std::uint64_t skipped_processes = 0;
  std::uint64_t failed_actions = 0;
  bool enabled = false;

  friend bool operator==(const ThreadPriorityStatus&, const ThreadPriorityStatus&) = default;
};

// Fail entries "Thread {id}: {error}" for each failed restore, in report order, then
// "Restored thread priority for {n} thread(s): {reason}." when any came back.
FailureSummary log_thread_priority_restore_report(const ThreadRestoreReport& report, ActionLog& log,
                                                  std::string_view reason);

// The pass's result while visible windows are unavailable, after everything was released and the
// release logged into `release_summary`.
ThreadPriorityStatus thread_priority_paused_status(const FailureSummary& release_summary);

}  // namespace quellmark
