#pragma once

// One run of quellmark.exe on the virtual display, driven with the mouse and keyboard through
// xdotool as a new user would: started from a fresh folder, its start-up notice in the way, and
// ended through the exit prompt. Controls are found with the program's own layout.

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "platform/windows/handle.h"
#include "windows/support/program_run.h"
#include "windows/support/program_window.h"

namespace quellmark::testing {

// Dimmed by a dialog's backdrop: well below what the window showed without one.
inline bool dimmed_from(double bright, double now) { return now >= 0 && now < bright * 0.8; }

// The text of the settings section `[name]`, up to the next section.
inline std::string section_of(const std::string& toml, const std::string& name) {
  const std::size_t at = toml.find("\n[" + name + "]\n");
  if (at == std::string::npos) return {};
  const std::size_t end = toml.find("\n[", at + 1);
  return toml.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

class ProgramFlow : public ::testing::Test {
 protected:
  void SetUp() override {
    process_ = start_program(program_.exe, L"", program_.output());
    ASSERT_TRUE(process_);
    window_ = find_program_window(GetProcessId(process_.get()));
    ASSERT_NE(window_, nullptr);
    // Wine cannot list power plans, so the start always brings the clean-up's notice.
    notice_ = startup_notice(program_.log());
    ASSERT_NE(notice_.find("Adaptive power-plan recovery failed: "), std::string::npos) << notice_;
  }
  void TearDown() override {
    if (process_ && WaitForSingleObject(process_.get(), 0) == WAIT_TIMEOUT) {
      EXPECT_TRUE(exit_through_prompt(window_, process_.get()));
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
    const auto point = widget_on_screen(window_, where, id);
    if (!point) {
      ADD_FAILURE() << "no " << id << " in the window";
      return false;
    }
    return xdotool_click(*point);
  }
  bool click_at(toolkit::Point logical) { return xdotool_click(on_screen(window_, logical)); }
  bool running() { return WaitForSingleObject(process_.get(), 0) == WAIT_TIMEOUT; }

  // Waits for the start's dialog to be drawn; how bright the window is under it.
  double startup_dialog() {
    std::this_thread::sleep_for(std::chrono::seconds(2));
    return client_brightness(window_);
  }
  // Waits for the start-up notice over Home and presses its Done; `first`, when given, looks at
  // the window under the notice before the press.
  ::testing::AssertionResult close_startup_notice(
      const std::function<::testing::AssertionResult(const ShownWindow&)>& first = {}) {
    const double under_notice = startup_dialog();
    const ShownWindow noticed = shown(Page::Home, [this](AppState& s) { s.status = notice_; });
    if (first) {
      ::testing::AssertionResult looked = first(noticed);
      if (!looked) return looked;
    }
    if (!click(noticed, exit_prompt_button_id("common.done")))
      return ::testing::AssertionFailure() << "the start-up notice's Done was not pressed";
    return cleared(under_notice);
  }
  // The settings file as the program last wrote it.
  std::string saved() const { return read_file(program_.settings_file()); }
  // A dialog's backdrop has come over a window `bright` before; `dim` is how bright it is now.
  ::testing::AssertionResult dims(double bright, double& dim) {
    dim = wait_for_brightness(window_, [bright](double b) { return dimmed_from(bright, b); });
    if (dimmed_from(bright, dim)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "no dialog: " << dim << " against " << bright;
  }
  // The dialog that dimmed the window to `dim` is gone.
  ::testing::AssertionResult cleared(double dim) {
    const double now = wait_for_brightness(
        window_, [dim](double b) { return b > dim * 1.25; }, std::chrono::seconds(3));
    if (now > dim * 1.25) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "still dimmed: " << now << " against " << dim;
  }

  ProgramCopy program_;
  platform::windows::UniqueHandle process_;
  HWND window_ = nullptr;
  std::string notice_;
};

}  // namespace quellmark::testing
