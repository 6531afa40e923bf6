#include "platform/windows/message_loops.h"

#include <windows.h>

#include <exception>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "core/channel.h"
#include "core/diagnostics_log.h"
#include "platform/windows/dynamic_function.h"

namespace quellmark::platform::windows {

namespace {

// The thread id, or the failure text the thread reports.
using StartReport = Result<std::uint32_t>;

constexpr const char* kNoReport = "the thread ended before it reported its start";

// Where the procedures find the callback: one slot per thread, empty outside the thread's life.
// Plain pointers, because the thread body owns the callback: a thread_local with a destructor
// runs at thread exit after the emulated TLS block has been freed, and read freed memory there.
thread_local const WindowsEventCallback* event_slot = nullptr;
thread_local const RawInputCallback* input_slot = nullptr;

class WindowsMessageLoopThread final : public MessageLoopThread {
 public:
  WindowsMessageLoopThread(std::thread thread, std::uint32_t id)
      : thread_(std::move(thread)), id_(id) {}
  // The loop ending makes the thread release its own registrations.
  ~WindowsMessageLoopThread() override {
    PostThreadMessageW(id_, WM_QUIT, 0, 0);
    if (thread_.joinable()) thread_.join();
  }
  std::uint32_t thread_id() const override { return id_; }

