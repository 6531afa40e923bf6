// The action log page: the table of merged rows, built only near the scroll offset, and its side
// panel with the log detail, the filters, Clear and Export.

#include <algorithm>
#include <cmath>

#include "core/overloaded.h"
#include "core/text.h"
#include "observation/process_path.h"
#include "toolkit/controls.h"
#include "toolkit/scrollable.h"
#include "toolkit/tooltip.h"
#include "toolkit/widgets.h"
#include "ui/pages/action_log/state.h"
#include "ui/pages/action_log/action_log_rows.h"
#include "ui/strings/strings.h"
#include "ui/widgets/animated.h"
#include "ui/widgets/blocks.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/popover.h"
#include "ui/widgets/select.h"
#include "ui/widgets/status_panel.h"
#include "ui/widgets/styles.h"

namespace quellmark {

using namespace toolkit;
using Message = ActionLogMessage;

namespace {

constexpr float kTableMinWidth = 960;
constexpr float kRowHeight = 35;
constexpr float kLabelWidth = 134;
constexpr std::size_t kCellIcons = 5;

template <class T>
void set_member(std::vector<T>& list, T value, bool member) {
  list.erase(std::remove(list.begin(), list.end(), value), list.end());
  if (member) list.push_back(value);
}


// Lets through only the scrolls that near the built window's edge: scrolling inside it asks for
// no update. Every scroll's offset is kept, so the next build, for whatever reason, starts there.
class ScrollGuard final : public Wrapper {
 public:
  ScrollGuard(Element list, ActionLogWindow window, ui::ProgressCell offset)
      : Wrapper(std::move(list)), window_(window), offset_(std::move(offset)) {}

  void update(Tree& tree, const Event& event, Layout layout, Cursor cursor, Shell& shell,
              const Rectangle& viewport) override {
    std::vector<AnyMessage> local;
    Shell nested(local, shell.now());
    Wrapper::update(tree, event, layout, cursor, nested, viewport);
    const float visible = layout.bounds().height;
    shell.merge(nested, [&](AnyMessage message) -> AnyMessage {
      const ActionLogMessage* sent = message.get<ActionLogMessage>();
      const auto* scrolled = sent != nullptr ? std::get_if<Message::Scrolled>(&sent->value) : nullptr;
      if (scrolled == nullptr) return message;
      offset_.set(scrolled->offset);
      if (!action_log_scroll_leaves_window(window_, scrolled->offset, visible)) return {};
      return message;
    });
  }

