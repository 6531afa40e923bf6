#include "features/dynamic_priority_boost.h"

#include <optional>
#include <string>

#include "features/candidate_filters.h"
#include "features/priority_family.h"
#include "features/priority_pass_steps.h"
#include "features/priority_pass_view.h"

namespace quellmark {

namespace {

constexpr ActionLogFeature kFeature = ActionLogFeature::dynamic_priority_boost;

constexpr std::string_view kNoLongerMatches =
    "process is excluded or no longer matches dynamic priority boost defaults";

// Under the adaptive engine's CPU-pressure restraint its own boost section governs, with both
// detections on and its rules ahead of the engine's custom rules.
EffectiveSection<DynamicPriorityBoostSettings> effective_boost(const Settings& settings,
                                                               bool cpu_pressure_restraint_active) {
  const AdaptiveEngineProcessSettings& engine = settings.adaptive_engine_process;
  if (cpu_pressure_restraint_active && settings.adaptive_engine.enabled &&
      engine.cpu_pressure_restraint_enabled && engine.dynamic_priority_boost.enabled) {
    EffectiveSection<DynamicPriorityBoostSettings> effective{ControlOwner::AdaptiveEngine,
                                                             engine.dynamic_priority_boost};
    effective.section.enabled = true;
    effective.section.foreground_detection_enabled = true;
    effective.section.visible_window_detection_enabled = true;
    effective.section.exclusions.insert(effective.section.exclusions.end(),
                                        engine.custom_rules.begin(), engine.custom_rules.end());
    return effective;
  }
  return {ControlOwner::DynamicPriorityBoost, settings.dynamic_priority_boost};
}

}  // namespace

FailureSummary log_priority_boost_restores(FailureCountMap& failures, const RestoreReport& outcome,
                                           ActionLog& log, std::string_view reason) {
  FailureSummary summary;
  for (const RestoreFailure& failure : outcome.failures) {
    record_control_failure(failures, failure.executable_path, failure.error);
    record_priority_boost_failure(summary, "Restore", failure.process_id, failure.process_name,
                                  failure.error, log);
  }
  if (outcome.restored != 0) {
    record_action_without_pid(log, kFeature, "", ActionResult::Restore,
                              "Restored dynamic priority boost for " +
                                  format_process_count(outcome.restored) + ": " +
                                  std::string(reason) + ".");
  }
  return summary;
}

FailureSummary release_priority_boost_defaults(PassEnvironment& env, FailureCountMap& failures,
                                               PriorityBoostState& control, ActionLog& log,
                                               std::string_view reason) {
  const RestoreReport outcome = release_unwanted_priority_boost_targets(env.control, control, {});
  return log_priority_boost_restores(failures, outcome, log, reason);
}

namespace {

// The pass's steps on the family's skeleton; the status is the memory's, updated in place. The
// gate's refusals are not counted here.
struct PriorityBoostPass : PriorityPassInputs<PriorityBoostState, DynamicPriorityBoostSettings> {
  PriorityPassMemory& memory;
  std::optional<PriorityBoostRequest> request = std::nullopt;

  PriorityDefaultsStatus& status() { return memory.status; }

  Result<PriorityWanted, PriorityGateClosed> gates() {
    return pass_priority_defaults_gates(
        env.control, observations, failures, general, effective, priority_boost_rule_value,
        nullptr,
        {"dynamic priority boost defaults disabled", "Dynamic priority boost defaults disabled."},
        [&](std::string_view reason) {
          return release_priority_boost_defaults(env, failures, control, log, reason);
        });
  }

  void closed(const PriorityGateClosed& gate) {
    status() = released_priority_status(gate.status_text, gate.enabled, gate.summary);
  }

  FailureSummary release_unwanted(const PriorityWanted& wanted) {
    const RestoreReport released =
        release_unwanted_priority_boost_targets(env.control, control, ClaimKeySet(wanted.keys));
    return log_priority_boost_restores(failures, released, log, kNoLongerMatches);
  }

  ControlResult<ApplyOutcome> apply(PriorityDefaultsCandidate* candidate) {
    const bool boost_disabled = candidate->level != enum_code(TriState::Enabled);
    request = PriorityBoostRequest{
        ProcessTarget{std::move(candidate->name), std::move(candidate->executable_path),
                      candidate->creation_time, candidate->pid},
        boost_disabled, effective.owner};
    return apply_priority_boost_policy(env.control, control, *request,
                                       general.allow_cross_session_process_control,
                                       apply_hints_of(*candidate));
  }
  const ProcessTarget& target() const { return request->target; }

  // A value already in place counts as neither update nor skip.
  void applied(const ProcessTarget& target, ApplyOutcome outcome, PriorityPassTally& tally) {
    clear_process_failures(failures, target.executable_path);
    if (outcome == ApplyOutcome::Applied) ++tally.updated;
  }

  FailureTaken take_failure(const ProcessTarget& target, const ControlError& error,
                            PriorityPassTally&) {
    if (error.kind != ControlError::Kind::AccessDenied) return FailureTaken::No;
    skip_refused_process(failures, log, kFeature, target.process_id, target.name,
                         target.executable_path, "Access denied when opening process.",
                         status().skipped_processes);
    return FailureTaken::Settled;
  }

  void record_failure(FailureSummary& summary, const ProcessTarget& target,
                      const ControlError& error) {
    record_priority_boost_failure(summary, "Apply", target.process_id, target.name, error, log);
  }

  void summarize(const PriorityWanted& wanted, const PriorityPassTally& tally) {
    report_applied(nullptr, log, kFeature, memory.status, tally.updated, [](std::uint64_t updated) {
      return "Priority boost updated for " + format_process_count(updated) + ".";
    });
    report_held_records(control.records, memory);
    finish_priority_status(memory.status, "Dynamic priority boost defaults active.",
                           tally.summary, wanted.rows->size());
  }
};

}  // namespace

const PriorityDefaultsStatus& evaluate_dynamic_priority_boost(
    PassEnvironment& env, FailureCountMap& failures, PriorityBoostState& control, ActionLog& log,
    bool cpu_pressure_restraint_active, const Settings& settings,
    RuntimeObservations& observations, PriorityPassMemory& memory) {
  const EffectiveSection<DynamicPriorityBoostSettings> effective =
      effective_boost(settings, cpu_pressure_restraint_active);
  PriorityBoostPass pass{{env, failures, control, effective, settings.general, observations, log},
                         memory};
  run_priority_defaults_pass(pass, failures, kFeature, log);
  return memory.status;
}

PriorityDefaultsStatus evaluate_dynamic_priority_boost(PassEnvironment& env,
                                                       FailureCountMap& failures,
                                                       PriorityBoostState& control, ActionLog& log,
                                                       bool cpu_pressure_restraint_active,
                                                       const Settings& settings,
                                                       RuntimeObservations& observations) {
  PriorityPassMemory memory;
  evaluate_dynamic_priority_boost(env, failures, control, log, cpu_pressure_restraint_active,
                                  settings, observations, memory);
  return std::move(memory.status);
}

}  // namespace quellmark
