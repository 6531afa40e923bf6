// The context menu of a row: the efficiency and priority submenus and the immediate actions,
// up to three panels side by side, floating above the page at the press.

#include <algorithm>
#include <memory>

#include "ui/pages/process_list/process_list_views.h"
#include "ui/strings/strings.h"
#include "ui/widgets/animated.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/priority_choice.h"

namespace quellmark {

using namespace toolkit;

namespace {

using Message = ProcessListMessage;

constexpr std::uint8_t kNoSubmenu = 7;
constexpr std::uint8_t kEfficiencySubmenu = 6;
constexpr std::uint8_t kPrioritySubmenu = 8;
constexpr const char* kKindKeys[] = {"nav.process_priority", "nav.thread_priority",
                                     "nav.io_priority",      "nav.gpu_priority",
                                     "nav.memory_priority",  "nav.dynamic_priority_boost"};

Element label(std::string_view key) {
  return Text(translate_or_key(key)).line_height(1.3f * 14).width(Length::fill());
}

ProcessListMessage menu_action(ProcessListMessage::Value action) {
  return {Message::ContextMenuAction{
      std::make_shared<const ProcessListMessage>(ProcessListMessage{std::move(action)})}};
}

Element context_menu_panel(Column entries) {
  return Opaque(Container(std::move(entries)).padding(Padding::all(8)).themed(ui::raised_panel_style));
}

Element opener(std::string_view key, std::uint8_t submenu) {
  Element content = Row(elements(label(key), ui::ui_icon("icons/chevron-right.svg")))
                        .spacing(8)
                        .align_items(Alignment::Center);
  ui::AnimatedButton button(std::move(content));
  // It does not look selected while its submenu is open.
  std::move(button).width(Length::fill()).on_press(
      send_process_list(Message::SetContextSubmenu{submenu}));
  return MouseArea(std::move(button).into_element())
      .on_enter(process_list_message(Message::SetContextSubmenu{submenu}));
}

Element action(std::string_view key, std::optional<ProcessListMessage> message) {
  ui::AnimatedButton button(label(key));
  std::move(button)
      .width(Length::fill())
      .style([key = std::string(key)](const ui::Theme& theme, ButtonStatus status) {
        return process_action_button_style(key, theme, status);
      });
  if (message) std::move(button).on_press(ui::send(std::move(*message)));
  return MouseArea(Container(std::move(button).into_element())
                       .id(WidgetId{"process_list.menu." + std::string(key)})
                       .width(Length::fill()))
      .on_enter(process_list_message(Message::SetContextSubmenu{kNoSubmenu}));
}

Element main_panel(const ProcessContextMenuInput& in) {
  const auto when = [](bool enabled, ProcessListMessage message) {
    return enabled ? std::optional<ProcessListMessage>(std::move(message)) : std::nullopt;
  };
  const bool has_path = !in.selection.executable_path.empty();
  Column column;
  column.add(opener("process_list.efficiency_mode", kEfficiencySubmenu));
  column.add(opener("nav.priority_control", kPrioritySubmenu));
  column.add(action(in.suspend_label_key,
                    when(in.can_suspend, menu_action(Message::QuickAction{
                                             7, static_cast<std::uint8_t>(in.is_suspended ? 0 : 1)}))));
  if (in.single) {
    column.add(action("process_list.stop_process",
                      when(in.can_control, ProcessListMessage{Message::RequestStop{false}})));
  }
  if (in.has_tree) {
    column.add(action("process_list.stop_process_tree",
                      when(in.can_control, ProcessListMessage{Message::RequestStop{true}})));
  }
  column.add(Rule::horizontal(1, Color{0.5f, 0.5f, 0.5f, 0.3f}));
  column.add(action("process_list.open_rule_details", ProcessListMessage{Message::OpenRuleDetails{}}));
  column.add(action("process_list.open_process_location",
                    when(has_path, menu_action(Message::OpenProcessLocation{}))));
  column.add(action("process_list.properties", when(has_path, menu_action(Message::OpenProperties{}))));
  return context_menu_panel(std::move(column).spacing(2).width(Length::fixed(210)));
}

Element choice_entry(std::string text, ui::ButtonLook look, std::optional<ProcessListMessage> press) {
  ui::AnimatedButton button(Text(std::move(text)).line_height(1.3f * 14).width(Length::fill()));
  std::move(button).width(Length::fill()).style(look);
  if (press) std::move(button).on_press(ui::send(std::move(*press)));
  return std::move(button).into_element();
}

Element efficiency_panel(const ProcessContextMenuInput& in) {
  Column column;
  for (std::uint8_t level : {std::uint8_t{1}, std::uint8_t{0}}) {
    const bool current = in.state.efficiency_state == level;
    std::optional<ProcessListMessage> press;
    if (in.can_control) press = menu_action(Message::QuickAction{6, level});
    column.add(choice_entry(translate_or_key(level == 1 ? "common.enabled" : "common.disabled"),
                            current ? ui::selected_button_style : ui::ghost_button_style,
                            std::move(press)));
  }
  return context_menu_panel(std::move(column).spacing(2).width(Length::fixed(100)));
}

Element priority_panel(const ProcessContextMenuInput& in) {
  Column column;
  for (std::uint8_t kind = 0; kind < 6; ++kind) {
    Element content =
        Row(elements(label(kKindKeys[kind]),
                     Container(ui::ui_icon("icons/chevron-right.svg")).width(Length::fixed(18))))
            .spacing(8)
            .align_items(Alignment::Center);
    ui::AnimatedButton button(std::move(content));
    std::move(button)
        .width(Length::fill())
        .style(in.state.context_submenu == kind ? ui::selected_button_style : ui::ghost_button_style)
        .on_press(send_process_list(Message::SetContextSubmenu{kind}));
    column.add(MouseArea(Container(std::move(button).into_element())
                             .id(WidgetId{"process_list.menu." + std::string(kKindKeys[kind])})
                             .width(Length::fill()))
                   .on_enter(process_list_message(Message::SetContextSubmenu{kind})));
  }
  return context_menu_panel(std::move(column).spacing(2).width(Length::fixed(210)));
}

Element levels_panel(const ProcessContextMenuInput& in, std::uint8_t kind) {
  Column column;
  const auto& current = in.state.current_values;
  for (const ui::PriorityChoice& choice : ui::priority_choice_options(
           static_cast<PriorityFeature>(kind), in.settings.advanced.expose_all_priority_values)) {
    if (choice.value == 0) continue;
    const bool selected = std::find(current.begin(), current.end(), choice) != current.end();
    ui::AnimatedButton button(
        Text(ui::fmt_priority_choice(choice)).line_height(1.3f * 14).width(Length::fill()));
    std::move(button).width(Length::fill()).style([selected, choice](const ui::Theme& theme,
                                                                     ButtonStatus status) {
      return ui::priority_option_style(theme, status, status == ButtonStatus::Hovered ? 1.0f : 0.0f,
                                       selected, ui::priority_choice_color(choice, theme));
    });
    if (in.can_control)
      std::move(button).on_press(ui::send(menu_action(Message::QuickAction{kind, choice.value})));
    column.add(std::move(button).into_element());
  }
  Element list = Scrollable(std::move(column).spacing(2).width(Length::fill()))
                     .scrollbar(10, 10, 0)
                     .width(Length::fixed(kind == 5 ? 100.0f : 160.0f));
  return context_menu_panel(Column(elements(std::move(list))));
}

// The menu above the page: laid out and drawn in the window's overlay pass, where it gets the
// pointer before any layer of the page or window does.
class ContextMenuOverlay final : public Overlay {
 public:
  ContextMenuOverlay(Element& menu, Tree& tree, Point at, Rectangle visible)
      : menu_(menu), tree_(tree), at_(at), visible_(visible) {}

