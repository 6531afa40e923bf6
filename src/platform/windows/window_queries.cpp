#include "platform/windows/window_queries.h"

#include <windows.h>

#include <string>

#include "platform/windows/dynamic_function.h"
#include "platform/windows/wide.h"
#include "platform/windows/win_error.h"

namespace quellmark::platform::windows {

namespace {

HWND to_hwnd(WindowId window) {
  return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(window));
}

std::optional<WindowId> to_id(HWND window) {
  if (!window) return std::nullopt;
  return static_cast<WindowId>(reinterpret_cast<std::uintptr_t>(window));
}

constexpr DWORD kDwmCloaked = 14;  // DWMWA_CLOAKED
using DwmGetWindowAttributeFn = HRESULT WINAPI(HWND, DWORD, PVOID, DWORD);

BOOL CALLBACK visit_window(HWND window, LPARAM context) {
  // Windows calls this; nothing may escape into the system's frames.
  try {
    (*reinterpret_cast<const std::function<void(WindowId)>*>(context))(*to_id(window));
  } catch (...) {
  }
  return TRUE;
}

}  // namespace

std::optional<WindowId> WindowsWindowQueries::foreground_window() {
  return to_id(GetForegroundWindow());
}

std::uint32_t WindowsWindowQueries::window_process_id(WindowId window) {
  DWORD pid = 0;
  GetWindowThreadProcessId(to_hwnd(window), &pid);
  return pid;
}

bool WindowsWindowQueries::enum_top_level_windows(const std::function<void(WindowId)>& visit) {
  return EnumWindows(visit_window, reinterpret_cast<LPARAM>(&visit)) != FALSE;
}

bool WindowsWindowQueries::is_visible(WindowId window) {
  return IsWindowVisible(to_hwnd(window)) != FALSE;
}

bool WindowsWindowQueries::is_iconic(WindowId window) { return IsIconic(to_hwnd(window)) != FALSE; }

OsResult<bool> WindowsWindowQueries::is_cloaked(WindowId window) {
  static DwmGetWindowAttributeFn* const fn =
      resolve_function<DwmGetWindowAttributeFn>(L"dwmapi.dll", "DwmGetWindowAttribute");
  if (!fn) return Err<OsError>{windows_error(kMissingFunctionError)};
  DWORD cloaked = 0;
  const HRESULT result = fn(to_hwnd(window), kDwmCloaked, &cloaked, sizeof cloaked);
  if (FAILED(result)) {
    return os_error(OsErrorKind::Failed, static_cast<std::uint32_t>(result),
                    "DwmGetWindowAttribute failed.");
  }
  return cloaked != 0;
}

std::optional<WindowId> WindowsWindowQueries::owner(WindowId window) {
  return to_id(GetWindow(to_hwnd(window), GW_OWNER));
}

std::optional<ScreenPoint> WindowsWindowQueries::cursor_position() {
  POINT point{};
  if (!GetCursorPos(&point)) return std::nullopt;
  return ScreenPoint{point.x, point.y};
}

std::optional<WindowId> WindowsWindowQueries::window_from_point(ScreenPoint point) {
  return to_id(WindowFromPoint(POINT{point.x, point.y}));
}

std::optional<WindowId> WindowsWindowQueries::root_window(WindowId window) {
  return to_id(GetAncestor(to_hwnd(window), GA_ROOT));
}

std::optional<std::string> WindowsWindowQueries::class_name(WindowId window) {
  wchar_t buffer[128] = {};
  const int length = GetClassNameW(to_hwnd(window), buffer, 128);
  if (length <= 0) return std::nullopt;
  return to_utf8(std::wstring_view(buffer, static_cast<std::size_t>(length)));
}

}  // namespace quellmark::platform::windows
