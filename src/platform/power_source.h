#pragma once

// Whether the machine runs on its battery now.

#include <cstdint>
#include <optional>

namespace quellmark::platform {

enum class AcLine : std::uint8_t { Offline, Online };

class PowerSource {
 public:
  virtual ~PowerSource() = default;
  // GetSystemPowerStatus's AC line; absent when the system does not know it or the call fails.
  virtual std::optional<AcLine> ac_line() = 0;
};

// The AC line of GetSystemPowerStatus's ACLineStatus byte: 0 offline, 1 online, anything else
// (255 is "unknown") none.
std::optional<AcLine> ac_line_of(std::uint8_t ac_line_status);

}  // namespace quellmark::platform
