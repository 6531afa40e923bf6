#pragma once

// A power source whose AC line status byte the test sets, read as the system side reads
// GetSystemPowerStatus's; counts the reads.

#include <cstdint>
#include <optional>

#include "platform/power_source.h"

namespace quellmark::testing {

class FakePowerSource final : public platform::PowerSource {
 public:
  static constexpr std::uint8_t kOffline = 0;
  static constexpr std::uint8_t kOnline = 1;
  static constexpr std::uint8_t kUnknown = 255;

  std::optional<platform::AcLine> ac_line() override {
    ++reads;
    if (!status) return std::nullopt;
    return platform::ac_line_of(*status);
  }

  void unplug() { status = kOffline; }
  void plug_in() { status = kOnline; }
  // GetSystemPowerStatus failing.
  void fail() { status = std::nullopt; }

  std::optional<std::uint8_t> status = kOnline;
  int reads = 0;
};

}  // namespace quellmark::testing
