/*
 * Runs one cycle of the I/O priority defaults and gives back what earlier cycles claimed.
 * effective_io_priority picks the section and its owner; evaluate_io_priority takes that choice
 * through the gates, drops suppressed candidates, releases claims that are no longer wanted and
 * then applies the remaining requests one by one. Claims sit in the IoPriorityState and failure
 * counts in the FailureCountMap, both passed in by the caller. The gates and outside callers
 * release through the same function, so restores are logged and counted alike.
 */
#include "features/io_priority_pass.h"

namespace quellmark {

namespace {

constexpr ActionLogFeature kFeature = ActionLogFeature::io_priority;

}  // namespace

FailureSummary log_io_priority_restores(FailureCountMap& failures, const RestoreReport& outcome,
                                        ActionLog& log, std::string_view reason) {
  // The shared helper does the work; this call adds what is particular to I/O priority: the log
  // feature, the failure recorder and the message prefix.
  return log_priority_family_restores(failures, outcome, log, kFeature, record_io_priority_failure,
                                      "Restored previous I/O priority for ", reason);
}

FailureSummary release_io_priority_defaults(PassEnvironment& env, FailureCountMap& failures,
                                            IoPriorityState& control, ActionLog& log,
                                            std::string_view reason) {
  // The empty key set wants no process, so the claims held in control are all up for release.
  const RestoreReport outcome =
      release_unwanted_io_priority_targets(env.control, control, {}, env.clock.now());
  return log_io_priority_restores(failures, outcome, log, reason);
}

EffectiveSection<IoPrioritySettings> effective_io_priority(const Settings& settings,
                                                           bool cpu_pressure_restraint_active) {
  // Only the restraint and the embedded section decide this take-over.
  const AdaptiveEngineProcessSettings& engine = settings.adaptive_engine_process;
  // Both conditions must hold: with the restraint active but engine.io_priority.enabled false, the
  // flag passed is false.
  return take_over_section(ControlOwner::IoPriority, settings.io_priority,
                           cpu_pressure_restraint_active && engine.io_priority.enabled,
                           engine.io_priority, engine.custom_rules);
}

const PriorityDefaultsStatus& evaluate_io_priority(
    PassEnvironment& env, FailureCountMap& failures, IoPriorityState& control,
    const EffectiveSection<IoPrioritySettings>& effective, const GeneralSettings& general,
    RuntimeObservations& observations, ActionLog& log, PriorityPassMemory& memory) {
  // The returned reference is this same object, so the next call with the same memory overwrites
  // what a caller still holds.
  PriorityDefaultsStatus& status = memory.status;
  ControlContext& context = env.control;
  const IoPrioritySettings& section = effective.section;
  // The lambda lets the gates release claims from earlier cycles under the gate's own reason.
  auto wanted = pass_priority_defaults_gates(
      context, observations, failures, general, effective, io_priority_rule_value,
      memory.refusals, "I/O priority defaults disabled", [&](std::string_view reason) {
        return release_io_priority_defaults(env, failures, control, log, reason);
      });
  if (!wanted) {
    const PriorityGateClosed& closed = wanted.error();
    status = released_priority_status(closed.status_text, closed.enabled, closed.summary);
    return status;
  }
  const bool cross_session = general.allow_cross_session_process_control;

  // The status survives from the previous cycle, so what this cycle accumulates must start from
  // empty.
  status.suppressed_executables.clear();
  status.skipped_processes = 0;
  const std::vector<PriorityDefaultsCandidate*> requests =
      take_unsuppressed_candidates(failures, wanted->candidates, kFeature, log, status);
  // The keys come from the gates' result and not from requests, so dropping a candidate for
  // suppression does not by itself remove its key here.
  const RestoreReport released = release_unwanted_io_priority_targets(
      context, control, ClaimKeySet(wanted->keys), env.clock.now());
  // The summary starts with the restore failures and the apply loop adds to it, so a failed
  // restore comes before a failed apply.
  FailureSummary summary = log_io_priority_restores(
      failures, released, log, "process is excluded or no longer matches I/O priority defaults");

  std::uint64_t updated = 0;
  for (PriorityDefaultsCandidate* candidate : requests) {
    // The level's index: critical 0 .. very low 4.
    const auto request =
        priority_family_request<IoPriorityRequest>(*candidate, section, effective.owner);
    const ProcessTarget& target = request.target;
    const auto outcome = apply_io_priority_policy(context, control, request, cross_session);
    if (outcome) {
      count_applied(failures, target.executable_path, *outcome, updated, status.skipped_processes);
      continue;
    }
    const ControlError& error = outcome.error();
    // A process that ended in the meantime is a skip, not a failure, and adds nothing to its
    // executable's count.
    if (error.exited()) {
      ++status.skipped_processes;
    } else if (error.kind == ControlError::Kind::AccessDenied) {
      // Logged once: the executable is left alone from now on.
      if (mark_process_suppressed(failures, target.executable_path)) {
        record_action_for_pid(log, kFeature, target.process_id, target.name, ActionResult::Skip,
                              error.text());
      }
      ++status.skipped_processes;
    } else {
      record_control_failure(failures, target.executable_path, error);
      record_io_priority_failure(summary, "Apply", target.process_id, target.name, error, log);
    }
  }
  report_gate_refusals(memory.refusals, log, kFeature, status.skipped_processes, status.refusal);
  if (updated != 0) {
    record_action_without_pid(log, kFeature, "", ActionResult::Apply,
                              "I/O priority updated for " + format_process_count(updated) + ".");
  }
  report_held_records(control.records, memory);
  status.status_text = "I/O priority defaults active.";
  // Assigned even when there was no failure, which wipes the message left by the previous cycle.
  status.first_failure = summary.first_message;
  status.failed_actions = summary.count;
  status.scanned_processes = wanted->rows->size();
  status.enabled = true;
  return status;
}

}  // namespace quellmark
