// The Background Efficiency page: three sections (the feature, foreground detection, visible
// window detection), each with its switch and efficiency mode, then the custom rules.

#include "observation/rule_candidates.h"
#include "observation/settings_candidates.h"
#include "toolkit/controls.h"
#include "toolkit/widgets.h"
#include "ui/pages/background_efficiency/state.h"
#include "ui/pages/shared/page_blocks.h"
#include "ui/strings/strings.h"
#include "ui/widgets/app_candidates.h"
#include "ui/widgets/blocks.h"
#include "ui/widgets/priority_choice.h"
#include "ui/widgets/rule_table.h"
#include "ui/widgets/select.h"

namespace quellmark {

using namespace toolkit;
using Message = BackgroundEfficiencyMessage;
using ModeChoice = ui::LabeledChoice<bool>;
using LevelChoice = ui::LabeledChoice<EfficiencyAggressiveness>;
using RuleChoice = ui::LabeledChoice<TriState>;

namespace {

template <class M>
ui::MessageFn send_page(M m) {
  return [m = std::move(m)] { return AnyMessage(Message{m}); };
}

ModeChoice mode_choice(bool on) {
  return {translate_or_key(on ? "common.enabled" : "common.disabled"), on};
}

LevelChoice level_choice(EfficiencyAggressiveness level) {
  switch (level) {
    case EfficiencyAggressiveness::Balanced:
      return {translate_or_key("background_efficiency.aggressiveness_balanced"), level};
    case EfficiencyAggressiveness::Aggressive:
      return {translate_or_key("background_efficiency.aggressiveness_aggressive"), level};
    case EfficiencyAggressiveness::Safe:
      break;
  }
  return {translate_or_key("background_efficiency.aggressiveness_safe"), level};
}

RuleChoice rule_choice(TriState mode) {
  switch (mode) {
    case TriState::Enabled:
      return {translate_or_key("common.enabled"), mode};
    case TriState::Disabled:
      return {translate_or_key("common.disabled"), mode};
    case TriState::Default:
      break;
  }
  return {translate_or_key("common.default"), mode};
}

struct SectionFacts {
  std::uint8_t scope;
  const char* key;
  bool on;
  ui::ValueMessageFn<bool> toggled;
  bool mode;
};

Element scope_section(const BackgroundEfficiencyPageState& page,
                      const BackgroundEfficiencySettings& section, SectionFacts facts) {
  const std::uint8_t scope = facts.scope;
  Element mode = ui::Select<ModeChoice>({mode_choice(false), mode_choice(true)},
                                        mode_choice(facts.mode),
                                        [scope](ModeChoice chosen) {
                                          return AnyMessage(Message{
                                              Message::SetEfficiencyMode{scope, chosen.value}});
                                        })
                     .width(Length::fixed(240));
  Column body;
  body.add(ui::labeled_row("process_list.efficiency_mode", std::move(mode)));
  if (scope == 2) {
    Element level = ui::Select<LevelChoice>(
                        {level_choice(EfficiencyAggressiveness::Safe),
                         level_choice(EfficiencyAggressiveness::Balanced),
                         level_choice(EfficiencyAggressiveness::Aggressive)},
                        level_choice(section.aggressiveness),
                        [](LevelChoice chosen) {
                          return AnyMessage(Message{Message::SetAggressiveness{chosen.value}});
                        })
                        .width(Length::fixed(240));
    body.add(ui::labeled_row("background_efficiency.aggressiveness", std::move(level)));
  }
  Element shown = ui::collapsible_section(
      facts.key, page.expanded[scope], send_page(Message::ToggleSection{scope}),
      Container(ui::on_off_toggle(facts.on, std::move(facts.toggled)))
          .id(WidgetId{background_efficiency_switch_id(scope)}),
      std::move(body).width(Length::fill()));
  return Container(std::move(shown))
      .id(WidgetId{background_efficiency_section_id(scope)})
      .width(Length::fill());
}

Element rules_card(const BackgroundEfficiencySettings& section, std::span<const RunningApp> apps,
                   platform::PathResolver& paths) {
  ui::RuleRows rows;
  for (const BackgroundEfficiencyRule& rule : section.custom_rules)
    rows.keys.push_back(ui::path_row_key(rule.executable_path));
  const BackgroundEfficiencySettings* shown = &section;
  platform::PathResolver* files = &paths;
  const std::vector<RuleChoice> options = {rule_choice(TriState::Default),
                                           rule_choice(TriState::Enabled),
                                           rule_choice(TriState::Disabled)};
  // Each mode column has room for the longest mode while the page is wide enough; the process
  // list's lower-case state word would head the last column.
  std::vector<ui::RuleColumn> modes;
  for (const char* key :
       {"cpu_allocation.focus", "common.visible_window", "common.background_process"})
    modes.push_back({translate_or_key(key), 0, 0, ui::option_labels(options)});
  const ui::RuleColumns columns = ui::rule_columns(false, std::move(modes));
  rows.build = [columns, options, shown, files, apps](std::size_t i) -> Element {
    const BackgroundEfficiencyRule& rule = shown->custom_rules[i];
    const TriState modes[] = {rule.focus_efficiency_mode, rule.visible_window_efficiency_mode,
                              rule.background_efficiency_mode};
    std::vector<Element> cells;
    for (std::uint8_t scope = 0; scope < 3; ++scope) {
      cells.push_back(ui::Select<RuleChoice>(options, rule_choice(modes[scope]),
                                             [i, scope](RuleChoice chosen) {
                                               return AnyMessage(Message{
                                                   Message::SetRuleMode{i, scope, chosen.value}});
                                             })
                          .width(Length::fill()));
    }
    return ui::ruled_row(ui::rule_table_row(
        columns, *files, rule.executable_path, apps,
        pages::row_checkbox(rule.enabled,
                            [i](bool on) { return AnyMessage(Message{Message::SetRuleEnabled{i, on}}); }),
        std::nullopt, std::move(cells),
        pages::remove_cell(send_page(Message::RemoveRule{rule.executable_path}))));
  };
  return ui::rule_table(columns, std::move(rows),
                        translate_or_key("background_efficiency.no_custom_rules"));
}

}  // namespace

std::string background_efficiency_section_id(std::uint8_t scope) {
  return "background_efficiency.section." + std::to_string(scope);
}

std::string background_efficiency_switch_id(std::uint8_t scope) {
  return "background_efficiency.switch." + std::to_string(scope);
}

Element background_efficiency_page_view(const BackgroundEfficiencyPageState& page,
                                        const Settings& settings,
                                        std::span<const RunningApp> running_apps,
                                        platform::PathResolver& paths) {
  const BackgroundEfficiencySettings& section = settings.background_efficiency;
  Column column;
  column.add(scope_section(page, section,
                           {2, "background_efficiency.enable", section.enabled,
                            [](bool on) { return AnyMessage(Message{Message::SetEnabled{on}}); },
                            section.background_efficiency_mode}));
  column.add(scope_section(page, section,
                           {0, "background_efficiency.foreground_detection",
                            section.foreground_detection_enabled,
                            [](bool on) {
                              return AnyMessage(Message{Message::SetDetection{0, on}});
                            },
                            section.foreground_efficiency_mode}));
  column.add(scope_section(page, section,
                           {1, "common.visible_window_detection",
                            section.visible_window_detection_enabled,
                            [](bool on) {
                              return AnyMessage(Message{Message::SetDetection{1, on}});
                            },
                            section.visible_window_efficiency_mode}));
  column.add(ui::help_label("background_efficiency.custom_rules"));
  const ui::PathMessageFn search = [](std::string text) {
    return AnyMessage(Message{Message::SearchChanged{std::move(text)}});
  };
  const bool can_add = can_add_background_efficiency_rule(paths, page.search_text,
                                                          rule_paths(section.custom_rules));
  column.add(ui::rule_search_row(
      page.search_text,
      ui::page_candidates(ui::CandidatePage::BackgroundEfficiency, paths, running_apps,
                          page.search_text, settings),
      search, send_page(Message::PickExecutable{}),
      can_add ? send_page(Message::AddRule{}) : ui::MessageFn(), kBackgroundEfficiencySearchId,
      kBackgroundEfficiencyAddId));
  column.add(rules_card(section, running_apps, paths));
  return ui::scrollable_column(std::move(column).spacing(8).width(Length::fill()));
}

}  // namespace quellmark
