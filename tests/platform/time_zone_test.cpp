#include "platform/time_zone.h"

#include <gtest/gtest.h>

namespace quellmark::platform {
namespace {

using namespace std::chrono;
using std::chrono::March, std::chrono::October, std::chrono::April, std::chrono::Sunday;

// Central European rules: +1 h, +2 h from the last Sunday of March (02:00 standard) to the last
// Sunday of October (03:00 daylight); both changes happen at 01:00 UTC.
const RuleBasedTimeZone kEurope(hours(1), hours(2), {March, 5, Sunday, hours(2)},
                                {October, 5, Sunday, hours(3)});
// Southern rules: daylight from the first Sunday of October to the first Sunday of April.
const RuleBasedTimeZone kSouth(hours(10), hours(11), {October, 1, Sunday, hours(2)},
                               {April, 1, Sunday, hours(3)});

WallTime utc(int y, unsigned m, unsigned d, int h, int mi = 0, int s = 0) {
  return time_point_cast<WallTime::duration>(sys_days(year(y) / month(m) / day(d)) + hours(h) +
                                             minutes(mi) + seconds(s));
}

LocalDateTime local(int y, unsigned m, unsigned d, int h, int mi = 0) {
  return {year(y) / month(m) / day(d), hours(h) + minutes(mi)};
}

TEST(TimeZone, OffsetsFollowTheRules) {
  struct Case {
    const LocalTimeZone& zone;
    WallTime at;
    hours offset;
  };
  const RuleBasedTimeZone fixed(hours(-5));
  const Case cases[] = {
      {kEurope, utc(2026, 1, 15, 12), hours(1)},      {kEurope, utc(2026, 7, 15, 12), hours(2)},
      {kEurope, utc(2026, 3, 29, 0, 59, 59), hours(1)}, {kEurope, utc(2026, 3, 29, 1), hours(2)},
      {kEurope, utc(2026, 10, 25, 0, 59, 59), hours(2)}, {kEurope, utc(2026, 10, 25, 1), hours(1)},
      {kSouth, utc(2026, 1, 15, 12), hours(11)},      {kSouth, utc(2026, 7, 15, 12), hours(10)},
      {fixed, utc(2026, 7, 15, 12), hours(-5)},
  };
  for (const Case& c : cases) EXPECT_EQ(c.zone.utc_offset_at(c.at), c.offset);
}

TEST(TimeZone, LocalMomentOfAnInstant) {
  const LocalMoment m = to_local_moment(kEurope, utc(2026, 3, 29, 1, 30));
  EXPECT_EQ(m.local, local(2026, 3, 29, 3, 30));
  EXPECT_EQ(m.utc_offset, hours(2));
  const LocalMoment west = to_local_moment(RuleBasedTimeZone(hours(-5)), utc(2026, 1, 1, 2));
  EXPECT_EQ(west.local, local(2025, 12, 31, 21)) << "the day before in the west";
}

TEST(TimeZone, SkippedRepeatedAndOrdinaryLocalTimes) {
  struct Case {
    const char* name;
    LocalDateTime local;
    std::optional<WallTime> instant;
  };
  const Case cases[] = {
      {"an ordinary time", local(2026, 6, 1, 12), utc(2026, 6, 1, 10)},
      {"skipped when the clocks go forward", local(2026, 3, 29, 2, 30), std::nullopt},
      {"right after the gap", local(2026, 3, 29, 3), utc(2026, 3, 29, 1)},
      {"twice when they go back: the earlier", local(2026, 10, 25, 2, 30), utc(2026, 10, 25, 0, 30)},
      {"right after the repeated hour", local(2026, 10, 25, 3), utc(2026, 10, 25, 2)},
  };
  for (const Case& c : cases) EXPECT_EQ(local_instant(kEurope, c.local), c.instant) << c.name;
}

TEST(TimeZone, EveryInstantAroundTheChangesComesBack) {
  for (const WallTime day : {utc(2026, 3, 28, 12), utc(2026, 10, 24, 12)}) {
    for (int quarter = 0; quarter < 4 * 36; ++quarter) {
      const WallTime at = day + minutes(15 * quarter);
      const LocalMoment moment = to_local_moment(kEurope, at);
      const auto back = local_instant(kEurope, moment.local);
      ASSERT_TRUE(back) << quarter;
      // The second pass through a repeated hour comes back as the first.
      EXPECT_TRUE(*back == at || *back == at - hours(1)) << quarter;
      EXPECT_EQ(to_local_moment(kEurope, *back).local, moment.local) << quarter;
    }
  }
}

}  // namespace
}  // namespace quellmark::platform
