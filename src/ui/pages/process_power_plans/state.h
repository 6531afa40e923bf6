#pragma once

// The By Running App and By Foreground pages as the shell holds them: the search, the message,
// and the calls the shell makes.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "observation/running_apps.h"
#include "platform/path_resolver.h"
#include "power/power_plan_records.h"
#include "recovery/power_plans.h"
#include "settings/settings.h"
#include "settings/settings_store.h"
#include "toolkit/widget.h"
#include "ui/page_outcome.h"

namespace quellmark {

struct ProcessPowerPlansPageState {
  // The running-app search and the path that Add turns into a rule.
  std::string search;
};

struct ProcessPowerPlansMessage {
  struct SetEnabled {
    bool on = false;
  };
  struct SearchChanged {
    std::string text;
  };
  struct PickExecutable {};
  struct AddRule {};
  struct SetRuleEnabled {
    std::size_t index = 0;
    bool on = false;
  };
  // None for the "None" option.
  struct SetRulePowerPlan {
    std::size_t index = 0;
    std::optional<std::string> guid;
  };
  struct RemoveRule {
    std::size_t index = 0;
  };
  std::variant<SetEnabled, SearchChanged, PickExecutable, AddRule, SetRuleEnabled,
               SetRulePowerPlan, RemoveRule>
      value;
};

// The page's search field and Add button, for finding them on screen.
inline constexpr const char* kAppPowerRulesSearchId = "app_power_rules.search";
inline constexpr const char* kAppPowerRulesAddId = "app_power_rules.add";

// Whether Add takes the search: a path the section has no rule for yet.
bool app_power_rule_addable(platform::PathResolver& paths, bool by_running_app,
                            std::string_view search, const Settings& settings);
void update_process_power_plans(ProcessPowerPlansPageState& page, bool by_running_app,
                                Settings& settings, std::span<const PowerPlanInfo> plans,
                                const ProcessPowerPlansMessage& message,
                                platform::PathResolver& paths);
// The page's update: Browse asks for the file picker, the rest edits the edited profile.
PageOutcome update_process_power_plans(ProcessPowerPlansPageState& page, bool by_running_app,
                                       SettingsStore& store, std::span<const PowerPlanInfo> plans,
                                       const ProcessPowerPlansMessage& message,
                                       platform::PathResolver& paths);
// Reads its arguments for as long as the element lives; `paths` answers the path comparisons
// (the application's caching resolver).
toolkit::Element process_power_plans_page_view(const ProcessPowerPlansPageState& page,
                                               bool by_running_app, const Settings& settings,
                                               const PowerPlanStatus& status,
                                               std::span<const PowerPlanInfo> plans,
                                               std::span<const RunningApp> running_apps,
                                               platform::PathResolver& paths);

}  // namespace quellmark
