#pragma once

// The local time zone, for dates people read in file names.

#include <chrono>

#include "core/clock.h"

namespace quellmark::platform {

class LocalTime {
 public:
  virtual ~LocalTime() = default;
  // Local time minus UTC at the instant.
  virtual std::chrono::seconds utc_offset(WallTime at) const = 0;
};

}  // namespace quellmark::platform
