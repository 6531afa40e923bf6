#include "platform/windows/tray_shell.h"

#include <windows.h>
#include <shellapi.h>

#include <array>
#include <climits>
#include <cstdio>
#include <exception>
#include <mutex>

#include "platform/windows/dynamic_function.h"
#include "platform/windows/wide.h"
#include "platform/windows/win_error.h"

namespace quellmark::platform::windows {

namespace {

constexpr UINT kIconId = 1;
constexpr UINT kCallbackMessage = WM_APP + 1;

// The handler and the replaced procedure of the one tray subclass of the process.
struct Subclass {
  std::mutex mutex;
  TrayMessageHandler handler;
  WNDPROC previous = nullptr;
};

Subclass& subclass_slot() {
  static Subclass slot;
  return slot;
}

LRESULT CALLBACK tray_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  TrayMessageHandler handler;
  WNDPROC previous = nullptr;
  {
    std::lock_guard lock(subclass_slot().mutex);
    handler = subclass_slot().handler;
    previous = subclass_slot().previous;
  }
  if (handler && message != WM_NULL) {
    try {
      if (auto handled = handler(WindowMessage{window, message, static_cast<std::uint64_t>(wparam),
                                               static_cast<std::int64_t>(lparam)}))
        return static_cast<LRESULT>(*handled);
    } catch (const std::exception&) {
      std::fputs("The tray window procedure failed.\n", stderr);
    }
  }
  if (previous == nullptr) return 0;
  return CallWindowProcW(previous, window, message, wparam, lparam);
}

NOTIFYICONDATAW icon_data(HWND window) {
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof(NOTIFYICONDATAW);
  data.hWnd = window;
  data.uID = kIconId;
  return data;
}

HICON executable_icon() {
  return static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1), IMAGE_ICON,
                                       0, 0, LR_SHARED | LR_DEFAULTSIZE));
}

// The DPI change being handled on this thread, so the toolkit's own moves end on its rectangle.
struct PendingDpiRect {
  HWND window = nullptr;
  RECT rect{};
};
thread_local std::optional<PendingDpiRect> pending_dpi_rect;

int saturating_difference(LONG a, LONG b) {
  const long long d = static_cast<long long>(a) - static_cast<long long>(b);
  return d > INT_MAX ? INT_MAX : d < INT_MIN ? INT_MIN : static_cast<int>(d);
}

// The windows whose procedure the mixed-DPI handling replaced, each with the one it replaced. A
// plain swap of the procedure: comctl32's subclassing looks up a window property for every
// message, which under Wine is a round trip to the server each time.
struct DpiSubclass {
  HWND window = nullptr;
  WNDPROC previous = nullptr;
};
constexpr std::size_t kDpiSubclasses = 8;

struct DpiSubclasses {
  std::mutex mutex;
  std::array<DpiSubclass, kDpiSubclasses> slots{};
};

DpiSubclasses& dpi_subclasses() {
  static DpiSubclasses table;
  return table;
}

WNDPROC dpi_previous_proc(HWND window) {
  std::lock_guard lock(dpi_subclasses().mutex);
  for (const DpiSubclass& slot : dpi_subclasses().slots)
    if (slot.window == window) return slot.previous;
  return nullptr;
}

LRESULT call_previous(WNDPROC previous, HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (previous == nullptr) return DefWindowProcW(window, message, wparam, lparam);
  return CallWindowProcW(previous, window, message, wparam, lparam);
}

LRESULT CALLBACK mixed_dpi_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  const WNDPROC previous = dpi_previous_proc(window);
  if (message == WM_DPICHANGED && lparam != 0) {
    const RECT& rect = *reinterpret_cast<const RECT*>(lparam);
    if (!IsZoomed(window) && !IsIconic(window) && rect.right > rect.left &&
        rect.bottom > rect.top) {
      const std::optional<PendingDpiRect> saved = pending_dpi_rect;
      pending_dpi_rect = PendingDpiRect{window, rect};
      const LRESULT result = call_previous(previous, window, message, wparam, lparam);
      pending_dpi_rect = saved;
      return result;
    }
  } else if (message == WM_WINDOWPOSCHANGING && lparam != 0) {
    auto& pos = *reinterpret_cast<WINDOWPOS*>(lparam);
    if (pending_dpi_rect && pending_dpi_rect->window == window && pos.hwnd == window &&
        (pos.flags & (SWP_NOSIZE | SWP_NOMOVE)) == 0) {
      const RECT& rect = pending_dpi_rect->rect;
      pos.x = rect.left;
      pos.y = rect.top;
      pos.cx = saturating_difference(rect.right, rect.left);
      pos.cy = saturating_difference(rect.bottom, rect.top);
    }
  } else if (message == WM_NCDESTROY) {
    // The slot is freed for the next window; the procedure below ours ends the window.
    if (GetWindowLongPtrW(window, GWLP_WNDPROC) ==
        reinterpret_cast<LONG_PTR>(&mixed_dpi_window_proc))
      SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
    {
      std::lock_guard lock(dpi_subclasses().mutex);
      for (DpiSubclass& slot : dpi_subclasses().slots)
        if (slot.window == window) slot = DpiSubclass{};
    }
  }
  return call_previous(previous, window, message, wparam, lparam);
}

