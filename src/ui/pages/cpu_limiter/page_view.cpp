// The CPU Limiter page: the feature section with the three defaults and the notice of an invalid
// typed value, the search that adds rules, and the rules with their status and tier modes.

#include "observation/rule_candidates.h"
#include "observation/settings_candidates.h"
#include "toolkit/controls.h"
#include "toolkit/widgets.h"
#include "ui/pages/cpu_limiter/state.h"
#include "ui/pages/cpu_limiter/limiter_blocks.h"
#include "ui/pages/shared/page_blocks.h"
#include "ui/strings/strings.h"
#include "ui/widgets/app_candidates.h"
#include "ui/widgets/blocks.h"
#include "ui/widgets/rule_table.h"

namespace quellmark {

using namespace toolkit;
using Message = CpuLimiterMessage;

namespace {

template <class M>
ui::MessageFn send_page(M m) {
  return [m = std::move(m)] { return AnyMessage(Message{m}); };
}

Element defaults_section(const CpuLimiterPageState& page, const CpuLimiterSettings& section) {
  const std::uint8_t values[] = {section.focus_allowed_cpu_time_percent,
                                 section.visible_window_allowed_cpu_time_percent,
                                 section.background_allowed_cpu_time_percent};
  Column body;
  for (std::uint8_t tier = 0; tier < 3; ++tier)
    body.add(limiter::percent_stepper(page.percent_drafts, std::nullopt, std::string(), tier,
                                      values[tier]));
  Element shown = ui::collapsible_section(
      "cpu_limiter.enable", page.defaults_expanded, send_page(Message::ToggleDefaultsExpanded{}),
      ui::on_off_toggle(section.enabled,
                        [](bool on) { return AnyMessage(Message{Message::SetEnabled{on}}); }),
      std::move(body).width(Length::fill()));
  return Container(std::move(shown)).id(WidgetId{kCpuLimiterDefaultsId}).width(Length::fill());
}

Element rules_card(const CpuLimiterSettings& section, bool master_switch,
                   const CpuLimiterStatus& status, std::span<const RunningApp> apps,
                   platform::PathResolver& paths) {
  // Each tier column has room for the longest mode while the page is wide enough.
  const std::vector<std::string> modes = limiter::mode_labels();
  std::vector<ui::RuleColumn> tiers;
  for (const char* key :
       {"cpu_allocation.focus", "common.visible_window", "common.background_process"})
    tiers.push_back({translate_or_key(key), 0, 0, modes});
  const ui::RuleColumns columns = ui::rule_columns(true, std::move(tiers));
  ui::RuleRows rows;
  for (const CpuLimiterRule& rule : section.rules)
    rows.keys.push_back(ui::path_row_key(rule.executable_path));
  const CpuLimiterSettings* shown = &section;
  const CpuLimiterStatus* published = &status;
  platform::PathResolver* files = &paths;
  rows.build = [columns, shown, published, files, apps, master_switch](std::size_t i) -> Element {
    const CpuLimiterRule& rule = shown->rules[i];
    const bool switched_on = master_switch && shown->enabled;
    std::vector<Element> tiers;
    for (std::uint8_t tier = 0; tier < 3; ++tier)
      tiers.push_back(limiter::mode_select(i, tier, rule, Length::fill()));
    Element actions = Row(elements(Container(pages::icon_button("icons/pencil.svg", "common.edit",
                                                                send_page(Message::OpenRuleEditor{i})))
                                       .id(WidgetId{cpu_limiter_edit_id(i)}),
                                   ui::remove_button(send_page(Message::RemoveRule{i}))))
                          .align_items(Alignment::Center);
    return ui::ruled_row(ui::rule_table_row(
        columns, *files, rule.executable_path, apps,
        pages::row_checkbox(rule.enabled,
                            [i](bool on) { return AnyMessage(Message{Message::SetRuleEnabled{i, on}}); }),
        pages::status_badge(cpu_limiter_rule_status(*files, rule, switched_on, *published)),
        std::move(tiers),
        Container(std::move(actions)).width(Length::fixed(ui::kActionsColumn)).align_x(Alignment::Center)));
  };
  return ui::rule_table(columns, std::move(rows), translate_or_key("cpu_limiter.no_rules"));
}

}  // namespace

std::string cpu_limiter_edit_id(std::size_t index) {
  return "cpu_limiter.edit." + std::to_string(index);
}

Element cpu_limiter_page_view(const CpuLimiterPageState& page, const Settings& settings,
                              std::span<const RunningApp> running_apps,
                              const CpuLimiterStatus& status, platform::PathResolver& paths) {
  const CpuLimiterSettings& section = settings.cpu_limiter;
  Column column;
  // The notice has a line of its own under the defaults while they are open (where its fields
  // are typed into) or while it shows, so that its coming and going moves nothing: not the field
  // being typed into, nor the rules below. It is one block of one shape either way, so that the
  // field keeps its place in the view's tree and the keyboard at its first refused key. Under
  // the rule editor the editor's own Save says it; the page behind it stays still.
  const bool invalid = !page.editor_open() && has_invalid_cpu_limit_draft(page.percent_drafts);
  const bool room = invalid || page.defaults_expanded;
  constexpr float kNoticeLine = 1.3f * 14;
  Element notice = invalid ? Element(Text(translate_or_key("cpu_limiter.invalid_limit"))
                                         .line_height(kNoticeLine)
                                         .wrap(TextWrap::None)
                                         .themed(pages::danger_text))
                           : Element(Space(Length::fixed(0), Length::fixed(0)));
  column.add(Column(elements(defaults_section(page, section),
                             Container(std::move(notice))
                                 .width(Length::fill())
                                 .height(Length::fixed(room ? kNoticeLine : 0))))
                 .spacing(room ? 8 : 0)
                 .width(Length::fill()));
  column.add(ui::help_label("cpu_limiter.rules"));
  const ui::PathMessageFn search = [](std::string text) {
    return AnyMessage(Message{Message::SearchChanged{std::move(text)}});
  };
  const bool can_add =
      can_add_cpu_limiter_rule(paths, page.search_text, rule_paths(section.rules));
  column.add(ui::rule_search_row(
      page.search_text,
      ui::page_candidates(ui::CandidatePage::CpuLimiter, paths, running_apps, page.search_text,
                          settings),
      search, send_page(Message::PickExecutable{}),
      can_add ? send_page(Message::AddRule{}) : ui::MessageFn(), kCpuLimiterSearchId,
      kCpuLimiterAddId));
  column.add(rules_card(section, settings.general.enabled, status, running_apps, paths));
  return ui::scrollable_column(std::move(column).spacing(8).width(Length::fill()));
}

}  // namespace quellmark
