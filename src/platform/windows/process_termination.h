#pragma once

// TerminateProcess on a handle that WindowsProcesses opened.

#include "platform/process_termination.h"

namespace quellmark::platform::windows {

class WindowsProcessTermination final : public ProcessTermination {
 public:
  OsResult<void> terminate(ProcessHandle& process, std::uint32_t exit_code) override;
};

}  // namespace quellmark::platform::windows
