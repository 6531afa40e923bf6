#include "ui/pages/process_details/process_details_update.h"

#include <limits>
#include <type_traits>
#include <utility>
#include <variant>

#include "core/windows_path.h"
#include "features/candidate_filters.h"
#include "observation/process_lists.h"
#include "observation/rule_candidates.h"
#include "observation/settings_candidates.h"
#include "ui/pages/cpu_limiter/rule_tier_edits.h"
#include "ui/pages/priority/state.h"
#include "ui/strings/strings.h"
#include "ui/widgets/core_choices.h"

namespace quellmark {

namespace {

using Message = ProcessDetailsMessage;

template <class Rule>
Rule app_power_plan_record(std::string_view path, std::optional<std::string> guid) {
  AppPowerPlanRule made = new_app_power_plan_rule(path, std::move(guid));
  return Rule{made.enabled, std::move(made.name), std::move(made.executable_path),
              std::move(made.power_plan_guid)};
}

template <class Rule>
void set_app_power_plan(platform::PathResolver& paths, std::vector<Rule>& rules,
                        const std::string& normalized, const std::optional<std::string>& guid) {
  if (!guid) {
    remove_rules_naming(paths, rules, normalized);
    return;
  }
  if (auto index = first_rule_naming(paths, rules, normalized)) {
    rules[*index].enabled = true;
    rules[*index].power_plan_guid = guid;
    return;
  }
  rules.push_back(app_power_plan_record<Rule>(normalized, guid));
}

std::uint64_t& core_mask_of(CpuAllocationRule& rule, ui::WindowScope scope) {
  switch (scope) {
    case ui::WindowScope::VisibleWindow:
      return rule.visible_window_core_mask;
    case ui::WindowScope::Background:
      return rule.background_core_mask;
    case ui::WindowScope::Foreground:
      break;
  }
  return rule.focus_core_mask;
}

struct Edit {
  Settings& settings;
  const std::string& normalized;
  platform::PathResolver& paths;
  std::span<const LogicalProcessor> processors;

  std::vector<CpuAllocationRule>& allocation(bool soft) {
    return soft ? settings.cpu_sets_soft.rules : settings.processor_affinity_hard.rules;
  }

  void operator()(const Message::LoadPowerPlans&) {}

  void operator()(const Message::SetPriority& m) {
    const auto options = ui::priority_choice_options(m.feature,
                                                     settings.advanced.expose_all_priority_values);
    if (std::find(options.begin(), options.end(), m.choice) == options.end()) return;
    std::vector<ProcessExclusionRule>& rules = priority_exclusions(settings, m.feature);
    const std::size_t index = first_rule_naming(paths, rules, normalized)
                                  .value_or(std::numeric_limits<std::size_t>::max());
    const std::size_t rule =
        index < rules.size() ? index : append_blank_exclusion_rule(rules, normalized);
    rules[rule].enabled = true;
    // The section's own rule edit: default unsets the outer tiers, the visible window keeps it.
    ui::PriorityPageState scratch;
    ui::update_priority_exclusions_section(
        scratch, settings, m.feature,
        ui::PriorityPageMessage{ui::PriorityPageMessage::SetExclusionPriority{rule, m.scope, m.choice}},
        paths);
  }

  void operator()(const Message::ResetPriorityRules& m) {
    remove_rules_naming(paths, priority_exclusions(settings, m.feature), normalized);
  }

  void operator()(const Message::SetAdaptiveEngineIncluded& m) {
    auto& rules = settings.adaptive_engine_process.custom_rules;
    if (m.included) {
      remove_rules_naming(paths, rules, normalized);
    } else if (auto index = first_rule_naming(paths, rules, normalized)) {
      rules[*index].enabled = true;
    } else {
      append_blank_exclusion_rule(rules, normalized);
    }
  }

