/*
 * Drives the engine through whole evaluations on the simulated machine and checks what it leaves
 * behind: priority classes, throttling, memory priority targets, CPU sets, log lines and the
 * outcome. An evaluation moves the clock by one second unless told otherwise. The first one that
 * sees a process just stores its CPU sample, so restraint by load and the zones can start with the
 * second, and tests evaluate twice before they expect them. Cases looped inside one test share the
 * machine and must undo or overwrite what the case before them set.
 */
#include "adaptive/adaptive_engine.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "adaptive/adaptive_engine_fixture.h"

namespace quellmark {
namespace {

using namespace std::chrono_literals;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::kAboveClass;
using testing::kBelowClass;
using testing::kGamePid;
using testing::kNormalClass;
using ::testing::Not;

constexpr std::uint32_t kTool = 5000, kSync = 5001;

class AdaptiveEngine : public ::testing::Test, public testing::AdaptiveMachine {
 protected:
  // tool.exe in the background under pressure, with the thresholds (percent) and times (s) of
  // restraint and recovery.
  void restrainable_tool(std::uint8_t background, std::uint8_t recovery,
                         std::uint32_t restraint_seconds, std::uint32_t recovery_seconds) {
    add_background(kTool, "tool.exe");
    settings.background_app_cpu_threshold_percent = background;
    settings.cpu_recovery_threshold_percent = recovery;
    settings.cpu_restraint_time_seconds = restraint_seconds;
    settings.cpu_recovery_time_seconds = recovery_seconds;
    system_load = 90.f;
  }
};

// Traced for a threshold of 75: 80 engages, 72 and 70 hold because release needs a load below 70,
// 69 releases, and 74 does not engage again. With 150 the limits become 100 and 95; with 3 the
// lower limit stops at 0, which a load of 0 still meets.
TEST_F(AdaptiveEngine, PressureEngagesAtTheThresholdAndHoldsFivePointsBelowIt) {
  add_background(kTool, "tool.exe");
  struct Case {
    std::uint8_t threshold;
    std::vector<std::pair<std::optional<float>, bool>> loads;  // system load, restraint after
    bool foreground = true;  // without one its load is not measured
  };
  const std::vector<Case> cases = {
      {75, {{80.f, true}, {72.f, true}, {70.f, true}, {69.f, false}, {74.f, false}}},
      // Above 100 counts as 100.
      {150, {{99.9f, false}, {100.f, true}, {95.f, true}, {94.9f, false}}},
      // The release threshold is 0: any measured load keeps it.
      {3, {{3.f, true}, {0.f, true}, {2.9f, true}}},
      // Nothing measurable at all keeps it too.
      {75, {{90.f, true}, {std::nullopt, true}, {10.f, false}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.threshold));
    settings.foreground_or_system_cpu_threshold_percent = c.threshold;
    // Nothing puts the foreground back, so the case without one has to come last.
    if (!c.foreground) windows.foreground.reset();
    std::size_t step = 0;
    for (const auto& [load, expected] : c.loads) {
      SCOPED_TRACE(step++);
      system_load = load;
      EXPECT_EQ(evaluate().restraint_active, expected);
    }
    system_load = 0.f;
    // The release between cases needs a high threshold: with 3 still in place a load of 0 would
    // keep the pressure on, while 100 releases below 95.
    settings.foreground_or_system_cpu_threshold_percent = 100;
    evaluate();
    ASSERT_FALSE(state.pressure);
  }
}

// With a load of 40 over the threshold of 30, restraint starts at t = 2 s and holds for 3 s.
// Recovery then counts from t = 5 s for 6 s, so the process is still restrained at 10 s and free
// at 11 s.
TEST_F(AdaptiveEngine, BackgroundLoadChoosesTheRestraintSetWithRestraintAndRecoveryTimes) {
  restrainable_tool(30, 10, 3, 6);
  busy[kTool] = 40;

  // The first evaluation under pressure only stores the sample.
  evaluate();
  EXPECT_THAT(memory.last_pids(), IsEmpty());
  evaluate();  // t = 2 s: flagged and restrained
  EXPECT_THAT(memory.last_pids(), ElementsAre(kTool));
  EXPECT_EQ(memory.calls.back()[0].memory_priority, 1);  // Low

  busy[kTool] = 0;
  // Restrained for 3 s whatever its load, then 6 s at or below the recovery threshold.
  const std::vector<std::pair<int, bool>> timeline = {
      {3, true}, {4, true}, {5, true}, {8, true}, {10, true}, {11, false}, {12, false}};
  int now = 2;
  for (const auto& [at, restrained] : timeline) {
    SCOPED_TRACE(at);
    evaluate(std::chrono::seconds(at - now));
    now = at;
    EXPECT_EQ(memory.last_pids().count(kTool), restrained ? 1u : 0u);
  }
}

// Recovery counts only at or below the recovery threshold: exactly R recovers, R + 0.1 does not.
TEST_F(AdaptiveEngine, RecoveryStartsAtTheRecoveryThresholdItself) {
  restrainable_tool(50, 25, 2, 3);
  struct Case {
    double load;
    bool recovers;
  };
  for (const Case& c : {Case{25.0, true}, Case{25.1, false}}) {
    SCOPED_TRACE(c.load);
    // Without its samples the tool starts as unseen, so the second case needs two evaluations
    // again before it is restrained.
    state.load_samples.clear();
    busy[kTool] = 60;
    evaluate();
    evaluate();  // t = 2 s: restrained
    ASSERT_EQ(memory.last_pids().count(kTool), 1u);
    busy[kTool] = c.load;
    // Restrained until t = 4 s whatever the load; recovering from then, for 3 s.
    for (int t = 3; t <= 10; ++t) {
      SCOPED_TRACE(t);
      evaluate();
      // Restraint ends at 2 + 2 = 4 s and recovery takes 3 s more, so a load of exactly 25 is
      // released at t = 7 s; 25.1 is not low enough and stays restrained up to the last look at 10
      // s.
      const bool restrained = !c.recovers || t < 7;
      EXPECT_EQ(memory.last_pids().count(kTool), restrained ? 1u : 0u);
    }
  }
}

// A maximum of 0 is taken as 1, and the highest load wins the one place: sync.exe at 70 before
// tool.exe at 50. A maximum of 4 still yields two, as idle.exe at 5 does not qualify.
TEST_F(AdaptiveEngine, RestraintSetRanksByLoadAndKeepsAtLeastOne) {
  add_background(kTool, "tool.exe");
  add_background(kSync, "sync.exe");
  add_background(5002, "idle.exe");
  system_load = 90.f;
  busy = {{kTool, 50}, {kSync, 70}, {5002, 5}};
  struct Case {
    std::uint8_t maximum;
    std::set<std::uint32_t> restrained;
  };
  for (const Case& c :
       std::vector<Case>{{0, {kSync}}, {1, {kSync}}, {2, {kTool, kSync}}, {4, {kTool, kSync}}}) {
    SCOPED_TRACE(static_cast<int>(c.maximum));
    settings.maximum_restrained_apps = c.maximum;
    evaluate();
    evaluate();
    EXPECT_EQ(memory.last_pids(), c.restrained);
    // Each target names its own instance, the key its claim is filed under.
    for (const MemoryPriorityCandidate& target : memory.calls.back())
      EXPECT_EQ(target.key, process_claim_key(target_of(target.pid))) << target.pid;
  }
}

// Two effects are kept apart here. The priority class follows the background tier, so the idle
// tool.exe and sync.exe are lowered. The memory priority targets follow measured load and stay
// empty, because the two busy processes are the shell and one with a custom rule.
TEST_F(AdaptiveEngine, EveryEligibleProcessGetsItsTierClassUnderPressureAndItBackAfter) {
  add_background(kTool, "tool.exe");
  add_background(kSync, "sync.exe");
  processes.add(6000, "EXPLORER.EXE", "C:\\Windows\\explorer.exe");
  add_background(6001, "custom.exe");
  settings.process_priority_preserve_background = true;
  ProcessExclusionRule rule;
  rule.enabled = true;
  // The blanks around the path do not stop the rule from matching.
  rule.executable_path = " C:\\Apps\\custom.exe ";
  settings.custom_rules.push_back(rule);
  busy = {{6000, 90}, {6001, 90}};
  system_load = 90.f;

  evaluate();
  const AdaptiveEngineOutcome outcome = evaluate();
  EXPECT_TRUE(outcome.restraint_active);
  EXPECT_EQ(outcome.status, "Adaptive Engine active.");
  // Idle processes too: the class goes with the tier, not with the process's own load.
  for (std::uint32_t pid : {kTool, kSync}) {
    SCOPED_TRACE(pid);
    EXPECT_EQ(priority_class(pid), kBelowClass);
    const auto& claims = priority.priority_claims[ControlOwner::AdaptiveEngine];
    const auto claim = claims.find(process_claim_key(target_of(pid)));
    ASSERT_NE(claim, claims.end());
    EXPECT_EQ(claim->second.mode, BoundMode::LowerOnlyUnlessHigh);
  }
  EXPECT_EQ(outcome.restrained_names, (std::set<std::string>{"sync.exe", "tool.exe"}));
  // The shell is never sampled, a process of a custom rule never restrained.
  EXPECT_EQ(state.load_samples.count(6000), 0u);
  EXPECT_EQ(priority_class(6000), kNormalClass);
  EXPECT_EQ(priority_class(6001), kNormalClass);
  EXPECT_THAT(memory.last_pids(), IsEmpty());
  EXPECT_THAT(new_entries(), Contains("Apply - : Background limits updated for 2 processes."));

  system_load = 10.f;
  // One evaluation below the release threshold is enough to give the classes back; they have no
  // recovery time.
  const AdaptiveEngineOutcome after = evaluate();
  EXPECT_FALSE(after.restraint_active);
  EXPECT_EQ(priority_class(kTool), kNormalClass);
  EXPECT_EQ(priority_class(kSync), kNormalClass);
  EXPECT_THAT(new_entries(),
              Contains("Restore - : Restored process priority for 2 processes: process no longer "
                       "needs Adaptive Engine restraint."));
}

TEST_F(AdaptiveEngine, EfficiencyModeNeedsBothSwitchesAndIsKeptOnlyWhereStillPlanned) {
  add_background(kTool, "tool.exe");
  add_background(kSync, "sync.exe");
  // Keeps priority classes out of the way, so efficiency mode can be watched alone as its feature
  // switch goes from off to on.
  settings.process_priority_enabled = false;
  system_load = 90.f;
  auto throttled = [&](std::uint32_t pid) {
    return control.attributes(pid).power_throttling.state_mask != 0;
  };
  evaluate();
  EXPECT_FALSE(throttled(kTool));
  background_efficiency_feature = true;
  evaluate();
  EXPECT_TRUE(throttled(kTool));
  EXPECT_TRUE(throttled(kSync));

  // A process that gains a window leaves the background tier and its efficiency plan.
  windows.add(3, kSync);
  new_entries();
  evaluate();
  EXPECT_TRUE(throttled(kTool));
  EXPECT_FALSE(throttled(kSync));
  EXPECT_THAT(new_entries(), Contains("Restore - : Restored Background Efficiency for 1 process: "
                                      "process no longer needs Adaptive Engine restraint."));
}

// The line appears at t = 1 s, is held back at 11 s although both classes are written again, and
// returns at 31 s, exactly 30 s after the first. It counts what that evaluation wrote, so with
// sync.exe gone it says 1 process.
TEST_F(AdaptiveEngine, TheLimitsLineIsWrittenAtMostEveryThirtySeconds) {
  system_load = 90.f;
  const std::string line2 = "Apply - : Background limits updated for 2 processes.";
  const std::string line1 = "Apply - : Background limits updated for 1 process.";
  add_background(kTool, "tool.exe");
  add_background(kSync, "sync.exe");
  evaluate();
  EXPECT_THAT(new_entries(), Contains(line2));
  // Every class is written again after another program reset them.
  auto reset = [&] {
    control.attributes(kTool).priority_class = kNormalClass;
    control.attributes(kSync).priority_class = kNormalClass;
  };
  reset();
  // The records go together with the classes, so the engine has both classes to write again and
  // the missing line is due to the time limit alone.
  priority.priority_class.records.clear();
  evaluate(10s);
  EXPECT_THAT(new_entries(), Not(Contains(line2)));
  processes.exit(kSync);
  control.attributes(kTool).priority_class = kNormalClass;
  priority.priority_class.records.clear();
  evaluate(20s);
  EXPECT_THAT(new_entries(), Contains(line1));
}

// Each case's set function opens a gate with true and closes it with false. Switching off makes
// the engine inactive with an empty zone key and clears the failure counts; missing observations
// merely pause it, with the key zone_observations, and the counts stay. In both kinds the classes
// are restored, pressure and load samples are dropped, and the reason appears in the restore
// lines.
TEST_F(AdaptiveEngine, TheGatesReleaseEverythingWithTheirReasons) {
  add_background(kTool, "tool.exe");
  system_load = 90.f;
  struct Case {
    std::function<void(bool)> set;
    std::string reason;
    std::string status;
    bool active;
    std::string zone_key;
  };
  const std::vector<Case> cases = {
      {[&](bool on) { enabled = on; }, "automation disabled", "Automation disabled.", false, ""},
      {[&](bool on) { settings.cpu_pressure_restraint_enabled = on; }, "Adaptive Engine disabled",
       "Adaptive Engine disabled.", false, ""},
      {[&](bool on) { windows.enumeration_fails = !on; }, "visible windows are unavailable",
       "Paused: visible windows are unavailable.", true, "zone_observations"},
      {[&](bool on) {
         processes.find(testing::kOwnPid)->session = on ? std::optional(1u) : std::nullopt;
       },
       "current Windows session is unknown", "Paused: current Windows session is unknown.", true,
       "zone_observations"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    c.set(true);
    evaluate();
    evaluate();
    ASSERT_EQ(priority_class(kTool), kBelowClass);
    ASSERT_EQ(priority_class(kGamePid), kAboveClass);
    // ElementsAre below demands exactly two lines, focus first, so the lines of the set-up are
    // dropped here.
    new_entries();
    state.failures["c:\\apps\\tool.exe"] = {false, 1};

    c.set(false);
    const AdaptiveEngineOutcome outcome = evaluate();
    EXPECT_EQ(outcome.status, c.status);
    EXPECT_EQ(outcome.active, c.active);
    EXPECT_EQ(outcome.zone_key, c.zone_key);
    EXPECT_FALSE(outcome.restraint_active);
    EXPECT_EQ(priority_class(kTool), kNormalClass);
    EXPECT_EQ(priority_class(kGamePid), kNormalClass);
    EXPECT_THAT(
        new_entries(),
        ElementsAre("Restore - : Restored focus process priority for 1 process: " + c.reason + ".",
                    "Restore - : Restored process priority for 1 process: " + c.reason + "."));
    // Only switching off forgets the failure counts.
    EXPECT_EQ(state.failures.empty(), !c.active);
    EXPECT_FALSE(state.pressure);
    EXPECT_TRUE(state.load_samples.empty());
    // A pause leaves the planted count in place, so it is removed by hand before the next case.
    state.failures.clear();
    c.set(true);
  }
}

// Switching off still has to give the class back. When that write fails the outcome reports
// zone_retry in place of the empty key a completed switch-off gives, and the failure is counted
// with a message that names the restore.
TEST_F(AdaptiveEngine, AFailedRestoreWhenSwitchedOffReportsTheZoneRetry) {
  add_background(kTool, "tool.exe");
  system_load = 90.f;
  evaluate();
  ASSERT_EQ(priority_class(kTool), kBelowClass);
  control.failures["SetPriorityClass"] = {31};
  enabled = false;
  const AdaptiveEngineOutcome outcome = evaluate();
  EXPECT_EQ(outcome.zone_key, "zone_retry");
  EXPECT_EQ(outcome.zone_state, ZoneState::Retry);
  EXPECT_EQ(outcome.failures.count, 1u);
  ASSERT_TRUE(outcome.failures.first_message);
  EXPECT_THAT(*outcome.failures.first_message, ::testing::StartsWith("Restore "));
}

// The launch boost skips both waits: it comes on the very first evaluation and needs no pressure.
// While it lasts the zones report zone_grace, and background processes keep their class even at a
// system load of 100.
TEST_F(AdaptiveEngine, AYoungForegroundAppGetsItsLaunchBoostAtOnce) {
  add_background(kTool, "tool.exe");
  settings.dynamic_resource_zones_enabled = true;
  started_ago(kGamePid, 3s);
  system_load = 100.f;
  const AdaptiveEngineOutcome outcome = evaluate(0ns);
  EXPECT_TRUE(outcome.launch_boost);
  EXPECT_FALSE(outcome.restraint_active);
  EXPECT_EQ(outcome.zone_key, "zone_grace");
  EXPECT_EQ(outcome.zone_state, ZoneState::Waiting);
  EXPECT_EQ(priority_class(kGamePid), kAboveClass);
  EXPECT_EQ(priority_class(kTool), kNormalClass);
  EXPECT_THAT(new_entries(),
              ElementsAre("Apply 4312 game.exe: Set focus process priority to Above Normal."));

  // Past its launch window the focus class waits for pressure like any other.
  system_load = 0.f;
  // The game is now 9 s old, so the boost is over; with the load at 0 nothing else holds the class
  // and it is restored.
  const AdaptiveEngineOutcome later = evaluate(6s);
  EXPECT_FALSE(later.launch_boost);
  EXPECT_EQ(later.zone_key, "zone_waiting");
  EXPECT_EQ(priority_class(kGamePid), kNormalClass);
}

// A pid in running_app_pids gets no focus class even under pressure; once it is removed, two
// evaluations bring the class. Losing the foreground takes it back in a single evaluation, with
// its own reason in the log.
TEST_F(AdaptiveEngine, TheRunningAppAndAnUnknownForegroundGetNoFocusClass) {
  system_load = 90.f;
  running_app_pids = {kGamePid};
  evaluate();
  evaluate();
  EXPECT_EQ(priority_class(kGamePid), kNormalClass);
  running_app_pids.clear();
  evaluate();
  evaluate();
  ASSERT_EQ(priority_class(kGamePid), kAboveClass);
  windows.foreground.reset();
  evaluate();
  EXPECT_EQ(priority_class(kGamePid), kNormalClass);
  EXPECT_THAT(new_entries(),
              Contains("Restore - : Restored focus process priority for 1 process: foreground "
                       "app is unknown."));
}

// A throttling state that cannot be read leaves the process as it was: a skip, never a failure
// that would end in suppression. A failed write still counts.
TEST_F(AdaptiveEngine, AnUnreadableThrottlingStateIsASkipNotAFailure) {
  add_background(kTool, "tool.exe");
  settings.process_priority_enabled = false;
  background_efficiency_feature = true;
  system_load = 90.f;
  struct Case {
    std::uint32_t code;
    std::string text;
  };
  const std::vector<Case> cases = {
      {31, "GetProcessInformation failed with error 31."},
      {87, "Windows process power throttling is unavailable for this process."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    state.failures.clear();
    control.refusals[{"GetProcessInformation", kTool}] = c.code;
    std::vector<std::string> entries;
    for (int i = 0; i < 4; ++i) {
      clock.offset += 40s;  // past the repeated-skip window, so each skip is logged
      const AdaptiveEngineOutcome outcome = evaluate();
      EXPECT_EQ(outcome.failures.count, 0u) << i;
      EXPECT_EQ(outcome.skipped, 1u) << i;
      EXPECT_THAT(outcome.newly_suppressed, IsEmpty()) << i;
      for (std::string& entry : new_entries()) entries.push_back(std::move(entry));
    }
    const std::string skip =
        "Skip 5000 tool.exe: Cannot read original efficiency settings: " + c.text;
    EXPECT_EQ(entries, std::vector<std::string>(4, skip));
    EXPECT_FALSE(check_failure_suppressed(state.failures, "C:\\Apps\\tool.exe").suppressed);
    // No claim may exist: without the original state there would be nothing to restore later.
    EXPECT_TRUE(priority.power_throttling_claims[ControlOwner::AdaptiveEngine].empty());
    control.refusals.clear();
  }

  // The write failing with the same code is a failure.
  control.refusals[{"SetProcessInformation", kTool}] = 31;
  const AdaptiveEngineOutcome outcome = evaluate();
  EXPECT_EQ(outcome.failures.count, 1u);
  EXPECT_THAT(new_entries(), ElementsAre(::testing::StartsWith("Fail 5000 tool.exe: ")));
}

// The foreground app's child counts its failures like the foreground process itself.
TEST_F(AdaptiveEngine, AFailingChildOfTheForegroundAppIsSuppressedLikeTheAppItself) {
  constexpr std::uint32_t kHelper = 4400;
  processes.add(kHelper, "helper.exe", "C:\\Games\\helper.exe").parent_pid = kGamePid;
  control.refusals[{"SetPriorityClass", kGamePid}] = 31;
  control.refusals[{"SetPriorityClass", kHelper}] = 31;
  system_load = 90.f;
  // A multiset keeps duplicates, so a path reported as newly suppressed twice would break the
  // counts below.
  std::multiset<std::string> suppressed;
  std::vector<std::string> entries;
  for (int i = 0; i < 8; ++i) {
    const AdaptiveEngineOutcome outcome = evaluate();
    suppressed.insert(outcome.newly_suppressed.begin(), outcome.newly_suppressed.end());
    for (std::string& entry : new_entries()) entries.push_back(std::move(entry));
  }
  for (const auto& [pid, name, path] :
       {std::tuple{kGamePid, "game.exe", "C:\\Games\\game.exe"},
        std::tuple{kHelper, "helper.exe", "C:\\Games\\helper.exe"}}) {
    SCOPED_TRACE(name);
    const std::string prefix = std::to_string(pid) + " " + name + ": ";
    EXPECT_EQ(std::count_if(entries.begin(), entries.end(),
                            [&](const std::string& e) { return e.rfind("Fail " + prefix, 0) == 0; }),
              3);
    EXPECT_EQ(std::count(entries.begin(), entries.end(),
                         "Skip " + prefix + "Stopped retrying Adaptive Engine after 3 failed attempts."),
              1);
    EXPECT_EQ(suppressed.count(path), 1u);
  }
  EXPECT_EQ(suppressed.size(), 2u);
}

// Zones.

class DynamicZones : public AdaptiveEngine {
 public:
  DynamicZones() {
    settings.dynamic_resource_zones_enabled = true;
    settings.dynamic_resource_zone_settings.background_processor_selection =
        ProcessorSelection::Custom;
    settings.dynamic_resource_zone_settings.specific_processors = {6, 7};
    add_background(kTool, "tool.exe");
    busy[kTool] = 60;
    system_load = 90.f;
  }
  std::pair<ZoneState, std::string> zone(const AdaptiveEngineOutcome& outcome) {
    return {outcome.zone_state, outcome.zone_key};
  }
};

// The two records are one for the game and one for the tool, whose ids follow from the fixture's
// numbering, 256 + 6 and 256 + 7. When the pressure ends the zones report waiting, the same key as
// before the first placement, and the tool's CPU sets are emptied, not widened.
TEST_F(DynamicZones, ZonesWaitForASecondLookThenPlaceBothSides) {
  using Z = std::pair<ZoneState, std::string>;
  EXPECT_EQ(zone(evaluate()), Z(ZoneState::Waiting, "zone_waiting"));
  const AdaptiveEngineOutcome placed = evaluate();
  EXPECT_EQ(zone(placed), Z(ZoneState::Active, "zone_active"));
  EXPECT_EQ(placed.zone_details,
            "Foreground zone 0x3F: 1 process; background zone 0xC0: 1 process.");
  EXPECT_EQ(cpu_allocation.cpu_set_records.size(), 2u);
  EXPECT_EQ(control.attributes(kTool).default_cpu_sets, (CpuSetIds{262, 263}));

  // The pressure ends: both sides get their processors back.
  system_load = 10.f;
  busy[kTool] = 0;
  EXPECT_EQ(zone(evaluate()), Z(ZoneState::Waiting, "zone_waiting"));
  EXPECT_TRUE(cpu_allocation.cpu_set_records.empty());
  EXPECT_TRUE(control.attributes(kTool).default_cpu_sets.empty());
}

// Processor 9 does not exist on this machine, so the background zone would be empty; all eight
// leave none to the foreground; and a share of 0 is refused even though the processors are picked
// by hand.
TEST_F(DynamicZones, ZonesThatCannotGiveTwoSetsAreUnavailable) {
  struct Case {
    std::string name;
    std::function<void()> set;
  };
  const std::vector<Case> cases = {
      {"several groups", [&] { system.group_count = 2; }},
      {"empty background",
       [&] { settings.dynamic_resource_zone_settings.specific_processors = {9}; }},
      {"all processors",
       [&] {
         settings.dynamic_resource_zone_settings.specific_processors = {0, 1, 2, 3, 4, 5, 6, 7};
       }},
      {"invalid share",
       [&] { settings.dynamic_resource_zone_settings.foreground_share_percent = 0; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The previous case is undone first, so that each case has a single cause.
    system.group_count = 1;
    settings.dynamic_resource_zone_settings.foreground_share_percent = 75;
    settings.dynamic_resource_zone_settings.specific_processors = {6, 7};
    c.set();
    evaluate();
    const AdaptiveEngineOutcome outcome = evaluate();
    EXPECT_EQ(outcome.zone_state, ZoneState::Unavailable);
    EXPECT_EQ(outcome.zone_key, "zone_unavailable");
    EXPECT_TRUE(cpu_allocation.cpu_set_records.empty());
  }
}

// A custom rule on the game means its side cannot be placed, and then the background side is not
// placed either, although the tool itself could be.
TEST_F(DynamicZones, AForegroundAppNobodyMayPlaceLeavesTheZonesOff) {
  ProcessExclusionRule rule;
  rule.enabled = true;
  rule.executable_path = "C:\\Games\\game.exe";
  settings.custom_rules.push_back(rule);
  evaluate();
  const AdaptiveEngineOutcome outcome = evaluate();
  EXPECT_EQ(outcome.zone_state, ZoneState::ForegroundUnavailable);
  EXPECT_EQ(outcome.zone_key, "zone_foreground_unavailable");
  EXPECT_TRUE(cpu_allocation.cpu_set_records.empty());
}

// Ending the pressure makes the engine clear both CPU set assignments. The codes make those writes
// fail, and the outcome says retry instead of waiting, as it does for a restore that fails at
// switch-off.
TEST_F(DynamicZones, FailedRestoresOfThePlannerMeanRetry) {
  evaluate();
  ASSERT_EQ(evaluate().zone_state, ZoneState::Active);
  system_load = 10.f;
  control.failures["SetProcessDefaultCpuSets"] = {31, 31};
  const AdaptiveEngineOutcome outcome = evaluate();
  EXPECT_EQ(outcome.zone_state, ZoneState::Retry);
  EXPECT_EQ(outcome.zone_key, "zone_retry");
  EXPECT_GE(outcome.failures.count, 1u);
}

// The second look is counted per foreground app: the pressure does not stop, yet a new foreground
// process sends the zones back to waiting for one evaluation.
TEST_F(DynamicZones, AForegroundChangeMakesTheZonesWaitOneMoreLook) {
  evaluate();
  ASSERT_EQ(evaluate().zone_state, ZoneState::Active);
  processes.add(4400, "editor.exe", "C:\\Apps\\editor.exe");
  windows.add(2, 4400);
  windows.foreground = 2;
  EXPECT_EQ(evaluate().zone_key, "zone_waiting");
  EXPECT_EQ(evaluate().zone_key, "zone_active");
}

}  // namespace
}  // namespace quellmark
