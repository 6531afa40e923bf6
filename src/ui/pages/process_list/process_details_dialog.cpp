// The details dialog of the selection: its name and path, the Immediate Action tab with the live
// values and the actions, and the Rulesets tab.

#include <algorithm>

#include "toolkit/scrollable.h"
#include "ui/pages/process_details/process_details_view.h"
#include "ui/pages/process_list/process_list_views.h"
#include "ui/pages/process_list/process_rows.h"
#include "ui/strings/strings.h"
#include "ui/widgets/animated.h"
#include "ui/widgets/blocks.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/motion.h"
#include "ui/widgets/priority_choice.h"
#include "ui/widgets/select.h"

namespace quellmark {

using namespace toolkit;

namespace {

using Message = ProcessListMessage;

constexpr const char* kKindKeys[] = {"nav.process_priority", "nav.thread_priority",
                                     "nav.io_priority",      "nav.gpu_priority",
                                     "nav.memory_priority",  "nav.dynamic_priority_boost"};

Element line_text(std::string text) { return Text(std::move(text)).line_height(1.3f * 14); }

Element panel_row(std::string_view key, Element control) {
  return ui::panel(Row(elements(Container(ui::help_label(key)).width(Length::fill()),
                                std::move(control)))
                       .spacing(12)
                       .height(Length::fixed(34))
                       .align_items(Alignment::Center)
                       .width(Length::fill()))
      .width(Length::fill());
}

Element header(const ProcessListPageState& state, const ProcessSelection& selection) {
  Element icon = ui::ui_icon("icons/app-window.svg");
  const ProcessSnapshotEntry& first = selection.rows.front();
  if (first.image_path) {
    auto found = state.icons.find(first.image_path->text);
    if (found != state.icons.end() && found->second) {
      icon = ImageView(*found->second).width(Length::fixed(20)).height(Length::fixed(20));
    }
  }
  Element names = Column(elements(line_text(selection.name),
                                  Text(selection.executable_path)
                                      .size(13)
                                      .themed([](const ui::Theme& t) -> std::optional<Color> {
                                        return t.extended.secondary.base.color;
                                      })))
                      .spacing(4)
                      .width(Length::fill());
  Element close = Container(ui::AnimatedButton(line_text("\u00d7"))
                                .on_press(send_process_list(Message::CloseDetails{}))
                                .into_element())
                      .id(WidgetId{"process_list.details.close"});
  return Container(Row(elements(std::move(icon), std::move(names), std::move(close)))
                       .spacing(12)
                       .align_items(Alignment::Center)
                       .width(Length::fill()))
      .padding(Padding::all(16))
      .width(Length::fill());
}

Element tab(std::string_view key, bool selected, bool rulesets) {
  // The bar under the label sweeps in while the tab is the one shown.
  Element label = Container(Text(translate_or_key(key)).family("Segoe UI").weight(600).size(14))
                      .height(Length::fill())
                      .padding(Padding{0, 0, 3, 0})
                      .align_y(Alignment::Center);
  Element bar = Container(ui::MotionLayer::drawn(
                              ui::MotionKind::SegmentedChoice,
                              Container(Space(Length::fill(), Length::fixed(3)))
                                  .width(Length::fill())
                                  .height(Length::fixed(3))
                                  .themed(ui::segmented_choice_bar_style),
                              selected))
                    .width(Length::fill())
                    .height(Length::fill())
                    .align_y(Alignment::End);
  return Container(ui::AnimatedButton(Stack(elements(std::move(label), std::move(bar))))
                       .padding(Padding{5, 10, 5, 10})
                       .height(Length::fixed(40))
                       .selected(selected, ui::segmented_choice_style)
                       .on_press(send_process_list(Message::SetRuleDetailsOpen{rulesets}))
                       .into_element())
      .id(WidgetId{rulesets ? "process_list.tab.rulesets" : "process_list.tab.immediate"});
}

Element efficiency_row(const ProcessListPageState& state, bool can_control) {
  Element value = line_text(translate_or_key("common.unknown"));
  if (state.efficiency_state != kMarkUnknown) {
    const bool on = state.efficiency_state == kMarkYes;
    ui::ValueMessageFn<bool> toggle;
    if (can_control) {
      toggle = [](bool v) {
        return process_list_message(Message::QuickAction{6, static_cast<std::uint8_t>(v ? 1 : 0)});
      };
    }
    value = Row(elements(line_text(translate_or_key(on ? "common.on" : "common.off")),
                         ui::animated_toggler(on, std::move(toggle))))
                .spacing(8)
                .align_items(Alignment::Center);
  }
  return panel_row("process_list.efficiency_mode",
                   MouseArea(std::move(value))
                       .on_enter(process_list_message(Message::SetContextSubmenu{7})));
}

Element priority_row(const ProcessListPageState& state, const Settings& settings, std::uint8_t kind,
                     bool can_control) {
  std::vector<ui::PriorityChoice> options = ui::priority_choice_options(
      static_cast<PriorityFeature>(kind), settings.advanced.expose_all_priority_values);
  std::erase_if(options, [](const ui::PriorityChoice& c) { return c.value == 0; });
  std::optional<ui::PriorityChoice> current;
  for (const ui::PriorityChoice& c : state.current_values) {
    if (c.kind == kind) {
      current = c;
      break;
    }
  }
  if (!can_control) {
    return panel_row(kKindKeys[kind], line_text(current ? ui::fmt_priority_choice(*current)
                                                        : translate_or_key("common.unknown")));
  }
  std::optional<ui::PriorityChoice> selected;
  if (current && std::find(options.begin(), options.end(), *current) != options.end())
    selected = current;
  ui::Select<ui::PriorityChoice> select(
      std::move(options), selected, [](ui::PriorityChoice c) {
        return process_list_message(Message::QuickAction{c.kind, c.value});
      });
  Element field = ui::color_select_value_priority_choice(
                      std::move(select)
                          .placeholder(translate_or_key("common.unknown"))
                          .width(Length::fixed(240)));
  return panel_row(kKindKeys[kind], Container(std::move(field))
                                        .id(WidgetId{"process_list.details." +
                                                     std::string(kKindKeys[kind])}));
}

Element button(std::string_view key, std::optional<ProcessListMessage> press, bool danger,
               const char* id) {
  ui::AnimatedButton b(line_text(translate_or_key(key)));
  if (danger) std::move(b).danger();
  if (press) std::move(b).on_press(ui::send(std::move(*press)));
  return Container(std::move(b).into_element()).id(WidgetId{id});
}

Element immediate_tab(const ProcessListPageState& state, const ProcessListViewInputs& inputs,
                      const ProcessActionAvailability& a) {
  const ProcessSelection& selection = *state.selection;
  Column column;
  column.add(efficiency_row(state, a.can_control));
  column.add(Text(translate_or_key("nav.priority_control")).family("Segoe UI").weight(600).size(14));
  for (std::uint8_t kind = 0; kind < 6; ++kind)
    column.add(priority_row(state, inputs.settings, kind, a.can_control));
  const auto when = [](bool enabled, ProcessListMessage m) {
    return enabled ? std::optional<ProcessListMessage>(std::move(m)) : std::nullopt;
  };
  column.add(
      Row(elements(button(a.suspend_label_key,
                          when(a.can_suspend, {Message::QuickAction{
                                                  7, static_cast<std::uint8_t>(a.is_suspended ? 0 : 1)}}),
                          false, "process_list.details.suspend"),
                   button("process_list.open_process_location",
                          when(!selection.executable_path.empty(), {Message::OpenProcessLocation{}}),
                          false, "process_list.details.location"),
                   Space::with_width(Length::fill()),
                   button(a.stop_label_key,
                          when(a.can_control, {Message::RequestStop{selection.rows.size() >= 2}}),
                          true, "process_list.details.stop")))
          .spacing(8)
          .width(Length::fill()));
  return std::move(column).spacing(8).width(Length::fill());
}

Element rulesets_tab(const ProcessListPageState& state, const ProcessListViewInputs& inputs,
                     const ProcessActionAvailability& a) {
  const ProcessSelection& selection = *state.selection;
  Column column;
  if (a.can_control && !selection.executable_path.empty()) {
    static const std::vector<LogicalProcessor> one{LogicalProcessor{}};
    const ProcessDetailsViewInputs panel{inputs.settings, selection.executable_path, inputs.plans,
                                         inputs.paths,
                                         state.processors ? *state.processors : one,
                                         state.processor_groups};
    column.add(process_details_view(panel).map<ProcessDetailsMessage>(
        [](ProcessDetailsMessage m) { return ProcessListMessage{Message::Details{std::move(m)}}; }));
  } else {
    const bool unverifiable =
        std::any_of(selection.rows.begin(), selection.rows.end(), process_state_unverifiable);
    column.add(line_text(translate_or_key(unverifiable ? "process_list.status_unverifiable"
                                                       : "process_list.status_access_denied")));
  }
  return std::move(column).spacing(8).width(Length::fill());
}

}  // namespace

Element process_details_dialog_card(const ProcessListPageState& state,
                                    const ProcessListViewInputs& inputs,
                                    const ProcessActionAvailability& availability) {
  const ProcessSelection& selection = *state.selection;
  Element tabs = Container(Row(elements(tab("process_list.immediate_actions",
                                            !state.rule_details_open, false),
                                        tab("process_list.rulesets", state.rule_details_open, true)))
                               .spacing(8))
                     .padding(Padding{8, 16, 8, 16});
  Element body = state.rule_details_open ? rulesets_tab(state, inputs, availability)
                                         : immediate_tab(state, inputs, availability);
  Element content =
      Scrollable(Container(ui::MotionLayer::keyed(std::move(body), state.rule_details_open ? 1 : 0))
                     .padding(Padding::all(16))
                     .width(Length::fill()))
          .id(WidgetId{"process_list.details.content"})
          .width(Length::fill())
          .height(Length::fill());
  return Container(Column(elements(header(state, selection),
                                   Rule::horizontal(1, Color{0.5f, 0.5f, 0.5f, 0.3f}),
                                   std::move(tabs), std::move(content)))
                       .width(Length::fill())
                       .height(Length::fill()))
      .id(WidgetId{"process_list.details"})
      .width(Length::fill())
      .height(Length::fill())
      .max_width(960)
      .max_height(680)
      .themed(ui::modal_dialog_style);
}

}  // namespace quellmark
