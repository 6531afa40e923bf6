#pragma once

// The local time zone, for dates people read in file names and times on the pages. It is the
// time zone seam under the name the interface's services give it, so one answer serves both.

#include <chrono>

#include "core/clock.h"
#include "platform/time_zone.h"

namespace quellmark::platform {

class LocalTime : public LocalTimeZone {
 public:
  // Local time minus UTC at the instant.
  virtual std::chrono::seconds utc_offset(WallTime at) const = 0;
  std::chrono::seconds utc_offset_at(WallTime instant) const final { return utc_offset(instant); }
};

}  // namespace quellmark::platform
