// quellmark.exe on the virtual display, used as a new user would with the mouse and keyboard
// through xdotool: the start-up notice Wine brings, the By Activity page under the unsaved-changes
// bar, and the dialogs' Enter and Escape. Controls are found with the program's own layout.

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/windows/handle.h"
#include "ui/by_activity_page.h"
#include "ui/frame.h"
#include "ui/root_view.h"
#include "windows/support/program_run.h"
#include "windows/support/program_window.h"

namespace quellmark {
namespace {

using platform::windows::UniqueHandle;
using testing::ShownWindow;
using testing::xdotool;

// Dimmed by a dialog's backdrop: well below what the window showed without one.
bool dimmed_from(double bright, double now) { return now >= 0 && now < bright * 0.8; }

// The first problem the start logged is what the status dialog shows (the English interface
// shows the log's own text).
std::string startup_notice(const std::filesystem::path& log_file) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < end) {
    const std::string log = testing::read_file(log_file);
    const std::size_t at = log.find(" [ERROR] pid=");
    if (at != std::string::npos) {
      const std::size_t text = log.find(' ', at + 13) + 1;
      return log.substr(text, log.find('\n', text) - text);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return {};
}

// The text of the settings section `[name]`, up to the next section.
std::string section_of(const std::string& toml, const std::string& name) {
  const std::size_t at = toml.find("\n[" + name + "]\n");
  if (at == std::string::npos) return {};
  const std::size_t end = toml.find("\n[", at + 1);
  return toml.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

class ProgramKeyboard : public ::testing::Test {
 protected:
  void SetUp() override {
    process_ = testing::start_program(program_.exe, L"", program_.output());
    ASSERT_TRUE(process_);
    window_ = testing::find_program_window(GetProcessId(process_.get()));
    ASSERT_NE(window_, nullptr);
    // Wine cannot list power plans, so the start always brings the clean-up's notice.
    notice_ = startup_notice(program_.log());
    ASSERT_NE(notice_.find("Adaptive power-plan recovery failed: "), std::string::npos) << notice_;
  }
  void TearDown() override {
    if (process_ && WaitForSingleObject(process_.get(), 0) == WAIT_TIMEOUT) {
      EXPECT_TRUE(testing::exit_through_prompt(window_, process_.get()));
    }
  }

  ShownWindow shown(Page page, std::function<void(AppState&)> then = {}) const {
    ShownWindow s;
    s.settings_file = program_.settings_file();
    s.page = page;
    s.then = std::move(then);
    return s;
  }
  bool click(const ShownWindow& where, const std::string& id) {
    const auto point = testing::widget_on_screen(window_, where, id);
    if (!point) {
      ADD_FAILURE() << "no " << id << " in the window";
      return false;
    }
    return testing::xdotool_click(*point);
  }
  bool click_at(toolkit::Point logical) {
    return testing::xdotool_click(testing::on_screen(window_, logical));
  }
  bool running() { return WaitForSingleObject(process_.get(), 0) == WAIT_TIMEOUT; }

  // Waits for the start's dialog to be drawn; how bright the window is under it.
  double startup_dialog() {
    std::this_thread::sleep_for(std::chrono::seconds(2));
    return testing::client_brightness(window_);
  }
  // A dialog's backdrop has come over a window `bright` before; `dim` is how bright it is now.
  ::testing::AssertionResult dims(double bright, double& dim) {
    dim = testing::wait_for_brightness(window_,
                                       [bright](double b) { return dimmed_from(bright, b); });
    if (dimmed_from(bright, dim)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "no dialog: " << dim << " against " << bright;
  }
  // The dialog that dimmed the window to `dim` is gone.
  ::testing::AssertionResult cleared(double dim) {
    const double now = testing::wait_for_brightness(
        window_, [dim](double b) { return b > dim * 1.25; }, std::chrono::seconds(3));
    if (now > dim * 1.25) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "still dimmed: " << now << " against " << dim;
  }

  testing::ProgramCopy program_;
  UniqueHandle process_;
  HWND window_ = nullptr;
  std::string notice_;
};

TEST_F(ProgramKeyboard, ACheckIntervalTypedUnderTheUnsavedBarIsSaved) {
  const double under_notice = startup_dialog();
  ASSERT_TRUE(click(shown(Page::Home, [this](AppState& s) { s.status = notice_; }),
                    exit_prompt_button_id("common.done")));
  ASSERT_TRUE(cleared(under_notice));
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
                       {ByActivityMessage::Kind::SetKeyboardInput, false, "", std::nullopt});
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
                                               {ByActivityMessage::Kind::CheckIntervalChanged,
                                                false, "2000", std::nullopt});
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
