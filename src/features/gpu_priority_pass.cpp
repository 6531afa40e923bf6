#include "features/gpu_priority_pass.h"

#include "core/windows_path.h"

namespace quellmark {

namespace {

constexpr ActionLogFeature kFeature = ActionLogFeature::gpu_priority;

GpuPriorityStatus released_status(std::string text, bool enabled, const FailureSummary& summary) {
  GpuPriorityStatus status;
  status.status_text = std::move(text);
  status.enabled = enabled;
  status.first_failure = summary.first_message;
  status.failed_actions = summary.count;
  return status;
}

bool summary_due(const std::optional<Instant>& last, Instant now) {
  return !last || now - *last >= kGpuSummarySpacing;
}

std::string skipped_summary_text(std::uint64_t waiting, std::uint64_t denied) {
  if (denied == 0) {
    return "Skipped GPU priority for " + format_process_count(waiting) +
           ": waiting for GPU scheduling context.";
  }
  if (waiting == 0) {
    return "Skipped GPU priority for " + format_process_count(denied) + ": Windows denied access.";
  }
  return "Skipped GPU priority for " + format_process_count(waiting + denied) + ": " +
         format_process_count(waiting) + " waiting for GPU scheduling context, " +
         format_process_count(denied) + " denied access.";
}

}  // namespace

std::string gpu_priority_status_text(const GpuPriorityStatus& status) {
  if (status.failed_actions != 0) return "GPU priority defaults active with failures.";
  if (status.denied_processes != 0)
    return "GPU priority defaults active; some protected processes were skipped.";
  if (status.suppressed_processes != 0)
    return "GPU priority defaults active; repeated failures are being suppressed.";
  if (status.pending_processes != 0)
    return "GPU priority defaults active; waiting for GPU scheduling contexts.";
  return "GPU priority defaults active.";
}

FailureSummary log_gpu_priority_restores(FailureCountMap& failures, const RestoreReport& outcome,
                                         ActionLog& log, std::string_view reason) {
  FailureSummary summary;
  for (const RestoreFailure& failure : outcome.failures) {
    const ControlError& error = failure.error;
    // A process that went away has nothing left to restore.
    if (error.exited()) continue;
    record_control_failure(failures, failure.executable_path, error);
    if (error.kind == ControlError::Kind::Unavailable) {
      record_action_for_pid(log, kFeature, failure.process_id, failure.process_name,
                            ActionResult::Skip,
                            "Skipped restoring previous GPU priority because GPU scheduling "
                            "priority is unavailable: " + std::string(reason) + ".");
    } else if (error.kind == ControlError::Kind::AccessDenied) {
      record_action_for_pid(log, kFeature, failure.process_id, failure.process_name,
                            ActionResult::Skip,
                            "Skipped restoring previous GPU priority because Windows denied "
                            "access: " + std::string(reason) + ".");
    } else {
      record_gpu_priority_failure(summary, "Restore", failure.process_id, failure.process_name,
                                  error, log);
    }
  }
  if (outcome.restored != 0) {
    record_action_without_pid(log, kFeature, "", ActionResult::Restore,
                              "Restored previous GPU priority for " +
                                  format_process_count(outcome.restored) + ": " +
                                  std::string(reason) + ".");
  }
  return summary;
}

void forget_gpu_waiting_executable(GpuPassState& state, std::string_view executable_path) {
  if (state.waiting.empty()) return;
  if (auto found = state.waiting.find(normalize_process_path(executable_path));
      found != state.waiting.end()) {
    state.waiting.erase(found);
  }
}

FailureSummary release_gpu_priority_defaults(PassEnvironment& env, GpuPassState& state,
                                             GpuPriorityState& control, ActionLog& log,
                                             std::string_view reason) {
  const RestoreReport outcome = release_unwanted_gpu_priority_targets(env.control, control, {});
  FailureSummary summary = log_gpu_priority_restores(state.failure_counts, outcome, log, reason);
  state.waiting.clear();
  state.pending_updated = state.pending_waiting = state.pending_denied = 0;
  state.last_updated_summary.reset();
  state.last_skipped_summary.reset();
  return summary;
}

EffectiveSection<GpuPrioritySettings> effective_gpu_priority(const Settings& settings,
                                                             bool cpu_pressure_restraint_active) {
  const AdaptiveEngineProcessSettings& engine = settings.adaptive_engine_process;
  return take_over_section(ControlOwner::GpuPriority, settings.gpu_priority,
                           cpu_pressure_restraint_active && settings.adaptive_engine.enabled &&
                               engine.cpu_pressure_restraint_enabled && engine.gpu_priority.enabled,
                           engine.gpu_priority, engine.custom_rules);
}

GpuPriorityStatus evaluate_gpu_priority(PassEnvironment& env, GpuPassState& state,
                                        GpuPriorityState& control,
                                        const EffectiveSection<GpuPrioritySettings>& effective,
                                        const GeneralSettings& general,
                                        RuntimeObservations& observations, ActionLog& log) {
  ControlContext& context = env.control;
  FailureCountMap& failures = state.failure_counts;
  const GpuPrioritySettings& section = effective.section;
  auto wanted = pass_priority_defaults_gates(
      context, observations, failures, general, effective, gpu_priority_rule_value,
      state.refusals, "GPU priority defaults disabled", [&](std::string_view reason) {
        return release_gpu_priority_defaults(env, state, control, log, reason);
      });
  if (!wanted) {
    const PriorityGateClosed& closed = wanted.error();
    return released_status(closed.status_text, closed.enabled, closed.summary);
  }
  const bool cross_session = general.allow_cross_session_process_control;

  if (!state.waiting.empty()) {
    std::set<std::string, std::less<>> still_wanted;
    for (const PriorityDefaultsCandidate& candidate : wanted->candidates) {
      std::string path = normalize_process_path(candidate.executable_path);
      if (state.waiting.count(path) != 0) still_wanted.insert(std::move(path));
    }
    state.waiting = std::move(still_wanted);
  }

  PriorityDefaultsStatus family;
  const std::vector<PriorityDefaultsCandidate*> requests =
      take_unsuppressed_candidates(failures, wanted->candidates, kFeature, log, family);
  GpuPriorityStatus status;
  status.suppressed_executables = std::move(family.suppressed_executables);
  status.skipped_processes = family.skipped_processes;
  status.suppressed_processes = family.skipped_processes;
  const RestoreReport released =
      release_unwanted_gpu_priority_targets(context, control, ClaimKeySet(wanted->keys));
  FailureSummary summary = log_gpu_priority_restores(
      failures, released, log, "process is excluded or no longer matches GPU priority defaults");

  std::uint64_t updated = 0;
  std::uint64_t new_waiting = 0;
  std::uint64_t new_denied = 0;
  for (PriorityDefaultsCandidate* candidate : requests) {
    // The class's index: realtime 0 .. idle 5.
    const auto request =
        priority_family_request<GpuPriorityRequest>(*candidate, section, effective.owner);
    const ProcessTarget& target = request.target;
    const auto outcome = apply_gpu_priority_policy(context, control, request, cross_session);
    if (outcome || outcome.error().kind != ControlError::Kind::Unavailable) {
      forget_gpu_waiting_executable(state, target.executable_path);
    }
    if (outcome) {
      count_applied(failures, target.executable_path, *outcome, updated, status.skipped_processes);
      continue;
    }
    const ControlError& error = outcome.error();
    if (error.exited()) {
      ++status.skipped_processes;
    } else if (error.kind == ControlError::Kind::Unavailable) {
      // No scheduling context yet: the process waits, and it is no failure.
      ++status.skipped_processes;
      ++status.pending_processes;
      if (state.waiting.insert(normalize_process_path(target.executable_path)).second)
        ++new_waiting;
    } else if (error.kind == ControlError::Kind::AccessDenied) {
      ++status.skipped_processes;
      ++status.denied_processes;
      if (mark_process_suppressed(failures, target.executable_path)) ++new_denied;
    } else {
      record_control_failure(failures, target.executable_path, error);
      record_gpu_priority_failure(summary, "Apply", target.process_id, target.name, error, log);
    }
  }

  std::uint64_t refused = 0;
  report_gate_refusals(state.refusals, log, kFeature, refused, status.refusal);
  status.denied_processes += refused;
  status.skipped_processes += refused;

  const Instant now = env.clock.now();
  state.pending_updated += updated;
  state.pending_waiting += new_waiting;
  state.pending_denied += new_denied;
  if (state.pending_updated != 0 && summary_due(state.last_updated_summary, now)) {
    record_action_without_pid(
        log, kFeature, "", ActionResult::Apply,
        "GPU priority updated for " + format_process_count(state.pending_updated) + ".");
    state.pending_updated = 0;
    state.last_updated_summary = now;
  }
  if ((state.pending_waiting != 0 || state.pending_denied != 0) &&
      summary_due(state.last_skipped_summary, now)) {
    record_action_without_pid(log, kFeature, "", ActionResult::Skip,
                              skipped_summary_text(state.pending_waiting, state.pending_denied));
    state.pending_waiting = state.pending_denied = 0;
    state.last_skipped_summary = now;
  }

  PriorityPassMemory held;
  report_held_records(control.records, held);
  status.controlled_names = std::move(held.status.controlled_names);
  status.adjusted_processes = held.status.adjusted_processes;
  status.first_failure = summary.first_message;
  status.failed_actions = summary.count;
  status.scanned_processes = wanted->rows->size();
  status.enabled = true;
  status.status_text = gpu_priority_status_text(status);
  return status;
}

}  // namespace quellmark
