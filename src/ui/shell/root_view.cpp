#include "ui/shell/root_view.h"

#include "core/message_text.h"

#include "toolkit/controls.h"
#include "toolkit/renderer.h"
#include "toolkit/widgets.h"
#include "ui/app/app.h"
#include "ui/app/watchdog_notice.h"
#include "ui/shell/frame.h"
#include "ui/strings/strings.h"
#include "ui/widgets/animated.h"
#include "ui/widgets/styles.h"

namespace quellmark {

using namespace toolkit;

namespace {

constexpr float kDialogPadding = 16;
constexpr float kCardMaxWidth = 640;

// A dialog's message shows at most this much: even in wide characters it then fits a window of
// the minimum size, and the text layout never sees a huge run. The full text is in the log.
constexpr std::size_t kDialogTextCharacters = 600;
// A word longer than this gets break opportunities every so many characters; no chunk is wider
// than the card even in wide characters.
constexpr std::size_t kLongWordCharacters = 24;
constexpr std::string_view kZeroWidthSpace = "\u200B";

bool is_word_end(unsigned char byte) { return byte == ' ' || byte == '\n' || byte == '\t'; }

// Marks that attach to the character before them: a break there would tear them off.
bool attaches_to_previous(std::string_view text, std::size_t i) {
  const auto b0 = static_cast<unsigned char>(text[i]);
  if (b0 < 0xCC || i + 1 >= text.size()) return false;
  const auto b1 = static_cast<unsigned char>(text[i + 1]);
  if (b0 <= 0xCD) return true;  // U+0300 to U+036F
  if (b0 == 0xE2 && i + 2 < text.size()) {
    const auto b2 = static_cast<unsigned char>(text[i + 2]);
    if (b1 == 0x80 && b2 == 0x8D) return true;  // zero-width joiner
    if (b1 == 0x83 && b2 >= 0x90) return true;  // U+20D0 to U+20FF
  }
  return b0 == 0xEF && b1 == 0xB8;  // variation selectors and half marks, U+FE00 to U+FE3F
}

// The message as the dialog lays it out: bounded, with break opportunities inside long words so
// that a word wraps inside the card instead of running past its edge.
std::string dialog_text(std::string_view message) {
  const std::string shown = shorten_for_message(message, kDialogTextCharacters);
  std::string out;
  out.reserve(shown.size() + shown.size() / 8);
  std::size_t run = 0;  // characters since the last break opportunity
  for (std::size_t i = 0; i < shown.size(); ++i) {
    const auto byte = static_cast<unsigned char>(shown[i]);
    const bool starts_character = (byte & 0xC0) != 0x80;
    if (starts_character) {
      if (is_word_end(byte)) {
        run = 0;
      } else if (run >= kLongWordCharacters && !attaches_to_previous(shown, i)) {
        out += kZeroWidthSpace;
        run = 0;
      }
      if (!is_word_end(byte)) ++run;
    }
    out += shown[i];
  }
  return out;
}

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

struct DialogButton {
  std::string_view label_key;
  ButtonLookRule look;
  AppMessage message;
};

// The dialog's buttons, left to right, and what Enter and Escape press: the default button and
// the cancel one. While the program exits there is nothing to press.
struct DialogChoices {
  std::vector<DialogButton> buttons;
  std::optional<AppMessage> enter;
  std::optional<AppMessage> escape;
};

DialogChoices dialog_choices(const RootViewModel& model) {
  DialogChoices choices;
  if (model.exiting) return choices;
  if (!model.exit_pending) {
    choices.buttons.push_back({"common.done", &ui::AnimatedButton::secondary, msg::DismissStatus{}});
    choices.enter = msg::DismissStatus{};
    choices.escape = msg::DismissStatus{};
    return choices;
  }
  choices.buttons.push_back({"common.cancel", &ui::AnimatedButton::secondary, msg::CancelExit{}});
  choices.escape = msg::CancelExit{};
  if (model.unsaved_changes) {
    // Enter keeps the changes: a key pressed in haste must not throw them away.
    choices.buttons.push_back({"exit_prompt.save_and_exit", &ui::AnimatedButton::primary, msg::Save{}});
    choices.buttons.push_back(
        {"exit_prompt.without_saving", &ui::AnimatedButton::danger, msg::ExitWithoutSaving{}});
    choices.enter = msg::Save{};
  } else {
    choices.buttons.push_back({"tray.exit", &ui::AnimatedButton::danger, msg::ExitWithoutSaving{}});
    choices.enter = msg::ExitWithoutSaving{};
  }
  return choices;
}

// A dialog takes the keyboard while it shows, as a Windows modal does: Enter and Escape press
// its default and cancel buttons, and no key reaches the window below (a field focused there
// would otherwise go on taking typed text unseen).
class DialogKeys final : public Wrapper {
 public:
  DialogKeys(Element content, std::optional<AppMessage> enter, std::optional<AppMessage> escape)
      : Wrapper(std::move(content)), enter_(std::move(enter)), escape_(std::move(escape)) {}
  void update(Tree& tree, const Event& event, Layout layout, Cursor cursor, Shell& shell,
              const Rectangle& viewport) override {
    Wrapper::update(tree, event, layout, cursor, shell, viewport);
    if (shell.is_event_captured()) return;
    const auto* pressed = std::get_if<KeyPressed>(&event);
    if (pressed == nullptr && !std::holds_alternative<KeyReleased>(event)) return;
    shell.capture_event();
    if (pressed == nullptr) return;
    const Modifiers& held = pressed->modifiers;
    if (held.control || held.alt || held.logo) return;
    const std::optional<AppMessage>* press = nullptr;
    if (pressed->key.is(NamedKey::Enter)) press = &enter_;
    if (pressed->key.is(NamedKey::Escape)) press = &escape_;
    if (press != nullptr && press->has_value()) shell.publish(AnyMessage(**press));
  }

