#pragma once

// Windows' appearance as the interface's theme follows it: whether the system text is dark,
// the light accent shade and the animations switch.

#include <cstdint>
#include <string>

#include "core/result.h"

namespace quellmark::platform {

struct SystemAppearance {
  bool text_is_dark = true;         // the system text's bytes sum below 384: light mode
  std::uint32_t accent_color = 0;   // 0xRRGGBB of the accent's AccentLight2 shade
  bool animations_enabled = false;
};

// The sum rule for the system text colour.
constexpr bool text_color_is_dark(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  return static_cast<int>(r) + g + b < 384;
}

class AppearanceSource {
 public:
  virtual ~AppearanceSource() = default;
  // Each call reads anew; a failure carries the system's text for the error.
  virtual Result<SystemAppearance, std::string> read_appearance() = 0;
};

}  // namespace quellmark::platform
