#pragma once

// What the Thread Priority pass reports: its status record, the log lines of a restore report
// (a Fail entry per thread that could not be put back, then one Restore summary), and the status
// while visible windows are unavailable. Failed thread restores are not counted against the
// executable: a thread that cannot be restored says nothing about the next attempt to apply.

#include <cstdint>
#include <string_view>

#include "control/thread_priority.h"
#include "features/action_log.h"
#include "features/failure_summary.h"
#include "features/priority_defaults_status.h"

namespace quellmark {

// The family's status with one more count: the records themselves, one per thread (the
// processes holding them are `adjusted_processes`).
struct ThreadPriorityStatus : PriorityDefaultsStatus {
  std::uint64_t adjusted_threads = 0;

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
