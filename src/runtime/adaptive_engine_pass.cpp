#include "runtime/adaptive_engine_pass.h"

#include <set>
#include <string>
#include <vector>

#include "adaptive/dynamic_zones.h"
#include "features/candidate_filters.h"
#include "features/memory_priority_pass.h"
#include "runtime/work_predicates.h"

namespace quellmark {

namespace {

// The engine's memory priorities, claimed as owner AdaptiveEngine beside the Memory Priority
// defaults in the one control state both share.
class EngineMemoryPriority final : public AdaptiveMemoryPriority {
 public:
  EngineMemoryPriority(PassEnvironment& env, FailureCountMap& failures,
                       MemoryPriorityState& control, bool allow_other_session)
      : env_(env), failures_(failures), control_(control), allow_other_session_(allow_other_session) {}

  AdaptiveMemoryReport apply_memory_priority_targets(
      std::span<const MemoryPriorityCandidate> targets, ActionLog& log) override {
    const MemoryPriorityStatus status = quellmark::apply_memory_priority_targets(
        env_, failures_, control_, ControlOwner::AdaptiveEngine, targets, allow_other_session_,
        ActionLogFeature::adaptive_engine, log);
    AdaptiveMemoryReport report;
    report.failures = {status.first_failure, status.failed_actions};
    // Without targets there is nothing to apply: every failure is a restore.
    if (targets.empty()) report.failed_restores = status.failed_actions;
    report.newly_suppressed = status.suppressed_executables;
    return report;
  }

 private:
  PassEnvironment& env_;
  FailureCountMap& failures_;
  MemoryPriorityState& control_;
  bool allow_other_session_;
};

bool any_restraint_feature(const AdaptiveEngineProcessSettings& settings) {
  return settings.cpu_pressure_restraint_enabled || settings.limit_background_processors_enabled ||
         settings.dynamic_resource_zones_enabled;
}

// The foreground tree in pid order; empty while the engine has nothing to restrain with, or
// without a process list.
ProcessInstanceList foreground_group(RuntimeObservations& observations, bool wanted) {
  ProcessInstanceList group;
  if (!wanted) return group;
  auto rows = observations.observe_process_list();
  if (!rows) return group;
  for (const auto& [pid, creation] : *observations.foreground_process_tree(**rows))
    group.emplace_back(pid, creation);
  return group;
}

}  // namespace

// An engine switched off while the runner goes on for other features still holds its claims:
// it runs once more, with its own switch off, to give them back.
bool AdaptiveEngineFeaturePass::gate(const Settings& settings) const {
  return adaptive_engine_gate(settings) || (outcome_ && outcome_->active);
}

void AdaptiveEngineFeaturePass::run(PassCall& call) {
  if (!call.env.system) return;
  platform::SystemInfo& system = *call.env.system;
  const Settings& settings = call.settings;
  // Without a sample only the foreground group's own load can show pressure.
  const std::optional<float> system_load =
      call.cpu_sample ? call.cpu_sample().usage_percent : std::nullopt;
  // The match of the previous cycle: By Running App runs later in the cycle.
  std::set<std::uint32_t> running_app_pids;
  if (call.controls.running_app_match)
    running_app_pids.insert(call.controls.running_app_match->pid);
  const std::vector<std::string> allocation_paths =
      next_explicit_allocation_path(settings.cpu_sets_soft, settings.processor_affinity_hard);
  const bool enabled = settings.general.enabled && settings.adaptive_engine.enabled;
  const bool cross_session = settings.general.allow_cross_session_process_control;
  const AdaptiveEngineInput input{call.observations.observe_foreground_process_id(),
                                  system_load,
                                  settings.adaptive_engine_process,
                                  running_app_pids,
                                  allocation_paths,
                                  call.observations,
                                  enabled,
                                  cross_session,
                                  settings.background_efficiency.enabled};
  EngineMemoryPriority memory(call.env, memory_failures_, call.controls.memory_priority,
                              cross_session);
  AdaptiveEngineServices services{call.env.control,
                                  system,
                                  call.env.clock,
                                  call.controls.priority_efficiency,
                                  call.controls.cpu_allocation,
                                  &memory,
                                  call.log};
  outcome_ = evaluate_adaptive_engine(state_, input, services);
  // The gates that stop the engine forget its failure streaks; so does its memory step.
  if (!outcome_->active) memory_failures_.clear();

  RunnerControls& controls = call.controls;
  ProcessInstanceList group = foreground_group(
      call.observations, enabled && any_restraint_feature(settings.adaptive_engine_process));
  if (outcome_->restraint_active != controls.adaptive_engine_restraining ||
      group != controls.adaptive_foreground_group) {
    controls.adaptive_inputs_changed = true;
  }
  controls.adaptive_engine_restraining = outcome_->restraint_active;
  controls.adaptive_foreground_group = std::move(group);
  controls.adaptive_engine_focus = outcome_->launch_boost;
  controls.adaptive_focused_load_tenths = outcome_->foreground_load_tenths;
  if (call.publisher) call.publisher->publish_adaptive_engine(adaptive_engine_status(*outcome_));
}

AdaptiveEngineStatus adaptive_engine_status(const AdaptiveEngineOutcome& outcome) {
  AdaptiveEngineStatus status;
  status.name_list.assign(outcome.newly_suppressed.begin(), outcome.newly_suppressed.end());
  status.name_set.assign(outcome.restrained_names.begin(), outcome.restrained_names.end());
  status.message = outcome.status;
  status.error = outcome.failures.first_message;
  status.refusal = outcome.refusal;
  status.reason = zone_status_word(outcome.zone_key);
  status.foreground_process_count = outcome.foreground_zone_processes;
  status.background_process_count = outcome.background_zone_processes;
  status.applied_count = outcome.limited_processes;
  status.foreground_cpu_count = outcome.foreground_zone_processors;
  status.background_cpu_count = outcome.background_zone_processors;
  status.state = static_cast<std::uint8_t>(outcome.zone_state);
  status.scanned = outcome.process_count;
  status.adjusted = outcome.restrained_count;
  status.skipped = outcome.skipped;
  status.restraint = outcome.restraint_active ? 1 : 0;
  status.focus = outcome.launch_boost ? 1 : 0;
  return status;
}

}  // namespace quellmark
