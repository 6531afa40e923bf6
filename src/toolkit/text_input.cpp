/*
 * Keeps a one-line text field working through passes that share one TextInputState held in the
 * widget tree. layout turns the value into caret stops, each a byte offset paired with an x
 * position, then fits caret and scroll to them. draw and update read those stops to place the
 * selection, find what the pointer hit and step the caret, so a changed value needs a layout
 * before positions match it again. update turns events into caret moves and edits, and an edit
 * publishes the whole new value through on_input_. The UTF-16 helpers at the top work on plain
 * strings and touch none of that state.
 */
#include "toolkit/text_input.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "toolkit/clipboard.h"
#include "toolkit/text.h"
#include "toolkit/unicode.h"

namespace quellmark::toolkit {

// --- UTF-16 mapping

namespace {

// Continuation bytes have the bit form 10xxxxxx: 0xA9 masks to 0x80 and matches, while the lead
// byte 0xC3 masks to 0xC0 and does not.
bool is_continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Length of the UTF-8 sequence starting with `c`; invalid lead bytes count as one.
std::size_t sequence_length(unsigned char c) {
  if (c >= 0xF0 && c <= 0xF4) return 4;
  if (c >= 0xE0) return 3;
  // 0xC0 and 0xC1 could only begin overlong forms, so they drop through to one, as ASCII and stray
  // continuation bytes do.
  if (c >= 0xC2 && c < 0xE0) return 2;
  return 1;
}

// Walks code points: calls `step(byte, units)` with each start and its UTF-16 length; stops
// when `step` returns false.
template <class F>
void walk(std::string_view s, F step) {
  std::size_t i = 0;
  while (i < s.size()) {
    std::size_t n = sequence_length(static_cast<unsigned char>(s[i]));
    // A sequence cut off by the end of the string is stepped over one byte at a time, which also
    // keeps s[i + k] below in range.
    if (i + n > s.size()) n = 1;
    for (std::size_t k = 1; k < n; ++k) {
      // A lead byte without its continuation bytes counts alone, so the bytes after it are still
      // visited: E2 41 42 makes three steps of one byte.
      if (!is_continuation(static_cast<unsigned char>(s[i + k]))) {
        n = 1;
        break;
      }
    }
    // Only four-byte sequences hold code points above U+FFFF, the ones UTF-16 writes as a
    // surrogate pair of two units.
    if (!step(i, n, n == 4 ? 2u : 1u)) return;
    i += n;
  }
}

}  // namespace

std::size_t utf16_length(std::string_view utf8) {
  std::size_t units = 0;
  walk(utf8, [&](std::size_t, std::size_t, std::size_t u) {
    units += u;
    return true;
  });
  return units;
}

// Counts the code points that end at or before `byte`. For C3 A9 61 ("éa"), byte 1 gives 0, byte 2
// gives 1, and anything from 3 up gives 2.
std::size_t utf16_offset_of(std::string_view utf8, std::size_t byte) {
  std::size_t units = 0;
  walk(utf8, [&](std::size_t at, std::size_t n, std::size_t u) {
    if (at + n > byte) return false;
    units += u;
    return true;
  });
  return units;
}

std::size_t byte_offset_of_utf16(std::string_view utf8, std::size_t units) {
  std::size_t result = 0, seen = 0;
  bool done = false;
  walk(utf8, [&](std::size_t at, std::size_t n, std::size_t u) {
    // Stops at the first code point that would pass `units`. In "a" plus an emoji (1 + 4 bytes, 1
    // + 2 units), 2 units gives byte 1 and 3 units gives byte 5; a larger count gives the whole
    // length.
    if (seen + u > units) {
      result = at;
      done = true;
      return false;
    }
    seen += u;
    result = at + n;
    return true;
  });
  return done ? result : std::min(result, utf8.size());
}

// --- Style

TextInputAppearance text_input_default(const Theme& theme, TextInputStatus status) {
  const auto& e = theme.extended;
  TextInputAppearance a;
  a.background = e.background.weak.color;
  a.border = Border{e.background.strong.color, 1, Radius::all(4)};
  a.icon = e.background.weak.text;
  a.placeholder = e.secondary.base.color;
  a.value = e.background.base.text;
  a.selection = e.primary.weak.color;
  // The look filled in above is the Active one; the other cases change a single colour of it.
  switch (status) {
    case TextInputStatus::Active:
      break;
    case TextInputStatus::Hovered:
      a.border.color = e.background.base.text;
      break;
    case TextInputStatus::Focused:
      a.border.color = e.primary.strong.color;
      break;
    case TextInputStatus::Disabled:
      a.value = e.secondary.base.color;
      break;
  }
  return a;
}

// --- State

namespace {

struct TextInputState final : FocusableState {
  bool focused = false;
  // What on_focus_ was last told. focus() and unfocus() have no Shell to publish through, so
  // update compares this with `focused` and sends the missing message.
  bool reported_focus = false;
  TextInputCaret caret;
  float scroll = 0;
  bool dragging = false;
  bool hovered = false;
  // As Windows carets do, the caret shows and blinks only while the window has the focus.
  bool window_focused = true;
  Instant caret_shown_at{};  // blinking restarts here
  // The time of the latest event. draw and focus() are given no clock and read this instead.
  Instant now{};
  std::optional<Instant> last_click;
  Point last_click_at;
  int clicks = 0;
  Modifiers modifiers;  // as last seen, for shift-clicks
  // Caret stops of the value last laid out: byte offsets and their x positions.
  std::string laid_out;
  // The value the field's own last edit made, until it is laid out.
  std::optional<std::string> edited;
  // `bytes` and `xs` run in parallel: index i in one belongs to index i in the other. Both start
  // with a 0 entry and are never empty, which the back() calls and the clamped lookups below
  // depend on; `bytes` is strictly ascending for the binary searches.
  std::vector<std::size_t> bytes{0};
  std::vector<float> xs{0};

