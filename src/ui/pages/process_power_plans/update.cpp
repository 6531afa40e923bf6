// By Running App's and By Foreground's update: the section's switch, the search, and the rules
// it adds, switches, points at a plan and removes.

#include <string>
#include <variant>

#include "core/overloaded.h"
#include "core/text.h"
#include "observation/rule_candidates.h"
#include "observation/settings_candidates.h"
#include "ui/pages/process_power_plans/state.h"
#include "ui/pages/shared/profile_edit.h"

namespace quellmark {

namespace {

using M = ProcessPowerPlansMessage;

// Calls `visit` with the page's section.
template <class F>
decltype(auto) with_section(Settings& settings, bool by_running_app, F&& visit) {
  return by_running_app ? visit(settings.by_running_app) : visit(settings.by_foreground);
}

}  // namespace

bool app_power_rule_addable(platform::PathResolver& paths, bool by_running_app,
                            std::string_view search, const Settings& settings) {
  return by_running_app ? can_add_running_app_power_plan_rule(
                              paths, search, rule_paths(settings.by_running_app.rules))
                        : can_add_foreground_power_plan_rule(
                              paths, search, rule_paths(settings.by_foreground.rules));
}

void update_process_power_plans(ProcessPowerPlansPageState& page, bool by_running_app,
                                Settings& settings, std::span<const PowerPlanInfo> plans,
                                const ProcessPowerPlansMessage& message,
                                platform::PathResolver& paths) {
  // Checked before the section is taken: the check reads the settings as a whole.
  const bool addable = std::holds_alternative<M::AddRule>(message.value) &&
                       app_power_rule_addable(paths, by_running_app, page.search, settings);
  with_section(settings, by_running_app, [&](auto& section) {
    auto& rules = section.rules;
    auto listed = [&](std::size_t index) { return index < rules.size(); };
    std::visit(Overloaded{
      [&](const M::SetEnabled& m) { section.enabled = m.on; },
      [&](const M::SearchChanged& m) { page.search = m.text; },
      [](const M::PickExecutable&) {},
      [&](const M::AddRule&) {
        if (!addable) return;
        std::optional<std::string> active;
        for (const PowerPlanInfo& plan : plans) {
          if (plan.active) {
            active = plan.guid;
            break;
          }
        }
        // The name comes from the trimmed text; the path is normalised either way.
        AppPowerPlanRule made =
            new_app_power_plan_rule(trim_unicode_white_space(page.search), std::move(active));
        typename std::decay_t<decltype(rules)>::value_type rule;
        rule.enabled = made.enabled;
        rule.name = std::move(made.name);
        rule.executable_path = std::move(made.executable_path);
        rule.power_plan_guid = std::move(made.power_plan_guid);
        rules.push_back(std::move(rule));
        page.search.clear();
      },
      [&](const M::SetRuleEnabled& m) {
        if (listed(m.index)) rules[m.index].enabled = m.on;
      },
      [&](const M::SetRulePowerPlan& m) {
        if (listed(m.index)) rules[m.index].power_plan_guid = m.guid;
      },
      [&](const M::RemoveRule& m) {
        if (listed(m.index)) rules.erase(rules.begin() + static_cast<std::ptrdiff_t>(m.index));
      },
    }, message.value);
  });
}

PageOutcome update_process_power_plans(ProcessPowerPlansPageState& page, bool by_running_app,
                                       SettingsStore& store, std::span<const PowerPlanInfo> plans,
                                       const ProcessPowerPlansMessage& message,
                                       platform::PathResolver& paths) {
  const Page shown = by_running_app ? Page::ByRunningApp : Page::ByForeground;
  return pages::pick_or_edit_profile(store, message, shown, [&](Settings& edited) {
    update_process_power_plans(page, by_running_app, edited, plans, message, paths);
  });
}

}  // namespace quellmark
