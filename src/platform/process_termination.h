#pragma once

// Ending a process through a handle the control layer opened and verified with the terminate
// right. The caller words the outcome by the error's kind (access denied, the process already
// gone) or, for any other failure, its code.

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
