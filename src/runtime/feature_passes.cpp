// The feature passes of quellmark.exe as the runner sees them.

#include <memory>
#include <vector>

#include "features/dynamic_priority_boost.h"
#include "features/failure_suppression.h"
#include "features/process_priority_pass.h"
#include "features/timer_resolution.h"
#include "runtime/runner.h"
#include "runtime/work_predicates.h"

namespace quellmark {

namespace {

class ProcessPriorityFeaturePass final : public FeaturePass {
 public:
  ScheduledStep step() const override { return ScheduledStep::ProcessPriority; }
  bool gate(const Settings& settings) const override { return process_priority_gate(settings); }
  void run(PassCall& call) override {
    run_process_priority_pass(call.env, failures_, call.controls.priority_efficiency, call.log,
                              call.settings, call.observations, memory_);
    if (call.publisher) call.publisher->publish_priority_defaults(step(), memory_.status);
  }

 private:
  FailureCountMap failures_;
  // Kept between calls and updated in place, so an unchanged status is not built again.
  PriorityPassMemory memory_;
};

class DynamicPriorityBoostFeaturePass final : public FeaturePass {
 public:
  ScheduledStep step() const override { return ScheduledStep::DynamicPriorityBoost; }
  bool gate(const Settings& settings) const override {
    return dynamic_priority_boost_gate(settings);
  }
  void run(PassCall& call) override {
    evaluate_dynamic_priority_boost(call.env, failures_, call.controls.priority_boost, call.log,
                                    call.controls.adaptive_engine_restraining, call.settings,
                                    call.observations, memory_);
    if (call.publisher) call.publisher->publish_priority_defaults(step(), memory_.status);
  }

 private:
  FailureCountMap failures_;
  PriorityPassMemory memory_;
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
  passes.push_back(std::make_unique<ProcessPriorityFeaturePass>());
  passes.push_back(std::make_unique<DynamicPriorityBoostFeaturePass>());
  passes.push_back(std::make_unique<TimerResolutionFeaturePass>());
  return passes;
}

}  // namespace quellmark
