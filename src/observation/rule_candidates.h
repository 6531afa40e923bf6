#pragma once

// Which executables may be added to which per-feature rule or exclusion list. The checks take the
// candidate path and the `executable_path` texts of the list they search, so the pages, their
// update handlers and the pickers share one rule. A rule that exists, enabled or not, blocks a
// second one for the same executable.
//
// The path comparison may ask the file system (paths differing only in letter case); callers run
// the checks in update and cache the answers rather than in a view or under a lock.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/path_resolver.h"

namespace quellmark {

using RulePaths = std::span<const std::string>;

// The six priority pages' exclusions: not a built-in protected name.
bool can_add_priority_exclusion(platform::PathResolver& files, std::string_view candidate,
                                RulePaths exclusions);
bool can_add_foreground_power_plan_rule(platform::PathResolver& files, std::string_view candidate,
                                        RulePaths rules);
bool can_add_running_app_power_plan_rule(platform::PathResolver& files, std::string_view candidate,
                                         RulePaths rules);
bool can_add_cpu_limiter_rule(platform::PathResolver& files, std::string_view candidate,
                              RulePaths rules);
bool can_add_memory_trim_exclusion(platform::PathResolver& files, std::string_view candidate,
                                   RulePaths exclusions);
bool can_add_timer_resolution_rule(platform::PathResolver& files, std::string_view candidate,
                                   RulePaths rules);
// A path in either CPU allocation list blocks it in both.
bool can_add_cpu_allocation_rule(platform::PathResolver& files, std::string_view candidate,
                                 RulePaths cpu_sets_soft_rules,
                                 RulePaths processor_affinity_hard_rules);
// Names of the safe list are refused whatever aggressiveness is configured.
bool can_add_background_efficiency_rule(platform::PathResolver& files, std::string_view candidate,
                                        RulePaths custom_rules);
// The Adaptive Engine's custom rules: not one of the default-excluded names.
bool can_add_adaptive_engine_rule(platform::PathResolver& files, std::string_view candidate,
                                  RulePaths custom_rules);

// A new By Running App or By Foreground rule, in the field order both records share.
struct AppPowerPlanRule {
  bool enabled = true;
  std::string name;
  std::string executable_path;
  std::optional<std::string> power_plan_guid;

  friend bool operator==(const AppPowerPlanRule&, const AppPowerPlanRule&) = default;
};

AppPowerPlanRule new_app_power_plan_rule(std::string_view executable_path,
                                         std::optional<std::string> power_plan_guid);

}  // namespace quellmark
