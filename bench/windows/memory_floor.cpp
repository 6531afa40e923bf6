// The least an open window of the program's size costs under Wine: a 1120 x 760 window that makes
// the same Direct2D device the program does (which draws one DirectWrite text on the way) and
// shows a canvas of its size, then waits. bench/memory_floor.sh measures it from outside.
//   quellmark_memory_floor.exe [seconds] [release_after]   (30 by default)
// With release_after, the window hides after that many seconds and lets go of the device and the
// canvas, as the program does when it hides: what stays then is what Wine keeps of them.

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "platform/windows/drawing_start.h"
#include "platform/windows/frame_canvas.h"

namespace {

constexpr int kWidth = 1120;
constexpr int kHeight = 760;
quellmark::platform::windows::FrameCanvas* g_canvas = nullptr;

LRESULT CALLBACK window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_PAINT) {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    if (g_canvas) g_canvas->copy_to(dc, POINT{0, 0}, RECT{0, 0, kWidth, kHeight});
    EndPaint(window, &paint);
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 30;
  const int release_after = argc > 2 ? std::atoi(argv[2]) : 0;
  auto device = quellmark::platform::windows::make_drawing_device("en-us");
  if (!device) {
    std::fprintf(stderr, "%s\n", device.error().message.c_str());
    return 1;
  }
  auto canvas = quellmark::platform::windows::FrameCanvas::create(kWidth, kHeight);
  if (!canvas) return 1;
  g_canvas = canvas.get();
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = window_proc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"QuellmarkMemoryFloor";
  RegisterClassExW(&wc);
  RECT outer{0, 0, kWidth, kHeight};
  AdjustWindowRect(&outer, WS_OVERLAPPEDWINDOW, FALSE);
  HWND window = CreateWindowExW(0, wc.lpszClassName, L"Quellmark memory floor",
                                WS_OVERLAPPEDWINDOW | WS_VISIBLE, CW_USEDEFAULT, CW_USEDEFAULT,
                                outer.right - outer.left, outer.bottom - outer.top, nullptr,
                                nullptr, wc.hInstance, nullptr);
  if (!window) return 1;
  std::printf("ready\n");
  std::fflush(stdout);
  const ULONGLONG start = GetTickCount64();
  const ULONGLONG end = start + static_cast<ULONGLONG>(seconds) * 1000;
  const ULONGLONG release = start + static_cast<ULONGLONG>(release_after) * 1000;
  bool released = false;
  MSG message;
  while (GetTickCount64() < end) {
    if (release_after > 0 && !released && GetTickCount64() >= release) {
      ShowWindow(window, SW_HIDE);
      g_canvas = nullptr;
      canvas.reset();
      device = quellmark::platform::windows::DrawingDevice{};
      released = true;
      std::printf("released\n");
      std::fflush(stdout);
    }
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT);
  }
  DestroyWindow(window);
  return 0;
}
