#pragma once

// The CPU Limiter worker's high-resolution waitable timer and manual-reset wake event on Win32.

#include "platform/duty_cycle_timer.h"

namespace quellmark::platform::windows {

class WindowsDutyCycleTimers final : public DutyCycleTimers {
 public:
  OsResult<std::unique_ptr<WakeEvent>> create_wake_event() override;
  OsResult<std::unique_ptr<DutyCycleTimer>> create_timer() override;
};

}  // namespace quellmark::platform::windows
