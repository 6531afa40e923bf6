#pragma once

// The thread priorities of a process as a third party reads them, in thread-walk order.

#include <windows.h>

#include <vector>

#include "platform/windows/thread_control.h"

namespace quellmark::testing {

inline std::vector<int> observed_thread_priorities(DWORD pid) {
  std::vector<int> priorities;
  platform::windows::WindowsThreadControl threads;
  for (const auto& entry : threads.walk_threads().entries) {
    if (entry.owner_pid != pid) continue;
    HANDLE thread = OpenThread(THREAD_QUERY_LIMITED_INFORMATION, FALSE, entry.thread_id);
    if (!thread) continue;
    priorities.push_back(GetThreadPriority(thread));
    CloseHandle(thread);
  }
  return priorities;
}

}  // namespace quellmark::testing
