// The By CPU Load and By Time pages' body: the feature switch and the table of rules, each with
// the status the runtime's published decision gives it.

#include "core/text.h"
#include "power/by_time.h"
#include "toolkit/controls.h"
#include "toolkit/widgets.h"
#include "ui/pages/power_rules/state.h"
#include "ui/pages/shared/power_rule_status.h"
#include "ui/strings/strings.h"
#include "ui/widgets/blocks.h"
#include "ui/widgets/editor_card.h"
#include "ui/widgets/rule_table.h"
#include "ui/widgets/styles.h"

namespace quellmark {

using namespace toolkit;

namespace {

using M = PowerRulesMessage;

constexpr std::uint8_t kByCpuLoadSource = 5;
constexpr std::uint8_t kByTimeSource = 4;

// What a row needs from either kind of rule, so that rule_row can draw both. `name` is a view into
// the rule, so a RuleRow must not outlive the settings it was made from; rule_row copies it into a
// string.
struct RuleRow {
  bool enabled;
  std::string_view name;
  std::string_view status;
};

// Enable, status, the rule's name and its edit and remove buttons. The name keeps a dozen
// letters' room; a page narrower than that scrolls the table sideways.
ui::RuleColumns power_rule_columns() {
  // The header, the rows and the width check share this one immutable list through its pointer.
  // The column order must match the order of the cells that rule_row passes to table_cells:
  // enable, status, name, actions.
  return std::make_shared<const std::vector<ui::RuleColumn>>(std::vector<ui::RuleColumn>{
      {translate_or_key("common.enable"), ui::kEnableColumn},
      {translate_or_key("common.status"), ui::kStatusColumn},
      {translate_or_key("common.rule_name"), 0, 1, {}, false, 0, ui::kLeastNameLetters},
      {translate_or_key("common.actions"), ui::kActionsColumn, 0, {}, true}});
}

// The callbacks keep the rule's position by value. It is the position in the list as drawn, so a
// row must be built again once rules before it have been removed.
Element rule_row(const ui::RuleColumns& columns, std::size_t index, const RuleRow& rule) {
  Element enable = Container(ui::AnimatedCheckbox(rule.enabled)
                                 .on_toggle([index](bool on) {
                                   return AnyMessage(M{M::SetRuleEnabled{index, on}});
                                 })
                                 .into_element())
                       .width(Length::fill());
  Element status = Container(ui::status_badge(rule.status)).width(Length::fill());
  Element name = ui::rule_name_text(std::string(rule.name));
  // The id sits on a container around the button, so the button can be found by position with
  // power_rule_edit_id.
  Element edit = Container(ui::tip_icon_button("icons/pencil.svg", 16, "common.edit",
                                               ui::send(M{M::EditRule{index}})))
                     .id(WidgetId{power_rule_edit_id(index)});
  Element actions = Container(Row(elements(std::move(edit),
                                           ui::remove_button(ui::send(M{M::RemoveRule{index}}))))
                                  .align_items(Alignment::Center))
                        .width(Length::fill());
  Element row = Container(ui::table_cells(
                              columns, elements(std::move(enable), std::move(status),
                                                Container(std::move(name)).width(Length::fill()),
                                                std::move(actions))))
                    .id(WidgetId{power_rule_row_id(index)})
                    .padding(Padding::all(12))
                    .width(Length::fill());
  // The line belongs to the row, so it goes away with its rule.
  return Column(elements(std::move(row), ui::strong_rule())).width(Length::fill());
}

// Passes true where time_row passes its well-formed test, as no such test is made for CPU load
// rules. The else plan is handed over only while the else branch is on, so a plan kept behind a
// switched-off branch can't affect the status.
RuleRow cpu_load_row(const ByCpuLoadRule& rule, std::size_t index, bool section_live,
                     const PowerPlanStatus& status) {
  // Gives both arms of the choice below the same type, so the else plan is chosen by reference and
  // not copied.
  const std::optional<std::string> none;
  // The status may name no rule at all, so it is tested before it is read. The position alone
  // doesn't say which of the two lists is meant, which is why the list's source number goes along
  // with it.
  const bool current = status.rule_index && *status.rule_index == index;
  return {rule.enabled, rule.name,
          power_rule_status_label(section_live && rule.enabled, true, current, kByCpuLoadSource,
                                  rule.power_plan_guid,
                                  rule.else_enabled ? rule.else_power_plan_guid : none, status)};
}

RuleRow time_row(const ByTimeRule& rule, std::size_t index, bool section_live,
                 const PowerPlanStatus& status) {
  // A rule needs at least one day and two readable times. The times are not compared with each
  // other: 22:00 to 08:00 passes, as a span over midnight is what a new rule starts with.
  const bool well_formed = !rule.days.empty() && parse_clock_time(rule.start_time) &&
                           parse_clock_time(rule.end_time);
  const bool current = status.rule_index && *status.rule_index == index;
  return {rule.enabled, rule.name,
          power_rule_status_label(section_live && rule.enabled, well_formed, current, kByTimeSource,
                                  rule.power_plan_guid, std::nullopt, status)};
}

}  // namespace

std::string power_rule_row_id(std::size_t index) {
  return "power_rules.row." + std::to_string(index);
}

// Built on the row's id: position 2 gives "power_rules.row.2.edit".
std::string power_rule_edit_id(std::size_t index) { return power_rule_row_id(index) + ".edit"; }

// Draws from the settings and status passed in, never from the editor's working copy, so unsaved
// edits of a rule don't show in the table.
Element power_rules_page_view(const PowerRulesPageState& page, bool by_cpu_load,
                              const Settings& settings, const PowerPlanStatus& status) {
  const bool section_enabled = by_cpu_load ? settings.by_cpu_load.enabled : settings.by_time.enabled;
  // A rule counts as live only if the general switch, the page's switch and its own are all on.
  // The toggle below shows the page's switch alone, so it can be on while no rule is live.
  const bool section_live = section_enabled && settings.general.enabled;
  const char* enable_key = by_cpu_load ? "by_cpu_load.enable" : "by_time.enable";
  Element enable = ui::panel(ui::labeled_row(
      enable_key, ui::on_off_toggle(section_enabled,
                                    [](bool on) { return AnyMessage(M{M::SetEnabled{on}}); })));

  const std::size_t count =
      by_cpu_load ? settings.by_cpu_load.rules.size() : settings.by_time.rules.size();
  // Shared by the empty text and the table, so both sit in the same card. Its padding of 12 on
  // either side is the 24 given to sideways_when_narrow below; the two must change together.
  auto card = [](Element body) {
    return ui::section_card(ui::help_label("common.rules"),
                            Container(std::move(body)).padding(Padding::all(12)).width(Length::fill()));
  };
  // Called on the spot, which lets the empty list return early and still leaves `rules` set
  // exactly once.
  Element rules = [&]() -> Element {
    if (count == 0) {
      return card(Container(Text(translate_or_key("common.no_custom_rules"))
                                .themed([](const Theme& t) -> std::optional<Color> {
                                  return t.extended.secondary.base.color;
                                }))
                      .padding(Padding::all(16)));
    }
    const ui::RuleColumns columns = power_rule_columns();
    auto table = [&]() -> Element {
      // Rows are matched by key, not by position, so a checkbox's animation stays with its rule
      // when an earlier row is removed.
      KeyedColumn rows;
      for (std::size_t i = 0; i < count; ++i) {
        const RuleRow row =
            by_cpu_load ? cpu_load_row(settings.by_cpu_load.rules[i], i, section_live, status)
                        : time_row(settings.by_time.rules[i], i, section_live, status);
        // Positions serve as keys until the first edit fills `row_keys`. Since next_row_key starts
        // at 0, three rules then get the keys 0, 1 and 2, the same numbers the fallback gave them,
        // and no row changes identity.
        rows.add(i < page.row_keys.size() ? page.row_keys[i] : i, rule_row(columns, i, row));
      }
      return card(Column(elements(Container(ui::table_header(columns))
                                      .padding(Padding::symmetric(0, 12))
                                      .width(Length::fill())
                                      .themed(ui::section_header_style),
                                  ui::strong_rule(), std::move(rows).width(Length::fill())))
                      .width(Length::fill()));
    };
    // Beside the rows' own padding lie the card's border and its body's padding.
    return ui::sideways_when_narrow(columns, table, 2 + 24);
  }();
  return ui::scrollable_column(
      Column(elements(std::move(enable), std::move(rules))).spacing(8).width(Length::fill()));
}

}  // namespace quellmark
