#include "program_entry.h"

#include <cstdio>
#include <memory>
#include <optional>
#include <thread>

#include "core/clock.h"
#include "core/diagnostics_log.h"
#include "recovery/crash_recovery_message.h"
#include "recovery/recovery_helper.h"
#include "recovery/self_power.h"
#include "observation/process_path.h"
#include "platform/thread.h"
#include "recovery/power_plans.h"
#include "runtime/automation_runtime.h"
#include "runtime/command_executor.h"
#include "runtime/runner.h"
#include "settings/core_mask.h"
#include "settings/run_at_login.h"
#include "settings/settings_file.h"
#include "settings/settings_store.h"
#include "ui/strings/strings.h"

namespace quellmark {

namespace {

void log_error_and_print(const std::string& text) {
  write_diagnostics_line(log_level::error, text);
  std::fprintf(stderr, "%s\n", text.c_str());
}

// The length of a UTF-8 path in UTF-16 units, as Windows counts it.
std::size_t utf16_length(std::string_view text) {
  std::size_t units = 0;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte & 0xC0) != 0x80) ++units;  // a character starts here
    if (byte >= 0xF0) ++units;           // and needs a surrogate pair
  }
  return units;
}

// Windows starts no program whose path reaches this many UTF-16 units, whatever else it allows.
constexpr std::size_t kStartablePathUnits = 260;

// What a user can do when the watchdog could not start because of where the program lies.
std::optional<std::string> long_path_advice(std::string_view locale, std::string_view executable) {
  const std::size_t length = utf16_length(executable);
  if (length < kStartablePathUnits) return std::nullopt;
  constexpr std::string_view key = "status.watchdog_path_too_long";
  const std::string shown = std::to_string(length);
  const std::string limit = std::to_string(kStartablePathUnits - 1);
  return fill_placeholders(translate(locale, key).value_or(key), {"length", "limit"},
                           {shown, limit});
}

// Starts the watchdog child; without it the program runs, but changes that must be journaled
// are refused. The message cell speaks the interface's language where it advises; the log
// keeps English.
std::shared_ptr<WatchdogShutdownGuard> start_watchdog(ProgramServices& services,
                                                      std::string_view locale) {
  Result<std::string> executable = services.platform.self.executable_path();
  std::string failure;
  std::optional<std::string> logged_advice;
  std::optional<std::string> shown_advice;
  if (!executable) {
    failure = "Failed to resolve the Quellmark executable: " + executable.error().message;
  } else {
    auto started = start_recovery_watchdog(recovery_client(), services.children, *executable);
    if (started) return std::move(started).value();
    failure = started.error().message;
    logged_advice = long_path_advice("en", *executable);
    shown_advice = long_path_advice(locale, *executable);
  }
  const std::string text = "Crash recovery protection is unavailable: " + failure;
  write_diagnostics_line(log_level::error, logged_advice ? text + " " + *logged_advice : text);
  set_crash_recovery_message(shown_advice ? text + " " + *shown_advice : text);
  return nullptr;
}

SettingsStore open_store(ProgramServices& services, StartupRegistration*& registration) {
  platform::PathResolver& paths = services.paths;
  ReportedExecutableMerge merge;
  merge.every_processor_mask = core_mask_for_processor_count(std::thread::hardware_concurrency());
  merge.paths_match = [&paths](std::string_view a, std::string_view b) {
    return process_paths_match(paths, a, b);
  };
  auto startup =
      std::make_unique<RunAtLogin>(services.platform.self, paths, services.platform.registry);
  registration = startup.get();  // the store owns it for the rest of the run
  return open_settings_store(
      std::make_unique<SettingsFilePersistence>(settings_directory(services.platform.self)),
      std::move(startup), std::move(merge));
}

// A start that ends without a window would end unseen: the log, standard error and a message
// box say why.
int refuse_start(platform::Platform& platform, const std::string& logged, std::string_view shown) {
  start_diagnostics_log(kDiagnosticsLogTag, platform.self.executable_path(),
                        platform.self.process_id(), platform::diagnostics_services());
  log_error_and_print(logged);
  flush_diagnostics_log(kDiagnosticsFinalFlushWait);
  platform.session_objects.show_start_refusal(shown);
  return kRefusedStartExitCode;
}

// The running instance may hold the name without its restore event yet; asking again for a
// short while keeps a start in that moment from being refused.
platform::OsResult<platform::RestoreSignal> signal_running_instance(ProgramServices& services) {
  const Clock& clock = services.clock ? *services.clock : system_clock();
  const Instant deadline = clock.now() + kRestoreSignalPatience;
  for (;;) {
    auto signalled = services.platform.session_objects.signal_event(kRestoreEventName);
    if (signalled || clock.now() >= deadline) return signalled;
    if (services.pause)
      services.pause(kRestoreSignalRetryPause);
    else
      std::this_thread::sleep_for(kRestoreSignalRetryPause);
  }
}

