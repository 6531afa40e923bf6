// The classification of low-level hook events and the game-controller poll.

#include "observation/input_activity.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "support/fake_activity.h"

namespace quellmark {
namespace {

namespace vk = platform::virtual_key;
using platform::InputDevice;
using platform::RawInputEvent;

// Windows sends a key pressed while Alt is down as a system key message, so the Alt rows below use
// the 0x104 and 0x105 values and the others mostly 0x100 and 0x101.
constexpr std::uint32_t kKeyDown = 0x100;
constexpr std::uint32_t kKeyUp = 0x101;
constexpr std::uint32_t kSysKeyDown = 0x104;
constexpr std::uint32_t kSysKeyUp = 0x105;

// One event together with the keyboard around it. An expected value of 0 means the event does not
// count as user input at all, which differs from plain keyboard input without a shortcut.
struct KeyCase {
  const char* name;
  std::uint32_t message;
  std::uint32_t key;
  // Keys the fake reports as down. They are kept apart from the event because a modifier is not
  // part of the message and has to be asked for.
  std::set<std::uint32_t> held;
  std::uint32_t flags;
  InputActivityFlags expected;
};

// A shortcut needs the right modifier for its key: Alt or Win for Tab, Alt for Escape, Win for T
// and the digits, Win with Ctrl for the arrows. Win+Left without Ctrl therefore stays plain, and
// so do Alt+3 and Ctrl+Esc.
TEST(InputClassification, Keyboard) {
  const InputActivityFlags plain = kKeyboardInput;
  const InputActivityFlags shortcut = kKeyboardInput | kSwitchShortcut;
  // The flags column separates bits that look alike: 0x01 marks an extended key and changes
  // nothing, while 0x10 and 0x02 mark injected input and give 0 even for a full Alt+Tab.
  const KeyCase cases[] = {
      {"Alt+Tab", kSysKeyDown, vk::kTab, {vk::kAlt}, 0, shortcut},
      {"Win+Tab", kKeyDown, vk::kTab, {vk::kLeftWindows}, 0, shortcut},
      {"Alt+Esc", kSysKeyDown, vk::kEscape, {vk::kAlt}, 0, shortcut},
      {"Win+T", kKeyDown, vk::kLetterT, {vk::kRightWindows}, 0, shortcut},
      {"Win+3", kKeyDown, 0x33, {vk::kLeftWindows}, 0, shortcut},
      {"Win+0", kKeyDown, vk::kDigit0, {vk::kLeftWindows}, 0, shortcut},
      {"Win+Numpad3", kKeyDown, 0x63, {vk::kLeftWindows}, 0, shortcut},
      {"Win+Ctrl+Left", kKeyDown, vk::kLeft, {vk::kLeftWindows, vk::kControl}, 0, shortcut},
      {"Win+Ctrl+Right", kKeyDown, vk::kRight, {vk::kRightWindows, vk::kControl}, 0, shortcut},
      {"Alt+Tab marked extended", kSysKeyDown, vk::kTab, {vk::kAlt}, 0x01, shortcut},
      {"Tab", kKeyDown, vk::kTab, {}, 0, plain},
      {"Ctrl+Left", kKeyDown, vk::kLeft, {vk::kControl}, 0, plain},
      {"Win+Left", kKeyDown, vk::kLeft, {vk::kLeftWindows}, 0, plain},
      {"Win+A", kKeyDown, 0x41, {vk::kLeftWindows}, 0, plain},
      {"Alt+T", kSysKeyDown, vk::kLetterT, {vk::kAlt}, 0, plain},
      {"Alt+3", kSysKeyDown, 0x33, {vk::kAlt}, 0, plain},
      {"Ctrl+Esc", kKeyDown, vk::kEscape, {vk::kControl}, 0, plain},
      {"Tab released with Alt down", kSysKeyUp, vk::kTab, {vk::kAlt}, 0, plain},
      {"T released with Win down", kKeyUp, vk::kLetterT, {vk::kLeftWindows}, 0, plain},
      {"injected Alt+Tab", kSysKeyDown, vk::kTab, {vk::kAlt}, 0x10, 0},
      {"lower-integrity injected Alt+Tab", kSysKeyDown, vk::kTab, {vk::kAlt}, 0x02, 0},
      {"injected plain key", kKeyDown, 0x41, {}, 0x10, 0},
  };
  for (const KeyCase& c : cases) {
    // A new fake for each case starts the query count from zero, so the limits below apply to a
    // single event.
    testing::FakeKeyState keys;
    keys.down = c.held;
    const RawInputEvent event{InputDevice::Keyboard, c.message, c.key, c.flags};
    EXPECT_EQ(classify_input_event(event, keys), c.expected) << c.name;
    // Bounds the cost of one event, whichever key it carries.
    EXPECT_LE(keys.queries, 4) << c.name;
    // Releases and injected input never ask for the key state.
    if (c.message == kKeyUp || c.message == kSysKeyUp || c.expected == 0) {
      EXPECT_EQ(keys.queries, 0) << c.name;
    }
  }
}

// Only the button-down messages of the left, right and middle buttons add the press flag. Double
// clicks and the X buttons count as input without it. Bit 0x01 means injected here, although the
// keyboard cases use the same bit for an extended key.
TEST(InputClassification, Mouse) {
  struct Case {
    const char* name;
    std::uint32_t message;
    std::uint32_t flags;
    InputActivityFlags expected;
  };
  const InputActivityFlags press = kMouseInput | kMousePress;
  const Case cases[] = {
      {"left press", 0x201, 0, press},
      {"right press", 0x204, 0, press},
      {"middle press", 0x207, 0, press},
      {"move", 0x200, 0, kMouseInput},
      {"left release", 0x202, 0, kMouseInput},
      {"left double click", 0x203, 0, kMouseInput},
      {"right double click", 0x206, 0, kMouseInput},
      {"X button press", 0x20B, 0, kMouseInput},
      {"wheel", 0x20A, 0, kMouseInput},
      {"horizontal wheel", 0x20E, 0, kMouseInput},
      {"injected press", 0x201, 0x01, 0},
      {"lower-integrity injected move", 0x200, 0x02, 0},
  };
  for (const Case& c : cases) {
    testing::FakeKeyState keys;
    // Alt is held in each case to show that modifiers have no effect on mouse events: the expected
    // flags stay the same and the key state is not queried.
    keys.down = {vk::kAlt};
    const RawInputEvent event{InputDevice::Mouse, c.message, 0, c.flags};
    EXPECT_EQ(classify_input_event(event, keys), c.expected) << c.name;
    EXPECT_EQ(keys.queries, 0) << c.name;
  }
}

// Triggers and buttons keep their defaults, so a case built with this can show input only through
// a stick.
platform::GamepadState stick(std::int16_t lx, std::int16_t ly, std::int16_t rx = 0,
                             std::int16_t ry = 0) {
  platform::GamepadState state;
  state.thumb_left_x = lx;
  state.thumb_left_y = ly;
  state.thumb_right_x = rx;
  state.thumb_right_y = ry;
  return state;
}

// Values on a limit count as rest and the next one up counts as input. Sticks are measured by
// distance from the centre, not per axis: 5550 on both axes gives 61,605,000, below 7849 squared
// (61,606,801), while 5551 on both gives 61,627,202 and is outside. The far corner sums to 2^31,
// one more than a signed 32-bit integer holds.
TEST(ControllerInput, StrictDeadZonesAndThresholds) {
  struct Case {
    const char* name;
    platform::GamepadState state;
    bool input;
  };
  // Each of these differs from rest in one field, so a true result can come only from that field.
  platform::GamepadState trigger30, trigger31, right_trigger31, button;
  trigger30.left_trigger = 30;
  trigger31.left_trigger = 31;
  right_trigger31.right_trigger = 31;
  button.buttons = 0x1000;  // A
  const Case cases[] = {
      {"at rest", platform::GamepadState{}, false},
      {"left stick on the dead-zone edge", stick(7849, 0), false},
      {"left stick just outside", stick(7850, 0), true},
      {"left stick outside to the left", stick(-7850, 0), true},
      {"left stick diagonal inside", stick(5550, 5550), false},
      {"left stick diagonal outside", stick(5551, 5551), true},
      {"right stick on the edge", stick(0, 0, 8689, 0), false},
      {"right stick outside", stick(0, 0, 0, -8690), true},
      {"left stick at 8000, inside the right stick's dead zone, counts", stick(8000, 0), true},
      {"right stick at 8000 is inside its dead zone", stick(0, 0, 8000, 0), false},
      {"stick in the far corner", stick(-32768, -32768), true},
      {"trigger at 30", trigger30, false},
      {"trigger at 31", trigger31, true},
      {"right trigger at 31", right_trigger31, true},
      {"a button", button, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(gamepad_shows_input(c.state), c.input) << c.name;
}

// Slots are asked in order from 0 and the poll ends at the first one with input. An empty or idle
// slot does not end it.
TEST(ControllerPoll, FirstControllerWithInputWins) {
  using namespace std::chrono_literals;
  const Instant earlier = Instant{} + 5s;
  const Instant now = Instant{} + 9s;
  struct Case {
    const char* name;
    // The position is the controller number. Slots left out of an initializer are empty, so a
    // single idle state means controller 0 is connected and 1 to 3 are not.
    std::array<std::optional<platform::GamepadState>, 4> connected;
    bool input;
    // Records the order as well as the extent of the poll: {0, 1, 2} shows that controller 3 was
    // not asked once controller 2 had input.
    std::vector<std::uint32_t> polled;
  };
  const Case cases[] = {
      {"none connected", {}, false, {0, 1, 2, 3}},
      {"one idle controller", {platform::GamepadState{}}, false, {0, 1, 2, 3}},
      {"only controller 2 active",
       {platform::GamepadState{}, std::nullopt, stick(9000, 0), std::nullopt},
       true,
       {0, 1, 2}},
      {"controller 0 active stops the poll", {stick(0, 9000), stick(9000, 0)}, true, {0}},
  };
  for (const Case& c : cases) {
    testing::FakeGameControllers controllers;
    controllers.connected = c.connected;
    // The poll updates this time in place, so it starts from a value that differs from now and an
    // unwanted write would show.
    std::optional<Instant> last = earlier;
    EXPECT_EQ(poll_controller_activity(controllers, last, now), c.input) << c.name;
    EXPECT_EQ(last, c.input ? now : earlier) << c.name;
    EXPECT_EQ(controllers.polled, c.polled) << c.name;
  }
  testing::FakeGameControllers none;
  // Without input, a time that was never set must stay unset and not become now or a default.
  std::optional<Instant> never;
  EXPECT_FALSE(poll_controller_activity(none, never, now));
  EXPECT_FALSE(never.has_value());
}

}  // namespace
}  // namespace quellmark
