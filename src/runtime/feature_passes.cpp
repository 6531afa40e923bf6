// The feature passes of quellmark.exe as the runner sees them.

#include <memory>
#include <vector>

#include "features/cpu_allocation_pass.h"
#include "features/dynamic_priority_boost.h"
#include "features/failure_suppression.h"
#include "features/process_priority_pass.h"
#include "features/timer_resolution.h"
#include "runtime/adaptive_engine_pass.h"
#include "runtime/runner.h"
#include "runtime/work_predicates.h"

namespace quellmark {

namespace {

class ProcessPriorityFeaturePass final : public FeaturePass {
 public:
  ScheduledStep step() const override { return ScheduledStep::ProcessPriority; }
  bool gate(const Settings& settings) const override { return process_priority_gate(settings); }
  void run(PassCall& call) override {
    PriorityDefaultsStatus status =
        run_process_priority_pass(call.env, failures_, call.controls.priority_efficiency, call.log,
                                  call.settings, call.observations);
    if (call.publisher) call.publisher->publish_priority_defaults(step(), status);
  }

 private:
  FailureCountMap failures_;
};

class DynamicPriorityBoostFeaturePass final : public FeaturePass {
 public:
  ScheduledStep step() const override { return ScheduledStep::DynamicPriorityBoost; }
  bool gate(const Settings& settings) const override {
    return dynamic_priority_boost_gate(settings);
  }
  void run(PassCall& call) override {
    PriorityDefaultsStatus status = evaluate_dynamic_priority_boost(
        call.env, failures_, call.controls.priority_boost, call.log,
        call.controls.adaptive_engine_restraining, call.settings, call.observations);
    if (call.publisher) call.publisher->publish_priority_defaults(step(), status);
  }

 private:
  FailureCountMap failures_;
};

// One CPU allocation mode; its planner state lives as long as the runner state. Both modes claim
// in the control state they share with each other and the adaptive engine.
class CpuAllocationFeaturePass final : public FeaturePass {
 public:
  explicit CpuAllocationFeaturePass(ScheduledStep step) : step_(step) {}

  ScheduledStep step() const override { return step_; }
  bool gate(const Settings& settings) const override {
    return hard() ? processor_affinity_hard_gate(settings) : cpu_sets_soft_gate(settings);
  }
  // Without the machine's processor figures nothing can be claimed, so nothing is held either.
  void run(PassCall& call) override {
    if (!call.env.system) return;
    CpuAllocationContext context{call.env.control, *call.env.system, call.now};
    CpuAllocationState& state = call.controls.cpu_allocation;
    const CpuAllocationStatus status =
        hard() ? run_processor_affinity_pass(context, planner_, state, call.settings,
                                             call.observations, call.log)
               : run_cpu_sets_soft_pass(context, planner_, state, call.settings, call.observations,
                                        call.log);
    if (call.publisher) call.publisher->publish_cpu_allocation(step_, status);
  }

 private:
  bool hard() const { return step_ == ScheduledStep::ProcessorAffinityHard; }

  ScheduledStep step_;
  CpuAllocationPlannerState planner_;
};

// Holds the program's one timer request across cycles; dropping the pass with the runner state
// ends a request that restore-all could not.
class TimerResolutionFeaturePass final : public FeaturePass {
 public:
  ScheduledStep step() const override { return ScheduledStep::TimerResolution; }
  bool gate(const Settings& settings) const override { return timer_resolution_gate(settings); }
  // A machine without the timer seam can hold no request, so there is nothing to do.
  void run(PassCall& call) override {
    if (!call.env.timer) return;
    TimerResolutionStatus status = evaluate_timer_resolution(
        call.env.control, *call.env.timer, state_, call.log, call.settings, call.observations);
    if (call.publisher) call.publisher->publish_timer_resolution(status);
  }
  std::optional<std::string> release_all(PassCall& call) override {
    run(call);
    return end_timer_resolution_for_restore(state_);
  }

 private:
  TimerResolutionState state_;
};

}  // namespace

std::vector<std::unique_ptr<FeaturePass>> default_feature_passes() {
  std::vector<std::unique_ptr<FeaturePass>> passes;
  passes.push_back(std::make_unique<AdaptiveEngineFeaturePass>());
  passes.push_back(std::make_unique<ProcessPriorityFeaturePass>());
  passes.push_back(std::make_unique<DynamicPriorityBoostFeaturePass>());
  passes.push_back(std::make_unique<CpuAllocationFeaturePass>(ScheduledStep::CpuSetsSoft));
  passes.push_back(
      std::make_unique<CpuAllocationFeaturePass>(ScheduledStep::ProcessorAffinityHard));
  passes.push_back(std::make_unique<TimerResolutionFeaturePass>());
  return passes;
}

}  // namespace quellmark
