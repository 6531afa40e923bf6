#pragma once

// The notification area and the main window's tray subclass: the icon, the "TaskbarCreated"
// message, the window procedure that routes the window's messages to a handler, and the popup
// menu. Called on the interface thread only.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/result.h"
#include "platform/os_error.h"

namespace quellmark::platform {

// One entry of a popup menu.
struct MenuEntry {
  enum class Kind : std::uint8_t { Item, Separator, Grayed, Submenu };
  Kind kind = Kind::Item;
  std::string text;
  std::uint32_t id = 0;
  bool checked = false;
  std::vector<MenuEntry> children;  // Submenu
  friend bool operator==(const MenuEntry&, const MenuEntry&) = default;
};

inline MenuEntry menu_item(std::string text, std::uint32_t id, bool checked = false) {
  return MenuEntry{MenuEntry::Kind::Item, std::move(text), id, checked, {}};
}
inline MenuEntry menu_separator() { return MenuEntry{MenuEntry::Kind::Separator, {}, 0, false, {}}; }
inline MenuEntry menu_grayed(std::string text) {
  return MenuEntry{MenuEntry::Kind::Grayed, std::move(text), 0, false, {}};
}
inline MenuEntry menu_submenu(std::string text, std::vector<MenuEntry> children) {
  return MenuEntry{MenuEntry::Kind::Submenu, std::move(text), 0, false, std::move(children)};
}

// A message reaching the subclassed window. The handler gives the result when it handled the
// message, or none to pass it on to the replaced procedure.
struct WindowMessage {
  void* window = nullptr;
  std::uint32_t message = 0;
  std::uint64_t wparam = 0;
  std::int64_t lparam = 0;
};
using TrayMessageHandler = std::function<std::optional<std::int64_t>(const WindowMessage&)>;

namespace window_message {
inline constexpr std::uint32_t kNull = 0x0000;
inline constexpr std::uint32_t kWindowPosChanging = 0x0046;
inline constexpr std::uint32_t kClose = 0x0010;
inline constexpr std::uint32_t kShowWindow = 0x0018;
inline constexpr std::uint32_t kPowerBroadcast = 0x0218;
inline constexpr std::uint32_t kTrayCallback = 0x8001;  // WM_APP + 1
inline constexpr std::uint32_t kLeftButtonUp = 0x0202;
inline constexpr std::uint32_t kLeftButtonDoubleClick = 0x0203;
inline constexpr std::uint32_t kRightButtonUp = 0x0205;
inline constexpr std::uint64_t kPowerStatusChange = 10;  // PBT_APMPOWERSTATUSCHANGE
}  // namespace window_message

class TrayShell {
 public:
  virtual ~TrayShell() = default;
  // GetSystemPowerStatus reports the AC line offline; a failed call or an unknown line is not.
  virtual bool on_battery() = 0;
  // RegisterWindowMessageW("TaskbarCreated"); 0 on failure.
  virtual std::uint32_t register_taskbar_created() = 0;
  // ChangeWindowMessageFilterEx with MSGFLT_ALLOW.
  virtual bool allow_message(void* window, std::uint32_t message) = 0;
  // Replaces the window procedure with one that asks `handler` first: the replaced procedure,
  // or why it was not replaced.
  virtual OsResult<void*> subclass(void* window, TrayMessageHandler handler) = 0;
  // Puts `previous` back, or says why that failed.
  virtual OsResult<void> unsubclass(void* window, void* previous) = 0;
  // NIM_ADD of icon 1 with the callback message, the executable's icon and the tooltip.
  virtual bool add_icon(void* window) = 0;
  // NIM_DELETE of icon 1; the answer is not needed.
  virtual void delete_icon(void* window) = 0;
  // Whether `window` is the foreground window.
  virtual bool is_foreground(void* window) = 0;
  // Clears SWP_SHOWWINDOW in the WINDOWPOS an lparam of WM_WINDOWPOSCHANGING points to.
  virtual void clear_show_flag(std::int64_t window_pos) = 0;
  // Icon resource 1 as the window's small and big icon: none, or the failure's text.
  virtual std::optional<std::string> set_window_icon(void* window) = 0;
  // Keeps the window on the rectangle WM_DPICHANGED suggests, whatever the toolkit sets meanwhile.
  virtual bool install_mixed_dpi_handling(void* window) = 0;
  // Builds the popup menu, tracks it at the cursor and gives the chosen id, 0 when dismissed or
  // when the menu could not be built.
  virtual std::uint32_t track_menu(void* window, const std::vector<MenuEntry>& entries) = 0;
};

}  // namespace quellmark::platform
