// Program entry of quellmark.exe.

#include "platform/windows/audio_sessions.h"
#include "platform/windows/child_process.h"
#include "platform/windows/connection_tables.h"
#include "platform/windows/https_client.h"
#include "platform/windows/icon_graphics.h"
#include "platform/windows/input_devices.h"
#include "platform/windows/message_loops.h"
#include "platform/windows/duty_cycle_timer.h"
#include "platform/windows/machine_marks.h"
#include "platform/windows/own_process_power.h"
#include "platform/windows/path_resolver.h"
#include "platform/windows/power_source.h"
#include "platform/windows/process_control.h"
#include "platform/windows/process_termination.h"
#include "platform/windows/working_set_trim.h"
#include "platform/windows/processes.h"
#include "platform/windows/thread_control.h"
#include "platform/windows/appearance.h"
#include "platform/windows/tray_shell.h"
#include "platform/windows/ui_services.h"
#include "platform/windows/window_host.h"
#include "platform/windows/window_queries.h"
#include "platform/windows/power_api.h"
#include "platform/windows/recovery_restore.h"
#include "platform/windows/self_process.h"
#include "platform/windows/suspension_control.h"
#include "platform/windows/system_info.h"
#include "platform/windows/system_metrics.h"
#include "platform/windows/system_timer.h"
#include "platform/windows/time_zone.h"
#include "platform/windows/windows_platform.h"
#include "program_entry.h"
#include "ui/app/app.h"
#include "ui/strings/strings.h"
#include "ui/widgets/executable_icon.h"

namespace {

namespace windows = quellmark::platform::windows;

// The interface in the main window, run on the main thread until the exit ends its loop.
class WindowInterface final : public quellmark::InterfaceLauncher {
 public:
  // Keeps only a reference, so the services must outlive this object; main declares them ahead of
  // it for that reason.
  explicit WindowInterface(quellmark::UiServices& services) : services_(services) {}

  // Blocks the calling thread from the opening of the window until its loop ends. A failure to
  // open comes back as one of two fixed texts, and the host's own message is not passed on.
  quellmark::Result<void> run(quellmark::BootContext context) override {
    windows::WindowOptions options;
    options.title = "Quellmark";
    options.size = {1120, 760};
    options.min_size = {900, 620};
    options.visible = true;
    // The context is moved into the application here, so a failed open cannot be tried again with
    // the same context.
    auto host = windows::WindowHost::open(quellmark::make_application(std::move(context), services_),
                                          options);
    if (!host) {
      // The error is sorted by how its text begins: rfind with position 0 matches at the very
      // start or not at all. Both beginnings are tested because "The main window" does not start
      // with "The window". Any other text counts as a graphics failure, so rewording the host's
      // window messages would change which of the two texts is returned here.
      const std::string& cause = host.error().message;
      const bool window = cause.rfind("The main window", 0) == 0 || cause.rfind("The window", 0) == 0;
      return quellmark::fail(window ? "the application window could not be created"
                                    : "the application graphics context could not be created");
    }
    (*host)->run();
    return {};
  }

 private:
  quellmark::UiServices& services_;
};

}  // namespace

