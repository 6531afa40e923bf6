#pragma once

// Game controllers, key state and last input on Win32. XInput is resolved at run time from the
// newest library the system has; without one no controller is ever connected.

#include "platform/input_devices.h"

namespace quellmark::platform::windows {

class WindowsGameControllers final : public GameControllers {
 public:
  std::optional<GamepadState> state(std::uint32_t user_index) override;
};

class WindowsKeyState final : public KeyState {
 public:
  bool is_down(std::uint32_t virtual_key) override;
};

class WindowsLastInput final : public LastInput {
 public:
  std::optional<std::uint32_t> last_input_tick() override;
  std::uint32_t tick_count() override;
};

}  // namespace quellmark::platform::windows
