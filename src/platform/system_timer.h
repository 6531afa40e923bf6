#pragma once

// The system timer's resolution, as the program's own process asks Windows for it (winmm): the
// range of periods the timer supports, and periods begun and ended in whole milliseconds. A
// begun period holds until the same period is ended; the calls answer with their MMRESULT, 0 for
// success.

#include <cstdint>

#include "core/result.h"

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
  // timeGetDevCaps; its non-zero MMRESULT on failure.
  virtual Result<TimerCapabilities, std::uint32_t> device_caps() = 0;
  // timeBeginPeriod and timeEndPeriod.
  virtual std::uint32_t begin_period(std::uint32_t milliseconds) = 0;
  virtual std::uint32_t end_period(std::uint32_t milliseconds) = 0;
};

}  // namespace quellmark::platform
