// The CPU Limiter pass on the simulated machine: which processes it limits, to which share, what
// it skips, and its Apply and Restore lines. The control's table is stepped by hand (no worker
// thread) except where the worker's start itself is the point.

#include "features/cpu_limiter_pass.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "control/suspension_fixture.h"
#include "features/pass_test_support.h"
#include "support/fake_duty_cycle_timer.h"

namespace quellmark {
namespace {

using namespace std::chrono_literals;
using Lines = std::vector<std::string>;

constexpr std::uint32_t kBrowser = 500;
constexpr std::uint32_t kGame = 4312;
constexpr std::uint32_t kSecondGame = 4313;
constexpr const char* kGamePath = "C:\\Games\\game.exe";

CpuLimiterRule game_rule(TriState mode = TriState::Default, std::uint8_t percent = 50) {
  CpuLimiterRule rule;
  rule.enabled = true;
  rule.executable_path = kGamePath;
  rule.focus_mode = mode;
  rule.visible_window_mode = mode;
  rule.background_mode = mode;
  rule.focus_allowed_cpu_time_percent = percent;
  rule.visible_window_allowed_cpu_time_percent = percent;
  rule.background_allowed_cpu_time_percent = percent;
  return rule;
}

Settings limiter_settings(std::vector<CpuLimiterRule> rules = {game_rule()}) {
  Settings settings = default_settings();
  settings.general.enabled = true;
  settings.cpu_limiter.enabled = true;
  settings.cpu_limiter.rules = std::move(rules);
  return settings;
}

TEST(CpuLimiterErrors, WhatCountsAndWhatIsARefusalLooksIntoBothSidesOfARollback) {
  using PE = ProcessControlError;
  const CpuLimiterError retry{SuspensionError::repeated("earlier")};
  const CpuLimiterError exited{ControlError::process_exited()};
  const CpuLimiterError thread_gone{PE{PE::ThreadExited{7}}};
  const CpuLimiterError thread_denied{PE{PE::AccessDenied{7}}};
  const CpuLimiterError journal{ControlError::journal("Recovery transport stopped.")};
  struct Case {
    const char* name;
    CpuLimiterError error;
    bool counts;
    bool denied;
    bool toward_limit;
  };
  const std::vector<Case> cases = {
      {"retry pending", retry, false, false, false},
      {"job refused", CpuLimiterError{SuspensionError::access_denied()}, true, true, true},
      {"process exited", exited, false, false, false},
      {"open refused", CpuLimiterError{ControlError::access_denied()}, true, true, true},
      {"thread exited", thread_gone, false, false, false},
      {"thread refused", thread_denied, true, true, true},
      {"message", CpuLimiterError::text("Thread suspend count cannot exceed 65535."), true, false,
       true},
      {"exited, then a message",
       CpuLimiterError::rollback_failed(thread_gone, CpuLimiterError::text("x")), true, false,
       true},
      {"exited, then refused", CpuLimiterError::rollback_failed(exited, thread_denied), true, true,
       true},
      {"exited, then retry", CpuLimiterError::rollback_failed(exited, retry), false, false, false},
      {"journal", journal, true, false, false},
      {"job journal", CpuLimiterError{SuspensionError::journal("x")}, true, false, false},
      {"journal, then exited", CpuLimiterError::rollback_failed(journal, thread_gone), true, false,
       false},
      {"journal, then refused", CpuLimiterError::rollback_failed(journal, thread_denied), true,
       true, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cpu_limiter_error_counts_as_failure(c.error), c.counts) << c.name;
    EXPECT_EQ(cpu_limiter_error_is_access_denied(c.error), c.denied) << c.name;
    EXPECT_EQ(cpu_limiter_error_counts_toward_limit(c.error), c.toward_limit) << c.name;
  }
}

class CpuLimiterPass : public testing::SuspensionFixture, public ::testing::Test {
 protected:
  CpuLimiterPass() {
    processes.add(kBrowser, "browser.exe", "C:\\Apps\\browser.exe");
    add_game(kGame);
    add_game(kSecondGame);
    windows.add(1, kBrowser);
    windows.add(2, kGame);
    windows.foreground = 1;
    registry = std::make_shared<SharedSuspensionRegistry>(context_of());
  }
  ~CpuLimiterPass() override {
    if (handle) (void)stop_cpu_limiter(*handle);
  }

