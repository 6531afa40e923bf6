#include "runtime/runner_power.h"

#include <algorithm>
#include <utility>

#include "features/failure_suppression.h"
#include "power/plan_control_adapter.h"
#include "runtime/work_predicates.h"

namespace quellmark {

namespace {

using std::chrono::nanoseconds;
using Step = ScheduledStep;

constexpr std::size_t kPlanDecision = static_cast<std::size_t>(Step::PowerPlanDecision);

bool has_load_services(const RunnerServices& services) {
  return services.seams.system_info && services.seams.counters;
}

LoadServices load_services(RunnerServices& services) {
  return {services.clock, *services.seams.system_info, *services.seams.counters,
          services.control.processes};
}

PowerPlanContext plan_context(RunnerServices& services) {
  return {*services.power_plans, services.control.recovery};
}

void run_plan_upkeep(RunnerState& state, RunnerServices& services, PassCall& call,
                     RuntimeShared& shared) {
  PowerPlanContext plans = plan_context(services);
  PowerPlanControlAdapter control(plans, state.controls.power_plan);
  LoadServices load = load_services(services);
  AdaptivePlanServices upkeep{load, state.adaptive_load, *services.power_plans, *services.marks,
                              control};
  AdaptiveEngineSignals signals;
  signals.restraining = state.controls.adaptive_engine_restraining;
  signals.focus = state.controls.adaptive_engine_focus;
  signals.focused_load_tenths = state.controls.adaptive_focused_load_tenths;
  const std::optional<std::uint32_t> foreground = call.observations.observe_foreground_process_id();
  if (auto failure = maintain_managed_adaptive_plan(state.plan_upkeep, call.settings, foreground,
                                                    signals, upkeep)) {
    shared.set_runtime_error(std::move(failure));
  }
}

// The rule-driven switch undone mid-run, as the stop would undo it. Never while a managed plan
// record exists: the copy is then the active plan, and the original waits until it is given up.
void return_to_original_plan(RunnerState& state, RunnerServices& services, Instant now,
                             std::vector<std::string>& errors) {
  PowerPlanControlState& control = state.controls.power_plan;
  if (control.adaptive_plan || !control.original_plan || !control.switched_to_plan) return;
  // Right after the last rule let go, then at the check's pace while a try failed.
  if (!state.plan_automation_configured && !active_power_plan_check_due(control, now)) return;
  PowerPlanContext plans = plan_context(services);
  // A failed reading proves nothing about who chose the active plan: the saved plans stay.
  if (auto checked = check_active_power_plan(plans, control, now); !checked) {
    errors.push_back("restore original power plan: " + checked.error().message);
    return;
  }
  if (auto failure = switch_back_to_original_power_plan(plans, control))
    errors.push_back(std::move(*failure));
}

}  // namespace

std::optional<bool> power_step_gate(const RunnerState& state, const RunnerServices& services,
                                    ScheduledStep step, const Settings& in_force, bool forced) {
  const PowerPlanControlState& plans = state.controls.power_plan;
  switch (step) {
    case Step::PowerPlanDecision:
      if (!services.power_plans) return std::nullopt;
      return power_plan_automation_configured(in_force);
    case Step::ByRunningApp:
      return by_running_app_gate(in_force) || (forced && state.controls.running_app_match.has_value());
    case Step::AdaptiveLoadSampling:
      if (!has_load_services(services)) return std::nullopt;
      return adaptive_load_sampling_gate(in_force) || (forced && state.adaptive_load_active);
    case Step::ManagedPlanUpkeep: {
      if (!services.power_plans || !services.marks || !has_load_services(services))
        return std::nullopt;
      const bool engaged = plans.adaptive_plan && plans.adaptive_plan->engaged;
      const bool held = plans.adaptive_plan || plans.cleanup_deadline;
      return managed_plan_upkeep_settings_gate(in_force) || engaged || (forced && held);
    }
    default:
      return std::nullopt;
  }
}

bool run_power_step(RunnerState& state, RunnerServices& services, ScheduledStep step,
                    PassCall& call, RuntimeShared& shared) {
  switch (step) {
    case Step::ByRunningApp:
      (void)match_running_app(services.control, call.settings, call.observations,
                              state.controls.running_app_match);
      return true;
    case Step::AdaptiveLoadSampling: {
      if (!has_load_services(services)) return false;
      LoadServices load = load_services(services);
      const bool enabled = call.settings.general.enabled && call.settings.adaptive_engine.enabled;
      const AdaptiveLoadStatus status = evaluate_adaptive_load(state.adaptive_load, enabled, load);
      state.adaptive_load_active = status.active;
      shared.publish_pass_result(&RuntimeStatus::adaptive_load, std::nullopt, status, {});
      return true;
    }
    case Step::ManagedPlanUpkeep:
      if (!services.power_plans || !services.marks || !has_load_services(services)) return false;
      run_plan_upkeep(state, services, call, shared);
      return true;
    default:
      return false;
  }
}

void run_plan_step_cleanup(RunnerState& state, RunnerServices& services, const Settings& in_force,
                           std::vector<std::string>& errors) {
  if (!services.power_plans) return;
  PowerPlanControlState& control = state.controls.power_plan;
  const Instant now = services.clock.now();
  if (control.cleanup_deadline && *control.cleanup_deadline <= now) {
    control.cleanup_deadline = now + kAdaptivePlanCleanupRetry;
    PowerPlanContext plans = plan_context(services);
    if (auto restored = restore_original_power_plan(plans, control, now); !restored)
      errors.push_back("Adaptive plan cleanup failed: " + restored.error().message);
    PowerPlanControlAdapter adapter(plans, control);
    release_stale_adaptive_plan_mark(state.plan_upkeep, adapter);
  }
  if (!power_plan_automation_configured(in_force))
    return_to_original_plan(state, services, services.clock.now(), errors);
}

PlanStepOutcome run_power_plan_decision(RunnerState& state, RunnerServices& services,
                                        RuntimeShared& shared, const Settings& in_force,
                                        RuntimeObservations& observations,
                                        bool event_thread_running) {
  PlanStepOutcome outcome;
  const Clock& clock = services.clock;
  const bool configured = services.power_plans && power_plan_automation_configured(in_force);
  state.plan_automation_configured = configured;
  if (!configured) {
    state.due[kPlanDecision] = clock.now();
    state.plan_decision_timed = false;
    // No rule holds the decision any more: the status must not go on naming one.
    state.plan_decision.decision.reset();
    return outcome;
  }
  if (state.due[kPlanDecision] <= clock.now()) {
    PowerPlanContext plans = plan_context(services);
    std::optional<LoadServices> load;
    if (has_load_services(services)) load.emplace(load_services(services));
    PlanDecisionCall call{state.plan_decision,
                          state.controls.power_plan,
                          plans,
                          services.control.processes,
                          services.control.paths,
                          state.log,
                          in_force,
                          observations,
                          clock};
    if (load) {
      call.cpu_sample = [&] { return cached_cpu_load_sample(state.adaptive_load, *load); };
    }
    call.ac_line = [&services] { return services.power.ac_line(); };
    call.time_zone = services.seams.time_zone;
    call.input = {state.last_keyboard_input, state.last_mouse_input, state.controller_activity,
                  state.controller_polling_since};
    call.running_app = state.controls.running_app_match;
    call.event_thread_running = event_thread_running;
    call.failure_threshold = failure_suppression_threshold();
    PlanDecisionResult decided = decide_power_plan(call);
    if (decided.error) shared.set_runtime_error(std::move(decided.error));
    const Instant now = clock.now();
    state.due[kPlanDecision] = decided.delay ? now + *decided.delay : now;
    state.plan_decision_timed = decided.delay.has_value();
    outcome.decided = true;
  }
  if (state.plan_decision_timed)
    outcome.offer = std::max(nanoseconds(0), state.due[kPlanDecision] - clock.now());
  return outcome;
}

void publish_power_plan_status(const RunnerState& state, RuntimeShared& shared) {
  PowerPlanStatus status = power_plan_status(state.plan_decision, state.controls.power_plan);
  std::lock_guard lock(shared.mutex);
  RuntimeSharedState& record = shared.state;
  if (record.power_plan_status && *record.power_plan_status == status) return;
  record.power_plan_status = std::make_shared<const PowerPlanStatus>(std::move(status));
  shared.bump_status_generation_locked();
}

std::optional<std::string> restore_power_plans(RunnerState& state, RunnerServices& services) {
  if (!services.power_plans) return std::nullopt;
  PowerPlanContext plans = plan_context(services);
  std::optional<std::string> failure =
      restore_power_plans_at_stop(plans, state.controls.power_plan, services.clock.now());
  PowerPlanControlAdapter adapter(plans, state.controls.power_plan);
  release_stale_adaptive_plan_mark(state.plan_upkeep, adapter);
  return failure;
}

}  // namespace quellmark
