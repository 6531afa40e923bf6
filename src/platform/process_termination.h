#pragma once

// Ending a process through a handle the control layer opened and verified with the terminate
// right. The error keeps the raw Win32 code: the caller words the outcome (access denied, the
// process already gone, any other code).

#include <cstdint>

#include "platform/os_error.h"
#include "platform/processes.h"

namespace quellmark::platform {

class ProcessTermination {
 public:
  virtual ~ProcessTermination() = default;
  // TerminateProcess; returns once the request is made, not once the process is gone.
  virtual OsResult<void> terminate(ProcessHandle& process, std::uint32_t exit_code) = 0;
};

}  // namespace quellmark::platform
