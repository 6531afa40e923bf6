// By Running App and By Foreground: one rule per executable naming the plan the runtime makes
// active while that app runs, or while it owns the foreground window. One update and one view
// serve both pages; the flag picks the section, the labels, the add check and the status source.

#include <memory>

#include "core/text.h"
#include "observation/rule_candidates.h"
#include "observation/settings_candidates.h"
#include "toolkit/controls.h"
#include "toolkit/widgets.h"
#include "ui/pages/process_power_plans/state.h"
#include "ui/pages/shared/power_rule_status.h"
#include "ui/strings/strings.h"
#include "ui/widgets/animated.h"
#include "ui/widgets/app_candidates.h"
#include "ui/widgets/app_picker.h"
#include "ui/widgets/blocks.h"
#include "ui/widgets/editor_card.h"
#include "ui/widgets/rule_table.h"
#include "ui/widgets/select.h"
#include "ui/widgets/steppers.h"

namespace quellmark {

using namespace toolkit;

namespace {

using M = ProcessPowerPlansMessage;

constexpr std::uint8_t kByRunningAppSource = 3;
constexpr std::uint8_t kByForegroundSource = 2;

// What a row reads of a rule, whichever section holds it.
struct RuleView {
  bool enabled;
  const std::string* path;
  const std::optional<std::string>* plan;
};

RuleView rule_view(const Settings& settings, bool by_running_app, std::size_t index) {
  if (by_running_app) {
    const ByRunningAppRule& rule = settings.by_running_app.rules[index];
    return {rule.enabled, &rule.executable_path, &rule.power_plan_guid};
  }
  const ByForegroundRule& rule = settings.by_foreground.rules[index];
  return {rule.enabled, &rule.executable_path, &rule.power_plan_guid};
}

}  // namespace

Element process_power_plans_page_view(const ProcessPowerPlansPageState& page, bool by_running_app,
                                      const Settings& settings, const PowerPlanStatus& status,
                                      std::span<const PowerPlanInfo> plans,
                                      std::span<const RunningApp> running_apps,
                                      platform::PathResolver& paths) {
  const bool section_enabled =
      by_running_app ? settings.by_running_app.enabled : settings.by_foreground.enabled;
  Element enable = ui::panel(ui::labeled_row(
      by_running_app ? "by_running_app.enable" : "by_foreground.enable",
      ui::on_off_toggle(section_enabled,
                        [](bool on) { return AnyMessage(M{M::SetEnabled{on}}); })));

  // A chosen app reaches the page as its path typed into the search.
  const ui::PathMessageFn search_changed = [](std::string text) {
    return AnyMessage(M{M::SearchChanged{std::move(text)}});
  };
  ui::AppCandidates found = ui::page_candidates(
      by_running_app ? ui::CandidatePage::ByRunningApp : ui::CandidatePage::ByForeground, paths,
      running_apps, page.search, settings);
  const bool can_add = app_power_rule_addable(paths, by_running_app, page.search, settings);
  Element add_row = ui::rule_search_row(page.search, std::move(found), search_changed,
                                        ui::send(M{M::PickExecutable{}}),
                                        can_add ? ui::send(M{M::AddRule{}}) : ui::MessageFn(),
                                        kAppPowerRulesSearchId, kAppPowerRulesAddId);

  const std::size_t count =
      by_running_app ? settings.by_running_app.rules.size() : settings.by_foreground.rules.size();
  // One option list per pass, shared by the rows that come into view.
  auto choices = std::make_shared<const std::vector<ui::PowerPlanChoice>>(ui::power_plan_choices(plans));
  // The plan column has room for the longest plan name while the page is wide enough, and for
  // the GUID a rule shows when no listed plan has it.
  std::vector<std::string> plan_labels = ui::option_labels(*choices);
  std::vector<std::uint64_t> keys;
  keys.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const RuleView rule = rule_view(settings, by_running_app, i);
    keys.push_back(ui::path_row_key(*rule.path));
    ui::PowerPlanOptions shown = ui::select_power_plan_choice(*choices, *rule.plan);
    if (!shown.selected_index) plan_labels.push_back(std::move(shown.selected.label));
  }
  const ui::RuleColumns columns = ui::rule_columns(
      true, {{translate_or_key("by_running_app.power_plan"), 0, 0, std::move(plan_labels)}}, true);
  const Settings* shown = &settings;
  platform::PathResolver* files = &paths;
  const bool live = settings.general.enabled && section_enabled;
  ui::RuleRows rows{
      std::move(keys),
      [columns, shown, files, by_running_app, choices, status, live, running_apps](
          std::size_t i) -> Element {
        const RuleView rule = rule_view(*shown, by_running_app, i);
        Element enable = ui::AnimatedCheckbox(rule.enabled)
                             .on_toggle([i](bool on) {
                               return AnyMessage(M{M::SetRuleEnabled{i, on}});
                             })
                             .into_element();
        const bool well_formed = !trim_unicode_white_space(*rule.path).empty();
        const bool current = status.rule_index && *status.rule_index == i;
        Element badge = ui::status_badge(power_rule_status_label(
            live && rule.enabled, well_formed, current,
            by_running_app ? kByRunningAppSource : kByForegroundSource, *rule.plan, std::nullopt,
            status));
        ui::PowerPlanOptions plan = ui::select_power_plan_choice(*choices, *rule.plan);
        std::vector<Element> cells;
        cells.push_back(ui::Select<ui::PowerPlanChoice>(std::move(plan.options),
                                                        std::move(plan.selected),
                                                        [i](ui::PowerPlanChoice choice) {
                                                          return AnyMessage(M{M::SetRulePowerPlan{
                                                              i, std::move(choice.guid)}});
                                                        })
                            .width(Length::fill()));
        Element actions = Container(ui::remove_button(ui::send(M{M::RemoveRule{i}})))
                              .width(Length::fixed(ui::kActionsColumn))
                              .align_x(Alignment::Center);
        Element row = ui::rule_table_row(columns, *files, *rule.path, running_apps,
                                         std::move(enable), std::move(badge), std::move(cells),
                                         std::move(actions));
        return Column(elements(std::move(row), ui::strong_rule())).width(Length::fill());
      }};
  Element table =
      ui::rule_table(columns, std::move(rows), translate_or_key("common.no_custom_rules"));

  Element rules = Column(elements(std::move(add_row), std::move(table))).spacing(8).width(Length::fill());
  return ui::scrollable_column(
      Column(elements(std::move(enable), ui::help_label("common.rules"), std::move(rules)))
          .spacing(8)
          .width(Length::fill()));
}

}  // namespace quellmark
