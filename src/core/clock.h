#pragma once

// Time sources. Code that decides by time takes a Clock so tests can drive it.

#include <chrono>
#include <string>

namespace quellmark {

using Instant = std::chrono::steady_clock::time_point;
using WallTime = std::chrono::system_clock::time_point;

class Clock {
 public:
  virtual ~Clock() = default;
  // Monotonic time, for periods and deadlines.
  virtual Instant now() const = 0;
  // Wall-clock time (UTC), for records people read.
  virtual WallTime wall_now() const = 0;
};

// The machine's own clocks.
class SystemClock final : public Clock {
 public:
  Instant now() const override { return std::chrono::steady_clock::now(); }
  WallTime wall_now() const override { return std::chrono::system_clock::now(); }
};

// The process-wide real clock.
const Clock& system_clock();

// RFC 3339 in UTC: "2026-12-21T11:29:25+00:00", with a fraction of 3, 6 or 9 digits only when the
// time is not on a whole second (the fewest digits that hold it exactly).
std::string format_rfc3339_utc(WallTime time);

}  // namespace quellmark
