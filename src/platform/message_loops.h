#pragma once

// The two threads that block in a Win32 message loop: the Windows event watcher (a hidden window,
// two window-event hooks and the power, suspend/resume and session registrations) and the
// low-level keyboard and mouse hooks. Each reports once, after every registration exists, that it
// runs or why not; destroying its handle posts WM_QUIT to it and joins it, and the thread releases
// its own registrations as its loop ends.

#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"

namespace quellmark::platform {

enum class WindowsEventKind : std::uint8_t {
  Foreground = 0,
  WindowCreated = 1,
  Power = 2,
  Session = 3,
  SettingsOrTime = 4,
  Theme = 5,
};

using WindowsEventCallback = std::function<void(WindowsEventKind)>;

enum class InputDevice : std::uint8_t { Keyboard, Mouse };

// One low-level hook event as Windows hands it over, before any classification.
struct RawInputEvent {
  InputDevice device = InputDevice::Keyboard;
  std::uint32_t message = 0;      // WM_KEYDOWN, WM_MOUSEMOVE, ...
  std::uint32_t virtual_key = 0;  // keyboard events only
  std::uint32_t flags = 0;        // KBDLLHOOKSTRUCT or MSLLHOOKSTRUCT flags
};

using RawInputCallback = std::function<void(const RawInputEvent&)>;

inline constexpr std::string_view kWindowsEventSourcesFailure =
    "Failed to register every required Windows automation event source.";
inline constexpr std::string_view kKeyboardHookFailure = "Failed to install keyboard input hook.";
inline constexpr std::string_view kMouseHookFailure = "Failed to install mouse input hook.";
inline constexpr const char* kWindowsEventCallbackFault = "Windows event callback panicked.";
inline constexpr const char* kInputHookCallbackFault = "Input hook callback panicked.";

class MessageLoopThread {
 public:
  // Posts WM_QUIT to the thread and joins it.
  virtual ~MessageLoopThread() = default;
  virtual std::uint32_t thread_id() const = 0;
};

struct MessageLoopStartFailure {
  // True when the thread reported `text` itself; false when it ended without a report and `text`
  // says why the report never came.
  bool reported = false;
  std::string text;

  friend bool operator==(const MessageLoopStartFailure&,
                         const MessageLoopStartFailure&) = default;
};

// The running thread, or why it does not run (the thread has then been joined).
using MessageLoopStart = Result<std::unique_ptr<MessageLoopThread>, MessageLoopStartFailure>;

class MessageLoopThreads {
 public:
  virtual ~MessageLoopThreads() = default;
  // Each blocks until the new thread's one report. The callbacks run on the new thread.
  virtual MessageLoopStart start_windows_event_watcher(
      std::shared_ptr<const WindowsEventCallback> callback) = 0;
  virtual MessageLoopStart start_input_hooks(bool keyboard, bool mouse,
                                             std::shared_ptr<const RawInputCallback> callback) = 0;
};

// What one window message raises: WM_SETTINGCHANGE raises two kinds, in this order.
struct WindowsEventKinds {
  std::array<WindowsEventKind, 2> kinds{};
  std::uint8_t count = 0;
};
WindowsEventKinds windows_event_kinds_for_message(std::uint32_t message, std::uint64_t wparam);

// What one window-event hook call raises: a foreground switch, or the creation of a window object
// itself (not of a child object).
std::optional<WindowsEventKind> windows_event_kind_for_hook(std::uint32_t event, bool has_window,
                                                            std::int32_t object_id,
                                                            std::int32_t child_id);

// Runs a callback that Windows drives. Nothing leaves it: a fault writes `fault_line` to the
// standard error stream and the caller goes on.
template <class Body>
void run_guarded_callback(const char* fault_line, Body&& body) noexcept {
  try {
    body();
  } catch (...) {
    std::fputs(fault_line, stderr);
    std::fputc('\n', stderr);
  }
}

}  // namespace quellmark::platform
