#pragma once

// Thread-level services: listing a process's threads from one shared snapshot, opening a thread
// of a verified process, its priority read and write, and the journaled thread-priority write.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "control/property_control.h"
#include "platform/thread_control.h"

namespace quellmark {

// One system-wide thread snapshot, taken on first use and shared by the requests of one pass.
struct ThreadSnapshotCache {
  bool taken = false;
  std::map<std::uint32_t, std::vector<std::uint32_t>> threads;  // owner pid -> thread ids
  std::optional<ControlError> failure;
};

ControlResult<std::vector<std::uint32_t>> enumerate_process_threads(
    platform::ThreadControl& threads, ThreadSnapshotCache& cache, std::uint32_t process_id);

// A failed thread call before it becomes a ControlError.
struct ThreadCallFailure {
  enum class Kind : std::uint8_t { AccessDenied = 0, Gone = 1, Other = 2 };
  Kind kind = Kind::Other;
  std::uint32_t code = 0;
  std::string_view operation;
  std::optional<std::uint32_t> thread_id;
};

ControlError thread_failure_to_control_error(const ThreadCallFailure& failure);

// "Idle", "Lowest", ... "Time Critical", else "Unknown".
std::string_view thread_priority_label(std::int32_t value);

struct ThreadKey {
  OpenedProcessKey process;
  std::uint32_t thread_id = 0;
  std::uint64_t thread_creation_time = 0;

  friend bool operator==(const ThreadKey& a, const ThreadKey& b) {
    return a.process == b.process && a.thread_id == b.thread_id &&
           a.thread_creation_time == b.thread_creation_time;
  }
  friend bool operator<(const ThreadKey& a, const ThreadKey& b) {
    if (!(a.process == b.process)) return a.process < b.process;
    return std::tie(a.thread_id, a.thread_creation_time) <
           std::tie(b.thread_id, b.thread_creation_time);
  }
};

struct OpenedThreadTarget {
  ThreadKey key;
  std::unique_ptr<platform::ThreadHandle> handle;
};

inline constexpr std::uint32_t kThreadControlAccess = platform::thread_access::kSynchronize |
                                                      platform::thread_access::kSetInformation |
                                                      platform::thread_access::kQueryInformation;

ControlResult<OpenedThreadTarget> open_thread_of_process(platform::ThreadControl& threads,
                                                         const OpenedProcessKey& process,
                                                         std::uint32_t thread_id);
// The thread still runs, belongs to the key's process and has the key's creation time.
ControlResult<void> verify_thread_identity(platform::ThreadControl& threads,
                                           OpenedThreadTarget& thread);
ControlResult<std::int32_t> get_thread_priority(platform::ThreadControl& threads,
                                                OpenedThreadTarget& thread);
ControlResult<void> set_thread_priority(platform::ThreadControl& threads,
                                        OpenedThreadTarget& thread, std::int32_t value);

ControlResult<void> write_thread_priority_checked(platform::ThreadControl& threads,
                                                  OpenedThreadTarget& thread, std::int32_t value);

// The journaled leaf write of one thread's priority.
Result<void, LeafWriteFailure> apply_thread_priority_verified(
    ControlContext& context, platform::ThreadControl& threads, platform::ProcessHandle& process,
    OpenedThreadTarget& thread, std::int32_t prior, std::int32_t next, LeafMode mode);
// The same; keep_on_commit_failure is set by restores.
Result<void, LeafWriteFailure> apply_thread_priority_verified(
    ControlContext& context, platform::ThreadControl& threads, platform::ProcessHandle& process,
    OpenedThreadTarget& thread, std::int32_t prior, std::int32_t next, bool keep_on_commit_failure);

}  // namespace quellmark
