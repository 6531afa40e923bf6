#pragma once

// The program's start-up and exit sequence, independent of Win32 so it can run against a fake
// platform.

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/clock.h"
#include "platform/audio_sessions.h"
#include "platform/child_process.h"
#include "platform/connection_tables.h"
#include "platform/duty_cycle_timer.h"
#include "platform/own_process_power.h"
#include "platform/path_resolver.h"
#include "platform/platform.h"
#include "platform/power_source.h"
#include "platform/process_control.h"
#include "platform/process_termination.h"
#include "platform/working_set_trim.h"
#include "platform/processes.h"
#include "platform/suspension_control.h"
#include "platform/system_info.h"
#include "platform/system_timer.h"
#include "platform/thread_control.h"
#include "platform/time_zone.h"
#include "platform/wake_word.h"
#include "platform/windows_query.h"
#include "recovery/recovery_watchdog.h"
#include "runtime/optional_seams.h"
#include "ui/app/app_state.h"

namespace quellmark {

inline constexpr std::string_view kElevatedRelaunchSwitch = "--quellmark-elevated-relaunch";
inline constexpr std::string_view kSingleInstanceMutexName = "Local\\Quellmark.SingleInstance";
inline constexpr std::string_view kRestoreEventName = "Local\\Quellmark.RestoreWindow";
inline constexpr std::string_view kExitCompletedMessage = "Application exit completed.";
// A start that found the single-instance name held (or could not open it) and could not signal
// a running instance's restore event; the log line goes on with Windows' own reason.
inline constexpr std::string_view kUnansweredStartMessage =
    "Quellmark did not start: another process holds its single-instance name, and no running "
    "instance could be asked to show its window (its restore event cannot be opened or set).";

// A start that found the single-instance names made by another program: it cannot tell whether
// an instance runs, and will not start a second one.
inline constexpr std::string_view kForeignInstanceMessage =
    "Another program holds Quellmark's single-instance name. Quellmark will not start.";

// A start that could not make its restore event: it runs, but no later start can show its
// window. The log line goes on with Windows' own reason.
inline constexpr std::string_view kUnreachableWindowMessage =
    "Quellmark's restore event cannot be created, so a later start cannot show its window.";

// The exit code of a start that ended with one of the messages above.
inline constexpr int kRefusedStartExitCode = 1;

// The running instance makes its restore event just after it takes the single-instance name; a
// start that comes in between keeps asking this long before it reports nobody answering.
inline constexpr std::chrono::milliseconds kRestoreSignalPatience{2000};
inline constexpr std::chrono::milliseconds kRestoreSignalRetryPause{50};

// What the automation runtime works on.
struct RuntimeMachine {
  platform::Processes& processes;
  platform::WindowQueries& windows;
  platform::ProcessControl& process_control;
  platform::ThreadControl& threads;
  platform::PowerSource& power;
  platform::WakeWords& wake_words;
  OptionalSeams seams{};
};

// Runs the interface on the calling (main) thread until it ends; its failure text otherwise.
class InterfaceLauncher {
 public:
  virtual ~InterfaceLauncher() = default;
  // Told the settings as soon as they are read, before the rest of the start: what the interface
  // can make ahead of its window begins here (nothing by default).
  virtual void prepare(const Settings&) {}
  virtual Result<void> run(BootContext context) = 0;
};

// What the entry needs beyond the basic platform: the watchdog child, the own process's power,
// path resolution for the settings' path comparisons, and (only in the watchdog role) the
// watchdog's own services; the machine the automation runtime works on; and the interface (none:
// the runtime is started and stopped again in order).
struct ProgramServices {
  platform::Platform& platform;
  platform::ChildProcesses& children;
  platform::OwnProcessPower& own_power;
  platform::PathResolver& paths;
  WatchdogServices& watchdog;
  RuntimeMachine& machine;
  InterfaceLauncher* interface_launcher = nullptr;
  // The time and the waits of a second start's retries: the system clock and a real sleep when
  // unset.
  const Clock* clock = nullptr;
  std::function<void(std::chrono::milliseconds)> pause = {};
};

// True when the first argument after the program path is exactly `switch_text`.
bool first_argument_is(const std::vector<std::string>& arguments, std::string_view switch_text);

// Runs the program for the given command line (program path first). Returns 0, or
// kRefusedStartExitCode when the start was refused with a message; the watchdog role's own
// ending is the watchdog's.
int run_program_entry(const std::vector<std::string>& arguments, ProgramServices& services);

}  // namespace quellmark
