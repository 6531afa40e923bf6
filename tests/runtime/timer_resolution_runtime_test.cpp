// Timer Resolution through the runner on the simulated machine: the request follows the
// foreground, its status is published only when it changes, and restore-all and the end of the
// runner state give the period back.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "runtime/runner.h"
#include "runtime/runtime_fixture.h"

namespace quellmark {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using testing::RuntimeFixture;

const std::string kGamePath = "C:\\Games\\game.exe";

Settings timer_settings() {
  Settings settings = default_settings();
  settings.general.enabled = true;
  settings.timer_resolution.enabled = true;
  // The rule's period is in units of 100 ns: 20000 / 10000 gives the 2 ms seen in the log texts
  // and in timeEndPeriod(2).
  settings.timer_resolution.rules = {TimerResolutionRule{true, kGamePath, 20000}};
  return settings;
}

class TimerResolutionRuntime : public ::testing::Test {
 protected:
  TimerResolutionRuntime() {
    fixture_.system.processes.add(200, "game.exe", kGamePath).creation_time = 11;
    // Window 1 belongs to process 200, and making it the foreground window is what lets the rule
    // for kGamePath match from the first cycle.
    fixture_.system.windows.add(1, 200);
    fixture_.system.windows.foreground = 1;
  }

  void cycle(const Settings& settings, PendingFlags flags = {}) {
    CycleInputs inputs;
    inputs.settings = std::make_shared<const Settings>(settings);
    inputs.pending = flags;
    (void)run_runner_cycle(*state_, services_, *shared_, std::move(inputs));
    // The clock moves on after the cycle, so consecutive calls run at different times, 3 s apart.
    fixture_.clock.advance(3s);
  }

  TimerResolutionStatus published_status() {
    // The status is copied into the return value while the mutex is still held, so the caller
    // compares a stable snapshot.
    std::lock_guard lock(shared_->mutex);
    return shared_->state.status->timer_resolution;
  }

  std::vector<std::string> published_reasons() {
    std::lock_guard lock(shared_->mutex);
    std::vector<std::string> reasons;
    // The reasons are copied out in log order under the lock, which lets a test match the whole
    // sequence.
    for (const ActionLogEntry& entry : *shared_->state.action_log_entries)
      reasons.push_back(entry.reason);
    return reasons;
  }

  RuntimeFixture fixture_;
  testing::RecordingWakeWords words_;
  RunnerServices services_ = fixture_.services(default_feature_passes);
  std::shared_ptr<RuntimeShared> shared_ = fixture_.shared(timer_settings(), words_);
  // Declared last, the state is destroyed first, while the fixture's fake timer still exists to
  // receive the final timeEndPeriod.
  std::unique_ptr<RunnerState> state_ =
      std::make_unique<RunnerState>(fixture_.clock.now(), default_feature_passes());
};

TEST_F(TimerResolutionRuntime, TheRequestIsPublishedOnceAndGivenBackByRestoreAll) {
  const Settings settings = timer_settings();
  cycle(settings);
  EXPECT_EQ(fixture_.timer.held(), 1);
  EXPECT_EQ(published_status().status_text, "Timer resolution request active.");
  EXPECT_EQ(published_status().current_request, 20000u);

  // The generation is taken after the first publication; if it stays equal, the following cycles
  // published no new status.
  const std::uint64_t generation = shared_->status_generation_hint.load();
  PendingFlags foreground;
  // The flag reports a foreground change although the same game is still in front, so the pass
  // reaches the same result twice and must neither publish again nor stack a second request.
  foreground.foreground_changed = true;
  cycle(settings, foreground);
  cycle(settings, foreground);
  EXPECT_EQ(shared_->status_generation_hint.load(), generation) << "the same result twice";
  EXPECT_EQ(fixture_.timer.held(), 1);

  EXPECT_EQ(restore_all(*state_, services_), std::nullopt);
  EXPECT_EQ(fixture_.timer.held(), 0);
  // The entry is read from the state's own log, because no cycle runs after restore_all in this
  // test.
  EXPECT_EQ(state_->log.entries.back().reason,
            "Released timer resolution request 2.00 ms: automation disabled.");
}

TEST_F(TimerResolutionRuntime, RestoreAllReportsAPeriodItCouldNotEndAndTheStateEndsItLast) {
  cycle(timer_settings());
  ASSERT_EQ(fixture_.timer.held(), 1);
  // Emptying the call list here makes the final comparison start at restore_all and leaves out the
  // original request.
  fixture_.timer.take_calls();
  // The pass's withdrawal and restore-all's own try both fail.
  fixture_.timer.end_results = {97, 97};
  EXPECT_EQ(restore_all(*state_, services_),
            "Timer Resolution restoration failed: timeEndPeriod failed with MMRESULT 97.");
  // The period is still counted as held after both failures, which is what obliges the state to
  // try once more when it ends.
  EXPECT_EQ(fixture_.timer.held(), 1);

  state_.reset();
  EXPECT_EQ(fixture_.timer.held(), 0);
  // Two of the timeEndPeriod calls are the failed tries inside restore_all; the third comes from
  // state_.reset() and succeeds, as the injected results are used up.
  EXPECT_THAT(fixture_.timer.take_calls(), ElementsAre("timeGetDevCaps", "timeEndPeriod(2)",
                                                       "timeEndPeriod(2)", "timeEndPeriod(2)"));
}

TEST_F(TimerResolutionRuntime, SwitchingTheFeatureOffReleasesInTheForcedCycle) {
  Settings settings = timer_settings();
  cycle(settings);
  settings.timer_resolution.enabled = false;
  // No pending flags are passed, so the changed settings by themselves must lead to the release
  // within this one cycle.
  cycle(settings);
  EXPECT_EQ(fixture_.timer.held(), 0);
  EXPECT_EQ(published_status().status_text, "Timer resolution control disabled.");
  EXPECT_THAT(
      published_reasons(),
      ElementsAre("Requested timer resolution 2.00 ms while " + kGamePath + " is foreground.",
                  "Released timer resolution request 2.00 ms: timer resolution control "
                  "disabled."));
}

}  // namespace
}  // namespace quellmark