// Builds the Windows services as locals, gathers them into groups for the watchdog, the runtime,
// the metrics and the interface, and hands all of it to run_program_entry. The order of
// declaration matters: a group is filled from objects declared above it, and since locals are
// destroyed in reverse, a group goes before the services it names.
int main() {
  // The watchdog's launcher: it starts the watchdog outside the program's process tree and ends.
  if (windows::watchdog_launcher_requested()) windows::run_watchdog_launcher();
  // Comes after the launcher check, so that check runs before any service exists.
  windows::WindowsPlatform system;
  quellmark::platform::Platform platform = system.platform();
  // Ending the program's process tree must leave its watchdog to restore what the program changed.
  windows::WindowsChildProcesses children(windows::ChildTree::OutsideThroughWatchdogLauncher);
  windows::WindowsOwnProcessPower own_power;
  // Declared before the recovery restore, which is constructed from it; the runtime machine is
  // given the address of the same object.
  windows::WindowsSuspensionControl suspension;
  windows::WindowsDutyCycleTimers duty_cycle;
  windows::WindowsRecoveryRestore restore(suspension);
  windows::WindowsPathResolver paths;
  windows::WindowsPowerApi power;
  windows::WindowsMachineMarks marks;
  // Values are matched to members by position, and the empty braces leave the fifth member at its
  // default. The path resolver and the power interface named here are also given to the interface
  // services below.
  quellmark::WatchdogServices watchdog{windows::standard_streams(), restore, paths, power, {},
                                       &marks};
  // The services from here to the next group are built without arguments, so their order among
  // themselves is free. A new one only has to stand above the first group that names it.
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
  // The controllers and the window queries are not exclusive to this group: the metrics sources
  // name the same controllers, and the runtime machine the same window queries.
  quellmark::ActivityServices activity{message_loops, controllers, keys, windows_queries};
  windows::WindowsConnectionTables connections;
  windows::WindowsAudioSessions audio;
  windows::WindowsProcessTermination termination;
  windows::WindowsWorkingSetTrim working_set_trim;
  // The inner list takes addresses, so each object in it has to live until run_program_entry has
  // returned. As locals of main they do.
  quellmark::RuntimeMachine machine{processes,       windows_queries,
                                    process_control, threads,
                                    power_source,    quellmark::platform::system_wake_words(),
                                    {&activity,
                                     &suspension,    &duty_cycle,
                                     &timer,         &connections,
                                     &audio,         &termination,
                                     &system_info,   &counters,
                                     &time_zone,     &working_set_trim}};

  // The services from here on feed the interface and its metrics; the runtime machine above is
  // given none of them.
  windows::WinHttpClient https;
  windows::WindowsShellServices shell;
  windows::WindowsWindowControl window_control;
  windows::WindowsTrayShell tray_shell;
  windows::WindowsAppearance appearance;
  windows::WindowsEffectivePowerModes power_modes;
  windows::WindowsLocalTime local_time;
  windows::WindowsIconGraphics icon_graphics;
  windows::WindowsMemoryInformation memory;
  windows::WindowsNetworkInterfaces network;
  windows::WindowsLastInput last_input;
  // The system information, the counters and the controllers are the very objects the runtime also
  // uses, while the memory, network and last-input readers are not part of the runtime machine.
  quellmark::MetricsSources metric_sources{system_info, counters,   memory,
                                           network,     last_input, controllers,
                                           quellmark::system_clock()};
  quellmark::UiServices ui{quellmark::platform::system_thread_starter(),
                           https,
                           shell,
                           window_control,
                           power_modes,
                           memory,
                           local_time,
                           processes,
                           power,
                           paths,
                           platform.self,
                           quellmark::system_clock(),
                           quellmark::ui::executable_icon_extractor(icon_graphics),
                           [&metric_sources] {
                             // Runs when the interface calls it, not while the services are built,
                             // so no sampler thread exists before that. Each call starts a
                             // separate sampler with its own thread. The capture is by reference,
                             // which is why metric_sources is declared before ui.
                             return quellmark::start_metrics_sampler(metric_sources);
                           },
                           tray_shell,
                           appearance,
                           platform.registry};
  // These two are set by address after construction and must be in place before the interface
  // runs.
  ui.power_source = &power_source;
  ui.system_info = &system_info;
  // Constructing it opens no window; that happens in run.
  WindowInterface window_interface(ui);

  quellmark::ProgramServices services{platform, children, own_power, paths,
                                      watchdog, machine,  &window_interface};
  // The result becomes the exit code of the process. The locals above are destroyed only after
  // this call has returned.
  return quellmark::run_program_entry(windows::command_line_arguments(), services);
}
