#pragma once

// Window questions on Win32.

#include "platform/windows_query.h"

namespace quellmark::platform::windows {

class WindowsWindowQueries final : public WindowQueries {
 public:
  std::optional<WindowId> foreground_window() override;
  std::uint32_t window_process_id(WindowId window) override;
  bool enum_top_level_windows(const std::function<void(WindowId)>& visit) override;
  bool is_visible(WindowId window) override;
  bool is_iconic(WindowId window) override;
  OsResult<bool> is_cloaked(WindowId window) override;
  std::optional<WindowId> owner(WindowId window) override;
  std::optional<ScreenPoint> cursor_position() override;
  std::optional<WindowId> window_from_point(ScreenPoint point) override;
  std::optional<WindowId> root_window(WindowId window) override;
  std::optional<std::string> class_name(WindowId window) override;
};

}  // namespace quellmark::platform::windows
