#pragma once

// Win32 input messages in the toolkit's terms. Needs no window: the host feeds it messages and
// the state it cannot see (the scale, the keyboard state), so it is testable message by message.

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "toolkit/event.h"

namespace quellmark::platform::windows {

// The modifiers the keyboard holds right now, for re-syncing after focus moved.
toolkit::Modifiers modifiers_from_keyboard();

// The named key of a virtual key, if it has one.
std::optional<toolkit::NamedKey> named_key(WPARAM virtual_key);

class InputTranslator {
 public:
  using KeyboardReader = toolkit::Modifiers (*)();

  explicit InputTranslator(KeyboardReader keyboard = &modifiers_from_keyboard)
      : keyboard_(keyboard) {}

  // Device pixels per logical pixel.
  void set_scale(float scale) { scale_ = scale > 0 ? scale : 1.0f; }
  float scale() const { return scale_; }

  // Appends the events of one message; false when the message is not input it knows.
  bool translate(UINT message, WPARAM wparam, LPARAM lparam, std::vector<toolkit::Event>& out);

  // Sends a key press still waiting for its character: none came after the key went down.
  void finish_key(std::vector<toolkit::Event>& out);

  // Takes the keyboard's modifiers as the truth; reports a change.
  void resync_modifiers(std::vector<toolkit::Event>& out);

  const toolkit::Modifiers& modifiers() const { return modifiers_; }
  // Whether a mouse button is down, so the host keeps the capture.
  bool any_button_down() const { return buttons_down_ != 0; }
  std::optional<toolkit::Point> cursor() const { return cursor_; }

 private:
  struct PendingKey {
    toolkit::Key key;
    toolkit::Modifiers modifiers;
  };

  void set_modifiers(const toolkit::Modifiers& m, std::vector<toolkit::Event>& out);
  void move_cursor(LPARAM lparam, std::vector<toolkit::Event>& out);
  void button(toolkit::MouseButton b, bool pressed, LPARAM lparam,
              std::vector<toolkit::Event>& out);
  void key_down(WPARAM vk, std::vector<toolkit::Event>& out);
  void key_up(WPARAM vk, std::vector<toolkit::Event>& out);
  void character(wchar_t unit, std::vector<toolkit::Event>& out);
  void flush_pending(std::vector<toolkit::Event>& out);
  void update_modifier_key(WPARAM vk, bool down, std::vector<toolkit::Event>& out);

  KeyboardReader keyboard_;
  float scale_ = 1.0f;
  toolkit::Modifiers modifiers_;
  std::optional<toolkit::Point> cursor_;
  unsigned buttons_down_ = 0;
  // A key that may still type: its press waits for the WM_CHAR that TranslateMessage sends.
  std::optional<PendingKey> pending_;
  wchar_t high_surrogate_ = 0;
};

}  // namespace quellmark::platform::windows
