#include "platform/windows/system_timer.h"

#include <windows.h>
#include <mmsystem.h>

#include <string>

namespace quellmark::platform::windows {

namespace {

OsResult<void> checked(const char* call, MMRESULT result) {
  if (result == TIMERR_NOERROR) return {};
  return os_error(OsErrorKind::Failed, static_cast<std::uint32_t>(result),
                  std::string(call) + " failed with MMRESULT " + std::to_string(result) + ".");
}

}  // namespace

OsResult<TimerCapabilities> WindowsSystemTimer::device_caps() {
  TIMECAPS caps{};
  const MMRESULT result = timeGetDevCaps(&caps, sizeof caps);
  if (result != TIMERR_NOERROR) return Err<OsError>{checked("timeGetDevCaps", result).error()};
  return TimerCapabilities{caps.wPeriodMin, caps.wPeriodMax};
}

OsResult<void> WindowsSystemTimer::begin_period(std::uint32_t milliseconds) {
  return checked("timeBeginPeriod", timeBeginPeriod(milliseconds));
}

OsResult<void> WindowsSystemTimer::end_period(std::uint32_t milliseconds) {
  return checked("timeEndPeriod", timeEndPeriod(milliseconds));
}

}  // namespace quellmark::platform::windows
