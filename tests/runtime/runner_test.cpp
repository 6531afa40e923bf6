// The runner's cycle frame on the simulated machine: forcing, triggers, the sleep bound, the end
// decision and restore-all, driven cycle by cycle with a test clock.

#include "runtime/runner.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "runtime/runtime_fixture.h"
#include "runtime/work_predicates.h"

namespace quellmark {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using testing::RecordingPass;
using testing::RuntimeFixture;
using ::testing::UnorderedElementsAreArray;
using Step = ScheduledStep;

// Every step a pass can fill; the check, the retry and the controller poll are the frame's.
const std::vector<Step> kPassSteps = {
    Step::BackgroundEfficiency, Step::AppSuspension,
    Step::CpuSetsSoft,          Step::ProcessorAffinityHard,
    Step::CpuLimiter,           Step::ByRunningApp,
    Step::AdaptiveEngine,       Step::AdaptiveLoadSampling,
    Step::ManagedPlanUpkeep,    Step::ProcessPriority,
    Step::ThreadPriority,       Step::DynamicPriorityBoost,
    Step::IoPriority,           Step::GpuPriority,
    Step::MemoryPriority,       Step::MemoryTrim,
    Step::TimerResolution,
};

// Both switches matter to the tests below: general.enabled is the master switch that restore_all
// must turn off, and process_priority.enabled is what process_priority_gate follows when a test
// switches the feature off.
Settings enabled_settings() {
  Settings settings = default_settings();
  settings.general.enabled = true;
  settings.process_priority.enabled = true;
  return settings;
}

// Drives run_runner_cycle by hand on one thread. Members are built in declaration order, and
// services_ and shared_ call into fixture_ and words_ in their initialisers, so those two must
// stay above them. The recording passes hold a reference to runs_, so it has to outlive each cycle
// of a state.
class RunnerFrame : public ::testing::Test {
 protected:
  // Recording passes on the given steps, gated by `gate`.
  std::unique_ptr<RunnerState> state_with(const std::vector<Step>& steps,
                                          std::function<bool(const Settings&)> gate = nullptr) {
    // Ownership of each pass moves into the RunnerState, while passes_ keeps the raw pointer so
    // that a test can set a body or read a counter afterwards. Such a pointer is good only as long
    // as the state it went into. passes_ follows the order of `steps`, so passes_[0] is the first
    // step given.
    std::vector<std::unique_ptr<FeaturePass>> passes;
    for (Step step : steps) {
      auto pass = std::make_unique<RecordingPass>(step, runs_, gate);
      passes_.push_back(pass.get());
      passes.push_back(std::move(pass));
    }
    return std::make_unique<RunnerState>(fixture_.clock.now(), std::move(passes));
  }

  // Clearing runs_ first means that after the call it holds the steps of this cycle alone. The
  // settings are copied into a fresh shared pointer each time, so two calls with equal settings
  // pass different pointers, and the tests that expect an unforced second cycle depend on the
  // runner not taking that for a change.
  CycleResult cycle(RunnerState& state, const Settings& settings, PendingFlags flags = {}) {
    runs_.clear();
    CycleInputs inputs;
    inputs.settings = std::make_shared<const Settings>(settings);
    inputs.pending = flags;
    return run_runner_cycle(state, services_, *shared_, std::move(inputs));
  }

