#pragma once

// What the power-plan automation decided and why, and the status the runner publishes for the
// interface after its plan step.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "features/action_log.h"

namespace quellmark {

// What produced a decision; the values are stored and published as bytes.
enum class PowerPlanSource : std::uint8_t {
  AutomationDisabled = 0,
  PausedWhilePluggedIn = 1,
  ByForeground = 2,
  ByRunningApp = 3,
  ByTime = 4,
  ByCpuLoad = 5,
  IdlePlan = 6,
  ActivePlan = 7,
  NoPlan = 8,
};

// The feature a plan switch of this source is logged under; none for the sources that never
// switch.
std::optional<ActionLogFeature> power_plan_source_feature(PowerPlanSource source);

// Appended, after one space, to the reason of an outcome that needs a plan nobody selected.
inline constexpr std::string_view kSelectPowerPlanHint = "Select the required power plan first.";

struct PowerPlanDecision {
  // Position of the deciding rule in its settings list; the runner sets it for rule sources.
  std::optional<std::size_t> rule_index;
  std::string reason;
  // The plan to make active; none when nothing is to be switched.
  std::optional<std::string> plan_guid;
  PowerPlanSource source = PowerPlanSource::NoPlan;

  friend bool operator==(const PowerPlanDecision&, const PowerPlanDecision&) = default;
};

// With a plan: that plan, the reason and `source`. Without: no plan, the reason followed by the
// hint, and source NoPlan.
PowerPlanDecision plan_decision(std::optional<std::string> plan, PowerPlanSource source,
                                std::string reason);
// A By Time rule's decision.
PowerPlanDecision rule_plan_decision(std::optional<std::string> plan, std::string reason);
// By Activity's idle or active plan.
PowerPlanDecision activity_plan_decision(std::optional<std::string> plan, PowerPlanSource source,
                                         std::string_view reason);
// An outcome that switches nothing, whatever the plans.
PowerPlanDecision no_plan_decision(PowerPlanSource source, std::string_view reason);

enum class PowerPlanTargetKind : std::uint8_t {
  DecisionPlan = 0,
  ManagedAdaptivePlan = 1,
  None = 2,
};

// The `source` byte before the first decision.
inline constexpr std::uint8_t kNoPowerPlanDecisionSource = 255;

// Default-constructed it is the state before the first decision.
struct PowerPlanStatus {
  std::optional<std::size_t> rule_index;
  std::optional<std::string> active_plan_guid;
  // The managed adaptive plan while it is engaged, otherwise the stored decision's plan.
  std::optional<std::string> target_plan_guid;
  std::optional<std::string> reason;
  // Switching to the stored decision's plan has failed.
  bool switch_failed = false;
  PowerPlanTargetKind target_kind = PowerPlanTargetKind::None;
  std::uint8_t source = kNoPowerPlanDecisionSource;

  friend bool operator==(const PowerPlanStatus&, const PowerPlanStatus&) = default;
};

}  // namespace quellmark
