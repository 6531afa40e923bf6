// The runner's power steps on the simulated machine: the plan decision fed by By Time and By
// Running App, the user's plan given back once no rule wants one, the managed plan and the load
// block through their steps, the status the interface sees, and the wakes the plan step asks for.

#include "runtime/runner_power.h"

#include <gtest/gtest.h>

#include <functional>

#include "recovery/power_plans.h"
#include "runtime/runner.h"
#include "runtime/plan_runner_fixture.h"
#include "support/fake_machine_marks.h"
#include "support/fake_power_api.h"
#include "support/power_plan_guids.h"

namespace quellmark {
namespace {

using namespace std::chrono_literals;
using testing::RuntimeFixture;
using testing::kBalanced;
using testing::kHigh;
using testing::kSaver;
// Runs whole cycles against a fake power API and follows a plan from the rule that wants it to the
// switch, the published status and the return of the user's plan. Most tests change the settings,
// advance the clock and cycle again, then compare the active plan with the fields the runner keeps
// about its own switches. Those fields have to survive failures, because they are the record of
// which plan to give back. The same cycles carry the managed plan's copy through setup, upkeep and
// deletion, and their earliest due time shows how long the runner would sleep.
constexpr std::size_t kDecisionStep = static_cast<std::size_t>(ScheduledStep::PowerPlanDecision);

// Starts with Balanced active and a By Time rule for Saver that covers the test clock's 01:00, so
// an unchanged first cycle switches to Saver. The reference members are shortcuts into the runner
// fixture. The fake API and the marks are declared before it because it is built from them.
class RunnerPower : public ::testing::Test {
 protected:
  RunnerPower() {
    for (const std::string& plan : {kBalanced, kHigh, kSaver})
      power_.schemes.push_back({*parse_power_plan_guid(plan), plan, "", {}});
    power_.active = *parse_power_plan_guid(kBalanced);
    // The GPU counter is read successfully but holds no items, so load sampling meets an idle
    // machine and not a failing counter.
    runner_.machine.system.counters.arrays.insert_or_assign(
        kGpuEngineCounter, platform::OsResult<std::vector<platform::CounterArrayItem>>(
                               std::vector<platform::CounterArrayItem>{}));
    // The test clock reads 01:00 UTC, here local time.
    settings_.by_time.enabled = true;
    settings_.by_time.rules = {testing::every_day_rule("Work", "00:00", "23:59", kSaver)};
  }

  // With events set to false the cycle runs as if the Windows-events thread were absent, and the
  // decision then has to poll.
  CycleResult cycle(PendingFlags flags = {}, bool events = true) {
    return runner_.cycle(flags, events);
  }
  std::string active() { return format_power_plan_guid(*power_.active); }
  std::optional<std::string> runtime_error() { return runner_.runtime_error(); }
  PowerPlanStatus status() { return runner_.status(); }
  // Copies the block under the lock. The status pointer is dereferenced, so one must have been set
  // already.
  AdaptiveLoadStatus load_block() {
    std::lock_guard lock(shared_->mutex);
    return shared_->state.status->adaptive_load;
  }
  std::uint64_t generation() {
    std::lock_guard lock(shared_->mutex);
    return shared_->state.status_generation;
  }
  // Keeps the calls that begin with "set_active", in order. Comparing the size before and after a
  // cycle shows whether the runner asked for a switch at all, which the active plan alone would
  // not tell.
  std::vector<std::string> switches() {
    std::vector<std::string> out;
    for (const std::string& call : power_.calls)
      if (call.rfind("set_active", 0) == 0) out.push_back(call);
    return out;
  }
  PowerPlanControlState& plans() { return runner_.plans(); }