// Another copy holds the single-instance name: it is asked to show its window. When it does not
// answer, or is not this program at all, the start is refused.
int second_start(ProgramServices& services) {
  auto signalled = signal_running_instance(services);
  if (signalled && *signalled == platform::RestoreSignal::Signalled) return 0;
  if (signalled)
    return refuse_start(services.platform, std::string(kForeignInstanceMessage),
                        kForeignInstanceMessage);
  return refuse_start(services.platform,
                      std::string(kUnansweredStartMessage) + " " +
                          std::string(signalled.error().message.view()),
                      kUnansweredStartMessage);
}

// Only a clean load says what the user wants.
std::optional<std::string> sync_startup_registration(const SettingsStore& settings,
                                                     StartupRegistration& registration,
                                                     const std::optional<std::string>& load_error) {
  if (load_error) return std::nullopt;
  auto synced = registration.sync_run_at_login(settings.persisted().general.startup_with_windows);
  if (!synced) return "Startup registration reconciliation failed: " + synced.error().message;
  return std::nullopt;
}

// Plans an earlier run left behind go back to what they replaced.
std::optional<std::string> recover_left_plans(ProgramServices& services) {
  if (auto recovered = recover_managed_adaptive_plans(
          services.watchdog.power, ManagedPlanOwners{services.watchdog.marks, {}, {}});
      !recovered)
    return recovered.error().message;
  return std::nullopt;
}

// Every problem is told, in the order of the start, one notice after another. The plan
// clean-up's notice speaks the interface's language; the log keeps it in English.
std::vector<std::string> startup_notices_of(
    const SettingsStore& settings, const std::optional<std::string>& load_error,
    const std::optional<std::string>& registration_failure,
    const std::optional<std::string>& plan_recovery_error) {
  std::vector<std::string> notices;
  for (const std::optional<std::string>* problem : {&load_error, &registration_failure}) {
    if (!*problem) continue;
    write_diagnostics_line(log_level::error, **problem);
    notices.push_back(**problem);
  }
  if (plan_recovery_error) {
    auto notice = [&](std::string_view locale) {
      constexpr std::string_view key = "status.adaptive_power_plan_recovery_failed";
      return fill_placeholders(translate(locale, key).value_or(key), {"error"},
                               {*plan_recovery_error});
    };
    write_diagnostics_line(log_level::error, notice("en"));
    notices.push_back(notice(locale_for(settings.persisted().general.language)));
  }
  return notices;
}

// The own process starts visible, asking for efficiency mode when the adaptive engine is on.
std::optional<std::string> start_self_power(ProgramServices& services, SelfPowerCell& self_power,
                                            const PublishedSettings& published) {
  std::lock_guard lock(self_power.mutex);
  self_power.state.requested_hidden = main_window_hidden().load();
  self_power.state.requested_eco = published.snapshot->adaptive_engine.enabled;
  auto applied =
      apply_self_power(services.own_power, self_power.state, false, system_clock().now());
  if (!applied) return applied.error().message;
  return std::nullopt;
}

// What the interface is handed when it starts; what it does not take stays with the caller.
struct InterfaceStart {
  std::unique_ptr<platform::NamedEvent>& restore_event;
  SettingsStore& settings;
  const std::vector<std::string>& startup_notices;
  const std::shared_ptr<WatchdogShutdownGuard>& watchdog;
};

// Runs the automation and the interface until the interface ends.
void run_automation_and_interface(ProgramServices& services, ControlContext& control,
                                  const std::shared_ptr<RuntimeShared>& shared,
                                  SelfPowerCell& self_power,
                                  std::shared_ptr<WindowVisibilityCallback> visibility,
                                  const std::optional<std::string>& self_power_failure,
                                  const PublishedSettings& published, InterfaceStart start) {
  RuntimeMachine& machine = services.machine;
  RunnerServices runner{
      control,
      machine.threads,
      machine.power,
      system_clock(),
      system_observation_providers(machine.processes, machine.windows, machine.seams.audio),
      default_feature_passes,
      execute_runtime_commands,
      machine.seams,
      &services.watchdog.power};
  runner.marks = services.watchdog.marks;
  auto runtime = std::make_shared<AutomationRuntime>(shared, std::move(runner), self_power,
                                                     services.own_power, visibility);
  visibility.reset();
  if (self_power_failure) shared->set_runtime_error(self_power_failure);
  runtime->ensure_automation_worker(published.snapshot, false);
  runtime->start_windows_event_thread(published.snapshot);
  runtime->start_input_hook_thread(published.snapshot);

  bool interface_ran = false;
  if (services.interface_launcher) {
    BootContext context;
    context.restore_event = std::move(start.restore_event);
    context.settings_store.emplace(std::move(start.settings));
    context.startup_notices = start.startup_notices;
    context.runtime = runtime;
    context.recovery_shutdown = start.watchdog;
    // Its teardown has stopped the runtime by the time it returns.
    auto ran = services.interface_launcher->run(std::move(context));
    if (!ran) log_error_and_print(ran.error().message);
    interface_ran = ran.has_value();
  }
  // Without an interface that ran, the runtime is stopped here, in order.
  // The stop logs its own failure.
  if (!interface_ran) (void)runtime->shutdown_automation_runtime();
}

}  // namespace

