/*
 * Wraps a Win32 event and a high-resolution waitable timer so that a worker can sleep until a due
 * time or be woken early. The worker arms the timer, then waits on both handles at once, and the
 * result says which one ended the wait or that the wait failed. A wake stays set until it is
 * reset, so the caller resets it before waiting again.
 */
#include "platform/windows/duty_cycle_timer.h"

#include <windows.h>

#include "platform/windows/handle.h"
#include "platform/windows/win_error.h"

namespace quellmark::platform::windows {

namespace {

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
// Older SDK headers lack this flag, so it is defined here when missing.
constexpr DWORD CREATE_WAITABLE_TIMER_HIGH_RESOLUTION = 0x00000002;
#endif

Err<OsError> last_error() { return Err<OsError>{last_windows_error()}; }

class WindowsWakeEvent final : public WakeEvent {
 public:
  explicit WindowsWakeEvent(HANDLE handle) : handle_(handle) {}
  OsResult<void> set() override {
    if (!SetEvent(handle_.get())) return last_error();
    return {};
  }
  OsResult<void> reset() override {
    if (!ResetEvent(handle_.get())) return last_error();
    return {};
  }
  HANDLE get() const { return handle_.get(); }

 private:
  UniqueHandle handle_;
};

class WindowsTimer final : public DutyCycleTimer {
 public:
  explicit WindowsTimer(HANDLE handle) : handle_(handle) {}
  OsResult<void> arm(std::int64_t due_100ns) override {
    LARGE_INTEGER due;
    due.QuadPart = -due_100ns;  // negative: relative to now
    // The zero period makes the timer fire once per arm. A due time of 100000 units, passed as
    // -100000, is 10 ms from now.
    if (!SetWaitableTimer(handle_.get(), &due, 0, nullptr, nullptr, FALSE)) return last_error();
    return {};
  }
  OsResult<void> cancel() override {
    if (!CancelWaitableTimer(handle_.get())) return last_error();
    return {};
  }
  // The cast is unchecked, so `wake` must come from create_wake_event of this same platform.
  TimerWait wait(WakeEvent& wake) override {
    // The wake event first: it wins when both are signalled.
    const HANDLE handles[2] = {static_cast<WindowsWakeEvent&>(wake).get(), handle_.get()};
    const DWORD result = WaitForMultipleObjects(2, handles, FALSE, INFINITE);
    if (result == WAIT_OBJECT_0) return {TimerWait::Kind::Woken, 0};
    if (result == WAIT_OBJECT_0 + 1) return {TimerWait::Kind::TimerDue, 1};
    if (result == WAIT_FAILED) return {TimerWait::Kind::Failed, GetLastError()};
    return {TimerWait::Kind::Other, result};
  }

 private:
  UniqueHandle handle_;
};

}  // namespace

OsResult<std::unique_ptr<WakeEvent>> WindowsDutyCycleTimers::create_wake_event() {
  // TRUE makes the event manual-reset and FALSE starts it unset.
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!event) return last_error();
  return std::unique_ptr<WakeEvent>(std::make_unique<WindowsWakeEvent>(event));
}

OsResult<std::unique_ptr<DutyCycleTimer>> WindowsDutyCycleTimers::create_timer() {
  // Without the manual-reset flag, a wait that the timer ends also clears it. When the wake event
  // wins, a timer already due stays signalled until it is armed again or ends a later wait.
  HANDLE timer = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION,
                                        TIMER_ALL_ACCESS);
  if (!timer) return last_error();
  return std::unique_ptr<DutyCycleTimer>(std::make_unique<WindowsTimer>(timer));
}

}  // namespace quellmark::platform::windows
