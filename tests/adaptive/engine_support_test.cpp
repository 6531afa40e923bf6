/*
 * Tests the helpers the adaptive engine leans on: ranking processes for restraint, adding up
 * failures, logging restores, giving up after repeated failures and choosing which processes
 * qualify. The first two tests call plain functions. The others use the fake machine from the
 * fixture, whose processes, clock, log and failure state are shared by the calls within a test.
 * new_entries() returns what was logged since it was last called, so the order of those checks
 * matters.
 */
#include "adaptive/engine_support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "adaptive/adaptive_engine_fixture.h"

namespace quellmark {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST(AdaptiveEngineSupport, RestraintCandidatesRankByScoreThenPid) {
  // A reading of 300 with the first and third flags set scores 350. Without a reading, the third
  // flag alone adds nothing and the score is 0.
  EXPECT_EQ(make_restraint_candidate("a.exe", 1, 300, true, false, true).score, 350u);
  EXPECT_EQ(make_restraint_candidate("a.exe", 1, std::nullopt, false, false, true).score, 0u);
  struct Case {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> pid_scores;
    std::uint8_t maximum;
    std::vector<std::uint32_t> kept;
  };
  // Equal scores go to the lower pid, so 12 and 40 stay and 55 is dropped. A maximum of 0 still
  // keeps one candidate, and a maximum above the list's size keeps them all, best first.
  const std::vector<Case> cases = {
      {{{40, 300}, {12, 300}, {55, 300}}, 2, {12, 40}},
      {{{40, 100}, {12, 300}, {55, 200}}, 0, {12}},
      {{{40, 100}, {12, 300}}, 5, {12, 40}},
      {{}, 3, {}},
  };
  for (const Case& c : cases) {
    std::vector<RestraintCandidate> candidates;
    for (const auto& [pid, score] : c.pid_scores)
      candidates.push_back({"x.exe", pid, score});
    std::vector<std::uint32_t> kept;
    for (const RestraintCandidate& r : select_restraint_candidates(candidates, c.maximum))
      kept.push_back(r.pid);
    // Vector equality checks the order as well as the pids.
    EXPECT_EQ(kept, c.kept);
  }
}

TEST(AdaptiveEngineSupport, SummariesAndTexts) {
  // The first message is kept and the counts add up, 2 + 3 = 5. An empty summary takes over the
  // message of the one merged into it.
  FailureSummary a{"first", 2};
  merge_failure_summary(a, {"second", 3});
  EXPECT_EQ(a, (FailureSummary{"first", 5}));
  FailureSummary empty;
  merge_failure_summary(empty, {"second", 3});
  EXPECT_EQ(empty, (FailureSummary{"second", 3}));
  EXPECT_EQ(background_limits_message(1), "Background limits updated for 1 process.");
  EXPECT_EQ(background_limits_message(4), "Background limits updated for 4 processes.");
  // Zero takes the plural; only 1 is singular.
  EXPECT_EQ(background_limits_message(0), "Background limits updated for 0 processes.");
}

// GoogleTest builds a new object for each test, so logs and failure counts don't carry over.
class EngineSupportMachine : public ::testing::Test, public testing::AdaptiveMachine {};

TEST_F(EngineSupportMachine, RestoreBatchesLogWhatCameBackAndCountFailures) {
  FailureSummary summary;
  // An empty report must leave the log untouched.
  record_restore_batch(state.failures, {}, log, "why", "process priority", summary);
  EXPECT_THAT(new_entries(), IsEmpty());

  ClaimReleaseReport report;
  report.released = 1;
  // The process name is left empty on purpose: both the log and the summary then put the word
  // "process" in its place.
  report.failures.push_back({ControlError::failed("SetPriorityClass failed with error 31."), "",
                             "C:\\Apps\\x.exe", "priority class", 77});
  record_restore_batch(state.failures, report, log, "why", "process priority", summary);
  EXPECT_THAT(new_entries(),
              ElementsAre("Restore - : Restored process priority for 1 process: why.",
                          "Fail 77 process: SetPriorityClass failed with error 31."));
  EXPECT_EQ(summary.first_message,
            "Restore priority class process (77): SetPriorityClass failed with error 31.");
  EXPECT_EQ(summary.count, 1u);
  // Taking begin() is enough because this test records a failure for one path only.
  EXPECT_EQ(state.failures.begin()->second.failures, 1u);
}

TEST_F(EngineSupportMachine, SuppressionIsAnnouncedOnce) {
  // Owned by the caller and kept between calls; it remembers which paths were already announced.
  std::set<std::string> suppressed;
  // Three recorded failures reach the limit.
  for (int i = 0; i < 3; ++i)
    record_process_failure(state.failures, "C:\\Apps\\x.exe");
  EXPECT_TRUE(check_adaptive_engine_suppression(state.failures, suppressed, 7, " x.exe ",
                                                "C:\\Apps\\x.exe", log));
  // The second call still reports suppression but adds no log entry. The name is logged without
  // its surrounding spaces.
  EXPECT_TRUE(check_adaptive_engine_suppression(state.failures, suppressed, 7, " x.exe ",
                                                "C:\\Apps\\x.exe", log));
  EXPECT_THAT(suppressed, ElementsAre("C:\\Apps\\x.exe"));
  EXPECT_THAT(
      new_entries(),
      ElementsAre("Skip 7 x.exe: Stopped retrying Adaptive Engine after 3 failed attempts."));
  EXPECT_FALSE(check_adaptive_engine_suppression(state.failures, suppressed, 8, "y.exe",
                                                 "C:\\Apps\\y.exe", log));
}

TEST_F(EngineSupportMachine, CandidatesAndRecentStarts) {
  add_background(5000, "tool.exe");
  // The check below passes session 1, so this process is turned down for its session alone.
  processes.find(5000)->session = 2;
  struct Case {
    std::uint32_t pid;
    std::string name;
    bool expected;
  };
  // After the one accepted case, each row breaks a single condition: an excluded name despite
  // spaces and letter case, a blank name, pid 0, the engine's own pid, another session and a pid
  // that doesn't exist.
  for (const Case& c : std::vector<Case>{{testing::kGamePid, "game.exe", true},
                                         {testing::kGamePid, " Dwm.exe ", false},
                                         {testing::kGamePid, "  ", false},
                                         {0, "game.exe", false},
                                         {testing::kOwnPid, "quellmark.exe", false},
                                         {5000, "tool.exe", false},
                                         {9999, "gone.exe", false}}) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(is_adaptive_candidate(processes, c.pid, c.name, testing::kOwnPid, 1), c.expected);
  }

  struct Age {
    std::chrono::nanoseconds age;
    bool recent;
  };
  // Exactly 8 s still counts as recent, and one nanosecond more doesn't. A negative age, where the
  // creation lies after the present, counts as recent.
  for (const Age& a : std::vector<Age>{{0ns, true}, {8s, true}, {8s + 1ns, false}, {-5s, true}}) {
    SCOPED_TRACE(a.age.count());
    // The creation is whole FILETIME ticks; the present carries the extra nanosecond.
    processes.find(testing::kGamePid)->creation_time = filetime_of(clock.wall_now());
    // The offset adds up over the loop, but the creation time is reset to the present first, so
    // each age is measured on its own.
    clock.offset += a.age;
    EXPECT_EQ(process_started_recently(processes, testing::kGamePid, clock.wall_now()), a.recent);
  }
  EXPECT_FALSE(process_started_recently(processes, 9999, clock.wall_now()));
}

}  // namespace
}  // namespace quellmark
