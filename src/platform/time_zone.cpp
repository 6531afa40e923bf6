#include "platform/time_zone.h"

namespace quellmark::platform {

namespace {

using namespace std::chrono;

sys_time<nanoseconds> as_if_utc(const LocalDateTime& local) {
  return sys_days(local.date) + local.time_of_day;
}

sys_days change_day(int year, const ClockChangeRule& rule) {
  const auto y = std::chrono::year(year);
  if (rule.week >= 5) return sys_days(year_month_weekday_last(y, rule.month, weekday_last(rule.weekday)));
  return sys_days(year_month_weekday(y, rule.month, weekday_indexed(rule.weekday, rule.week)));
}

}  // namespace

LocalMoment to_local_moment(const LocalTimeZone& zone, WallTime instant) {
  const seconds offset = zone.utc_offset_at(instant);
  const auto local = time_point_cast<nanoseconds>(instant) + offset;
  const sys_days day = floor<days>(local);
  return LocalMoment{LocalDateTime{year_month_day(day), local - day}, offset};
}

std::optional<WallTime> local_instant(const LocalTimeZone& zone, const LocalDateTime& local) {
  const auto naive = as_if_utc(local);
  // The offsets in force a day either side cover any single change of the clocks near `local`.
  const seconds before = zone.utc_offset_at(time_point_cast<WallTime::duration>(naive - days(1)));
  const seconds after = zone.utc_offset_at(time_point_cast<WallTime::duration>(naive + days(1)));
  std::optional<WallTime> earliest;
  for (const seconds offset : {before, after}) {
    const auto candidate = time_point_cast<WallTime::duration>(naive - offset);
    if (to_local_moment(zone, candidate).local != local) continue;
    if (!earliest || candidate < *earliest) earliest = candidate;
  }
  return earliest;
}

seconds RuleBasedTimeZone::utc_offset_at(WallTime instant) const {
  if (!start_ || !end_) return standard_;
  const auto standard_local = floor<seconds>(instant) + standard_;
  const int year = static_cast<int>(year_month_day(floor<days>(standard_local)).year());
  // The start is read on the standard clock, the end on the daylight clock.
  const auto start = change_day(year, *start_) + start_->local_time - standard_;
  const auto end = change_day(year, *end_) + end_->local_time - daylight_;
  const auto t = floor<seconds>(instant);
  const bool daylight = start < end ? (t >= start && t < end) : (t >= start || t < end);
  return daylight ? daylight_ : standard_;
}

}  // namespace quellmark::platform
