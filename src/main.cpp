// Program entry of quellmark.exe.

#include "platform/windows/child_process.h"
#include "platform/windows/own_process_power.h"
#include "platform/windows/path_resolver.h"
#include "platform/windows/power_api.h"
#include "platform/windows/recovery_restore.h"
#include "platform/windows/self_process.h"
#include "platform/windows/windows_platform.h"
#include "program_entry.h"

int main() {
  namespace windows = quellmark::platform::windows;
  windows::WindowsPlatform system;
  quellmark::platform::Platform platform = system.platform();
  windows::WindowsChildProcesses children;
  windows::WindowsOwnProcessPower own_power;
  windows::WindowsRecoveryRestore restore;
  windows::WindowsPathResolver paths;
  windows::WindowsPowerApi power;
  quellmark::WatchdogServices watchdog{windows::standard_streams(), restore, paths, power, {}};
  quellmark::ProgramServices services{platform, children, own_power, paths, watchdog};
  return quellmark::run_program_entry(windows::command_line_arguments(), services);
}
