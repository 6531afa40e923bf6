#include "observation/window_observation.h"

namespace quellmark {

std::optional<std::uint32_t> foreground_process_id(platform::WindowQueries& windows) {
  auto window = windows.foreground_window();
  if (!window) return std::nullopt;
  const std::uint32_t pid = windows.window_process_id(*window);
  if (pid == 0) return std::nullopt;
  return pid;
}

bool visible_window_enum_proc(platform::WindowQueries& windows, platform::WindowId window,
                              WindowProcessIds& ids) {
  if (!windows.is_visible(window) || windows.is_iconic(window)) return true;
  // An unreadable cloak state counts as not cloaked.
  auto cloaked = windows.is_cloaked(window);
  if (cloaked && *cloaked) return true;
  const std::uint32_t pid = windows.window_process_id(window);
  if (pid != 0) ids.insert(pid);
  return true;
}

bool top_level_window_enum_proc(platform::WindowQueries& windows, platform::WindowId window,
                                WindowProcessIds& ids) {
  if (windows.owner(window)) return true;
  const std::uint32_t pid = windows.window_process_id(window);
  if (pid != 0) ids.insert(pid);
  return true;
}

std::optional<WindowProcessIds> visible_window_process_ids(platform::WindowQueries& windows) {
  WindowProcessIds ids;
  const bool completed = windows.enum_top_level_windows(
      [&](platform::WindowId window) { visible_window_enum_proc(windows, window, ids); });
  if (!completed) return std::nullopt;
  return ids;
}

WindowProcessIds top_level_window_process_ids(platform::WindowQueries& windows) {
  WindowProcessIds ids;
  // A failed enumeration still returns what it collected.
  (void)windows.enum_top_level_windows(
      [&](platform::WindowId window) { top_level_window_enum_proc(windows, window, ids); });
  return ids;
}

std::optional<platform::WindowId> root_window_under_cursor(platform::WindowQueries& windows) {
  auto position = windows.cursor_position();
  if (!position) return std::nullopt;
  auto window = windows.window_from_point(*position);
  if (!window) return std::nullopt;
  return windows.root_window(*window).value_or(*window);
}

std::optional<std::uint32_t> hovered_window_process_id(platform::WindowQueries& windows) {
  auto root = root_window_under_cursor(windows);
  if (!root) return std::nullopt;
  const std::uint32_t pid = windows.window_process_id(*root);
  if (pid == 0) return std::nullopt;
  return pid;
}

bool cursor_over_shell_ui(platform::WindowQueries& windows) {
  auto root = root_window_under_cursor(windows);
  if (!root) return false;
  auto class_name = windows.class_name(*root);
  if (!class_name) return false;
  for (std::string_view shell_class : SHELL_UI_WINDOW_CLASSES) {
    if (*class_name == shell_class) return true;
  }
  return false;
}

}  // namespace quellmark
