/*
 * Checks a bounded action log: what it lists, numbers, counts and drops. Most tests feed it
 * through record_action, with StepClock supplying the time, and read it back through
 * action_log_entries and the log's own fields. The mode decides whether an action is listed, while
 * counts and the last success and failure are kept per feature in summaries, apart from the ring
 * of entries. Sequence, batch and revision carry over from call to call, so the expected numbers
 * depend on the calls made earlier in the same test. The ring is also tested alone.
 */
#include "features/action_log.h"

#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <set>
#include <string>

namespace quellmark {
namespace {

// Wall time set by the test, in whole milliseconds after 1970.
class StepClock final : public Clock {
 public:
  // Both readings come from wall_, so they move together, backwards too when set_ms is given an
  // earlier time.
  Instant now() const override { return Instant{} + (wall_ - WallTime{}); }
  WallTime wall_now() const override { return wall_; }
  void set_ms(std::int64_t ms) { wall_ = WallTime{} + std::chrono::milliseconds(ms); }
  void advance_ms(std::int64_t ms) { wall_ += std::chrono::milliseconds(ms); }

 private:
  WallTime wall_ = WallTime{} + std::chrono::milliseconds(1'700'000'000'000);
};

constexpr auto kPp = ActionLogFeature::process_priority;

class ActionLogTest : public ::testing::Test {
 protected:
  StepClock clock;
  // Built from clock, which must therefore stay declared above it: members are constructed in
  // order of declaration.
  ActionLog log{clock};

