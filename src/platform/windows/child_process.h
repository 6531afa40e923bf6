#pragma once

// Child processes with piped standard streams, and the process's own standard streams, on Win32.

#include "platform/child_process.h"

namespace quellmark::platform::windows {

class WindowsChildProcesses final : public ChildProcesses {
 public:
  Result<std::unique_ptr<ChildProcess>> start_piped(
      std::string_view executable, const std::vector<std::string>& arguments) override;
};

// The calling process's standard input, output and error (GetStdHandle), for its whole life.
StandardStreams standard_streams();

// Quotes one argument for CommandLineToArgvW-style parsing.
std::wstring quote_argument(std::wstring_view argument);

}  // namespace quellmark::platform::windows
