#pragma once

// Thread queries and the thread priority write, shaped after the Win32 calls; failures carry the
// raw Win32 code so the control layer composes every text.

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/os_error.h"

namespace quellmark::platform {

struct ToolhelpThread {
  std::uint32_t owner_pid = 0;
  std::uint32_t thread_id = 0;
};

// `created` false: the snapshot could not be made (`end_error` then holds the code). Otherwise
// `end_error` is the last error when the walk stopped (18 for a clean end).
struct ThreadWalk {
  bool created = false;
  std::vector<ToolhelpThread> entries;
  std::uint32_t end_error = 0;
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
