/*
 * Builds power-plan decisions and maps a decision's source to the feature its switch is logged
 * under. The rule and activity builders both go through plan_decision, which settles what a
 * missing plan means; no_plan_decision bypasses it, so its source and reason stay exactly as
 * given. No builder sets rule_index, and no state is kept between calls.
 */
#include "power/power_plan_records.h"

#include <utility>

namespace quellmark {

std::optional<ActionLogFeature> power_plan_source_feature(PowerPlanSource source) {
  switch (source) {
    case PowerPlanSource::ByForeground:
      return ActionLogFeature::by_foreground;
    case PowerPlanSource::ByRunningApp:
      return ActionLogFeature::by_running_app;
    case PowerPlanSource::ByTime:
      return ActionLogFeature::by_time;
    case PowerPlanSource::ByCpuLoad:
      return ActionLogFeature::by_cpu_load;
    // Both activity plans share one feature, so the feature alone does not tell idle from active.
    case PowerPlanSource::IdlePlan:
    case PowerPlanSource::ActivePlan:
      return ActionLogFeature::by_activity;
    case PowerPlanSource::AutomationDisabled:
    case PowerPlanSource::PausedWhilePluggedIn:
    case PowerPlanSource::NoPlan:
      return std::nullopt;
  }
  return std::nullopt;
}

PowerPlanDecision plan_decision(std::optional<std::string> plan, PowerPlanSource source,
                                std::string reason) {
  PowerPlanDecision decision;
  // Tests presence, not content: an engaged but empty string still counts as a plan.
  if (plan) {
    decision.reason = std::move(reason);
    decision.plan_guid = std::move(plan);
    decision.source = source;
    return decision;
  }
  // The caller's source is dropped here: a ByTime call without a plan yields NoPlan, which maps to
  // no feature.
  decision.reason = std::move(reason);
  decision.reason += ' ';
  decision.reason += kSelectPowerPlanHint;
  decision.source = PowerPlanSource::NoPlan;
  return decision;
}

PowerPlanDecision rule_plan_decision(std::optional<std::string> plan, std::string reason) {
  return plan_decision(std::move(plan), PowerPlanSource::ByTime, std::move(reason));
}

PowerPlanDecision activity_plan_decision(std::optional<std::string> plan, PowerPlanSource source,
                                         std::string_view reason) {
  return plan_decision(std::move(plan), source, std::string(reason));
}

PowerPlanDecision no_plan_decision(PowerPlanSource source, std::string_view reason) {
  PowerPlanDecision decision;
  decision.reason = std::string(reason);
  decision.source = source;
  return decision;
}

}  // namespace quellmark