  bool is_focused() const override { return focused; }
  void focus() override {
    // Gaining the focus puts the caret at the end of the text last laid out. A field that already
    // has it keeps its caret and selection.
    if (!focused) caret = {bytes.back(), bytes.back()};
    focused = true;
    caret_shown_at = now;
  }
  void unfocus() override {
    focused = false;
    dragging = false;
  }

  std::size_t index_of(std::size_t byte) const {
    // The first stop at or after `byte`, held to the last one. The clamp matters between an edit
    // and the next layout, when the caret may lie past the old stops: with stops {0, 1, 3}, byte 2
    // and byte 9 both give index 2.
    auto it = std::lower_bound(bytes.begin(), bytes.end(), byte);
    return static_cast<std::size_t>(std::min<std::ptrdiff_t>(
        it - bytes.begin(), static_cast<std::ptrdiff_t>(bytes.size()) - 1));
  }
  float x_of(std::size_t byte) const { return xs[index_of(byte)]; }
  // The last stop at or before `x` (the first stop when none is); the first at or after `x`
  // (the last when none is).
  std::size_t index_at_or_before(float x) const {
    std::size_t i = 0;
    while (i + 1 < xs.size() && xs[i + 1] <= x) ++i;
    return i;
  }
  std::size_t index_at_or_after(float x) const {
    std::size_t i = 0;
    while (i + 1 < xs.size() && xs[i] < x) ++i;
    return i;
  }
  std::size_t previous(std::size_t byte) const {
    // Strictly before `byte`, even when it is a stop itself: with stops {0, 1, 3}, 3 gives 1, 1
    // gives 0 and 0 stays 0.
    auto it = std::lower_bound(bytes.begin(), bytes.end(), byte);
    return it == bytes.begin() ? 0 : *(it - 1);
  }
  std::size_t next(std::size_t byte) const {
    // Strictly after `byte`, the mirror of previous(): with stops {0, 1, 3}, 1 gives 3, and 3
    // stays at 3.
    auto it = std::upper_bound(bytes.begin(), bytes.end(), byte);
    return it == bytes.end() ? bytes.back() : *it;
  }
  // The stop nearest to x, from the start of the text.
  std::size_t hit(float x) const {
    std::size_t best = 0;
    for (std::size_t i = 0; i < xs.size(); ++i) {
      // The strict comparison leaves a tie with the earlier stop: with stops at 0, 8 and 16, x =
      // 12 picks 8 and x = 13 picks 16.
      if (std::abs(xs[i] - x) < std::abs(xs[best] - x)) best = i;
    }
    return bytes[best];
  }
  // The stop at or after (`forward`) or at or before `byte`.
  std::size_t snap(std::size_t byte, bool forward) const {
    // A byte that is a stop comes back unchanged either way. Between stops 1 and 3, byte 2 goes to
    // 3 forward and to 1 backward.
    if (forward) {
      auto it = std::lower_bound(bytes.begin(), bytes.end(), byte);
      return it == bytes.end() ? bytes.back() : *it;
    }
    auto it = std::upper_bound(bytes.begin(), bytes.end(), byte);
    return it == bytes.begin() ? 0 : *(it - 1);
  }
};

bool is_word_byte(char c) {
  auto u = static_cast<unsigned char>(c);
  // Each byte of a multi-byte character is 0x80 or more, so non-ASCII text counts as word text and
  // a scan does not halt inside a character. The unsigned value is needed because isalnum is
  // undefined for negative ones.
  return u >= 0x80 || std::isalnum(u) || c == '_';
}

// Skips any gap first and then the word after it: in "ab  cd", 2 gives 6. word_start does the same
// leftward, so there 4 gives 0.
std::size_t word_end(const std::string& s, std::size_t at) {
  while (at < s.size() && !is_word_byte(s[at]))
    ++at;
  while (at < s.size() && is_word_byte(s[at]))
    ++at;
  return at;
}

std::size_t word_start(const std::string& s, std::size_t at) {
  while (at > 0 && !is_word_byte(s[at - 1]))
    --at;
  while (at > 0 && is_word_byte(s[at - 1]))
    --at;
  return at;
}

// Typed or pasted text as one line: line breaks and other control characters are dropped.
std::string single_line(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    auto u = static_cast<unsigned char>(c);
    // Works byte by byte without harming UTF-8, whose multi-byte sequences hold no byte below
    // 0x80. Nothing is put in place of what is dropped: "a\r\nb" becomes "ab".
    if (u < 0x20 || u == 0x7F) continue;
    out.push_back(c);
  }
  return out;
}

bool is_character(const Key& key, char lower) {
  // `lower` has to be a lowercase letter, since the key is lowered before comparing. Shortcuts
  // therefore also match with Shift or Caps Lock.
  const auto* c = std::get_if<std::string>(&key.value);
  return c != nullptr && c->size() == 1 &&
         std::tolower(static_cast<unsigned char>((*c)[0])) == lower;
}

float line_height(const TextStyle& style) { return style.line_height; }

// Values up to this wide are drawn whole; wider ones only around what shows.
constexpr float kWholeDrawnWidth = 2048;

std::size_t character_count(std::string_view text) {
  // Counts code points by their first bytes, so "é" as C3 A9 is one, while a cluster built from
  // several code points counts as several.
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    return !is_continuation(static_cast<unsigned char>(c));
  }));
}

}  // namespace

