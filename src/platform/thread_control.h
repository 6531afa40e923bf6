#pragma once

// Thread queries and the thread priority write, shaped after the Win32 calls; failures are
// classified here and keep the system's code for the texts the control layer composes.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/os_error.h"

namespace quellmark::platform {

// Thread access rights, with the values Windows gives them.
namespace thread_access {
inline constexpr std::uint32_t kSetInformation = 0x0020;
inline constexpr std::uint32_t kQueryInformation = 0x0040;
inline constexpr std::uint32_t kSynchronize = 0x00100000;
}  // namespace thread_access

struct ToolhelpThread {
  std::uint32_t owner_pid = 0;
  std::uint32_t thread_id = 0;
};

// `created` false: the snapshot could not be made (`error` then says why). Otherwise `error` says
// why the walk stopped before the last entry; none for a walk to its end.
struct ThreadWalk {
  bool created = false;
  std::vector<ToolhelpThread> entries;
  std::optional<OsError> error;
};

// An open thread handle, closed by the destructor.
class ThreadHandle {
 public:
  virtual ~ThreadHandle() = default;
  virtual std::uint32_t thread_id() const = 0;
};

class ThreadControl {
 public:
  virtual ~ThreadControl() = default;

  virtual ThreadWalk walk_threads() = 0;
  virtual OsResult<std::unique_ptr<ThreadHandle>> open_thread(std::uint32_t thread_id,
                                                              std::uint32_t access) = 0;
  // WaitForSingleObject(handle, 0): true when signalled (the thread ended).
  virtual OsResult<bool> ended(ThreadHandle& thread) = 0;
  virtual OsResult<std::uint32_t> owner_process_id(
      ThreadHandle& thread) = 0;                                            // GetProcessIdOfThread
  virtual OsResult<std::uint64_t> creation_time(ThreadHandle& thread) = 0;  // GetThreadTimes
  virtual OsResult<std::uint32_t> id_of(ThreadHandle& thread) = 0;          // GetThreadId
  virtual OsResult<std::int32_t> priority(ThreadHandle& thread) = 0;        // GetThreadPriority
  virtual OsResult<void> set_priority(ThreadHandle& thread, std::int32_t value) = 0;
};

}  // namespace quellmark::platform
