#pragma once

// The window questions behind the focus, visible-window and background tiers, and whether the
// cursor rests on the Windows shell.

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <string_view>

#include "platform/windows_query.h"

namespace quellmark {

// Root window classes of the taskbar, task switcher and notification overflow; compared exactly.
inline constexpr std::array<std::string_view, 9> SHELL_UI_WINDOW_CLASSES = {
    "Shell_TrayWnd",         "Shell_SecondaryTrayWnd",   "Shell_TrayWndClass",
    "TaskSwitcherWnd",       "TaskListOverlayWnd",       "TaskListThumbnailWnd",
    "MultitaskingViewFrame", "NotifyIconOverflowWindow", "XamlExplorerHostIslandWindow",
};

using WindowProcessIds = std::set<std::uint32_t>;

std::optional<std::uint32_t> foreground_process_id(platform::WindowQueries& windows);

// Processes owning a visible, not minimized, not cloaked top-level window; absent when the
// enumeration fails (the caller supplies the message).
std::optional<WindowProcessIds> visible_window_process_ids(platform::WindowQueries& windows);

// Processes owning a top-level window without an owner, visible or not.
WindowProcessIds top_level_window_process_ids(platform::WindowQueries& windows);

bool cursor_over_shell_ui(platform::WindowQueries& windows);

// The root window under the cursor (the window itself when it has no root ancestor).
std::optional<platform::WindowId> root_window_under_cursor(platform::WindowQueries& windows);
// The process of that root window; absent when a call fails or the window has no process.
std::optional<std::uint32_t> hovered_window_process_id(platform::WindowQueries& windows);

// The per-window steps of the two enumerations; they always let the enumeration continue.
bool visible_window_enum_proc(platform::WindowQueries& windows, platform::WindowId window,
                              WindowProcessIds& ids);
bool top_level_window_enum_proc(platform::WindowQueries& windows, platform::WindowId window,
                                WindowProcessIds& ids);

}  // namespace quellmark