// The tag names the same type that state() creates; the unchecked get<TextInputState>() calls
// below rely on the two agreeing.
Tag TextInput::tag() const { return Tag::of<TextInputState>(); }
TreeState TextInput::state() const { return TreeState::of(TextInputState{}); }

std::optional<TextInputCaret> text_input_caret(const Tree& tree) {
  const auto* s = tree.state.get_if<TextInputState>();
  if (s == nullptr) return std::nullopt;
  return s->caret;
}

bool text_input_focused(const Tree& tree) {
  const auto* s = tree.state.get_if<TextInputState>();
  return s != nullptr && s->focused;
}

Node TextInput::layout(Tree& tree, TextMeasurer& text, const Limits& outer) {
  auto& state = tree.state.get<TextInputState>();
  if (state.laid_out != value_) {
    // A value put in from outside while the field has the focus (a path browsed for or picked)
    // leaves the caret at its end, where typing would have left it.
    const bool replaced = state.focused && state.edited != value_;
    // Used for one comparison only. When the application hands back exactly what was typed, the
    // caret set by the edit stands; when it hands back something else, such as an uppercased copy,
    // the caret goes to the end.
    state.edited.reset();
    std::vector<std::size_t> offsets;
    std::vector<float> positions = text.cluster_positions(value_, text_style_, &offsets);
    // The start of the text is a stop at x = 0 even for an empty value, so the loop begins with
    // the second measured position.
    state.bytes.assign(1, 0);
    state.xs.assign(1, 0);
    // Caret stops are cluster starts that also start a code point.
    for (std::size_t i = 1; i < offsets.size() && i < positions.size(); ++i) {
      std::size_t b = std::min(offsets[i], value_.size());
      // Drops repeated or backward offsets, keeping `bytes` strictly ascending for the binary
      // searches.
      if (b <= state.bytes.back()) continue;
      // An offset inside a code point would let an edit cut a character in half.
      if (b < value_.size() && is_continuation(static_cast<unsigned char>(value_[b]))) continue;
      state.bytes.push_back(b);
      state.xs.push_back(positions[i]);
    }
    // The end of the value must be the last stop: End, select-all and focus() place the caret
    // there. Its x is measured without a width bound, as one unwrapped line.
    if (state.bytes.back() != value_.size()) {
      state.bytes.push_back(value_.size());
      state.xs.push_back(text.measure(value_, text_style_, INFINITY, TextWrap::None).width);
    }
    state.laid_out = value_;
    if (replaced) state.caret = {value_.size(), value_.size()};
  }
  // A value replaced from outside may have left the caret beyond its end or inside a cluster.
  state.caret.anchor = state.snap(std::min(state.caret.anchor, value_.size()), false);
  state.caret.head = state.snap(std::min(state.caret.head, value_.size()), false);

  Limits limits = outer.width(width_);
  float height = line_height(text_style_) + padding_.vertical();
  Size size = limits.resolve(width_, Length::shrink(), {padding_.horizontal() + 100, height});
  size.height = std::max(size.height, height);

  // Keep the caret in view.
  float visible = std::max(size.width - padding_.horizontal(), 1.0f);
  float caret_x = state.x_of(state.caret.head);
  // The caret is one unit wide, hence the 1: with 100 visible and the caret at 250, scroll becomes
  // 151 and the caret lands at 99, just inside the right edge.
  if (caret_x - state.scroll > visible - 1) state.scroll = caret_x - visible + 1;
  if (caret_x < state.scroll) state.scroll = caret_x;
  // Pulls the text back after it shrinks, so no empty room is left on the right. A value 80 wide
  // in 100 visible gives an upper limit of 0.
  state.scroll = std::clamp(state.scroll, 0.0f, std::max(state.xs.back() - visible + 1, 0.0f));
  return Node(size);
}