bool first_argument_is(const std::vector<std::string>& arguments, std::string_view switch_text) {
  return arguments.size() >= 2 && arguments[1] == switch_text;
}

int run_program_entry(const std::vector<std::string>& arguments, ProgramServices& services) {
  platform::Platform& platform = services.platform;
  if (run_recovery_watchdog(arguments, platform.self, services.watchdog)) return 0;

  const bool elevated_relaunch = first_argument_is(arguments, kElevatedRelaunchSwitch);

  // The relaunch copy waits for the unelevated process to let go of the mutex.
  std::unique_ptr<platform::OwnedMutex> instance =
      platform.session_objects.acquire_mutex(kSingleInstanceMutexName, elevated_relaunch);
  if (!instance) return elevated_relaunch ? 0 : second_start(services);

  if (!platform.self.is_elevated()) {
    // Whatever the prompt's answer, this copy ends; it lets go of the mutex only after the
    // relaunch so the elevated copy's wait succeeds.
    platform.self.relaunch_elevated(kElevatedRelaunchSwitch);
    return 0;
  }

  // Made as soon as the name is ours: a second start signals it to bring the window forward, and
  // the interface's restore listener keeps it. Listening on another program's event of that
  // name would leave every later start refused.
  auto made_event = platform.session_objects.create_auto_reset_event(kRestoreEventName);
  if (!made_event && made_event.error().kind == platform::OsErrorKind::AccessDenied) {
    return refuse_start(platform,
                        std::string(kForeignInstanceMessage) + " " +
                            std::string(made_event.error().message.view()),
                        kForeignInstanceMessage);
  }

  start_diagnostics_log(kDiagnosticsLogTag, platform.self.executable_path(),
                        platform.self.process_id(), platform::diagnostics_services());

  std::unique_ptr<platform::NamedEvent> restore_event;
  if (made_event)
    restore_event = std::move(made_event).value();
  else
    write_diagnostics_line(log_level::error, std::string(kUnreachableWindowMessage) + " " +
                                                 std::string(made_event.error().message.view()));

  // A file that cannot be read or parsed leaves the defaults in use and automatic saving off;
  // the file itself is not touched.
  StartupRegistration* startup_registration = nullptr;
  SettingsStore settings = open_store(services, startup_registration);
  const std::optional<std::string> load_error = settings.load_error();
  if (services.interface_launcher) services.interface_launcher->prepare(settings.persisted());
  const std::optional<std::string> registration_failure =
      sync_startup_registration(settings, *startup_registration, load_error);

  std::shared_ptr<WatchdogShutdownGuard> watchdog =
      start_watchdog(services, locale_for(settings.persisted().general.language));
  const std::optional<std::string> plan_recovery_error = recover_left_plans(services);
  const std::vector<std::string> startup_notices =
      startup_notices_of(settings, load_error, registration_failure, plan_recovery_error);

  const PublishedSettings published = settings.publish_settings_snapshot();
  RuntimeMachine& machine = services.machine;
  auto shared = std::make_shared<RuntimeShared>(
      RuntimeSharedStart{published.snapshot, published.generation, published.persisted_revision},
      machine.wake_words, system_clock());

  SelfPowerCell self_power;
  const std::optional<std::string> self_power_failure =
      start_self_power(services, self_power, published);

  auto visibility = std::make_shared<WindowVisibilityCallback>(self_power, services.own_power,
                                                               shared, system_clock());
  install_window_visibility_hook(visibility);

  ControlContext control{machine.processes, machine.process_control, services.paths,
                         recovery_client(), platform.self.process_id()};
  run_automation_and_interface(services, control, shared, self_power, std::move(visibility),
                               self_power_failure, published,
                               InterfaceStart{restore_event, settings, startup_notices, watchdog});

  if (watchdog) {
    auto stopped = watchdog->shutdown();
    if (!stopped) log_error_and_print(stopped.error().message);
  }

  write_diagnostics_line(log_level::info, kExitCompletedMessage);
  // Longer than a line may wait for the log's lock, so the last record is never lost.
  flush_diagnostics_log(kDiagnosticsFinalFlushWait);

  restore_event.reset();
  instance.reset();
  return 0;
}

}  // namespace quellmark
