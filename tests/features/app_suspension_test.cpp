// App Suspension's moves on its own state and the registry: freezes tracked through their holds,
// thaws and releases with the common failure rule, and the records of the CPU Limiter left
// alone.

#include "features/app_suspension.h"

#include <gtest/gtest.h>

#include "control/cpu_limiter_target.h"
#include "features/app_suspension_fixture.h"
#include "support/fake_duty_cycle_timer.h"

namespace quellmark {
namespace {

using namespace std::chrono_literals;
using testing::kGamePid;
using Lines = std::vector<std::string>;

constexpr std::uint32_t kChatPid = 4400;
constexpr std::uint32_t kLimitedPid = 4500;

class AppSuspensionOperations : public testing::AppSuspensionFixture, public ::testing::Test {
 protected:
  AppSuspensionOperations() {
    add_game(kGamePid);
    processes.add(kChatPid, "chat.exe", "C:\\Apps\\chat.exe");
    processes.add(kLimitedPid, "busy.exe", "C:\\Apps\\busy.exe");
  }

  // Counterpart of suspend_manually that differs in the entry's last field alone: false marks the
  // freeze as automatic, so an automatic release reaches it.
  SuspensionResult<void> suspend(std::uint32_t pid) {
    AppSuspensionScope lent = scope();
    const ProcessTarget target = target_of(pid);
    return suspend_and_track_process(
        lent, SuspensionRequest{target, 0},
        SuspendedProcessEntry{target.name, target.executable_path, clock.now(),
                              target.creation_time, false},
        true);
  }
};

AppSuspensionSettings temporary_thaw(std::uint64_t interval, std::uint64_t duration) {
  AppSuspensionSettings settings;
  settings.temporary_thaw_enabled = true;
  settings.temporary_thaw_interval_seconds = interval;
  settings.temporary_thaw_duration_seconds = duration;
  return settings;
}

TEST_F(AppSuspensionOperations, ManualSuspensionsSurviveEveryAutomaticRelease) {
  ASSERT_TRUE(suspend(kGamePid));
  ASSERT_TRUE(suspend_manually(kChatPid));
  AppSuspensionScope lent = scope();
  // The result counts failed thaws, not released processes, so 0 stands next to a game that was
  // thawed.
  EXPECT_EQ(release_automatic_suspensions(lent, "App Suspension disabled"), 0u);
  EXPECT_FALSE(frozen(kGamePid));
  EXPECT_TRUE(frozen(kChatPid));
  EXPECT_EQ(release_unmatched_suspensions(lent, {}), 0u);
  EXPECT_TRUE(frozen(kChatPid));
  EXPECT_EQ(lines(), (Lines{"Restore 4312 game.exe: App Suspension disabled"}));

  // The app becomes interactive: a manual suspension goes too.
  ASSERT_TRUE(release_interactive_app_suspension(lent, kChatPid, std::nullopt));
  EXPECT_FALSE(frozen(kChatPid));
  EXPECT_EQ(lines(), (Lines{"Restore 4400 chat.exe: released because the app became interactive"}));
}

TEST_F(AppSuspensionOperations, ReleasingAnEmptyStateLogsNothingButEmptiesTheRest) {
  state.thawed[7] = {"x.exe", "C:\\x.exe", clock.now() + 5s, ThawReason::UserInteraction};
  state.audio_wake["C:\\x.exe"] = clock.now() + 5s;
  state.network_wake["C:\\x.exe"] = {};
  AppSuspensionScope lent = scope();
  EXPECT_EQ(release_automatic_suspensions(lent, "automation disabled"), 0u);
  EXPECT_TRUE(state.thawed.empty());
  EXPECT_TRUE(state.audio_wake.empty());
  EXPECT_TRUE(state.network_wake.empty());
  EXPECT_TRUE(lines().empty());
}

TEST_F(AppSuspensionOperations, RecordingAThawKeepsTheLaterDeadline) {
  const Instant t = clock.now();
  record_thawed_process(state, paths, kGamePid, "game.exe", testing::kGameExe, t + 30s,
                        ThawReason::NetworkActivity);
  // Same path, earlier deadline: only the name and path follow.
  record_thawed_process(state, paths, kGamePid, "GAME.EXE", "C:\\Games\\GAME.exe", t + 10s,
                        ThawReason::UserInteraction);
  // The 10 s deadline loses to the 30 s one, and the reason stays with the deadline it belongs to:
  // NetworkActivity, not UserInteraction.
  EXPECT_EQ(state.thawed.at(kGamePid), (ThawedProcessEntry{"GAME.EXE", "C:\\Games\\GAME.exe",
                                                           t + 30s, ThawReason::NetworkActivity}));
  // Another path: the entry is replaced whole.
  record_thawed_process(state, paths, kGamePid, "chat.exe", "C:\\Apps\\chat.exe", t + 10s,
                        ThawReason::UserInteraction);
  // A different path under the same pid means another program, so this time the earlier deadline
  // of 10 s is taken: keeping 30 s would carry over the old app's thaw.
  EXPECT_EQ(state.thawed.at(kGamePid), (ThawedProcessEntry{"chat.exe", "C:\\Apps\\chat.exe",
                                                           t + 10s, ThawReason::UserInteraction}));
}

TEST_F(AppSuspensionOperations, UserInteractionThawsForTenSecondsAndExtendsOnlyLater) {
  ASSERT_TRUE(suspend(kGamePid));
  AppSuspensionScope lent = scope();
  state.background_since[testing::kGameExe] = clock.now();
  const AppSuspensionStatus status = thaw_on_user_interaction(lent, {kGamePid, 99});
  EXPECT_EQ(status.kind, AppSuspensionStatusKind::Active);
  EXPECT_FALSE(frozen(kGamePid));
  EXPECT_EQ(lines(),
            (Lines{"Restore 4312 game.exe: Thawed because the user interacted with the window."}));
  // The thaw also drops the background start time, so an old one can't count toward the next
  // freeze.
  EXPECT_TRUE(state.background_since.empty());
  EXPECT_EQ(state.thawed.at(kGamePid).refreeze_at, clock.now() + 10s);

  // Only thawed: the deadline moves on only when the new one is later, silently.
  state.thawed.at(kGamePid).refreeze_at = clock.now() + 60s;
  (void)thaw_on_user_interaction(lent, {kGamePid});
  EXPECT_EQ(state.thawed.at(kGamePid).refreeze_at, clock.now() + 60s);
  // Of the 60 s, 5 s remain after this step, less than the 10 s of a new interaction, so now the
  // deadline moves.
  clock.advance(55s);
  (void)thaw_on_user_interaction(lent, {kGamePid});
  EXPECT_EQ(state.thawed.at(kGamePid).refreeze_at, clock.now() + 10s);
  EXPECT_TRUE(lines().empty());

  // Thaw-all with nothing suspended does nothing, thawed entries or not.
  EXPECT_EQ(thaw_all_on_user_interaction(lent), std::nullopt);
}

// Two more instances of the same executable join the game; releasing just the one that was named
// would leave the app partly frozen.
TEST_F(AppSuspensionOperations, AnInteractiveAppIsReleasedWholeFromAnyOfItsProcesses) {
  add_game(4313);
  add_game(4314);
  struct Case {
    const char* name;
    std::uint32_t pid;
    std::optional<std::string> path;
  };
  // The first case finds the app through a tracked pid with no path given, the second through the
  // path alone, since 9999 is not tracked.
  const std::vector<Case> cases = {
      {"a held pid", 4313, std::nullopt},
      {"an untracked pid with the app's path", 9999, std::string(testing::kGameExe)}};
  for (const Case& c : cases) {
    for (std::uint32_t pid : {kGamePid, 4313u, 4314u})
      ASSERT_TRUE(suspend(pid)) << c.name;
    AppSuspensionScope lent = scope();
    ASSERT_TRUE(release_interactive_app_suspension(lent, c.pid, c.path)) << c.name;
    EXPECT_TRUE(state.suspended.empty()) << c.name;
    EXPECT_EQ(lines().size(), 3u) << c.name;
    EXPECT_TRUE(registry->lock()->records.empty()) << c.name;
  }
  AppSuspensionScope lent = scope();
  EXPECT_EQ(release_interactive_app_suspension(lent, 9999, std::nullopt), std::nullopt);
}

TEST_F(AppSuspensionOperations, TemporaryThawComesAfterWholeSecondsAndLastsAtMostAnHour) {
  AppSuspensionSettings settings = temporary_thaw(900, 20);
  ASSERT_TRUE(suspend(kGamePid));
  const Instant t = clock.now();
  AppSuspensionScope lent = scope();
  // 899.9 s counts as 899 whole seconds, short of the 900 s interval; rounding up would thaw 100
  // ms early.
  EXPECT_EQ(thaw_for_temporary_interval(lent, settings, {kGamePid}, t + 899900ms), 0u);
  EXPECT_TRUE(frozen(kGamePid));
  EXPECT_EQ(thaw_for_temporary_interval(lent, settings, {}, t + 900s), 0u);
  EXPECT_TRUE(frozen(kGamePid)) << "not eligible";
  // The thaw runs from the instant passed in, not from the clock, which has not moved: t + 900 s
  // plus the 20 s duration gives t + 920 s.
  EXPECT_EQ(thaw_for_temporary_interval(lent, settings, {kGamePid}, t + 900s), 0u);
  EXPECT_FALSE(frozen(kGamePid));
  EXPECT_EQ(state.thawed.at(kGamePid).refreeze_at, t + 920s);
  EXPECT_EQ(lines(), (Lines{"Restore 4312 game.exe: Temporary thaw interval elapsed."}));

  settings.temporary_thaw_duration_seconds = 7200;
  ASSERT_TRUE(suspend(kGamePid));
  const Instant later = clock.now() + 1000s;
  (void)thaw_for_temporary_interval(lent, settings, {kGamePid}, later);
  EXPECT_EQ(state.thawed.at(kGamePid).refreeze_at, later + 3600s);
}

TEST_F(AppSuspensionOperations, AFailedThawIsCountedOnceAndAPendingRetryNotAtAll) {
  const AppSuspensionSettings settings = temporary_thaw(1, 20);
  ASSERT_TRUE(suspend(kGamePid));
  AppSuspensionScope lent = scope();
  // Makes the unfreeze fail with code 31. The entry must then stay in `suspended`: moving it to
  // `thawed` would lose track of a process that is still frozen.
  jobs.failures["SetInformationJobObject"] = {31};
  EXPECT_EQ(thaw_for_temporary_interval(lent, settings, {kGamePid}, clock.now() + 5s), 1u);
  EXPECT_EQ(lines(), (Lines{"Fail 4312 game.exe: SetInformationJobObject freeze=false failed "
                            "with error 31."}));
  EXPECT_EQ(state.suspended.count(kGamePid), 1u) << "still frozen";
  EXPECT_TRUE(state.thawed.empty());
  // Within the record's retry delay nothing is tried, logged or counted.
  EXPECT_EQ(thaw_for_temporary_interval(lent, settings, {kGamePid}, clock.now() + 5s), 0u);
  EXPECT_TRUE(lines().empty());
  EXPECT_TRUE(frozen(kGamePid));
}

TEST_F(AppSuspensionOperations, RequestOutcomesAndDetectionStreaks) {
  // The padded path with forward slashes lands in the same entry as the plain one. Three notes,
  // two of them with an error, give the counts 3 and 2, and the first error, A, is kept over B.
  note_request_outcome(state, testing::kGameExe, std::nullopt);
  note_request_outcome(state, testing::kGameExe, "A");
  note_request_outcome(state, " C:/Games/game.exe ", "B");
  EXPECT_EQ(state.request_outcomes.at(testing::kGameExe), (RequestOutcome{"A", 3, 2}));

  EXPECT_FALSE(
      check_detection_suppressed(state, log, kAudioDetectionKey, "audio activity detection"));
  // There is no suppression at zero failures; the third one reaches the threshold. The first check
  // after that logs the Skip line, and the repeated check stays suppressed without a second line.
  for (int i = 0; i < 3; ++i)
    increment_failure_count(state.detection_failures, kAudioDetectionKey);
  EXPECT_TRUE(
      check_detection_suppressed(state, log, kAudioDetectionKey, "audio activity detection"));
  EXPECT_TRUE(
      check_detection_suppressed(state, log, kAudioDetectionKey, "audio activity detection"));
  EXPECT_EQ(lines(), (Lines{"Skip - : Stopped retrying App Suspension audio activity detection "
                            "after 3 failed attempts."}));
}

// One registry, two features: each one's release reaches only what it holds itself.
class SharedRegistry : public AppSuspensionOperations {
 protected:
  // Hands the limiter the very registry that scope() lends to App Suspension; with one each,
  // neither side could see the other's hold on a process.
  SharedRegistry() {
    limiter.suspension = registry;
    limiter.shared = std::make_shared<CpuLimiterShared>();
    limiter.wake_event = std::move(*timers.create_wake_event());
  }
  // Stops the limiter while its timers, the clock and the fakes still exist; they are destroyed
  // after this body, members first and then the bases.
  ~SharedRegistry() override { (void)stop_cpu_limiter(limiter); }