  // Two calls with the defaults have equal key fields and so count as repeats; a test changes one
  // argument to make a skip differ.
  void skip(std::string reason = "excluded", std::optional<std::uint32_t> pid = 7,
            std::string name = "game.exe", ActionLogFeature feature = kPp) {
    record_action(log, feature, pid, std::move(name), ActionResult::Skip, std::move(reason));
  }
};

TEST(ActionLogTexts, VerbsAndPastForms) {
  struct Case {
    ActionResult result;
    const char* verb;
    const char* past;
  };
  const Case cases[] = {{ActionResult::Apply, "Apply", "Applied"},
                        {ActionResult::Restore, "Restore", "Restored"},
                        {ActionResult::Skip, "Skip", "Skipped"},
                        {ActionResult::Fail, "Fail", "Failed"}};
  for (const Case& c : cases) {
    EXPECT_EQ(action_result_verb(c.result), c.verb);
    EXPECT_EQ(action_result_past_form(c.result), c.past);
  }
}

TEST(ActionLogTexts, NavigationKeysFollowTheFeatureIds) {
  std::set<std::string_view> keys;
  for (std::size_t i = 0; i < kAllActionLogFeatures.size(); ++i) {
    const ActionLogFeature feature = kAllActionLogFeatures[i];
    // A feature's number must equal its place in the list, so adding or moving one in only one of
    // the two places fails here.
    EXPECT_EQ(static_cast<std::size_t>(feature), i);
    EXPECT_EQ(std::string(action_log_feature_nav_key(feature)),
              "nav." + std::string(action_log_feature_name(feature)));
    keys.insert(action_log_feature_nav_key(feature));
  }
  // The set drops duplicates, so this also shows that no two features share a key.
  EXPECT_EQ(keys.size(), 20u);
  EXPECT_EQ(action_log_feature_nav_key(ActionLogFeature::app_suspension), "nav.app_suspension");
  EXPECT_EQ(action_log_feature_nav_key(ActionLogFeature::process_priority), "nav.process_priority");
  EXPECT_EQ(action_log_feature_nav_key(ActionLogFeature::io_priority), "nav.io_priority");
  EXPECT_EQ(action_log_feature_nav_key(ActionLogFeature::home), "nav.home");
}

TEST(ActionLogTimestamp, MillisecondsSince1970RoundedDown) {
  using std::chrono::nanoseconds;
  struct Case {
    std::int64_t ns_since_1970;
    std::uint64_t expected_ms;
  };
  // Parts of a millisecond are dropped: 1'234'567'899 ns is 1234.567899 ms and gives 1'234. Times
  // before 1970 give 0, since the unsigned result cannot hold them.
  const Case cases[] = {
      {0, 0},
      {-1, 0},
      {-5'000'000'000, 0},
      {999'999, 0},
      {1'000'000, 1},
      {1'234'567'899, 1'234},
      {1'700'000'000'123'456'789, 1'700'000'000'123},
  };
  for (const Case& c : cases) {
    // The cast goes to the wall clock's own tick, which may be coarser than a nanosecond. The
    // expected milliseconds are the same either way.
    const WallTime t =
        WallTime{} + std::chrono::duration_cast<WallTime::duration>(nanoseconds(c.ns_since_1970));
    EXPECT_EQ(action_log_timestamp_ms(t), c.expected_ms) << c.ns_since_1970;
  }
}

TEST_F(ActionLogTest, EntryCarriesWhatWasRecorded) {
  clock.set_ms(1'234'567);
  record_action_for_pid(log, ActionLogFeature::io_priority, 42, "game.exe", ActionResult::Apply,
                        "Set I/O priority to Low.");
  record_action_without_pid(log, ActionLogFeature::home, "3 processes", ActionResult::Restore,
                            "Restored all.");
  const auto entries = action_log_entries(log);
  ASSERT_EQ(entries.size(), 2u);
  ActionLogEntry first;
  first.timestamp_ms = 1'234'567;
  first.process_name = "game.exe";
  first.reason = "Set I/O priority to Low.";
  first.process_id = 42;
  first.sequence = 1;
  first.batch = 1;  // no cycle yet: its own number
  first.result = ActionResult::Apply;
  first.feature = ActionLogFeature::io_priority;
  EXPECT_EQ(entries[0], first);
  EXPECT_EQ(entries[1].process_id, std::nullopt);
  EXPECT_EQ(entries[1].process_name, "3 processes");
  EXPECT_EQ(entries[1].sequence, 2u);
  EXPECT_EQ(entries[1].batch, 2u);
  EXPECT_EQ(entries[1].feature, ActionLogFeature::home);
  EXPECT_EQ(log.revision, 2u);
  // The number the next action will take, one past the two used.
  EXPECT_EQ(log.next_sequence, 3u);
}

TEST_F(ActionLogTest, PreEpochClockStampsZero) {
  clock.set_ms(-10'000);
  record_action(log, kPp, 1, "a.exe", ActionResult::Apply, "x");
  EXPECT_EQ(action_log_entries(log).at(0).timestamp_ms, 0u);
}

// What one call does in each mode: whether it is listed, numbered, counted and changes revision.
TEST_F(ActionLogTest, ModeAdmissionTable) {
  struct Case {
    ActionLogMode mode;
    ActionResult result;
    bool listed;
    bool changes_anything;
  };
  // Only a Skip that the mode keeps out leaves no trace. An unlisted Apply, Restore or Fail still
  // takes a number and raises revision, because it changes the feature's summary.
  const Case cases[] = {
      {ActionLogMode::Off, ActionResult::Apply, false, true},
      {ActionLogMode::Off, ActionResult::Restore, false, true},
      {ActionLogMode::Off, ActionResult::Skip, false, false},
      {ActionLogMode::Off, ActionResult::Fail, false, true},
      {ActionLogMode::Error, ActionResult::Apply, false, true},
      {ActionLogMode::Error, ActionResult::Restore, false, true},
      {ActionLogMode::Error, ActionResult::Skip, false, false},
      {ActionLogMode::Error, ActionResult::Fail, true, true},
      {ActionLogMode::Warning, ActionResult::Apply, false, true},
      {ActionLogMode::Warning, ActionResult::Restore, false, true},
      {ActionLogMode::Warning, ActionResult::Skip, true, true},
      {ActionLogMode::Warning, ActionResult::Fail, true, true},
      {ActionLogMode::Full, ActionResult::Apply, true, true},
      {ActionLogMode::Full, ActionResult::Restore, true, true},
      {ActionLogMode::Full, ActionResult::Skip, true, true},
      {ActionLogMode::Full, ActionResult::Fail, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << static_cast<int>(c.mode) << " result "
                                    << action_result_verb(c.result));
    // A new log for each case, so numbering starts at 1 and no summary exists yet.
    ActionLog fresh{clock};
    fresh.mode = c.mode;
    record_action(fresh, ActionLogFeature::gpu_priority, 5, "a.exe", c.result, "why");
    EXPECT_EQ(action_log_entries(fresh).size(), c.listed ? 1u : 0u);
    EXPECT_EQ(fresh.next_sequence, c.changes_anything ? 2u : 1u);
    EXPECT_EQ(fresh.revision, c.changes_anything ? 1u : 0u);

    // A Skip is not counted even in the modes that list it, so it creates no summary.
    const bool counted = c.result != ActionResult::Skip;
    ASSERT_EQ(fresh.summaries.size(), counted ? 1u : 0u);
    if (!counted) continue;
    const FeatureActionSummary& summary = fresh.summaries.at(ActionLogFeature::gpu_priority);
    const bool success = c.result != ActionResult::Fail;
    EXPECT_EQ(summary.success_count, success ? 1u : 0u);
    EXPECT_EQ(summary.failure_count, success ? 0u : 1u);
    // Apply and Restore both land in last_success and only Fail in last_failure; the other side
    // must stay empty.
    const auto& kept = success ? summary.last_success : summary.last_failure;
    const auto& other = success ? summary.last_failure : summary.last_success;
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(kept->sequence, 1u);
    EXPECT_EQ(kept->reason, "why");
    EXPECT_EQ(kept->result, c.result);
    EXPECT_FALSE(other.has_value());
  }
}

TEST_F(ActionLogTest, SequenceGapMarksEntriesKeptOut) {
  log.mode = ActionLogMode::Error;
  record_action(log, kPp, 1, "a.exe", ActionResult::Fail, "f1");
  record_action(log, kPp, 1, "a.exe", ActionResult::Apply, "kept out");
  record_action(log, kPp, 1, "a.exe", ActionResult::Fail, "f2");
  const auto entries = action_log_entries(log);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].sequence, 1u);
  // The unlisted Apply took number 2, so a reader who sees 1 followed by 3 knows that something
  // was kept out.
  EXPECT_EQ(entries[1].sequence, 3u);
  EXPECT_EQ(log.summaries.at(kPp).last_success->reason, "kept out");
  EXPECT_EQ(log.summaries.at(kPp).last_failure->reason, "f2");
  EXPECT_EQ(log.summaries.at(kPp).failure_count, 2u);
}

TEST_F(ActionLogTest, SkipRepeatWindowIsThirtySeconds) {
  for (ActionLogMode mode : {ActionLogMode::Warning, ActionLogMode::Full}) {
    SCOPED_TRACE(static_cast<int>(mode));
    ActionLog fresh{clock};
    fresh.mode = mode;
    // The clock is shared by both passes, so it is set back to the same start for each mode.
    clock.set_ms(1'000'000);
    record_action(fresh, kPp, 7, "game.exe", ActionResult::Skip, "excluded");
    clock.advance_ms(29'999);
    // 29,999 ms after the first one this is still a repeat: it takes no number and leaves revision
    // alone.
    record_action(fresh, kPp, 7, "game.exe", ActionResult::Skip, "excluded");
    EXPECT_EQ(action_log_entries(fresh).size(), 1u);
    EXPECT_EQ(fresh.revision, 1u);
    EXPECT_EQ(fresh.next_sequence, 2u);

    clock.advance_ms(1);  // 30,000 ms after the retained one
    record_action(fresh, kPp, 7, "game.exe", ActionResult::Skip, "excluded");
    const auto entries = action_log_entries(fresh);
    ASSERT_EQ(entries.size(), 2u);
    // The suppressed repeat used no number, so this is 2 and not 3.
    EXPECT_EQ(entries[1].sequence, 2u);
    EXPECT_EQ(entries[1].timestamp_ms, 1'030'000u);
  }
}

TEST_F(ActionLogTest, SkipStampedBeforeARetainedOneCountsAsFresh) {
  clock.set_ms(500'000);
  skip();
  clock.set_ms(100'000);  // clock turned back: the retained entry counts as 0 ms old
  // The difference to the retained stamp is -400'000 ms. In unsigned arithmetic it would wrap to a
  // huge age and let the repeat through.
  skip();
  EXPECT_EQ(action_log_entries(log).size(), 1u);
}

TEST_F(ActionLogTest, SkipsThatDifferInAnyKeyFieldAreNotRepeats) {
  skip("excluded", 7, "game.exe", kPp);
  // The clock stands still in this test, so only a differing key field can get a further skip
  // listed.
  const std::size_t before = action_log_entries(log).size();
  skip("excluded", std::nullopt, "game.exe", kPp);                 // pid absent vs present
  skip("Excluded", 7, "game.exe", kPp);                            // reason letter case
  skip("excluded", 8, "game.exe", kPp);                            // other pid
  skip("excluded", 7, "Game.exe", kPp);                            // name letter case
  skip("excluded", 7, "game.exe", ActionLogFeature::io_priority);  // other feature
  skip("excluded.", 7, "game.exe", kPp);                           // longer reason
  EXPECT_EQ(action_log_entries(log).size(), before + 6);

  // A pid-less Skip is itself suppressed by an equal pid-less one.
  skip("excluded", std::nullopt, "game.exe", kPp);
  EXPECT_EQ(action_log_entries(log).size(), before + 6);
}

TEST_F(ActionLogTest, OnlySkipsAreCheckedForRepeats) {
  for (ActionResult result : {ActionResult::Apply, ActionResult::Restore, ActionResult::Fail}) {
    record_action(log, kPp, 7, "game.exe", result, "same");
    record_action(log, kPp, 7, "game.exe", result, "same");
  }
  // Three results recorded twice each, and no second one was dropped.
  EXPECT_EQ(action_log_entries(log).size(), 6u);

  // An earlier Apply with the same key does not make a Skip a repeat.
  skip("same");
  EXPECT_EQ(action_log_entries(log).size(), 7u);
}

TEST_F(ActionLogTest, SkipRepeatFoundBehindNewerEntries) {
  skip("excluded", 7, "game.exe");
  // These entries stand between the two skips, so a check against the newest entry alone would
  // miss the repeat. The 101 expected below are the first skip and these 100.
  for (int i = 0; i < 100; ++i) {
    record_action(log, kPp, 100 + i, "other.exe", ActionResult::Apply, "x");
  }
  clock.advance_ms(10'000);
  skip("excluded", 7, "game.exe");
  EXPECT_EQ(action_log_entries(log).size(), 101u);
}

TEST_F(ActionLogTest, RingDropsTheOldestAndNeverReallocates) {
  const ActionLogEntry* storage = nullptr;
  for (std::uint32_t i = 1; i <= 1500; ++i) {
    // The one failure comes early, so the ring has long dropped it by the end while the summary
    // must still have it.
    record_action(log, kPp, i, "p.exe", i == 3 ? ActionResult::Fail : ActionResult::Apply,
                  "r" + std::to_string(i));
    // Taken while the log holds a single entry, to be looked for again once the ring has wrapped
    // many slots over.
    if (i == 1) storage = &log.entries[0];
    if (i == 512) {
      EXPECT_EQ(log.entries.front().sequence, 1u);
      EXPECT_EQ(log.entries.size(), 512u);
    }
    // One entry more than the ring holds: number 1 goes and the order of the rest is kept.
    if (i == 513) {
      EXPECT_EQ(log.entries.front().sequence, 2u);
      EXPECT_EQ(log.entries.back().sequence, 513u);
    }
  }
  EXPECT_EQ(log.entries.capacity(), 512u);
  // Every slot stayed where the first entry was put: no reallocation.
  bool found_first_slot = false;
  // The oldest entry may sit in another slot by now, so every index is compared with the
  // remembered address.
  for (std::size_t i = 0; i < log.entries.size(); ++i) {
    if (&log.entries[i] == storage) found_first_slot = true;
  }
  EXPECT_TRUE(found_first_slot);

  const auto entries = action_log_entries(log);
  ASSERT_EQ(entries.size(), 512u);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    // Of 1500 entries the last 512 remain, so the first is 1500 - 512 + 1 = 989.
    ASSERT_EQ(entries[i].sequence, 989u + i);
    ASSERT_EQ(entries[i].reason, "r" + std::to_string(989 + i));
  }
  // The summary keeps its copy of an entry the ring dropped long ago.
  ASSERT_TRUE(log.summaries.at(kPp).last_failure.has_value());
  EXPECT_EQ(log.summaries.at(kPp).last_failure->sequence, 3u);
  // Successes are counted for dropped entries too: all 1500 except the failure at number 3.
  EXPECT_EQ(log.summaries.at(kPp).success_count, 1499u);
}

TEST_F(ActionLogTest, ClearKeepsNumberingAndBatch) {
  for (int i = 0; i < 1042; ++i)
    record_action(log, kPp, 1, "a.exe", ActionResult::Apply, "x");
  // Numbers 1 to 1042 are used, so the batch starts at the coming number, 1043.
  begin_action_log_batch(log);
  const std::uint64_t revision = log.revision;
  clear_action_log(log);
  EXPECT_TRUE(action_log_entries(log).empty());
  EXPECT_TRUE(log.summaries.empty());
  // Clearing is itself a change, so revision goes up by one while batch and numbering stay as they
  // were.
  EXPECT_EQ(log.revision, revision + 1);
  EXPECT_EQ(log.batch, 1043u);

  record_action(log, kPp, 1, "a.exe", ActionResult::Fail, "y");
  const auto entries = action_log_entries(log);
  ASSERT_EQ(entries.size(), 1u);
  // Numbering goes on after the clear, so entries from before and after it cannot be confused.
  EXPECT_EQ(entries[0].sequence, 1043u);
  // The counts do start again: the 1042 earlier successes are gone with their summary.
  EXPECT_EQ(log.summaries.at(kPp).failure_count, 1u);
  EXPECT_EQ(log.summaries.at(kPp).success_count, 0u);
  EXPECT_FALSE(log.summaries.at(kPp).last_success.has_value());
}

TEST_F(ActionLogTest, EntriesOfOneCycleShareItsBatch) {
  record_action(log, kPp, 1, "a.exe", ActionResult::Apply, "before any cycle");
  log.mode = ActionLogMode::Error;
  // A batch is named after the next free sequence number without using it up: number 1 is taken,
  // so the batch is 2, and the action recorded next is number 2 as well.
  begin_action_log_batch(log);  // batch 2
  record_action(log, kPp, 1, "a.exe", ActionResult::Apply, "kept out, takes 2");
  record_action(log, kPp, 1, "a.exe", ActionResult::Fail, "listed, 3");
  record_action(log, kPp, 1, "a.exe", ActionResult::Fail, "listed, 4");
  begin_action_log_batch(log);  // batch 5
  record_action(log, kPp, 1, "a.exe", ActionResult::Fail, "listed, 5");

  const auto entries = action_log_entries(log);
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[0].batch, 1u);
  EXPECT_EQ(entries[1].sequence, 3u);
  EXPECT_EQ(entries[1].batch, 2u);
  EXPECT_EQ(entries[2].batch, 2u);
  EXPECT_EQ(entries[3].sequence, 5u);
  EXPECT_EQ(entries[3].batch, 5u);
  // An action that is kept out of the list still carries the batch of its cycle in the summary.
  EXPECT_EQ(log.summaries.at(kPp).last_success->batch, 2u);
}

TEST_F(ActionLogTest, CountersSaturate) {
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  record_action(log, kPp, 1, "a.exe", ActionResult::Apply, "x");
  record_action(log, kPp, 1, "a.exe", ActionResult::Fail, "x");
  // The two calls above created the summary whose counts are now pushed to the limit.
  log.summaries.at(kPp).success_count = kMax;
  log.summaries.at(kPp).failure_count = kMax;
  log.next_sequence = kMax;
  record_action(log, kPp, 1, "a.exe", ActionResult::Restore, "x");
  record_action(log, kPp, 1, "a.exe", ActionResult::Fail, "x");
  EXPECT_EQ(log.summaries.at(kPp).success_count, kMax);
  EXPECT_EQ(log.summaries.at(kPp).failure_count, kMax);
  // At the limit the number stays where it is instead of wrapping to 0, and the newest entry
  // carries it.
  EXPECT_EQ(log.next_sequence, kMax);
  EXPECT_EQ(action_log_entries(log).back().sequence, kMax);
  // The count can rise no further, but the kept copy is still replaced by the newer success.
  EXPECT_EQ(log.summaries.at(kPp).last_success->result, ActionResult::Restore);
}

TEST_F(ActionLogTest, SummariesAreKeptPerFeatureInIdOrder) {
  record_action(log, ActionLogFeature::memory_trim, 1, "a.exe", ActionResult::Apply, "x");
  record_action(log, ActionLogFeature::app_suspension, 1, "a.exe", ActionResult::Fail, "y");
  record_action(log, ActionLogFeature::cpu_limiter, 1, "a.exe", ActionResult::Skip, "z");
  // Three features were used, but the Skip for cpu_limiter creates no summary.
  ASSERT_EQ(log.summaries.size(), 2u);
  // memory_trim was recorded first, so this order comes from the feature ids and not from the
  // calls.
  EXPECT_EQ(log.summaries.begin()->first, ActionLogFeature::app_suspension);
  const FeatureActionSummary copy =
      clone_feature_action_summary(log.summaries.at(ActionLogFeature::memory_trim));
  EXPECT_EQ(copy, log.summaries.at(ActionLogFeature::memory_trim));
  EXPECT_EQ(copy.last_success->reason, "x");
}

TEST(ActionLogRingTest, KeepsOrderAcrossWrapAndClear) {
  // Room for four. Three entries in, two out and three more in leave 3, 4, 5 and 6, with the last
  // ones placed in slots freed at the front.
  ActionLogRing ring(4);
  auto entry = [](std::uint64_t n) {
    ActionLogEntry e;
    e.sequence = n;
    return e;
  };
  for (std::uint64_t n = 1; n <= 3; ++n)
    ring.push_back(entry(n));
  ring.pop_front();
  ring.pop_front();
  for (std::uint64_t n = 4; n <= 6; ++n)
    ring.push_back(entry(n));  // wraps
  ASSERT_EQ(ring.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i)
    EXPECT_EQ(ring[i].sequence, 3u + i);
  ring.push_back(entry(7));  // beyond the room: grows, still in order
  // Unlike record_action, which drops the oldest entry of a full log, push_back on the ring alone
  // loses nothing.
  ASSERT_EQ(ring.size(), 5u);
  for (std::size_t i = 0; i < 5; ++i)
    EXPECT_EQ(ring[i].sequence, 3u + i);
  ring.clear();
  EXPECT_TRUE(ring.empty());
  ring.push_back(entry(9));
  // With one entry after the clear, front and back must be the same one, with nothing left from
  // before.
  EXPECT_EQ(ring.front().sequence, 9u);
  EXPECT_EQ(ring.back().sequence, 9u);
}

}  // namespace
}  // namespace quellmark
