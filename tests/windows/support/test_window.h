#pragma once

// A plain top-level window of the test's own process, destroyed with its owner. Shown, it is
// brought to the front with the keyboard focus and the messages that brings are handled.

#include <windows.h>

#include <chrono>

namespace quellmark::testing {

// Handles the calling thread's messages for `duration`.
inline void pump_messages_for(std::chrono::milliseconds duration) {
  const auto end = std::chrono::steady_clock::now() + duration;
  MSG message;
  while (std::chrono::steady_clock::now() < end) {
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
      DispatchMessageW(&message);
    Sleep(5);
  }
}

class TestWindow {
 public:
  explicit TestWindow(bool show = true) {
    WNDCLASSW window_class{};
    window_class.lpfnWndProc = DefWindowProcW;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = L"QuellmarkTestWindow";
    RegisterClassW(&window_class);  // fails harmlessly once the class exists
    window = CreateWindowExW(0, window_class.lpszClassName, L"Quellmark test", WS_OVERLAPPEDWINDOW,
                             100, 100, 300, 200, nullptr, nullptr, window_class.hInstance, nullptr);
    if (!window || !show) return;
    ShowWindow(window, SW_SHOWNORMAL);
    SetForegroundWindow(window);
    SetFocus(window);
    pump_messages_for(std::chrono::milliseconds(200));
  }
  ~TestWindow() {
    if (window) DestroyWindow(window);
  }
  TestWindow(const TestWindow&) = delete;
  TestWindow& operator=(const TestWindow&) = delete;

  HWND window = nullptr;
};

}  // namespace quellmark::testing
