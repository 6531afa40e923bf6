#pragma once

// A power source whose AC line status the test sets; counts the reads.

#include <cstdint>
#include <optional>

#include "platform/power_source.h"

namespace quellmark::testing {

class FakePowerSource final : public platform::PowerSource {
 public:
  static constexpr std::uint8_t kOnline = 1;
  static constexpr std::uint8_t kUnknown = 255;

  std::optional<std::uint8_t> ac_line_status() override {
    ++reads;
    return status;
  }

  void unplug() { status = platform::kAcLineOffline; }
  void plug_in() { status = kOnline; }
  // GetSystemPowerStatus failing.
  void fail() { status = std::nullopt; }

  std::optional<std::uint8_t> status = kOnline;
  int reads = 0;
};

}  // namespace quellmark::testing
