// Program entry of quellmark.exe.

#include "platform/windows/audio_sessions.h"
#include "platform/windows/child_process.h"
#include "platform/windows/connection_tables.h"
#include "platform/windows/input_devices.h"
#include "platform/windows/message_loops.h"
#include "platform/windows/duty_cycle_timer.h"
#include "platform/windows/machine_marks.h"
#include "platform/windows/own_process_power.h"
#include "platform/windows/path_resolver.h"
#include "platform/windows/power_source.h"
#include "platform/windows/process_control.h"
#include "platform/windows/process_termination.h"
#include "platform/windows/processes.h"
#include "platform/windows/thread_control.h"
#include "platform/windows/window_queries.h"
#include "platform/windows/power_api.h"
#include "platform/windows/recovery_restore.h"
#include "platform/windows/self_process.h"
#include "platform/windows/suspension_control.h"
#include "platform/windows/system_info.h"
#include "platform/windows/system_timer.h"
#include "platform/windows/time_zone.h"
#include "platform/windows/windows_platform.h"
#include "program_entry.h"

int main() {
  namespace windows = quellmark::platform::windows;
  windows::WindowsPlatform system;
  quellmark::platform::Platform platform = system.platform();
  windows::WindowsChildProcesses children;
  windows::WindowsOwnProcessPower own_power;
  windows::WindowsSuspensionControl suspension;
  windows::WindowsDutyCycleTimers duty_cycle;
  windows::WindowsRecoveryRestore restore(suspension);
  windows::WindowsPathResolver paths;
  windows::WindowsPowerApi power;
  windows::WindowsMachineMarks marks;
  quellmark::WatchdogServices watchdog{windows::standard_streams(), restore, paths, power, {},
                                       &marks};
  windows::WindowsProcesses processes;
  windows::WindowsWindowQueries windows_queries;
  windows::WindowsProcessControl process_control;
  windows::WindowsThreadControl threads;
  windows::WindowsPowerSource power_source;
  windows::WindowsMessageLoopThreads message_loops;
  windows::WindowsGameControllers controllers;
  windows::WindowsKeyState keys;
  windows::WindowsSystemTimer timer;
  windows::WindowsSystemInfo system_info;
  windows::WindowsPerformanceCounters counters;
  windows::WindowsLocalTimeZone time_zone;
  quellmark::ActivityServices activity{message_loops, controllers, keys, windows_queries};
  windows::WindowsConnectionTables connections;
  windows::WindowsAudioSessions audio;
  windows::WindowsProcessTermination termination;
  quellmark::RuntimeMachine machine{processes,       windows_queries,
                                    process_control, threads,
                                    power_source,    quellmark::platform::system_wake_words(),
                                    &activity,
                                    &suspension,     &duty_cycle,
                                    &timer,          &connections,
                                    &audio,          &termination,
                                    &system_info,    &counters,
                                    &time_zone};
  quellmark::ProgramServices services{platform, children, own_power, paths, watchdog, machine};
  return quellmark::run_program_entry(windows::command_line_arguments(), services);
}
