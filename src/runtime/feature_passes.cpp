// The feature passes of quellmark.exe as the runner sees them.

#include <memory>
#include <vector>

#include "features/background_efficiency_pass.h"
#include "features/app_suspension_pass.h"
#include "features/cpu_allocation_pass.h"
#include "features/cpu_limiter_pass.h"
#include "features/dynamic_priority_boost.h"
#include "features/failure_suppression.h"
#include "features/gpu_priority_pass.h"
#include "features/io_priority_pass.h"
#include "features/memory_priority_pass.h"
#include "features/process_priority_pass.h"
#include "features/thread_priority_pass.h"
#include "features/timer_resolution.h"
#include "features/running_app_match.h"
#include "features/suspension_interaction.h"
#include "runtime/adaptive_engine_pass.h"
#include "runtime/runner.h"
#include "runtime/work_predicates.h"

namespace quellmark {

namespace {

// Adapts the process priority engine to the interface the runner calls. The failure counts and the
// memory are members, so they last from one run to the next and start empty in a new pass object.
class ProcessPriorityFeaturePass final : public FeaturePass {
 public:
  ScheduledStep step() const override { return ScheduledStep::ProcessPriority; }
  bool gate(const Settings& settings) const override { return process_priority_gate(settings); }
  void run(PassCall& call) override {
    const PriorityDefaultsStatus& status =
        run_process_priority_pass(call.env, failures_, call.controls.priority_efficiency, call.log,
                                  call.settings, call.observations, memory_);
    // The publisher may be null. The pass has done its work by then, and only the status goes
    // unreported.
    if (call.publisher) call.publisher->publish_priority_defaults(step(), status);
  }

 private:
  FailureCountMap failures_;
  // Kept between calls and updated in place, so an unchanged status is not built again.
  PriorityPassMemory memory_;
};

// Receives the plain settings together with the adaptive engine's restraining flag, so the engine
// function weighs the two itself. The I/O, thread and GPU passes instead combine them through an
// effective_ function before the call.
class DynamicPriorityBoostFeaturePass final : public FeaturePass {
 public:
  ScheduledStep step() const override { return ScheduledStep::DynamicPriorityBoost; }
  bool gate(const Settings& settings) const override {
    return dynamic_priority_boost_gate(settings);
  }
  void run(PassCall& call) override {
    const PriorityDefaultsStatus& status = evaluate_dynamic_priority_boost(
        call.env, failures_, call.controls.priority_boost, call.log,
        call.controls.adaptive_engine_restraining, call.settings, call.observations, memory_);
    if (call.publisher) call.publisher->publish_priority_defaults(step(), status);
  }

 private:
  FailureCountMap failures_;
  PriorityPassMemory memory_;
};

// Acts through the same priority_efficiency control as the process priority pass, so a change to
// that control's state concerns both. The failure counts are not shared: each pass keeps its own.
class BackgroundEfficiencyFeaturePass final : public FeaturePass {
 public:
  ScheduledStep step() const override { return ScheduledStep::BackgroundEfficiency; }
  bool gate(const Settings& settings) const override {
    return background_efficiency_gate(settings);
  }
  void run(PassCall& call) override {
    const BackgroundEfficiencyStatus status =
        evaluate_background_efficiency(call.env, failures_, call.controls.priority_efficiency,
                                       call.settings, call.observations, call.log,
                                       &refusals_);
    if (call.publisher) call.publisher->publish_background_efficiency(status);
  }

 private:
  FailureCountMap failures_;
  GateRefusals refusals_;
};

// Works from settings derived anew in each run, so a change of the adaptive engine's restraining
// flag takes effect at the next run without a settings change.
class IoPriorityFeaturePass final : public FeaturePass {
 public:
  ScheduledStep step() const override { return ScheduledStep::IoPriority; }
  bool gate(const Settings& settings) const override { return io_priority_gate(settings); }
  void run(PassCall& call) override {
    const PriorityDefaultsStatus& status = evaluate_io_priority(
        call.env, failures_, call.controls.io_priority,
        effective_io_priority(call.settings, call.controls.adaptive_engine_restraining),
        call.settings.general, call.observations, call.log, memory_);
    if (call.publisher) call.publisher->publish_priority_defaults(step(), status);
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
    // Returns before anything is published, so the thread priority status stays as it was last
    // reported.
    if (!call.env.threads) return;
    const ThreadPriorityStatus status = evaluate_thread_priority(
        call.env, *call.env.threads, failures_, call.controls.thread_priority,
        effective_thread_priority(call.settings, call.controls.adaptive_engine_restraining),
        call.settings.general, call.observations, call.log, &refusals_);
    if (call.publisher) call.publisher->publish_thread_priority(status);
  }

