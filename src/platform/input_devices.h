#pragma once

// Input devices asked directly: game controllers (XInput), the asynchronous key state, and the
// time of the session's last keyboard or mouse input.

#include <cstdint>
#include <optional>

namespace quellmark::platform {

// XINPUT_GAMEPAD of one connected controller.
struct GamepadState {
  std::uint16_t buttons = 0;
  std::uint8_t left_trigger = 0;
  std::uint8_t right_trigger = 0;
  std::int16_t thumb_left_x = 0;
  std::int16_t thumb_left_y = 0;
  std::int16_t thumb_right_x = 0;
  std::int16_t thumb_right_y = 0;
};

class GameControllers {
 public:
  virtual ~GameControllers() = default;
  // XInputGetState for user index 0 to 3; absent when the call does not succeed (no controller
  // there, or no XInput on this system).
  virtual std::optional<GamepadState> state(std::uint32_t user_index) = 0;
};

// Virtual-key codes the program asks about.
namespace virtual_key {
inline constexpr std::uint32_t kLeftButton = 0x01;
inline constexpr std::uint32_t kRightButton = 0x02;
inline constexpr std::uint32_t kMiddleButton = 0x04;
inline constexpr std::uint32_t kTab = 0x09;
inline constexpr std::uint32_t kControl = 0x11;
inline constexpr std::uint32_t kAlt = 0x12;  // VK_MENU
inline constexpr std::uint32_t kEscape = 0x1B;
inline constexpr std::uint32_t kLeft = 0x25;
inline constexpr std::uint32_t kRight = 0x27;
inline constexpr std::uint32_t kDigit0 = 0x30;
inline constexpr std::uint32_t kDigit9 = 0x39;
inline constexpr std::uint32_t kLetterT = 0x54;
inline constexpr std::uint32_t kLeftWindows = 0x5B;
inline constexpr std::uint32_t kRightWindows = 0x5C;
inline constexpr std::uint32_t kNumpad0 = 0x60;
inline constexpr std::uint32_t kNumpad9 = 0x69;
}  // namespace virtual_key

class KeyState {
 public:
  virtual ~KeyState() = default;
  // GetAsyncKeyState: whether the key (or mouse button) is down right now.
  virtual bool is_down(std::uint32_t virtual_key) = 0;
};

class LastInput {
 public:
  virtual ~LastInput() = default;
  // dwTime of GetLastInputInfo, a tick count in milliseconds; absent when the call fails.
  virtual std::optional<std::uint32_t> last_input_tick() = 0;
  // GetTickCount: milliseconds since the system started, wrapping every 49.7 days.
  virtual std::uint32_t tick_count() = 0;
};

}  // namespace quellmark::platform
