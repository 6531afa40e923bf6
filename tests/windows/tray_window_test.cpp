// The notification-area side on Wine: the Run value written and removed, the appearance read
// failing into the light theme, a hidden window kept hidden by the tray subclass, and the
// mixed-DPI correction ending a DPI change on the suggested rectangle.

#include <windows.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/windows/appearance.h"
#include "platform/windows/path_resolver.h"
#include "platform/windows/registry.h"
#include "platform/windows/self_process.h"
#include "platform/windows/tray_shell.h"
#include "platform/windows/ui_services.h"
#include "runtime/runner.h"
#include "settings/run_at_login.h"
#include "ui/app_theme.h"
#include "ui/tray.h"
#include "ui/tray_window.h"
#include "ui/widgets/styles.h"
#include "windows/support/test_window.h"

namespace quellmark {
namespace {

constexpr const wchar_t* kRunKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

std::optional<std::wstring> run_value(DWORD* type) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kRunKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
    return std::nullopt;
  wchar_t data[2048] = L"";
  DWORD size = sizeof data - sizeof(wchar_t);
  const LSTATUS status = RegQueryValueExW(key, L"Quellmark", nullptr, type,
                                          reinterpret_cast<BYTE*>(data), &size);
  RegCloseKey(key);
  if (status != ERROR_SUCCESS) return std::nullopt;
  return std::wstring(data, size / sizeof(wchar_t)).c_str();
}

// A plain wineboot would start whatever the value names: it never outlives the test.
class RunValue : public ::testing::Test {
 protected:
  void TearDown() override {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kRunKey, 0, KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
      RegDeleteValueW(key, L"Quellmark");
      RegCloseKey(key);
    }
  }
};

TEST_F(RunValue, WrittenAsTheQuotedFinalPathAndRemovedAgain) {
  platform::windows::WindowsSelfProcess self;
  platform::windows::WindowsPathResolver paths;
  platform::windows::WindowsRegistry registry;
  RunAtLogin run(self, paths, registry);

  auto written = run.sync_run_at_login(true);
  ASSERT_TRUE(written) << written.error().message;
  const std::string canonical = *paths.final_path(*self.executable_path());
  DWORD type = 0;
  const std::optional<std::wstring> value = run_value(&type);
  ASSERT_TRUE(value);
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
  wchar_t expected[2048];
  MultiByteToWideChar(CP_UTF8, 0, ("\"" + canonical + "\"").c_str(), -1, expected, 2048);
  EXPECT_EQ(*value, expected);
  EXPECT_EQ(value->rfind(L"\"\\\\?\\", 0), 0u) << "the extended-length form, stored as it comes";
  ASSERT_TRUE(run.sync_run_at_login(true)) << "a second write of the same value";

  ASSERT_TRUE(run.sync_run_at_login(false));
  EXPECT_FALSE(run_value(&type));
  EXPECT_TRUE(run.sync_run_at_login(false)) << "removing an absent value succeeds";
}

TEST(Appearance, TheRuntimeClassIsMissingSoTheThemeIsTheLightFallback) {
  platform::windows::WindowsAppearance appearance;
  auto read = appearance.read_appearance();
  ASSERT_FALSE(read) << "Wine has gained the UISettings class; test the real reading instead";
  EXPECT_FALSE(read.error().empty());
  GeneralSettings general;  // system theme, Windows accent
  ::testing::internal::CaptureStderr();
  auto theme = build_app_theme(general, appearance);
  const std::string printed = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(printed.rfind("Unable to read Windows appearance: ", 0), 0u) << printed;
  EXPECT_EQ(theme->palette.background, ui::packed_color(0xF3F4F5));
  EXPECT_EQ(theme->palette.primary, ui::packed_color(0x35BFFF));
}

TEST(TraySubclass, AHiddenWindowStaysHiddenUntilBroughtBackFromTheTray) {
  testing::TestWindow test(true);
  ASSERT_TRUE(test.window);
  platform::windows::WindowsTrayShell tray;
  platform::windows::WindowsWindowControl windows;
  auto previous = tray.subclass(test.window, [&](const platform::WindowMessage& m) {
    return handle_tray_message(tray, windows, m);
  });
  ASSERT_TRUE(previous);

  set_window_hidden(true);
  ShowWindow(test.window, SW_HIDE);
  ShowWindow(test.window, SW_SHOW);
  testing::pump_messages_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(IsWindowVisible(test.window)) << "ShowWindow";
  SetWindowPos(test.window, nullptr, 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_SHOWWINDOW);
  testing::pump_messages_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(IsWindowVisible(test.window)) << "SetWindowPos";

  // A left click on the icon.
  SendMessageW(test.window, WM_APP + 1, 1, WM_LBUTTONUP);
  testing::pump_messages_for(std::chrono::milliseconds(100));
  EXPECT_TRUE(IsWindowVisible(test.window));
  EXPECT_FALSE(main_window_hidden().load());
  show_requested().store(false);
  ASSERT_TRUE(tray.unsubclass(test.window, *previous));
}

LRESULT CALLBACK moving_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  // Plays a toolkit that puts the window somewhere of its own on a DPI change.
  if (message == WM_DPICHANGED) {
    SetWindowPos(window, nullptr, 10, 20, 333, 222, SWP_NOZORDER | SWP_NOACTIVATE);
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

TEST(MixedDpi, ADpiChangeEndsOnTheSuggestedRectangle) {
  WNDCLASSW window_class{};
  window_class.lpfnWndProc = moving_proc;
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.lpszClassName = L"QuellmarkDpiTestWindow";
  RegisterClassW(&window_class);
  HWND window = CreateWindowExW(0, window_class.lpszClassName, L"dpi", WS_OVERLAPPEDWINDOW, 50, 50,
                                300, 200, nullptr, nullptr, window_class.hInstance, nullptr);
  ASSERT_TRUE(window);
  platform::windows::WindowsTrayShell tray;
  ASSERT_TRUE(tray.install_mixed_dpi_handling(window));
  RECT suggested{100, 100, 900, 700};
  SendMessageW(window, WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested));
  RECT now{};
  GetWindowRect(window, &now);
  EXPECT_EQ(now.left, 100);
  EXPECT_EQ(now.top, 100);
  EXPECT_EQ(now.right, 900);
  EXPECT_EQ(now.bottom, 700);
  // Outside a DPI change the toolkit's moves stand.
  SetWindowPos(window, nullptr, 10, 20, 333, 222, SWP_NOZORDER | SWP_NOACTIVATE);
  GetWindowRect(window, &now);
  EXPECT_EQ(now.left, 10);
  EXPECT_FALSE(tray.install_mixed_dpi_handling(nullptr));
  DestroyWindow(window);
}

}  // namespace
}  // namespace quellmark
