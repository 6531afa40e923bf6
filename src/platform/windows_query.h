#pragma once

// Questions about the desktop's windows: foreground, top-level windows and their marks, and the
// window under the cursor. Window ids are opaque numbers (the handle's value).

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/os_error.h"

namespace quellmark::platform {

using WindowId = std::uint64_t;

struct ScreenPoint {
  std::int32_t x = 0;
  std::int32_t y = 0;
};

class WindowQueries {
 public:
  virtual ~WindowQueries() = default;

  virtual std::optional<WindowId> foreground_window() = 0;
  // GetWindowThreadProcessId; 0 when the window has none.
  virtual std::uint32_t window_process_id(WindowId window) = 0;
  // EnumWindows: calls `visit` for each top-level window; returns the call's result.
  virtual bool enum_top_level_windows(const std::function<void(WindowId)>& visit) = 0;
  virtual bool is_visible(WindowId window) = 0;
  virtual bool is_iconic(WindowId window) = 0;
  // DwmGetWindowAttribute(DWMWA_CLOAKED): true when cloaked.
  virtual OsResult<bool> is_cloaked(WindowId window) = 0;
  // GetWindow(GW_OWNER).
  virtual std::optional<WindowId> owner(WindowId window) = 0;
  virtual std::optional<ScreenPoint> cursor_position() = 0;
  virtual std::optional<WindowId> window_from_point(ScreenPoint point) = 0;
  // GetAncestor(GA_ROOT).
  virtual std::optional<WindowId> root_window(WindowId window) = 0;
  // GetClassNameW with a 128-unit buffer, decoded with U+FFFD; absent when the length is 0.
  virtual std::optional<std::string> class_name(WindowId window) = 0;
};

}  // namespace quellmark::platform
