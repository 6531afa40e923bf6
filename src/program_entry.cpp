#include "program_entry.h"

#include <memory>

#include "core/diagnostics_log.h"

namespace quellmark {

bool first_argument_is(const std::vector<std::string>& arguments, std::string_view switch_text) {
  return arguments.size() >= 2 && arguments[1] == switch_text;
}

int run_program_entry(const std::vector<std::string>& arguments, platform::Platform& platform) {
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

  write_diagnostics_line(log_level::info, kExitCompletedMessage);
  flush_diagnostics_log();

  restore_event.reset();
  instance.reset();
  return 0;
}

}  // namespace quellmark
