// quellmark.exe on the virtual display as a new user meets the settings, the log's detail and
// the home page: each edit is made with the mouse (a drop-down stepped with Ctrl and the wheel),
// saved, and made again and discarded, which leaves the file as it was, byte for byte.

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "ui/shell/frame.h"
#include "ui/pages/action_log/state.h"
#include "ui/pages/settings/state.h"
#include "ui/shell/root_view.h"
#include "windows/support/program_flow.h"

namespace quellmark {
namespace {

using testing::section_of;
using testing::ShownWindow;
using testing::xdotool;

using Edit = std::function<void(AppState&)>;

SettingsMessage flag(SettingsFlag field, bool value) {
  return SettingsMessage{SettingsMessage::SetFlag{field, value}};
}

// The pixels of a part of the window's client area as the screen shows them.
std::vector<std::uint8_t> screen_pixels(HWND window, const toolkit::Rectangle& logical) {
  const POINT origin = testing::on_screen(window, logical.position());
  const float scale = testing::window_scale(window);
  const int width = static_cast<int>(logical.width * scale);
  const int height = static_cast<int>(logical.height * scale);
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 4);
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
  HGDIOBJ before = SelectObject(memory, bitmap);
  BitBlt(memory, 0, 0, width, height, screen, origin.x, origin.y, SRCCOPY);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  GetDIBits(memory, bitmap, 0, static_cast<UINT>(height), pixels.data(), &info, DIB_RGB_COLORS);
  SelectObject(memory, before);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  return pixels;
}

class SettingsFlows : public testing::ProgramFlow {
 protected:
  // Closes the start-up notice; from then on the window shows the page with nothing over it.
  void SetUp() override {
    testing::ProgramFlow::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(close_startup_notice());
  }