 private:
  std::thread thread_;
  std::uint32_t id_;
};

// Runs `body` on a new thread and waits for its one report.
template <class Body>
MessageLoopStart start_message_loop(const char* fault_text, Body body) {
  auto [sender, receiver] = make_channel<StartReport>();
  std::thread thread;
  try {
    thread = std::thread([fault_text, body = std::move(body), ready = std::move(sender)]() mutable {
      // A fault before the report closes the channel, which the starter sees.
      try {
        body(ready);
      } catch (...) {
        write_diagnostics_line(log_level::error, fault_text);
      }
    });
  } catch (const std::exception& refused) {
    return err(MessageLoopStartFailure{false, refused.what()});
  }
  std::optional<StartReport> report = receiver.receive();
  if (report && *report) {
    return std::unique_ptr<MessageLoopThread>(
        std::make_unique<WindowsMessageLoopThread>(std::move(thread), **report));
  }
  thread.join();
  if (!report) return err(MessageLoopStartFailure{false, kNoReport});
  return err(MessageLoopStartFailure{true, report->error().message});
}

void run_message_loop() {
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

// Creates the thread's message queue before the report, so a WM_QUIT posted right after the
// report is not lost.
void create_message_queue() {
  MSG message;
  PeekMessageW(&message, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
}

// --- Windows event watcher ----------------------------------------------------------------------

void post_windows_event(WindowsEventKind kind) {
  const WindowsEventCallback* callback = event_slot;
  if (!callback) return;
  run_guarded_callback(kWindowsEventCallbackFault, [&] { (*callback)(kind); });
}

void CALLBACK windows_event_hook_proc(HWINEVENTHOOK, DWORD event, HWND window, LONG object_id,
                                      LONG child_id, DWORD, DWORD) {
  if (auto kind = windows_event_kind_for_hook(event, window != nullptr, object_id, child_id))
    post_windows_event(*kind);
}

LRESULT CALLBACK windows_event_window_proc(HWND window, UINT message, WPARAM wparam,
                                           LPARAM lparam) {
  const WindowsEventKinds raised = windows_event_kinds_for_message(message, wparam);
  for (std::uint8_t i = 0; i < raised.count; ++i)
    post_windows_event(raised.kinds[i]);
  switch (message) {
    case WM_POWERBROADCAST:
      return TRUE;
    case WM_SETTINGCHANGE:
    case WM_TIMECHANGE:
    case WM_WTSSESSION_CHANGE:
    case WM_THEMECHANGED:
    case WM_DWMCOLORIZATIONCOLORCHANGED:
      return 0;
    default:
      return DefWindowProcW(window, message, wparam, lparam);
  }
}

using RegisterPowerSettingFn = HPOWERNOTIFY WINAPI(HANDLE, LPCGUID, DWORD);
using UnregisterPowerSettingFn = BOOL WINAPI(HPOWERNOTIFY);
using RegisterSuspendResumeFn = HPOWERNOTIFY WINAPI(HANDLE, DWORD);
using UnregisterSuspendResumeFn = BOOL WINAPI(HPOWERNOTIFY);
using RegisterSessionFn = BOOL WINAPI(HWND, DWORD);
using UnregisterSessionFn = BOOL WINAPI(HWND);

struct RegistrationFunctions {
  RegisterPowerSettingFn* register_power =
      resolve_function<RegisterPowerSettingFn>(L"user32.dll", "RegisterPowerSettingNotification");
  UnregisterPowerSettingFn* unregister_power = resolve_function<UnregisterPowerSettingFn>(
      L"user32.dll", "UnregisterPowerSettingNotification");
  RegisterSuspendResumeFn* register_suspend = resolve_function<RegisterSuspendResumeFn>(
      L"user32.dll", "RegisterSuspendResumeNotification");
  UnregisterSuspendResumeFn* unregister_suspend = resolve_function<UnregisterSuspendResumeFn>(
      L"user32.dll", "UnregisterSuspendResumeNotification");
  RegisterSessionFn* register_session =
      resolve_function<RegisterSessionFn>(L"wtsapi32.dll", "WTSRegisterSessionNotification");
  UnregisterSessionFn* unregister_session =
      resolve_function<UnregisterSessionFn>(L"wtsapi32.dll", "WTSUnRegisterSessionNotification");
};

const RegistrationFunctions& registrations() {
  static const RegistrationFunctions functions;
  return functions;
}

// GUID_ACDC_POWER_SOURCE, GUID_BATTERY_PERCENTAGE_REMAINING, GUID_POWERSCHEME_PERSONALITY.
constexpr GUID kPowerSettings[] = {
    {0x5D3E9A59, 0xE9D5, 0x4B00, {0xA6, 0xBD, 0xFF, 0x34, 0xFF, 0x51, 0x65, 0x48}},
    {0xA7AD8041, 0xB45A, 0x4CAE, {0x87, 0xA3, 0xEE, 0xCB, 0xB4, 0x68, 0xA9, 0xE1}},
    {0x245D8541, 0x3943, 0x4422, {0xB0, 0x25, 0x13, 0xA7, 0x84, 0xF6, 0x79, 0xB7}},
};

// Everything the watcher holds, released in a fixed order: the session registration, the
// power-setting registrations, the suspend/resume registration, the foreground hook, the
// window-creation hook, and last the window.
struct EventSources {
  HWND window = nullptr;
  HWINEVENTHOOK foreground_hook = nullptr;
  HWINEVENTHOOK creation_hook = nullptr;
  std::vector<HPOWERNOTIFY> power_settings;
  HPOWERNOTIFY suspend_resume = nullptr;
  bool session_registered = false;

  EventSources() = default;
  EventSources(const EventSources&) = delete;
  EventSources& operator=(const EventSources&) = delete;
  ~EventSources() {
    const RegistrationFunctions& fn = registrations();
    if (session_registered && fn.unregister_session) fn.unregister_session(window);
    for (HPOWERNOTIFY registration : power_settings) {
      if (fn.unregister_power) fn.unregister_power(registration);
    }
    if (suspend_resume && fn.unregister_suspend) fn.unregister_suspend(suspend_resume);
    if (foreground_hook) UnhookWinEvent(foreground_hook);
    if (creation_hook) UnhookWinEvent(creation_hook);
    if (window) DestroyWindow(window);
  }

  bool complete() const {
    return window && foreground_hook && creation_hook &&
           power_settings.size() == std::size(kPowerSettings) && suspend_resume &&
           session_registered;
  }
};

HWND create_event_window() {
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSW window_class{};
  window_class.lpfnWndProc = windows_event_window_proc;
  window_class.hInstance = instance;
  window_class.lpszClassName = kEventWindowClass;
  // A later watcher in the same process finds the class registered already.
  RegisterClassW(&window_class);
  return CreateWindowExW(0, kEventWindowClass, kEventWindowClass, 0, 0, 0, 0, 0, nullptr, nullptr,
                         instance, nullptr);
}

HWINEVENTHOOK hook_one_event(DWORD event) {
  return SetWinEventHook(event, event, nullptr, windows_event_hook_proc, 0, 0,
                         WINEVENT_OUTOFCONTEXT | WINEVENT_SKIPOWNPROCESS);
}

void register_notifications(EventSources& sources) {
  const RegistrationFunctions& fn = registrations();
  if (fn.register_power) {
    for (const GUID& setting : kPowerSettings) {
      if (HPOWERNOTIFY registration =
              fn.register_power(sources.window, &setting, DEVICE_NOTIFY_WINDOW_HANDLE)) {
        sources.power_settings.push_back(registration);
      }
    }
  }
  if (fn.register_suspend)
    sources.suspend_resume = fn.register_suspend(sources.window, DEVICE_NOTIFY_WINDOW_HANDLE);
  if (fn.register_session)
    sources.session_registered = fn.register_session(sources.window, 0 /* this session */) != 0;
}

void windows_event_thread(const std::shared_ptr<const WindowsEventCallback>& callback,
                          ChannelSender<StartReport>& ready) {
  const DWORD id = GetCurrentThreadId();
  event_slot = callback.get();
  create_message_queue();
  {
    EventSources sources;
    sources.window = create_event_window();
    sources.foreground_hook = hook_one_event(EVENT_SYSTEM_FOREGROUND);
    sources.creation_hook = hook_one_event(EVENT_OBJECT_CREATE);
    if (sources.window) register_notifications(sources);
    if (sources.complete()) {
      ready.send(StartReport(static_cast<std::uint32_t>(id)));
      run_message_loop();
    } else {
      ready.send(fail(std::string(kWindowsEventSourcesFailure)));
    }
  }
  event_slot = nullptr;
}

// --- Input hooks --------------------------------------------------------------------------------

void dispatch_input(const RawInputEvent& event) {
  const RawInputCallback* callback = input_slot;
  if (!callback) return;
  run_guarded_callback(kInputHookCallbackFault, [&] { (*callback)(event); });
}

// Input is never swallowed: every event goes on down the hook chain.
LRESULT CALLBACK keyboard_hook_proc(int code, WPARAM wparam, LPARAM lparam) {
  if (code == HC_ACTION) {
    const auto* info = reinterpret_cast<const KBDLLHOOKSTRUCT*>(lparam);
    dispatch_input(RawInputEvent{InputDevice::Keyboard, static_cast<std::uint32_t>(wparam),
                                 info->vkCode, info->flags});
  }
  return CallNextHookEx(nullptr, code, wparam, lparam);
}

LRESULT CALLBACK mouse_hook_proc(int code, WPARAM wparam, LPARAM lparam) {
  if (code == HC_ACTION) {
    const auto* info = reinterpret_cast<const MSLLHOOKSTRUCT*>(lparam);
    dispatch_input(
        RawInputEvent{InputDevice::Mouse, static_cast<std::uint32_t>(wparam), 0, info->flags});
  }
  return CallNextHookEx(nullptr, code, wparam, lparam);
}

class Hook {
 public:
  explicit Hook(HHOOK hook = nullptr) : hook_(hook) {}
  Hook(const Hook&) = delete;
  Hook& operator=(const Hook&) = delete;
  ~Hook() { reset(); }
  explicit operator bool() const { return hook_ != nullptr; }
  void reset() {
    if (hook_) UnhookWindowsHookEx(hook_);
    hook_ = nullptr;
  }

 private:
  HHOOK hook_;
};

void input_hook_thread(bool keyboard, bool mouse,
                       const std::shared_ptr<const RawInputCallback>& callback,
                       ChannelSender<StartReport>& ready) {
  const DWORD id = GetCurrentThreadId();
  input_slot = callback.get();
  create_message_queue();
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  {
    Hook keyboard_hook(keyboard ? SetWindowsHookExW(WH_KEYBOARD_LL, keyboard_hook_proc, instance, 0)
                                : nullptr);
    if (keyboard && !keyboard_hook) {
      input_slot = nullptr;
      ready.send(fail(std::string(kKeyboardHookFailure)));
      return;
    }
    Hook mouse_hook(mouse ? SetWindowsHookExW(WH_MOUSE_LL, mouse_hook_proc, instance, 0) : nullptr);
    if (mouse && !mouse_hook) {
      keyboard_hook.reset();
      input_slot = nullptr;
      ready.send(fail(std::string(kMouseHookFailure)));
      return;
    }
    ready.send(StartReport(static_cast<std::uint32_t>(id)));
    run_message_loop();
    keyboard_hook.reset();
    mouse_hook.reset();
  }
  input_slot = nullptr;
}

}  // namespace

MessageLoopStart WindowsMessageLoopThreads::start_windows_event_watcher(
    std::shared_ptr<const WindowsEventCallback> callback) {
  return start_message_loop("The Windows event watcher ended by a fault.",
                            [callback](ChannelSender<StartReport>& ready) {
    windows_event_thread(callback, ready);
  });
}

MessageLoopStart WindowsMessageLoopThreads::start_input_hooks(
    bool keyboard, bool mouse, std::shared_ptr<const RawInputCallback> callback) {
  return start_message_loop("The input hook thread ended by a fault.",
                            [keyboard, mouse, callback](ChannelSender<StartReport>& ready) {
    input_hook_thread(keyboard, mouse, callback, ready);
  });
}

}  // namespace quellmark::platform::windows
