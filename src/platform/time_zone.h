#pragma once

// The machine's local time zone: the offset from UTC at any instant, from which a UTC instant
// becomes a local date and clock time, and a local date and clock time becomes an instant (none
// when the clocks skip it, the earlier one when they pass it twice).

#include <chrono>
#include <optional>

#include "core/clock.h"

namespace quellmark::platform {

struct LocalDateTime {
  std::chrono::year_month_day date;
  std::chrono::nanoseconds time_of_day{0};  // from midnight, under 24 h

  friend bool operator==(const LocalDateTime&, const LocalDateTime&) = default;
};

struct LocalMoment {
  LocalDateTime local;
  std::chrono::seconds utc_offset{0};  // local time minus UTC

  friend bool operator==(const LocalMoment&, const LocalMoment&) = default;
};

class LocalTimeZone {
 public:
  virtual ~LocalTimeZone() = default;
  // Local time minus UTC at the instant.
  virtual std::chrono::seconds utc_offset_at(WallTime instant) const = 0;
};

LocalMoment to_local_moment(const LocalTimeZone& zone, WallTime instant);

// The instant of a local date and time: none when the clocks skip it (set forward), the earlier
// of the two when it occurs twice (set back). Offsets may change at most once within a day.
std::optional<WallTime> local_instant(const LocalTimeZone& zone, const LocalDateTime& local);

// One yearly change of the clocks: the `week`th (1 to 4, 5 for the last) `weekday` of `month`,
// at a local clock time as shown just before the change.
struct ClockChangeRule {
  std::chrono::month month;
  unsigned week = 1;
  std::chrono::weekday weekday;
  std::chrono::seconds local_time{0};
};

// A zone of fixed rules: a standard offset and, optionally, a daylight-saving offset in force
// from `daylight_start` to `daylight_end` each year (across the new year in the southern
// hemisphere). The host has no time zone database; tests build the zones they need.
class RuleBasedTimeZone final : public LocalTimeZone {
 public:
  explicit RuleBasedTimeZone(std::chrono::seconds standard_offset)
      : standard_(standard_offset), daylight_(standard_offset) {}
  RuleBasedTimeZone(std::chrono::seconds standard_offset, std::chrono::seconds daylight_offset,
                    ClockChangeRule daylight_start, ClockChangeRule daylight_end)
      : standard_(standard_offset),
        daylight_(daylight_offset),
        start_(daylight_start),
        end_(daylight_end) {}

  std::chrono::seconds utc_offset_at(WallTime instant) const override;

 private:
  std::chrono::seconds standard_;
  std::chrono::seconds daylight_;
  std::optional<ClockChangeRule> start_;
  std::optional<ClockChangeRule> end_;
};

}  // namespace quellmark::platform
