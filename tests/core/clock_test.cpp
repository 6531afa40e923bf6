/*
 * Checks RFC 3339 UTC formatting by comparing built wall times with exact strings, covering
 * fraction width and dates around the epoch.
 */
#include "core/clock.h"

#include <gtest/gtest.h>

namespace quellmark {
namespace {

using namespace std::chrono;

WallTime at(sys_days day, nanoseconds in_day) {
  return WallTime(duration_cast<system_clock::duration>(day.time_since_epoch() + in_day));
}

TEST(Rfc3339, FractionUsesTheFewestExactDigits) {
  const sys_days day = 2026y / December / 21;
  const auto base = hours(11) + minutes(29) + seconds(25);
  EXPECT_EQ(format_rfc3339_utc(at(day, base)), "2026-12-21T11:29:25+00:00");
  // Fraction digits come in groups of three: 120 ms gives .120, not .12.
  EXPECT_EQ(format_rfc3339_utc(at(day, base + milliseconds(120))), "2026-12-21T11:29:25.120+00:00");
  EXPECT_EQ(format_rfc3339_utc(at(day, base + microseconds(1))),
            "2026-12-21T11:29:25.000001+00:00");
  // A coarser clock would truncate 100 ns to zero in at().
  if constexpr (system_clock::period::den >= 10000000) {
    // 100 ns steps (Windows) need nine digits.
    EXPECT_EQ(format_rfc3339_utc(at(day, base + nanoseconds(100))),
              "2026-12-21T11:29:25.000000100+00:00");
  }
}

TEST(Rfc3339, DatesBeforeTheEpochStayWellFormed) {
  // One second before the epoch must round down to the previous day, not toward zero.
  EXPECT_EQ(format_rfc3339_utc(WallTime(seconds(-1))), "1969-12-31T23:59:59+00:00");
  EXPECT_EQ(format_rfc3339_utc(at(sys_days(2000y / February / 29), hours(23) + minutes(59))),
            "2000-02-29T23:59:00+00:00");
}

}  // namespace
}  // namespace quellmark
