#pragma once

// Time sources. Code that decides by time takes a Clock so tests can drive it.

#include <chrono>
#include <cstdint>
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

// A date and clock time on the proleptic Gregorian calendar, for any day count a 64-bit count
// of milliseconds reaches (years far beyond the standard library's calendar).
struct CivilTime {
  std::int64_t year = 1970;
  unsigned month = 1;
  unsigned day = 1;
  unsigned hour = 0;
  unsigned minute = 0;
  unsigned second = 0;
  unsigned millisecond = 0;
};
// Days since 1970-01-01 as a date; the time fields stay 0.
CivilTime civil_from_days(std::int64_t days);
// Milliseconds since 1970-01-01 00:00 of some clock (UTC, or a local clock) as that clock's date
// and time.
CivilTime civil_from_milliseconds(std::int64_t milliseconds);

}  // namespace quellmark
