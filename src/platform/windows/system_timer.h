#pragma once

// The system timer's resolution requests on Win32 (winmm).

#include "platform/system_timer.h"

namespace quellmark::platform::windows {

class WindowsSystemTimer final : public SystemTimer {
 public:
  Result<TimerCapabilities, std::uint32_t> device_caps() override;
  std::uint32_t begin_period(std::uint32_t milliseconds) override;
  std::uint32_t end_period(std::uint32_t milliseconds) override;
};

}  // namespace quellmark::platform::windows
