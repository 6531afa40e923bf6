// Win32 input messages decoded into the core's events, message by message, without a window.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/windows/input_translation.h"
#include "windows/window_events.h"

namespace quellmark {
namespace {

using platform::windows::InputTranslator;
using testing::describe;
using testing::named;
using toolkit::Modifiers;
using toolkit::NamedKey;

// Hand-built Win32 messages go through an InputTranslator, and the events it appends are compared
// as the text describe() gives for them. The translator reads the keyboard through
// fake_keyboard(), a plain function that captures nothing, so the modifiers it reports live in
// this global. Within a test, feed() uses the fixture's single translator, so held buttons,
// modifiers and a key press still waiting for its character carry over from one call to the next.
// The table of key cases builds a new translator for each case instead.
Modifiers g_keyboard;
Modifiers fake_keyboard() { return g_keyboard; }

struct Msg {
  UINT message;
  WPARAM wparam;
  LPARAM lparam;
};

class WindowInput : public ::testing::Test {
 protected:
  // The global outlives the fixture: the focus test ends with alt still set, which would otherwise
  // leak into the next test.
  void SetUp() override { g_keyboard = {}; }

  // Returns only what this batch produced. A press still held back at the end is missing here and
  // comes out of a later feed() or finish_key().
  std::vector<std::string> feed(std::initializer_list<Msg> messages) {
    std::vector<toolkit::Event> events;
    for (const auto& m : messages)
      input.translate(m.message, m.wparam, m.lparam, events);
    std::vector<std::string> out;
    for (const auto& e : events)
      out.push_back(describe(e));
    return out;
  }

