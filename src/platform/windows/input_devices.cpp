#include "platform/windows/input_devices.h"

#include <windows.h>

#include "platform/windows/dynamic_function.h"

namespace quellmark::platform::windows {

namespace {

// XINPUT_STATE, declared here so no XInput library is imported.
struct XInputGamepad {
  WORD buttons;
  BYTE left_trigger;
  BYTE right_trigger;
  SHORT thumb_lx;
  SHORT thumb_ly;
  SHORT thumb_rx;
  SHORT thumb_ry;
};
struct XInputState {
  DWORD packet_number;
  XInputGamepad gamepad;
};
static_assert(sizeof(XInputState) == 16);

using XInputGetStateFn = DWORD WINAPI(DWORD, XInputState*);

XInputGetStateFn* xinput_get_state() {
  static XInputGetStateFn* const fn = [] {
    for (const wchar_t* library : {L"xinput1_4.dll", L"xinput1_3.dll", L"xinput9_1_0.dll"}) {
      if (auto* found = resolve_function<XInputGetStateFn>(library, "XInputGetState")) return found;
    }
    return static_cast<XInputGetStateFn*>(nullptr);
  }();
  return fn;
}

}  // namespace

std::optional<GamepadState> WindowsGameControllers::state(std::uint32_t user_index) {
  XInputGetStateFn* get_state = xinput_get_state();
  if (!get_state) return std::nullopt;
  XInputState state{};
  if (get_state(user_index, &state) != ERROR_SUCCESS) return std::nullopt;
  const XInputGamepad& pad = state.gamepad;
  return GamepadState{pad.buttons,  pad.left_trigger, pad.right_trigger, pad.thumb_lx,
                      pad.thumb_ly, pad.thumb_rx,     pad.thumb_ry};
}

bool WindowsKeyState::is_down(std::uint32_t virtual_key) {
  return (static_cast<unsigned short>(GetAsyncKeyState(static_cast<int>(virtual_key))) & 0x8000) !=
         0;
}

std::optional<std::uint32_t> WindowsLastInput::last_input_tick() {
  LASTINPUTINFO info{};
  info.cbSize = sizeof info;
  if (!GetLastInputInfo(&info)) return std::nullopt;
  return info.dwTime;
}

std::uint32_t WindowsLastInput::tick_count() { return GetTickCount(); }

}  // namespace quellmark::platform::windows
