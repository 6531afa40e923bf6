#pragma once

// The system's local time zone, by its own rules (the dynamic rules of the year where Windows has
// them).

#include "platform/time_zone.h"

namespace quellmark::platform::windows {

class WindowsLocalTimeZone final : public LocalTimeZone {
 public:
  std::chrono::seconds utc_offset_at(WallTime instant) const override;
};

}  // namespace quellmark::platform::windows
