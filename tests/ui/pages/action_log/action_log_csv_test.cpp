/*
 * Exports hand-built log entries as CSV and compares the text with golden files and with expected
 * local times. Time zones are built from rules and passed in, so the results do not depend on the
 * machine's own zone. The language is different: the export takes it from the current locale, so a
 * test sets that before exporting. The last test puts timestamps through the page's short clock
 * format.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "ui/pages/action_log/state.h"
#include "ui/strings/strings.h"
#include "ui/widgets/status_panel.h"
#include "test_paths.h"

namespace quellmark {
namespace {

using namespace std::chrono;

// Binary mode keeps line ends as stored, which a byte-for-byte comparison needs on Windows. A file
// that cannot be opened gives an empty string, so it shows up as a mismatch.
std::string golden(const std::string& name) {
  std::ifstream in(std::string(QUELLMARK_SOURCE_DIR) + "/tests/ui/pages/action_log/golden/" + name,
                   std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

ActionLogEntry entry(std::uint64_t sequence, std::uint64_t timestamp_ms, ActionLogFeature feature,
                     std::optional<std::uint32_t> pid, std::string name, ActionResult result,
                     std::string reason) {
  ActionLogEntry e;
  e.sequence = sequence;
  e.batch = sequence;
  e.timestamp_ms = timestamp_ms;
  e.feature = feature;
  e.process_id = pid;
  e.process_name = std::move(name);
  e.result = result;
  e.reason = std::move(reason);
  return e;
}

// 2025-03-07 06:05:09.026 UTC, and nine seconds and a bit later.
constexpr std::uint64_t kMorning = 1'741'327'509'026;
// 974 ms after kMorning, which is 06:05:10.000 UTC.
constexpr std::uint64_t kLater = 1'741'327'510'000;

// Entries 1 to 5 cover a comma, quotes, a line break, a missing process and a timestamp past the
// last one that gets a date. A change here has to be matched in both golden files.
std::vector<ActionLogEntry> golden_entries() {
  using F = ActionLogFeature;
  using R = ActionResult;
  return {
      entry(1, kMorning, F::process_priority, 42, "game.exe", R::Apply, "Priority raised, at once"),
      entry(2, kMorning, F::io_priority, 43, "tool.exe", R::Restore, "Set \"high\" back"),
      entry(3, kLater, F::memory_trim, 44, "two\nlines.exe", R::Skip, ""),
      entry(4, kLater, F::cpu_limiter, std::nullopt, "", R::Fail, "no process"),
      entry(5, ui::kLastDatedLogTimestamp + 1, F::app_suspension, 45, "late.exe", R::Apply,
            "clock far ahead"),
      // Names and reasons come from other programs: none may run as a formula.
      entry(6, kLater, F::process_priority, 46, "=1+2", R::Fail, "@A1"),
      entry(7, kLater, F::process_priority, 47, "+x", R::Fail, "-x"),
      entry(8, kLater, F::process_priority, 48, "\ttabbed.exe", R::Fail, "\rreturned"),
      entry(9, kLater, F::process_priority, 49, "a=b", R::Fail, "=SUM(A1,A2)"),
  };
}

TEST(ActionLogCsv, MatchesTheGoldenFilesByteForByte) {
  const platform::RuleBasedTimeZone taipei(hours(8));
  const std::vector<ActionLogEntry> entries = golden_entries();
  set_current_locale("en");
  EXPECT_EQ(export_action_log_csv(entries, taipei), golden("action_log.csv"));
  // The feature column follows the interface's language; action and result stay English.
  set_current_locale("zh-TW");
  EXPECT_EQ(export_action_log_csv(entries, taipei), golden("action_log_zh_tw.csv"));
  // The locale outlives the test, so English is put back for whatever runs next.
  set_current_locale("en");
}

TEST(ActionLogCsv, TimestampsTakeTheOffsetInForceAtTheirInstant) {
  // The 5 means the last such Sunday: October 2026 has four, and the clock goes back on the
  // fourth, the 25th. The hours are wall clock time, and both changes fall at 01:00 UTC.
  const platform::RuleBasedTimeZone europe(hours(1), hours(2), {March, 5, Sunday, hours(2)},
                                           {October, 5, Sunday, hours(3)});
  // The minus covers the whole sum; -hours(3) + minutes(30) would be -02:30.
  const platform::RuleBasedTimeZone newfoundland(-(hours(3) + minutes(30)));
  const platform::RuleBasedTimeZone east_coast(hours(-5));
  const platform::RuleBasedTimeZone greenwich(hours(0));
  struct Case {
    const platform::LocalTimeZone& zone;
    std::uint64_t at;
    const char* want;
  };
  const Case cases[] = {
      {europe, 1'774'745'999'999, "2026-03-29 01:59:59.999 +01:00"},  // before the spring gap
      {europe, 1'774'746'000'000, "2026-03-29 03:00:00.000 +02:00"},  // after it
      {europe, 1'792'888'200'000, "2026-10-25 02:30:00.000 +02:00"},  // first pass of 02:30
      {europe, 1'792'891'800'000, "2026-10-25 02:30:00.000 +01:00"},  // second pass
      {newfoundland, kMorning, "2025-03-07 02:35:09.026 -03:30"},
      {east_coast, 0, "1969-12-31 19:00:00.000 -05:00"},
      {greenwich, 9'000'000'000'000, "2255-03-14 16:00:00.000 +00:00"},
      // Past the clock's range (2262-04-11) and past the calendar's: written as the number.
      {greenwich, 9'300'000'000'000, "9300000000000"},
      {east_coast, UINT64_MAX, "18446744073709551615"},
  };
  set_current_locale("en");
  for (const Case& c : cases) {
    const std::string csv =
        export_action_log_csv(std::vector<ActionLogEntry>{entry(1, c.at, ActionLogFeature::by_time,
                                                                1, "a", ActionResult::Apply, "")},
                              c.zone);
    // Steps over the header line's newline and two more characters to reach the timestamp, so a
    // wider field in front of it would shift the comparison.
    EXPECT_EQ(csv.substr(csv.find('\n') + 3, std::string(c.want).size()), c.want) << c.at;
  }
}

TEST(ActionLogCsv, LogTimesReadTheSameClock) {
  const platform::RuleBasedTimeZone taipei(hours(8));
  // 06:05:09 UTC plus eight hours.
  EXPECT_EQ(ui::format_log_time(kMorning, taipei), "14:05:09");
  // Beyond the clock's own range the zone cannot be asked: no time either.
  EXPECT_EQ(ui::format_log_time(ui::kLastDatedLogTimestamp, platform::RuleBasedTimeZone(hours(0))),
            "--:--:--");
  EXPECT_EQ(ui::format_log_time(9'000'000'000'000, platform::RuleBasedTimeZone(hours(0))),
            "16:00:00");  // 2255-03-14
  EXPECT_EQ(ui::format_log_time(ui::kLastDatedLogTimestamp + 1, taipei), "--:--:--");
  EXPECT_EQ(ui::format_log_time(UINT64_MAX, taipei), "--:--:--");
}

}  // namespace
}  // namespace quellmark
