#include "platform/windows/session_objects.h"

#include <windows.h>

#include "platform/windows/handle.h"
#include "platform/windows/object_security.h"
#include "platform/windows/win_error.h"
#include "platform/windows/wide.h"

namespace quellmark::platform::windows {

namespace {

class WindowsOwnedMutex final : public OwnedMutex {
 public:
  explicit WindowsOwnedMutex(UniqueHandle handle) : handle_(std::move(handle)) {}
  ~WindowsOwnedMutex() override { ReleaseMutex(handle_.get()); }

 private:
  UniqueHandle handle_;
};

class WindowsEvent final : public NamedEvent {
 public:
  explicit WindowsEvent(UniqueHandle handle) : handle_(std::move(handle)) {}
  EventWait wait(std::chrono::milliseconds timeout) override {
    return translate(WaitForSingleObject(handle_.get(), static_cast<DWORD>(timeout.count())));
  }
  EventWait wait_forever() override {
    return translate(WaitForSingleObject(handle_.get(), INFINITE));
  }

 private:
  static EventWait translate(DWORD result) {
    if (result == WAIT_OBJECT_0) return EventWait::Signalled;
    if (result == WAIT_TIMEOUT) return EventWait::TimedOut;
    return EventWait::Failed;
  }
  UniqueHandle handle_;
};

Err<OsError> event_failure(const char* step, std::string_view name) {
  const DWORD code = GetLastError();
  return os_error(windows_error_kind(code), code,
                  "Failed to " + std::string(step) + " the event \"" + std::string(name) +
                      "\": " + windows_error_text(code));
}

}  // namespace

std::unique_ptr<OwnedMutex> WindowsSessionObjects::acquire_mutex(std::string_view name,
                                                                 bool wait_without_limit) {
  // Only waiting is asked for, so an unelevated start can open the mutex an elevated one made.
  ObjectSecurity security(kMutexUserRights, MUTEX_ALL_ACCESS);
  UniqueHandle handle(
      CreateMutexExW(security.attributes(), to_wide(name).c_str(), 0, SYNCHRONIZE));
  if (!handle) return nullptr;
  const DWORD result = WaitForSingleObject(handle.get(), wait_without_limit ? INFINITE : 0);
  if (result != WAIT_OBJECT_0 && result != WAIT_ABANDONED) return nullptr;
  return std::make_unique<WindowsOwnedMutex>(std::move(handle));
}

OsResult<RestoreSignal> WindowsSessionObjects::signal_event(std::string_view name) {
  UniqueHandle event(OpenEventW(EVENT_MODIFY_STATE | READ_CONTROL, FALSE, to_wide(name).c_str()));
  if (!event) return event_failure("open", name);
  // Any process of the session may make an event of this name first; only the elevated
  // instance can make one the administrators own.
  if (!owned_by_administrators(event.get())) return RestoreSignal::NotOurs;
  // This start holds the foreground and the running instance does not; without this the
  // foreground lock may keep its window behind. The instance's process id is not known here,
  // and the permission ends with the next input.
  AllowSetForegroundWindow(ASFW_ANY);
  if (!SetEvent(event.get())) return event_failure("set", name);
  return RestoreSignal::Signalled;
}

OsResult<std::unique_ptr<NamedEvent>> WindowsSessionObjects::create_auto_reset_event(
    std::string_view name) {
  ObjectSecurity security(kEventUserRights, EVENT_ALL_ACCESS, true);
  UniqueHandle event(CreateEventExW(security.attributes(), to_wide(name).c_str(), 0,
                                    SYNCHRONIZE | EVENT_MODIFY_STATE | READ_CONTROL));
  if (!event) {
    // Windows' answer when another kind of object holds the name.
    if (GetLastError() == ERROR_INVALID_HANDLE)
      return os_error(OsErrorKind::AccessDenied, ERROR_INVALID_HANDLE,
                      "Another kind of object holds the name \"" + std::string(name) + "\".");
    return event_failure("create", name);
  }
  // The name may exist already: an earlier instance's event that a second start still holds
  // open, or one that another process of the session made first. Later starts will not signal
  // the other's event, so listening on it would leave the window out of their reach.
  if (!owned_by_administrators(event.get())) {
    return os_error(OsErrorKind::AccessDenied, ERROR_ACCESS_DENIED,
                    "The event \"" + std::string(name) +
                        "\" was made by a process without administrator rights.");
  }
  return std::unique_ptr<NamedEvent>(std::make_unique<WindowsEvent>(std::move(event)));
}

void WindowsSessionObjects::show_start_refusal(std::string_view text) {
  MessageBoxW(nullptr, to_wide(text).c_str(), L"Quellmark",
              MB_OK | MB_ICONERROR | MB_SETFOREGROUND | MB_TOPMOST);
}

}  // namespace quellmark::platform::windows
