#pragma once

// The AC line status from GetSystemPowerStatus.

#include "platform/power_source.h"

namespace quellmark::platform::windows {

class WindowsPowerSource final : public PowerSource {
 public:
  std::optional<std::uint8_t> ac_line_status() override;
};

}  // namespace quellmark::platform::windows