  // 30 % groups: running for the first 30 ms of every 100 ms from this update on.
  Result<void> limit(std::vector<std::uint32_t> pids) {
    // Taken before the update, so that offsets in at() count from the instant the groups are set
    // up. An empty list of pids ends the limits set earlier.
    grid_start = clock.now();
    std::vector<CpuLimiterTarget> targets;
    for (std::uint32_t pid : pids)
      targets.push_back(testing::limit_target(target_of(pid), 30));
    return update_cpu_limiter_targets(limiter, targets);
  }
  // The worker's cycle at this point of the grid.
  void at(std::chrono::milliseconds offset) {
    // Offsets count from the last limit() call, not from the previous at(): at(110ms) after
    // at(50ms) moves the clock by the remaining 60 ms. They must therefore not go backwards
    // between two updates.
    clock.advance(grid_start + offset - clock.now());
    (void)run_cpu_limiter_cycle(*limiter.shared, *registry, threads);
  }

  testing::FakeDutyCycleTimers timers{[this](std::chrono::nanoseconds by) { clock.advance(by); }};
  CpuLimiterHandle limiter;
  Instant grid_start{};
};

TEST_F(SharedRegistry, AppSuspensionsReleaseLeavesALimitedGroupCycling) {
  ASSERT_TRUE(suspend(kGamePid));
  ASSERT_TRUE(limit({kLimitedPid}));
  // 50 ms lies past the 30 ms running part, so the group is frozen; 110 ms falls 10 ms into the
  // next period, where it runs, and 150 ms is 50 ms into it, frozen again.
  at(50ms);
  ASSERT_TRUE(frozen(kLimitedPid));
  AppSuspensionScope lent = scope();
  // Only the game shows up although both processes are frozen: the limiter's record sits in the
  // same registry but belongs to no App Suspension entry.
  EXPECT_EQ(tracked_suspension_pids(lent), (std::set<std::uint32_t>{kGamePid}));

  EXPECT_EQ(release_automatic_suspensions(lent, "App Suspension disabled"), 0u);
  EXPECT_FALSE(frozen(kGamePid));
  EXPECT_TRUE(frozen(kLimitedPid)) << "mid frozen part, the limiter's group stays frozen";
  EXPECT_TRUE(registry->lock()->records.at(key(kLimitedPid)).journaled);
  EXPECT_EQ(lines(), (Lines{"Restore 4312 game.exe: App Suspension disabled"}));
  // And it keeps cycling.
  at(110ms);
  EXPECT_FALSE(frozen(kLimitedPid));
  at(150ms);
  EXPECT_TRUE(frozen(kLimitedPid));
  EXPECT_FALSE(app_suspension_in_flight(state, registry.get()));
}

TEST_F(SharedRegistry, TheLimitersReleaseLeavesAFrozenAppFrozen) {
  // The same process both frozen by App Suspension and limited.
  ASSERT_TRUE(suspend(kGamePid));
  ASSERT_TRUE(limit({kGamePid, kLimitedPid}));
  at(50ms);
  ASSERT_TRUE(frozen(kLimitedPid));
  // Updating with no targets ends the limiter's hold on both. The busy app had no other holder and
  // runs; the game keeps App Suspension's.
  ASSERT_TRUE(limit({}));
  EXPECT_TRUE(frozen(kGamePid));
  EXPECT_FALSE(frozen(kLimitedPid));
  AppSuspensionScope lent = scope();
  EXPECT_TRUE(tracked_instance_matches(lent, kGamePid, testing::kGameExe));
  EXPECT_TRUE(app_suspension_in_flight(state, registry.get()));

  // The other way round: App Suspension lets go first, the limiter still cycles it.
  ASSERT_TRUE(limit({kGamePid}));
  // The update restarted the grid, so the limiter is at offset 0, in its running part. App
  // Suspension's hold was the one keeping the game frozen, and removing it lets the game run at
  // once.
  EXPECT_EQ(resume_suspended_processes(lent, {kGamePid}, "automation disabled"), 0u);
  EXPECT_TRUE(state.suspended.empty());
  EXPECT_FALSE(frozen(kGamePid)) << "the limiter's running part";
  at(50ms);
  EXPECT_TRUE(frozen(kGamePid)) << "the limiter's frozen part";
  // With the last holder gone, the record itself must vanish, not just the freeze.
  ASSERT_TRUE(limit({}));
  EXPECT_FALSE(frozen(kGamePid));
  EXPECT_TRUE(registry->lock()->records.empty());
}

}  // namespace
}  // namespace quellmark
