#pragma once

// The system timer's resolution requests on Win32 (winmm).

#include "platform/system_timer.h"

namespace quellmark::platform::windows {

class WindowsSystemTimer final : public SystemTimer {
 public:
  OsResult<TimerCapabilities> device_caps() override;
  OsResult<void> begin_period(std::uint32_t milliseconds) override;
  OsResult<void> end_period(std::uint32_t milliseconds) override;
};

}  // namespace quellmark::platform::windows
