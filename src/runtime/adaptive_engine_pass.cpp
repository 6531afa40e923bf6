#include "runtime/adaptive_engine_pass.h"

#include <set>
#include <string>
#include <vector>

#include "features/candidate_filters.h"
#include "runtime/work_predicates.h"

namespace quellmark {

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
  const AdaptiveEngineInput input{call.observations.observe_foreground_process_id(),
                                  system_load,
                                  settings.adaptive_engine_process,
                                  running_app_pids,
                                  allocation_paths,
                                  call.observations,
                                  settings.general.enabled && settings.adaptive_engine.enabled,
                                  settings.general.allow_cross_session_process_control,
                                  settings.background_efficiency.enabled};
  AdaptiveEngineServices services{call.env.control,
                                  system,
                                  call.env.clock,
                                  call.controls.priority_efficiency,
                                  call.controls.cpu_allocation,
                                  nullptr,
                                  call.log};
  outcome_ = evaluate_adaptive_engine(state_, input, services);
  call.controls.adaptive_engine_restraining = outcome_->restraint_active;
  call.controls.adaptive_engine_focus = outcome_->launch_boost;
  call.controls.adaptive_focused_load_tenths = outcome_->foreground_load_tenths;
}

}  // namespace quellmark