  void operator()(const Message::SetBackgroundEfficiencyIncluded& m) {
    auto& rules = settings.background_efficiency.custom_rules;
    remove_rules_naming(paths, rules, normalized);
    if (!m.included) {
      rules.push_back(BackgroundEfficiencyRule{true, normalized, TriState::Disabled,
                                               TriState::Disabled, TriState::Disabled});
    }
  }

  void operator()(const Message::SetAppPowerPlan& m) {
    if (m.by_foreground) {
      set_app_power_plan(paths, settings.by_foreground.rules, normalized, m.plan_guid);
    } else {
      set_app_power_plan(paths, settings.by_running_app.rules, normalized, m.plan_guid);
    }
  }

  void operator()(const Message::SetCpuAllocationOn& m) {
    std::vector<CpuAllocationRule>& target = allocation(m.soft);
    if (!m.on) {
      remove_rules_naming(paths, target, normalized);
      return;
    }
    // An executable gets a rule in at most one of the two lists here.
    if (cpu_allocation_rule_names_executable(paths, allocation(!m.soft), normalized) ||
        cpu_allocation_rule_names_executable(paths, target, normalized) ||
        is_cpu_allocation_excluded(normalized)) {
      return;
    }
    const std::uint64_t all = ui::all_processors_mask(processors);
    target.push_back(CpuAllocationRule{true, normalized, all, all, all});
  }

  void operator()(const Message::SetCpuAllocationMask& m) {
    std::vector<CpuAllocationRule>& rules = allocation(m.soft);
    auto index = first_rule_naming(paths, rules, normalized);
    if (!index) return;
    core_mask_of(rules[*index], m.scope) = m.mask & ui::all_processors_mask(processors);
  }

  void operator()(const Message::SetCpuLimiterOn& m) {
    auto& rules = settings.cpu_limiter.rules;
    if (!m.on) {
      remove_rules_naming(paths, rules, normalized);
      return;
    }
    if (first_rule_naming(paths, rules, normalized) || is_freeze_protected_process(normalized))
      return;
    rules.push_back(CpuLimiterRule{true, normalized, TriState::Default, TriState::Default,
                                   TriState::Default, 50, 50, 50});
  }

  void operator()(const Message::SetCpuLimiterMode& m) {
    if (auto index = first_rule_naming(paths, settings.cpu_limiter.rules, normalized))
      set_rule_tier_mode(settings.cpu_limiter, *index, static_cast<CpuLimiterTier>(m.scope), m.mode);
  }

  void operator()(const Message::SetCpuLimiterPercent& m) {
    if (auto index = first_rule_naming(paths, settings.cpu_limiter.rules, normalized)) {
      set_rule_tier_percent(settings.cpu_limiter, *index, m.percent,
                            static_cast<CpuLimiterTier>(m.scope));
    }
  }
};

}  // namespace

std::vector<ProcessExclusionRule>& priority_exclusions(Settings& settings, PriorityFeature feature) {
  // The list the const lookup picks, in settings the caller may change.
  return const_cast<std::vector<ProcessExclusionRule>&>(
      priority_exclusions(std::as_const(settings), feature));
}

std::size_t append_blank_exclusion_rule(std::vector<ProcessExclusionRule>& rules,
                                        std::string executable_path) {
  ProcessExclusionRule rule;
  rule.enabled = true;
  rule.executable_path = std::move(executable_path);
  rules.push_back(std::move(rule));
  return rules.size() - 1;
}

void update_process_details(Settings& settings, std::string_view executable_path,
                            const ProcessDetailsMessage& message, platform::PathResolver& paths,
                            std::span<const LogicalProcessor> processors) {
  if (!is_absolute_windows_path(executable_path)) return;
  const std::string normalized = normalize_process_path(executable_path);
  std::visit(Edit{settings, normalized, paths, processors}, message.value);
}

std::string translate_feature_key(std::string_view prefix, std::string_view suffix) {
  std::string key(prefix);
  key += '.';
  key += suffix;
  return translate_or_key(key);
}

}  // namespace quellmark