  // Waits until the file holds `line` in `section`.
  bool saved_with(const std::string& section, const std::string& line) {
    for (int i = 0; i < 100; ++i) {
      if (section_of(saved(), section).find("\n" + line + "\n") != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ADD_FAILURE() << "no " << line << " in [" << section << "] of\n" << saved();
    return false;
  }
  // The window as the program draws it on `page` once `done` has happened.
  ShownWindow on(Page page, std::vector<Edit> done = {}) const {
    return shown(page, [done](AppState& s) {
      for (const Edit& e : done) e(s);
    });
  }
  void settle() { std::this_thread::sleep_for(std::chrono::milliseconds(400)); }

  // A drop-down stepped by Ctrl and the wheel, `steps` options down (negative: up).
  bool wheel_over(const ShownWindow& where, const std::string& id, int steps) {
    const auto point = testing::widget_on_screen(window_, where, id);
    if (!point) {
      ADD_FAILURE() << "no " << id << " in the window";
      return false;
    }
    const std::string button = steps > 0 ? "5" : "4";
    std::string command = "mousemove " + std::to_string(point->x) + " " +
                          std::to_string(point->y) + " sleep 0.2 keydown ctrl";
    for (int i = 0; i < std::abs(steps); ++i) command += " click " + button + " sleep 0.2";
    command += " keyup ctrl";
    const bool sent = xdotool(command);
    settle();
    return sent;
  }

  // Saves through the unsaved-changes bar and checks `line`; then makes `again` once more and
  // discards it, which must leave the file as Save left it.
  void save_then_discard(Page page, const Edit& edit, const std::string& section,
                         const std::string& line, const std::function<bool()>& redo,
                         const Edit& redone) {
    ASSERT_TRUE(click(on(page, {edit}), "button.common.save"));
    ASSERT_TRUE(saved_with(section, line));
    settle();
    const std::string before = saved();
    ASSERT_TRUE(redo());
    settle();
    ASSERT_TRUE(click(on(page, {edit, redone}), "button.common.discard"));
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_EQ(saved(), before) << "Discard wrote the file";
  }

  // Home's master-switch link, then the page's own toggle.
  void to_behaviour() {
    ASSERT_TRUE(click(on(Page::Home), "home.master_switch"));
    settle();
  }
  void through_sidebar(Page group, Page page) {
    ASSERT_TRUE(click(on(Page::Home), nav_entry_id(group)));
    settle();
    if (page != group) {
      ASSERT_TRUE(click(on(group), nav_entry_id(page)));
      settle();
    }
  }
};

TEST_F(SettingsFlows, TheMasterSwitch) {
  to_behaviour();
  const Edit off = [](AppState& s) {
    update_settings(s.settings_ui, s.settings, flag(SettingsFlag::Enabled, false));
  };
  ASSERT_TRUE(click(on(Page::QuellmarkBehaviour), "settings.flag.0"));
  settle();
  save_then_discard(
      Page::QuellmarkBehaviour, off, "general", "enabled = false",
      [&] { return click(on(Page::QuellmarkBehaviour), "settings.flag.0"); },
      [](AppState& s) {
        update_settings(s.settings_ui, s.settings, flag(SettingsFlag::Enabled, true));
      });
}

TEST_F(SettingsFlows, TheFailureThreshold) {
  to_behaviour();
  auto typed = [](std::string text) {
    return [text](AppState& s) {
      update_settings(s.settings_ui, s.settings,
                      {SettingsMessage::SuppressionThresholdChanged{text}});
    };
  };
  auto type = [&](const std::string& text, const std::vector<Edit>& done) {
    if (!click(on(Page::QuellmarkBehaviour, done), "settings.threshold")) return false;
    return xdotool("key --delay 50 ctrl+a") && xdotool("type --delay 80 " + text);
  };
  ASSERT_TRUE(type("5", {}));
  settle();
  save_then_discard(Page::QuellmarkBehaviour, typed("5"), "advanced",
                    "execution_failure_suppression_threshold = 5",
                    [&] { return type("9", {typed("5")}); }, typed("9"));
}

TEST_F(SettingsFlows, AnExperimentalToggle) {
  through_sidebar(Page::Settings, Page::ExperimentalFeatures);
  const auto advanced = [](bool on) {
    return [on](AppState& s) {
      update_settings(s.settings_ui, s.settings, flag(SettingsFlag::ShowAdvancedControls, on));
    };
  };
  ASSERT_TRUE(click(on(Page::ExperimentalFeatures), "settings.flag.8"));
  settle();
  save_then_discard(
      Page::ExperimentalFeatures, advanced(true), "advanced", "show_advanced_controls = true",
      [&] { return click(on(Page::ExperimentalFeatures, {advanced(true)}), "settings.flag.8"); },
      advanced(false));
}

TEST_F(SettingsFlows, ThemeDark) {
  through_sidebar(Page::Settings, Page::LanguageAndAppearance);
  const auto theme = [](ThemeMode mode) {
    return [mode](AppState& s) {
      update_settings(s.settings_ui, s.settings, {SettingsMessage::SetThemeMode{mode}});
    };
  };
  ASSERT_TRUE(wheel_over(on(Page::LanguageAndAppearance), "settings.theme", 2));
  save_then_discard(
      Page::LanguageAndAppearance, theme(ThemeMode::Dark), "general", "theme_mode = \"dark\"",
      [&] {
        return wheel_over(on(Page::LanguageAndAppearance, {theme(ThemeMode::Dark)}),
                          "settings.theme", -1);
      },
      theme(ThemeMode::Light));
}

TEST_F(SettingsFlows, TraditionalChineseAtOnceAndBackAfterDiscard) {
  through_sidebar(Page::Settings, Page::LanguageAndAppearance);
  const auto language = [](Language value) {
    return [value](AppState& s) {
      update_settings(s.settings_ui, s.settings, {SettingsMessage::SetLanguage{value}});
    };
  };
  const auto sidebar = testing::widget_in_window(window_, on(Page::LanguageAndAppearance), "sidebar");
  ASSERT_TRUE(sidebar);
  const auto english = screen_pixels(window_, *sidebar);
  ASSERT_TRUE(wheel_over(on(Page::LanguageAndAppearance), "settings.language", 1));
  // The sidebar's labels change with the next frame.
  EXPECT_NE(screen_pixels(window_, *sidebar), english);
  ASSERT_TRUE(click(on(Page::LanguageAndAppearance, {language(Language::ZhTw)}),
                    "button.common.save"));
  ASSERT_TRUE(saved_with("general", "language = \"zh-tw\""));
  const std::string before = saved();
  const auto chinese = screen_pixels(window_, *sidebar);
  // Back to English, then Discard: Chinese again, and the file untouched.
  ASSERT_TRUE(wheel_over(on(Page::LanguageAndAppearance, {language(Language::ZhTw)}),
                         "settings.language", -1));
  EXPECT_NE(screen_pixels(window_, *sidebar), chinese);
  ASSERT_TRUE(click(on(Page::LanguageAndAppearance,
                       {language(Language::ZhTw), language(Language::English)}),
                    "button.common.discard"));
  std::this_thread::sleep_for(std::chrono::seconds(1));
  EXPECT_EQ(screen_pixels(window_, *sidebar), chinese);
  EXPECT_EQ(saved(), before);
}

TEST_F(SettingsFlows, UpdateChannelStable) {
  through_sidebar(Page::About, Page::About);
  const auto channel = [](UpdateChannel value) {
    return [value](AppState& s) {
      update_settings(s.settings_ui, s.settings, {SettingsMessage::SetUpdateChannel{value}});
    };
  };
  ASSERT_TRUE(wheel_over(on(Page::About), "about.channel", -1));
  save_then_discard(
      Page::About, channel(UpdateChannel::Stable), "general", "update_channel = \"stable\"",
      [&] { return wheel_over(on(Page::About, {channel(UpdateChannel::Stable)}), "about.channel", 1); },
      channel(UpdateChannel::PreRelease));
}

TEST_F(SettingsFlows, LogDetailError) {
  through_sidebar(Page::ActionLog, Page::ActionLog);
  const auto mode = [](ActionLogMode value) {
    return [value](AppState& s) {
      s.settings.edit_draft([value](Settings& d) { d.advanced.action_log_mode = value; });
    };
  };
  // Full, Warning, Error, Off: two steps down.
  ASSERT_TRUE(wheel_over(on(Page::ActionLog), "action_log.mode", 2));
  save_then_discard(
      Page::ActionLog, mode(ActionLogMode::Error), "advanced", "action_log_mode = \"error\"",
      [&] { return wheel_over(on(Page::ActionLog, {mode(ActionLogMode::Error)}), "action_log.mode", 1); },
      mode(ActionLogMode::Off));
}

TEST_F(SettingsFlows, HomeLinksOpenTheirPagesAndEditNothing) {
  const std::string before = saved();
  ASSERT_TRUE(click(on(Page::Home), "home.master_switch"));
  settle();
  // The behaviour page shows: its master switch is where the layout puts it.
  ASSERT_TRUE(testing::widget_in_window(window_, on(Page::QuellmarkBehaviour), "settings.flag.0"));
  ASSERT_TRUE(click(on(Page::QuellmarkBehaviour), nav_entry_id(Page::Home)));
  settle();
  const auto content = testing::widget_in_window(window_, on(Page::Home), "page_content");
  ASSERT_TRUE(content);
  const auto home = screen_pixels(window_, *content);
  ASSERT_TRUE(click(on(Page::Home), "home.tile.3"));
  settle();
  // CPU Control replaced the home page, and nothing was asked of Wine's plan list: no dialog.
  EXPECT_NE(screen_pixels(window_, *content), home);
  const double bright = testing::client_brightness(window_);
  std::this_thread::sleep_for(std::chrono::seconds(1));
  EXPECT_FALSE(testing::dimmed_from(bright, testing::client_brightness(window_)));
  EXPECT_TRUE(running());
  EXPECT_EQ(saved(), before);
}

}  // namespace
}  // namespace quellmark