  testing::FakePowerApi power_;
  testing::FakeMachineMarks marks_;
  testing::PlanRunnerFixture runner_{power_, marks_};
  RuntimeFixture& fixture_ = runner_.machine;
  Settings& settings_ = runner_.settings;
  RunnerServices& services_ = runner_.services;
  std::shared_ptr<RuntimeShared>& shared_ = runner_.shared;
  // A reference to the pointer itself, so assigning a new state here replaces the one the fixture
  // cycles with.
  std::unique_ptr<RunnerState>& state_ = runner_.state;
};

TEST_F(RunnerPower, ByTimeSwitchesAndTheStatusIsPublishedOnlyWhenItChanges) {
  const CycleResult first = cycle();
  EXPECT_TRUE(first.ran[kDecisionStep]);
  EXPECT_EQ(active(), kSaver);
  EXPECT_EQ(runtime_error(), std::nullopt);
  const PowerPlanStatus shown = status();
  EXPECT_EQ(shown.source, static_cast<std::uint8_t>(PowerPlanSource::ByTime));
  EXPECT_EQ(shown.reason, "By Time rule 'Work' is active.");
  EXPECT_EQ(shown.rule_index, 0u);
  EXPECT_EQ(shown.active_plan_guid, kSaver);
  EXPECT_EQ(shown.target_plan_guid, kSaver);
  EXPECT_EQ(shown.target_kind, PowerPlanTargetKind::DecisionPlan);
  // The window ends at 23:59, 22 h 59 min away: the wait is held to an hour.
  EXPECT_EQ(first.earliest_due, 3600s);

  // The generation moves when something is published, so an equal number later means that the
  // interface was left asleep.
  const std::uint64_t seen = generation();
  fixture_.clock.advance(30s);
  const CycleResult quiet = cycle();
  EXPECT_FALSE(quiet.ran[kDecisionStep]) << "not due before its deadline";
  // The deadline stays where the first cycle put it: 3600 s less the 30 s that have passed.
  EXPECT_EQ(quiet.earliest_due, 3570s);
  EXPECT_EQ(generation(), seen) << "nothing changed, nobody is woken";

  // A foreground change makes the decision due at once; the same outcome publishes nothing.
  fixture_.clock.advance(1s);
  PendingFlags foreground;
  // Only 31 s have gone by, so without this flag the decision would still be waiting for its
  // deadline.
  foreground.foreground_changed = true;
  EXPECT_TRUE(cycle(foreground).ran[kDecisionStep]);
  EXPECT_EQ(generation(), seen);
}

TEST_F(RunnerPower, TheDecisionSleepsUntilTheNextBoundaryOrPolls) {
  settings_.by_time.rules = {testing::every_day_rule("Work", "01:30", "02:00", kSaver)};
  // From 01:00 to the rule's start at 01:30 is 30 min, below the one-hour limit, so the boundary
  // itself sets the sleep.
  EXPECT_EQ(cycle().earliest_due, 30min);
  EXPECT_EQ(active(), kBalanced) << "nothing applies and no Active plan is set";
  EXPECT_EQ(status().source, static_cast<std::uint8_t>(PowerPlanSource::NoPlan));

  // Without the Windows-events thread the decision polls at the check interval.
  settings_.general.check_interval_ms = 2500;
  // The boundary is still 30 min away, yet the shorter check interval wins, because no event would
  // report a change in between.
  EXPECT_EQ(cycle({}, false).earliest_due, 2500ms);

  // The clock now reads 01:30, the first moment of the window, and the rule must already apply.
  // Its end at 02:00 gives the next 30 min.
  fixture_.clock.advance(30min);
  settings_.general.check_interval_ms = 1000;
  const CycleResult at_start = cycle();
  EXPECT_EQ(active(), kSaver);
  EXPECT_EQ(at_start.earliest_due, 30min) << "until the window ends";
}

TEST_F(RunnerPower, ARuleThatLetsGoGivesTheUsersPlanBackWhileTheRunnerStays) {
  settings_.process_priority.enabled = true;  // keeps the runner alive without power rules
  cycle();
  ASSERT_EQ(active(), kSaver);
  // The plan found before the switch is remembered at the switch; the later return depends on it.
  ASSERT_EQ(plans().original_plan, kBalanced);

  fixture_.clock.advance(3s);
  settings_.by_time.enabled = false;
  const CycleResult let_go = cycle();
  EXPECT_TRUE(let_go.work_left);
  // The decision step is shut, so the return cannot rely on it: a cycle has to give the plan back
  // even when no rule is left to decide.
  EXPECT_FALSE(let_go.gates[kDecisionStep]);
  EXPECT_EQ(active(), kBalanced) << "the next cycle gives the original back";
  EXPECT_FALSE(plans().original_plan);
  EXPECT_FALSE(plans().switched_to_plan);
  EXPECT_EQ(runtime_error(), std::nullopt);
  const std::size_t after_restore = switches().size();
  fixture_.clock.advance(20s);
  cycle();
  EXPECT_EQ(switches().size(), after_restore) << "once back, nothing more is switched";

  // The rule switches again; then the user picks a plan of their own before the rule lets go.
  settings_.by_time.enabled = true;
  fixture_.clock.advance(1s);
  cycle();
  ASSERT_EQ(active(), kSaver);
  // Written straight into the fake, as a choice made outside the runner, so it leaves no entry
  // among the switches.
  power_.active = *parse_power_plan_guid(kHigh);
  settings_.by_time.enabled = false;
  fixture_.clock.advance(1s);
  const std::size_t before = switches().size();
  // The active High is not the Saver the runner switched to, so the runner forgets the original
  // without switching.
  cycle();
  EXPECT_EQ(active(), kHigh) << "the user's choice stays";
  EXPECT_EQ(switches().size(), before);
  EXPECT_FALSE(plans().original_plan);
}

// Once no rule can decide, the status reads as before any decision, published once.
TEST_F(RunnerPower, TheStatusForgetsADecisionNobodyHoldsAnyMore) {
  // The two ways a rule can stop deciding: the whole section goes off, or the section stays on
  // with no enabled rule in it. Both must end in the same status.
  struct Case {
    const char* name;
    std::function<void(Settings&)> let_go;
  };
  const Case cases[] = {
      {"section off", [](Settings& s) { s.by_time.enabled = false; }},
      {"only the rule off", [](Settings& s) { s.by_time.rules.at(0).enabled = false; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    settings_.process_priority.enabled = true;  // keeps the runner going
    settings_.by_time.enabled = true;
    // The rules are built anew for each case, since the second case turns one off.
    settings_.by_time.rules = {testing::every_day_rule("Work", "00:00", "23:59", kSaver)};
    fixture_.clock.advance(1s);
    cycle();
    ASSERT_EQ(status().reason, "By Time rule 'Work' is active.");
    ASSERT_EQ(status().target_plan_guid, kSaver);

    c.let_go(settings_);
    fixture_.clock.advance(3s);
    const CycleResult let_go = cycle();
    EXPECT_TRUE(let_go.work_left);
    EXPECT_EQ(active(), kBalanced);
    // A default status with only the active plan filled in is what the interface sees before any
    // decision; reason, rule and target must all be gone.
    PowerPlanStatus before_any;
    before_any.active_plan_guid = kBalanced;
    EXPECT_EQ(status(), before_any);
    EXPECT_EQ(status().source, kNoPowerPlanDecisionSource);
    EXPECT_EQ(status().target_kind, PowerPlanTargetKind::None);
    // The pointer is kept, not just the value. Publishing an equal status again would put a
    // different object there, and the comparison below would notice it.
    const std::shared_ptr<const PowerPlanStatus> published = [&] {
      std::lock_guard lock(shared_->mutex);
      return shared_->state.power_plan_status;
    }();

    fixture_.clock.advance(60s);
    cycle();
    std::lock_guard lock(shared_->mutex);
    EXPECT_EQ(shared_->state.power_plan_status, published) << "published once, then quiet";
  }
}

TEST_F(RunnerPower, AFailedReturnIsRetriedAtTheChecksPaceAndTheUsersPlanIsNeverLost) {
  settings_.process_priority.enabled = true;
  cycle();
  ASSERT_EQ(active(), kSaver);
  settings_.by_time.enabled = false;
  // One read fails with 120 and the following ones work again. Without knowing the active plan the
  // runner cannot tell whether its own switch still stands, so it neither switches nor forgets.
  power_.get_active_codes = {120};
  fixture_.clock.advance(1s);
  cycle();
  EXPECT_EQ(runtime_error(),
            "restore original power plan: PowerGetActiveScheme failed with error code 120.");
  EXPECT_EQ(plans().original_plan, kBalanced) << "an unread plan is no reason to forget";
  EXPECT_EQ(active(), kSaver);

  // The failed try was 5 s ago, which is too early for another; after 10 s the return goes
  // through.
  fixture_.clock.advance(5s);
  cycle();
  EXPECT_EQ(active(), kSaver) << "not before the next check is due";
  fixture_.clock.advance(5s);
  cycle();
  EXPECT_EQ(active(), kBalanced);
}

TEST_F(RunnerPower, TheManagedPlansRecordHoldsTheReturnBack) {
  settings_.process_priority.enabled = true;
  cycle();
  ASSERT_EQ(active(), kSaver);
  // A failed managed setup's copy awaits deletion: while its record exists the original waits.
  const std::string copy = "ada00001-f694-41f0-9685-ff5bb260df2e";
  power_.schemes.push_back({*parse_power_plan_guid(copy), "Quellmark Adaptive", "", {}});
  plans().adaptive_plan = ManagedAdaptivePlan{kSaver, copy, {}, {}, false, 0};
  // The copy's deletion is due in an hour, far beyond the 33 s of the loop, so the record stays
  // throughout.
  plans().cleanup_deadline = fixture_.clock.now() + 1h;
  power_.delete_code = 5;
  settings_.by_time.enabled = false;
  // Steps of 11 s pass the 10 s check pace, so every round could have given the plan back and is
  // held off by the record alone.
  for (int i = 0; i < 3; ++i) {
    fixture_.clock.advance(11s);
    cycle();
    EXPECT_EQ(active(), kSaver) << i;
    EXPECT_EQ(plans().original_plan, kBalanced) << i;
  }

  // The copy goes at its retry; the original comes back at the next check after it.
  power_.delete_code = 0;
  fixture_.clock.advance(1h);
  // This cycle deletes the copy and drops its record, but the plan is still Saver at its end. Only
  // the check 10 s later finds the way clear.
  cycle();
  EXPECT_FALSE(plans().adaptive_plan);
  EXPECT_EQ(active(), kSaver);
  fixture_.clock.advance(10s);
  cycle();
  EXPECT_EQ(active(), kBalanced);
  EXPECT_FALSE(plans().original_plan);
}

TEST_F(RunnerPower, ByRunningAppFeedsTheDecisionAndIsClearedByRestoreAll) {
  fixture_.system.processes.add(300, "editor.exe", "C:\\Apps\\editor.exe");
  // By Time would also match at this hour; with it off, the running app is the only source of a
  // decision.
  settings_.by_time.enabled = false;
  settings_.by_running_app.enabled = true;
  settings_.by_running_app.rules = {{true, "Editing", "C:\\Apps\\editor.exe", kHigh}};
  const CycleResult result = cycle();
  EXPECT_TRUE(result.ran[static_cast<std::size_t>(ScheduledStep::ByRunningApp)]);
  EXPECT_EQ(active(), kHigh);
  EXPECT_EQ(status().reason, "editor.exe is running and matched By Running App rule 'Editing'.");
  ASSERT_TRUE(state_->controls.running_app_match);
  // A running-app rule has to notice programs that start or end, so the runner looks again after
  // one second and does not sleep until some boundary.
  EXPECT_EQ(result.earliest_due, 1s);
  const auto logged = action_log_entries(state_->log);
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0].feature, ActionLogFeature::by_running_app);
  EXPECT_EQ(logged[0].process_name, "editor.exe");

  EXPECT_EQ(restore_all(*state_, services_), std::nullopt);
  // The match feeds the plan decision, so it must not outlive the restore that gave the plan back.
  EXPECT_FALSE(state_->controls.running_app_match);
  EXPECT_EQ(active(), kBalanced);
}

// With the product's passes the By Running App pass makes the match; the decision must see it.
TEST_F(RunnerPower, TheProductsByRunningAppPassFeedsTheDecision) {
  services_.make_passes = default_feature_passes;
  // The state is made from the services, so it has to be rebuilt after the pass factory is
  // replaced; the old state would keep the fixture's passes.
  state_ = make_runner_state(services_);
  fixture_.system.processes.add(300, "editor.exe", "C:\\Apps\\editor.exe");
  settings_.by_time.enabled = false;
  settings_.by_running_app.enabled = true;
  settings_.by_running_app.rules = {{true, "Editing", "C:\\Apps\\editor.exe", kHigh}};
  cycle();
  ASSERT_TRUE(state_->controls.running_app_match);
  EXPECT_EQ(active(), kHigh);
  EXPECT_EQ(status().reason, "editor.exe is running and matched By Running App rule 'Editing'.");

  EXPECT_EQ(restore_all(*state_, services_), std::nullopt);
  EXPECT_EQ(active(), kBalanced);
}

TEST_F(RunnerPower, AForcedCycleWithNothingConfiguredReadsNoPlanAndEnds) {
  // Replaces the fixture's settings as a whole, including the By Time rule from the constructor.
  settings_ = default_settings();
  const CycleResult result = cycle();
  EXPECT_TRUE(result.forced);
  EXPECT_FALSE(result.work_left);
  // Even a forced cycle may not touch the power API when nothing asks for a plan.
  EXPECT_EQ(power_.get_active_calls, 0);
  EXPECT_TRUE(power_.calls.empty());
}

TEST_F(RunnerPower, TheManagedPlanIsSetUpKeptAndGivenUpThroughTheRunner) {
  settings_.by_time.enabled = false;
  settings_.adaptive_engine.enabled = true;
  settings_.adaptive_engine.processor_power_policy_enabled = true;
  const CycleResult first = cycle();
  EXPECT_TRUE(first.ran[static_cast<std::size_t>(ScheduledStep::ManagedPlanUpkeep)]);
  ASSERT_TRUE(plans().adaptive_plan);
  // The copy's GUID is saved now, because the record that holds it is gone by the time the
  // deletion and the mark are checked.
  const std::string copy = plans().adaptive_plan->plan_guid;
  EXPECT_TRUE(plans().adaptive_plan->engaged);
  EXPECT_EQ(active(), copy);
  // The mark is named after the copy's GUID. It is held as long as the copy exists and let go
  // together with it.
  EXPECT_TRUE(marks_.holds_here(managed_plan_mark_name(copy)));
  EXPECT_EQ(status().target_kind, PowerPlanTargetKind::ManagedAdaptivePlan);
  EXPECT_EQ(status().target_plan_guid, copy);
  EXPECT_TRUE(first.work_left);

  // The load block is published by its own step.
  EXPECT_TRUE(load_block().active);

  // The engine goes off: the settings change forces a cycle, the engaged copy keeps the upkeep
  // on, and the user's plan comes back.
  settings_.adaptive_engine.enabled = false;
  fixture_.clock.advance(500ms);
  const CycleResult off = cycle();
  EXPECT_TRUE(off.ran[static_cast<std::size_t>(ScheduledStep::ManagedPlanUpkeep)]);
  // Sampling runs once more although the engine is off, and that run publishes the block as
  // inactive; without it the interface would go on showing the last active one.
  EXPECT_TRUE(off.ran[static_cast<std::size_t>(ScheduledStep::AdaptiveLoadSampling)]);
  EXPECT_EQ(active(), kBalanced);
  EXPECT_FALSE(plans().adaptive_plan);
  EXPECT_FALSE(marks_.holds_here(managed_plan_mark_name(copy)));
  EXPECT_FALSE(load_block().active);
  EXPECT_EQ(status().target_kind, PowerPlanTargetKind::None);

  fixture_.clock.advance(500ms);
  const CycleResult after = cycle();
  // With the copy given up and the block cleared, neither step has anything left to do, so both
  // gates are closed in the following cycle.
  EXPECT_FALSE(after.gates[static_cast<std::size_t>(ScheduledStep::ManagedPlanUpkeep)]);
  EXPECT_FALSE(after.gates[static_cast<std::size_t>(ScheduledStep::AdaptiveLoadSampling)]);
}

TEST_F(RunnerPower, RestoreAllGivesTheCopyUpAndLetsGoOfItsMark) {
  settings_.by_time.enabled = false;
  settings_.adaptive_engine.enabled = true;
  cycle();
  ASSERT_TRUE(plans().adaptive_plan);
  // Saved before restore-all, which forgets the record, so that the scheme and the mark can still
  // be looked up afterwards.
  const std::string copy = plans().adaptive_plan->plan_guid;
  EXPECT_EQ(restore_all(*state_, services_), std::nullopt);
  EXPECT_EQ(active(), kBalanced);
  EXPECT_FALSE(power_.find(*parse_power_plan_guid(copy)));
  EXPECT_FALSE(marks_.holds_here(managed_plan_mark_name(copy)));
}

TEST_F(RunnerPower, TheUpkeepsFailureIsTheRuntimeError) {
  settings_.by_time.enabled = false;
  settings_.adaptive_engine.enabled = true;
  // The copy fails before anything is switched, so no record may be left and the user's plan must
  // stay active.
  power_.duplicate_code = 127;
  cycle();
  EXPECT_EQ(runtime_error(), "PowerDuplicateScheme failed with error code 127.");
  EXPECT_FALSE(plans().adaptive_plan);
  EXPECT_EQ(active(), kBalanced);
}

TEST_F(RunnerPower, AFailedSetupsCleanupIsRetriedByThePlanStepAndBoundsTheSleep) {
  settings_.by_time.enabled = false;
  settings_.process_priority.enabled = true;
  // A setup whose copy could not be deleted, its retry 15 s away.
  const std::string copy = "ada00001-f694-41f0-9685-ff5bb260df2e";
  power_.schemes.push_back({*parse_power_plan_guid(copy), "Quellmark Adaptive", "", {}});
  plans().adaptive_plan = ManagedAdaptivePlan{kBalanced, copy, {}, {}, false, 0};
  // The retry comes from this deadline alone: By Time and the engine are off, so no rule or upkeep
  // would otherwise bring the runner back to the copy.
  plans().cleanup_deadline = fixture_.clock.now() + 15s;
  power_.delete_code = 5;
  const CycleResult waiting = cycle();
  ASSERT_TRUE(waiting.wait);
  // The sleep may not run past the retry, or the copy would stay longer than intended.
  EXPECT_LE(*waiting.wait, 15s);
  EXPECT_TRUE(waiting.work_left);

  // Exactly 15 s later the retry is due. It fails with error 5 and sets a new deadline 15 s from
  // that moment, so the next try comes at 30 s.
  fixture_.clock.advance(15s);
  cycle();
  EXPECT_EQ(runtime_error(),
            "Adaptive plan cleanup failed: PowerDeleteScheme failed with error code 5.");
  EXPECT_EQ(plans().cleanup_deadline, fixture_.clock.now() + 15s);

  power_.delete_code = 0;
  fixture_.clock.advance(15s);
  cycle();
  // A successful deletion clears the record and the deadline together, so no further retry is
  // scheduled for a copy that no longer exists.
  EXPECT_FALSE(plans().adaptive_plan);
  EXPECT_FALSE(plans().cleanup_deadline);
  EXPECT_FALSE(power_.find(*parse_power_plan_guid(copy)));
}

}  // namespace
}  // namespace quellmark