  RuntimeFixture fixture_;
  testing::RecordingWakeWords words_;
  std::vector<Step> runs_;
  std::vector<RecordingPass*> passes_;
  RunnerServices services_ = fixture_.services(default_feature_passes);
  std::shared_ptr<RuntimeShared> shared_ = fixture_.shared(enabled_settings(), words_);
};

TEST_F(RunnerFrame, FirstCycleIsForcedAndRunsEveryPassEvenWithFeaturesOff) {
  // The gate refuses each pass, so whatever runs in the first cycle runs because the cycle is
  // forced. That is how a feature that is off gets a chance to release what it may still hold.
  auto state = state_with(kPassSteps, [](const Settings&) { return false; });
  Settings off = default_settings();
  const CycleResult first = cycle(*state, off);
  EXPECT_TRUE(first.forced);
  // Compared without order because kPassSteps is not written in cycle order: it lists
  // AppSuspension second, where the cycle goes on to AdaptiveEngine. The next check pins the order
  // of the first six calls.
  EXPECT_THAT(runs_, UnorderedElementsAreArray(kPassSteps));
  // Calls follow the fixed cycle order.
  EXPECT_THAT(
      std::vector<Step>(runs_.begin(), runs_.begin() + 6),
      ElementsAre(Step::BackgroundEfficiency, Step::AdaptiveEngine, Step::AdaptiveLoadSampling,
                  Step::ManagedPlanUpkeep, Step::IoPriority, Step::ProcessPriority));

  // An hour is longer than even the 900 s long period, so the empty run list afterwards comes from
  // the closed gates and not from steps that are not yet due.
  fixture_.clock.advance(1h);
  const CycleResult second = cycle(*state, off);
  EXPECT_FALSE(second.forced);
  EXPECT_TRUE(runs_.empty());
  EXPECT_FALSE(second.work_left) << "nothing configured and nothing held";
}

TEST_F(RunnerFrame, EventFlagsMakeTheirStepsDue) {
  struct Case {
    const char* name;
    PendingFlags flags;
    std::set<Step> expected;
  };
  // Each PendingFlags below carries a single flag, so the steps that run can be traced to that one
  // event.
  PendingFlags foreground;
  foreground.foreground_changed = true;
  PendingFlags window;
  window.window_created = true;
  PendingFlags session;
  session.session_changed = true;
  PendingFlags shortcut;
  shortcut.suspension_shortcut_pressed = true;
  PendingFlags activity;
  activity.input_activity = true;
  PendingFlags theme;
  theme.theme_changed = true;

  std::set<Step> all(kPassSteps.begin(), kPassSteps.end());
  // A session change makes all the pass steps due except these two, so the set is built by
  // removal. A step newly added to kPassSteps is then expected here without further edits.
  std::set<Step> session_steps = all;
  session_steps.erase(Step::ByRunningApp);
  session_steps.erase(Step::AdaptiveLoadSampling);
  const std::vector<Case> cases = {
      {"foreground",
       foreground,
       {Step::BackgroundEfficiency, Step::CpuSetsSoft, Step::ProcessorAffinityHard,
        Step::CpuLimiter, Step::AdaptiveEngine, Step::ManagedPlanUpkeep, Step::ProcessPriority,
        Step::ThreadPriority, Step::DynamicPriorityBoost, Step::IoPriority, Step::GpuPriority,
        Step::MemoryPriority, Step::MemoryTrim, Step::TimerResolution}},
      {"window created", window, {Step::AppSuspension}},
      {"session", session, session_steps},
      {"task-switch shortcut", shortcut, {Step::TimerResolution}},
      {"input activity (plan decision only)", activity, {}},
      {"theme (ignored)", theme, {}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    // Each case needs its own state: its first cycle is forced and uses up the initial run of the
    // passes, leaving the second cycle to show only what the flag adds.
    auto state = state_with(kPassSteps);
    const Settings settings = enabled_settings();
    cycle(*state, settings);
    // 100 ms is far below the 3 s base cadence, so no pass falls due by time and an empty expected
    // set really means that the flag triggers nothing.
    fixture_.clock.advance(100ms);
    cycle(*state, settings, test.flags);
    // Turning the runs into a set drops order and repeats, so this compares which steps ran, not
    // how often or in what sequence.
    EXPECT_EQ(std::set<Step>(runs_.begin(), runs_.end()), test.expected);
  }
}

TEST_F(RunnerFrame, ANewProcessMakesThePerProcessPassesDueAndAnEndedOneDoesNot) {
  fixture_.system.processes.add(100, "a.exe", "C:\\A\\a.exe");
  auto state = state_with(kPassSteps);
  const Settings settings = enabled_settings();
  PendingFlags window;
  window.window_created = true;  // makes the check itself due
  cycle(*state, settings);

  // The first cycle has already seen process 100. Its exit is noticed by a check that the window
  // flag makes due, yet the only pass to run is AppSuspension, which that flag triggers by itself.
  fixture_.clock.advance(100ms);
  fixture_.system.processes.exit(100);
  cycle(*state, settings, window);
  EXPECT_THAT(runs_, ElementsAre(Step::AppSuspension)) << "an ended process counts for nothing";

  fixture_.clock.advance(100ms);
  fixture_.system.processes.add(101, "b.exe", "C:\\B\\b.exe");
  cycle(*state, settings, window);
  // The expected set is AppSuspension from the flag plus the passes that a new process makes due.
  // AdaptiveLoadSampling, ManagedPlanUpkeep and TimerResolution are absent, as a new process does
  // not trigger them.
  EXPECT_EQ(std::set<Step>(runs_.begin(), runs_.end()),
            (std::set<Step>{Step::BackgroundEfficiency, Step::AppSuspension, Step::CpuSetsSoft,
                            Step::ProcessorAffinityHard, Step::CpuLimiter, Step::ByRunningApp,
                            Step::AdaptiveEngine, Step::ProcessPriority, Step::ThreadPriority,
                            Step::DynamicPriorityBoost, Step::IoPriority, Step::GpuPriority,
                            Step::MemoryPriority, Step::MemoryTrim}));
}

// The check recognises an unchanged process list without rebuilding its set; a process that
// ends while another starts leaves the count as it was and is still a new process.
TEST_F(RunnerFrame, AProcessStartingAsAnotherEndsIsStillNew) {
  fixture_.system.processes.add(100, "a.exe", "C:\\A\\a.exe");
  auto state = state_with(kPassSteps);
  const Settings settings = enabled_settings();
  PendingFlags window;
  window.window_created = true;
  cycle(*state, settings);

  fixture_.clock.advance(100ms);
  cycle(*state, settings, window);
  EXPECT_THAT(runs_, ElementsAre(Step::AppSuspension)) << "nothing changed";

  fixture_.clock.advance(100ms);
  fixture_.system.processes.exit(100);
  fixture_.system.processes.add(101, "b.exe", "C:\\B\\b.exe");
  cycle(*state, settings, window);
  // The cycle before showed that the window flag alone runs just AppSuspension, so ProcessPriority
  // can appear here only because process 101 was recognised as new. One per-process pass is enough
  // to prove that.
  EXPECT_TRUE(std::find(runs_.begin(), runs_.end(), Step::ProcessPriority) != runs_.end());
}

TEST_F(RunnerFrame, SleepsUntilTheEarliestDueInstant) {
  auto state = state_with({Step::ProcessPriority}, process_priority_gate);
  const Settings settings = enabled_settings();
  cycle(*state, settings);

  // Worked through: the first cycle at 0 s sets the next due instant to 3 s, so a cycle at 1 s
  // runs nothing and asks for a 2 s sleep. The later cycle at exactly 3 s runs the pass, so a step
  // is due at its instant and not just after it.
  fixture_.clock.advance(1s);
  const CycleResult idle = cycle(*state, settings);
  EXPECT_TRUE(runs_.empty());
  ASSERT_TRUE(idle.wait.has_value());
  EXPECT_EQ(*idle.wait, 2s) << "the pass and the process check are due 3 s after the first cycle";

  fixture_.clock.advance(2s);
  cycle(*state, settings);
  EXPECT_THAT(runs_, ElementsAre(Step::ProcessPriority));
}

// The second argument of runner_cadence is the hidden state. Hiding stretches the base from 3 s to
// 10 s, but with the adaptive engine on the base is 60 s either way. The settings object is
// changed step by step, so later expectations build on earlier edits.
TEST_F(RunnerFrame, CadenceRelaxesWhileHiddenAndWhileTheAdaptiveEngineRuns) {
  Settings settings = enabled_settings();
  EXPECT_EQ(runner_cadence(settings, false).base, 3s);
  EXPECT_EQ(runner_cadence(settings, true).base, 10s);
  EXPECT_EQ(runner_cadence(settings, true).long_period, 900s);
  settings.adaptive_engine.enabled = true;
  EXPECT_EQ(runner_cadence(settings, false).base, 60s);
  EXPECT_EQ(runner_cadence(settings, true).base, 60s);
  // The reaction time is held between 250 ms and 5000 ms: a setting of 100 comes out as 250, and
  // one of 10000 as 5000.
  settings.adaptive_engine_process.reaction_time_ms = 100;
  EXPECT_EQ(runner_cadence(settings, false).reaction, 250ms);
  settings.adaptive_engine_process.reaction_time_ms = 10000;
  EXPECT_EQ(runner_cadence(settings, false).reaction, 5000ms);
}

TEST_F(RunnerFrame, SettingsPublicationAndPowerEventsForceACycleWithSwitchedOffFeatures) {
  auto state = state_with({Step::ProcessPriority}, process_priority_gate);
  Settings settings = enabled_settings();
  cycle(*state, settings);
  // The gate is closed from here on. The runner has to notice the changed content without any flag
  // and still run the pass once, since a pass skipped at once by its gate could not undo its work.
  settings.process_priority.enabled = false;
  fixture_.clock.advance(100ms);
  const CycleResult changed = cycle(*state, settings);
  EXPECT_TRUE(changed.forced) << "changed settings";
  EXPECT_THAT(runs_, ElementsAre(Step::ProcessPriority)) << "runs once to release";

  fixture_.clock.advance(100ms);
  cycle(*state, settings);
  EXPECT_TRUE(runs_.empty());

  // The settings equal those of the previous cycle and the gate is still closed, so only the flag
  // can force these two cycles.
  for (bool power : {false, true}) {
    PendingFlags flags;
    (power ? flags.power_changed : flags.settings_changed) = true;
    fixture_.clock.advance(100ms);
    const CycleResult forced = cycle(*state, settings, flags);
    EXPECT_TRUE(forced.forced);
    EXPECT_THAT(runs_, ElementsAre(Step::ProcessPriority));
  }
}

TEST_F(RunnerFrame, BatteryProfileIsInForceOnlyWhileOffline) {
  Settings settings = enabled_settings();
  Settings battery = enabled_settings();
  battery.process_priority.enabled = false;
  settings.on_battery.emplace(battery);
  fixture_.power.unplug();
  // Line value 0 means offline and selects the battery profile. 1 is online, 255 is the platform's
  // unknown value, and an absent reading is nullopt; those three keep the main settings, so doubt
  // never switches profiles.
  EXPECT_FALSE(settings_in_force(settings, platform::ac_line_of(0)).process_priority.enabled);
  EXPECT_TRUE(settings_in_force(settings, platform::ac_line_of(1)).process_priority.enabled);
  EXPECT_TRUE(settings_in_force(settings, platform::ac_line_of(255)).process_priority.enabled);
  EXPECT_TRUE(settings_in_force(settings, std::nullopt).process_priority.enabled);

  // The first cycle runs unplugged, with process priority off in the profile. Plugging in changes
  // neither the Settings passed nor any flag, so the second cycle is forced only if the runner
  // compares the settings in force.
  auto state = state_with({Step::ProcessPriority}, process_priority_gate);
  cycle(*state, settings);
  fixture_.power.plug_in();
  fixture_.clock.advance(100ms);
  EXPECT_TRUE(cycle(*state, settings).forced) << "switching profiles changes the settings in force";
}

TEST_F(RunnerFrame, APermanentlyFailingPassNeverSchedulesAnImmediateCycle) {
  auto state = state_with({Step::ProcessPriority}, process_priority_gate);
  // The body reports the same error on each run, as a pass that can never succeed would.
  passes_[0]->body = [this](PassCall&) {
    shared_->set_runtime_error("Process priority keeps failing.");
  };
  const Settings settings = enabled_settings();
  for (int i = 0; i < 5; ++i) {
    const CycleResult result = cycle(*state, settings);
    ASSERT_TRUE(result.wait.has_value());
    // The first cycle needs only to give a bounded wait. From the second on the wait must be at
    // least 2 s, or a failing pass would keep the runner spinning.
    if (i > 0) {
      EXPECT_GE(*result.wait, 2s) << "cycle " << i;
    }
    // Moving the clock by exactly the requested wait starts the next cycle at the instant the
    // runner chose, so the loop follows the real sleep pattern.
    fixture_.clock.advance(result.wait ? *result.wait : 0ns);
  }
}

TEST_F(RunnerFrame, RestoreAllRunsOncePerStateWithTheMasterSwitchOff) {
  auto state = state_with({Step::ProcessPriority, Step::IoPriority});
  // Starts true and is ANDed in the body, so it would also stay true if the body never ran; the
  // check on `releases` at the end rules that out.
  bool saw_master_off = true;
  passes_[0]->release_body = [&](PassCall& call) -> std::optional<std::string> {
    saw_master_off = saw_master_off && !call.settings.general.enabled && call.publisher == nullptr;
    return "restore Process Priority: stuck";
  };
  passes_[1]->release_body = [](PassCall&) -> std::optional<std::string> { return "io stuck"; };
  // This cycle runs with the master switch on, so the release body can see it off only if
  // restore_all changes it for the call.
  cycle(*state, enabled_settings());

  // One pass failing does not stop the next: both texts are joined with "; ". They appear in the
  // order the passes were given here, although a cycle calls IoPriority before ProcessPriority.
  EXPECT_EQ(restore_all(*state, services_), "restore Process Priority: stuck; io stuck");
  EXPECT_TRUE(saw_master_off);
  // The bodies would still return their errors, so nullopt shows that the second call did not
  // reach them.
  EXPECT_EQ(restore_all(*state, services_), std::nullopt);
  EXPECT_EQ(passes_[0]->releases, 1);
}

TEST_F(RunnerFrame, TheLogIsPublishedWhenItChangedAndClearedOnRequest) {
  auto state = state_with({Step::ProcessPriority});
  passes_[0]->body = [](PassCall& call) {
    record_action_without_pid(call.log, ActionLogFeature::process_priority, "", ActionResult::Apply,
                              "Priority updated for 1 process(es).");
  };
  const Settings settings = enabled_settings();
  cycle(*state, settings);
  // Returns a copy made under the lock, so the checks below can read the entries without holding
  // the mutex.
  auto published = [this] {
    std::lock_guard lock(shared_->mutex);
    return *shared_->state.action_log_entries;
  };
  ASSERT_EQ(published().size(), 1u);
  EXPECT_EQ(published()[0].sequence, 1u);
  EXPECT_EQ(published()[0].batch, 1u);

  // The pass is not due 100 ms later, so nothing is recorded and the generation must stay put;
  // otherwise readers would be told to refresh for nothing.
  const std::uint64_t generation = shared_->status_generation_hint.load();
  fixture_.clock.advance(100ms);
  cycle(*state, settings);
  EXPECT_EQ(shared_->status_generation_hint.load(), generation) << "an unchanged log is quiet";

  PendingFlags clear;
  clear.clear_action_log = true;
  // Without a body the pass adds no entry, so the log stays empty after the clear even if the pass
  // runs in that cycle.
  passes_[0]->body = nullptr;
  fixture_.clock.advance(100ms);
  cycle(*state, settings, clear);
  EXPECT_TRUE(published().empty());
  // The single entry took number 1. The clear removes entries but leaves the counter at 2, so a
  // number is not used twice within one state.
  EXPECT_EQ(state->log.next_sequence, 2u) << "numbering goes on after a clear";
}

// Rounding 1 ns down would give a wait of 0 ms and wake the runner before its due instant, over
// and over. 60 days is 5,184,000,000 ms, more than a 32-bit millisecond count can hold, so it
// becomes an unlimited wait.
TEST(RunnerWait, MillisecondsRoundUpAndHugeBoundsWaitWithoutLimit) {
  EXPECT_EQ(wait_milliseconds(std::nullopt), std::nullopt);
  EXPECT_EQ(wait_milliseconds(std::chrono::nanoseconds(1)), std::chrono::milliseconds(1));
  EXPECT_EQ(wait_milliseconds(std::chrono::milliseconds(2)), std::chrono::milliseconds(2));
  EXPECT_EQ(wait_milliseconds(std::chrono::hours(24 * 60)), std::nullopt);
}

}  // namespace
}  // namespace quellmark
