/*
 * Registers a window class and opens a window whose client area, rather than its outer frame,
 * matches the canvas the callers draw.
 */
#pragma once

// The plain window the floor programs measure: the program's default client size, visible.

#include <windows.h>

namespace quellmark::bench {

inline constexpr int kFloorWidth = 1120;
inline constexpr int kFloorHeight = 760;

// The procedure receives messages before this returns, so set what it reads first. The frame is
// added around the client area: 8-pixel side borders would give 1128 - (-8) = 1136 across. Null
// means no window.
inline HWND create_floor_window(WNDPROC procedure, const wchar_t* class_name,
                                const wchar_t* title) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = procedure;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = class_name;
  RegisterClassExW(&wc);
  RECT outer{0, 0, kFloorWidth, kFloorHeight};
  AdjustWindowRect(&outer, WS_OVERLAPPEDWINDOW, FALSE);
  return CreateWindowExW(0, class_name, title, WS_OVERLAPPEDWINDOW | WS_VISIBLE, CW_USEDEFAULT,
                         CW_USEDEFAULT, outer.right - outer.left, outer.bottom - outer.top,
                         nullptr, nullptr, wc.hInstance, nullptr);
}

}  // namespace quellmark::bench