 private:
  ActionLogWindow window_;
  ui::ProgressCell offset_;
};

std::optional<Color> secondary_text(const Theme& theme) {
  return theme.extended.secondary.base.color;
}

Element small_text(std::string text) { return Text(std::move(text)).size(12); }

Element fallback_icon() {
  return ui::SvgView(ui::required_icon("icons/app-window.svg", "Every UI icon is bundled"), 18, 18,
                     ui::icon_color);
}

// The app of that name when exactly one executable goes by it.
Element process_icon_for_name(std::string_view name, std::span<const RunningApp> apps,
                              platform::PathResolver& paths) {
  const auto same_name = [name](const RunningApp& app) {
    return !app.refused() && ascii_iequals(app.name, name);
  };
  const auto found = std::find_if(apps.begin(), apps.end(), same_name);
  if (found == apps.end()) return fallback_icon();
  for (auto later = std::next(found); later != apps.end(); ++later) {
    if (same_name(*later) &&
        !process_paths_match(paths, found->executable_path.text, later->executable_path.text))
      return fallback_icon();
  }
  if (!found->icon) return fallback_icon();
  return ImageView(ui::app_icon_image(*found->icon))
      .width(Length::fixed(16))
      .height(Length::fixed(16));
}

ContainerStyle popup_box(const Theme& theme) {
  const ui::DropDownAppearance look = ui::select_field_style(theme);
  ContainerStyle style;
  style.background = look.background;
  style.border = look.border;
  style.text_color = look.text_color;
  return style;
}

struct TableContext {
  std::span<const RunningApp> apps;
  platform::PathResolver& paths;
  const platform::LocalTimeZone& zone;
  TextMeasurer& measurer;
  float reason_width;
};

Element affected_processes(const ActionLogRow& row, const TableContext& context) {
  Column list;
  list.add(Text(fill_placeholders(translate_or_key("action_log.affected_processes"), {"count"},
                                  {std::to_string(row.entries.size())})));
  for (const ActionLogEntry* entry : row.entries) {
    list.add(Row(elements(process_icon_for_name(entry->process_name, context.apps, context.paths),
                          Text(process_entry_label(*entry))))
                 .spacing(8)
                 .align_items(Alignment::Center));
  }
  return Container(Scrollable(std::move(list).spacing(8)))
      .padding(Padding::all(12))
      .max_height(300)
      .themed(popup_box);
}

Element process_cell(const ActionLogRow& row, const TableContext& context) {
  const ActionLogEntry& first = *row.entries.front();
  const std::size_t n = row.entries.size();
  if (n == 1 && !first.process_id && first.process_name.empty()) {
    return Text("\u2014").size(12).themed(secondary_text);
  }
  bool trigger = n > 1;
  Row cell;
  if (n == 1) {
    const std::string label = process_entry_label(first);
    std::string shown = ui::ellipsize_text(context.measurer, label, kLabelWidth, 12);
    trigger = shown != label;
    cell.add(process_icon_for_name(first.process_name, context.apps, context.paths));
    cell.add(small_text(std::move(shown)));
  } else {
    for (std::size_t i = 0; i < std::min(n, kCellIcons); ++i)
      cell.add(process_icon_for_name(row.entries[i]->process_name, context.apps, context.paths));
    if (n > kCellIcons) cell.add(small_text("+" + std::to_string(n - kCellIcons)));
  }
  Element content = std::move(cell).spacing(4).align_items(Alignment::Center);
  if (!trigger) return content;
  return ui::Popover(std::move(content), affected_processes(row, context), first.sequence, false);
}

Element reason_cell(const std::string& reason, const TableContext& context) {
  std::string shown = ui::ellipsize_text(context.measurer, reason, context.reason_width, 12);
  if (shown == reason) return small_text(reason);
  Element tip = Container(Text(ui::bounded_text(reason))).padding(Padding::all(8));
  return Tooltip(small_text(std::move(shown)), std::move(tip), TooltipPosition::Bottom);
}

std::optional<Color> result_color(const Theme& theme, ActionResult result) {
  switch (result) {
    case ActionResult::Apply:
    case ActionResult::Restore:
      return theme.palette.success;
    case ActionResult::Skip:
      return theme.palette.warning;
    case ActionResult::Fail:
      break;
  }
  return theme.palette.danger;
}

Element fixed_cell(Element content, float width) {
  return Container(std::move(content)).width(Length::fixed(width)).clip(true);
}

Element table_row(const ActionLogRow& row, std::size_t number, const TableContext& context) {
  const ActionLogEntry& first = *row.entries.front();
  const ActionResult result = first.result;
  Element cells = Row(elements(
      fixed_cell(small_text("#" + std::to_string(number)), 48),
      fixed_cell(small_text(ui::format_log_time(first.timestamp_ms, context.zone)), 80),
      fixed_cell(small_text(translate_or_key(action_log_feature_nav_key(first.feature))), 140),
      fixed_cell(Text(std::string(action_result_past_form(result)))
                     .size(12)
                     .themed([result](const Theme& t) { return result_color(t, result); }),
                 90),
      Container(process_cell(row, context))
          .width(Length::fixed(160))
          .height(Length::fixed(kRowHeight))
          .align_y(Alignment::Center)
          .clip(true),
      Container(reason_cell(first.reason, context)).width(Length::fill()).clip(true)))
                       .spacing(8)
                       .align_items(Alignment::Center)
                       .width(Length::fill());
  Element body = Container(std::move(cells))
                     .id(WidgetId{"action_log.row." + std::to_string(number)})
                     .width(Length::fill())
                     .height(Length::fixed(kRowHeight))
                     .padding(Padding{0, 12, 0, 12})
                     .align_y(Alignment::Center);
  return ui::AnimatedButton(std::move(body))
      .width(Length::fill())
      .padding(0)
      .style(ui::table_row_button_style)
      .on_press(ui::send(Message{Message::RowPressed{}}))
      .into_element();
}

Element header_row() {
  auto head = [](std::string text, float width) {
    return Container(Text(std::move(text))).width(Length::fixed(width));
  };
  return Container(Row(elements(head("#", 48), head(translate_or_key("action_log.time"), 80),
                                head(translate_or_key("action_log.feature"), 140),
                                head(translate_or_key("action_log.result"), 90),
                                head(translate_or_key("action_log.process"), 160),
                                Container(Text(translate_or_key("action_log.reason")))
                                    .width(Length::fill())))
                       .spacing(8)
                       .width(Length::fill()))
      .width(Length::fill())
      .height(Length::fixed(32))
      .padding(Padding{0, 12, 0, 12})
      .align_y(Alignment::Center);
}

Element section_title(std::string text) {
  return Text(std::move(text)).family("Segoe UI").weight(600).size(13);
}

Element toolbar_button(std::string_view key, std::optional<ActionLogMessage> message,
                       std::string_view id) {
  // The filter panel is narrow: a label with no room ends in an ellipsis instead of wrapping
  // out of its 32-px button.
  ui::AnimatedButton button(ui::fitted_text(translate_or_key(key), default_text_style()));
  std::move(button).height(Length::fixed(32));
  if (message) std::move(button).on_press(ui::send(*message));
  return Container(std::move(button).into_element()).id(WidgetId{std::string(id)});
}

// "Check All" and "Clear All" (`set_all` with true and false) over one checkbox per choice.
template <class SetAll>
Element filter_block(std::string_view title_key, std::string_view id,
                     std::vector<Element> boxes) {
  Column column;
  column.add(Row(elements(toolbar_button("action_log.check_all", Message{SetAll{true}},
                                         std::string(id) + ".all"),
                          toolbar_button("action_log.clear_all", Message{SetAll{false}},
                                         std::string(id) + ".none")))
                 .spacing(8));
  for (Element& box : boxes) column.add(std::move(box));
  return Column(elements(Text(translate_or_key(title_key)),
                         ui::panel(std::move(column).spacing(8).width(Length::fill()))))
      .spacing(8)
      .width(Length::fill());
}

// `Toggle` is ToggleResult or ToggleFeature, for the choice whose code is `value`.
template <class Toggle>
Element filter_checkbox(std::string label, bool checked, std::uint8_t value, std::string id) {
  return Container(ui::AnimatedCheckbox(checked)
                       .label(std::move(label))
                       .on_toggle([value](bool now) {
                         return AnyMessage(Message{Toggle{value, now}});
                       })
                       .into_element())
      .id(WidgetId{std::move(id)});
}

}  // namespace

std::vector<ActionResult> all_action_results() {
  return {ActionResult::Apply, ActionResult::Restore, ActionResult::Skip, ActionResult::Fail};
}

std::vector<ActionLogFeature> all_filter_features() {
  std::vector<ActionLogFeature> features;
  for (std::uint8_t id = 0; id < kActionLogFilterFeatures; ++id)
    features.push_back(static_cast<ActionLogFeature>(id));
  return features;
}

bool toggle_action_log_filter(ActionLogPageState& page, const ActionLogMessage& message) {
  const bool filtered = std::visit(
      Overloaded{
          [&](const Message::ToggleResult& m) {
            if (m.result > static_cast<std::uint8_t>(ActionResult::Fail)) return false;
            set_member(page.result_filter, static_cast<ActionResult>(m.result), m.checked);
            return true;
          },
          [&](const Message::ToggleFeature& m) {
            // Home's entries are never offered.
            if (m.feature >= kActionLogFilterFeatures) return false;
            set_member(page.feature_filter, static_cast<ActionLogFeature>(m.feature), m.checked);
            return true;
          },
          [&](const Message::SetAllResults& m) {
            page.result_filter = m.all ? all_action_results() : std::vector<ActionResult>{};
            return true;
          },
          [&](const Message::SetAllFeatures& m) {
            page.feature_filter =
                m.all ? all_filter_features() : std::vector<ActionLogFeature>{};
            return true;
          },
          [&](const Message::Scrolled& m) {
            page.scroll_offset.set(m.offset);
            return false;
          },
          [](const Message::RowPressed&) { return false; },
          [](const Message::ClearLog&) { return false; },
          [](const Message::ExportCsv&) { return false; },
          [](const Message::SetLogMode&) { return false; },
          [](const Message::ExportPathChosen&) { return false; },
      },
      message.value);
  if (filtered) page.scroll_offset.set(0);
  return filtered;
}

Element action_log_page_view(const ActionLogPageState& page,
                             std::span<const ActionLogEntry> entries,
                             std::span<const RunningApp> running_apps,
                             platform::PathResolver& paths, const platform::LocalTimeZone& zone,
                             TextMeasurer& measurer, float width, float height) {
  const float table_width = std::max(width, kTableMinWidth);
  const std::vector<ActionLogRow> rows = build_action_log_rows(page, entries);
  // The list's height: what the page offers below the header and its rule.
  const float list_height = std::max(height - 33.0f, 0.0f);
  const ActionLogWindow window = action_log_window(rows.size(), page.scroll_offset.get(), list_height);
  const TableContext context{running_apps, paths, zone, measurer, table_width - 600};

  Column list;
  list.add(Space(Length::fill(), Length::fixed(window.top_space())));
  if (rows.empty()) {
    list.add(Container(Text(translate_or_key(entries.empty() ? "action_log.empty"
                                                             : "action_log.no_filter_matches"))
                           .themed(secondary_text))
                 .id(WidgetId{"action_log.empty"})
                 .padding(Padding::all(16)));
  }
  for (std::size_t i = window.start; i < window.end; ++i) {
    list.add(table_row(rows[i], rows.size() - i, context));
    list.add(ui::strong_rule());
  }
  list.add(Space(Length::fill(), Length::fixed(window.bottom_space())));

  Element scroller = Scrollable(std::move(list).width(Length::fill()))
                         .id(WidgetId{kActionLogScrollId})
                         .width(Length::fill())
                         .height(Length::fill())
                         .on_scroll([](Viewport v) {
                           const float most =
                               std::max(v.content_bounds.height - v.bounds.height, 0.0f);
                           return Message{Message::Scrolled{std::min(v.offset.y, most)}};
                         });
  Element guarded = ScrollGuard(std::move(scroller), window, page.scroll_offset);
  Element table = Container(Column(elements(header_row(), ui::strong_rule(), std::move(guarded)))
                                .width(Length::fill())
                                .height(Length::fill()))
                      .width(Length::fixed(table_width))
                      .height(Length::fill());
  return Scrollable(std::move(table))
      .direction(ScrollDirection::Horizontal)
      .width(Length::fill())
      .height(Length::fill());
}

ActionLogModeOption action_log_mode_option(ActionLogMode mode) {
  const char* key = "settings.action_log_mode_full";
  switch (mode) {
    case ActionLogMode::Off:
      key = "settings.action_log_mode_off";
      break;
    case ActionLogMode::Error:
      key = "settings.action_log_mode_error";
      break;
    case ActionLogMode::Warning:
      key = "settings.action_log_mode_warning";
      break;
    case ActionLogMode::Full:
      break;
  }
  return {translate_or_key(key), mode};
}

Element action_log_toolbar_view(const ActionLogPageState& page, ActionLogMode mode,
                                bool has_entries, bool has_summary) {
  std::vector<ActionLogModeOption> modes;
  for (ActionLogMode m :
       {ActionLogMode::Full, ActionLogMode::Warning, ActionLogMode::Error, ActionLogMode::Off})
    modes.push_back(action_log_mode_option(m));
  Element mode_select =
      Container(ui::Select<ActionLogModeOption>(std::move(modes), action_log_mode_option(mode),
                                                [](ActionLogModeOption chosen) {
                                                  return AnyMessage(
                                                      Message{Message::SetLogMode{chosen.value}});
                                                })
                    .width(Length::fill()))
          .id(WidgetId{"action_log.mode"})
          .width(Length::fill());
  std::vector<Element> results;
  for (ActionResult result : all_action_results()) {
    const auto id = static_cast<std::uint8_t>(result);
    const bool checked = std::find(page.result_filter.begin(), page.result_filter.end(), result) !=
                         page.result_filter.end();
    results.push_back(filter_checkbox<Message::ToggleResult>(
        std::string(action_result_past_form(result)), checked, id,
        "action_log.result." + std::to_string(id)));
  }
  std::vector<Element> features;
  for (ActionLogFeature feature : all_filter_features()) {
    const auto id = static_cast<std::uint8_t>(feature);
    const bool checked = std::find(page.feature_filter.begin(), page.feature_filter.end(),
                                   feature) != page.feature_filter.end();
    features.push_back(filter_checkbox<Message::ToggleFeature>(
        translate_or_key(action_log_feature_nav_key(feature)), checked, id,
        "action_log.feature." + std::to_string(id)));
  }
  Column sections;
  sections.add(section_title(translate_or_key("settings.action_log_mode")));
  sections.add(ui::panel(std::move(mode_select)));
  sections.add(section_title(translate_or_key("process_list.filter")));
  sections.add(filter_block<Message::SetAllResults>("action_log.result_filter",
                                                    "action_log.results", std::move(results)));
  sections.add(filter_block<Message::SetAllFeatures>("action_log.feature_filter",
                                                     "action_log.features", std::move(features)));
  Element header = Container(Text(translate_or_key("nav.settings")).family("Segoe UI").weight(600).size(18))
                       .width(Length::fill())
                       .height(Length::fixed(40))
                       .padding(Padding{0, 12, 0, 12})
                       .align_y(Alignment::Center);
  Element body = Scrollable(std::move(sections)
                                .spacing(12)
                                .padding(Padding{0, 12, 0, 12})
                                .width(Length::fill()))
                     .width(Length::fill())
                     .height(Length::fill());
  Element footer =
      Container(Row(elements(toolbar_button("action_log.clear",
                                            has_entries || has_summary
                                                ? std::optional(Message{Message::ClearLog{}})
                                                : std::nullopt,
                                            "action_log.clear"),
                             toolbar_button("action_log.export_csv",
                                            has_entries ? std::optional(Message{Message::ExportCsv{}})
                                                        : std::nullopt,
                                            "action_log.export")))
                    .spacing(8))
          .padding(Padding{12, 0, 12, 0});
  return Column(elements(std::move(header), std::move(body), ui::strong_rule(), std::move(footer)))
      .spacing(12)
      .width(Length::fill())
      .height(Length::fill());
}

}  // namespace quellmark