using RtlGetVersionFn = LONG WINAPI(OSVERSIONINFOW*);
using AllowDarkFn = BOOL WINAPI(HWND, BOOL);
using PreferredModeFn = int WINAPI(int);
using VoidFn = void WINAPI();

struct DarkMenuFunctions {
  PreferredModeFn* set_preferred_app_mode;  // 135
  AllowDarkFn* allow_dark_for_window;       // 133
  VoidFn* refresh_policy;                   // 104
  VoidFn* flush_menu_themes;                // 136
};

std::optional<DarkMenuFunctions> load_dark_menu_functions() {
  auto* version_of = resolve_function<RtlGetVersionFn>(L"ntdll.dll", "RtlGetVersion");
  if (version_of == nullptr) return std::nullopt;
  OSVERSIONINFOW version{};
  version.dwOSVersionInfoSize = sizeof version;
  if (version_of(&version) != 0 || version.dwMajorVersion < 10 || version.dwBuildNumber < 18362)
    return std::nullopt;
  HMODULE uxtheme = LoadLibraryExW(L"uxtheme.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (uxtheme == nullptr) return std::nullopt;
  auto ordinal = [uxtheme](int n) {
    return reinterpret_cast<void*>(GetProcAddress(uxtheme, MAKEINTRESOURCEA(n)));
  };
  DarkMenuFunctions f{reinterpret_cast<PreferredModeFn*>(ordinal(135)),
                      reinterpret_cast<AllowDarkFn*>(ordinal(133)),
                      reinterpret_cast<VoidFn*>(ordinal(104)),
                      reinterpret_cast<VoidFn*>(ordinal(136))};
  if (!f.set_preferred_app_mode || !f.allow_dark_for_window || !f.refresh_policy ||
      !f.flush_menu_themes)
    return std::nullopt;
  return f;
}

void follow_dark_menus(HWND window) {
  static const std::optional<DarkMenuFunctions> functions = load_dark_menu_functions();
  if (window == nullptr || !functions) return;
  HIGHCONTRASTW contrast{};
  contrast.cbSize = sizeof contrast;
  const bool high_contrast =
      !SystemParametersInfoW(SPI_GETHIGHCONTRAST, sizeof contrast, &contrast, 0) ||
      (contrast.dwFlags & HCF_HIGHCONTRASTON) != 0;
  const BOOL allow = high_contrast ? FALSE : TRUE;
  functions->refresh_policy();
  functions->set_preferred_app_mode(allow ? 1 : 0);
  functions->allow_dark_for_window(window, allow);
  functions->flush_menu_themes();
}

bool append_menu_item(HMENU menu, UINT_PTR id, const std::string& text, UINT flags) {
  const std::wstring wide = to_wide(text);
  return AppendMenuW(menu, flags, id, wide.c_str()) != FALSE;
}

bool append_entries(HMENU menu, const std::vector<MenuEntry>& entries) {
  for (const MenuEntry& entry : entries) {
    switch (entry.kind) {
      case MenuEntry::Kind::Separator:
        if (!AppendMenuW(menu, MF_SEPARATOR, 0, nullptr)) return false;
        break;
      case MenuEntry::Kind::Grayed:
        if (!append_menu_item(menu, 0, entry.text, MF_GRAYED)) return false;
        break;
      case MenuEntry::Kind::Item:
        if (!append_menu_item(menu, entry.id, entry.text, entry.checked ? MF_CHECKED : MF_STRING))
          return false;
        break;
      case MenuEntry::Kind::Submenu: {
        HMENU submenu = CreatePopupMenu();
        if (submenu == nullptr) return false;
        if (!append_entries(submenu, entry.children) ||
            !append_menu_item(menu, reinterpret_cast<UINT_PTR>(submenu), entry.text, MF_POPUP)) {
          DestroyMenu(submenu);
          return false;
        }
        break;
      }
    }
  }
  return true;
}

}  // namespace

bool WindowsTrayShell::on_battery() {
  SYSTEM_POWER_STATUS status{};
  return GetSystemPowerStatus(&status) && status.ACLineStatus == 0;
}

std::uint32_t WindowsTrayShell::register_taskbar_created() {
  return RegisterWindowMessageW(L"TaskbarCreated");
}

bool WindowsTrayShell::allow_message(void* window, std::uint32_t message) {
  return ChangeWindowMessageFilterEx(static_cast<HWND>(window), message, MSGFLT_ALLOW, nullptr) !=
         FALSE;
}

