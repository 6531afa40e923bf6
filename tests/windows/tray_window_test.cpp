// The notification-area side on Wine: the Run value written and removed, the appearance read
// failing into the light theme, a hidden window kept hidden by the tray subclass, the mixed-DPI
// correction ending a DPI change on the suggested rectangle, and the real program living in
// Wine's notification area, driven with xdotool: closed to the tray at once, started minimised
// without ever showing, and restored without a black frame.

#include <windows.h>

#include <shellapi.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "platform/windows/appearance.h"
#include "platform/windows/offscreen_png.h"
#include "platform/windows/path_resolver.h"
#include "platform/windows/registry.h"
#include "platform/windows/self_process.h"
#include "platform/windows/tray_shell.h"
#include "platform/windows/ui_services.h"
#include "runtime/runner.h"
#include "settings/run_at_login.h"
#include "ui/app/app_theme.h"
#include "ui/shell/tray.h"
#include "ui/shell/tray_window.h"
#include "ui/widgets/styles.h"
#include "windows/support/program_run.h"
#include "windows/support/program_window.h"
#include "windows/support/test_window.h"
#include "windows/support/unix_program.h"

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

// What the prefix's own registry tool shows of the value; it goes to the test log.
std::string reg_query() {
  testing::TempDir dir;
  const std::filesystem::path out = dir.path() / "reg.txt";
  auto process = testing::start_program(
      L"C:\\windows\\system32\\reg.exe",
      L"query \"HKCU\\" + std::wstring(kRunKey) + L"\" /v Quellmark", out);
  if (!process || WaitForSingleObject(process.get(), 30000) != WAIT_OBJECT_0) return {};
  const std::string shown = testing::read_file(out);
  std::printf("reg query:\n%s\n", shown.c_str());
  return shown;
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
  const std::string shown = reg_query();
  EXPECT_NE(shown.find("Quellmark    REG_SZ    \"\\\\?\\"), std::string::npos) << shown;
  ASSERT_TRUE(run.sync_run_at_login(true)) << "a second write of the same value";

  ASSERT_TRUE(run.sync_run_at_login(false));
  EXPECT_FALSE(run_value(&type));
  EXPECT_EQ(reg_query().find("REG_SZ"), std::string::npos);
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

TEST(WindowIcon, IconOneBecomesTheSmallAndBigIcon) {
  testing::TestWindow test(true);
  ASSERT_TRUE(test.window);
  platform::windows::WindowsTrayShell tray;
  EXPECT_EQ(SendMessageW(test.window, WM_GETICON, ICON_BIG, 0), 0) << "not set before";
  ASSERT_EQ(tray.set_window_icon(test.window), std::nullopt);
  const LRESULT big = SendMessageW(test.window, WM_GETICON, ICON_BIG, 0);
  EXPECT_NE(big, 0);
  EXPECT_EQ(SendMessageW(test.window, WM_GETICON, ICON_SMALL, 0), big) << "the same icon";
  EXPECT_EQ(tray.set_window_icon(nullptr),
            std::optional<std::string>("Cannot set Quellmark icon without a window handle."));
}

LRESULT CALLBACK moving_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  // Plays a toolkit that puts the window somewhere of its own on a DPI change.
  if (message == WM_DPICHANGED) {
    SetWindowPos(window, nullptr, 10, 20, 333, 222, SWP_NOZORDER | SWP_NOACTIVATE);
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

BOOL CALLBACK count_property(HWND, LPWSTR, HANDLE, ULONG_PTR count) {
  ++*reinterpret_cast<int*>(count);
  return TRUE;
}

int property_count(HWND window) {
  int count = 0;
  EnumPropsExW(window, count_property, reinterpret_cast<LPARAM>(&count));
  return count;
}

// Whether a DPI change ends on its suggested rectangle while moves outside one stand.
void expect_dpi_change_ends_on_the_suggestion(HWND window, const std::string& when) {
  RECT suggested{100, 100, 900, 700};
  SendMessageW(window, WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested));
  RECT now{};
  GetWindowRect(window, &now);
  EXPECT_EQ(now.left, 100) << when;
  EXPECT_EQ(now.top, 100) << when;
  EXPECT_EQ(now.right, 900) << when;
  EXPECT_EQ(now.bottom, 700) << when;
  // Outside a DPI change the toolkit's moves stand.
  SetWindowPos(window, nullptr, 10, 20, 333, 222, SWP_NOZORDER | SWP_NOACTIVATE);
  GetWindowRect(window, &now);
  EXPECT_EQ(now.left, 10) << when;
  EXPECT_EQ(now.right, 343) << when;
}

TEST(MixedDpi, ADpiChangeEndsOnTheSuggestedRectangle) {
  WNDCLASSW window_class{};
  window_class.lpfnWndProc = moving_proc;
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.lpszClassName = L"QuellmarkDpiTestWindow";
  RegisterClassW(&window_class);
  platform::windows::WindowsTrayShell tray;
  platform::windows::WindowsWindowControl windows;
  // More windows than the handling keeps at once: each one's end frees its place.
  for (int round = 0; round < 12; ++round) {
    const std::string when = "window " + std::to_string(round);
    HWND window = CreateWindowExW(0, window_class.lpszClassName, L"dpi", WS_OVERLAPPEDWINDOW, 50,
                                  50, 300, 200, nullptr, nullptr, window_class.hInstance, nullptr);
    ASSERT_TRUE(window) << when;
    const int properties = property_count(window);
    ASSERT_TRUE(tray.install_mixed_dpi_handling(window)) << when;
    EXPECT_TRUE(tray.install_mixed_dpi_handling(window)) << when << ": a second time";
    // Nothing looked up per message: the handling keeps no window property.
    EXPECT_EQ(property_count(window), properties) << when;
    expect_dpi_change_ends_on_the_suggestion(window, when);
    if (round == 0) {
      // The tray's procedure goes on top, as the program installs them, and comes off again.
      auto previous = tray.subclass(window, [&](const platform::WindowMessage& m) {
        return handle_tray_message(tray, windows, m);
      });
      ASSERT_TRUE(previous);
      expect_dpi_change_ends_on_the_suggestion(window, "under the tray's procedure");
      ASSERT_TRUE(tray.unsubclass(window, *previous));
      expect_dpi_change_ends_on_the_suggestion(window, "the tray's procedure gone");
    }
    DestroyWindow(window);
  }
  EXPECT_FALSE(tray.install_mixed_dpi_handling(nullptr));
}

// The notification area of the real program, on the virtual display. Wine's explorer shows the
// icons in a top-level X window of its own; a click 8 px into it reaches the icon.
constexpr const char* kTrayWindow = "--name 'Wine System Tray'";

bool wait_for(const std::function<bool()>& done,
              std::chrono::milliseconds limit = std::chrono::seconds(15)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return done();
}

// Whether the tray's X window is mapped, as xdotool finds it.
bool tray_window_shown() {
  const std::string found = testing::host_file_stem() + "-tray";
  if (!testing::xdotool(std::string("search --onlyvisible ") + kTrayWindow + " > " + found))
    return false;
  const std::filesystem::path file = L"Z:" + platform::windows::to_wide(found);
  const std::string ids = testing::read_file(file);
  std::error_code ec;
  std::filesystem::remove(file, ec);
  return ids.find_first_of("0123456789") != std::string::npos;
}

// Raised first: the program's window, once shown again, may cover it.
// xdotool's search walks every X window and gives up when one vanishes under it (BadWindow), as
// Wine's short-lived windows do; such a failed search clicked nothing, so it is tried again.
bool click_icon(int button) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (testing::xdotool(std::string("search --onlyvisible ") + kTrayWindow +
                         " windowraise %1 mousemove --window %1 8 8 click " +
                         std::to_string(button)))
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  return false;
}