  // A handle over this test's registry without a worker thread: the test steps the table.
  void hand_stepped_handle() {
    CpuLimiterHandle made;
    made.suspension = registry;
    made.shared = std::make_shared<CpuLimiterShared>();
    made.wake_event = std::move(*timers.create_wake_event());
    handle.emplace(std::move(made));
  }

  CpuLimiterStatus run(const Settings& settings) {
    RuntimeObservations observations(system_observation_providers(processes, windows));
    return evaluate_cpu_limiter(env, state, CpuLimiterSlot{handle, registry}, log, settings,
                                observations);
  }
  // Past a 50 % running part, into the frozen one.
  void step_worker() {
    clock.advance(60ms);
    (void)run_cpu_limiter_cycle(*handle->shared, *registry, threads);
  }

  // Pid -> percent of the control's table.
  std::map<std::uint32_t, int> limited() {
    std::map<std::uint32_t, int> table;
    for (const auto& [key, entry] : handle->shared->targets)
      if (!entry.released) table[key.process_id] = entry.target.allowed_cpu_time_percent;
    return table;
  }
  Lines lines() {
    Lines texts;
    for (const ActionLogEntry& entry : fresh.take(log))
      texts.push_back(testing::describe_entry(entry, false));
    return texts;
  }

  testing::FakeWindowQueries windows;
  testing::FakeDutyCycleTimers timers{[this](std::chrono::nanoseconds by) { clock.advance(by); }};
  CpuLimiterMachine machine{threads, timers};
  PassEnvironment env{.control = context, .clock = clock, .cpu_limiter = &machine};
  std::shared_ptr<SharedSuspensionRegistry> registry;
  std::optional<CpuLimiterHandle> handle;
  CpuLimiterPassState state;
  ActionLog log{clock};
  testing::NewEntries fresh;
};

TEST_F(CpuLimiterPass, DefaultsLimitTheBackgroundAppWithoutAskingForWindows) {
  hand_stepped_handle();
  windows.enumeration_fails = true;  // visible and background limits are equal: not needed
  CpuLimiterStatus status = run(limiter_settings());
  EXPECT_EQ(status.status_text, "CPU Limiter active.");
  EXPECT_EQ(limited(), (std::map<std::uint32_t, int>{{kGame, 50}, {kSecondGame, 50}}));
  const std::string applied = ": Set the managed app group's Allowed CPU Time target to 50%.";
  EXPECT_EQ(lines(), (Lines{"Apply 4312 game.exe" + applied, "Apply 4313 game.exe" + applied}));
  EXPECT_EQ(status.limited_paths, (std::vector<std::string>{kGamePath, kGamePath}));
  EXPECT_EQ(status.limited_processes, 2u);
  EXPECT_EQ(status.tracked_processes, 2u);

  // The same cycle again is silent.
  EXPECT_EQ(run(limiter_settings()), status);
  EXPECT_TRUE(lines().empty());

  // The game comes to the front: every process of its executable runs unlimited.
  windows.foreground = 2;
  status = run(limiter_settings());
  EXPECT_TRUE(limited().empty());
  EXPECT_EQ(lines(), (Lines{"Restore 4312 game.exe: Released the CPU Limiter duty cycle.",
                            "Restore 4313 game.exe: Released the CPU Limiter duty cycle."}));
  EXPECT_TRUE(status.limited_paths.empty());
}

// A rule's executable takes the visible-window share once any of its processes owns a visible
// window, the focus share in front, and the background share otherwise.
TEST_F(CpuLimiterPass, EveryInstanceOfTheExecutableTakesItsTiersShare) {
  hand_stepped_handle();
  CpuLimiterRule split = game_rule(TriState::Enabled);
  split.focus_allowed_cpu_time_percent = 90;
  split.visible_window_allowed_cpu_time_percent = 70;
  split.background_allowed_cpu_time_percent = 30;
  struct Case {
    const char* name;
    std::optional<platform::WindowId> foreground;
    bool game_window_visible;
    int percent;
  };
  const std::vector<Case> cases = {
      {"one instance owns a visible window", 1, true, 70},
      {"no visible window", 1, false, 30},
      {"in front", 2, true, 90},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    windows.foreground = c.foreground;
    for (testing::FakeWindow& window : windows.windows)
      if (window.pid == kGame) window.visible = c.game_window_visible;
    EXPECT_EQ(run(limiter_settings({split})).status_text, "CPU Limiter active.");
    EXPECT_EQ(limited(), (std::map<std::uint32_t, int>{{kGame, c.percent}, {kSecondGame, c.percent}}));
  }
}

TEST_F(CpuLimiterPass, ProcessesTheLimiterMustNotTouchAreSkipped) {
  hand_stepped_handle();
  // The gate's refusals say why, once for the instance; the limiter's own rules skip quietly.
  const std::string critical = "Critical or unverifiable processes cannot be modified.";
  const std::string shielded = "Windows protected processes cannot be modified.";
  struct Case {
    const char* name;
    std::function<void(testing::FakeProcess&)> change;
    bool cross_session = true;
    std::optional<std::string> refusal = std::nullopt;
  };
  const std::vector<Case> cases = {
      {"session 0", [](testing::FakeProcess& p) { p.session = 0; }},
      {"service account",
       [](testing::FakeProcess& p) { p.account = platform::WellKnownAccount::LocalService; }},
      {"critical", [](testing::FakeProcess& p) { p.critical = true; }, true, critical},
      {"protected", [](testing::FakeProcess& p) { p.protection_level = 0; }, true, shielded},
      {"critical unknown", [](testing::FakeProcess& p) { p.critical = std::nullopt; }, true,
       critical},
      {"another session", [](testing::FakeProcess& p) { p.session = 2; }, false},
      {"freeze-protected host",
       [](testing::FakeProcess& p) {
         p.exe_file = "dllhost.exe";
         p.image_path = testing::native_path(kGamePath);
       }},
  };
  processes.exit(kSecondGame);
  std::uint64_t started = 100;
  for (const Case& c : cases) {
    // Past the log's window for repeated skips, so each case's first line is its own.
    clock.advance(std::chrono::milliseconds(kActionLogSkipRepeatWindowMs + 1));
    processes.exit(kGame);
    testing::FakeProcess& game = add_game(kGame);
    game.creation_time = ++started;
    c.change(game);
    Settings settings = limiter_settings();
    settings.general.allow_cross_session_process_control = c.cross_session;
    for (int round = 0; round < 2; ++round) {
      const CpuLimiterStatus status = run(settings);
      EXPECT_EQ(status.status_text, "CPU Limiter active.") << c.name;
      EXPECT_EQ(status.skipped_processes, 1u) << c.name;
      EXPECT_EQ(status.refusal, c.refusal) << c.name;
      EXPECT_TRUE(limited().empty()) << c.name;
      if (c.refusal && round == 0) {
        EXPECT_EQ(lines(), Lines{"Skip 4312 game.exe: " + *c.refusal}) << c.name;
        ASSERT_EQ(status.refused_paths.size(), 1u) << c.name;
        EXPECT_EQ(status.refused_paths[0].reason, *c.refusal) << c.name;
      } else {
        EXPECT_TRUE(lines().empty()) << c.name;
      }
    }
  }
}

TEST_F(CpuLimiterPass, UnusableRulesPauseAndClearTheCounts) {
  hand_stepped_handle();
  CpuLimiterRule relative = game_rule();
  relative.executable_path = "game.exe";
  CpuLimiterRule zero = game_rule();
  zero.background_allowed_cpu_time_percent = 0;
  CpuLimiterRule disabled = game_rule();
  disabled.enabled = false;
  state.failures["C:\\Games\\game.exe"] = {false, 2};
  const CpuLimiterStatus paused = run(limiter_settings({relative, zero, disabled}));
  EXPECT_EQ(paused.status_text, "No CPU Limiter rules configured.");
  EXPECT_TRUE(paused.enabled);
  EXPECT_TRUE(state.failures.empty());

  // Usable but limiting nothing.
  const CpuLimiterStatus idle = run(limiter_settings({game_rule(TriState::Disabled)}));
  EXPECT_EQ(idle.status_text, "CPU Limiter active.");
  EXPECT_TRUE(limited().empty());
}

TEST_F(CpuLimiterPass, AChangedPercentKeepsItsOneApplyLine) {
  hand_stepped_handle();
  processes.exit(kSecondGame);
  (void)run(limiter_settings({game_rule(TriState::Enabled, 30)}));
  EXPECT_EQ(lines(), (Lines{"Apply 4312 game.exe: Set the managed app group's Allowed CPU Time "
                            "target to 30%."}));
  (void)run(limiter_settings({game_rule(TriState::Enabled, 40)}));
  EXPECT_EQ(limited(), (std::map<std::uint32_t, int>{{kGame, 40}}));
  EXPECT_TRUE(lines().empty());
}

TEST_F(CpuLimiterPass, TheReleaseLineWaitsForTheRelease) {
  hand_stepped_handle();
  processes.exit(kSecondGame);
  (void)run(limiter_settings());
  step_worker();  // into the frozen part
  ASSERT_TRUE(jobs.frozen(job_name(kGame)));
  (void)lines();

  // The rule goes while the thaw fails: no release line, and the process counts as held.
  jobs.failures["SetInformationJobObject"] = {31};
  CpuLimiterStatus status = run(limiter_settings({}));
  EXPECT_EQ(status.status_text, "No CPU Limiter rules configured.");
  EXPECT_EQ(lines(), (Lines{"Fail 4312 game.exe: Release retry pending: "
                            "SetInformationJobObject freeze=false failed with error 31."}));
  EXPECT_EQ(state.logged_targets.size(), 1u);

  status = run(limiter_settings({}));
  EXPECT_FALSE(jobs.frozen(job_name(kGame)));
  EXPECT_EQ(lines(), (Lines{"Restore 4312 game.exe: Released the CPU Limiter duty cycle."}));
  EXPECT_TRUE(state.logged_targets.empty());
  EXPECT_EQ(status.last_error, std::nullopt);
}

TEST_F(CpuLimiterPass, AFailedWorkerStopsTheFeatureEveryCycle) {
  hand_stepped_handle();
  (void)run(limiter_settings());
  fail_cpu_limiter_worker(*handle->shared, *registry, "CPU Limiter worker panicked.");
  (void)lines();
  for (int cycle = 0; cycle < 2; ++cycle) {
    const CpuLimiterStatus status = run(limiter_settings());
    EXPECT_EQ(status.status_text, "CPU Limiter stopped because its timing worker failed.");
    EXPECT_EQ(status.last_error, "CPU Limiter worker panicked.");
    EXPECT_EQ(status.failed_paths, (std::vector<std::string>{kGamePath}));
    EXPECT_TRUE(state.logged_targets.empty());
  }
  EXPECT_TRUE(lines().empty());
  EXPECT_FALSE(jobs.frozen(job_name(kGame)));
}

TEST_F(CpuLimiterPass, RepeatedFailuresSuppressTheExecutableAndDenialSuppressesAtOnce) {
  hand_stepped_handle();
  processes.exit(kSecondGame);
  // The job cannot be made, three cycles running (the threshold is 3).
  for (int cycle = 0; cycle < 3; ++cycle) {
    jobs.failures["CreateJobObjectW"] = {1450};
    const CpuLimiterStatus status = run(limiter_settings());
    EXPECT_EQ(status.failed_processes, 1u);
    EXPECT_EQ(status.failed_paths, (std::vector<std::string>{kGamePath}));
  }
  EXPECT_EQ(lines().size(), 3u);
  CpuLimiterStatus status = run(limiter_settings());
  EXPECT_EQ(status.suppressed_paths, (std::vector<std::string>{kGamePath}));
  EXPECT_EQ(status.suppressed_executables, (std::vector<std::string>{kGamePath}));
  EXPECT_EQ(status.failed_paths, (std::vector<std::string>{kGamePath}));
  EXPECT_EQ(lines(),
            (Lines{"Skip - game.exe: Stopped retrying CPU Limiter after 3 failed attempts."}));
  status = run(limiter_settings());
  EXPECT_TRUE(status.suppressed_executables.empty());
  EXPECT_EQ(status.skipped_processes, 1u);
  EXPECT_TRUE(lines().empty());

  // Access denied: one Fail, then skipped from the next cycle on, without a notice.
  state.failures.clear();
  jobs.failures["AssignProcessToJobObject"] = {5};
  status = run(limiter_settings());
  EXPECT_EQ(lines(), (Lines{"Fail 4312 game.exe: Access denied."}));
  status = run(limiter_settings());
  EXPECT_EQ(status.suppressed_paths, (std::vector<std::string>{kGamePath}));
  EXPECT_TRUE(status.suppressed_executables.empty());
  EXPECT_TRUE(lines().empty());
}

TEST_F(CpuLimiterPass, ChildrenCarryTheirAncestorsAndALoopEndsTheChain) {
  hand_stepped_handle();
  processes.exit(kSecondGame);
  testing::FakeProcess& child = add_game(4400);
  child.parent_pid = kGame;
  child.creation_time = processes.find(kGame)->creation_time + 1;
  // A parent whose own parent is its child: the chain stops before the repeat.
  processes.find(kGame)->parent_pid = 4400;
  (void)run(limiter_settings());
  const CpuLimiterEntry& entry = handle->shared->targets.at(key(4400));
  EXPECT_EQ(entry.target.ancestor_pids, (std::vector<std::uint32_t>{kGame}));
  EXPECT_TRUE(handle->shared->targets.at(key(kGame)).target.ancestor_pids.empty())
      << "the child is younger than the game, so it is no parent of it";
}

TEST_F(CpuLimiterPass, TheWorkerStartsOnFirstUseAndTheGatesReleaseEverything) {
  EXPECT_EQ(run(limiter_settings()).status_text, "CPU Limiter active.");
  ASSERT_TRUE(handle);
  EXPECT_TRUE(handle->worker.joinable());
  EXPECT_EQ(limited().size(), 2u);
  (void)lines();

  Settings off = limiter_settings();
  off.general.enabled = false;
  const CpuLimiterStatus stopped = run(off);
  EXPECT_EQ(stopped.status_text, "Automation disabled.");
  EXPECT_FALSE(stopped.enabled);
  EXPECT_TRUE(limited().empty());
  EXPECT_EQ(lines().size(), 2u);
  EXPECT_TRUE(handle->worker.joinable()) << "a pause keeps the worker";

  // Without a registry or a worker seam the feature says it cannot time anything.
  std::optional<CpuLimiterHandle> none;
  RuntimeObservations observations(system_observation_providers(processes, windows));
  PassEnvironment bare{context, clock};
  CpuLimiterPassState other;
  const CpuLimiterStatus unavailable = evaluate_cpu_limiter(
      bare, other, CpuLimiterSlot{none, registry}, log, limiter_settings(), observations);
  EXPECT_EQ(unavailable.status_text, "CPU Limiter timing worker is unavailable.");
  EXPECT_TRUE(unavailable.enabled);
  EXPECT_FALSE(none);
}

TEST_F(CpuLimiterPass, TheForegroundPauseOnlyWhenFocusDiffers) {
  hand_stepped_handle();
  windows.foreground.reset();
  EXPECT_EQ(run(limiter_settings()).status_text, "Paused: foreground app is unknown.");
  Settings same = limiter_settings({game_rule(TriState::Enabled, 50)});
  EXPECT_EQ(run(same).status_text, "CPU Limiter active.");
  EXPECT_EQ(limited().size(), 2u);
  // Visible windows are needed once the rule tells them apart from the background.
  CpuLimiterRule split = game_rule(TriState::Enabled, 50);
  split.visible_window_allowed_cpu_time_percent = 70;
  windows.foreground = 1;
  windows.enumeration_fails = true;
  EXPECT_EQ(run(limiter_settings({split})).status_text, "Paused: visible windows are unavailable.");
  EXPECT_TRUE(limited().empty());
}

}  // namespace
}  // namespace quellmark