  Node layout(TextMeasurer& text, Size window) override {
    Node node = menu_.widget().layout(tree_, text, Limits{{0, 0}, window});
    node.move_to(context_menu_offset(at_, node.size(), visible_));
    return node;
  }
  void draw(Renderer& renderer, Layout layout, Cursor cursor) const override {
    menu_.widget().draw(tree_, renderer, layout, cursor, layout.bounds());
  }
  void operate(Layout layout, Operation& operation) override {
    menu_.widget().operate(tree_, layout, operation);
  }
  void update(const Event& event, Layout layout, Cursor cursor, Shell& shell) override {
    menu_.widget().update(tree_, event, layout, cursor, shell, visible_);
  }
  MouseCursor mouse_interaction(Layout layout, Cursor cursor) const override {
    return menu_.widget().mouse_interaction(tree_, layout, cursor, visible_);
  }
  std::unique_ptr<Overlay> overlay(Layout layout, TextMeasurer& text) override {
    return menu_.widget().overlay(tree_, layout, text, visible_, {});
  }

 private:
  Element& menu_;
  Tree& tree_;
  Point at_;
  Rectangle visible_;
};

class ContextMenuLayer final : public Widget {
 public:
  ContextMenuLayer(Element menu, Point at) : menu_(std::move(menu)), at_(at) {}
  LengthSize size() const override { return {Length::fill(), Length::fill()}; }
  Node layout(Tree&, TextMeasurer&, const Limits& limits) override {
    return Node(limits.resolve(Length::fill(), Length::fill(), {}));
  }
  void draw(const Tree&, Renderer&, Layout, Cursor, const Rectangle&) const override {}
  std::vector<Tree> children() const override {
    std::vector<Tree> trees;
    trees.emplace_back(menu_);
    return trees;
  }
  void diff(Tree& tree) const override {
    if (tree.children.empty()) {
      tree.children.emplace_back(menu_);
    } else {
      tree.children.resize(1);
      tree.children[0].diff(menu_);
    }
  }
  std::unique_ptr<Overlay> overlay(Tree& tree, Layout layout, TextMeasurer&,
                                   const Rectangle& viewport, Vector translation) override {
    const Rectangle page = layout.bounds().translated(translation).intersection(viewport);
    const Rectangle origin = layout.bounds().translated(translation);
    return std::make_unique<ContextMenuOverlay>(
        menu_, tree.children[0], Point{origin.x + at_.x, origin.y + at_.y}, page);
  }

