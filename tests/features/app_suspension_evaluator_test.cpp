// The App Suspension pass on the simulated machine: the background delay, the foreground app,
// the gates and pauses, which rows are candidates, network and audio wakes, manual requests, a
// freeze Windows refuses, a reused pid, and the registry's lock never held over a system query.

#include "features/app_suspension_evaluator.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "control/cpu_limiter_target.h"
#include "features/app_suspension_fixture.h"
#include "support/fake_duty_cycle_timer.h"

namespace quellmark {
namespace {

using namespace std::chrono_literals;
using Kind = AppSuspensionStatusKind;
using Lines = std::vector<std::string>;
using platform::TcpRow4;
using testing::kGameExe;
using testing::kGamePid;

// The pid and name are written out, so this text fits only while the fixture's game keeps pid
// 4312. Reading lines() also empties the log, and each comparison covers what was written since
// the last read.
constexpr const char* kFrozenLine = "Apply 4312 game.exe: Suspended after background delay.";

// The simulated machine is a base of its own, apart from the gtest class, so a test can also
// create further machines as plain local objects.
class AppSuspensionPass : public testing::AppSuspensionFixture, public ::testing::Test {
 protected:
  AppSuspensionPass() { add_game(kGamePid); }
};

TEST_F(AppSuspensionPass, TheBackgroundDelayRunsForTheAppAndRestartsInTheForeground) {
  // The call at 0 s starts the wait. At 299 s the game is still running, and the evaluation with
  // its window in front, at that same time, clears the wait.
  const AppSuspensionSettings settings = testing::suspension_settings(300);
  AppSuspensionStatus status = evaluate(settings);
  EXPECT_EQ(status.waiting_paths, (std::vector<std::string>{kGameExe}));
  EXPECT_EQ(status.kind, Kind::Active);
  clock.advance(299s);
  (void)evaluate(settings);
  EXPECT_FALSE(frozen(kGamePid));
  // One call with the game in front, and the wait starts over.
  windows.add(2, kGamePid);
  windows.foreground = 2;
  status = evaluate(settings);
  EXPECT_TRUE(status.waiting_paths.empty());
  EXPECT_EQ(status.matched_paths, (std::vector<std::string>{kGameExe}));
  windows.foreground = 1;
  // The new wait starts with the first call that sees the game in the background, at 300 s. At 599
  // s it has waited 299 s and still runs; at 600 s the full 300 s are reached. Had the old wait
  // gone on, the game would have been frozen at 300 s.
  clock.advance(1s);
  (void)evaluate(settings);
  clock.advance(299s);
  (void)evaluate(settings);
  EXPECT_FALSE(frozen(kGamePid));
  clock.advance(1s);
  status = evaluate(settings);
  EXPECT_TRUE(frozen(kGamePid));
  // A single line for the whole run: the calls that merely wait write nothing to the log.
  EXPECT_EQ(lines(), (Lines{kFrozenLine}));
  EXPECT_TRUE(status.waiting_paths.empty());
  EXPECT_EQ(status.suspended_pids, (std::vector<std::uint32_t>{kGamePid}));
}

TEST_F(AppSuspensionPass, EveryProcessOfTheForegroundAppIsLeftAloneAndItsHoldsGo) {
  // A second process of the same executable. The chat process has no rule, so it can be frozen
  // only by hand.
  add_game(4313);
  processes.add(4400, "chat.exe", "C:\\Apps\\chat.exe");
  // Without an argument the settings carry no background delay, and the first evaluation freezes
  // both game processes at once.
  AppSuspensionSettings settings = testing::suspension_settings();
  (void)evaluate(settings);
  ASSERT_TRUE(frozen(kGamePid));
  ASSERT_TRUE(frozen(4313));
  ASSERT_TRUE(suspend_manually(4400));
  (void)lines();

  windows.add(2, kGamePid);
  // The window belongs to pid 4312 alone, but the foreground app is taken by its path, so pid 4313
  // is released with it.
  windows.foreground = 2;
  const AppSuspensionStatus status = evaluate(settings);
  EXPECT_FALSE(frozen(kGamePid));
  EXPECT_FALSE(frozen(4313));
  EXPECT_TRUE(frozen(4400)) << "the manual suspension stays";
  EXPECT_EQ(lines(),
            (Lines{"Restore 4312 game.exe: process no longer matches an App Suspension rule",
                   "Restore 4313 game.exe: process no longer matches an App Suspension rule"}));
  // The status lists everything still held, whether it was frozen by a rule or by hand.
  EXPECT_EQ(status.suspended_pids, (std::vector<std::uint32_t>{4400}));
}

// A gate that is off means that no rule applies any more, so automatic freezes are undone. An
// unknown foreground is only a pause: nothing new is decided and existing freezes stay. Manual
// suspensions outlast all of these.
TEST_F(AppSuspensionPass, TheGatesReleaseAutomaticFreezesAndThePausesKeepThem) {
  processes.add(4400, "chat.exe", "C:\\Apps\\chat.exe");
  struct Case {
    const char* name;
    // A case can alter the settings or the automation flag passed to the evaluation. The
    // foreground case captures the fixture instead, since the window is part of the machine.
    std::function<void(AppSuspensionSettings&, bool& automation)> change;
    Kind kind;
    // With automation or the feature off the status reports disabled; with no usable rule or an
    // unknown foreground the feature still counts as enabled.
    bool enabled;
    bool released;
  };
  // A rule with a relative path such as "game.exe" cannot identify an executable, so it is treated
  // like having no rules at all.
  const std::vector<Case> cases = {
      {"automation off", [](auto&, bool& automation) { automation = false; },
       Kind::AutomationDisabled, false, true},
      {"feature off", [](AppSuspensionSettings& s, bool&) { s.enabled = false; }, Kind::Disabled,
       false, true},
      {"rules disabled",
       [](AppSuspensionSettings& s, bool&) { s.suspendable_apps[0].enabled = false; },
       Kind::NoRules, true, true},
      {"relative rule",
       [](AppSuspensionSettings& s, bool&) { s.suspendable_apps[0].executable_path = "game.exe"; },
       Kind::NoRules, true, true},
      {"foreground unknown", [this](auto&, bool&) { windows.foreground.reset(); },
       Kind::ForegroundUnknown, true, false},
  };
  for (const Case& c : cases) {
    // All cases share one machine. Setting the foreground again and evaluating with plain settings
    // freezes the game anew, so no case depends on what the one before it left behind.
    windows.foreground = 1;
    (void)evaluate(testing::suspension_settings());
    ASSERT_TRUE(frozen(kGamePid)) << c.name;
    // From the second case on, pid 4400 is already frozen, and asking for it again must still
    // succeed.
    ASSERT_TRUE(suspend_manually(4400)) << c.name;
    AppSuspensionSettings settings = testing::suspension_settings();
    bool automation = true;
    c.change(settings, automation);
    const AppSuspensionStatus status = evaluate(settings, std::nullopt, automation);
    EXPECT_EQ(status.kind, c.kind) << c.name;
    EXPECT_EQ(status.enabled, c.enabled) << c.name;
    EXPECT_EQ(status.paused, c.kind == Kind::ForegroundUnknown) << c.name;
    EXPECT_EQ(frozen(kGamePid), !c.released) << c.name;
    EXPECT_TRUE(frozen(4400)) << c.name;
    EXPECT_TRUE(status.waiting_paths.empty()) << c.name;
  }
}

TEST_F(AppSuspensionPass, OnlyInteractiveProcessesOfTheUsersSessionAreCandidates) {
  struct Case {
    const char* name;
    std::function<void(testing::FakeProcess&)> change;
    bool cross_session;
    bool candidate;
  };
  // The first three cases allow other sessions, so their refusal can only come from session 0, the
  // account or the critical flag. The next two differ in the switch alone.
  const std::vector<Case> cases = {
      {"session 0", [](testing::FakeProcess& p) { p.session = 0; }, true, false},
      {"service account",
       [](testing::FakeProcess& p) { p.account = platform::WellKnownAccount::NetworkService; },
       true, false},
      {"critical", [](testing::FakeProcess& p) { p.critical = true; }, true, false},
      {"another session, allowed", [](testing::FakeProcess& p) { p.session = 2; }, true, true},
      {"another session, refused", [](testing::FakeProcess& p) { p.session = 2; }, false, false},
      {"the user's own session", [](testing::FakeProcess&) {}, false, true},
  };
  for (const Case& c : cases) {
    // Ending the process and adding it again restores its default attributes, so a change made by
    // one case does not reach the next. The state is reset for the same reason.
    processes.exit(kGamePid);
    c.change(add_game(kGamePid));
    state = AppSuspensionState{};
    const AppSuspensionStatus status =
        evaluate(testing::suspension_settings(300), std::nullopt, true, c.cross_session);
    EXPECT_EQ(!status.waiting_paths.empty(), c.candidate) << c.name;
  }
}

// A network-wake game frozen in the first call; its one connection's counters then move.
class NetworkWake : public AppSuspensionPass {
 protected:
  // Both the section switch and the rule's own flag have to be on before the game's connections
  // are sampled, so the helper sets the two together.
  AppSuspensionSettings network_settings(std::uint64_t download, std::uint64_t upload) {
    AppSuspensionSettings settings = testing::suspension_settings();
    settings.network_wake_enabled = true;
    settings.suspendable_apps[0].network_wake_enabled = true;
    settings.suspendable_apps[0].network_download_threshold_bytes = download;
    settings.suspendable_apps[0].network_upload_threshold_bytes = upload;
    return settings;
  }
  // Equal arguments give equal rows, so counters set through one call belong to the connection put
  // in the table by another. A different local port makes it a new connection.
  TcpRow4 connection(std::uint32_t local_port = 50000) {
    return TcpRow4{5, 0x0100007F, local_port, 0x0200000A, 443, kGamePid};
  }
};

TEST_F(NetworkWake, ThresholdsJudgeOneConnectionsGrowthBetweenTwoSamples) {
  struct Case {
    const char* name;
    std::uint64_t download, upload;
    platform::TcpDataCounters growth;
    bool wakes;
  };
  // The limits are inclusive: 999 bytes against 1000 leave the game frozen and 1000 wake it. With
  // one limit set, traffic in the other direction does not count, however large.
  const std::vector<Case> cases = {
      {"0/0, one byte in", 0, 0, {1, 0}, true},
      {"0/0, nothing", 0, 0, {0, 0}, false},
      {"1000 down, 999 in", 1000, 0, {999, 0}, false},
      {"1000 down, 1000 in", 1000, 0, {1000, 0}, true},
      {"1000 down, only sent", 1000, 0, {0, 5000}, false},
      {"1000 up, only received", 0, 1000, {5000, 0}, false},
      {"1000 up, 1000 out", 0, 1000, {0, 1000}, true},
  };
  for (const Case& c : cases) {
    // Each case gets a fresh machine, so samples and wake windows from an earlier case cannot
    // affect it. The outer fixture only lends its helper functions here.
    testing::AppSuspensionFixture machine;
    machine.add_game(kGamePid);
    const AppSuspensionSettings settings = network_settings(c.download, c.upload);
    machine.tables.tcp4 = {connection()};
    // The first call freezes the game and also keeps a sample at 100/100, since the second call
    // can already measure growth against it.
    machine.tables.set_counters(connection(), {100, 100});
    (void)machine.evaluate(settings);
    ASSERT_TRUE(machine.frozen(kGamePid)) << c.name;
    machine.clock.advance(3s);
    // The old totals stay in the sum, so the difference between the two samples is exactly the
    // growth the case names.
    machine.tables.set_counters(connection(), {100 + c.growth.bytes_in, 100 + c.growth.bytes_out});
    const AppSuspensionStatus status = machine.evaluate(settings);
    EXPECT_EQ(!machine.frozen(kGamePid), c.wakes) << c.name;
    EXPECT_EQ(status.network_thawed_count, c.wakes ? 1u : 0u) << c.name;
  }
}

TEST_F(NetworkWake, TheFirstSampleAndNewConnectionsNeverCount) {
  const AppSuspensionSettings settings = network_settings(0, 0);
  tables.tcp4 = {connection()};
  // A gigabyte in each direction must not wake the game: totals gathered before detection started
  // say nothing about present traffic.
  tables.set_counters(connection(), {1u << 30, 1u << 30});
  (void)evaluate(settings);
  EXPECT_TRUE(frozen(kGamePid)) << "no earlier sample to compare with";
  // Traffic only on a connection opened since: nothing to compare it with either.
  tables.tcp4 = {connection(50001)};
  tables.set_counters(connection(50001), {5000, 5000});
  clock.advance(3s);
  (void)evaluate(settings);
  EXPECT_TRUE(frozen(kGamePid));
  // Port 50001 is now in both samples, and its growth from 5000 to 6000 received is the first that
  // can be measured.
  tables.set_counters(connection(50001), {6000, 5000});
  clock.advance(3s);
  (void)evaluate(settings);
  EXPECT_FALSE(frozen(kGamePid));
  EXPECT_EQ(lines(), (Lines{kFrozenLine, "Restore 4312 game.exe: Resumed: network activity."}));

  // A failing table read is one Fail without a process, and the earlier sample stays.
  tables.scripted[platform::ConnectionTableKind::Tcp4].push_back(
      {platform::ConnectionTableError::Step::Size, 5});
  clock.advance(3s);
  const AppSuspensionStatus failed = evaluate(settings);
  // The table error shows up in the status as one failure and does not abort the evaluation.
  EXPECT_EQ(failed.failed_count, 1u);
  EXPECT_EQ(failed.last_error,
            "Network intent detection failed to size IP Helper table with error 5.");
  // Were the samples cleared on an error, the next successful read would count as a first sample
  // and the traffic in between would go unnoticed.
  EXPECT_FALSE(state.network_samples.empty());
}

TEST_F(AppSuspensionPass, SoundKeepsTheAppAwakeUntilItsWindowCloses) {
  AppSuspensionSettings settings = testing::suspension_settings();
  settings.audio_wake_enabled = true;
  // There is no background delay in these settings, so the audio window alone decides how long the
  // game runs after the sound stops.
  settings.audio_wake_duration_seconds = 10;
  settings.suspendable_apps[0].audio_wake_enabled = true;
  (void)evaluate(settings);
  ASSERT_TRUE(frozen(kGamePid));
  audio.devices = {{platform::AudioSessionInfo{true, false, kGamePid}}};
  clock.advance(3s);
  // This evaluation finds the playing session and opens the window for ten seconds from now, so
  // the game is thawed in the same call.
  AppSuspensionStatus status = evaluate(settings);
  EXPECT_FALSE(frozen(kGamePid));
  EXPECT_EQ(status.audio_thawed_paths, (std::vector<std::string>{kGameExe}));
  // The sound stops: thawed until ten seconds after the last detection.
  audio.devices.clear();
  clock.advance(9s);
  (void)evaluate(settings);
  EXPECT_FALSE(frozen(kGamePid));
  // Nine seconds after the detection the window is open; at ten it has ended, and the same call
  // freezes the game again, hence the second frozen line below.
  clock.advance(1s);
  (void)evaluate(settings);
  EXPECT_TRUE(frozen(kGamePid));
  EXPECT_EQ(lines(),
            (Lines{kFrozenLine, "Restore 4312 game.exe: Resumed: audio activity.", kFrozenLine}));
}

TEST_F(AppSuspensionPass, AFreezeWindowsRefusesEndsTheCallAndLatches) {
  add_game(4313);
  add_game(4314);
  // The results are used up in order: 0 lets the freeze of pid 4312 succeed, 87 makes the one for
  // pid 4313 fail. The refusal thus comes when one process is already frozen and has to be
  // released again.
  jobs.failures["SetInformationJobObject"] = {0, 87};
  AppSuspensionStatus status = evaluate(testing::suspension_settings());
  EXPECT_EQ(status.kind, Kind::Unavailable);
  EXPECT_TRUE(status.unsupported);
  EXPECT_TRUE(state.freeze_unsupported);
  EXPECT_FALSE(frozen(kGamePid)) << "released with the rest";
  EXPECT_EQ(jobs.jobs.count(job_name(4314)), 0u) << "the candidate after it is not visited";
  // The order is part of the check: the first freeze, the refusal, and only then the release of
  // what had been frozen before it.
  EXPECT_EQ(lines(),
            (Lines{kFrozenLine, "Skip 4313 game.exe: Windows does not support Job Object freeze.",
                   "Restore 4312 game.exe: Job Object freeze unsupported"}));
  EXPECT_EQ(app_suspension_status_text(status),
            "App Suspension unavailable: Windows Job Object freeze is not supported on this "
            "system.");
  // The latch holds over to the next call, which reports unavailable again but tries no freeze and
  // so adds no line to the log.
  status = evaluate(testing::suspension_settings());
  EXPECT_EQ(status.kind, Kind::Unavailable);
  EXPECT_TRUE(lines().empty());
  EXPECT_TRUE(registry->lock()->records.empty());
}

TEST_F(AppSuspensionPass, ManualRequestsRecordTheirOutcome) {
  const std::string game = kGameExe;
  // The long delay keeps the rule itself from freezing the game during this test, so a freeze here
  // can only come from a request.
  AppSuspensionSettings settings = testing::suspension_settings(300);
  settings.audio_wake_enabled = true;
  settings.suspendable_apps[0].audio_wake_enabled = true;
  (void)evaluate(settings, std::string("C:\\Apps\\absent.exe"));
  // A request for an executable that is not running still leaves an outcome, with zero processes,
  // so whoever asked can tell that nothing was found.
  EXPECT_EQ(state.request_outcomes.at("C:\\Apps\\absent.exe").processes, 0u);

  // An open wake window keeps the game running; a request freezes it at once all the same,
  // despite the delay, and drops the window.
  state.audio_wake[game] = clock.now() + 60s;
  (void)evaluate(settings);
  EXPECT_FALSE(frozen(kGamePid));
  // The request has to drop the window as well as freeze the game; a window left open would have
  // the next evaluation thaw it again.
  AppSuspensionStatus status = evaluate(settings, game);
  EXPECT_TRUE(frozen(kGamePid));
  EXPECT_EQ(state.request_outcomes.at(game), (RequestOutcome{std::nullopt, 1, 0}));
  EXPECT_TRUE(state.audio_wake.empty());
  EXPECT_EQ(lines(), (Lines{"Apply 4312 game.exe: Suspended manually."}));
  // Already frozen: done, without an error.
  (void)evaluate(settings, game);
  EXPECT_EQ(state.request_outcomes.at(game), (RequestOutcome{std::nullopt, 1, 0}));
  // Sound again: the next call thaws it.
  audio.devices = {{platform::AudioSessionInfo{true, false, kGamePid}}};
  (void)evaluate(settings);
  // A manual freeze does not shut out the wakes: with sound playing, the game is thawed like one
  // frozen by its rule.
  EXPECT_FALSE(frozen(kGamePid));
  EXPECT_EQ(lines(), (Lines{"Restore 4312 game.exe: Resumed: audio activity."}));
  audio.devices.clear();

  // A suppressed executable.
  state = AppSuspensionState{};
  (void)release_all_suspensions(*registry->lock());
  (void)mark_process_suppressed(state.failure_counts, game);
  // The suppression was set after the state was reset, since the failure counts are part of that
  // state. A request does not override it: the outcome carries the error and the process counts as
  // skipped.
  status = evaluate(settings, game);
  EXPECT_FALSE(frozen(kGamePid));
  EXPECT_EQ(state.request_outcomes.at(game).error,
            "The process is excluded after repeated suspension failures.");
  EXPECT_EQ(status.skipped_count, 1u);
}

TEST_F(AppSuspensionPass, RepeatedFailuresSuppressTheExecutableOnce) {
  const AppSuspensionSettings settings = testing::suspension_settings();
  for (int call = 0; call < 3; ++call) {
    // The failure is set again in each round, because one entry covers a single call. After the
    // third round nothing is left to fail.
    jobs.failures["CreateJobObjectW"] = {8};
    const AppSuspensionStatus status = evaluate(settings);
    EXPECT_EQ(status.failed_count, 1u);
    EXPECT_EQ(status.last_error, "CreateJobObjectW failed with error 8.");
    clock.advance(3s);
  }
  (void)lines();
  // In the fourth call creating the job would succeed, but three failures are on record, so the
  // game is skipped. This call alone reports the executable as suppressed and writes the line; the
  // fifth merely counts a skip.
  AppSuspensionStatus status = evaluate(settings);
  EXPECT_EQ(status.suppressed_executables, (std::vector<std::string>{kGameExe}));
  EXPECT_EQ(
      lines(),
      (Lines{"Skip 4312 game.exe: Stopped retrying App Suspension after 3 failed attempts."}));
  status = evaluate(settings);
  EXPECT_TRUE(status.suppressed_executables.empty());
  EXPECT_EQ(status.skipped_count, 1u);
  EXPECT_FALSE(frozen(kGamePid));
}

TEST_F(AppSuspensionPass, AReusedPidIsReleasedAndMetAsANewProcess) {
  const AppSuspensionSettings settings = testing::suspension_settings(300);
  ASSERT_TRUE(suspend_manually(kGamePid));
  // Taken while the first process still exists, so that its job can be looked up after the pid has
  // passed to another one.
  const std::string old_job = job_name(kGamePid);
  processes.exit(kGamePid);
  // Pid and path stay the same and only the creation time differs, so nothing else can show that
  // this is another process.
  add_game(kGamePid).creation_time += 77;
  (void)evaluate(settings);
  // The old job is thawed and its record dropped, so the manual suspension does not carry over.
  // The new process is an ordinary candidate and starts its own 300 s wait.
  EXPECT_FALSE(jobs.frozen(old_job));
  EXPECT_TRUE(state.suspended.empty());
  EXPECT_EQ(state.background_since.count(kGameExe), 1u) << "the new process waits afresh";
  EXPECT_TRUE(registry->lock()->records.empty());
}

// The registry's lock covers only its own calls: the window, process, table and audio reads all
// run outside it, so a limited group due to thaw during a slow audio query thaws on time.
TEST_F(AppSuspensionPass, SystemQueriesRunOutsideTheRegistrysLock) {
  // The limiter's worker runs beside the test thread, so the counter is atomic. Violations are
  // counted in the hooks and checked once at the end.
  std::atomic<int> queries_under_lock{0};
  const auto check = [&] {
    if (registry->held_by_current_thread()) ++queries_under_lock;
  };
  // Of the process calls, the walk over all processes is the one checked here; the others pass
  // uncounted.
  processes.before_call = [&](const std::string& call, std::uint32_t) {
    if (call == "walk_processes") check();
  };
  tables.before_table_call = [&](platform::ConnectionTableKind) { check(); };

  constexpr std::uint32_t kBusy = 4600;
  processes.add(kBusy, "busy.exe", "C:\\Apps\\busy.exe");
  // Firing a timer moves the simulated clock by the length of the wait, so the limiter and the
  // evaluation see the same time.
  testing::FakeDutyCycleTimers timers{[this](std::chrono::nanoseconds by) { clock.advance(by); }};
  CpuLimiterMachine machine{threads, timers};
  auto started = start_cpu_limiter(registry, machine);
  ASSERT_TRUE(started);
  CpuLimiterHandle& limiter = *started;
  // A limit of 30 lets the process run for 30 ms and keeps it frozen until 100 ms have passed.
  ASSERT_TRUE(update_cpu_limiter_targets(limiter, {testing::limit_target(target_of(kBusy), 30)}));
  // The worker must have reached its wait before the timer is fired. Waiting for the third wait
  // afterwards shows that the switch is complete, so the check that follows does not race with it.
  ASSERT_TRUE(timers.wait_for_waits(2));
  timers.fire();  // 30 ms on: the frozen part
  ASSERT_TRUE(timers.wait_for_waits(3));
  ASSERT_TRUE(frozen(kBusy));

  // The audio query blocks until the worker's next switch has thawed the group.
  class SlowAudio final : public platform::AudioSessions {
   public:
    explicit SlowAudio(std::function<void()> during) : during_(std::move(during)) {}
    // The callback runs inside the query, while the evaluation is waiting for its answer. The
    // empty result means that no app is playing, so the query itself wakes nothing.
    Result<platform::AudioDeviceSessions, platform::AudioSetupFailure> render_sessions() override {
      during_();
      return platform::AudioDeviceSessions{};
    }

   private:
    std::function<void()> during_;
  };
  bool thawed_on_time = false;
  SlowAudio slow([&] {
    check();
    timers.fire();  // 100 ms: the running part
    // The worker needs the registry to thaw the group. If the evaluation held the lock here, the
    // worker would be stuck until the query returned, and the loop would give up after a thousand
    // rounds of at least 1 ms.
    for (int i = 0; i < 1000 && !thawed_on_time; ++i) {
      thawed_on_time = !frozen(kBusy);
      std::this_thread::sleep_for(1ms);
    }
  });
  env.audio = &slow;
  AppSuspensionSettings settings = testing::suspension_settings();
  // Both wakes are switched on so that the same evaluation reads the connection tables and asks
  // for audio sessions once the game is frozen.
  settings.audio_wake_enabled = true;
  settings.network_wake_enabled = true;
  settings.suspendable_apps[0].audio_wake_enabled = true;
  settings.suspendable_apps[0].network_wake_enabled = true;
  (void)evaluate(settings);
  // The flag is set only inside the audio query, so this fails too if the query was never made.
  EXPECT_TRUE(thawed_on_time);
  EXPECT_TRUE(frozen(kGamePid));
  EXPECT_EQ(queries_under_lock.load(), 0);
  // The worker uses the timers and the machine, which are locals of this test, so it has to be
  // stopped before they go out of scope.
  ASSERT_TRUE(stop_cpu_limiter(limiter));
}

}  // namespace
}  // namespace quellmark
