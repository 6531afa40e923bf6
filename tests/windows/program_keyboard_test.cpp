// quellmark.exe on the virtual display, used as a new user would with the mouse and keyboard
// through xdotool: the start-up notice Wine brings, the By Activity page under the unsaved-changes
// bar, and the dialogs' Enter and Escape. Controls are found with the program's own layout.

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/windows/handle.h"
#include "ui/pages/by_activity/state.h"
#include "ui/shell/frame.h"
#include "ui/shell/root_view.h"
#include "windows/support/program_flow.h"

namespace quellmark {
namespace {

using testing::ShownWindow;
using testing::xdotool;

using testing::section_of;

class ProgramKeyboard : public testing::ProgramFlow {};

TEST_F(ProgramKeyboard, ACheckIntervalTypedUnderTheUnsavedBarIsSaved) {
  ASSERT_TRUE(close_startup_notice());
  const double bright = testing::client_brightness(window_);

  // Both plan pages ask for the plans, and Wine's refusal comes up each time; Escape closes it.
  double dim = 0;
  ASSERT_TRUE(click(shown(Page::Home), nav_entry_id(Page::PowerPlanControl)));
  ASSERT_TRUE(dims(bright, dim));
  ASSERT_TRUE(xdotool("key Escape"));
  ASSERT_TRUE(cleared(dim));
  ASSERT_TRUE(click(shown(Page::PowerPlanControl), nav_entry_id(Page::ByActivity)));
  ASSERT_TRUE(dims(bright, dim));
  ASSERT_TRUE(xdotool("key Escape"));
  ASSERT_TRUE(cleared(dim));

  // Keyboard detection off brings the unsaved-changes bar.
  auto keyboard_off = [](AppState& s) {
    update_by_activity(s.by_activity_drafts, s.settings,
                       {ByActivityMessage::SetKeyboardInput{false}});
  };
  const auto keyboard = testing::widget_in_window(window_, shown(Page::ByActivity),
                                                  by_activity_row_id("by_activity.keyboard_input"));
  ASSERT_TRUE(keyboard);
  // The switch ends the row, inside the panel's 12 px.
  ASSERT_TRUE(click_at({keyboard->right() - 12 - 20, keyboard->center().y}));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));

  // Down to the last row with the wheel, then into its number field between the step buttons.
  ShownWindow scrolled = shown(Page::ByActivity, keyboard_off);
  scrolled.page_scrolled_to_end = true;
  const auto page = testing::widget_in_window(window_, scrolled, "page_content");
  ASSERT_TRUE(page);
  const POINT over_page = testing::on_screen(window_, page->center());
  ASSERT_TRUE(xdotool("mousemove " + std::to_string(over_page.x) + " " +
                      std::to_string(over_page.y) + " click --repeat 20 --delay 30 5"));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const auto interval = testing::widget_in_window(
      window_, scrolled, by_activity_row_id("by_activity.check_interval"));
  ASSERT_TRUE(interval) << "the check interval cannot be scrolled into view";
  const auto bar = testing::widget_in_window(window_, scrolled, kUnsavedBarId);
  ASSERT_TRUE(bar);
  EXPECT_LE(interval->bottom(), bar->y);
  ASSERT_TRUE(click_at({interval->right() - 12 - 32 - 6 - 40, interval->center().y}));
  ASSERT_TRUE(xdotool("key --delay 50 ctrl+a"));
  ASSERT_TRUE(xdotool("type --delay 50 2000"));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));

  ASSERT_TRUE(click(shown(Page::ByActivity,
                          [keyboard_off](AppState& s) {
                            keyboard_off(s);
                            update_by_activity(s.by_activity_drafts, s.settings,
                                               {ByActivityMessage::CheckIntervalChanged{"2000"}});
                          }),
                    "button.common.save"));
  std::string saved;
  for (int i = 0; i < 100; ++i) {
    saved = testing::read_file(program_.settings_file());
    if (section_of(saved, "general").find("\ncheck_interval_ms = 2000\n") != std::string::npos)
      break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_NE(section_of(saved, "general").find("\ncheck_interval_ms = 2000\n"), std::string::npos)
      << saved;
  EXPECT_NE(section_of(saved, "by_activity.input_detection").find("\nkeyboard = false\n"),
            std::string::npos)
      << saved;
}

TEST_F(ProgramKeyboard, EscapeClosesTheNoticeAndCancelsTheExitWhileEnterExits) {
  const double under_notice = startup_dialog();
  // A press on the backdrop gives the window the keyboard and goes no further.
  const auto size = testing::logical_client_size(window_);
  ASSERT_TRUE(size);
  ASSERT_TRUE(click_at({size->width / 2, 4}));
  ASSERT_TRUE(xdotool("key Escape"));
  ASSERT_TRUE(cleared(under_notice));
  const double bright = testing::client_brightness(window_);

  double dim = 0;
  PostMessageW(window_, WM_CLOSE, 0, 0);
  ASSERT_TRUE(dims(bright, dim));
  ASSERT_TRUE(xdotool("key Escape"));
  ASSERT_TRUE(cleared(dim));
  // With the prompt gone, Enter asks nothing of anyone.
  ASSERT_TRUE(xdotool("key Return"));
  std::this_thread::sleep_for(std::chrono::seconds(1));
  ASSERT_TRUE(running());

  PostMessageW(window_, WM_CLOSE, 0, 0);
  ASSERT_TRUE(dims(bright, dim));
  ASSERT_TRUE(xdotool("key Return"));
  ASSERT_EQ(WaitForSingleObject(process_.get(), 30000), WAIT_OBJECT_0);
  DWORD code = 1;
  GetExitCodeProcess(process_.get(), &code);
  EXPECT_EQ(code, 0u);
}

}  // namespace
}  // namespace quellmark