 private:
  Element menu_;
  Point at_;
};

}  // namespace

Point context_menu_offset(Point at, Size menu, Rectangle visible) {
  auto axis = [](float p, float origin, float extent, float size) {
    const float d = std::max(0.0f, p - origin);
    const float room = std::max(0.0f, extent - size);
    return origin + std::min(d, room);
  };
  return {axis(at.x, visible.x, visible.width, menu.width),
          axis(at.y, visible.y, visible.height, menu.height)};
}

ButtonAppearance process_action_button_style(std::string_view key, const ui::Theme& theme,
                                             ButtonStatus status) {
  ButtonAppearance look = ui::ghost_button_style(theme, status);
  if (status == ButtonStatus::Disabled) return look;
  if (key == "process_list.stop_process" || key == "process_list.stop_process_tree") {
    look.text_color = theme.palette.danger;
  } else if (key == "process_list.suspend_process") {
    look.text_color = theme.extended.warning.strong.color;
  } else if (key == "process_list.resume_process") {
    look.text_color = ui::theme_pair_color(theme, 0x70B7FF, 0x0067B0);
  }
  return look;
}

Element process_context_menu(const ProcessContextMenuInput& in) {
  Row panels;
  panels.add(main_panel(in));
  const std::uint8_t open = in.state.context_submenu;
  if (open == kEfficiencySubmenu) panels.add(efficiency_panel(in));
  if (open <= 5 || open == kPrioritySubmenu || open == 9) panels.add(priority_panel(in));
  if (open <= 5) panels.add(levels_panel(in, open));
  return Container(std::move(panels).spacing(2).align_items(Alignment::Start))
      .id(WidgetId{"process_list.context_menu"});
}

Element context_menu_layer(Element menu, Point at) { return ContextMenuLayer(std::move(menu), at); }

}  // namespace quellmark
