// The feature passes of quellmark.exe as the runner sees them.

#include <memory>
#include <vector>

#include "features/background_efficiency_pass.h"
#include "features/dynamic_priority_boost.h"
#include "features/failure_suppression.h"
#include "features/gpu_priority_pass.h"
#include "features/io_priority_pass.h"
#include "features/memory_priority_pass.h"
#include "features/process_priority_pass.h"
#include "features/thread_priority_pass.h"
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

class BackgroundEfficiencyFeaturePass final : public FeaturePass {
 public:
  ScheduledStep step() const override { return ScheduledStep::BackgroundEfficiency; }
  bool gate(const Settings& settings) const override {
    return background_efficiency_gate(settings);
  }
  void run(PassCall& call) override {
    const BackgroundEfficiencyStatus status =
        evaluate_background_efficiency(call.env, failures_, call.controls.priority_efficiency,
                                       call.settings, call.observations, call.log);
    if (call.publisher) call.publisher->publish_background_efficiency(status);
  }

 private:
  FailureCountMap failures_;
};

class IoPriorityFeaturePass final : public FeaturePass {
 public:
  ScheduledStep step() const override { return ScheduledStep::IoPriority; }
  bool gate(const Settings& settings) const override { return io_priority_gate(settings); }
  void run(PassCall& call) override {
    evaluate_io_priority(
        call.env, failures_, call.controls.io_priority,
        effective_io_priority(call.settings, call.controls.adaptive_engine_restraining),
        call.settings.general, call.observations, call.log, memory_);
    if (call.publisher) call.publisher->publish_priority_defaults(step(), memory_.status);
  }

 private:
  FailureCountMap failures_;
  PriorityPassMemory memory_;
};

// Without the thread calls the pass has nothing to act through.
class ThreadPriorityFeaturePass final : public FeaturePass {
 public:
  ScheduledStep step() const override { return ScheduledStep::ThreadPriority; }
  bool gate(const Settings& settings) const override { return thread_priority_gate(settings); }
  void run(PassCall& call) override {
    if (!call.env.threads) return;
    const ThreadPriorityStatus status = evaluate_thread_priority(
        call.env, *call.env.threads, failures_, call.controls.thread_priority,
        effective_thread_priority(call.settings, call.controls.adaptive_engine_restraining),
        call.settings.general, call.observations, call.log);
    if (call.publisher) call.publisher->publish_thread_priority(status);
  }

 private:
  FailureCountMap failures_;
};

class GpuPriorityFeaturePass final : public FeaturePass {
 public:
  ScheduledStep step() const override { return ScheduledStep::GpuPriority; }
  bool gate(const Settings& settings) const override { return gpu_priority_gate(settings); }
  void run(PassCall& call) override {
    const GpuPriorityStatus status = evaluate_gpu_priority(
        call.env, state_, call.controls.gpu_priority,
        effective_gpu_priority(call.settings, call.controls.adaptive_engine_restraining),
        call.settings.general, call.observations, call.log);
    if (call.publisher) call.publisher->publish_gpu_priority(status);
  }

 private:
  GpuPassState state_;
};

class MemoryPriorityFeaturePass final : public FeaturePass {
 public:
  ScheduledStep step() const override { return ScheduledStep::MemoryPriority; }
  bool gate(const Settings& settings) const override { return memory_priority_gate(settings); }
  void run(PassCall& call) override {
    const MemoryPriorityStatus status =
        evaluate_memory_priority_defaults(call.env, failures_, call.controls.memory_priority,
                                          call.settings, call.observations, call.log);
    if (call.publisher) call.publisher->publish_memory_priority(status);
  }

 private:
  FailureCountMap failures_;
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
  passes.push_back(std::make_unique<BackgroundEfficiencyFeaturePass>());
  passes.push_back(std::make_unique<IoPriorityFeaturePass>());
  passes.push_back(std::make_unique<ProcessPriorityFeaturePass>());
  passes.push_back(std::make_unique<ThreadPriorityFeaturePass>());
  passes.push_back(std::make_unique<DynamicPriorityBoostFeaturePass>());
  passes.push_back(std::make_unique<GpuPriorityFeaturePass>());
  passes.push_back(std::make_unique<MemoryPriorityFeaturePass>());
  passes.push_back(std::make_unique<TimerResolutionFeaturePass>());
  return passes;
}

}  // namespace quellmark
