/*
 * Checks the lines of text that the home page shows for its features, each against a fixed
 * expected string. The By Time line is tested on its own through by_time_summary_text, with a time
 * zone and an instant passed in, so no case depends on the machine's clock or zone. The other
 * tests build settings, a runtime status and a metrics sample, hand them to
 * build_feature_summaries and read the rows that come back. The last test uses that full list to
 * work out what enabled_feature_summaries should return. Tests that expect translated row texts
 * set the locale to English first.
 */
#include "ui/pages/home/feature_summaries.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "ui/pages/home/state.h"
#include "ui/strings/strings.h"

namespace quellmark {
namespace {

using namespace std::chrono;
using platform::RuleBasedTimeZone;

// Central European rules: the clocks skip 02:00 to 03:00 on 2026-03-29 and pass 02:00 to 03:00
// twice on 2026-10-25.
const RuleBasedTimeZone kEurope(hours(1), hours(2), {March, 5, Sunday, hours(2)},
                                {October, 5, Sunday, hours(3)});

// Takes UTC fields, not local ones: a case meant for 23:30 in winter Europe passes 22:30. The sum
// of days, hours and minutes counts in minutes, so it is cast to WallTime's own duration. Nothing
// is range checked; an hour of 24 would land on the next day.
WallTime utc(int y, unsigned m, unsigned d, int h, int mi = 0) {
  return time_point_cast<WallTime::duration>(sys_days(year(y) / month(m) / day(d)) + hours(h) +
                                             minutes(mi));
}

const std::vector<Weekday> kEveryDay = {Weekday::Mon,   Weekday::Tue, Weekday::Wed,
                                        Weekday::Thu, Weekday::Fri,  Weekday::Sat,
                                        Weekday::Sun};

// Builds an enabled rule. Passing false for with_plan leaves the power plan at its default, which
// the "no plan never starts" case relies on.
ByTimeRule rule(std::string name, std::vector<Weekday> days, std::string start, std::string end,
                bool with_plan = true) {
  ByTimeRule r;
  r.enabled = true;
  r.name = std::move(name);
  r.days = std::move(days);
  r.start_time = std::move(start);
  r.end_time = std::move(end);
  if (with_plan) r.power_plan_guid = "8c5e7fda-e8bf-4a96-9a85-a6e23a8c635c";
  return r;
}

// The schedule comes back switched on, so a case that needs it off must clear the flag itself.
ByTimeSettings schedule(std::vector<ByTimeRule> rules) {
  ByTimeSettings s;
  s.enabled = true;
  s.rules = std::move(rules);
  return s;
}

// The cases fall into four groups: nothing to look at (switched off or no rules), rules of which
// none can start, a window open now, and a window still to come. Keep the first two apart, as
// their texts differ only in "active" and "upcoming".
TEST(FeatureSummaries, ByTimeLines) {
  // The end is earlier than the start, so the window runs over midnight. At 23:30 on Friday its
  // end reads "tomorrow 08:00", while at 07:00 on Saturday the same end is simply "08:00".
  const ByTimeRule night = rule("Night", kEveryDay, "22:00", "08:00");
  // 2026-03-27 is a Friday; Europe is at +01:00 until the 29th.
  struct Case {
    const char* name;
    ByTimeSettings by_time;
    WallTime now;
    const char* want;
  };
  // Same rule and instant as the "Friday 23:30" case, so the switch alone explains the different
  // line.
  ByTimeSettings off = schedule({night});
  off.enabled = false;
  ByTimeRule disabled = night;
  disabled.enabled = false;
  // A name made only of spaces counts as blank and is replaced by 'Unnamed rule'.
  ByTimeRule unnamed = rule("   ", {Weekday::Mon}, "22:00", "23:00");
  // Fall back on 2026-10-25: 02:15 happens at 00:15 and again at 01:15 UTC.
  const ByTimeRule late = rule("Late", {Weekday::Sat}, "22:00", "02:30");
  // Each `now` is in UTC. For the "Late" window, which closes on Sunday, the first 02:30 falls at
  // 00:30 UTC: at 00:15 it is 15 minutes ahead and gets named, at 01:15 it is 45 minutes past and
  // the line gives no end.
  const Case cases[] = {
      {"switched off", off, utc(2026, 3, 27, 22, 30), "No active By Time rules"},
      {"no rules", schedule({}), utc(2026, 3, 27, 22, 30), "No active By Time rules"},
      {"none enabled", schedule({disabled}), utc(2026, 3, 27, 12), "No upcoming By Time rules"},
      {"no plan never starts", schedule({rule("Plan-less", kEveryDay, "22:00", "08:00", false)}),
       utc(2026, 3, 27, 22, 30), "No upcoming By Time rules"},
      {"Friday 23:30", schedule({night}), utc(2026, 3, 27, 22, 30),
       "By Time 'Night' active until tomorrow 08:00."},
      {"Saturday 07:00", schedule({night}), utc(2026, 3, 28, 6),
       "By Time 'Night' active until 08:00."},
      {"Saturday noon", schedule({night}), utc(2026, 3, 28, 11), "Next By Time rule 'Night' at 22:00."},
      {"Monday only, seen on Saturday", schedule({rule("Work", {Weekday::Mon}, "22:00", "23:00")}),
       utc(2026, 3, 28, 11), "Next By Time rule 'Work' at Mon 22:00."},
      {"blank name", schedule({unnamed}), utc(2026, 3, 28, 11),
       "Next By Time rule 'Unnamed rule' at Mon 22:00."},
      // 02:30 on the 29th does not exist: Monday's comes next.
      {"a start in the spring gap", schedule({rule("Gap", kEveryDay, "02:30", "04:00")}),
       utc(2026, 3, 28, 11), "Next By Time rule 'Gap' at Mon 02:30."},
      {"first active rule wins", schedule({night, rule("Short", kEveryDay, "23:00", "23:45")}),
       utc(2026, 3, 27, 22, 30), "By Time 'Night' active until tomorrow 08:00."},
      {"first of two passes ends at the earlier 02:30", schedule({late}), utc(2026, 10, 25, 0, 15),
       "By Time 'Late' active until 02:30."},
      // The clock reads 02:15 again: the window holds, its end has passed.
      {"second pass", schedule({late}), utc(2026, 10, 25, 1, 15), "By Time 'Late' active."},
  };
  for (const Case& c : cases)
    EXPECT_EQ(by_time_summary_text(c.by_time, kEurope, c.now), c.want) << c.name;
}

// An empty optional means that source gave no reading, which is not the same as an idle time of
// zero. The two sources use different units, and chrono converts whatever duration a case passes.
SystemMetricsSample idle_sample(std::optional<milliseconds> input, std::optional<nanoseconds> pad) {
  SystemMetricsSample s;
  s.input_idle = input;
  s.controller_idle = pad;
  return s;
}

// The result refers into `rows`, so the vector must outlive it. A missing page is recorded as a
// failure and the first row is returned just to have something to refer to, so `rows` must not be
// empty.
const FeatureSummaryRow& row_of(const std::vector<FeatureSummaryRow>& rows, Page page) {
  for (const FeatureSummaryRow& r : rows)
    if (r.page == page) return r;
  ADD_FAILURE() << "no row for page " << page_id(page);
  return rows.front();
}

// The shorter of the usable idle times is held against the timeout. The limit itself already
// counts as idle: 299.9 s is "Active", 300 s is "Idle". A controller reading is used only while
// its detection is on, so with it off and no input reading the line is "Unknown".
TEST(FeatureSummaries, ActivityLine) {
  set_current_locale("en");
  struct Case {
    bool controller;
    SystemMetricsSample sample;
    const char* want;
  };
  const Case cases[] = {
      {true, idle_sample(std::nullopt, std::nullopt), "Unknown"},
      {true, idle_sample(milliseconds(299'900), std::nullopt), "Active"},
      {true, idle_sample(milliseconds(300'000), std::nullopt), "Idle"},
      // The controller moved 5 s ago while the keyboard rested 20 minutes.
      {true, idle_sample(minutes(20), seconds(5)), "Active"},
      {false, idle_sample(minutes(20), seconds(5)), "Idle"},
      {true, idle_sample(std::nullopt, seconds(400)), "Idle"},
      {false, idle_sample(std::nullopt, seconds(5)), "Unknown"},
  };
  for (const Case& c : cases) {
    Settings settings = default_settings();
    // Set here so that the cases around 300 s do not hang on the default timeout.
    settings.by_activity.idle_timeout_seconds = 300;
    settings.by_activity.input_detection.controller = c.controller;
    const auto rows = build_feature_summaries(settings, RuntimeStatus{}, c.sample, "");
    EXPECT_EQ(row_of(rows, Page::ByActivity).text, c.want);
  }
}

TEST(FeatureSummaries, NineteenRowsInTheirOrderWithTheirCounts) {
  set_current_locale("en");
  Settings settings = default_settings();
  // By Foreground is on and By Running App stays off, yet both are expected to show a rule count:
  // the text does not depend on the switch.
  settings.by_foreground.enabled = true;
  settings.by_foreground.rules.resize(2);
  settings.by_running_app.rules.resize(1);
  settings.memory_trim.enabled = true;
  RuntimeStatus status;
  // The six status counts all differ, so a row that read another feature's count would fail.
  status.memory_trim.trimmed_processes = 0;
  status.cpu_limiter.limited_processes = 4;
  status.background_efficiency.throttled_processes = 6;
  status.app_suspension.suspended_count = 2;
  status.cpu_sets_soft.applied_processes = 3;
  status.process_priority.adjusted_processes = 9;
  SystemMetricsSample sample;
  sample.cpu.usage_percent = 12.34f;
  const auto rows = build_feature_summaries(settings, status, sample, "By Time line");
  // The checks below address rows by their index in this list, so a page added or moved here
  // shifts those numbers too.
  const Page order[] = {Page::ByForeground,         Page::ByRunningApp,   Page::ByCpuLoad,
                        Page::ByActivity,           Page::ByTime,         Page::CpuLimiter,
                        Page::CpuSetsSoft,          Page::ProcessorAffinityHard,
                        Page::BackgroundEfficiency, Page::AppSuspension,  Page::AdaptiveEngine,
                        Page::ProcessPriority,      Page::ThreadPriority, Page::DynamicPriorityBoost,
                        Page::IoPriority,           Page::GpuPriority,    Page::MemoryPriority,
                        Page::MemoryTrim,           Page::TimerResolution};
  // Stops the test on a wrong size, because the lines after it index `rows` directly.
  ASSERT_EQ(rows.size(), kFeatureSummaryCount);
  for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i].page, order[i]) << i;
  EXPECT_TRUE(rows[0].enabled);
  EXPECT_EQ(rows[0].text, "2 rules");
  EXPECT_FALSE(rows[1].enabled);
  EXPECT_EQ(rows[1].text, "1 rules");  // no plural forms
  EXPECT_EQ(rows[2].text, "12.3%");
  EXPECT_EQ(rows[4].text, "By Time line");
  EXPECT_EQ(rows[5].text, "4 limited");
  EXPECT_EQ(rows[6].text, "3 adjusted");
  EXPECT_EQ(rows[8].text, "6 throttled");
  EXPECT_EQ(rows[9].text, "2 suspended");
  EXPECT_EQ(rows[11].text, "9 adjusted");
  EXPECT_TRUE(rows[17].enabled);
  EXPECT_EQ(rows[17].text, "0 trimmed");  // a count of 0 is shown

  // Before the first sample; a By Running App match replaces the rule count.
  status.by_running_app.process_name = "game.exe";
  const auto later = build_feature_summaries(settings, status, SystemMetricsSample{}, "");
  EXPECT_EQ(later[2].text, "Collecting");
  EXPECT_EQ(later[1].text, "game.exe");
}

// Focus takes precedence over the adjusted count. Without focus the restraint setting decides: on
// gives the count, off gives plain "Enabled" although 5 processes are adjusted.
TEST(FeatureSummaries, AdaptiveEngineLine) {
  set_current_locale("en");
  struct Case {
    bool focus;
    bool restraint;
    const char* want;
  };
  const Case cases[] = {
      {true, true, "Focus and Launch"},
      {false, false, "Enabled"},
      {false, true, "5 adjusted"},
  };
  for (const Case& c : cases) {
    Settings settings = default_settings();
    settings.adaptive_engine_process.cpu_pressure_restraint_enabled = c.restraint;
    RuntimeStatus status;
    status.adaptive_engine.focus = c.focus ? 1 : 0;
    status.adaptive_engine.adjusted = 5;
    const auto rows = build_feature_summaries(settings, status, SystemMetricsSample{}, "");
    EXPECT_EQ(row_of(rows, Page::AdaptiveEngine).text, c.want);
  }
}

// The panel's rows are the switched-on ones of the nineteen, in their order with their texts.
TEST(FeatureSummaries, EnabledRowsAreTheSwitchedOnOnesOfAll) {
  set_current_locale("en");
  RuntimeStatus status;
  status.cpu_limiter.limited_processes = 4;
  status.io_priority.adjusted_processes = 7;
  status.by_running_app.process_name = "game.exe";
  SystemMetricsSample sample;
  sample.cpu.usage_percent = 55.5f;
  // Each case edits a fresh copy of the defaults, and the first leaves them untouched.
  const std::vector<std::function<void(Settings&)>> settings_cases = {
      [](Settings&) {},
      [](Settings& s) { s.memory_trim.enabled = true; },
      [](Settings& s) {
        s.by_foreground.enabled = true;
        s.by_running_app.enabled = true;
        s.by_cpu_load.enabled = true;
        s.by_time.enabled = true;
        s.io_priority.enabled = true;
        s.timer_resolution.enabled = true;
      },
      [](Settings& s) {
        s.cpu_limiter.enabled = true;
        s.adaptive_engine.enabled = true;
        s.gpu_priority.enabled = true;
        s.by_activity.enabled = true;
      },
  };
  for (std::size_t i = 0; i < settings_cases.size(); ++i) {
    SCOPED_TRACE(i);
    Settings settings = default_settings();
    settings_cases[i](settings);
    // The expected rows come from the full list with the disabled ones removed. erase_if keeps the
    // order of the rest, so the comparison covers order, pages and texts together.
    std::vector<FeatureSummaryRow> want =
        build_feature_summaries(settings, status, sample, "By Time line");
    std::erase_if(want, [](const FeatureSummaryRow& r) { return !r.enabled; });
    EXPECT_EQ(enabled_feature_summaries(settings, status, sample, "By Time line"), want);
  }
}

}  // namespace
}  // namespace quellmark
