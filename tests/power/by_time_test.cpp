/*
 * Checks the By Time rules on fixed dates of 2026: reading clock texts, deciding whether a rule's
 * window holds a given moment, finding the next instant at which a window starts or ends, and
 * wording a coming start. Two kinds of time are kept apart. clock_at builds a local reading for
 * the window test, which needs no zone, while instant and utc build points on the absolute time
 * line for the boundary and text tests, which convert through the shared kEurope zone.
 */
#include "power/by_time.h"

#include <gtest/gtest.h>

namespace quellmark {
namespace {

using namespace std::chrono;
using platform::LocalMoment;
using W = Weekday;

// Central European rules; in 2026 the clocks skip 02:00-03:00 on Sunday 29 March and pass
// 02:00-03:00 twice on Sunday 25 October.
const platform::RuleBasedTimeZone kEurope(hours(1), hours(2),
                                          {std::chrono::March, 5, std::chrono::Sunday, hours(2)},
                                          {std::chrono::October, 5, std::chrono::Sunday, hours(3)});

// The plan defaults to a well-formed GUID, so a case that expects no activity fails for the reason
// in its name and not for want of a plan. Passing std::nullopt asks for a rule without one.
ByTimeRule rule(std::vector<Weekday> days, std::string start, std::string end,
                std::optional<std::string> plan = "381b4222-f694-41f0-9685-ff5bb260df2e") {
  ByTimeRule r;
  r.enabled = true;
  r.name = "rule";
  r.days = std::move(days);
  r.start_time = std::move(start);
  r.end_time = std::move(end);
  r.power_plan_guid = std::move(plan);
  return r;
}

const std::vector<Weekday> kEveryDay = {W::Mon, W::Tue, W::Wed, W::Thu, W::Fri, W::Sat, W::Sun};

// A local clock reading (1 June 2026 is a Monday).
LocalMoment clock_at(unsigned month, unsigned day, int h, int mi = 0, int s = 0) {
  // The offset is fixed at two hours, kEurope's summer offset, so this helper suits dates between
  // the two clock changes.
  return {{year(2026) / std::chrono::month(month) / std::chrono::day(day),
           hours(h) + minutes(mi) + seconds(s)},
          hours(2)};
}

// The result is dereferenced at once, so callers must pass a reading that the zone can place on
// the time line. 1 June 22:00 at two hours ahead becomes 20:00 UTC.
WallTime instant(unsigned month, unsigned day, int h, int mi = 0) {
  return *platform::local_instant(
      kEurope, {year(2026) / std::chrono::month(month) / std::chrono::day(day), hours(h) + minutes(mi)});
}

// Names an expected instant without the zone rules under test, which matters near the clock
// changes, where a local reading can be missing or occur twice.
WallTime utc(unsigned month, unsigned day, int h, int mi = 0) {
  return time_point_cast<WallTime::duration>(
      sys_days(year(2026) / std::chrono::month(month) / std::chrono::day(day)) + hours(h) +
      minutes(mi));
}

// The hour may have one digit but the minute needs two, and nothing may surround them. 24:00 is
// refused, so 23:59 is the latest time a rule can name.
TEST(ByTime, ClockTimes) {
  EXPECT_EQ(parse_clock_time("00:00"), seconds(0));
  EXPECT_EQ(parse_clock_time("23:59"), seconds(23 * 3600 + 59 * 60));
  EXPECT_EQ(parse_clock_time("7:05"), seconds(7 * 3600 + 5 * 60));
  for (const char* bad : {"24:00", "7:5 pm", "", "1200", "12:60", "12:00 ", " 12:00", "12:", ":30",
                          "123:00", "12:000", "-1:00", "12-00"})
    EXPECT_FALSE(parse_clock_time(bad)) << bad;
}

// A window includes its start, excludes its end and belongs to the day on which it starts. Monday
// 22:00 to 08:00 therefore holds Tuesday 07:59:59, but neither Tuesday 08:00 nor Monday 07:00,
// which would need a Sunday start.
TEST(ByTime, ActiveWindows) {
  struct Case {
    const char* name;
    ByTimeRule rule;
    LocalMoment now;
    bool active;
  };
  const ByTimeRule monday_night = rule({W::Mon}, "22:00", "08:00");
  const ByTimeRule nightly = rule(kEveryDay, "22:00", "08:00");
  const ByTimeRule office = rule({W::Mon, W::Tue, W::Wed, W::Thu, W::Fri}, "09:00", "17:00");
  // Differs from the office rule in the switch alone, and is asked at Friday 12:00, when the
  // office rule would hold.
  ByTimeRule disabled = office;
  disabled.enabled = false;
  // In the last case 02:30 does not exist on 29 March, yet the window holds at 03:30 because plain
  // clock readings are compared: 03:30 lies between 02:30 and 04:00.
  const Case cases[] = {
      {"Monday night starts", monday_night, clock_at(6, 1, 22), true},
      {"and lasts into Tuesday", monday_night, clock_at(6, 2, 7, 59, 59), true},
      {"Monday morning belongs to Sunday", monday_night, clock_at(6, 1, 7), false},
      {"Tuesday night is not Monday's", monday_night, clock_at(6, 2, 22), false},
      {"the end is not in the window", monday_night, clock_at(6, 2, 8), false},
      {"nightly at 23:30", nightly, clock_at(6, 3, 23, 30), true},
      {"nightly at 03:00", nightly, clock_at(6, 4, 3), true},
      {"nightly at 08:00", nightly, clock_at(6, 4, 8), false},
      {"nightly at 21:59", nightly, clock_at(6, 4, 21, 59), false},
      {"Friday 16:59", office, clock_at(6, 5, 16, 59), true},
      {"Friday 17:00", office, clock_at(6, 5, 17), false},
      {"Saturday 10:00", office, clock_at(6, 6, 10), false},
      {"switched off", disabled, clock_at(6, 5, 12), false},
      {"start equal to end", rule(kEveryDay, "12:00", "12:00"), clock_at(6, 5, 12), false},
      {"no days", rule({}, "00:00", "23:59"), clock_at(6, 5, 12), false},
      {"no plan", rule(kEveryDay, "00:00", "23:59", std::nullopt), clock_at(6, 5, 12), false},
      {"24:00", rule(kEveryDay, "00:00", "24:00"), clock_at(6, 5, 12), false},
      {"7:5 pm", rule(kEveryDay, "7:5 pm", "23:00"), clock_at(6, 5, 20), false},
      {"empty end", rule(kEveryDay, "00:00", ""), clock_at(6, 5, 12), false},
      {"a skipped start still holds by the clock",
       rule({W::Sun}, "02:30", "04:00"), LocalMoment{{year(2026) / 3 / 29, hours(3) + minutes(30)},
                                                     hours(2)},
       true},
  };
  for (const Case& c : cases) EXPECT_EQ(by_time_rule_is_active(c.rule, c.now), c.active) << c.name;
}

// Starts and ends both count as boundaries, and the earliest one after now over the whole list
// wins. A rule that can never apply, for lack of days, a plan or readable times, contributes none.
TEST(ByTime, NextBoundary) {
  struct Case {
    const char* name;
    std::vector<ByTimeRule> rules;
    WallTime now;
    std::optional<WallTime> next;
  };
  // The search has to begin with yesterday's windows, since Sunday 22:00 to 08:00 ends on Monday,
  // and reach a full week ahead. On 29 March 02:30 is skipped, so the end at 04:00 comes next,
  // which is 02:00 UTC. On 25 October 02:30 first occurs two hours ahead of UTC, giving 00:30 UTC.
  const Case cases[] = {
      {"later today", {rule({W::Mon}, "22:00", "08:00")}, instant(6, 1, 10), instant(6, 1, 22)},
      {"the end of a window across midnight", {rule({W::Mon}, "22:00", "08:00")},
       instant(6, 1, 23), instant(6, 2, 8)},
      {"a window that started yesterday", {rule({W::Sun}, "22:00", "08:00")}, instant(6, 1, 1),
       instant(6, 1, 8)},
      {"next week", {rule({W::Mon}, "09:00", "10:00")}, instant(6, 1, 11), instant(6, 8, 9)},
      {"start equal to end still counts", {rule(kEveryDay, "12:00", "12:00")}, instant(6, 3, 10),
       instant(6, 3, 12)},
      {"the earliest over every rule",
       {rule({W::Tue}, "06:00", "07:00"), rule({W::Mon}, "20:00", "21:00")}, instant(6, 1, 10),
       instant(6, 1, 20)},
      {"no days", {rule({}, "12:00", "13:00")}, instant(6, 1, 10), std::nullopt},
      {"no plan", {rule(kEveryDay, "12:00", "13:00", std::nullopt)}, instant(6, 1, 10),
       std::nullopt},
      {"times that do not read", {rule(kEveryDay, "24:00", "13:00")}, instant(6, 1, 10),
       std::nullopt},
      {"a start the clocks skip is no boundary", {rule({W::Sun}, "02:30", "04:00")},
       instant(3, 28, 20), utc(3, 29, 2)},
      {"a boundary passed twice is the earlier", {rule({W::Sun}, "02:30", "05:00")},
       instant(10, 24, 20), utc(10, 25, 0, 30)},
  };
  for (const Case& c : cases) EXPECT_EQ(next_by_time_boundary(c.rules, kEurope, c.now), c.next) << c.name;
}

TEST(ByTime, NextStartText) {
  // 6 June 2026 is a Saturday. A start on the same date shows the time alone, the next date adds
  // "tomorrow", and later ones add the weekday, as for Friday 12 June, six days on.
  const WallTime saturday = instant(6, 6, 10);
  EXPECT_EQ(format_next_start_time(instant(6, 6, 22), kEurope, saturday), "22:00");
  EXPECT_EQ(format_next_start_time(instant(6, 7, 22), kEurope, saturday), "tomorrow 22:00");
  EXPECT_EQ(format_next_start_time(instant(6, 8, 22), kEurope, saturday), "Mon 22:00");
  EXPECT_EQ(format_next_start_time(instant(6, 12, 7, 5), kEurope, saturday), "Fri 07:05");
}

}  // namespace
}  // namespace quellmark
