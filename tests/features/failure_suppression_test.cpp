#include "features/failure_suppression.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/windows_path.h"

namespace quellmark {
namespace {

// The threshold is process-wide: every test starts from and returns to the default.
class FailureSuppressionTest : public ::testing::Test {
 protected:
  void SetUp() override { set_failure_suppression_threshold(3); }
  void TearDown() override { set_failure_suppression_threshold(3); }

  // One cycle of a pass for one executable, following the pass protocol; returns what the cycle
  // did: "attempted", "announced" or "skipped".
  std::string cycle(std::string_view path, bool succeeds = false) {
    const FailureSuppressionCheck check = check_failure_suppressed(map, path);
    if (check.suppressed) {
      if (check.first_time) reported.emplace_back(path);
      return check.first_time ? "announced" : "skipped";
    }
    if (succeeds) {
      clear_process_failures(map, path);
    } else {
      record_process_failure(map, path);
    }
    return "attempted";
  }

  FailureCountMap map;
  std::vector<std::string> reported;
};

constexpr std::string_view kGame = "C:\\Games\\game.exe";

TEST_F(FailureSuppressionTest, ThresholdIsClamped) {
  struct Case {
    std::uint8_t configured;
    std::uint8_t stored;
  };
  const Case cases[] = {{0, 1},     {1, 1},     {3, 3},     {99, 99},
                        {100, 100}, {101, 100}, {150, 100}, {255, 100}};
  for (const Case& c : cases) {
    set_failure_suppression_threshold(c.configured);
    EXPECT_EQ(failure_suppression_threshold(), c.stored) << int(c.configured);
    EXPECT_EQ(clamp_failure_suppression_threshold(c.configured), c.stored);
  }
}

TEST_F(FailureSuppressionTest, ThreeFailuresThenOneAnnouncementThenSilence) {
  const std::vector<std::string> expected = {"attempted", "attempted", "attempted",
                                             "announced", "skipped",   "skipped"};
  std::vector<std::string> got;
  for (std::size_t i = 0; i < expected.size(); ++i)
    got.push_back(cycle(kGame));
  EXPECT_EQ(got, expected);
  EXPECT_EQ(reported, std::vector<std::string>{std::string(kGame)});
  // A suppressed executable is not counted further.
  EXPECT_EQ(map.at(std::string(kGame)).failures, 3);
  EXPECT_TRUE(map.at(std::string(kGame)).noted);
}

TEST_F(FailureSuppressionTest, ClampedThresholdsInTheProtocol) {
  struct Case {
    std::uint8_t configured;
    int attempts_before_announcement;
  };
  const Case cases[] = {{0, 1}, {1, 1}, {150, 100}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.configured));
    map.clear();
    set_failure_suppression_threshold(c.configured);
    for (int i = 0; i < c.attempts_before_announcement; ++i)
      ASSERT_EQ(cycle(kGame), "attempted");
    EXPECT_EQ(cycle(kGame), "announced");
  }
}

TEST_F(FailureSuppressionTest, SuccessResetsTheStreak) {
  EXPECT_EQ(cycle(kGame), "attempted");
  EXPECT_EQ(cycle(kGame), "attempted");
  EXPECT_EQ(cycle(kGame, /*succeeds=*/true), "attempted");
  EXPECT_FALSE(map.contains(std::string(kGame)));
  EXPECT_EQ(cycle(kGame), "attempted");
  EXPECT_EQ(cycle(kGame), "attempted");
  EXPECT_EQ(check_failure_suppressed(map, kGame), FailureSuppressionCheck{});
}

TEST_F(FailureSuppressionTest, PathsAreKeyedNormalizedButCaseExact) {
  record_process_failure(map, "C:/Games/game.exe");
  record_process_failure(map, "  C:\\Games/game.exe\t");
  record_process_failure(map, "C:\\Games\\game.exe");
  ASSERT_EQ(map.size(), 1u);
  EXPECT_EQ(map.begin()->first, "C:\\Games\\game.exe");
  EXPECT_EQ(map.begin()->second.failures, 3);
  EXPECT_TRUE(check_failure_suppressed(map, " C:/Games/game.exe ").suppressed);

  record_process_failure(map, "c:\\games\\GAME.exe");
  EXPECT_EQ(map.size(), 2u);
  EXPECT_FALSE(check_failure_suppressed(map, "c:\\games\\GAME.exe").suppressed);

  clear_process_failures(map, "C:/Games/game.exe ");
  EXPECT_FALSE(map.contains("C:\\Games\\game.exe"));
}

