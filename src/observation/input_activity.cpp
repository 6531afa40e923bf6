#include "observation/input_activity.h"

namespace quellmark {

namespace {

namespace vk = platform::virtual_key;

constexpr std::uint32_t kKeyDown = 0x100;     // WM_KEYDOWN
constexpr std::uint32_t kSysKeyDown = 0x104;  // WM_SYSKEYDOWN
constexpr std::uint32_t kLeftButtonDown = 0x201;
constexpr std::uint32_t kRightButtonDown = 0x204;
constexpr std::uint32_t kMiddleButtonDown = 0x207;

// LLKHF_INJECTED, LLKHF_LOWER_IL_INJECTED; LLMHF_INJECTED, LLMHF_LOWER_IL_INJECTED.
constexpr std::uint32_t kKeyboardInjected = 0x10 | 0x02;
constexpr std::uint32_t kMouseInjected = 0x01 | 0x02;

bool in_range(std::uint32_t key, std::uint32_t first, std::uint32_t last) {
  return key >= first && key <= last;
}

// Alt+Tab, Win+Tab, Alt+Esc, Win+T, Win+digit (row or keypad), Win+Ctrl+Left/Right. Only the
// keys a combination needs are asked about.
bool completes_switch_shortcut(std::uint32_t key, platform::KeyState& keys) {
  const auto windows_down = [&keys] {
    return keys.is_down(vk::kLeftWindows) || keys.is_down(vk::kRightWindows);
  };
  switch (key) {
    case vk::kLetterT:
      return windows_down();
    case vk::kEscape:
      return keys.is_down(vk::kAlt);
    case vk::kTab:
      return keys.is_down(vk::kAlt) || windows_down();
    case vk::kLeft:
    case vk::kRight:
      return windows_down() && keys.is_down(vk::kControl);
    default:
      return (in_range(key, vk::kDigit0, vk::kDigit9) || in_range(key, vk::kNumpad0, vk::kNumpad9)) &&
             windows_down();
  }
}

std::int64_t squared_length(std::int16_t x, std::int16_t y) {
  return std::int64_t{x} * x + std::int64_t{y} * y;
}

}  // namespace

InputActivityFlags classify_input_event(const platform::RawInputEvent& event,
                                        platform::KeyState& keys) {
  if (event.device == platform::InputDevice::Keyboard) {
    if (event.flags & kKeyboardInjected) return 0;
    const bool key_down = event.message == kKeyDown || event.message == kSysKeyDown;
    if (key_down && completes_switch_shortcut(event.virtual_key, keys))
      return kKeyboardInput | kSwitchShortcut;
    return kKeyboardInput;
  }
  if (event.flags & kMouseInjected) return 0;
  switch (event.message) {
    case kLeftButtonDown:
    case kRightButtonDown:
    case kMiddleButtonDown:
      return kMouseInput | kMousePress;
    default:
      return kMouseInput;
  }
}

bool gamepad_shows_input(const platform::GamepadState& state) {
  return state.buttons != 0 || state.left_trigger > kTriggerThreshold ||
         state.right_trigger > kTriggerThreshold ||
         squared_length(state.thumb_left_x, state.thumb_left_y) >
             kLeftThumbDeadZone * kLeftThumbDeadZone ||
         squared_length(state.thumb_right_x, state.thumb_right_y) >
             kRightThumbDeadZone * kRightThumbDeadZone;
}

bool poll_controller_activity(platform::GameControllers& controllers,
                              std::optional<Instant>& last_input, Instant now) {
  for (std::uint32_t user = 0; user < 4; ++user) {
    const std::optional<platform::GamepadState> state = controllers.state(user);
    if (state && gamepad_shows_input(*state)) {
      last_input = now;
      return true;
    }
  }
  return false;
}

}  // namespace quellmark
