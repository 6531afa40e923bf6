#pragma once

// A single-line text field: UTF-8 value, caret and selection at cluster boundaries, editing keys,
// the clipboard, horizontal scrolling, a blinking caret and the input method's caret position.

#include <algorithm>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/controls.h"
#include "toolkit/text.h"
#include "toolkit/theme.h"
#include "toolkit/widget.h"

namespace quellmark::toolkit {

// --- UTF-16 mapping, for the system's clipboard and input method, which count UTF-16 units.

std::size_t utf16_length(std::string_view utf8);
// The UTF-16 offset of a byte offset (rounded down to the code point it falls in).
std::size_t utf16_offset_of(std::string_view utf8, std::size_t byte);
// The byte offset of a UTF-16 offset; one inside a surrogate pair rounds down to the pair.
std::size_t byte_offset_of_utf16(std::string_view utf8, std::size_t units);

enum class TextInputStatus : std::uint8_t { Active, Hovered, Focused, Disabled };

struct TextInputAppearance {
  Color background;
  Border border;
  Color icon;
  Color placeholder;
  Color value;
  Color selection;
};

using TextInputStyleFn = std::function<TextInputAppearance(const Theme&, TextInputStatus)>;
TextInputAppearance text_input_default(const Theme& theme, TextInputStatus status);

class TextInput final : public Widget {
 public:
  static constexpr auto kBlinkInterval = std::chrono::milliseconds(500);

  // The field holds and lays out at most kMaxLaidOutCharacters characters: a longer value is
  // held as its bounded_text, and typing or pasting stops at the bound (or max_characters).
  TextInput(std::string placeholder, std::string value)
      : placeholder_(bounded_text(placeholder)),
        value_(value.size() <= kMaxLaidOutCharacters ? std::move(value) : bounded_text(value)) {}
  QUELLMARK_TOOLKIT_SETTER(TextInput, id, id_, WidgetId)
  // Called with the whole new value after every edit; without it the field is read-only.
  template <class F>
  TextInput&& on_input(F make) && {
    on_input_ = [f = std::move(make)](std::string v) { return AnyMessage(f(std::move(v))); };
    return std::move(*this);
  }
  template <class M>
  TextInput&& on_submit(M message) && {
    on_submit_ = [m = std::move(message)] { return AnyMessage(m); };
    return std::move(*this);
  }
  // Told whenever the field gains or loses the focus.
  template <class F>
  TextInput&& on_focus_change(F make) && {
    on_focus_ = [f = std::move(make)](bool focused) { return AnyMessage(f(focused)); };
    return std::move(*this);
  }
  // Typing and pasting stop at this many characters (at most kMaxLaidOutCharacters).
  TextInput&& max_characters(std::size_t characters) && {
    max_characters_ = std::min(characters, kMaxLaidOutCharacters);
    return std::move(*this);
  }
  QUELLMARK_TOOLKIT_SETTER(TextInput, width, width_, Length)
  QUELLMARK_TOOLKIT_SETTER(TextInput, padding, padding_, Padding)
  QUELLMARK_TOOLKIT_SETTER(TextInput, style, style_, TextInputStyleFn)
  TextInput&& size(float pixels) && {
    text_style_ = default_text_style(pixels);
    text_style_.weight = 400;
    return std::move(*this);
  }

  bool read_only() const { return !on_input_; }
  const std::string& value() const { return value_; }

  LengthSize size() const override { return {width_, Length::shrink()}; }
  Node layout(Tree& tree, TextMeasurer& text, const Limits& limits) override;
  void draw(const Tree& tree, Renderer& renderer, Layout layout, Cursor cursor,
            const Rectangle& viewport) const override;
  Tag tag() const override;
  TreeState state() const override;
  void operate(Tree& tree, Layout layout, Operation& operation) override;
  void update(Tree& tree, const Event& event, Layout layout, Cursor cursor, Shell& shell,
              const Rectangle& viewport) override;
  MouseCursor mouse_interaction(const Tree& tree, Layout layout, Cursor cursor,
                                const Rectangle& viewport) const override;

 private:
  std::string placeholder_;
  std::string value_;
  std::optional<WidgetId> id_;
  std::function<AnyMessage(std::string)> on_input_;
  std::function<AnyMessage()> on_submit_;
  std::function<AnyMessage(bool)> on_focus_;
  std::size_t max_characters_ = kMaxLaidOutCharacters;
  Length width_ = Length::fill();
  Padding padding_ = Padding::symmetric(5, 8);
  TextStyle text_style_ = [] {
    TextStyle s = default_text_style();
    s.weight = 400;
    return s;
  }();
  TextInputStyleFn style_ = text_input_default;
};

// The caret and selection of a text input, by byte offsets into its value. Exposed so views and
// tests can read where the caret stands.
struct TextInputCaret {
  std::size_t anchor = 0;  // where the selection started
  std::size_t head = 0;    // where the caret is
  std::size_t start() const { return std::min(anchor, head); }
  std::size_t end() const { return std::max(anchor, head); }
  bool collapsed() const { return anchor == head; }
};

// The caret of the focused or last-used text input in a tree node, if the node is one.
std::optional<TextInputCaret> text_input_caret(const Tree& tree);
bool text_input_focused(const Tree& tree);

}  // namespace quellmark::toolkit