TEST_F(FailureSuppressionTest, EmptyPathsAreNeverKeys) {
  for (std::string_view path : {std::string_view(""), std::string_view("   \t ")}) {
    record_process_failure(map, path);
    increment_failure_count(map, "");
    EXPECT_FALSE(track_process_name(map, path));
    EXPECT_EQ(check_failure_suppressed(map, path), FailureSuppressionCheck{});
    clear_process_failures(map, path);
  }
  EXPECT_TRUE(map.empty());
}

TEST_F(FailureSuppressionTest, RawKeysAreTakenAsGiven) {
  // Power plan GUIDs and other keys are not paths: nothing is trimmed or turned round.
  increment_failure_count(map, " a/b ");
  EXPECT_TRUE(map.contains(" a/b "));
  remove_failure_count(map, "a\\b");
  EXPECT_TRUE(map.contains(" a/b "));
  remove_failure_count(map, " a/b ");
  EXPECT_TRUE(map.empty());
  remove_failure_count(map, "missing");  // no effect, no fault
  EXPECT_TRUE(map.empty());
}

TEST_F(FailureSuppressionTest, FailuresSaturateAt255) {
  for (int i = 0; i < 300; ++i)
    increment_failure_count(map, "k");
  EXPECT_EQ(map.at("k").failures, 255);
  EXPECT_FALSE(map.at("k").noted);
}

TEST_F(FailureSuppressionTest, TrackedExecutableIsSuppressedWithoutAnnouncement) {
  EXPECT_TRUE(track_process_name(map, "C:/x/protected.exe"));
  EXPECT_EQ(map.at("C:\\x\\protected.exe"), (FailureCount{true, 3}));
  EXPECT_EQ(check_failure_suppressed(map, "C:\\x\\protected.exe"),
            (FailureSuppressionCheck{true, false}));
  EXPECT_FALSE(track_process_name(map, "C:\\x\\protected.exe"));

  // An executable already counting jumps to the threshold.
  record_process_failure(map, kGame);
  set_failure_suppression_threshold(7);
  EXPECT_FALSE(track_process_name(map, kGame));
  EXPECT_EQ(map.at(std::string(kGame)), (FailureCount{true, 7}));
  EXPECT_EQ(cycle(kGame), "skipped");
  EXPECT_TRUE(reported.empty());
}

TEST_F(FailureSuppressionTest, RetainDropsExecutablesThePassNoLongerWorksOn) {
  for (int i = 0; i < 3; ++i)
    record_process_failure(map, "C:\\a.exe");
  record_process_failure(map, "C:\\b.exe");
  record_process_failure(map, "C:\\c.exe");
  retain_failure_counts(map, {"C:\\b.exe", "C:\\z.exe"});
  ASSERT_EQ(map.size(), 1u);
  EXPECT_TRUE(map.contains("C:\\b.exe"));
  // The suppressed one left the set: it starts from nothing when it comes back.
  EXPECT_EQ(cycle("C:\\a.exe"), "attempted");
  retain_failure_counts(map, {});
  EXPECT_TRUE(map.empty());
}

// The passes keep the counts of the paths they still work on without normalizing every path: the
// result is the same as keeping the normalized set.
TEST_F(FailureSuppressionTest, RetainOfPathsKeepsWhatRetainOfTheirNormalizedFormsKeeps) {
  const std::vector<std::vector<std::string_view>> wanted = {
      {},
      {"C:\\b.exe"},
      {" C:/b.exe ", "C:\\z.exe"},
      {"c:\\b.exe"},  // letter case counts
      {"C:\\a.exe", "C:/c.exe", "C:\\a.exe"},
  };
  for (const auto& paths : wanted) {
    FailureCountMap by_paths, by_keys;
    for (const char* path : {"C:\\a.exe", "C:\\b.exe", "C:\\c.exe"}) {
      record_process_failure(by_paths, path);
      record_process_failure(by_keys, path);
    }
    std::set<std::string> keys;
    for (std::string_view path : paths)
      keys.insert(normalize_process_path(path));
    retain_failure_counts_of_paths(by_paths, paths);
    retain_failure_counts(by_keys, keys);
    EXPECT_EQ(by_paths, by_keys) << paths.size();
  }
}

