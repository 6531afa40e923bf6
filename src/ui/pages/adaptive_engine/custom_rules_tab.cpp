// Custom Rules: the executables the Adaptive Engine leaves alone. A search field over the running
// apps with an Add button, and the card of rules with their switches and remove buttons.

#include <string>

#include "toolkit/controls.h"
#include "toolkit/lazy_column.h"
#include "toolkit/widgets.h"
#include "ui/pages/adaptive_engine/tabs.h"
#include "ui/strings/strings.h"
#include "ui/widgets/animated.h"
#include "ui/widgets/app_candidates.h"
#include "ui/widgets/app_picker.h"
#include "ui/widgets/blocks.h"
#include "ui/widgets/rule_table.h"
#include "ui/widgets/frame_rule.h"

namespace quellmark::adaptive_page {

using namespace toolkit;
using M = AdaptiveEngineMessage;

namespace {

Element search_row(const AdaptiveEnginePageState& page, const Settings& settings,
                   std::span<const RunningApp> running_apps, platform::PathResolver& paths) {
  const std::string& text = page.custom_rule_path;
  const ui::PathMessageFn path_changed = [](std::string typed) {
    return AnyMessage(
        M{M::CustomRulePathChanged{std::move(typed)}});
  };
  // A chosen app fills the field with its path, as typing it would; Add takes it from there.
  ui::AppCandidates found =
      ui::page_candidates(ui::CandidatePage::AdaptiveEngine, paths, running_apps, text, settings);
  Element picker = ui::AppPicker(ui::app_picker_field(text, path_changed), std::move(found),
                                 path_changed,
                                 send_page(M{M::PickExecutable{}}));
  ui::MessageFn clear;
  if (!text.empty())
    clear = send_page(M{M::CustomRulePathChanged{""}});
  Element search = Container(ui::search_field_with_clear(std::move(picker), std::move(clear),
                                                         WidgetId{"adaptive_engine.custom_rule.clear"}))
                       .id(WidgetId{"adaptive_engine.custom_rule.search"})
                       .width(Length::fill());
  const bool can_add =
      can_add_custom_rule(paths, text, settings.adaptive_engine_process.custom_rules);
  Element add = ui::AnimatedButton(Text(translate_or_key("common.add")))
                    .padding(5, 10)
                    .primary()
                    .on_press_maybe(can_add ? send_page(M{M::AddCustomRule{}})
                                            : ui::MessageFn())
                    .into_element();
  return Row(elements(std::move(search),
                      Container(std::move(add)).id(WidgetId{"adaptive_engine.custom_rule.add"})))
      .spacing(8)
      .align_items(Alignment::Center)
      .width(Length::fill());
}

// Enable, app name and path, and the remove button.
ui::RuleColumns custom_rule_columns() {
  return std::make_shared<const std::vector<ui::RuleColumn>>(std::vector<ui::RuleColumn>{
      {translate_or_key("common.enable"), ui::kEnableColumn},
      {translate_or_key("process_list.app_name"), 0, 2},
      {translate_or_key("process_list.executable_path"), 0, 3},
      {translate_or_key("common.actions"), ui::kActionsColumn, 0, {}, true}});
}

Element rule_row(const ui::RuleColumns& columns, const ProcessExclusionRule& rule,
                 std::size_t index, std::span<const RunningApp> apps,
                 platform::PathResolver& paths) {
  Element enable = ui::AnimatedCheckbox(rule.enabled)
                       .on_toggle([index](bool on) {
                         return AnyMessage(M{M::SetCustomRuleEnabled{index, on}});
                       })
                       .into_element();
  std::vector<Element> cells;
  cells.push_back(Container(std::move(enable)).width(Length::fill()));
  cells.push_back(ui::app_cell(paths, rule.executable_path, apps, 1));
  cells.push_back(ui::path_cell(rule.executable_path, 1));
  cells.push_back(Container(ui::remove_button(
                                send_page(M{M::RemoveCustomRule{index}})))
                      .width(Length::fill())
                      .align_x(Alignment::Center));
  Element padded = Container(ui::table_cells(columns, std::move(cells)))
                       .padding(Padding::all(12))
                       .width(Length::fill());
  return Column(elements(std::move(padded), frame_rule())).width(Length::fill());
}

Element rules_card(const Settings& settings, std::span<const RunningApp> apps,
                   platform::PathResolver& paths) {
  const ui::RuleColumns columns = custom_rule_columns();
  const std::vector<ProcessExclusionRule>& rules = settings.adaptive_engine_process.custom_rules;
  Element body = [&]() -> Element {
    if (rules.empty()) {
      return Container(secondary_text(translate_or_key("common.no_custom_rules")))
          .padding(Padding::all(16))
          .width(Length::fill());
    }
    std::vector<std::uint64_t> keys;
    keys.reserve(rules.size());
    for (const ProcessExclusionRule& rule : rules) keys.push_back(ui::path_row_key(rule.executable_path));
    // The rows are built at layout time from the settings the shell keeps for the whole pass.
    return LazyKeyedColumn(std::move(keys),
                           [columns, &rules, apps, &paths](std::size_t index) {
                             return rule_row(columns, rules[index], index, apps, paths);
                           })
        .width(Length::fill());
  }();
  return Container(ui::section_card(ui::table_header(columns), std::move(body)))
      .id(WidgetId{"adaptive_engine.custom_rules"})
      .width(Length::fill());
}

}  // namespace

void push_custom_rules_tab(const TabInputs& in, std::span<const RunningApp> running_apps,
                           platform::PathResolver& paths, Column& column) {
  column.add(Text(translate_or_key("adaptive_engine_process.custom_rules")));
  column.add(search_row(in.page, in.settings, running_apps, paths));
  column.add(rules_card(in.settings, running_apps, paths));
}

}  // namespace quellmark::adaptive_page
