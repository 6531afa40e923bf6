#pragma once

// quellmark.exe as a user meets it: its main window, where its controls are on the screen, and
// the exit through the prompt that closing the window brings up, Exit clicked on the virtual
// display.

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "core/paths.h"
#include "platform/windows/dwrite_text.h"
#include "platform/windows/handle.h"
#include "settings/settings_file.h"
#include "toolkit/operation.h"
#include "toolkit/user_interface.h"
#include "ui/app.h"
#include "ui/frame.h"
#include "ui/root_view.h"
#include "ui/strings/strings.h"
#include "ui/update_parts.h"
#include "windows/support/gallery_runs.h"
#include "windows/support/real_ui_services.h"

namespace quellmark::testing {

// A visible top-level window of the process with the class, if one is open now.
inline HWND visible_window_of(DWORD pid, const wchar_t* window_class) {
  struct Search {
    DWORD pid;
    const wchar_t* window_class;
    HWND found = nullptr;
  } search{pid, window_class};
  EnumWindows(
      [](HWND window, LPARAM data) -> BOOL {
        auto* s = reinterpret_cast<Search*>(data);
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        wchar_t name[64] = L"";
        GetClassNameW(window, name, 64);
        if (owner == s->pid && std::wstring(name) == s->window_class && IsWindowVisible(window)) {
          s->found = window;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// The program's visible main window, waiting for it up to `timeout`.
inline HWND find_program_window(DWORD pid,
                                std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < end) {
    if (HWND found = visible_window_of(pid, L"QuellmarkMainWindow")) return found;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return nullptr;
}

inline float window_scale(HWND window) {
  return static_cast<float>(GetDpiForWindow(window)) / 96.0f;
}

// --- Where a control is
//
// The program's real root view, laid out again here in the test process from what the window was
// started with and what the user has done since, so that a control is found by its container id
// where the program draws it. The point is right only while the description matches the window:
// the settings file it read at start, the page it shows, and what else the user changed that
// shapes the layout (an open dialog, an edit that brings up the unsaved-changes bar, a typed
// draft). Text is measured with DirectWrite in the settings' language, as the program measures,
// and the window's own scale turns logical pixels into screen ones. What lives only in widget
// state (an open drop-down, a scroll position other than the page's end) is not described.

struct ShownWindow {
  // The "settings.toml" the program started from; none (or a missing file) for the defaults.
  std::filesystem::path settings_file;
  Page page = Page::Home;
  // The rest, done to the state the program would hold by then: `exit_pending` for the exit
  // prompt, `status` for the status dialog, an editor's open flag, a draft, a settings edit.
  std::function<void(AppState&)> then;
  // The page's own scrollable at the end of its content, as enough wheel turns leave it.
  bool page_scrolled_to_end = false;
};

namespace detail {

// The containers that carry an id, and the first scrollable inside the page content.
class WindowRegions final : public toolkit::CollectingOperation {
 public:
  void container(const toolkit::WidgetId* id, const toolkit::Rectangle& bounds) override {
    if (id != nullptr) found[id->name] = bounds;
  }
  void scrollable(toolkit::ScrollableState& state, const toolkit::WidgetId*,
                  const toolkit::Rectangle& bounds, const toolkit::Rectangle&) override {
    const auto page = found.find("page_content");
    if (page_scroll != nullptr || page == found.end()) return;
    const toolkit::Rectangle& p = page->second;
    if (bounds.x >= p.x - 0.5f && bounds.y >= p.y - 0.5f && bounds.right() <= p.right() + 0.5f &&
        bounds.bottom() <= p.bottom() + 0.5f) {
      page_scroll = &state;
      page_scroll_bounds = bounds;
    }
  }
  void finish() override {}
  std::map<std::string, toolkit::Rectangle> found;
  toolkit::ScrollableState* page_scroll = nullptr;
  toolkit::Rectangle page_scroll_bounds;
};

}  // namespace detail

// The bounds of the widget with container id `id` in a window of `size` logical pixels; none
// when the view does not show it or its page has scrolled it out of sight.
inline std::optional<toolkit::Rectangle> widget_bounds(const ShownWindow& shown,
                                                       toolkit::Size size, std::string_view id) {
  Settings settings = default_settings();
  if (!shown.settings_file.empty()) {
    // The program reads "settings.toml" from its folder.
    EXPECT_EQ(shown.settings_file.filename(), "settings.toml");
    auto loaded = load_settings_file(path_to_utf8(shown.settings_file.parent_path()));
    if (loaded) settings = std::move(*loaded);
  }
  const bool chinese = settings.general.language == Language::ZhTw;
  auto text = platform::windows::DWriteText::create(chinese ? "zh-tw" : "en-us");
  if (!text) return std::nullopt;
  toolkit::CachedTextMeasurer measurer(**text);
  const std::string before = *current_locale();
  set_current_locale(locale_for(settings.general.language));

  RealUiServices real;
  AppState state(real.services,
                 SettingsStore(std::move(settings), std::nullopt, nullptr, nullptr, {}));
  state.profile = state.settings.edited_profile();
  show_page(state, shown.page);
  if (shown.then) shown.then(state);
  // What the program works out after every message.
  state.exit_prompt_unsaved = state.exit_pending && !state.exiting && has_unsaved_changes(state);
  refresh_unsaved_flag(state);

  toolkit::UserInterface ui(root_view(state), size, toolkit::Tree(), measurer);
  detail::WindowRegions regions;
  ui.operate(regions);
  std::optional<toolkit::Rectangle> found;
  if (auto at = regions.found.find(std::string(id)); at != regions.found.end()) found = at->second;
  if (found && regions.page_scroll != nullptr) {
    // Layout bounds ignore scrolling: the page's own widgets move by its offset and show only
    // inside its scrollable. Which widgets are the page's, the page alone laid out tells.
    const toolkit::Rectangle page_bounds = regions.found.at("page_content");
    toolkit::UserInterface page(page_content_view(state), page_bounds.size(), toolkit::Tree(),
                                measurer);
    detail::WindowRegions page_regions;
    page.operate(page_regions);
    if (page_regions.found.contains(std::string(id))) {
      if (shown.page_scrolled_to_end)
        regions.page_scroll->scroll_to({0, std::numeric_limits<float>::infinity()});
      const toolkit::Vector offset = regions.page_scroll->offset();
      found = found->translated({-offset.x, -offset.y});
      if (!regions.page_scroll_bounds.contains(found->center())) found.reset();
    }
  }
  set_current_locale(before);
  return found;
}

// The window's client area in logical pixels; none while it is minimised or gone.
inline std::optional<toolkit::Size> logical_client_size(HWND window) {
  RECT client{};
  if (!IsWindow(window) || IsIconic(window) || !GetClientRect(window, &client)) return std::nullopt;
  const float scale = window_scale(window);
  return toolkit::Size{client.right / scale, client.bottom / scale};
}

// A point of the window's client area, given in logical pixels, on the screen.
inline POINT on_screen(HWND window, toolkit::Point logical) {
  const float scale = window_scale(window);
  POINT point{static_cast<LONG>(logical.x * scale), static_cast<LONG>(logical.y * scale)};
  ClientToScreen(window, &point);
  return point;
}

// The widget's bounds in the program's `window`, in logical pixels.
inline std::optional<toolkit::Rectangle> widget_in_window(HWND window, const ShownWindow& shown,
                                                          std::string_view id) {
  const auto size = logical_client_size(window);
  if (!size) return std::nullopt;
  return widget_bounds(shown, *size, id);
}

// The screen point at the middle of that widget.
inline std::optional<POINT> widget_on_screen(HWND window, const ShownWindow& shown,
                                             std::string_view id) {
  const auto bounds = widget_in_window(window, shown, id);
  if (!bounds) return std::nullopt;
  return on_screen(window, bounds->center());
}

// Where the exit prompt (nothing unsaved, the defaults' language) puts its Exit button.
inline std::optional<POINT> exit_button_on_screen(HWND window) {
  ShownWindow asking;
  asking.then = [](AppState& state) { state.exit_pending = true; };
  return widget_on_screen(window, asking, exit_prompt_button_id("tray.exit"));
}

// A left click at a screen point.
inline bool xdotool_click(POINT screen) {
  return xdotool("mousemove " + std::to_string(screen.x) + " " + std::to_string(screen.y) +
                 " click 1");
}

// What the screen shows over the window's client area, as the mean of its colour channels (0 to
// 255); a dialog's backdrop darkens it by almost half. Negative when nothing could be read.
inline double client_brightness(HWND window) {
  RECT client{};
  if (!IsWindow(window) || !GetClientRect(window, &client) || client.right <= 0 ||
      client.bottom <= 0)
    return -1;
  POINT origin{0, 0};
  ClientToScreen(window, &origin);
  const int width = client.right, height = client.bottom;
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  double mean = -1;
  if (bitmap != nullptr) {
    HGDIOBJ before = SelectObject(memory, bitmap);
    if (BitBlt(memory, 0, 0, width, height, screen, origin.x, origin.y, SRCCOPY)) {
      const auto* pixel = static_cast<const unsigned char*>(bits);
      double sum = 0;
      const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
      for (std::size_t i = 0; i < count; ++i)
        sum += pixel[i * 4] + pixel[i * 4 + 1] + pixel[i * 4 + 2];
      mean = sum / (3.0 * static_cast<double>(count));
    }
    SelectObject(memory, before);
    DeleteObject(bitmap);
  }
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  return mean;
}

// Waits until the window's brightness satisfies `wanted`; the last reading.
inline double wait_for_brightness(HWND window, const std::function<bool(double)>& wanted,
                                  std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  double now = client_brightness(window);
  while (!wanted(now) && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    now = client_brightness(window);
  }
  return now;
}

// Closes the window, which asks, and clicks Exit; true once the process has ended.
inline bool exit_through_prompt(HWND window, HANDLE process,
                                std::chrono::seconds timeout = std::chrono::seconds(30)) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < end) {
    PostMessageW(window, WM_CLOSE, 0, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    if (auto exit = exit_button_on_screen(window)) xdotool_click(*exit);
    if (WaitForSingleObject(process, 3000) == WAIT_OBJECT_0) return true;
  }
  return false;
}

}  // namespace quellmark::testing
