#pragma once

// quellmark.exe as a user meets it: its main window, and the exit through the prompt that
// closing the window brings up, Exit clicked on the virtual display.

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "platform/windows/dwrite_text.h"
#include "platform/windows/handle.h"
#include "toolkit/operation.h"
#include "toolkit/user_interface.h"
#include "ui/root_view.h"
#include "windows/support/gallery_runs.h"

namespace quellmark::testing {

// A top-level window of the process with the class, if one is open now; shown or not when
// `visible_only` is false.
inline HWND window_of(DWORD pid, const wchar_t* window_class, bool visible_only) {
  struct Search {
    DWORD pid;
    const wchar_t* window_class;
    bool visible_only;
    HWND found = nullptr;
  } search{pid, window_class, visible_only};
  EnumWindows(
      [](HWND window, LPARAM data) -> BOOL {
        auto* s = reinterpret_cast<Search*>(data);
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        wchar_t name[64] = L"";
        GetClassNameW(window, name, 64);
        if (owner == s->pid && std::wstring(name) == s->window_class &&
            (!s->visible_only || IsWindowVisible(window))) {
          s->found = window;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// A visible top-level window of the process with the class, if one is open now.
inline HWND visible_window_of(DWORD pid, const wchar_t* window_class) {
  return window_of(pid, window_class, true);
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

// Where the root view with `model` puts the dialog button labelled `label_key`, on the screen.
inline std::optional<POINT> dialog_button_on_screen(HWND window, const RootViewModel& model,
                                                    std::string_view label_key) {
  RECT client{};
  if (!IsWindow(window) || IsIconic(window) || !GetClientRect(window, &client)) return std::nullopt;
  const float scale = window_scale(window);
  const toolkit::Size size{client.right / scale, client.bottom / scale};
  auto text = platform::windows::DWriteText::create("en-us");
  if (!text) return std::nullopt;
  toolkit::CachedTextMeasurer measurer(**text);
  toolkit::UserInterface ui(compose_root_view(page_stand_in(Page::Home), model), size,
                            toolkit::Tree(), measurer);
  class Find final : public toolkit::CollectingOperation {
   public:
    explicit Find(std::string id) : id_(std::move(id)) {}
    void container(const toolkit::WidgetId* id, const toolkit::Rectangle& bounds) override {
      if (id != nullptr && id->name == id_) found = bounds;
    }
    void finish() override {}
    std::optional<toolkit::Rectangle> found;

   private:
    std::string id_;
  } find(exit_prompt_button_id(label_key));
  ui.operate(find);
  if (!find.found) return std::nullopt;
  const toolkit::Point center = find.found->center();
  POINT point{static_cast<LONG>(center.x * scale), static_cast<LONG>(center.y * scale)};
  ClientToScreen(window, &point);
  return point;
}

// Where the exit prompt (nothing unsaved) puts its Exit button, on the screen.
inline std::optional<POINT> exit_button_on_screen(HWND window) {
  RootViewModel asking;
  asking.exit_pending = true;
  return dialog_button_on_screen(window, asking, "tray.exit");
}

// Where the status dialog showing `status` puts its Done button, on the screen.
inline std::optional<POINT> done_button_on_screen(HWND window, std::string status) {
  RootViewModel failed;
  failed.status = std::move(status);
  return dialog_button_on_screen(window, failed, "common.done");
}

// A left click at a screen point.
inline bool xdotool_click(POINT screen) {
  return xdotool("mousemove " + std::to_string(screen.x) + " " + std::to_string(screen.y) +
                 " click 1");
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