void TextInput::draw(const Tree& tree, Renderer& renderer, Layout layout, Cursor cursor,
                     const Rectangle& viewport) const {
  const auto& state = tree.state.get<TextInputState>();
  Rectangle bounds = layout.bounds();
  if (!bounds.intersects(viewport)) return;
  // Read-only is tested first, so such a field keeps the Disabled look even with the focus, though
  // its text can still be selected and copied.
  TextInputStatus status = read_only()              ? TextInputStatus::Disabled
                           : state.focused          ? TextInputStatus::Focused
                           : cursor.is_over(bounds) ? TextInputStatus::Hovered
                                                    : TextInputStatus::Active;
  TextInputAppearance a = style_(current_theme(), status);
  renderer.fill_quad(Quad{bounds, a.background, a.border});

  Rectangle area = bounds.shrunk(padding_);
  Rectangle clip = area.intersection(viewport);
  // Has to return before push_clip, or the pop_clip at the end would have to be matched here too.
  if (clip.width <= 0 || clip.height <= 0) return;
  renderer.push_clip(clip);
  const float lh = line_height(text_style_);
  const float top = area.y + (area.height - lh) / 2;
  // Where the text's x = 0 falls on screen. Adding a stop's x gives its screen position; local_x
  // in update is the inverse.
  const float origin = area.x - state.scroll;
  // Filled before the text is drawn, so the glyphs lie on top of the selection colour.
  if (state.focused && !state.caret.collapsed()) {
    float x0 = state.x_of(state.caret.start()), x1 = state.x_of(state.caret.end());
    renderer.fill_quad(Quad{{origin + x0, top, x1 - x0, lh}, a.selection, {}});
  }
  if (value_.empty()) {
    if (!placeholder_.empty()) {
      renderer.draw_text(TextRun{placeholder_, text_style_, a.placeholder, area, TextAlign::Start,
                                 TextAlign::Center, TextWrap::None});
    }
  } else if (state.xs.back() <= kWholeDrawnWidth) {
    float width = std::max(state.xs.back() + 2, area.width + state.scroll);
    renderer.draw_text(TextRun{value_,
                               text_style_,
                               a.value,
                               {origin, area.y, width, area.height},
                               TextAlign::Start,
                               TextAlign::Center,
                               TextWrap::None});
  } else {
    // A value far wider than the field is drawn from the stops a field's width either side of
    // what shows: the whole run would be rasterised past what the system's bitmaps can hold.
    // The stops are those of the text last laid out, so it is cut from that text.
    const std::size_t first = state.index_at_or_before(state.scroll - area.width);
    // With a field 200 wide scrolled to 3000, the stops span at least 2800 to 3400 where the text
    // reaches that far. The piece is then drawn at origin plus the x of its first stop, where it
    // would stand in the whole run.
    const std::size_t last = state.index_at_or_after(state.scroll + 2 * area.width);
    const std::size_t from = state.bytes[first];
    renderer.draw_text(TextRun{state.laid_out.substr(from, state.bytes[last] - from),
                               text_style_,
                               a.value,
                               {origin + state.xs[first], area.y,
                                state.xs[last] - state.xs[first] + 2, area.height},
                               TextAlign::Start,
                               TextAlign::Center,
                               TextWrap::None});
  }
  if (state.focused && state.window_focused && state.caret.collapsed()) {
    auto since = state.now - state.caret_shown_at;
    // Even half-periods show the caret and odd ones hide it: shown at 0 to 499 ms, hidden at 500
    // to 999, shown again at 1000. A negative span, when the caret was reset later than `now`,
    // counts as shown.
    bool shown = since.count() < 0 || (since / kBlinkInterval) % 2 == 0;
    if (shown) {
      float x = std::floor(origin + state.x_of(state.caret.head));
      renderer.fill_quad(Quad{{x, top, 1, lh}, a.value, {}});
    }
  }
  renderer.pop_clip();
}

