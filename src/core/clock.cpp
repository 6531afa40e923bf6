/*
 * Breaks clock readings down into calendar fields and text. civil_from_milliseconds splits off
 * whole days, leaves the date to civil_from_days and fills in the time of day itself.
 * format_rfc3339_utc goes through the standard library's calendar types instead. Both paths round
 * towards the past, which keeps the time-of-day part non-negative before 1970.
 */
#include "core/clock.h"

#include <cstdint>
#include <cstdio>

namespace quellmark {

const Clock& system_clock() {
  static const SystemClock clock;
  return clock;
}

CivilTime civil_from_days(std::int64_t days) {
  // Moves day 0 to 1 March of year 0, so a leap day falls at the end of the counted year. Day 0
  // becomes 719468: era 4, doe 135080, yoe 369, doy 306, mp 10, which gives 1 January 1970.
  days += 719468;
  // Division truncates towards zero, so a negative count is lowered first; doe then stays within 0
  // to 146096 and fits the unsigned arithmetic.
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const auto doe = static_cast<unsigned>(days - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  CivilTime civil;
  civil.day = doy - (153 * mp + 2) / 5 + 1;
  civil.month = mp < 10 ? mp + 3 : mp - 9;
  // January and February end the March-based year, so they belong to the next calendar year.
  civil.year = static_cast<std::int64_t>(yoe) + era * 400 + (civil.month <= 2 ? 1 : 0);
  return civil;
}

CivilTime civil_from_milliseconds(std::int64_t milliseconds) {
  constexpr std::int64_t kDay = 86'400'000;
  // Floor division, so a time before 1970 still falls on its own day.
  std::int64_t days = milliseconds / kDay;
  std::int64_t in_day = milliseconds % kDay;
  // For -1 ms the remainder is -1; it becomes 86399999 on day -1, which is 1969-12-31
  // 23:59:59.999.
  if (in_day < 0) {
    in_day += kDay;
    --days;
  }
  CivilTime civil = civil_from_days(days);
  civil.hour = static_cast<unsigned>(in_day / 3'600'000);
  civil.minute = static_cast<unsigned>(in_day / 60'000 % 60);
  civil.second = static_cast<unsigned>(in_day / 1000 % 60);
  civil.millisecond = static_cast<unsigned>(in_day % 1000);
  return civil;
}

std::string format_rfc3339_utc(WallTime time) {
  using namespace std::chrono;
  const auto since_epoch = duration_cast<nanoseconds>(time.time_since_epoch());
  // Floor division so times before 1970 still give a valid date and a non-negative fraction.
  const auto day_point = floor<days>(sys_time<nanoseconds>(since_epoch));
  const year_month_day date{day_point};
  const auto in_day = sys_time<nanoseconds>(since_epoch) - day_point;
  const hh_mm_ss<nanoseconds> clock_time{in_day};

  char buffer[64];
  int length = std::snprintf(
      buffer, sizeof buffer, "%04d-%02u-%02uT%02d:%02d:%02d", static_cast<int>(date.year()),
      static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
      static_cast<int>(clock_time.hours().count()), static_cast<int>(clock_time.minutes().count()),
      static_cast<int>(clock_time.seconds().count()));
  std::string out(buffer, length > 0 ? static_cast<std::size_t>(length) : 0);

  const std::int64_t nanos = clock_time.subseconds().count();
  if (nanos != 0) {
    // The coarsest unit that divides evenly is tried first: 250000000 gives ".250", 250000 gives
    // ".000250" and 1500 gives ".000001500".
    if (nanos % 1000000 == 0) {
      length =
          std::snprintf(buffer, sizeof buffer, ".%03lld", static_cast<long long>(nanos / 1000000));
    } else if (nanos % 1000 == 0) {
      length =
          std::snprintf(buffer, sizeof buffer, ".%06lld", static_cast<long long>(nanos / 1000));
    } else {
      length = std::snprintf(buffer, sizeof buffer, ".%09lld", static_cast<long long>(nanos));
    }
    out.append(buffer, static_cast<std::size_t>(length));
  }
  out += "+00:00";
  return out;
}

}  // namespace quellmark
