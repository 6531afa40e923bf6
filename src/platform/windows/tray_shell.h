#pragma once

// The notification area on Win32: Shell_NotifyIconW, the window procedure subclass, the popup
// menu with the system's dark mode, the window icon and the mixed-DPI correction.

#include "platform/tray_shell.h"

namespace quellmark::platform::windows {

class WindowsTrayShell final : public TrayShell {
 public:
  bool on_battery() override;
  std::uint32_t register_taskbar_created() override;
  bool allow_message(void* window, std::uint32_t message) override;
  OsResult<void*> subclass(void* window, TrayMessageHandler handler) override;
  OsResult<void> unsubclass(void* window, void* previous) override;
  bool add_icon(void* window) override;
  void delete_icon(void* window) override;
  bool is_foreground(void* window) override;
  void clear_show_flag(std::int64_t window_pos) override;
  std::optional<std::string> set_window_icon(void* window) override;
  bool install_mixed_dpi_handling(void* window) override;
  std::uint32_t track_menu(void* window, const std::vector<MenuEntry>& entries) override;
};

}  // namespace quellmark::platform::windows
