/*
 * Builds the window's layers: the main content at the bottom and at most one layer above it.
 * root_view copies what the dialog needs out of the application state into a small model, and
 * compose_root_view picks the layer from that model: the exit or status dialog first, otherwise a
 * press catcher while a row's menu is open. The dialog's buttons and the press catcher change no
 * state themselves; they publish messages.
 */
#include "ui/root_view.h"

#include "toolkit/controls.h"
#include "toolkit/renderer.h"
#include "toolkit/widgets.h"
#include "ui/app.h"
#include "ui/frame.h"
#include "ui/strings/strings.h"
#include "ui/widgets/animated.h"
#include "ui/widgets/styles.h"

namespace quellmark {

using namespace toolkit;

namespace {

constexpr float kDialogPadding = 16;
constexpr float kCardMaxWidth = 640;

// A press of the left, right or middle button anywhere on it publishes the message and goes no
// further; everything else passes.
class PressLayer final : public Widget {
 public:
  explicit PressLayer(AppMessage message) : message_(std::move(message)) {}
  LengthSize size() const override { return {Length::fill(), Length::fill()}; }
  Node layout(Tree&, TextMeasurer&, const Limits& limits) override {
    return Node(limits.resolve(Length::fill(), Length::fill(), {}));
  }
  void draw(const Tree&, Renderer&, Layout, Cursor, const Rectangle&) const override {}
  void update(Tree&, const Event& event, Layout layout, Cursor cursor, Shell& shell,
              const Rectangle&) override {
    const auto* pressed = std::get_if<ButtonPressed>(&event);
    // A press that another widget has already captured is left alone, so this layer adds no second
    // message to it.
    if (pressed == nullptr || !cursor.is_over(layout.bounds()) || shell.is_event_captured())
      return;
    if (pressed->button != MouseButton::Left && pressed->button != MouseButton::Right &&
        pressed->button != MouseButton::Middle) {
      return;
    }
    shell.publish(AnyMessage(message_));
    shell.capture_event();
  }

 private:
  AppMessage message_;
};

using ButtonLookRule = ui::AnimatedButton && (ui::AnimatedButton::*)() &&;

// The dialog's buttons fade on hover in the secondary, primary or danger look.
Element dialog_button(std::string_view label_key, ButtonLookRule look, AppMessage message) {
  ui::AnimatedButton button(Text(translate_or_key(label_key)));
  (std::move(button).*look)().padding(5, 12).on_press(ui::send(std::move(message)));
  return Container(std::move(button).into_element())
      .id(WidgetId{exit_prompt_button_id(label_key)});
}

// Three states share this column. While exiting there is a heading alone, with no way back. While
// an exit is pending, the question, any status and the choices show. Otherwise the dialog reports
// a status under the error heading, with a single button to dismiss it.
Element dialog_column(const RootViewModel& model) {
  Column column;
  column.add(Text(translate_or_key(model.exiting        ? "exit_prompt.exiting"
                                   : model.exit_pending ? "exit_prompt.title"
                                                        : "common.error"))
                 .family("Segoe UI")
                 .weight(600)
                 .size(24));
  if (model.exit_pending && !model.exiting) {
    column.add(Text(translate_or_key(model.unsaved_changes ? "exit_prompt.unsaved"
                                                           : "exit_prompt.message"))
                   .width(Length::fill()));
  }
  // A save that failed from the exit prompt leaves its reason here, beneath the question, with the
  // choices still offered.
  if (!model.exiting && !model.status.empty())
    column.add(Text(model.status).width(Length::fill()));
  if (!model.exiting) {
    Row buttons;
    buttons.add(Space::with_width(Length::fill()));
    if (model.exit_pending) {
      buttons.add(
          dialog_button("common.cancel", &ui::AnimatedButton::secondary, msg::CancelExit{}));
      // Both cases can leave through ExitWithoutSaving; the unsaved case adds Save, which goes on
      // to the exit because exit_pending is still set.
      if (model.unsaved_changes) {
        buttons.add(
            dialog_button("exit_prompt.save_and_exit", &ui::AnimatedButton::primary, msg::Save{}));
        buttons.add(dialog_button("exit_prompt.without_saving", &ui::AnimatedButton::danger,
                                  msg::ExitWithoutSaving{}));
      } else {
        buttons.add(
            dialog_button("tray.exit", &ui::AnimatedButton::danger, msg::ExitWithoutSaving{}));
      }
    } else {
      buttons.add(
          dialog_button("common.done", &ui::AnimatedButton::secondary, msg::DismissStatus{}));
    }
    column.add(std::move(buttons).spacing(8).width(Length::fill()));
  }
  return std::move(column).spacing(16).width(Length::fill());
}

// Neither the backdrop nor the card carries a message, so a press beside the card does not dismiss
// the dialog; its buttons do.
Element modal_layer(const RootViewModel& model) {
  Element backdrop = Container(Space(Length::fill(), Length::fill()))
                         .width(Length::fill())
                         .height(Length::fill())
                         .style(ContainerStyle{Color{0, 0, 0, 0.45f}, {}, std::nullopt});
  Element card = Container(dialog_column(model))
                     .id(WidgetId{kExitPromptCardId})
                     .padding(Padding::all(kDialogPadding))
                     .width(Length::fill())
                     .max_width(kCardMaxWidth)
                     .themed(ui::panel_style);
  // The padding keeps the card off the window's edges: at 500 wide it gets at most 500 - 2 * 16 =
  // 468, while at 1000 the cap of 640 applies.
  Element frame = Container(Opaque(std::move(card)))
                      .width(Length::fill())
                      .height(Length::fill())
                      .padding(Padding::all(kDialogPadding))
                      .center();
  return Opaque(Stack(elements(Opaque(std::move(backdrop)), std::move(frame))));
}

}  // namespace

// The label key keeps the ids apart: "common.cancel" gives "exit_prompt.button.common.cancel".
std::string exit_prompt_button_id(std::string_view label_key) {
  return "exit_prompt.button." + std::string(label_key);
}

Element page_stand_in(Page page) {
  return Container(Text(translate_or_key(page_label_key(page))).size(20))
      .width(Length::fill())
      .height(Length::fill())
      .padding(Padding::all(24));
}

Element compose_root_view(Element main_content, const RootViewModel& model) {
  std::vector<Element> layers;
  layers.push_back(std::move(main_content));
  // `exiting` is not tested here, because request_exit sets exit_pending along with it; that keeps
  // the dialog up after the status is cleared.
  if (model.exit_pending || !model.status.empty()) {
    layers.push_back(modal_layer(model));
  } else if (model.row_menu_open) {
    layers.push_back(PressLayer(msg::ProcessList{{ProcessListMessage::CloseDetails{}}}));
  }
  return Stack(std::move(layers)).width(Length::fill()).height(Length::fill());
}

Element root_view(const AppState& state) {
  RootViewModel model;
  model.exit_pending = state.exit_pending;
  model.exiting = state.exiting;
  model.status = state.status;
  model.unsaved_changes = state.exit_prompt_unsaved;
  // A menu position without a selected row, or one left on a page no longer shown, must not put
  // the press catcher over the window.
  model.row_menu_open = state.current_page == Page::ProcessList &&
                        state.process_list_page.context_menu_at.has_value() &&
                        state.process_list_page.selection.has_value();
  // The closure keeps a reference to the state, which must outlive the returned element.
  return compose_root_view(
      Responsive([&state](Size offered) { return app_view(state, offered.width); }).stable(true),
      model);
}

}  // namespace quellmark