// The program's open popup menu, if any.
HWND popup_menu_of(DWORD pid) { return testing::visible_window_of(pid, L"#32768"); }

// The whole virtual screen, written as a PNG.
void photograph_screen(const std::filesystem::path& file) {
  auto shot = testing::screen_shot(
      RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)});
  ASSERT_TRUE(shot);
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  auto written = platform::windows::write_png(file, *shot);
  EXPECT_TRUE(written) << (written ? "" : written.error().message);
}

// Where the screenshots of this run are kept: beside the test program, in the build tree.
std::filesystem::path shot_path(const std::string& name) {
  const std::filesystem::path folder = testing::built_program().parent_path() / L"shots";
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  return folder / platform::windows::to_wide(name);
}

// The value of a line in the [general] section of a settings file.
std::string general_value(const std::string& settings, const std::string& key) {
  const std::size_t section = settings.find("\n[general]\n");
  if (section == std::string::npos) return {};
  const std::size_t at = settings.find("\n" + key + " = ", section);
  if (at == std::string::npos) return {};
  const std::size_t begin = at + key.size() + 4;
  return settings.substr(begin, settings.find('\n', begin) - begin);
}

// A run of the program that never outlives its test, nor leaves a Run value behind.
class TrayProgram : public RunValue {
 protected:
  void TearDown() override {
    if (process_ && WaitForSingleObject(process_.get(), 0) == WAIT_TIMEOUT)
      TerminateProcess(process_.get(), 1);
    RunValue::TearDown();
  }
  // Starts the program and waits for its window and its icon.
  void start(testing::ProgramCopy& program) {
    process_ = testing::start_program(program.exe, L"", program.output());
    ASSERT_TRUE(process_);
    pid_ = GetProcessId(process_.get());
    window_ = testing::find_program_window(pid_);
    ASSERT_NE(window_, nullptr);
    ASSERT_TRUE(wait_for(tray_window_shown)) << "the icon's tray window did not appear";
  }
  // Opens the menu from the icon; false when it did not open.
  bool open_menu() {
    return click_icon(3) && wait_for([this] { return popup_menu_of(pid_) != nullptr; });
  }
  bool running() const { return WaitForSingleObject(process_.get(), 0) == WAIT_TIMEOUT; }

