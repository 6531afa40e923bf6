#include "program_entry.h"

#include <cstdio>
#include <memory>

#include "core/clock.h"
#include "core/diagnostics_log.h"
#include "recovery/crash_recovery_message.h"
#include "recovery/recovery_helper.h"
#include "recovery/self_power.h"

namespace quellmark {

namespace {

void log_error_and_print(const std::string& text) {
  write_diagnostics_line(log_level::error, text);
  std::fprintf(stderr, "%s\n", text.c_str());
}

// Starts the watchdog child; without it the program runs, but changes that must be journaled
// are refused.
std::shared_ptr<WatchdogShutdownGuard> start_watchdog(ProgramServices& services) {
  Result<std::string> executable = services.platform.self.executable_path();
  std::string failure;
  if (!executable) {
    failure = "Failed to resolve the Quellmark executable: " + executable.error().message;
  } else {
    auto started = start_recovery_watchdog(recovery_client(), services.children, *executable);
    if (started) return std::move(started).value();
    failure = started.error().message;
  }
  const std::string text = "Crash recovery protection is unavailable: " + failure;
  write_diagnostics_line(log_level::error, text);
  set_crash_recovery_message(text);
  return nullptr;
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
  if (!instance) {
    if (!elevated_relaunch) platform.session_objects.signal_event(kRestoreEventName);
    return 0;
  }

  if (!platform.self.is_elevated()) {
    // Whatever the prompt's answer, this copy ends; it lets go of the mutex only after the
    // relaunch so the elevated copy's wait succeeds.
    platform.self.relaunch_elevated(kElevatedRelaunchSwitch);
    return 0;
  }

  start_diagnostics_log(kDiagnosticsLogTag, platform.self.executable_path(),
                        platform.self.process_id());

  // Kept for the interface's restore listener.
  std::unique_ptr<platform::NamedEvent> restore_event =
      platform.session_objects.create_auto_reset_event(kRestoreEventName);

  std::shared_ptr<WatchdogShutdownGuard> watchdog = start_watchdog(services);

  // The own process starts visible and, until the settings say otherwise, without the adaptive
  // engine's efficiency request.
  SelfPowerCell self_power;
  {
    std::lock_guard lock(self_power.mutex);
    self_power.state.requested_hidden = false;
    self_power.state.requested_eco = false;
    auto applied =
        apply_self_power(services.own_power, self_power.state, false, system_clock().now());
    if (!applied) write_diagnostics_line(log_level::error, applied.error().message);
  }

  if (watchdog) {
    auto stopped = watchdog->shutdown();
    if (!stopped) log_error_and_print(stopped.error().message);
  }

  write_diagnostics_line(log_level::info, kExitCompletedMessage);
  flush_diagnostics_log();

  restore_event.reset();
  instance.reset();
  return 0;
}

}  // namespace quellmark
