#pragma once

// The machine's active power plan: switched journaled and verified by reading it back, watched at
// most every 10 s so a plan the user (or another program) picked is noticed and never switched
// back over, the plan to return to remembered, the managed adaptive plan deleted once nothing
// uses it, and failed activations counted per plan. Plans are compared by the GUID they name:
// braces, letter case and blanks around a plan text do not make another plan.

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/clock.h"
#include "core/result.h"
#include "platform/power_api.h"
#include "recovery/power_plans.h"
#include "recovery/recovery_client.h"

namespace quellmark {

inline constexpr std::chrono::seconds kActivePlanCheckPeriod{10};
inline constexpr std::string_view kAdaptiveCleanupDeferredText =
    "Inactive Adaptive plan is currently active; cleanup deferred.";

// What the control reaches the machine through.
struct PowerPlanContext {
  platform::PowerApi& power;
  RecoveryClient& recovery;
};

// The managed adaptive plan as the runner set it up; this module reads the two plans and
// `engaged`, and keeps the rest unchanged.
struct ManagedAdaptivePlan {
  std::string restore_plan_guid;  // active when the copy was made; activated again at the end
  std::string plan_guid;          // the managed copy
  std::optional<Instant> lower_profile_since;
  std::optional<ProcessorPowerPair> written_values;
  bool engaged = false;  // set up completely and made active by the program
  std::uint8_t profile = 0;
  friend bool operator==(const ManagedAdaptivePlan&, const ManagedAdaptivePlan&) = default;
};

// Consecutive failed activations of one plan.
struct PlanFailureCount {
  bool noted = false;
  std::uint8_t failures = 0;  // saturating at 255
  friend bool operator==(const PlanFailureCount&, const PlanFailureCount&) = default;
};

// Owned by the runner; touched on its thread only. Plan texts are canonical GUID texts.
struct PowerPlanControlState {
  std::optional<std::string> last_observed_plan;
  // The plan this module last activated; another active plan means someone else switched.
  std::optional<std::string> applied_plan;
  // Active before the first rule-driven switch: the plan to restore at stop.
  std::optional<std::string> original_plan;
  // The last rule-driven switch; the original comes back at stop only while this is active.
  std::optional<std::string> switched_to_plan;
  std::optional<ManagedAdaptivePlan> adaptive_plan;
  std::optional<std::pair<std::string, Instant>> last_switch_attempt;
  std::optional<Instant> cleanup_deadline;
  std::optional<Instant> next_check;
  std::map<std::string, PlanFailureCount> switch_failures;
};

// A managed adaptive plan record keeps the runner alive until it is given up.
bool power_plan_control_holds_work(const PowerPlanControlState& state);

// Which way a switch goes relative to what is journaled.
enum class PlanSwitch : std::uint8_t {
  // To a plan a rule or the adaptive engine wants, from the user's plan.
  Apply,
  // The same from a plan this program switched to, whose journal entry the switch extends.
  ApplyOverSwitch,
  // Back to a plan the program switched away from.
  Restore,
};

// Returns the plan active before (canonical). The same plan in any form writes and journals
// nothing; a text that is no GUID is refused before anything is read or written. A decision
// passes ApplyOverSwitch while the active plan is its own earlier switch.
Result<std::string> switch_active_power_plan(PowerPlanContext& context, std::string_view wanted,
                                             PlanSwitch direction = PlanSwitch::Apply);

// Plan texts enter the state in canonical form; a text that is no GUID stays as given.
std::string power_plan_state_text(std::string_view plan);
// The direction of a switch made from the state as it stands: ApplyOverSwitch while the active
// plan is this program's own journaled switch, else Apply.
PlanSwitch plan_switch_from_state(const PowerPlanControlState& state);

// Activates `back_to` again after a failed switch, without reading back; returns the failure.
// `reported` is the plan the calls last reported active: `back_to` when the activation failed.
// When the way back fails too, the switch stays journaled unless it extends an earlier switch
// whose plan is still active (read again, or as reported when that read fails).
std::string compensate_power_plan_switch(PowerPlanContext& context, std::string_view back_to,
                                         std::string_view reported, RecoveryIntent intent,
                                         std::string failure, PlanSwitch direction);

// "{} Restoring the previous plan also failed: {}" when switching back failed.
std::string append_plan_restore_failure(std::string failure, const Result<void>& switched_back);

// Due when unset or reached; callers that honour it read the active plan at most every 10 s.
bool active_power_plan_check_due(const PowerPlanControlState& state, Instant now);
Result<void> check_active_power_plan(PowerPlanContext& context, PowerPlanControlState& state,
                                     Instant now);
Result<void> cleanup_inactive_adaptive_plan(PowerPlanContext& context,
                                            PowerPlanControlState& state);
// Gives the managed adaptive plan up: back to its restore plan while it is active, then deleted.
Result<void> restore_original_power_plan(PowerPlanContext& context, PowerPlanControlState& state,
                                         Instant now);

// The switch-failure key: the canonical GUID text, or the text trimmed and ASCII-lower-cased when
// it is no GUID.
std::string power_plan_failure_key(std::string_view plan);
void mark_power_plan_switch_failed(PowerPlanControlState& state, std::string_view plan);
void clear_power_plan_switch_failure(PowerPlanControlState& state, std::string_view plan);
void forget_power_plan_restore_state(PowerPlanControlState& state);

// A rule's switch to `wanted`, in the direction the state gives, and its bookkeeping. On
// success the plan left becomes the saved original unless one still holds, the wanted plan is
// the applied, observed and switched-to plan, and its failure count goes; arriving back at the
// original forgets the return point. A failure adds one to the wanted plan's count.
Result<std::string> switch_power_plan_for_rule(PowerPlanContext& context,
                                               PowerPlanControlState& state,
                                               std::string_view wanted);

// After a check that succeeded: back to the original plan while the plan of the last rule-driven
// switch is still the one observed, else (a plan missing, or someone else's choice active) the
// saved plans are forgotten. A failed switch keeps them and returns "Cannot restore original
// power plan {guid}: {error}".
std::optional<std::string> switch_back_to_original_power_plan(PowerPlanContext& context,
                                                              PowerPlanControlState& state);

// The stop's power plan step: the adaptive plan given up, the active plan checked, and the
// original switched back to only while the plan of the last switch is still active; a failed
// check keeps the saved plans for a later attempt. The failures joined with "; ".
std::optional<std::string> restore_power_plans_at_stop(PowerPlanContext& context,
                                                       PowerPlanControlState& state, Instant now);

}  // namespace quellmark