  InputTranslator input{&fake_keyboard};
};

using Lines = std::vector<std::string>;

TEST_F(WindowInput, WheelTakesCtrlAndShiftFromItsOwnKeyState) {
  // Ctrl went down here and came up while another window had the keyboard.
  EXPECT_EQ(feed({{WM_KEYDOWN, VK_CONTROL, 0}}),
            (Lines{"modifiers ctrl", "key " + named(NamedKey::Control) + " ctrl"}));
  // The wheel message's key state lacks MK_CONTROL, so the ctrl left by the key-down is dropped,
  // and that change is reported before the wheel event.
  EXPECT_EQ(feed({{WM_MOUSEWHEEL, testing::wheel(0, WHEEL_DELTA), 0}}),
            (Lines{"modifiers none", "wheel lines 0,1"}));
  // Lines are the delta divided by WHEEL_DELTA (120): -240 gives -2 and 60 gives 0.5, so fractions
  // survive. Ctrl is reported once because the second message doesn't change it.
  EXPECT_EQ(feed({{WM_MOUSEWHEEL, testing::wheel(MK_CONTROL, -2 * WHEEL_DELTA), 0},
                  {WM_MOUSEWHEEL, testing::wheel(MK_CONTROL, WHEEL_DELTA / 2), 0}}),
            (Lines{"modifiers ctrl", "wheel lines 0,-2", "wheel lines 0,0.5"}));
  // Going from ctrl to shift is one modifiers event, and shift doesn't turn a vertical wheel
  // sideways.
  EXPECT_EQ(feed({{WM_MOUSEWHEEL, testing::wheel(MK_SHIFT, WHEEL_DELTA), 0}}),
            (Lines{"modifiers shift", "wheel lines 0,1"}));
  // Tilting right moves content the way a wheel turned towards the user does.
  EXPECT_EQ(feed({{WM_MOUSEHWHEEL, testing::wheel(MK_SHIFT, WHEEL_DELTA), 0}}),
            (Lines{"wheel lines -1,0"}));
}

TEST_F(WindowInput, MouseButtonsCarryTheirPositionInLogicalPixels) {
  input.set_scale(2);
  // At scale 2, (10, 21) becomes 5,10.5. The press reports the new position first; the move and
  // release at the same point add no second "moved".
  EXPECT_EQ(feed({{WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 21)},
                  {WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(10, 21)},
                  {WM_LBUTTONUP, 0, MAKELPARAM(10, 21)}}),
            (Lines{"moved 5,10.5", "press left", "release left"}));
  EXPECT_FALSE(input.any_button_down());
  EXPECT_EQ(feed({{WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(10, 21)},
                  {WM_MBUTTONDOWN, MK_MBUTTON, MAKELPARAM(10, 21)},
                  {WM_XBUTTONDOWN, MAKEWPARAM(0, XBUTTON1), MAKELPARAM(10, 21)},
                  {WM_XBUTTONUP, MAKEWPARAM(0, XBUTTON1), MAKELPARAM(10, 21)},
                  {WM_XBUTTONDOWN, MAKEWPARAM(0, XBUTTON2), MAKELPARAM(10, 21)}}),
            (Lines{"press right", "press middle", "press back", "release back", "press forward"}));
  // Right, middle and forward are still held; releasing back alone must not clear the state.
  EXPECT_TRUE(input.any_button_down());
  // Captured, the pointer may be left of the window.
  EXPECT_EQ(feed({{WM_MOUSEMOVE, 0, MAKELPARAM(-4, 8)}}), (Lines{"moved -2,4"}));
  // The second leave is silent because the pointer is already outside.
  EXPECT_EQ(feed({{WM_MOUSELEAVE, 0, 0}, {WM_MOUSELEAVE, 0, 0}}), (Lines{"left"}));
}

TEST_F(WindowInput, KeysWaitForTheCharacterTheyType) {
  struct Case {
    const char* name;
    std::vector<Msg> messages;
    Lines expected;
  };
  // A surrogate pair joins into one code point: 0xD83D and 0xDE00 give 0x10000 + 0x3D * 0x400 +
  // 0x200 = 0x1F600, four bytes in UTF-8. In the input method case two presses yield one event,
  // since the second is still waiting when the messages end.
  const std::vector<Case> cases = {
      {"letter with its character",
       {{WM_KEYDOWN, 'A', 0}, {WM_CHAR, 'a', 0}},
       {"key 'a' none text=a"}},
      {"shifted letter keeps the key's own character",
       {{WM_KEYDOWN, VK_SHIFT, 0}, {WM_KEYDOWN, 'A', 0}, {WM_CHAR, 'A', 0}},
       {"modifiers shift", "key " + named(NamedKey::Shift) + " shift", "key 'a' shift text=A"}},
      {"Ctrl+A goes out at once and its control character is dropped",
       {{WM_KEYDOWN, VK_CONTROL, 0}, {WM_KEYDOWN, 'A', 0}, {WM_CHAR, 0x01, 0}},
       {"modifiers ctrl", "key " + named(NamedKey::Control) + " ctrl", "key 'a' ctrl"}},
      {"named key without text",
       {{WM_KEYDOWN, VK_DELETE, 0}, {WM_KEYUP, VK_DELETE, 0}},
       {"key " + named(NamedKey::Delete) + " none", "key-up " + named(NamedKey::Delete) + " none"}},
      {"Enter's carriage return is not text",
       {{WM_KEYDOWN, VK_RETURN, 0}, {WM_CHAR, '\r', 0}},
       {"key " + named(NamedKey::Enter) + " none"}},
      {"space is named and types",
       {{WM_KEYDOWN, VK_SPACE, 0}, {WM_CHAR, ' ', 0}},
       {"key " + named(NamedKey::Space) + " none text= "}},
      {"a key that typed nothing goes out before the next",
       {{WM_KEYDOWN, 'B', 0}, {WM_KEYDOWN, VK_F5, 0}},
       {"key 'b' none", "key " + named(NamedKey::F5) + " none"}},
      {"a key that typed nothing goes out before its release",
       {{WM_KEYDOWN, 'B', 0}, {WM_KEYUP, 'B', 0}},
       {"key 'b' none", "key-up 'b' none"}},
      {"a key without a name or a character still goes out, with its release",
       {{WM_KEYDOWN, VK_VOLUME_UP, 0}, {WM_KEYUP, VK_VOLUME_UP, 0}},
       {"key ?" + std::to_string(VK_VOLUME_UP) + " none",
        "key-up ?" + std::to_string(VK_VOLUME_UP) + " none"}},
      {"the input method's key goes out before the next, typing nothing",
       {{WM_KEYDOWN, VK_PROCESSKEY, 0}, {WM_KEYDOWN, VK_PROCESSKEY, 0}},
       {"key ?" + std::to_string(VK_PROCESSKEY) + " none"}},
      {"a key without a name that types is known by its character",
       {{WM_KEYDOWN, VK_PACKET, 0}, {WM_CHAR, 0x4E2D, 0}},
       {"key '\xE4\xB8\xAD' none text=\xE4\xB8\xAD"}},
      {"surrogate pair is one character",
       {{WM_CHAR, 0xD83D, 0}, {WM_CHAR, 0xDE00, 0}},
       {"key '\xF0\x9F\x98\x80' none text=\xF0\x9F\x98\x80"}},
      {"a lone half of a pair types nothing",
       {{WM_CHAR, 0xDE00, 0}, {WM_CHAR, 0xD83D, 0}, {WM_CHAR, 0x4E2D, 0}},
       {"key '\xE4\xB8\xAD' none text=\xE4\xB8\xAD"}},
  };
  for (const auto& c : cases) {
    // Some cases end with Ctrl or Shift down or a press pending, which would spill into the next
    // case if the translator were shared.
    InputTranslator fresh{&fake_keyboard};
    std::vector<toolkit::Event> events;
    for (const auto& m : c.messages)
      fresh.translate(m.message, m.wparam, m.lparam, events);
    Lines got;
    for (const auto& e : events)
      got.push_back(describe(e));
    EXPECT_EQ(got, c.expected) << c.name;
  }
}

TEST_F(WindowInput, FinishKeySendsAPressThatTypedNothing) {
  EXPECT_EQ(feed({{WM_KEYDOWN, 'C', 0}}), Lines{});
  std::vector<toolkit::Event> events;
  input.finish_key(events);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(describe(events[0]), "key 'c' none");
  // The press has already gone out, so a late character becomes a key press of its own, known by
  // that character.
  EXPECT_EQ(feed({{WM_CHAR, 'c', 0}}), (Lines{"key 'c' none text=c"}));
}

TEST_F(WindowInput, FinishKeySendsAKeyWithoutANameThatTypedNothing) {
  EXPECT_EQ(feed({{WM_KEYDOWN, VK_PROCESSKEY, 0}}), Lines{});
  std::vector<toolkit::Event> events;
  input.finish_key(events);
  ASSERT_EQ(events.size(), 1u);
  // With neither name nor character, the key is described by its virtual-key code after a question
  // mark.
  EXPECT_EQ(describe(events[0]), "key ?" + std::to_string(VK_PROCESSKEY) + " none");
}

TEST_F(WindowInput, FocusResyncsModifiersFromTheKeyboardAndIsReported) {
  g_keyboard.control = true;
  EXPECT_EQ(feed({{WM_SETFOCUS, 0, 0}}), (Lines{"modifiers ctrl", "focused"}));
  // Activation rereads the keyboard, but ctrl is unchanged, so nothing is reported.
  EXPECT_EQ(feed({{WM_ACTIVATE, WA_ACTIVE, 0}}), Lines{});
  g_keyboard = {};
  g_keyboard.alt = true;
  // Deactivation ignores the keyboard's new alt; the activation by click below picks it up.
  EXPECT_EQ(feed({{WM_ACTIVATE, WA_INACTIVE, 0}}), Lines{});
  EXPECT_EQ(feed({{WM_ACTIVATE, WA_CLICKACTIVE, 0}}), (Lines{"modifiers alt"}));
  // Keys released elsewhere never come back as key-ups.
  EXPECT_EQ(feed({{WM_KEYDOWN, 'D', 0}, {WM_KILLFOCUS, 0, 0}}),
            (Lines{"key 'd' alt", "modifiers none", "focus-lost"}));
}

TEST_F(WindowInput, ResizeInLogicalPixelsButNotWhenMinimized) {
  // 800x600 divided by 1.25 is 640x480, and 1000x750 is 800x600. The minimized 0x0 between them
  // yields no event.
  input.set_scale(1.25f);
  EXPECT_EQ(feed({{WM_SIZE, SIZE_RESTORED, MAKELPARAM(800, 600)},
                  {WM_SIZE, SIZE_MINIMIZED, MAKELPARAM(0, 0)},
                  {WM_SIZE, SIZE_MAXIMIZED, MAKELPARAM(1000, 750)}}),
            (Lines{"resized 640x480", "resized 800x600"}));
}

}  // namespace
}  // namespace quellmark
