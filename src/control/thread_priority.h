#pragma once

// The scheduling priority of every thread of a process, changed thread by thread, each thread's
// own value remembered and journaled, and put back when no feature wants the change any more.

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "control/thread_calls.h"
#include "settings/enums.h"

namespace quellmark {

struct ThreadPriorityRecord {
  std::uint64_t sequence = 0;
  std::int32_t original = 0;
  std::int32_t written = 0;
  ControlOwner owner = ControlOwner::ThreadPriority;

  friend bool operator==(const ThreadPriorityRecord&, const ThreadPriorityRecord&) = default;
};

using ThreadPriorityRecords = std::map<ThreadKey, ThreadPriorityRecord>;

struct ThreadPriorityState {
  ThreadPriorityRecords records;
  std::uint64_t next_sequence = 1;
  std::set<ThreadKey> pending_release;
  std::optional<ControlClock::time_point> retry_due;
};

enum class ApplyBound : std::uint8_t { Exact = 0, RaiseOnly = 1, LowerOnly = 2 };

struct ThreadPriorityRequest {
  ProcessTarget target;
  ApplyBound bound = ApplyBound::Exact;
  ThreadPriorityLevel level = ThreadPriorityLevel::Normal;
  ControlOwner owner = ControlOwner::ThreadPriority;
};

struct ThreadPriorityOutcome {
  std::uint64_t changed = 0;
  std::uint64_t unchanged = 0;
  std::uint64_t skipped = 0;

  friend bool operator==(const ThreadPriorityOutcome&, const ThreadPriorityOutcome&) = default;
};

struct ThreadPriorityFailure {
  ControlError error;
  std::string process_name;
  std::uint32_t process_id = 0;
  std::uint32_t thread_id = 0;
};

struct ThreadRestoreReport {
  std::vector<ThreadPriorityFailure> failures;
  std::uint64_t restored = 0;
};

// The Windows value of a level; none for Default.
std::optional<std::int32_t> thread_priority_value(ThreadPriorityLevel level);
bool is_standard_thread_priority(std::int32_t value);

// What the thread module reaches the system through.
struct ThreadControlContext {
  ControlContext& process;
  platform::ThreadControl& threads;
};

ControlResult<ThreadPriorityOutcome> apply_thread_priority(ThreadControlContext& context,
                                                           ThreadPriorityState& state,
                                                           ThreadSnapshotCache& cache,
                                                           const ThreadPriorityRequest& request,
                                                           bool allow_other_session);
// 1 restored, 0 nothing to restore.
ControlResult<int> restore_thread_priority_record(ThreadControlContext& context,
                                                  ThreadPriorityRecords& records,
                                                  const ThreadKey& key);
ThreadRestoreReport restore_thread_priority_batch(
    ThreadControlContext& context, ThreadPriorityState& state,
    std::vector<std::pair<std::uint64_t, ThreadKey>> batch);
// Releases the records (manual ones aside) of every process not in `wanted`.
ThreadRestoreReport release_unwanted_thread_priority_targets(ThreadControlContext& context,
                                                             ThreadPriorityState& state,
                                                             ClaimKeySet wanted,
                                                             ControlClock::time_point now);
ThreadRestoreReport release_all_thread_priority_targets(ThreadControlContext& context,
                                                        ThreadPriorityState& state,
                                                        ControlClock::time_point now);
// The runner's retry of pending releases, no sooner than retry_due.
ThreadRestoreReport retry_pending_thread_priority_releases(ThreadControlContext& context,
                                                           ThreadPriorityState& state,
                                                           ControlClock::time_point now);
ControlResult<void> forget_thread_priority_records(ThreadControlContext& context,
                                                   ThreadPriorityState& state,
                                                   const std::vector<ThreadKey>& keys);
Result<void> restore_all_thread_priorities(ThreadControlContext& context,
                                           ThreadPriorityState& state);

}  // namespace quellmark