  platform::windows::UniqueHandle process_;
  DWORD pid_ = 0;
  HWND window_ = nullptr;
};

TEST_F(TrayProgram, LivesInTheNotificationAreaAsAUserMeetsIt) {
  if (!testing::xdotool_available()) GTEST_SKIP() << "no xdotool or no X display";
  testing::ProgramCopy program(testing::SettingsLines{{"hide_to_tray = false", "hide_to_tray = true"}});
  start(program);
  ASSERT_FALSE(HasFatalFailure());

  // Closed while in the foreground: hidden to the tray, still running.
  SetForegroundWindow(window_);
  ASSERT_TRUE(wait_for([this] { return GetForegroundWindow() == window_; }));
  PostMessageW(window_, WM_CLOSE, 0, 0);
  ASSERT_TRUE(wait_for([this] { return !IsWindowVisible(window_); }));
  EXPECT_TRUE(running());

  // Whatever else shows it, it stays hidden.
  ShowWindow(window_, SW_SHOW);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(IsWindowVisible(window_)) << "ShowWindow";
  SetWindowPos(window_, nullptr, 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(IsWindowVisible(window_)) << "SetWindowPos";

  // A left click on the icon brings it back.
  ASSERT_TRUE(click_icon(1));
  ASSERT_TRUE(wait_for([this] { return IsWindowVisible(window_) != FALSE; }));

  // The menu's second entry is the master switch; the next Tick saves the flip.
  ASSERT_EQ(general_value(testing::read_file(program.settings_file()), "enabled"), "true");
  ASSERT_TRUE(open_menu());
  ASSERT_TRUE(testing::xdotool("key --delay 100 Down Down Return"));
  EXPECT_TRUE(wait_for([&] {
    return general_value(testing::read_file(program.settings_file()), "enabled") == "false";
  })) << testing::read_file(program.settings_file());

  // Explorer lost the icon: nothing puts it back until the taskbar says it was created again.
  NOTIFYICONDATAW lost{};
  lost.cbSize = sizeof lost;
  lost.hWnd = window_;
  lost.uID = 1;
  ASSERT_TRUE(Shell_NotifyIconW(NIM_DELETE, &lost));
  ASSERT_TRUE(wait_for([] { return !tray_window_shown(); }));
  std::this_thread::sleep_for(std::chrono::seconds(2));
  EXPECT_FALSE(tray_window_shown()) << "re-added without a TaskbarCreated";
  PostMessageW(window_, RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
  EXPECT_TRUE(wait_for(tray_window_shown)) << "not re-added after TaskbarCreated";

  // The menu's last entry asks before ending the program.
  ASSERT_TRUE(open_menu());
  ASSERT_TRUE(testing::xdotool("key --delay 100 Up Return"));
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  ASSERT_TRUE(running()) << "Exit ended the program without asking";
  auto exit = testing::exit_button_on_screen(window_);
  ASSERT_TRUE(exit);
  ASSERT_TRUE(testing::xdotool_click(*exit));
  ASSERT_EQ(WaitForSingleObject(process_.get(), 30000), WAIT_OBJECT_0);
  DWORD code = 1;
  GetExitCodeProcess(process_.get(), &code);
  EXPECT_EQ(code, 0u);
  EXPECT_TRUE(testing::only_appearance_lines(testing::read_file(program.output())));
}

// A shell script run in the background on the host, with files of its own under /tmp: what
// the X server shows is seen from there, where xdotool answers in milliseconds.
class HostScript {
 public:
  explicit HostScript(const std::string& name)
      : base_(testing::host_file_stem() + "-" + name) {}
  ~HostScript() {
    for (const char* suffix : {".sh", ".done", ".out"}) {
      std::error_code ec;
      std::filesystem::remove(windows_path(suffix), ec);
    }
  }
  HostScript(const HostScript&) = delete;
  HostScript& operator=(const HostScript&) = delete;

  // Starts `script`; what it prints goes to output().
  bool start(const std::string& script) {
    testing::write_file(windows_path(".sh"), "(" + script + ") > " + base_ + ".out 2>&1; touch " +
                                                 base_ + ".done\n");
    return testing::start_unix_program(L"Z:\\bin\\sh " + platform::windows::to_wide(base_) +
                                       L".sh");
  }
  bool wait(std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    return wait_for([this] { return std::filesystem::exists(windows_path(".done")); }, limit);
  }
  std::string output() { return testing::read_file(windows_path(".out")); }

 private:
  std::filesystem::path windows_path(const char* suffix) const {
    return L"Z:" + platform::windows::to_wide(base_ + suffix);
  }
  std::string base_;
};

// Whether the X server maps a window titled as the program's main window, once a poll.
constexpr const char* kMainWindowMapped =
    "xdotool search --onlyvisible --name '^Quellmark$' >/dev/null 2>&1";

// Wall-clock time in nanoseconds since 1970, as the host's date prints it: Wine's clock is the
// host's.
long long unix_nanoseconds() {
  FILETIME now{};
  GetSystemTimePreciseAsFileTime(&now);
  ULARGE_INTEGER v;
  v.LowPart = now.dwLowDateTime;
  v.HighPart = now.dwHighDateTime;
  return static_cast<long long>(v.QuadPart - 116444736000000000ULL) * 100;
}

double black_share(const platform::windows::PngImage& shot) {
  std::size_t black = 0;
  for (std::size_t i = 0; i + 3 < shot.bgra.size(); i += 4)
    if (shot.bgra[i] == 0 && shot.bgra[i + 1] == 0 && shot.bgra[i + 2] == 0) ++black;
  return shot.bgra.empty() ? 0 : static_cast<double>(black) / (shot.bgra.size() / 4);
}

// As a new user: the program started with the tray on, Done pressed on the start-up dialog.
class ShownProgram : public TrayProgram {
 protected:
  void start_with_tray() {
    program_.emplace(testing::SettingsLines{{"hide_to_tray = false", "hide_to_tray = true"}});
    testing::ProgramCopy& program = *program_;
    start(program);
    ASSERT_FALSE(HasFatalFailure());
    const std::string status = testing::startup_notice(program.log());
    ASSERT_FALSE(status.empty()) << testing::read_file(program.log());
    testing::ShownWindow notice;
    notice.settings_file = program.settings_file();
    notice.then = [status](AppState& state) { state.status = status; };
    auto done = testing::widget_on_screen(window_, notice, exit_prompt_button_id("common.done"));
    ASSERT_TRUE(done);
    ASSERT_TRUE(testing::xdotool_click(*done));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
  }
  // Exit from the icon's menu, which brings the window forward with the exit prompt.
  bool exit_from_tray() {
    if (!open_menu() || !testing::xdotool("key --delay 100 Up Return")) return false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < end) {
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      if (auto exit = testing::exit_button_on_screen(window_); exit && IsWindowVisible(window_))
        testing::xdotool_click(*exit);
      if (WaitForSingleObject(process_.get(), 2000) == WAIT_OBJECT_0) return true;
    }
    return false;
  }
  // Brings the window back from the tray icon.
  void restore() {
    ASSERT_TRUE(click_icon(1));
    ASSERT_TRUE(wait_for([this] { return IsWindowVisible(window_) != FALSE; }));
  }
  std::optional<testing::ProgramCopy> program_;
};

// How long ShowWindow takes to hide a plain window of this test's own. Wine waits up to 2 s for
// a window manager to confirm a window's last map before it withdraws the window from the X
// server; the virtual display has none, so every hide waits that long there.
long long plain_hide_ms() {
  testing::TestWindow plain(true);
  const auto start = std::chrono::steady_clock::now();
  ShowWindow(plain.window, SW_HIDE);
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                               start)
      .count();
}

