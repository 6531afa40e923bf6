#pragma once

// The few calls the program makes on its own main window outside the GUI toolkit: bringing it
// forward from the notification area or the taskbar, from any thread.

#include <cstdint>

namespace quellmark::platform {

enum class ShowCommand : std::uint8_t { Hide, Show, Restore };

class WindowControl {
 public:
  virtual ~WindowControl() = default;
  virtual bool is_minimized(void* window) = 0;
  virtual void show(void* window, ShowCommand command) = 0;
  // SetForegroundWindow; Windows may refuse, which is not reported.
  virtual void bring_to_foreground(void* window) = 0;
};

}  // namespace quellmark::platform