void TextInput::operate(Tree& tree, Layout layout, Operation& operation) {
  operation.control(ControlKind::Field, layout.bounds());
  // The operation gets the state itself and may change the focus directly; the next update notices
  // and publishes it.
  operation.focusable(tree.state.get<TextInputState>(), id_ ? &*id_ : nullptr);
}

void TextInput::update(Tree& tree, const Event& event, Layout layout, Cursor cursor, Shell& shell,
                       const Rectangle&) {
  auto& state = tree.state.get<TextInputState>();
  const Rectangle bounds = layout.bounds();
  const Rectangle area = bounds.shrunk(padding_);
  // Set before anything else, since the focus changes, click timing and blink restarts below all
  // read it.
  state.now = shell.now();
  if (state.focused != state.reported_focus) {
    // Focus moved by an operation since the last event.
    state.reported_focus = state.focused;
    state.caret_shown_at = state.now;
    if (on_focus_) shell.publish(on_focus_(state.focused));
    shell.request_redraw();
  }
  // Publishes only on a real change, so a click in a field that already has the focus sends no
  // message.
  auto set_focus = [&](bool focused) {
    if (focused) {
      if (!state.focused) state.caret_shown_at = state.now;
      state.focused = true;
    } else {
      state.unfocus();
    }
    if (state.reported_focus != state.focused) {
      state.reported_focus = state.focused;
      if (on_focus_) shell.publish(on_focus_(state.focused));
    }
  };
  auto moved_caret = [&] {
    state.caret_shown_at = state.now;
    shell.invalidate_layout();  // scrolling follows the caret
    shell.request_redraw();
  };
  // The one path for typing, pasting, cutting and deleting; an empty `with` deletes the selection.
  // value_ changes at once, so another event before the next layout edits the new text.
  auto replace_selection = [&](std::string_view with) {
    if (read_only()) return;
    std::size_t s = state.caret.start(), e = state.caret.end();
    // What would pass the bound is left out, as a field with a maximum length does.
    const std::size_t kept =
        character_count(value_) - character_count(std::string_view(value_).substr(s, e - s));
    // With a maximum of 10 and 9 characters of which 2 are selected, 7 are kept and 3 may come in.
    // A value already at or over the maximum gets 0, where a plain subtraction could wrap round.
    with = first_characters(with, max_characters_ > kept ? max_characters_ - kept : 0);
    if (with.empty() && s == e) return;
    std::string next = value_.substr(0, s);
    next.append(with);
    next.append(value_, e, std::string::npos);
    value_ = next;
    state.caret = {s + with.size(), s + with.size()};
    // Must be stored before `next` is moved into the message; layout uses it to recognise this
    // edit.
    state.edited = next;
    shell.publish(on_input_(std::move(next)));
    moved_caret();
  };
  // From window to text coordinates: a pointer at 150, with the area at 100 and 30 scrolled off,
  // is at 80 in the text.
  auto local_x = [&](Point p) { return p.x - area.x + state.scroll; };
  // Whatever the event did, a focused field tells the input method where its caret is.
  struct InputMethodAtCaret {
    const TextInputState& state;
    const Rectangle& area;
    float line;
    Shell& shell;
    // As a destructor this runs on every return below and sees the caret as the handler left it.
    // `area` is held by reference, so it must be declared before this object in order to outlive
    // it.
    ~InputMethodAtCaret() {
      if (!state.focused) return;
      float x = area.x - state.scroll + state.x_of(state.caret.head);
      shell.request_input_method(
          InputMethodRequest{true, {x, area.y + (area.height - line) / 2, 1, line}});
    }
  } input_method{state, area, line_height(text_style_), shell};

  if (std::holds_alternative<CursorMoved>(event) || std::holds_alternative<CursorLeft>(event)) {
    bool over = cursor.is_over(bounds);
    if (over != state.hovered) {
      state.hovered = over;
      shell.request_redraw();
    }
  }

  if (const auto* press = std::get_if<ButtonPressed>(&event);
      press && press->button == MouseButton::Left) {
    auto p = cursor.position_in(bounds);
    // A press elsewhere gives up the focus and is not captured.
    if (!p) {
      if (state.focused) {
        set_focus(false);
        shell.request_redraw();
      }
      return;
    }
    const Point at = *cursor.position();
    const bool repeat = state.last_click &&
                        state.now - *state.last_click <= MouseArea::kDoubleClickTime &&
                        std::abs(at.x - state.last_click_at.x) <= MouseArea::kDoubleClickDistance &&
                        std::abs(at.y - state.last_click_at.y) <= MouseArea::kDoubleClickDistance;
    // Cycles 1, 2, 3 and back to 1, so a fourth quick click acts as a single one. Each click is
    // compared with the one just before it, not with the first.
    state.clicks = repeat ? state.clicks % 3 + 1 : 1;
    state.last_click = state.now;
    state.last_click_at = at;
    // Read before set_focus changes it: Shift extends the selection only in a field that already
    // had the focus.
    const bool was_focused = state.focused;
    set_focus(true);
    std::size_t hit = state.hit(local_x(at));
    if (state.clicks == 2) {
      // The run of word or of other characters that the pointer is on.
      std::size_t at = hit < value_.size() || hit == 0 ? hit : state.previous(hit);
      // A hit at the very end was moved back one stop so that there is a character to test: in
      // "foo bar", hit 7 becomes 6 and the run grows to 4 to 7, "bar".
      std::size_t s = at, e = at;
      if (at < value_.size()) {
        const bool word = is_word_byte(value_[at]);
        while (s > 0 && is_word_byte(value_[s - 1]) == word)
          --s;
        while (e < value_.size() && is_word_byte(value_[e]) == word)
          ++e;
      }
      // The run is found byte by byte, so its ends are moved outward to stops and no cluster is
      // half selected.
      state.caret = {state.snap(s, false), state.snap(e, true)};
    } else if (state.clicks == 3) {
      state.caret = {0, value_.size()};
    } else if (was_focused && state.modifiers.shift) {
      state.caret.head = hit;
    } else {
      state.caret = {hit, hit};
    }
    // Only a single click starts a drag; otherwise the slightest movement after a double or triple
    // click would replace its selection.
    state.dragging = state.clicks == 1;
    shell.capture_event();
    moved_caret();
    return;
  }
  // Handled ahead of the focus check, so the Shift state is current when a click arrives.
  if (const auto* m = std::get_if<ModifiersChanged>(&event)) {
    state.modifiers = m->modifiers;
    return;
  }
  if (state.dragging) {
    if (const auto* moved = std::get_if<CursorMoved>(&event)) {
      // The pointer may be outside the field: hit() still returns the nearest stop, and layout
      // scrolls to it, so dragging past an edge goes on selecting.
      std::size_t hit = state.hit(local_x(moved->position));
      if (hit != state.caret.head) {
        state.caret.head = hit;
        moved_caret();
      }
      shell.capture_event();
      return;
    }
    if (const auto* up = std::get_if<ButtonReleased>(&event);
        up && up->button == MouseButton::Left) {
      state.dragging = false;
      shell.capture_event();
      return;
    }
  }

  if (std::holds_alternative<WindowFocusLost>(event)) {
    state.window_focused = false;
    state.dragging = false;
    if (state.focused) shell.request_redraw();  // the caret goes
    return;
  }
  if (std::holds_alternative<WindowFocused>(event)) {
    state.window_focused = true;
    if (state.focused) {
      state.caret_shown_at = state.now;
      shell.request_redraw();
    }
    return;
  }

  if (!state.focused) return;

  if (const auto* redraw = std::get_if<RedrawRequested>(&event)) {
    // The caret blinks through timed frames while the field and its window hold the focus.
    state.now = redraw->at;
    // With no further frame requested the blinking stops; WindowFocused starts it again by asking
    // for a redraw.
    if (!state.window_focused) return;
    auto since = redraw->at - state.caret_shown_at;
    auto phases = since.count() < 0 ? 0 : since / kBlinkInterval;
    // Asks for the next half-period boundary only: 1200 ms after the restart, two phases have
    // passed and the frame is due at 1500.
    shell.request_redraw_at(state.caret_shown_at + (phases + 1) * kBlinkInterval);
    return;
  }

  const auto* key = std::get_if<KeyPressed>(&event);
  if (key == nullptr) return;
  state.modifiers = key->modifiers;
  // Windows reports AltGr as Control plus Alt. Leaving Alt out lets characters typed with AltGr
  // reach the text branch instead of acting as shortcuts.
  const bool control = key->modifiers.control && !key->modifiers.alt;
  const bool shift = key->modifiers.shift;
  auto move_to = [&](std::size_t to) {
    if (shift) {
      state.caret.head = to;
    } else {
      state.caret = {to, to};
    }
    moved_caret();
  };
  bool handled = true;
  // A copy of the caret as it was before the key; the branches below go on reading it after
  // state.caret has changed.
  const TextInputCaret c = state.caret;
  if (control && is_character(key->key, 'a')) {
    state.caret = {0, value_.size()};
    moved_caret();
  } else if (control && (is_character(key->key, 'c') || is_character(key->key, 'x'))) {
    if (!c.collapsed()) {
      clipboard().write(std::string_view(value_).substr(c.start(), c.end() - c.start()));
      // The clipboard is written first, while the selection still exists. In a read-only field
      // replace_selection does nothing, so cutting only copies.
      if (is_character(key->key, 'x')) replace_selection("");
    }
  } else if (control && is_character(key->key, 'v')) {
    if (auto pasted = clipboard().read(); pasted && !read_only()) {
      replace_selection(single_line(*pasted));
    }
  } else if (key->key.is(NamedKey::Backspace)) {
    if (!read_only()) {
      // With nothing selected, the text to remove is selected first, and the shared deletion below
      // takes it. At the start of the value the caret stays collapsed and nothing is published.
      if (c.collapsed() && c.head > 0) {
        std::size_t from =
            control ? state.snap(word_start(value_, c.head), false) : state.previous(c.head);
        state.caret = {from, c.head};
      }
      if (!state.caret.collapsed()) replace_selection("");
    }
  } else if (key->key.is(NamedKey::Delete)) {
    if (!read_only()) {
      if (c.collapsed() && c.head < value_.size()) {
        // In "foo bar" with the caret at 3, Control makes this 7, so the space goes together with
        // the word after it.
        std::size_t to = control ? state.snap(word_end(value_, c.head), true) : state.next(c.head);
        state.caret = {c.head, to};
      }
      if (!state.caret.collapsed()) replace_selection("");
    }
  } else if (key->key.is(NamedKey::ArrowLeft)) {
    // A plain arrow only collapses a selection to its near edge; with Shift or Control the move
    // starts from the head.
    if (!shift && !c.collapsed() && !control) {
      move_to(c.start());
    } else {
      move_to(control ? state.snap(word_start(value_, c.head), false) : state.previous(c.head));
    }
  } else if (key->key.is(NamedKey::ArrowRight)) {
    if (!shift && !c.collapsed() && !control) {
      move_to(c.end());
    } else {
      move_to(control ? state.snap(word_end(value_, c.head), true) : state.next(c.head));
    }
  } else if (key->key.is(NamedKey::Home)) {
    move_to(0);
  } else if (key->key.is(NamedKey::End)) {
    move_to(value_.size());
  } else if (key->key.is(NamedKey::Enter)) {
    if (on_submit_) shell.publish(on_submit_());
  } else if (key->key.is(NamedKey::Escape)) {
    set_focus(false);
    shell.request_redraw();
  } else if (!key->text.empty() && !control) {
    std::string typed = single_line(key->text);
    // A key whose text is nothing but control characters types nothing and stays uncaptured.
    if (typed.empty()) {
      handled = false;
    } else {
      replace_selection(typed);
    }
  } else {
    handled = false;
  }
  if (handled) shell.capture_event();
}

MouseCursor TextInput::mouse_interaction(const Tree&, Layout layout, Cursor cursor,
                                         const Rectangle&) const {
  return cursor.is_over(layout.bounds()) ? MouseCursor::Text : MouseCursor::None;
}

}  // namespace quellmark::toolkit
