/*
 * Turns a toolkit event into one line of text by testing which alternative its variant holds and
 * joining a word for the kind with its details. Keys, modifiers, buttons and floats each go
 * through a helper, so they read the same in every event that carries them. Two further helpers
 * serve the sending and expecting side: one packs a wheel message's wParam, the other gives the
 * text of a named key.
 */
#pragma once

// Core events as short texts, so tests compare whole sequences at a glance.

#include <cstdio>
#include <string>
#include <variant>

#include <windows.h>

#include "toolkit/event.h"

namespace quellmark::testing {

inline std::string describe(const toolkit::Modifiers& m) {
  std::string s;
  if (m.shift) s += "shift+";
  if (m.control) s += "ctrl+";
  if (m.alt) s += "alt+";
  if (m.logo) s += "logo+";
  // Drops the trailing plus: shift with control builds "shift+ctrl+" and returns "shift+ctrl".
  if (!s.empty()) s.pop_back();
  return s.empty() ? "none" : s;
}

inline std::string describe(const toolkit::Key& key) {
  // The prefix keeps the kinds apart: # for a named key's enum value, ? for an unidentified code,
  // quotes for a character.
  if (const auto* named = std::get_if<toolkit::NamedKey>(&key.value)) {
    return "#" + std::to_string(static_cast<int>(*named));
  }
  if (const auto* unidentified = std::get_if<toolkit::UnidentifiedKey>(&key.value)) {
    return "?" + std::to_string(unidentified->code);
  }
  return "'" + std::get<std::string>(key.value) + "'";
}

inline std::string describe(const toolkit::MouseButton b) {
  // Indexed by the button's numeric value, so the order here must match the enumerators.
  static const char* names[] = {"left", "right", "middle", "back", "forward"};
  return names[static_cast<int>(b)];
}

inline std::string number(float v) {
  char buf[32];
  // %g drops trailing zeros and keeps six significant digits: 12.0f gives "12", 0.5f gives "0.5".
  std::snprintf(buf, sizeof buf, "%g", static_cast<double>(v));
  return buf;
}

inline std::string describe(const toolkit::Event& event) {
  using namespace toolkit;
  if (const auto* e = std::get_if<CursorMoved>(&event)) {
    return "moved " + number(e->position.x) + "," + number(e->position.y);
  }
  if (std::holds_alternative<CursorLeft>(event)) return "left";
  if (const auto* e = std::get_if<ButtonPressed>(&event)) return "press " + describe(e->button);
  if (const auto* e = std::get_if<ButtonReleased>(&event)) {
    return "release " + describe(e->button);
  }
  if (const auto* e = std::get_if<WheelScrolled>(&event)) {
    return std::string("wheel ") + (e->unit == WheelScrolled::Unit::Lines ? "lines " : "px ") +
           number(e->x) + "," + number(e->y);
  }
  if (const auto* e = std::get_if<KeyPressed>(&event)) {
    // The text part appears only when the press produced text, as in "key 'a' none text=a".
    return "key " + describe(e->key) + " " + describe(e->modifiers) +
           (e->text.empty() ? "" : " text=" + e->text);
  }
  if (const auto* e = std::get_if<KeyReleased>(&event)) {
    return "key-up " + describe(e->key) + " " + describe(e->modifiers);
  }
  if (const auto* e = std::get_if<ModifiersChanged>(&event)) {
    return "modifiers " + describe(e->modifiers);
  }
  if (std::holds_alternative<WindowFocusLost>(event)) return "focus-lost";
  if (std::holds_alternative<WindowFocused>(event)) return "focused";
  if (const auto* e = std::get_if<WindowResized>(&event)) {
    return "resized " + number(e->size.width) + "x" + number(e->size.height);
  }
  if (std::holds_alternative<CloseRequested>(event)) return "close";
  if (const auto* e = std::get_if<WindowModeChanged>(&event)) {
    switch (e->mode) {
      case WindowMode::Hidden:
        return "mode hidden";
      case WindowMode::Windowed:
        return "mode windowed";
      case WindowMode::Minimized:
        return "mode minimized";
    }
  }
  // Whatever no branch above returned for ends here, so a new event type needs its own branch to
  // be told from a redraw.
  return "redraw";
}

// The wParam of a wheel message: key state low, signed delta high.
inline WPARAM wheel(WORD keys, int delta) {
  // A delta of -120 becomes 0xFF88 in the high word, which reads back as -120 when taken as a
  // signed short.
  return MAKEWPARAM(keys, static_cast<WORD>(static_cast<short>(delta)));
}

inline std::string named(toolkit::NamedKey k) { return describe(toolkit::Key::named(k)); }

}  // namespace quellmark::testing
