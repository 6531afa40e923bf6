#pragma once

// Whether the machine runs on its battery now.

#include <cstdint>
#include <optional>

namespace quellmark::platform {

class PowerSource {
 public:
  virtual ~PowerSource() = default;
  // GetSystemPowerStatus's AC line status: 0 offline, 1 online, 255 unknown; absent when the call
  // fails.
  virtual std::optional<std::uint8_t> ac_line_status() = 0;
};

inline constexpr std::uint8_t kAcLineOffline = 0;

}  // namespace quellmark::platform
