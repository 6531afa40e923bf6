#pragma once

// Input and window events in the toolkit's own terms, and the pointer as widgets see it.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "core/clock.h"
#include "toolkit/geometry.h"

namespace quellmark::toolkit {

enum class MouseButton : std::uint8_t { Left, Right, Middle, Back, Forward };

struct Modifiers {
  bool shift = false;
  bool control = false;
  bool alt = false;
  bool logo = false;  // the Windows key
  friend bool operator==(const Modifiers&, const Modifiers&) = default;
};

enum class NamedKey : std::uint8_t {
  Enter,
  Tab,
  Space,
  Escape,
  Backspace,
  Delete,
  Insert,
  Home,
  End,
  PageUp,
  PageDown,
  ArrowUp,
  ArrowDown,
  ArrowLeft,
  ArrowRight,
  Shift,
  Control,
  Alt,
  Super,
  F1,
  F2,
  F3,
  F4,
  F5,
  F6,
  F7,
  F8,
  F9,
  F10,
  F11,
  F12,
};

// A key the system reports that has neither a name here nor a character (a media key, the
// input method's own key): it still reaches the widgets, carrying the system's number for it.
struct UnidentifiedKey {
  std::uint32_t code = 0;
  friend bool operator==(const UnidentifiedKey&, const UnidentifiedKey&) = default;
};

// A named key, the characters the key produces without modifiers, or a key without either.
struct Key {
  std::variant<NamedKey, std::string, UnidentifiedKey> value;
  static Key named(NamedKey k) { return Key{k}; }
  static Key character(std::string c) { return Key{std::move(c)}; }
  static Key unidentified(std::uint32_t code) { return Key{UnidentifiedKey{code}}; }
  bool is(NamedKey k) const {
    auto* n = std::get_if<NamedKey>(&value);
    return n != nullptr && *n == k;
  }
  bool is_unidentified() const { return std::holds_alternative<UnidentifiedKey>(value); }
  friend bool operator==(const Key&, const Key&) = default;
};

struct CursorMoved {
  Point position;
};
struct CursorLeft {};
struct ButtonPressed {
  MouseButton button;
};
struct ButtonReleased {
  MouseButton button;
};
struct WheelScrolled {
  enum class Unit : std::uint8_t { Lines, Pixels };
  Unit unit = Unit::Lines;
  float x = 0;
  float y = 0;  // positive when the wheel turns away from the user
};
struct KeyPressed {
  Key key;
  Modifiers modifiers;
  std::string text;  // what the key types, if anything
};
struct KeyReleased {
  Key key;
  Modifiers modifiers;
};
struct ModifiersChanged {
  Modifiers modifiers;
};
struct WindowFocusLost {};
struct WindowFocused {};
struct WindowResized {
  Size size;
};
struct CloseRequested {};
// What the window is now, re-read from the system whenever it may have changed (the shell and
// other threads show and hide it behind the program's back).
enum class WindowMode : std::uint8_t { Hidden, Windowed, Minimized };
struct WindowModeChanged {
  WindowMode mode;
};
// Comes before every frame, carrying the frame's instant; animations advance on it.
struct RedrawRequested {
  Instant at;
};

using Event = std::variant<CursorMoved, CursorLeft, ButtonPressed, ButtonReleased, WheelScrolled,
                           KeyPressed, KeyReleased, ModifiersChanged, WindowFocusLost,
                           WindowFocused, WindowResized, CloseRequested, RedrawRequested,
                           WindowModeChanged>;

bool is_mouse_event(const Event& event);

enum class EventStatus : std::uint8_t { Ignored, Captured };

// The pointer: at a position, or unavailable (outside the window, or covered by an overlay).
class Cursor {
 public:
  static Cursor available(Point p) { return Cursor(p); }
  static Cursor unavailable() { return Cursor(std::nullopt); }
  std::optional<Point> position() const { return position_; }
  bool is_over(const Rectangle& r) const { return position_ && r.contains(*position_); }
  std::optional<Point> position_in(const Rectangle& r) const {
    if (!is_over(r)) return std::nullopt;
    return Point{position_->x - r.x, position_->y - r.y};
  }
  Cursor translated(Vector v) const {
    return position_ ? Cursor(*position_ + v) : Cursor(std::nullopt);
  }
  friend bool operator==(const Cursor&, const Cursor&) = default;

 private:
  explicit Cursor(std::optional<Point> p) : position_(p) {}
  std::optional<Point> position_;
};

// The pointer shape a widget asks for; None leaves the choice to what lies below.
enum class MouseCursor : std::uint8_t {
  None,
  Idle,
  Pointer,
  Text,
  Grab,
  Grabbing,
  ResizeHorizontal,
  ResizeVertical,
  NotAllowed,
};

}  // namespace quellmark::toolkit