TEST_F(ShownProgram, AltF4WithTheTrayOnHidesTheWindowAtOnce) {
  if (!testing::xdotool_available()) GTEST_SKIP() << "no xdotool or no X display";
  const long long plain = plain_hide_ms();
  std::printf("a plain window of the test hides from the X server in %lld ms\n", plain);
  start_with_tray();
  ASSERT_FALSE(HasFatalFailure());
  for (int attempt = 1; attempt <= 5; ++attempt) {
    SCOPED_TRACE(attempt);
    // A click on the empty page gives the window the keyboard.
    RECT client{};
    GetClientRect(window_, &client);
    POINT empty{client.right * 3 / 4, client.bottom * 3 / 4};
    ClientToScreen(window_, &empty);
    ASSERT_TRUE(testing::xdotool_click(empty));
    ASSERT_TRUE(wait_for([this] { return GetForegroundWindow() == window_; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));

    // The program hides the window when it takes the key; the X server stops showing it once
    // Wine withdraws it. Both from the key on, in wall-clock time.
    std::atomic<long long> hidden{0};
    std::atomic<bool> stop{false};
    std::thread watch([&] {
      while (!stop.load()) {
        if (!IsWindowVisible(window_)) {
          hidden.store(unix_nanoseconds());
          return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
    HostScript close("close");
    ASSERT_TRUE(close.start(std::string("date +%s%N; xdotool key alt+F4; i=0; while ") +
                            kMainWindowMapped + " && [ $i -lt 2000 ]; do i=$((i+1)); done; " +
                            "date +%s%N"));
    const bool ended = close.wait();
    stop.store(true);
    watch.join();
    ASSERT_TRUE(ended);
    long long pressed = 0, withdrawn = 0;
    std::sscanf(close.output().c_str(), "%lld %lld", &pressed, &withdrawn);
    ASSERT_NE(hidden.load(), 0) << "Alt+F4 did not hide the window";
    ASSERT_NE(withdrawn, 0) << close.output();
    const double program_ms = static_cast<double>(hidden.load() - pressed) / 1e6;
    const double screen_ms = static_cast<double>(withdrawn - pressed) / 1e6;
    std::printf("Alt+F4 to hidden, attempt %d: %.0f ms in the program, %.0f ms on the X server\n",
                attempt, program_ms, screen_ms);
    EXPECT_LT(program_ms, 200.0);
    // Beyond Wine's own wait, the program adds no more than that.
    EXPECT_LT(screen_ms, plain + 200.0);
    EXPECT_TRUE(running());
    restore();
    ASSERT_FALSE(HasFatalFailure());
  }
  EXPECT_TRUE(exit_from_tray());
}

TEST_F(ShownProgram, AMinimisedStartNeverShowsTheWindow) {
  if (!testing::xdotool_available()) GTEST_SKIP() << "no xdotool or no X display";
  for (const char* hide_to_tray : {"true", "false"}) {
    SCOPED_TRACE(std::string("hide_to_tray = ") + hide_to_tray);
    testing::ProgramCopy program(testing::SettingsLines{
        {"start_minimized = false", "start_minimized = true"},
        {"hide_to_tray = false", std::string("hide_to_tray = ") + hide_to_tray}});
    HostScript watch("mapped");
    ASSERT_TRUE(watch.start(std::string("for i in $(seq 60); do ") + kMainWindowMapped +
                            " && echo mapped; sleep 0.05; done"));
    process_ = testing::start_program(program.exe, L"", program.output());
    ASSERT_TRUE(process_);
    pid_ = GetProcessId(process_.get());
    int polls = 0, shown = 0;
    HWND window = nullptr;
    for (const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
         std::chrono::steady_clock::now() < end; ++polls) {
      if (HWND found = testing::window_of(pid_, L"QuellmarkMainWindow", false)) {
        window = found;
        if (IsWindowVisible(found)) ++shown;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(watch.wait());
    const std::string mapped = watch.output();
    const auto maps = std::count(mapped.begin(), mapped.end(), '\n');
    std::printf("minimised start, hide_to_tray = %s: %d polls, the window visible in %d, mapped "
                "on the X server in %d of 60\n",
                hide_to_tray, polls, shown, static_cast<int>(maps));
    EXPECT_EQ(shown, 0);
    EXPECT_EQ(maps, 0);
    ASSERT_NE(window, nullptr) << "the window was never created";
    window_ = window;
    // It waits in the notification area and comes back from there.
    ASSERT_TRUE(wait_for(tray_window_shown));
    EXPECT_FALSE(IsWindowVisible(window_));
    restore();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(exit_from_tray());
  }
}

TEST_F(ShownProgram, RestoresFromTheTrayShowNoBlackFrame) {
  if (!testing::xdotool_available()) GTEST_SKIP() << "no xdotool or no X display";
  start_with_tray();
  ASSERT_FALSE(HasFatalFailure());
  for (int attempt = 1; attempt <= 3; ++attempt) {
    SCOPED_TRACE(attempt);
    SetForegroundWindow(window_);
    ASSERT_TRUE(wait_for([this] { return GetForegroundWindow() == window_; }));
    PostMessageW(window_, WM_CLOSE, 0, 0);
    ASSERT_TRUE(wait_for([this] { return !IsWindowVisible(window_); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));

    // Once the X server no longer shows the window, the icon is clicked. The screen is read as
    // fast as it can be from before the click until the window has shown for a while; the host
    // notes when the X server maps the window. The display's root is black: before the map a
    // shot sees it, after the map only a window that draws nothing. On a busy machine the tray
    // may miss a click: one that brings no map within 3 s is made again, up to five in all, and
    // the count is printed.
    HostScript click("click");
    ASSERT_TRUE(click.start(std::string("while ") + kMainWindowMapped +
                            "; do sleep 0.01; done; clicks=0; until " + kMainWindowMapped +
                            " || [ $clicks -ge 5 ]; do clicks=$((clicks + 1)); "
                            "xdotool search --onlyvisible " + kTrayWindow +
                            " windowraise %1 mousemove --window %1 8 8 click 1; "
                            "end=$(($(date +%s) + 3)); until " + kMainWindowMapped +
                            " || [ $(date +%s) -ge $end ]; do :; done; done; echo mapped_at $(date +%s%N) "
                            "clicks $clicks"));
    struct Shot {
      long long at;
      double black;
      platform::windows::PngImage image;
    };
    std::vector<Shot> shots;
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    bool seen = false;
    while (std::chrono::steady_clock::now() < end) {
      if (!IsWindowVisible(window_)) continue;
      if (!seen) end = std::min(end, std::chrono::steady_clock::now() + std::chrono::seconds(2));
      seen = true;
      const long long at = unix_nanoseconds();
      if (auto shot = testing::client_shot(window_)) {
        const double black = black_share(*shot);
        shots.push_back(Shot{at, black, std::move(*shot)});
      }
    }
    ASSERT_TRUE(click.wait(std::chrono::seconds(30)));
    // xdotool may print a warning of its own before the line.
    const std::string clicked = click.output();
    const std::size_t mapped_at = clicked.find("mapped_at ");
    const std::size_t count_at = clicked.find(" clicks ", mapped_at);
    ASSERT_TRUE(mapped_at != std::string::npos && count_at != std::string::npos) << clicked;
    const long long mapped = std::atoll(clicked.c_str() + mapped_at + 10);
    ASSERT_NE(mapped, 0) << clicked;
    const int clicks = std::atoi(clicked.c_str() + count_at + 8);
    ASSERT_LE(clicks, 5) << clicked;
    const Shot* first = nullptr;
    const Shot* darkest = nullptr;
    int after_map = 0;
    for (const Shot& shot : shots) {
      if (shot.at < mapped) continue;
      ++after_map;
      if (!first) first = &shot;
      if (!darkest || shot.black > darkest->black) darkest = &shot;
    }
    ASSERT_NE(first, nullptr) << shots.size() << " shots, none after the window was mapped";
    std::printf("restore %d: %d click(s), %d shots of the window once mapped, the darkest %.1f %% "
                "black\n",
                attempt, clicks, after_map, darkest->black * 100);
    const std::string name = "restore-" + std::to_string(attempt);
    EXPECT_TRUE(platform::windows::write_png(shot_path(name + "-first.png"), first->image));
    EXPECT_TRUE(platform::windows::write_png(shot_path(name + "-darkest.png"), darkest->image));
    // Black text is a small part of a frame; a frame not yet drawn is black through.
    EXPECT_LT(darkest->black, 0.5);
  }
  EXPECT_TRUE(exit_from_tray());
}

// The menu photographed on the virtual display in both languages, for a person to look at.
TEST_F(TrayProgram, MenuPhotographedInBothLanguages) {
  if (!testing::xdotool_available()) GTEST_SKIP() << "no xdotool or no X display";
  for (const auto& [language, name] :
       {std::pair{"english", "tray-menu-en.png"}, std::pair{"zh-tw", "tray-menu-zh.png"}}) {
    SCOPED_TRACE(language);
    testing::ProgramCopy program(testing::SettingsLines{{"hide_to_tray = false", "hide_to_tray = true"},
                                  {"language = \"english\"",
                                   std::string("language = \"") + language + "\""}});
    start(program);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(open_menu());
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    photograph_screen(shot_path(name));
    ASSERT_TRUE(testing::xdotool("key Escape"));
    ASSERT_TRUE(wait_for([this] { return popup_menu_of(pid_) == nullptr; }));
    ASSERT_TRUE(testing::exit_through_prompt(window_, process_.get()));
    EXPECT_TRUE(testing::only_appearance_lines(testing::read_file(program.output())));
  }
}

}  // namespace
}  // namespace quellmark
