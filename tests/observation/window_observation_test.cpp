/*
 * Checks how process ids are gathered from a fake set of windows, and how the window under the
 * cursor is recognised as shell UI. Windows are added by id and process id, then single properties
 * are changed to make each one count or drop out. The two enumeration callbacks are also called
 * directly, to check what they return for a window they skip.
 */
#include "observation/window_observation.h"

#include <gtest/gtest.h>

#include "support/fake_system.h"

namespace quellmark {
namespace {

using testing::FakeWindowQueries;

TEST(WindowObservation, ForegroundProcess) {
  FakeWindowQueries windows;
  EXPECT_FALSE(foreground_process_id(windows));
  windows.add(1, 0);
  windows.foreground = 1;
  EXPECT_FALSE(foreground_process_id(windows));  // a window whose process reads as 0
  windows.add(2, 700);
  windows.foreground = 2;
  EXPECT_EQ(foreground_process_id(windows), 700u);
}

TEST(WindowObservation, VisibleAndTopLevelSets) {
  FakeWindowQueries windows;
  windows.add(1, 10);                  // visible
  windows.add(2, 20).iconic = true;    // minimized
  windows.add(3, 30).visible = false;  // hidden, no owner
  windows.add(4, 40).cloaked = true;   // cloaked
  windows.add(5, 50).cloaked.reset();  // cloak state unreadable: counts as visible
  windows.add(6, 60).owner = 1;        // owned and visible
  windows.add(7, 10);                  // a second window of process 10
  windows.add(8, 0);                   // no process

  auto visible = visible_window_process_ids(windows);
  ASSERT_TRUE(visible.has_value());
  // Windows 1 and 7 collapse into one id 10, and window 8 adds nothing because its process id is
  // 0. The minimized, hidden and cloaked windows drop out.
  EXPECT_EQ(*visible, (WindowProcessIds{10, 50, 60}));
  // Here ownership decides, not visibility: 20, 30 and 40 are back, while 60 is gone because
  // window 6 has an owner.
  EXPECT_EQ(top_level_window_process_ids(windows), (WindowProcessIds{10, 20, 30, 40, 50}));

  // After a failed enumeration the visible set is no value at all, so a caller can tell it from an
  // empty set.
  windows.enumeration_fails = true;
  EXPECT_FALSE(visible_window_process_ids(windows).has_value());
  // The top-level set keeps what was collected.
  EXPECT_EQ(top_level_window_process_ids(windows), (WindowProcessIds{10, 20, 30, 40, 50}));
}

TEST(WindowObservation, EnumProcsAlwaysContinue) {
  FakeWindowQueries windows;
  windows.add(1, 10).visible = false;
  windows.add(2, 20).owner = 1;
  WindowProcessIds ids;
  // Each callback gets a window it must skip, a hidden one here and an owned one next. It still
  // returns true, since false would end the enumeration before the remaining windows were seen.
  EXPECT_TRUE(visible_window_enum_proc(windows, 1, ids));
  EXPECT_TRUE(top_level_window_enum_proc(windows, 2, ids));
  EXPECT_TRUE(ids.empty());
}

TEST(WindowObservation, CursorOverShellUi) {
  struct Case {
    const char* what;
    const char* root_class;
    bool child;
    bool expected;
  };
  const Case cases[] = {
      {"taskbar child control", "Shell_TrayWnd", true, true},
      {"secondary taskbar", "Shell_SecondaryTrayWnd", false, true},
      {"task switcher", "XamlExplorerHostIslandWindow", false, true},
      {"desktop", "Progman", false, false},
      {"letter case counts", "shell_traywnd", false, false},
      {"no class name", "", false, false},
  };
  for (const Case& c : cases) {
    FakeWindowQueries windows;
    windows.add(1, 5).class_name = c.root_class;
    if (c.child) {
      auto& button = windows.add(2, 5);
      button.class_name = "ToolbarWindow32";
      // The cursor is over window 2, whose own class is no taskbar class. The expected match is
      // only reached through its root, window 1.
      button.root = 1;
      windows.child_windows.insert(2);
    }
    windows.cursor = platform::ScreenPoint{3, 4};
    windows.window_under_cursor = c.child ? 2 : 1;
    EXPECT_EQ(cursor_over_shell_ui(windows), c.expected) << c.what;
  }
  FakeWindowQueries nothing;
  EXPECT_FALSE(cursor_over_shell_ui(nothing));  // no cursor position
  nothing.cursor = platform::ScreenPoint{};
  EXPECT_FALSE(cursor_over_shell_ui(nothing));  // no window there
}

}  // namespace
}  // namespace quellmark
