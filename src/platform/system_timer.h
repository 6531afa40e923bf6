#pragma once

// The system timer's resolution, as the program's own process asks Windows for it (winmm): the
// range of periods the timer supports, and periods begun and ended in whole milliseconds. A
// begun period holds until the same period is ended. A refused call is a failure whose code is
// its MMRESULT.

#include <cstdint>

#include "platform/os_error.h"

namespace quellmark::platform {

// TIMECAPS, in milliseconds.
struct TimerCapabilities {
  std::uint32_t period_min_ms = 0;
  std::uint32_t period_max_ms = 0;

  friend bool operator==(const TimerCapabilities&, const TimerCapabilities&) = default;
};

class SystemTimer {
 public:
  virtual ~SystemTimer() = default;
  // timeGetDevCaps.
  virtual OsResult<TimerCapabilities> device_caps() = 0;
  // timeBeginPeriod and timeEndPeriod.
  virtual OsResult<void> begin_period(std::uint32_t milliseconds) = 0;
  virtual OsResult<void> end_period(std::uint32_t milliseconds) = 0;
};

}  // namespace quellmark::platform
