#pragma once

// The power plan pages' states and messages as the shell routes them: By Time and By CPU Load,
// By Foreground and By Running App, Advanced Power Plan Tuning, and By Activity's drafts.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "recovery/power_plans.h"

namespace quellmark {

struct PowerRulesMessage {
  enum class Kind : std::uint8_t { NewRule = 1 };
  Kind kind = Kind::NewRule;
};
struct PowerRulesPage {
  bool rule_editor_open = false;
  bool rule_edit_pending = false;
  bool drafts_invalid = false;
};
bool power_rule_drafts_are_valid(const PowerRulesPage& page);

struct AppPowerRulesMessage {
  enum class Kind : std::uint8_t { ExecutableChosen = 1, PickExecutable = 2 };
  Kind kind = Kind::PickExecutable;
  std::string executable_path;
};
struct AppPowerRulesPage {};

struct PlanTuningMessage {
  std::uint8_t kind = 0;
};
struct PlanTuningPage {
  bool preset_editor_open = false;
  bool tuning_edits_pending = false;
  bool edit_open = false;
  // The page's last message, shown when applying the tuning fails.
  std::string message;
  std::optional<std::string> target_plan;
};

// Keeps the target plan when it is still listed, else takes the active plan or the first.
void select_tuning_target_plan(PlanTuningPage& page, const std::vector<PowerPlanInfo>& plans);

struct ByActivityMessage {
  enum class Kind : std::uint8_t {
    SetEnabled = 0,
    SetKeyboardInput = 1,
    SetMouseInput = 2,
    SetControllerInput = 3,
    IdleTimeoutChanged = 4,
    CheckIntervalChanged = 5,
    IdlePlanSelected = 6,
    ActivePlanSelected = 7,
  };
  Kind kind = Kind::SetEnabled;
  bool value = false;
  std::string text;
  std::optional<std::string> plan_guid;
};

// The By Activity page's two number fields as typed.
struct ByActivityDrafts {
  std::optional<std::string> idle_timeout;
  std::optional<std::string> check_interval;
};

// What the page's two number fields accept, inclusive.
struct TimingBounds {
  std::uint64_t min = 0;
  std::uint64_t max = 0;
};
inline constexpr TimingBounds kIdleTimeoutBounds{1, 3600};
inline constexpr TimingBounds kCheckIntervalBounds{250, 60000};

// The number a field's text stands for, when it is one within the bounds.
std::optional<std::uint64_t> timing_value(std::string_view text, TimingBounds bounds);

void set_by_activity_timing_draft(ByActivityDrafts& drafts, const ByActivityMessage& message);
bool by_activity_timing_is_valid(const ByActivityDrafts& drafts);

}  // namespace quellmark
