#pragma once

// Child processes with piped standard streams, and the process's own standard streams, on Win32.

#include "platform/child_process.h"

namespace quellmark::platform::windows {

// Where a started child stands: the caller's own child, or started through a short-lived launcher
// (the same executable with kWatchdogLauncherSwitch) so that it is nobody's child in the caller's
// process tree, out of the caller's job where the job allows it: ending the caller's tree, as
// Task Manager's "End process tree" does, leaves it running. The executable must answer the
// switch with run_watchdog_launcher before anything else.
enum class ChildTree { Inside, OutsideThroughWatchdogLauncher };

inline constexpr std::wstring_view kWatchdogLauncherSwitch = L"--quellmark-watchdog-launcher";

class WindowsChildProcesses final : public ChildProcesses {
 public:
  explicit WindowsChildProcesses(ChildTree tree = ChildTree::Inside) : tree_(tree) {}
  Result<std::unique_ptr<ChildProcess>> start_piped(
      std::string_view executable, const std::vector<std::string>& arguments) override;

 private:
  ChildTree tree_;
};

// Whether this process was started as a launcher (its first argument is kWatchdogLauncherSwitch).
bool watchdog_launcher_requested();
// Starts the own executable with the arguments after the switch, handing on this process's
// standard handles, and ends with the new process's id as its exit code (0 when it could not).
[[noreturn]] void run_watchdog_launcher();

// The calling process's standard input, output and error (GetStdHandle), for its whole life.
StandardStreams standard_streams();

// Whether two paths name one file: the same volume and file index, however each is spelt.
// False when either cannot be opened.
bool names_same_file(const std::wstring& a, const std::wstring& b);

// Quotes one argument for CommandLineToArgvW-style parsing.
std::wstring quote_argument(std::wstring_view argument);

}  // namespace quellmark::platform::windows
