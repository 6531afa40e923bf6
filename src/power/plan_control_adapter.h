#pragma once

// The managed plan upkeep's view of the runner's power plan control: the record, the setup
// deadline, the watch of the active plan and the journaled switches, all on the one control
// state the plan decision uses too.

#include <optional>
#include <string_view>

#include "control/power_plan_control.h"
#include "power/adaptive_plan_upkeep.h"

namespace quellmark {

class PowerPlanControlAdapter final : public AdaptivePlanControl {
 public:
  PowerPlanControlAdapter(PowerPlanContext& context, PowerPlanControlState& state)
      : context_(context), state_(state) {}

  std::optional<AdaptivePlanRecord> adaptive_plan() const override;
  void set_adaptive_plan(std::optional<AdaptivePlanRecord> plan) override;
  std::optional<Instant> cleanup_deadline() const override { return state_.cleanup_deadline; }
  void set_cleanup_deadline(std::optional<Instant> deadline) override {
    state_.cleanup_deadline = deadline;
  }
  bool active_plan_check_due(Instant now) const override {
    return active_power_plan_check_due(state_, now);
  }
  Result<void> check_active_power_plan(Instant now) override;
  Result<void> cleanup_inactive_adaptive_plan() override;
  Result<void> restore_original_power_plan(Instant now) override;
  void observe_plan_before_copy(std::string_view active) override;
  Result<void> switch_to_adaptive_plan(std::string_view plan) override;

 private:
  PowerPlanContext& context_;
  PowerPlanControlState& state_;
};

}  // namespace quellmark
