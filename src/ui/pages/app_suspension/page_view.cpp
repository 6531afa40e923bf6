// The App Suspension page: the switch and background delay, the three detection groups with their
// timings, the search that adds apps, the suspendable apps and the runtime's notice.

#include "observation/rule_candidates.h"
#include "observation/settings_candidates.h"
#include "toolkit/controls.h"
#include "toolkit/scrollable.h"
#include "toolkit/widgets.h"
#include "ui/pages/app_suspension/state.h"
#include "ui/pages/shared/page_blocks.h"
#include "ui/strings/strings.h"
#include "ui/widgets/app_candidates.h"
#include "ui/widgets/blocks.h"
#include "ui/widgets/rule_table.h"
#include "ui/widgets/select.h"
#include "ui/widgets/steppers.h"

namespace quellmark {

using namespace toolkit;
using Message = AppSuspensionMessage;
using UnitChoice = ui::LabeledChoice<NetworkThresholdUnit>;

namespace {

constexpr float kTableWidth = 1240;

template <class M>
ui::MessageFn send_page(M m) {
  return [m = std::move(m)] { return AnyMessage(Message{m}); };
}

Element timing_row(const AppSuspensionPageState& page, std::uint8_t field, std::uint64_t value) {
  return ui::numeric_stepper_app_suspension(
      page.drafts, app_suspension_timing_field(field), value, [field](std::string text) {
        return AnyMessage(Message{Message::TimingChanged{field, std::move(text)}});
      });
}

struct GroupFacts {
  std::uint8_t group;
  const char* key;
  bool on;
  ui::ValueMessageFn<bool> toggled;
  std::vector<Element> rows;
};

Element detection_group(const AppSuspensionPageState& page, GroupFacts facts) {
  Column body;
  for (Element& row : facts.rows) body.add(std::move(row));
  return Container(ui::collapsible_section(facts.key, page.expanded_groups[facts.group],
                                           send_page(Message::ToggleSection{facts.group}),
                                           ui::on_off_toggle(facts.on, std::move(facts.toggled)),
                                           std::move(body).width(Length::fill())))
      .id(WidgetId{app_suspension_section_id(facts.group)})
      .width(Length::fill());
}

// The unit drop-down's labels, for its column's room.
std::vector<std::string> unit_symbols() {
  std::vector<std::string> symbols;
  for (const auto& variant : EnumTable<NetworkThresholdUnit>::variants)
    symbols.push_back(std::string(network_threshold_unit_symbol(variant.value)));
  return symbols;
}

Element threshold_editor(const ui::FieldDrafts& drafts, std::size_t index,
                         const AppSuspensionRule& rule, bool upload) {
  const std::uint64_t bytes =
      upload ? rule.network_upload_threshold_bytes : rule.network_download_threshold_bytes;
  const NetworkThresholdUnit unit =
      upload ? rule.network_upload_threshold_unit : rule.network_download_threshold_unit;
  // The table's cell has no room for the range beside the field: its tooltip names it.
  Element amount = ui::draft_text_field(
      drafts, app_suspension_threshold_field(index, upload, unit), threshold_text(bytes, unit), 65,
      [index, upload](std::string text) {
        return AnyMessage(Message{Message::ThresholdChanged{std::move(text), index, upload}});
      },
      false);
  std::vector<UnitChoice> units;
  for (const auto& variant : EnumTable<NetworkThresholdUnit>::variants)
    units.push_back({std::string(network_threshold_unit_symbol(variant.value)), variant.value});
  Element select =
      ui::Select<UnitChoice>(std::move(units),
                             UnitChoice{std::string(network_threshold_unit_symbol(unit)), unit},
                             [index, upload](UnitChoice chosen) {
                               return AnyMessage(
                                   Message{Message::SetThresholdUnit{index, chosen.value, upload}});
                             });
  return Row(elements(std::move(amount), std::move(select)))
      .spacing(8)
      .align_items(Alignment::Center);
}

// Everything a row reads, kept where the lazily built rows can reach it.
struct TableInputs {
  const AppSuspensionSettings* section;
  const ui::FieldDrafts* drafts;
  AppSuspensionIndicators indicators;
  std::span<const std::string> non_interactive;
  std::span<const RunningApp> apps;
  platform::PathResolver* paths;
  ui::RuleColumns columns;
};

Element rule_row(const TableInputs& in, std::size_t i) {
  const AppSuspensionRule& rule = in.section->suspendable_apps[i];
  platform::PathResolver& paths = *in.paths;
  const bool frozen = is_listed_path(paths, rule.executable_path, in.indicators.frozen_apps);
  ui::MessageFn press;
  if (app_suspension_request_allowed(paths, rule, in.indicators, in.non_interactive))
    press = send_page(Message::FreezeOrThaw{i});
  Element button = Container(pages::text_button(frozen ? "app_suspension.thaw"
                                                       : "app_suspension.freeze",
                                                std::move(press)))
                       .id(WidgetId{app_suspension_freeze_id(i)});
  // The word above its button: side by side they overflow the status column into the name. The
  // rows share one height, so a long word (the gate's refusal) ends in "…" and shows whole in a
  // tip rather than wrapping.
  Element status =
      Column(elements(ui::fitted_text(translate_or_key(app_suspension_indicator_key(
                                          paths, rule, in.indicators, in.non_interactive)),
                                      default_text_style()),
                      std::move(button)))
          .spacing(4);
  std::vector<Element> cells;
  cells.push_back(pages::row_checkbox(rule.audio_wake_enabled, [i](bool on) {
    return AnyMessage(Message{Message::SetRuleAudioWake{i, on}});
  }));
  cells.push_back(pages::row_checkbox(rule.network_wake_enabled, [i](bool on) {
    return AnyMessage(Message{Message::SetRuleNetworkWake{i, on}});
  }));
  cells.push_back(threshold_editor(*in.drafts, i, rule, false));
  cells.push_back(threshold_editor(*in.drafts, i, rule, true));
  Element remove = pages::remove_cell(send_page(Message::RemoveRule{i}));
  return ui::ruled_row(ui::rule_table_row(
      in.columns, paths, rule.executable_path, in.apps,
      pages::row_checkbox(rule.enabled,
                          [i](bool on) { return AnyMessage(Message{Message::SetRuleEnabled{i, on}}); }),
      std::move(status), std::move(cells), std::move(remove)));
}

Element apps_table(const AppSuspensionPageState& page, const AppSuspensionSettings& section,
                   const AppSuspensionStatus& status,
                   std::span<const std::string> non_interactive, std::span<const RunningApp> apps,
                   platform::PathResolver& paths) {
  ui::RuleRows rows;
  for (const AppSuspensionRule& rule : section.suspendable_apps)
    rows.keys.push_back(ui::path_row_key(rule.executable_path));
  // The threshold columns hold a field and the unit drop-down side by side: they take the room
  // the two checkbox columns do not need.
  ui::RuleColumns columns = ui::rule_columns(
      true, {{translate_or_key("app_suspension.audio"), 0, 1},
             {translate_or_key("app_suspension.network"), 0, 1},
             {translate_or_key("app_suspension.download"), 0, 3, unit_symbols()},
             {translate_or_key("app_suspension.upload"), 0, 3, unit_symbols()}});
  auto inputs = std::make_shared<const TableInputs>(TableInputs{
      &section, &page.drafts, app_suspension_indicators(status), non_interactive, apps, &paths,
      columns});
  rows.build = [inputs](std::size_t i) { return rule_row(*inputs, i); };
  Element table = ui::rule_table(std::move(columns), std::move(rows),
                                 translate_or_key("app_suspension.no_suspendable"));
  // The table keeps its width; a narrower page scrolls it sideways.
  return Scrollable(Container(std::move(table)).width(Length::fixed(kTableWidth)))
      .direction(ScrollDirection::Horizontal)
      .scrollbar(10, 10, 0)
      .width(Length::fill());
}

}  // namespace

std::string app_suspension_freeze_id(std::size_t index) {
  return "app_suspension.freeze." + std::to_string(index);
}

std::string app_suspension_section_id(std::uint8_t group) {
  return "app_suspension.section." + std::to_string(group);
}

Element app_suspension_page_view(const AppSuspensionPageState& page,
                                 const AppSuspensionSettings& section,
                                 const AppSuspensionStatus& status,
                                 std::span<const std::string> non_interactive_app_paths,
                                 std::span<const RunningApp> running_apps,
                                 platform::PathResolver& paths) {
  Column column;
  column.add(pages::switch_panel("app_suspension.enable", section.enabled, [](bool on) {
    return AnyMessage(Message{Message::SetEnabled{on}});
  }));
  column.add(Container(ui::panel(timing_row(page, 0, section.background_delay_seconds)))
                 .id(WidgetId{kAppSuspensionDelayId})
                 .width(Length::fill()));
  {
    std::vector<Element> rows;
    rows.push_back(
        timing_row(page, 1, section.temporary_thaw_interval_seconds));
    rows.push_back(
        timing_row(page, 2, section.temporary_thaw_duration_seconds));
    column.add(detection_group(
        page, {0, "app_suspension.temporary_thaw", section.temporary_thaw_enabled,
               [](bool on) { return AnyMessage(Message{Message::SetTemporaryThawEnabled{on}}); },
               std::move(rows)}));
  }
  {
    std::vector<Element> rows;
    rows.push_back(
        timing_row(page, 3, section.audio_wake_duration_seconds));
    column.add(detection_group(
        page, {1, "app_suspension.audio_detection", section.audio_wake_enabled,
               [](bool on) { return AnyMessage(Message{Message::SetAudioWakeEnabled{on}}); },
               std::move(rows)}));
  }
  {
    std::vector<Element> rows;
    rows.push_back(
        timing_row(page, 4, section.network_wake_duration_seconds));
    column.add(detection_group(
        page, {2, "app_suspension.network_detection", section.network_wake_enabled,
               [](bool on) { return AnyMessage(Message{Message::SetNetworkWakeEnabled{on}}); },
               std::move(rows)}));
  }
  const ui::PathMessageFn search = [](std::string text) {
    return AnyMessage(Message{Message::SearchChanged{std::move(text)}});
  };
  const bool can_add = can_add_app_suspension_rule(
      paths, page.search_text, rule_paths(section.suspendable_apps), non_interactive_app_paths);
  column.add(ui::rule_search_row(
      page.search_text,
      ui::app_suspension_candidates(paths, running_apps, page.search_text,
                                    non_interactive_app_paths),
      search, send_page(Message::PickExecutable{}),
      can_add ? send_page(Message::AddApp{}) : ui::MessageFn(), kAppSuspensionSearchId,
      kAppSuspensionAddId));
  column.add(apps_table(page, section, status, non_interactive_app_paths, running_apps, paths));
  const AppSuspensionIndicators indicators = app_suspension_indicators(status);
  if (indicators.notice) column.add(Text(*indicators.notice).line_height(1.3f * 14));
  return ui::scrollable_column(std::move(column).spacing(8).width(Length::fill()));
}

}  // namespace quellmark
