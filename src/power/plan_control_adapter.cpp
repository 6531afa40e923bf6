/*
 * Lets the adaptive plan upkeep work on the control state by converting its record in both
 * directions and forwarding checks, cleanup and restore to the free functions. Everything goes
 * through the referenced state, so a change made here is seen by other users of that state. Before
 * a copy the active plan is observed, and after a successful switch the new plan is noted as both
 * observed and applied.
 */
#include "power/plan_control_adapter.h"

#include <string>
#include <utility>

namespace quellmark {

std::optional<AdaptivePlanRecord> PowerPlanControlAdapter::adaptive_plan() const {
  if (!state_.adaptive_plan) return std::nullopt;
  const ManagedAdaptivePlan& plan = *state_.adaptive_plan;
  // Filled by position, here and in the setter: reordering fields in either struct would put
  // values in the wrong place.
  return AdaptivePlanRecord{
      plan.restore_plan_guid, plan.plan_guid, plan.lower_profile_since,
      plan.written_values,    plan.engaged,   static_cast<AdaptiveProfileKind>(plan.profile)};
}

void PowerPlanControlAdapter::set_adaptive_plan(std::optional<AdaptivePlanRecord> plan) {
  if (!plan) {
    state_.adaptive_plan.reset();
    return;
  }
  state_.adaptive_plan = ManagedAdaptivePlan{std::move(plan->restore_plan_guid),
                                             std::move(plan->plan_guid),
                                             plan->lower_profile_since,
                                             plan->written_values,
                                             plan->engaged,
                                             static_cast<std::uint8_t>(plan->profile)};
}

Result<void> PowerPlanControlAdapter::check_active_power_plan(Instant now) {
  // The qualified name reaches the free function; unqualified, the lookup would stop at this
  // member of the same name.
  return quellmark::check_active_power_plan(context_, state_, now);
}

Result<void> PowerPlanControlAdapter::cleanup_inactive_adaptive_plan() {
  return quellmark::cleanup_inactive_adaptive_plan(context_, state_);
}

Result<void> PowerPlanControlAdapter::restore_original_power_plan(Instant now) {
  return quellmark::restore_original_power_plan(context_, state_, now);
}

// The comparison needs the applied plan as it was, so the reset comes after it. With nothing
// applied yet, just the observed plan is updated.
void PowerPlanControlAdapter::observe_plan_before_copy(std::string_view active) {
  if (state_.applied_plan && !power_plan_texts_equal(*state_.applied_plan, active)) {
    // Someone else switched since this program last did: the old return point no longer holds.
    forget_power_plan_restore_state(state_);
    state_.applied_plan.reset();
  }
  state_.last_observed_plan = power_plan_state_text(active);
}

Result<void> PowerPlanControlAdapter::switch_to_adaptive_plan(std::string_view plan) {
  auto switched = switch_active_power_plan(context_, plan, plan_switch_from_state(state_));
  if (!switched) return Err<Failure>{switched.error()};
  // Noted only after the switch succeeded. Both fields get the same text, so a later observation
  // of this plan is not mistaken for someone else's switch.
  state_.last_observed_plan = power_plan_state_text(plan);
  state_.applied_plan = power_plan_state_text(plan);
  return {};
}

}  // namespace quellmark
