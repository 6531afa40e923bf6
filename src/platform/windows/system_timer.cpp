#include "platform/windows/system_timer.h"

#include <windows.h>
#include <mmsystem.h>

namespace quellmark::platform::windows {

Result<TimerCapabilities, std::uint32_t> WindowsSystemTimer::device_caps() {
  TIMECAPS caps{};
  const MMRESULT result = timeGetDevCaps(&caps, sizeof caps);
  if (result != TIMERR_NOERROR) return err(static_cast<std::uint32_t>(result));
  return TimerCapabilities{caps.wPeriodMin, caps.wPeriodMax};
}

std::uint32_t WindowsSystemTimer::begin_period(std::uint32_t milliseconds) {
  return timeBeginPeriod(milliseconds);
}

std::uint32_t WindowsSystemTimer::end_period(std::uint32_t milliseconds) {
  return timeEndPeriod(milliseconds);
}

}  // namespace quellmark::platform::windows
