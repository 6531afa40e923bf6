// What the watcher's window and hook procedures raise, and the guard every Windows-driven
// callback runs in.

#include "platform/message_loops.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace quellmark::platform {
namespace {

using Kind = WindowsEventKind;

// The result is an array with a count, and only the first count entries are meaningful. Copying
// just those lets the tests compare whole vectors, so both the number of kinds and their order are
// checked.
std::vector<Kind> raised(std::uint32_t message, std::uint64_t wparam = 0) {
  const WindowsEventKinds kinds = windows_event_kinds_for_message(message, wparam);
  return std::vector<Kind>(kinds.kinds.begin(), kinds.kinds.begin() + kinds.count);
}

TEST(WindowsEventMessages, EachMessageRaisesItsKinds) {
  struct Case {
    const char* name;
    std::uint32_t message;
    std::uint64_t wparam;
    std::vector<Kind> kinds;
  };
  // The 0x218 rows share one message and differ only in wparam: 4, 6, 7, 8, 18 and 0x8013 raise
  // Power, while 10 and 0 raise nothing. The message number alone therefore cannot decide.
  const Case cases[] = {
      {"WM_SETTINGCHANGE: settings first, then theme", 0x1A, 0, {Kind::SettingsOrTime, Kind::Theme}},
      {"WM_TIMECHANGE", 0x1E, 0, {Kind::SettingsOrTime}},
      {"PBT_APMSUSPEND", 0x218, 4, {Kind::Power}},
      {"PBT_APMRESUMECRITICAL", 0x218, 6, {Kind::Power}},
      {"PBT_APMRESUMESUSPEND", 0x218, 7, {Kind::Power}},
      {"PBT_APMRESUMESTANDBY", 0x218, 8, {Kind::Power}},
      {"PBT_APMRESUMEAUTOMATIC", 0x218, 18, {Kind::Power}},
      {"PBT_POWERSETTINGCHANGE", 0x218, 0x8013, {Kind::Power}},
      {"PBT_APMPOWERSTATUSCHANGE raises nothing", 0x218, 10, {}},
      {"PBT_APMQUERYSUSPEND raises nothing", 0x218, 0, {}},
      {"WM_WTSSESSION_CHANGE, any event", 0x2B1, 7, {Kind::Session}},
      {"WM_THEMECHANGED", 0x31A, 0, {Kind::Theme}},
      {"WM_DWMCOLORIZATIONCOLORCHANGED", 0x320, 0, {Kind::Theme}},
      {"WM_PAINT", 0x0F, 0, {}},
      {"WM_DISPLAYCHANGE", 0x7E, 0, {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(raised(c.message, c.wparam), c.kinds) << c.name;
}

TEST(WindowsEventHooks, ForegroundAndTheCreationOfAWindowItself) {
  struct Case {
    const char* name;
    std::uint32_t event;
    bool has_window;
    std::int32_t object_id;
    std::int32_t child_id;
    std::optional<Kind> kind;
  };
  // A foreground event counts with or without a window. A creation event needs three things at
  // once: a window, object id 0 (the window itself) and child id 0 (no element inside it). The
  // three rows after "window created" each break one of them.
  const Case cases[] = {
      {"foreground", 3, true, 0, 0, Kind::Foreground},
      {"foreground without a window", 3, false, 0, 0, Kind::Foreground},
      {"window created", 0x8000, true, 0, 0, Kind::WindowCreated},
      {"created without a window", 0x8000, false, 0, 0, std::nullopt},
      {"created child object (caret)", 0x8000, true, -8, 0, std::nullopt},
      {"created child element", 0x8000, true, 0, 3, std::nullopt},
      {"object destroyed", 0x8001, true, 0, 0, std::nullopt},
      {"minimize start", 0x16, true, 0, 0, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(windows_event_kind_for_hook(c.event, c.has_window, c.object_id, c.child_id), c.kind)
        << c.name;
  }
}

TEST(GuardedCallback, AFaultStaysInsideAndWritesTheLine) {
  ::testing::internal::CaptureStderr();
  bool after = false;
  run_guarded_callback(kInputHookCallbackFault, [] { throw std::runtime_error("boom"); });
  // A thrown int is no std::exception, so only a catch-all handler keeps it inside the guard.
  run_guarded_callback(kWindowsEventCallbackFault, [] { throw 7; });
  // The same guard still runs a callback after earlier faults. This one does not throw and must
  // add no line, which is why the expected text has two lines for three calls.
  run_guarded_callback(kInputHookCallbackFault, [&] { after = true; });
  const std::string written = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(written, "Input hook callback panicked.\nWindows event callback panicked.\n");
  EXPECT_TRUE(after);
}

}  // namespace
}  // namespace quellmark::platform
