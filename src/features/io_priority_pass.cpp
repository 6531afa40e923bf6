#include "features/io_priority_pass.h"

#include <optional>

#include "features/priority_pass_steps.h"

namespace quellmark {

namespace {

constexpr ActionLogFeature kFeature = ActionLogFeature::io_priority;

}  // namespace

FailureSummary log_io_priority_restores(FailureCountMap& failures, const RestoreReport& outcome,
                                        ActionLog& log, std::string_view reason) {
  return log_priority_family_restores(failures, outcome, log, kFeature, record_io_priority_failure,
                                      "Restored previous I/O priority for ", reason);
}

FailureSummary release_io_priority_defaults(PassEnvironment& env, FailureCountMap& failures,
                                            IoPriorityState& control, ActionLog& log,
                                            std::string_view reason) {
  const RestoreReport outcome =
      release_unwanted_io_priority_targets(env.control, control, {}, env.clock.now());
  return log_io_priority_restores(failures, outcome, log, reason);
}

EffectiveSection<IoPrioritySettings> effective_io_priority(const Settings& settings,
                                                           bool cpu_pressure_restraint_active) {
  // Only the restraint and the embedded section decide this take-over.
  const AdaptiveEngineProcessSettings& engine = settings.adaptive_engine_process;
  return take_over_section(ControlOwner::IoPriority, settings.io_priority,
                           cpu_pressure_restraint_active && engine.io_priority.enabled,
                           engine.io_priority, engine.custom_rules);
}

namespace {

// The pass's steps on the family's skeleton; the status is the memory's, updated in place.
struct IoPriorityPass : PriorityPassInputs<IoPriorityState, IoPrioritySettings> {
  PriorityPassMemory& memory;
  std::optional<IoPriorityRequest> request = std::nullopt;

  PriorityDefaultsStatus& status() { return memory.status; }

  Result<PriorityWanted, PriorityGateClosed> gates() {
    return pass_priority_defaults_gates(
        env.control, observations, failures, general, effective, io_priority_rule_value,
        &memory.refusals, {"I/O priority defaults disabled"}, [&](std::string_view reason) {
          return release_io_priority_defaults(env, failures, control, log, reason);
        });
  }

  void closed(const PriorityGateClosed& gate) {
    status() = released_priority_status(gate.status_text, gate.enabled, gate.summary);
  }

  FailureSummary release_unwanted(const PriorityWanted& wanted) {
    const RestoreReport released = release_unwanted_io_priority_targets(
        env.control, control, ClaimKeySet(wanted.keys), env.clock.now());
    return log_io_priority_restores(
        failures, released, log, "process is excluded or no longer matches I/O priority defaults");
  }

  ControlResult<ApplyOutcome> apply(PriorityDefaultsCandidate* candidate) {
    // The level's index: critical 0 .. very low 4.
    request = priority_family_request<IoPriorityRequest>(*candidate, effective.section,
                                                          effective.owner);
    return apply_io_priority_policy(env.control, control, *request,
                                    general.allow_cross_session_process_control);
  }
  const ProcessTarget& target() const { return request->target; }

  void applied(const ProcessTarget& target, ApplyOutcome outcome, PriorityPassTally& tally) {
    count_applied(failures, target.executable_path, outcome, tally.updated,
                  status().skipped_processes);
  }

  FailureTaken take_failure(const ProcessTarget& target, const ControlError& error,
                            PriorityPassTally&) {
    if (error.kind != ControlError::Kind::AccessDenied) return FailureTaken::No;
    // Logged once: the executable is left alone from now on.
    if (mark_process_suppressed(failures, target.executable_path)) {
      record_action_for_pid(log, kFeature, target.process_id, target.name, ActionResult::Skip,
                            error.text());
    }
    ++status().skipped_processes;
    return FailureTaken::Settled;
  }

  void record_failure(FailureSummary& summary, const ProcessTarget& target,
                      const ControlError& error) {
    record_io_priority_failure(summary, "Apply", target.process_id, target.name, error, log);
  }

  void summarize(const PriorityWanted& wanted, const PriorityPassTally& tally) {
    report_applied(&memory.refusals, log, kFeature, memory.status, tally.updated,
                   [](std::uint64_t updated) {
                     return "I/O priority updated for " + format_process_count(updated) + ".";
                   });
    report_held_records(control.records, memory);
    finish_priority_status(memory.status, "I/O priority defaults active.", tally.summary,
                           wanted.rows->size());
  }
};

}  // namespace

const PriorityDefaultsStatus& evaluate_io_priority(
    PassEnvironment& env, FailureCountMap& failures, IoPriorityState& control,
    const EffectiveSection<IoPrioritySettings>& effective, const GeneralSettings& general,
    RuntimeObservations& observations, ActionLog& log, PriorityPassMemory& memory) {
  IoPriorityPass pass{{env, failures, control, effective, general, observations, log}, memory};
  run_priority_defaults_pass(pass, failures, kFeature, log);
  return memory.status;
}

}  // namespace quellmark
