#include "platform/windows/process_termination.h"

#include <windows.h>

#include "platform/windows/processes.h"
#include "platform/windows/win_error.h"

namespace quellmark::platform::windows {

OsResult<void> WindowsProcessTermination::terminate(ProcessHandle& process,
                                                    std::uint32_t exit_code) {
  if (!TerminateProcess(native_process_handle(process), exit_code)) {
    return Err<OsError>{last_process_error()};
  }
  return {};
}

}  // namespace quellmark::platform::windows