 private:
  std::optional<AppMessage> enter_;
  std::optional<AppMessage> escape_;
};

// The dialog's buttons fade on hover in the secondary, primary or danger look.
Element dialog_button(const DialogButton& choice) {
  ui::AnimatedButton button(Text(translate_or_key(choice.label_key)));
  (std::move(button).*choice.look)().padding(5, 12).on_press(ui::send(choice.message));
  return Container(std::move(button).into_element())
      .id(WidgetId{exit_prompt_button_id(choice.label_key)});
}

Element dialog_column(const RootViewModel& model, const DialogChoices& choices) {
  Column column;
  const std::string_view title = model.exiting        ? "exit_prompt.exiting"
                                 : model.exit_pending ? "exit_prompt.title"
                                                      : std::string_view(model.status_title_key);
  column.add(Text(translate_or_key(title))
                 .family("Segoe UI")
                 .weight(600)
                 .size(24));
  if (model.exit_pending && !model.exiting) {
    column.add(Text(translate_or_key(model.unsaved_changes ? "exit_prompt.unsaved"
                                                           : "exit_prompt.message"))
                   .width(Length::fill()));
  }
  if (!model.exiting && !model.status.empty())
    column.add(Text(dialog_text(model.status)).width(Length::fill()));
  if (!choices.buttons.empty()) {
    Row buttons;
    buttons.add(Space::with_width(Length::fill()));
    for (const DialogButton& choice : choices.buttons) buttons.add(dialog_button(choice));
    column.add(std::move(buttons).spacing(8).width(Length::fill()));
  }
  return std::move(column).spacing(16).width(Length::fill());
}

Element modal_layer(const RootViewModel& model) {
  DialogChoices choices = dialog_choices(model);
  Element backdrop = Container(Space(Length::fill(), Length::fill()))
                         .width(Length::fill())
                         .height(Length::fill())
                         .style(ContainerStyle{Color{0, 0, 0, 0.45f}, {}, std::nullopt});
  Element card = Container(dialog_column(model, choices))
                     .id(WidgetId{kExitPromptCardId})
                     .padding(Padding::all(kDialogPadding))
                     .width(Length::fill())
                     .max_width(kCardMaxWidth)
                     .themed(ui::panel_style);
  Element frame = Container(Opaque(std::move(card)))
                      .width(Length::fill())
                      .height(Length::fill())
                      .padding(Padding::all(kDialogPadding))
                      .center();
  return DialogKeys(Opaque(Stack(elements(Opaque(std::move(backdrop)), std::move(frame)))),
                    std::move(choices.enter), std::move(choices.escape));
}

}  // namespace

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
  const bool modal = model.exit_pending || !model.status.empty();
  if (modal) {
    layers.push_back(modal_layer(model));
  } else if (model.row_menu_open) {
    layers.push_back(PressLayer(msg::ProcessList{{ProcessListMessage::CloseDetails{}}}));
  }
  // Under a dialog the page's tips and menus stay beneath it.
  return Stack(std::move(layers))
      .width(Length::fill())
      .height(Length::fill())
      .top_overlays_only(modal);
}

Element root_view(const AppState& state) {
  RootViewModel model;
  model.exit_pending = state.exit_pending;
  model.exiting = state.exiting;
  model.status = state.status;
  model.status_title_key = status_title_key(state);
  model.unsaved_changes = state.exit_prompt_unsaved;
  model.row_menu_open = state.current_page == Page::ProcessList &&
                        state.process_list_page.context_menu_at.has_value() &&
                        state.process_list_page.selection.has_value();
  return compose_root_view(
      Responsive([&state](Size offered) { return app_view(state, offered.width); }).stable(true),
      model);
}

}  // namespace quellmark
