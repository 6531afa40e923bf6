#pragma once

// The AC line from GetSystemPowerStatus.

#include "platform/power_source.h"

namespace quellmark::platform::windows {

class WindowsPowerSource final : public PowerSource {
 public:
  std::optional<AcLine> ac_line() override;
};

}  // namespace quellmark::platform::windows
