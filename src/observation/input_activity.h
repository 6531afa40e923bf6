#pragma once

// What the user does with the input devices: the classification of each low-level hook event
// (window-switching shortcuts, button presses, injected input), and the game-controller poll.

#include <cstdint>
#include <optional>

#include "core/clock.h"
#include "platform/input_devices.h"
#include "platform/message_loops.h"

namespace quellmark {

// One bit per byte, as the hook thread hands them on.
using InputActivityFlags = std::uint32_t;
inline constexpr InputActivityFlags kKeyboardInput = 1u << 0;
inline constexpr InputActivityFlags kMouseInput = 1u << 8;
inline constexpr InputActivityFlags kSwitchShortcut = 1u << 16;  // always with kKeyboardInput
inline constexpr InputActivityFlags kMousePress = 1u << 24;      // always with kMouseInput

// The classification of one hook event; 0 for injected input, which is not reported. Key-down
// events read up to four keys' current state.
InputActivityFlags classify_input_event(const platform::RawInputEvent& event,
                                        platform::KeyState& keys);

inline constexpr std::int64_t kLeftThumbDeadZone = 7849;
inline constexpr std::int64_t kRightThumbDeadZone = 8689;
inline constexpr std::uint8_t kTriggerThreshold = 30;

// A pressed button, a trigger above its threshold, or a stick outside its dead zone; exactly on
// the threshold or the dead-zone circle is no input.
bool gamepad_shows_input(const platform::GamepadState& state);

// Asks controllers 0 to 3 in order and stops at the first that shows input: then `last_input`
// becomes `now` and the result is true. Otherwise `last_input` is left alone.
bool poll_controller_activity(platform::GameControllers& controllers,
                              std::optional<Instant>& last_input, Instant now);

}  // namespace quellmark