 private:
  FailureCountMap failures_;
  GateRefusals refusals_;
};

// Keeps a single GpuPassState between runs where the neighbouring passes hold a failure map.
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

// Passes the settings on whole and does not hand over the restraining flag, unlike the I/O, thread
// and GPU passes.
class MemoryPriorityFeaturePass final : public FeaturePass {
 public:
  ScheduledStep step() const override { return ScheduledStep::MemoryPriority; }
  bool gate(const Settings& settings) const override { return memory_priority_gate(settings); }
  void run(PassCall& call) override {
    const MemoryPriorityStatus status =
        evaluate_memory_priority_defaults(call.env, failures_, call.controls.memory_priority,
                                          call.settings, call.observations, call.log, &refusals_);
    if (call.publisher) call.publisher->publish_memory_priority(status);
  }

 private:
  FailureCountMap failures_;
  GateRefusals refusals_;
};

// One CPU allocation mode; its planner state lives as long as the runner state. Both modes claim
// in the control state they share with each other and the adaptive engine.
class CpuAllocationFeaturePass final : public FeaturePass {
 public:
  // The step given here settles everything that differs between the two modes: the gate, the
  // engine function and the slot the status is published under. Each object has its own planner
  // state, while the claims of both meet in controls.cpu_allocation.
  explicit CpuAllocationFeaturePass(ScheduledStep step) : step_(step) {}

  ScheduledStep step() const override { return step_; }
  bool gate(const Settings& settings) const override {
    return hard() ? processor_affinity_hard_gate(settings) : cpu_sets_soft_gate(settings);
  }
  // Without the machine's processor figures nothing can be claimed, so nothing is held either.
  void run(PassCall& call) override {
    // This return also skips publishing, so no new status appears for the mode.
    if (!call.env.system) return;
    // Built for each call because it carries that call's instant; only the planner and the control
    // state last from run to run.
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
  // Every step other than ProcessorAffinityHard is treated as the soft mode, so the constructor
  // must be given one of the two CPU allocation steps.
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
    // The gate does not look at the timer, so the check has to be made here, before the pointer is
    // dereferenced.
    if (!call.env.timer) return;
    TimerResolutionStatus status = evaluate_timer_resolution(
        call.env.control, *call.env.timer, state_, call.log, call.settings, call.observations);
    if (call.publisher) call.publisher->publish_timer_resolution(status);
  }
  // Runs the normal evaluation first, with the settings in the call, and then ends what the state
  // still holds. The second step takes place even without a timer seam, where run returns at once.
  // Its message, if there is one, becomes the result.
  std::optional<std::string> release_all(PassCall& call) override {
    run(call);
    return end_timer_resolution_for_restore(state_);
  }

 private:
  TimerResolutionState state_;
};

// App Suspension's state lives in the runner's controls, where the commands reach it too; the
// pass adds the runner's interaction calls.
class AppSuspensionFeaturePass final : public FeaturePass, public SuspensionInteraction {
 public:
  ScheduledStep step() const override { return ScheduledStep::AppSuspension; }
  bool gate(const Settings& settings) const override {
    return app_suspension_settings_gate(settings);
  }
  // The status is optional here: a run that yields none publishes nothing and leaves the last one
  // standing.
  void run(PassCall& call) override { publish(call, run_app_suspension_pass(call)); }
  std::optional<std::string> release_all(PassCall& call) override {
    return restore_app_suspension(call);
  }

  // The suspension control is owned by the runner's controls and only lent here as a raw pointer,
  // which is null when there is no control.
  bool in_flight(const RunnerControls& controls) override {
    return app_suspension_in_flight(controls.app_suspension, controls.suspension.get());
  }
  // True when a status came out of the call, which includes the one saying that the suspension
  // state is unavailable. It is therefore no proof that a process was thawed.
  bool thaw_on_user_interaction(PassCall& call,
                                const std::vector<std::uint32_t>& window_owners) override {
    // Narrows the window owners to those that are suspended before a scope is opened. With owners
    // 10, 20 and 30 of which only 20 is suspended, just 20 is passed on; with none suspended, the
    // call ends without a scope or a status.
    const std::vector<std::uint32_t> held =
        suspended_window_owners(call.controls.app_suspension, window_owners);
    if (held.empty()) return false;
    auto scope = app_suspension_scope(call);
    // The namespace must be spelled out: inside the class the plain name finds the member function
    // and hides the free one.
    return publish(call, scope ? quellmark::thaw_on_user_interaction(*scope, held)
                               : suspension_state_unavailable_status());
  }
  // Has no list to narrow down, so it opens the scope each time and reports when it cannot.
  bool thaw_all_on_user_interaction(PassCall& call) override {
    auto scope = app_suspension_scope(call);
    if (!scope) return publish(call, suspension_state_unavailable_status());
    return publish(call, quellmark::thaw_all_on_user_interaction(*scope));
  }
  // The process id and the optional image path go on unchanged; matching them to a suspended app
  // is left to the called function.
  bool release_interactive_app_suspension(PassCall& call, std::uint32_t pid,
                                          const std::optional<std::string>& image_path) override {
    auto scope = app_suspension_scope(call);
    if (!scope) return publish(call, suspension_state_unavailable_status());
    return publish(call, quellmark::release_interactive_app_suspension(*scope, pid, image_path));
  }