TEST_F(FailureSuppressionTest, AnExecutableIsFoundInEveryFormOfItsPath) {
  for (int i = 0; i < 3; ++i)
    record_process_failure(map, std::string(kGame));
  EXPECT_EQ(cycle(" C:/Games/game.exe\t"), "announced");
  EXPECT_EQ(cycle("C:/Games\\game.exe"), "skipped");
  EXPECT_EQ(cycle("c:\\games\\game.exe"), "attempted");  // another key: case is kept
  clear_process_failures(map, "C:/Games/game.exe ");
  EXPECT_FALSE(map.contains(std::string(kGame)));
  EXPECT_EQ(map.size(), 1u);
}

TEST_F(FailureSuppressionTest, RaisingTheThresholdUnsuppressesButKeepsTheNote) {
  for (int i = 0; i < 3; ++i)
    cycle(kGame);
  EXPECT_EQ(cycle(kGame), "announced");
  set_failure_suppression_threshold(5);
  EXPECT_EQ(cycle(kGame), "attempted");
  EXPECT_EQ(cycle(kGame), "attempted");
  EXPECT_EQ(cycle(kGame), "skipped");  // at 5 again, already announced
  EXPECT_EQ(reported.size(), 1u);
}

TEST_F(FailureSuppressionTest, AnnouncementTexts) {
  struct Case {
    ActionLogFeature feature;
    const char* text;
  };
  const Case cases[] = {
      {ActionLogFeature::app_suspension,
       "Stopped retrying App Suspension after 65 failed attempts."},
      {ActionLogFeature::cpu_sets_soft,
       "Stopped retrying CPU Sets (Soft) after 65 failed attempts."},
      {ActionLogFeature::processor_affinity_hard,
       "Stopped retrying Processor Affinity (Hard) after 65 failed attempts."},
      {ActionLogFeature::cpu_limiter, "Stopped retrying CPU Limiter after 65 failed attempts."},
      {ActionLogFeature::adaptive_engine,
       "Stopped retrying Adaptive Engine after 65 failed attempts."},
      {ActionLogFeature::io_priority, "Stopped retrying I/O Priority after 65 failed attempts."},
      {ActionLogFeature::process_priority,
       "Stopped retrying Process Priority after 65 failed attempts."},
      {ActionLogFeature::thread_priority,
       "Stopped retrying Thread Priority after 65 failed attempts."},
      {ActionLogFeature::dynamic_priority_boost,
       "Stopped retrying Dynamic Priority Boost after 65 failed attempts."},
      {ActionLogFeature::gpu_priority, "Stopped retrying GPU Priority after 65 failed attempts."},
      {ActionLogFeature::memory_priority,
       "Stopped retrying memory priority after 65 failed attempts."},
      {ActionLogFeature::memory_trim, "Stopped retrying Memory Trim after 65 failed attempts."},
      {ActionLogFeature::background_efficiency,
       "Stopped retrying Background Efficiency after 65 failed attempts."},
      {ActionLogFeature::by_foreground, ""},
      {ActionLogFeature::timer_resolution, ""},
      {ActionLogFeature::home, ""},
  };
  // 65 is 'A' as a character: the number must be written as digits.
  for (const Case& c : cases) {
    EXPECT_EQ(failure_suppression_announcement(c.feature, 65), c.text)
        << action_log_feature_name(c.feature);
  }
  EXPECT_EQ(failure_suppression_announcement(ActionLogFeature::process_priority, 100),
            "Stopped retrying Process Priority after 100 failed attempts.");
  EXPECT_EQ(stopped_retrying_named_text("CPU allocation", 3),
            "Stopped retrying CPU allocation after 3 failed attempts.");
  EXPECT_EQ(app_suspension_stopped_retrying_text("audio activity detection", 1),
            "Stopped retrying App Suspension audio activity detection after 1 failed attempts.");
  EXPECT_EQ(app_suspension_stopped_retrying_text("Chat", 3),
            "Stopped retrying App Suspension Chat after 3 failed attempts.");
}

}  // namespace
}  // namespace quellmark