OsResult<void*> WindowsTrayShell::subclass(void* window, TrayMessageHandler handler) {
  {
    std::lock_guard lock(subclass_slot().mutex);
    subclass_slot().handler = std::move(handler);
  }
  SetLastError(0);
  const LONG_PTR previous = SetWindowLongPtrW(static_cast<HWND>(window), GWLP_WNDPROC,
                                              reinterpret_cast<LONG_PTR>(&tray_window_proc));
  std::lock_guard lock(subclass_slot().mutex);
  if (previous == 0) {
    subclass_slot().handler = nullptr;
    return Err<OsError>{windows_error(static_cast<std::uint32_t>(GetLastError()))};
  }
  subclass_slot().previous = reinterpret_cast<WNDPROC>(previous);
  return reinterpret_cast<void*>(previous);
}

OsResult<void> WindowsTrayShell::unsubclass(void* window, void* previous) {
  SetLastError(0);
  const LONG_PTR replaced = SetWindowLongPtrW(static_cast<HWND>(window), GWLP_WNDPROC,
                                              reinterpret_cast<LONG_PTR>(previous));
  const DWORD code = GetLastError();
  if (replaced == 0 && code != 0)
    return Err<OsError>{windows_error(static_cast<std::uint32_t>(code))};
  std::lock_guard lock(subclass_slot().mutex);
  subclass_slot().handler = nullptr;
  subclass_slot().previous = nullptr;
  return {};
}

bool WindowsTrayShell::add_icon(void* window) {
  NOTIFYICONDATAW data = icon_data(static_cast<HWND>(window));
  data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
  data.uCallbackMessage = kCallbackMessage;
  data.hIcon = executable_icon();
  wcsncpy(data.szTip, L"Quellmark", sizeof data.szTip / sizeof data.szTip[0] - 1);
  return Shell_NotifyIconW(NIM_ADD, &data) != FALSE;
}

void WindowsTrayShell::delete_icon(void* window) {
  NOTIFYICONDATAW data = icon_data(static_cast<HWND>(window));
  Shell_NotifyIconW(NIM_DELETE, &data);
}

bool WindowsTrayShell::is_foreground(void* window) {
  return GetForegroundWindow() == static_cast<HWND>(window);
}

void WindowsTrayShell::clear_show_flag(std::int64_t window_pos) {
  reinterpret_cast<WINDOWPOS*>(static_cast<LPARAM>(window_pos))->flags &= ~SWP_SHOWWINDOW;
}

std::optional<std::string> WindowsTrayShell::set_window_icon(void* window) {
  if (window == nullptr) return std::string("Cannot set Quellmark icon without a window handle.");
  HICON icon = executable_icon();
  if (icon == nullptr) {
    return "Failed to load Quellmark window icon with error code " +
           std::to_string(GetLastError()) + ".";
  }
  SendMessageW(static_cast<HWND>(window), WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
  SendMessageW(static_cast<HWND>(window), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
  return std::nullopt;
}

bool WindowsTrayShell::install_mixed_dpi_handling(void* window) {
  HWND hwnd = static_cast<HWND>(window);
  if (hwnd == nullptr || !IsWindow(hwnd)) return false;
  DpiSubclasses& table = dpi_subclasses();
  DpiSubclass* slot = nullptr;
  {
    std::lock_guard lock(table.mutex);
    for (DpiSubclass& candidate : table.slots) {
      if (candidate.window == hwnd) return true;  // already handled
      if (candidate.window == nullptr && slot == nullptr) slot = &candidate;
    }
    if (slot == nullptr) return false;
    // Filled before the swap: the first message through the new procedure finds its way on.
    *slot = DpiSubclass{hwnd, reinterpret_cast<WNDPROC>(GetWindowLongPtrW(hwnd, GWLP_WNDPROC))};
  }
  SetLastError(0);
  const LONG_PTR replaced = SetWindowLongPtrW(hwnd, GWLP_WNDPROC,
                                              reinterpret_cast<LONG_PTR>(&mixed_dpi_window_proc));
  const DWORD code = GetLastError();
  std::lock_guard lock(table.mutex);
  if (replaced == 0 && code != 0) {
    *slot = DpiSubclass{};
    return false;
  }
  slot->previous = reinterpret_cast<WNDPROC>(replaced);
  return true;
}

std::uint32_t WindowsTrayShell::track_menu(void* window, const std::vector<MenuEntry>& entries) {
  HWND hwnd = static_cast<HWND>(window);
  follow_dark_menus(hwnd);
  HMENU menu = CreatePopupMenu();
  if (menu == nullptr) return 0;
  if (!append_entries(menu, entries)) {
    DestroyMenu(menu);
    return 0;
  }
  POINT cursor{};
  GetCursorPos(&cursor);
  SetForegroundWindow(hwnd);
  const BOOL chosen = TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, cursor.x, cursor.y, 0,
                                     hwnd, nullptr);
  DestroyMenu(menu);
  return static_cast<std::uint32_t>(chosen);
}

}  // namespace quellmark::platform::windows
