#include "platform/windows/input_translation.h"

#include <windowsx.h>

namespace quellmark::platform::windows {

using toolkit::Event;
using toolkit::Key;
using toolkit::Modifiers;
using toolkit::MouseButton;
using toolkit::NamedKey;

namespace {

bool held(int virtual_key) { return (GetKeyState(virtual_key) & 0x8000) != 0; }

std::string utf8_of(char32_t cp) {
  std::string s;
  if (cp < 0x80) {
    s += static_cast<char>(cp);
  } else if (cp < 0x800) {
    s += static_cast<char>(0xC0 | (cp >> 6));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    s += static_cast<char>(0xE0 | (cp >> 12));
    s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    s += static_cast<char>(0xF0 | (cp >> 18));
    s += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  }
  return s;
}

// The modifier a virtual key is, if it is one.
enum class ModifierKey { None, Shift, Control, Alt, Logo };
ModifierKey modifier_key(WPARAM vk) {
  switch (vk) {
    case VK_SHIFT:
    case VK_LSHIFT:
    case VK_RSHIFT:
      return ModifierKey::Shift;
    case VK_CONTROL:
    case VK_LCONTROL:
    case VK_RCONTROL:
      return ModifierKey::Control;
    case VK_MENU:
    case VK_LMENU:
    case VK_RMENU:
      return ModifierKey::Alt;
    case VK_LWIN:
    case VK_RWIN:
      return ModifierKey::Logo;
    default:
      return ModifierKey::None;
  }
}

// The unmodified character of a key, lower case, as the key's identity.
std::optional<Key> character_key(WPARAM vk) {
  UINT ch = MapVirtualKeyW(static_cast<UINT>(vk), MAPVK_VK_TO_CHAR) & 0x7FFFFFFFu;
  if (ch == 0 || ch < 0x20) return std::nullopt;
  if (ch >= 'A' && ch <= 'Z') ch += 'a' - 'A';
  return Key::character(utf8_of(ch));
}

Key key_of(WPARAM vk) {
  if (auto named = named_key(vk)) return Key::named(*named);
  if (auto character = character_key(vk)) return std::move(*character);
  return Key::unidentified(static_cast<std::uint32_t>(vk));
}

}  // namespace

Modifiers modifiers_from_keyboard() {
  Modifiers m;
  m.shift = held(VK_SHIFT);
  m.control = held(VK_CONTROL);
  m.alt = held(VK_MENU);
  m.logo = held(VK_LWIN) || held(VK_RWIN);
  return m;
}

std::optional<NamedKey> named_key(WPARAM vk) {
  switch (vk) {
    case VK_RETURN:
      return NamedKey::Enter;
    case VK_TAB:
      return NamedKey::Tab;
    case VK_SPACE:
      return NamedKey::Space;
    case VK_ESCAPE:
      return NamedKey::Escape;
    case VK_BACK:
      return NamedKey::Backspace;
    case VK_DELETE:
      return NamedKey::Delete;
    case VK_INSERT:
      return NamedKey::Insert;
    case VK_HOME:
      return NamedKey::Home;
    case VK_END:
      return NamedKey::End;
    case VK_PRIOR:
      return NamedKey::PageUp;
    case VK_NEXT:
      return NamedKey::PageDown;
    case VK_UP:
      return NamedKey::ArrowUp;
    case VK_DOWN:
      return NamedKey::ArrowDown;
    case VK_LEFT:
      return NamedKey::ArrowLeft;
    case VK_RIGHT:
      return NamedKey::ArrowRight;
    case VK_SHIFT:
    case VK_LSHIFT:
    case VK_RSHIFT:
      return NamedKey::Shift;
    case VK_CONTROL:
    case VK_LCONTROL:
    case VK_RCONTROL:
      return NamedKey::Control;
    case VK_MENU:
    case VK_LMENU:
    case VK_RMENU:
      return NamedKey::Alt;
    case VK_LWIN:
    case VK_RWIN:
      return NamedKey::Super;
    default:
      break;
  }
  if (vk >= VK_F1 && vk <= VK_F12) {
    return static_cast<NamedKey>(static_cast<int>(NamedKey::F1) + static_cast<int>(vk - VK_F1));
  }
  return std::nullopt;
}

void InputTranslator::set_modifiers(const Modifiers& m, std::vector<Event>& out) {
  if (m == modifiers_) return;
  modifiers_ = m;
  out.emplace_back(toolkit::ModifiersChanged{m});
}

void InputTranslator::resync_modifiers(std::vector<Event>& out) { set_modifiers(keyboard_(), out); }

void InputTranslator::move_cursor(LPARAM lparam, std::vector<Event>& out) {
  toolkit::Point p{static_cast<float>(GET_X_LPARAM(lparam)) / scale_,
                   static_cast<float>(GET_Y_LPARAM(lparam)) / scale_};
  if (cursor_ && *cursor_ == p) return;
  cursor_ = p;
  out.emplace_back(toolkit::CursorMoved{p});
}

void InputTranslator::button(MouseButton b, bool pressed, LPARAM lparam, std::vector<Event>& out) {
  // A press can come without a move before it (a click on an inactive window, a synthetic one).
  move_cursor(lparam, out);
  const unsigned bit = 1u << static_cast<unsigned>(b);
  if (pressed) {
    buttons_down_ |= bit;
    out.emplace_back(toolkit::ButtonPressed{b});
  } else {
    buttons_down_ &= ~bit;
    out.emplace_back(toolkit::ButtonReleased{b});
  }
}

void InputTranslator::update_modifier_key(WPARAM vk, bool down, std::vector<Event>& out) {
  Modifiers m = modifiers_;
  switch (modifier_key(vk)) {
    case ModifierKey::Shift:
      m.shift = down;
      break;
    case ModifierKey::Control:
      m.control = down;
      break;
    case ModifierKey::Alt:
      m.alt = down;
      break;
    case ModifierKey::Logo:
      m.logo = down;
      break;
    case ModifierKey::None:
      return;
  }
  set_modifiers(m, out);
}

void InputTranslator::flush_pending(std::vector<Event>& out) {
  if (!pending_) return;
  out.emplace_back(toolkit::KeyPressed{std::move(pending_->key), pending_->modifiers, {}});
  pending_.reset();
}

void InputTranslator::finish_key(std::vector<Event>& out) { flush_pending(out); }

void InputTranslator::key_down(WPARAM vk, std::vector<Event>& out) {
  flush_pending(out);
  if (modifier_key(vk) != ModifierKey::None) {
    update_modifier_key(vk, true, out);
    out.emplace_back(toolkit::KeyPressed{key_of(vk), modifiers_, {}});
    return;
  }
  Key key = key_of(vk);
  // A key without a name may still type (a key of the number pad, a character sent as a key).
  const bool types = vk == VK_SPACE || !named_key(vk);
  // Ctrl or Alt alone make control characters or menu accelerators, not text; Ctrl with Alt is
  // AltGr, which types.
  const bool chord = modifiers_.control != modifiers_.alt;
  if (types && !chord) {
    pending_ = PendingKey{std::move(key), modifiers_};
  } else {
    out.emplace_back(toolkit::KeyPressed{std::move(key), modifiers_, {}});
  }
}

void InputTranslator::key_up(WPARAM vk, std::vector<Event>& out) {
  flush_pending(out);
  if (modifier_key(vk) != ModifierKey::None) update_modifier_key(vk, false, out);
  out.emplace_back(toolkit::KeyReleased{key_of(vk), modifiers_});
}

void InputTranslator::character(wchar_t unit, std::vector<Event>& out) {
  char32_t cp = unit;
  if (unit >= 0xD800 && unit <= 0xDBFF) {
    high_surrogate_ = unit;  // the other half follows in the next WM_CHAR
    return;
  }
  if (unit >= 0xDC00 && unit <= 0xDFFF) {
    if (high_surrogate_ == 0) return;  // half a character types nothing
    cp = 0x10000 + ((static_cast<char32_t>(high_surrogate_) - 0xD800) << 10) + (unit - 0xDC00);
  }
  high_surrogate_ = 0;
  if (cp < 0x20 || cp == 0x7F) {
    // Enter, Tab, Backspace, Escape and Ctrl+letter: their key press already said it all.
    flush_pending(out);
    return;
  }
  std::string text = utf8_of(cp);
  if (pending_) {
    // A key without an identity of its own is known by what it typed.
    Key key = pending_->key.is_unidentified() ? Key::character(text) : std::move(pending_->key);
    out.emplace_back(toolkit::KeyPressed{std::move(key), pending_->modifiers, text});
    pending_.reset();
  } else {
    // Characters without a key of their own: pasted by the system, or sent by another program.
    out.emplace_back(toolkit::KeyPressed{Key::character(text), modifiers_, text});
  }
}

bool InputTranslator::translate(UINT message, WPARAM wparam, LPARAM lparam,
                                std::vector<Event>& out) {
  switch (message) {
    case WM_MOUSEMOVE:
      move_cursor(lparam, out);
      return true;
    case WM_MOUSELEAVE:
      if (cursor_) out.emplace_back(toolkit::CursorLeft{});
      cursor_.reset();
      return true;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      button(MouseButton::Left, true, lparam, out);
      return true;
    case WM_LBUTTONUP:
      button(MouseButton::Left, false, lparam, out);
      return true;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
      button(MouseButton::Right, true, lparam, out);
      return true;
    case WM_RBUTTONUP:
      button(MouseButton::Right, false, lparam, out);
      return true;
    case WM_MBUTTONDOWN:
    case WM_MBUTTONDBLCLK:
      button(MouseButton::Middle, true, lparam, out);
      return true;
    case WM_MBUTTONUP:
      button(MouseButton::Middle, false, lparam, out);
      return true;
    case WM_XBUTTONDOWN:
    case WM_XBUTTONDBLCLK:
    case WM_XBUTTONUP: {
      const bool pressed = message != WM_XBUTTONUP;
      const WORD which = GET_XBUTTON_WPARAM(wparam);
      if (which == XBUTTON1) button(MouseButton::Back, pressed, lparam, out);
      if (which == XBUTTON2) button(MouseButton::Forward, pressed, lparam, out);
      return true;
    }
    case WM_MOUSEWHEEL:
    case WM_MOUSEHWHEEL: {
      // The wheel carries the real state of Shift and Ctrl: a Ctrl released while another
      // window had the keyboard must not make this a zoom or a value change.
      const WORD keys = GET_KEYSTATE_WPARAM(wparam);
      Modifiers m = modifiers_;
      m.shift = (keys & MK_SHIFT) != 0;
      m.control = (keys & MK_CONTROL) != 0;
      set_modifiers(m, out);
      const float notches = static_cast<float>(GET_WHEEL_DELTA_WPARAM(wparam)) / WHEEL_DELTA;
      toolkit::WheelScrolled wheel;
      wheel.unit = toolkit::WheelScrolled::Unit::Lines;
      // A tilt to the right is positive here but moves content the other way to a wheel turn.
      if (message == WM_MOUSEWHEEL) {
        wheel.y = notches;
      } else {
        wheel.x = -notches;
      }
      out.emplace_back(wheel);
      return true;
    }
    case WM_CAPTURECHANGED:
      buttons_down_ = 0;
      return false;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      key_down(wparam, out);
      return message == WM_KEYDOWN;  // Alt+F4 and the menu keys still reach the system
    case WM_KEYUP:
    case WM_SYSKEYUP:
      key_up(wparam, out);
      return message == WM_KEYUP;
    case WM_CHAR:
      character(static_cast<wchar_t>(wparam), out);
      return true;
    case WM_DEADCHAR:
      return true;  // the character comes with the next key
    case WM_SETFOCUS:
      resync_modifiers(out);
      out.emplace_back(toolkit::WindowFocused{});
      return false;
    case WM_ACTIVATE:
      if (LOWORD(wparam) != WA_INACTIVE) resync_modifiers(out);
      return false;
    case WM_KILLFOCUS:
      flush_pending(out);
      high_surrogate_ = 0;
      // Keys released in another window never come back as key-ups here.
      set_modifiers(Modifiers{}, out);
      out.emplace_back(toolkit::WindowFocusLost{});
      return false;
    case WM_SIZE:
      if (wparam != SIZE_MINIMIZED) {
        out.emplace_back(toolkit::WindowResized{{static_cast<float>(LOWORD(lparam)) / scale_,
                                                 static_cast<float>(HIWORD(lparam)) / scale_}});
      }
      return false;
    default:
      return false;
  }
}

}  // namespace quellmark::platform::windows
