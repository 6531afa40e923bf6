#pragma once

// What the CPU Limiter's worker sleeps on: a high-resolution waitable timer armed for its next
// switch and a manual-reset wake event that the control sets, waited on together. One seam, so
// the worker steps in virtual time on the simulated machine.

#include <cstdint>
#include <memory>

#include "platform/os_error.h"

namespace quellmark::platform {

// The manual-reset wake event (SetEvent may come from any thread).
class WakeEvent {
 public:
  virtual ~WakeEvent() = default;
  virtual OsResult<void> set() = 0;
  virtual OsResult<void> reset() = 0;
};

// WaitForMultipleObjects over [wake event, timer], waiting for any, without a time limit.
struct TimerWait {
  enum class Kind : std::uint8_t {
    Woken,     // 0: the wake event (it wins when both are signalled)
    TimerDue,  // 1: the timer
    Failed,    // WAIT_FAILED; `value` is the Win32 error
    Other,     // any other return; `value` is that return
  };
  Kind kind = Kind::Woken;
  std::uint32_t value = 0;
};

class DutyCycleTimer {
 public:
  virtual ~DutyCycleTimer() = default;
  // SetWaitableTimer with a relative due time of `due_100ns` units (positive), no period.
  virtual OsResult<void> arm(std::int64_t due_100ns) = 0;
  virtual OsResult<void> cancel() = 0;
  virtual TimerWait wait(WakeEvent& wake) = 0;
};

class DutyCycleTimers {
 public:
  virtual ~DutyCycleTimers() = default;
  // CreateEventW: manual reset, not signalled, unnamed.
  virtual OsResult<std::unique_ptr<WakeEvent>> create_wake_event() = 0;
  // CreateWaitableTimerExW with CREATE_WAITABLE_TIMER_HIGH_RESOLUTION.
  virtual OsResult<std::unique_ptr<DutyCycleTimer>> create_timer() = 0;
};

}  // namespace quellmark::platform
