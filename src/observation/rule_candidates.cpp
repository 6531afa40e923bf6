#include "observation/rule_candidates.h"

#include <functional>

#include "core/text.h"
#include "observation/process_lists.h"
#include "observation/process_path.h"

namespace quellmark {

namespace {

using NameTest = std::function<bool(std::string_view name)>;

bool already_listed(platform::PathResolver& files, std::string_view candidate, RulePaths rules) {
  for (const std::string& rule : rules) {
    const std::string_view path = trim_unicode_white_space(rule);
    if (!path.empty() && process_paths_match(files, path, candidate)) return true;
  }
  return false;
}

bool can_add(platform::PathResolver& files, std::string_view candidate,
             std::initializer_list<RulePaths> lists, const NameTest& name_allowed) {
  const std::string_view trimmed = trim_unicode_white_space(candidate);
  const std::string_view name = executable_name_of(trimmed);
  if (!is_absolute_windows_path(trimmed)) return false;
  for (RulePaths list : lists) {
    if (already_listed(files, trimmed, list)) return false;
  }
  return !name_allowed || name_allowed(name);
}

NameTest not_in(std::span<const std::string_view> list) {
  return [list](std::string_view name) { return !name_in_list(name, list); };
}

}  // namespace

bool can_add_priority_exclusion(platform::PathResolver& files, std::string_view candidate,
                                RulePaths exclusions) {
  return can_add(files, candidate, {exclusions}, not_in(BUILT_IN_PROTECTED_PROCESSES));
}

bool can_add_foreground_power_plan_rule(platform::PathResolver& files, std::string_view candidate,
                                        RulePaths rules) {
  return can_add(files, candidate, {rules}, nullptr);
}

bool can_add_running_app_power_plan_rule(platform::PathResolver& files, std::string_view candidate,
                                         RulePaths rules) {
  return can_add(files, candidate, {rules}, not_in(DEFAULT_EXCLUDED_PROCESSES));
}

bool can_add_cpu_limiter_rule(platform::PathResolver& files, std::string_view candidate,
                              RulePaths rules) {
  return can_add(files, candidate, {rules},
                 [](std::string_view name) { return !is_freeze_protected_process(name); });
}

bool can_add_memory_trim_exclusion(platform::PathResolver& files, std::string_view candidate,
                                   RulePaths exclusions) {
  return can_add(files, candidate, {exclusions}, not_in(DEFAULT_EXCLUDED_PROCESSES));
}

bool can_add_timer_resolution_rule(platform::PathResolver& files, std::string_view candidate,
                                   RulePaths rules) {
  return can_add(files, candidate, {rules}, nullptr);
}

bool can_add_cpu_allocation_rule(platform::PathResolver& files, std::string_view candidate,
                                 RulePaths cpu_sets_soft_rules,
                                 RulePaths processor_affinity_hard_rules) {
  return can_add(files, candidate, {cpu_sets_soft_rules, processor_affinity_hard_rules},
                 [](std::string_view name) { return !is_cpu_allocation_excluded(name); });
}

bool can_add_background_efficiency_rule(platform::PathResolver& files, std::string_view candidate,
                                        RulePaths custom_rules) {
  return can_add(files, candidate, {custom_rules}, not_in(BACKGROUND_EFFICIENCY_SAFE_PROTECTED));
}

bool can_add_adaptive_engine_rule(platform::PathResolver& files, std::string_view candidate,
                                  RulePaths custom_rules) {
  return can_add(files, candidate, {custom_rules}, not_in(DEFAULT_EXCLUDED_PROCESSES));
}

AppPowerPlanRule new_app_power_plan_rule(std::string_view executable_path,
                                         std::optional<std::string> power_plan_guid) {
  AppPowerPlanRule rule;
  auto component = last_path_component(executable_path);
  rule.name = std::string(component && is_valid_utf8(*component) ? *component : executable_path);
  rule.executable_path = normalize_process_path(executable_path);
  rule.power_plan_guid = std::move(power_plan_guid);
  rule.enabled = true;
  return rule;
}

}  // namespace quellmark
