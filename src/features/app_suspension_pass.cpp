/*
 * Runs App Suspension for one call of the runner and lets go of it at shutdown. The scope is built
 * from the call at each use; a null registry pointer means no scope, and the pass then answers
 * with a status instead of evaluating. Restoring runs that pass first, then clears the
 * bookkeeping, resumes whatever is still tracked and joins the failures of both steps into one
 * text.
 */
#include "features/app_suspension_pass.h"

#include <set>

#include "core/text.h"

namespace quellmark {

AppSuspensionStatus suspension_state_unavailable_status() {
  AppSuspensionStatus status;
  status.kind = AppSuspensionStatusKind::Message;
  status.message = std::string(kSuspensionStateUnavailable);
  // restore_app_suspension looks at last_error alone, so the text has to stand there as well as in
  // the message.
  status.last_error = status.message;
  status.paused = true;
  return status;
}

std::optional<AppSuspensionScope> app_suspension_scope(PassCall& call) {
  if (!call.controls.suspension) return std::nullopt;
  return AppSuspensionScope{call.controls.app_suspension, *call.controls.suspension,
                            call.env.control.paths, call.log, call.env.clock};
}

AppSuspensionStatus run_app_suspension_pass(PassCall& call,
                                            std::optional<std::string> requested_path) {
  const Settings& settings = call.settings;
  std::optional<AppSuspensionScope> scope = app_suspension_scope(call);
  if (!scope) {
    // Nothing can be held without a registry; a switched-off feature says so as usual.
    using Kind = AppSuspensionStatusKind;
    if (!settings.general.enabled || !settings.app_suspension.enabled) {
      // The kind tests the master switch first: with both switches off the status is
      // AutomationDisabled, and Disabled is left for the feature's own switch.
      return build_app_suspension_status(
          call.controls.app_suspension, false, false, 0, 0,
          settings.general.enabled ? Kind::Disabled : Kind::AutomationDisabled, std::nullopt);
    }
    return suspension_state_unavailable_status();
  }
  AppSuspensionCall inputs{settings.app_suspension, settings.general.enabled,
                           settings.general.allow_cross_session_process_control,
                           call.observations.observe_foreground_process_id(),
                           std::move(requested_path)};
  return evaluate_app_suspension(*scope, call.env, inputs, call.observations);
}

std::vector<std::uint32_t> suspended_window_owners(const AppSuspensionState& state,
                                                   const std::vector<std::uint32_t>& owners) {
  // The set drops repeats and sorts at once: owners 9, 4, 9 with both pids held give 4, 9.
  std::set<std::uint32_t> held;
  for (std::uint32_t pid : owners)
    if (state.suspended.count(pid) != 0) held.insert(pid);
  return {held.begin(), held.end()};
}

std::optional<std::string> restore_app_suspension(PassCall& call) {
  std::vector<std::string> failures;
  const AppSuspensionStatus status = run_app_suspension_pass(call);
  if (status.last_error) failures.push_back("restore App Suspension: " + *status.last_error);
  if (std::optional<AppSuspensionScope> scope = app_suspension_scope(call)) {
    AppSuspensionState& state = scope->state;
    // Nothing is retried, timed or woken any more.
    state.failure_counts.clear();
    state.detection_failures.clear();
    state.background_since.clear();
    state.network_samples.clear();
    state.network_wake.clear();
    state.audio_wake.clear();
    state.request_outcomes.clear();
    const std::set<std::uint32_t> tracked = tracked_suspension_pids(*scope);
    const std::uint64_t failed = resume_suspended_processes(
        *scope, {tracked.begin(), tracked.end()}, "Quellmark is shutting down");
    state.thawed.clear();
    // With even one failed resume the held map is not emptied here, so a pid that is still frozen
    // is not forgotten.
    if (failed == 0) {
      state.suspended.clear();
    } else {
      failures.push_back("App Suspension restoration failed: Failed to restore " +
                         std::to_string(failed) + " App Suspension process(es).");
    }
  }
  if (failures.empty()) return std::nullopt;
  return join_texts(failures, "; ");
}

}  // namespace quellmark
