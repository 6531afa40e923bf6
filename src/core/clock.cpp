#include "core/clock.h"

#include <cstdint>
#include <cstdio>

namespace quellmark {

const Clock& system_clock() {
  static const SystemClock clock;
  return clock;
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