 private:
  // The result tells whether there was a status, not whether someone received it: without a
  // publisher it is still true. Callers can thus rely on it when nothing is listening.
  static bool publish(PassCall& call, const std::optional<AppSuspensionStatus>& status) {
    if (!status) return false;
    if (call.publisher) call.publisher->publish_app_suspension(*status);
    return true;
  }
};

// Running and releasing are the same evaluation. What is released follows from the settings and
// observations in the call, as there is no separate release path.
class CpuLimiterFeaturePass final : public FeaturePass {
 public:
  ScheduledStep step() const override { return ScheduledStep::CpuLimiter; }
  bool gate(const Settings& settings) const override { return cpu_limiter_gate(settings); }
  void run(PassCall& call) override {
    const CpuLimiterStatus status = evaluate(call);
    if (call.publisher) call.publisher->publish_cpu_limiter(status);
  }
  // Unlike run, this does not publish; the outcome travels only in the return value.
  std::optional<std::string> release_all(PassCall& call) override {
    const CpuLimiterStatus status = evaluate(call);
    // No error means an empty result. Otherwise the text is prefixed with the feature, so "access
    // denied" becomes "restore CPU Limiter: access denied".
    if (!status.last_error) return std::nullopt;
    return "restore CPU Limiter: " + *status.last_error;
  }

 private:
  // The slot joins the limiter's own control with controls.suspension, the same suspension control
  // App Suspension reads, so both features work on one record of what is suspended.
  CpuLimiterStatus evaluate(PassCall& call) {
    return evaluate_cpu_limiter(call.env, state_,
                                CpuLimiterSlot{call.controls.cpu_limiter, call.controls.suspension},
                                call.log, call.settings, call.observations);
  }

  CpuLimiterPassState state_;
};

// Its state lives in the runner's controls, where the trim-now command reaches it too.
class MemoryTrimFeaturePass final : public FeaturePass {
 public:
  ScheduledStep step() const override { return ScheduledStep::MemoryTrim; }
  bool gate(const Settings& settings) const override { return memory_trim_settings_gate(settings); }
  void run(PassCall& call) override {
    const MemoryTrimStatus status = run_memory_trim(call, false);
    if (call.publisher) call.publisher->publish_memory_trim(status);
  }
};

// Changes nothing on any process itself: it looks for a match and reports it. The memory of the
// match is kept in the runner's controls, not in the pass.
class ByRunningAppFeaturePass final : public FeaturePass {
 public:
  ScheduledStep step() const override { return ScheduledStep::ByRunningApp; }
  bool gate(const Settings& settings) const override { return by_running_app_gate(settings); }
  void run(PassCall& call) override {
    const std::optional<RunningAppMatch> match = match_running_app(
        call.env.control, call.settings, call.observations, call.controls.running_app_match);
    // Also publishes when nothing matches, with a null pointer, so an earlier match does not
    // linger. The pointer refers to a local and is valid only during the call; a receiver that
    // needs the match longer has to copy it.
    if (call.publisher) call.publisher->publish_running_app(match ? &*match : nullptr);
  }
};

}  // namespace

// Builds a new set on each call and hands ownership to the caller. State kept in the passes, such
// as failure counts and planners, starts empty, while state in the runner's controls is
// unaffected. A new feature pass has to be added here to be part of the set.
std::vector<std::unique_ptr<FeaturePass>> default_feature_passes() {
  std::vector<std::unique_ptr<FeaturePass>> passes;
  passes.push_back(std::make_unique<AdaptiveEngineFeaturePass>());
  passes.push_back(std::make_unique<BackgroundEfficiencyFeaturePass>());
  passes.push_back(std::make_unique<IoPriorityFeaturePass>());
  passes.push_back(std::make_unique<ProcessPriorityFeaturePass>());
  passes.push_back(std::make_unique<ThreadPriorityFeaturePass>());
  passes.push_back(std::make_unique<DynamicPriorityBoostFeaturePass>());
  passes.push_back(std::make_unique<GpuPriorityFeaturePass>());
  passes.push_back(std::make_unique<MemoryPriorityFeaturePass>());
  // The two CPU allocation entries are the same class and differ only in the step they are given.
  passes.push_back(std::make_unique<CpuAllocationFeaturePass>(ScheduledStep::CpuSetsSoft));
  passes.push_back(
      std::make_unique<CpuAllocationFeaturePass>(ScheduledStep::ProcessorAffinityHard));
  passes.push_back(std::make_unique<TimerResolutionFeaturePass>());
  passes.push_back(std::make_unique<AppSuspensionFeaturePass>());
  passes.push_back(std::make_unique<CpuLimiterFeaturePass>());
  passes.push_back(std::make_unique<ByRunningAppFeaturePass>());
  passes.push_back(std::make_unique<MemoryTrimFeaturePass>());
  return passes;
}

}  // namespace quellmark
