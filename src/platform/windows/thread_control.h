#pragma once

// Thread queries and the thread priority write on Win32.

#include "platform/thread_control.h"

namespace quellmark::platform::windows {

class WindowsThreadControl final : public ThreadControl {
 public:
  ThreadWalk walk_threads() override;
  OsResult<std::unique_ptr<ThreadHandle>> open_thread(std::uint32_t thread_id,
                                                      std::uint32_t access) override;
  OsResult<bool> ended(ThreadHandle& thread) override;
  OsResult<std::uint32_t> owner_process_id(ThreadHandle& thread) override;
  OsResult<std::uint64_t> creation_time(ThreadHandle& thread) override;
  OsResult<std::uint32_t> id_of(ThreadHandle& thread) override;
  OsResult<std::int32_t> priority(ThreadHandle& thread) override;
  OsResult<void> set_priority(ThreadHandle& thread, std::int32_t value) override;
};

}  // namespace quellmark::platform::windows
