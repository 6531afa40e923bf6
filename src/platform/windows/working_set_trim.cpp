#include "platform/windows/working_set_trim.h"

#include <windows.h>

#include "platform/windows/processes.h"
#include "platform/windows/win_error.h"

namespace quellmark::platform::windows {

OsResult<std::uint32_t> WindowsWorkingSetTrim::memory_load() {
  MEMORYSTATUSEX status{};
  status.dwLength = sizeof(status);
  if (!GlobalMemoryStatusEx(&status)) return Err<OsError>{last_process_error()};
  return static_cast<std::uint32_t>(status.dwMemoryLoad);
}

OsResult<void> WindowsWorkingSetTrim::empty_working_set(ProcessHandle& process) {
  if (!SetProcessWorkingSetSize(native_process_handle(process), static_cast<SIZE_T>(-1),
                                static_cast<SIZE_T>(-1))) {
    return Err<OsError>{last_process_error()};
  }
  return {};
}

}  // namespace quellmark::platform::windows
