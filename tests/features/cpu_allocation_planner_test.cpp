/*
 * Calls plan_cpu_allocation with hand-made targets, without the rules, windows and gates of the
 * passes, and checks the result, the claims, the process values and the log. plan() sends one
 * request for an owner; between calls the planner state carries failure streaks and the zones'
 * retry time, and the shared state carries the claims by owner. A later request replaces what the
 * same owner asked for before, so a process it no longer targets is released. For the engine the
 * zones are tried first, background before foreground, and the plain target list steps in when
 * they do not take effect. Time stands still unless a test moves the clock.
 */
#include "features/cpu_allocation_planner.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "core/windows_path.h"
#include "features/cpu_allocation_fixture.h"

namespace quellmark {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using O = ControlOwner;
using Method = CpuAllocationMethod;

constexpr std::uint32_t kGame = 4312, kTool = 5000, kOther = 5001, kExtra = 5002;
const std::string kGamePath = "C:\\Games\\game.exe";

class PlannerMachine : public testing::CpuAllocationMachine {
 public:
  PlannerMachine() {
    add_game();
    processes.add(kTool, "tool.exe", "C:\\Tools\\tool.exe");
    processes.add(kOther, "other.exe", "C:\\Tools\\other.exe");
    processes.add(kExtra, "extra.exe", "C:\\Tools\\extra.exe");
  }

  CpuAllocationTarget target(std::uint32_t pid, std::uint64_t mask,
                             Method method = Method::ProcessorAffinityHard) {
    // The creation time goes along with the pid, so the target names one process instance and not
    // whatever may run under that number later.
    const ProcessTarget t = target_of(pid);
    return {t.name, t.executable_path, mask, t.creation_time, pid, method};
  }

  // One call as the given owner; the soft and hard modes file under their own features.
  PlannerResult plan(std::vector<CpuAllocationTarget> targets, O owner = O::ProcessorAffinityHard,
                     const CpuAllocationZones* zones = nullptr) {
    // The label has to follow the owner on each call, because one planner state serves several
    // owners here. An owner other than the soft mode and the engine, such as ProcessPriority, is
    // logged as processor_affinity_hard.
    planner.feature = owner == O::CpuSetsSoft      ? ActionLogFeature::cpu_sets_soft
                      : owner == O::AdaptiveEngine ? ActionLogFeature::adaptive_engine
                                                   : ActionLogFeature::processor_affinity_hard;
    CpuAllocationContext context = allocation();
    // The status text and the enabled flag given here come back unchanged in the result, also when
    // a target fails or is skipped.
    CpuAllocationPlan request{owner, targets, zones, 10, "Active.", true};
    return plan_cpu_allocation(context, planner, state, request, log);
  }

  // Another owner already holds the process.
  void hold_by(O owner, std::uint32_t pid, std::uint64_t mask = 0x3) {
    // Put straight into the shared state: the process keeps its present value and nothing is
    // logged. What counts is the owner, which the planner ranks against the one making the
    // request.
    state.claims[owner][key(pid)] = {Method::ProcessorAffinityHard, mask, target_of(pid), owner};
  }

  // Outlives a single plan() call, which is how streaks and the retry delay build up within a
  // test. The table tests construct a new machine per row to start from nothing.
  CpuAllocationPlannerState planner;
};

class CpuAllocationPlanner : public ::testing::Test, public PlannerMachine {};

// Every outcome of one rule target, as the table of the planner's outcome handling states it.
// What one target's outcome leaves behind in the result and in the executable's streak.
struct TargetCounts {
  std::uint64_t held = 0;
  std::uint64_t skipped = 0;
  std::uint64_t failed = 0;
  std::uint64_t applied = 0;
  // Failures recorded for the executable, 0 when the planner has no record of it.
  int streak = 0;

  friend bool operator==(const TargetCounts&, const TargetCounts&) = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// TargetCounts; a failed comparison then prints the counts by name.
void PrintTo(const TargetCounts& c, std::ostream* out) {
  *out << "held " << c.held << ", skipped " << c.skipped << ", failed " << c.failed << ", applied "
       << c.applied << ", streak " << c.streak;
}

// Every outcome of one rule target, as the table of the planner's outcome handling states it.
TEST_F(CpuAllocationPlanner, OneTargetByOutcome) {
  struct Case {
    std::string name;
    std::function<void(PlannerMachine&)> setup;
    O owner;
    std::uint64_t mask;
    // Filled in the order held, skipped, failed, applied, streak: {0, 1, 0, 0, 3} is one skipped
    // target whose executable has a streak of 3.
    TargetCounts counts;
    std::optional<std::string> first_failure;
    std::vector<std::string> entries;
  };
  const O hard = O::ProcessorAffinityHard;
  const std::string denied = "Windows denied CPU allocation access during SetProcessAffinityMask.";
  // The process starts on all eight processors, 0xff, and a write that is not kept leaves it there
  // although 0xf was asked for.
  const std::string mismatch =
      "Processor Affinity (Hard) verification returned 0xff, expected 0xf.";
  const std::string refused_owner = "This owner cannot control CPU allocation policy.";
  const std::string hard_entry =
      "processor_affinity_hard Apply 4312 game.exe: Processor "
      "Affinity (Hard): allowed CPU mask 0xf (4 logical CPUs).";
  const std::string soft_entry =
      "cpu_sets_soft Apply 4312 game.exe: CPU Sets (Soft): allowed CPU mask 0xf0 (4 logical CPUs).";
  // The wanted mask is there before the planner acts, so the target counts as held but not as
  // applied, and nothing is logged.
  auto in_place = [](PlannerMachine& t) { t.control.attributes(kGame).affinity = 0xF; };
  auto held_higher = [](PlannerMachine& t) { t.hold_by(O::CpuSetsSoft, kGame); };
  auto exited = [](PlannerMachine& t) { t.processes.exit(kGame); };
  // Error 5 is a refusal by Windows. The target is skipped, not failed, and the streak goes
  // straight to the threshold of 3, so later calls make no further attempt.
  auto refused = [](PlannerMachine& t) { t.control.failures["SetProcessAffinityMask"] = {5}; };
  // The write goes through but the mask does not change. This is an ordinary failure: the streak
  // is 1 and further attempts are allowed.
  auto not_kept = [](PlannerMachine& t) {
    t.control.stored_affinity = [](std::uint64_t old, std::uint64_t) { return old; };
  };
  // The trouble lies with the machine, not with the game, so the failure is counted and shown but
  // adds nothing to the streak and logs no entry.
  auto no_inventory = [](PlannerMachine& t) { t.system.cpu_set_error = 31; };
  // clang-format off
  const Case cases[] = {
      {"written", nullptr, hard, 0xF, {1, 0, 0, 1, 0}, std::nullopt, {hard_entry}},
      {"written as CPU Sets", nullptr, O::CpuSetsSoft, 0xF0, {1, 0, 0, 1, 0}, std::nullopt,
       {soft_entry}},
      {"already as wanted", in_place, hard, 0xF, {1, 0, 0, 0, 0}, std::nullopt, {}},
      {"held by a higher owner", held_higher, hard, 0xF, {0, 1, 0, 0, 0}, std::nullopt, {}},
      {"no processor of the machine", nullptr, hard, 0xF00, {0, 1, 0, 0, 0}, std::nullopt, {}},
      {"exited", exited, hard, 0xF, {0, 1, 0, 0, 0}, std::nullopt, {}},
      {"refused", refused, hard, 0xF, {0, 1, 0, 0, 3}, std::nullopt,
       {"processor_affinity_hard Skip 4312 game.exe: " + denied}},
      {"failed", not_kept, hard, 0xF, {0, 0, 1, 0, 1}, "Apply game.exe (4312): " + mismatch,
       {"processor_affinity_hard Fail 4312 game.exe: " + mismatch}},
      {"inventory unreadable", no_inventory, O::CpuSetsSoft, 0xF, {0, 0, 1, 0, 0},
       "GetSystemCpuSetInformation failed with Windows error 31.", {}},
      // The submission refuses the owner as well.
      {"owner without CPU allocation", nullptr, O::ProcessPriority, 0xF, {0, 0, 2, 0, 1},
       "Apply game.exe (4312): " + refused_owner,
       {"processor_affinity_hard Fail 4312 game.exe: " + refused_owner}},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PlannerMachine t;
    const Method method =
        c.owner == O::CpuSetsSoft ? Method::CpuSetsSoft : Method::ProcessorAffinityHard;
    // Must come before the setup, so that the "exited" row plans a process that was still running
    // when its target was made.
    const CpuAllocationTarget game = t.target(kGame, c.mask, method);
    // Rows that need no change have an empty setup, and calling an empty std::function throws.
    if (c.setup) c.setup(t);
    const PlannerResult result = t.plan({game}, c.owner);
    const CpuAllocationStatus& status = result.status;
    // Streaks are filed under the normalized path. A lookup with the spelling of kGamePath would
    // find nothing, and a real streak would read as 0.
    auto count = t.planner.failure_counts.find(normalize_process_path(kGamePath));
    const TargetCounts counts{result.rule_targets_held, status.skipped_processes,
                              status.failed_actions, status.applied_processes,
                              count == t.planner.failure_counts.end() ? 0 : count->second.failures};
    EXPECT_EQ(counts, c.counts);
    EXPECT_EQ(status.first_failure, c.first_failure);
    EXPECT_EQ(status.status_text, "Active.");
    EXPECT_TRUE(status.enabled);
    EXPECT_EQ(t.new_entries(), c.entries);
  }
}

TEST_F(CpuAllocationPlanner, AFailedApplyLeavesTheClaimsAsTheyWere) {
  const CpuAllocationTarget wide = target(kGame, 0x3);
  ASSERT_EQ(plan({wide}).rule_targets_held, 1u);
  ASSERT_EQ(affinity(kGame), 0x3u);
  control.stored_affinity = [](std::uint64_t old, std::uint64_t) { return old; };
  // An empty retry record is planted, so that the check below proves the failed apply writes its
  // own details over it.
  state.pending[key(kGame)] = PendingCpuAllocation{};

  plan({target(kGame, 0x1)});
  // The earlier claim stands and the process keeps its value; the runner retries the new one.
  EXPECT_EQ(state.claims.at(O::ProcessorAffinityHard).at(key(kGame)).mask, 0x3u);
  EXPECT_EQ(affinity(kGame), 0x3u);
  EXPECT_EQ(state.pending.at(key(kGame)),
            (PendingCpuAllocation{PendingCpuAllocationKind::ApplyFailed,
                                  Method::ProcessorAffinityHard, 0x1, O::ProcessorAffinityHard}));
}

TEST_F(CpuAllocationPlanner, RepeatedFailuresStopAfterTheThresholdWithOneAnnouncement) {
  control.stored_affinity = [](std::uint64_t old, std::uint64_t) { return old; };
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(plan({target(kGame, 0xF)}).status.failed_actions, 1u);
  new_entries();
  // Taken after the third failure: the equal count further down shows that the fourth and fifth
  // calls did not write to the process.
  const int writes = control.writes;

  // The third attempt still counts as a failure; the stop is announced one call later, as a skip.
  // The fifth call skips as well but says nothing.
  const PlannerResult fourth = plan({target(kGame, 0xF)});
  EXPECT_THAT(fourth.status.suppressed_executables, ElementsAre(kGamePath));
  EXPECT_EQ(fourth.status.skipped_processes, 1u);
  EXPECT_EQ(fourth.status.failed_actions, 0u);
  EXPECT_THAT(new_entries(), ElementsAre("processor_affinity_hard Skip 4312 game.exe: Stopped "
                                         "retrying Processor Affinity (Hard) after 3 failed "
                                         "attempts."));
  const PlannerResult fifth = plan({target(kGame, 0xF)});
  EXPECT_THAT(fifth.status.suppressed_executables, IsEmpty());
  EXPECT_EQ(fifth.status.skipped_processes, 1u);
  EXPECT_THAT(new_entries(), IsEmpty());
  EXPECT_EQ(control.writes, writes);

  // No longer targeted, the executable starts from zero.
  plan({});
  // Writes are kept again, but that alone would not help: the empty plan before this line drops
  // the streak and lets the executable be tried once more.
  control.stored_affinity = nullptr;
  EXPECT_EQ(plan({target(kGame, 0xF)}).rule_targets_held, 1u);
}

TEST_F(CpuAllocationPlanner, ARefusalSuppressesAtOnceAndLaterCyclesSkipSilently) {
  control.failures["SetProcessAffinityMask"] = {5};
  plan({target(kGame, 0xF)});
  ASSERT_EQ(new_entries().size(), 1u);
  const PlannerResult later = plan({target(kGame, 0xF)});
  EXPECT_EQ(later.status.skipped_processes, 1u);
  // A refused executable is not listed as suppressed later on; the Skip entry of the first cycle
  // is its one report.
  EXPECT_THAT(later.status.suppressed_executables, IsEmpty());
  EXPECT_THAT(new_entries(), IsEmpty());
  EXPECT_EQ(affinity(kGame), 0xFFu);
}

TEST_F(CpuAllocationPlanner, AnUnreadableInventoryWithdrawsNothingTargetedAndShowsOnce) {
  auto soft = [&](std::uint32_t pid, std::uint64_t mask) {
    return target(pid, mask, Method::CpuSetsSoft);
  };
  plan({soft(kGame, 0x3), soft(kTool, 0x3)}, O::CpuSetsSoft);
  ASSERT_EQ(cpu_sets(kGame), (CpuSetIds{256, 257}));
  ASSERT_EQ(cpu_sets(kTool), (CpuSetIds{256, 257}));
  new_entries();

  system.cpu_set_error = 31;
  const int calls = system.cpu_set_calls;
  // Mask 0xC needs the ids 258 and 259, which cannot be worked out while the inventory read fails.
  // That is one failed action for the whole call, not one per target, and applied_processes stays
  // at 2 because the earlier claims still hold.
  const PlannerResult failed = plan({soft(kGame, 0xC), soft(kTool, 0xC)}, O::CpuSetsSoft);
  EXPECT_EQ(failed.status.failed_actions, 1u);
  EXPECT_EQ(failed.status.first_failure,
            "GetSystemCpuSetInformation failed with Windows error 31.");
  EXPECT_EQ(failed.status.applied_processes, 2u);
  // Both processes are still targeted, so the ids of the old mask 0x3 stay in place until the new
  // mask can be set, and neither is released in between.
  EXPECT_EQ(cpu_sets(kGame), (CpuSetIds{256, 257}));
  EXPECT_EQ(cpu_sets(kTool), (CpuSetIds{256, 257}));
  EXPECT_EQ(state.claims.at(O::CpuSetsSoft).at(key(kTool)).mask, 0x3u);
  EXPECT_EQ(system.cpu_set_calls, calls + 1);  // asked once for the whole call
  EXPECT_THAT(new_entries(), IsEmpty());

  system.cpu_set_error.reset();
  // The clock has not moved since the failure: rule targets wait for no delay, and the first call
  // that can read the inventory sets the new mask.
  plan({soft(kGame, 0xC), soft(kTool, 0xC)}, O::CpuSetsSoft);
  EXPECT_EQ(cpu_sets(kGame), (CpuSetIds{258, 259}));
  EXPECT_EQ(cpu_sets(kTool), (CpuSetIds{258, 259}));
  EXPECT_EQ(new_entries().size(), 2u);
}

TEST_F(CpuAllocationPlanner, AnUnreadableInventoryKeepsTheZonesItCouldNotRenew) {
  CpuAllocationZones zones;
  zones.background.push_back(target(kTool, 0x3, Method::CpuSetsSoft));
  zones.foreground.push_back(target(kGame, 0xC, Method::CpuSetsSoft));
  // Both zones must be in force before the error, or there would be nothing for the failing cycle
  // to keep.
  ASSERT_TRUE(plan({}, O::AdaptiveEngine, &zones).zones_in_effect);
  ASSERT_EQ(cpu_sets(kTool), (CpuSetIds{256, 257}));
  new_entries();

  system.cpu_set_error = 31;
  const PlannerResult failed = plan({}, O::AdaptiveEngine, &zones);
  // Reported as not in effect although both processes still carry their zone masks: the flag
  // speaks of this cycle's attempt, not of the values left in place.
  EXPECT_FALSE(failed.zones_in_effect);
  EXPECT_EQ(failed.zone_outcome, ZoneOutcome::NotApplicable);
  EXPECT_EQ(failed.status.failed_actions, 1u);
  // Neither zone process is given back in a cycle that could not read the inventory.
  EXPECT_EQ(cpu_sets(kTool), (CpuSetIds{256, 257}));
  EXPECT_EQ(cpu_sets(kGame), (CpuSetIds{258, 259}));
  EXPECT_THAT(new_entries(), IsEmpty());
  EXPECT_EQ(planner.zone_error, "GetSystemCpuSetInformation failed with Windows error 31.");

  // Within the retry delay the remembered failure is still shown.
  clock.offset += 1s;
  // The inventory is readable again, but 1 s of the 3 s delay has passed and the zones are not
  // tried, so the status shows the stored error.
  system.cpu_set_error.reset();
  EXPECT_EQ(plan({}, O::AdaptiveEngine, &zones).status.first_failure,
            "GetSystemCpuSetInformation failed with Windows error 31.");
}

TEST_F(CpuAllocationPlanner, UnheldZonesFallBackToTheListAndRetryAfterThreeSeconds) {
  // A CPU Sets (Soft) rule holds every background zone process.
  for (std::uint32_t pid : {kTool, kOther, kExtra})
    hold_by(O::CpuSetsSoft, pid);
  CpuAllocationZones zones;
  for (std::uint32_t pid : {kTool, kOther, kExtra})
    zones.background.push_back(target(pid, 0x3));
  zones.foreground.push_back(target(kGame, 0xC));
  // The list asks 0x1 for the game and the foreground zone asks 0xC, so the game's affinity tells
  // which of the two is in force.
  const std::vector<CpuAllocationTarget> list = {target(kGame, 0x1)};

  // With none of the three background targets held, the zones are given up and the list takes
  // over. The three skips are those background targets.
  const PlannerResult first = plan(list, O::AdaptiveEngine, &zones);
  EXPECT_FALSE(first.zones_in_effect);
  EXPECT_EQ(first.background_zone_held, 0u);
  EXPECT_EQ(first.foreground_zone_held, 0u);  // the foreground list is not attempted
  EXPECT_EQ(first.rule_targets_held, 1u);
  EXPECT_EQ(first.zone_outcome, ZoneOutcome::HeldByHigherOwner);
  EXPECT_EQ(first.status.skipped_processes, 3u);
  EXPECT_EQ(affinity(kGame), 0x1u);
  // Only the list's claim is left of the engine's.
  EXPECT_THAT(state.claims.at(O::AdaptiveEngine), ::testing::SizeIs(1));
  EXPECT_THAT(new_entries(), ElementsAre("adaptive_engine Apply 4312 game.exe: Limit Background "
                                         "Processors: allowed CPU mask 0x1 (1 logical CPUs)."));
  ASSERT_TRUE(planner.zone_retry_at);
  EXPECT_EQ(*planner.zone_retry_at, clock.now() + 3s);

  // Within the delay the zones are not claimed at all; the stored outcome stands.
  clock.offset += 2s;
  // From here on the zones could succeed. Zero held together with zero skipped shows that they
  // were not tried, where a refused attempt would have counted skips again.
  for (std::uint32_t pid : {kTool, kOther, kExtra})
    state.claims.at(O::CpuSetsSoft).erase(key(pid));
  const PlannerResult waiting = plan(list, O::AdaptiveEngine, &zones);
  EXPECT_EQ(waiting.background_zone_held, 0u);
  EXPECT_EQ(waiting.status.skipped_processes, 0u);
  EXPECT_EQ(waiting.zone_outcome, ZoneOutcome::HeldByHigherOwner);
  EXPECT_THAT(state.claims.at(O::AdaptiveEngine), ::testing::SizeIs(1));

  clock.offset += 1s;
  // 2 s and 1 s reach the retry time exactly, which is already late enough. The zones now hold 3 +
  // 1 processes and the list claims nothing, so the game moves from 0x1 to 0xC.
  const PlannerResult retried = plan(list, O::AdaptiveEngine, &zones);
  EXPECT_TRUE(retried.zones_in_effect);
  EXPECT_EQ(retried.background_zone_held, 3u);
  EXPECT_EQ(retried.foreground_zone_held, 1u);
  EXPECT_EQ(retried.rule_targets_held, 0u);
  EXPECT_EQ(retried.zone_outcome, ZoneOutcome::None);
  EXPECT_EQ(affinity(kGame), 0xCu);
  EXPECT_EQ(affinity(kTool), 0x3u);
  EXPECT_FALSE(planner.zone_retry_at);
}

TEST_F(CpuAllocationPlanner, AChangedZonePlanIsTriedAtOnce) {
  hold_by(O::CpuSetsSoft, kTool);
  CpuAllocationZones zones;
  zones.background.push_back(target(kTool, 0x3));
  zones.foreground.push_back(target(kGame, 0xC));
  plan({}, O::AdaptiveEngine, &zones);
  // The delay must be running, or the immediate attempt below would prove nothing.
  ASSERT_TRUE(planner.zone_retry_at);

  // The clock stands still; the added process makes this a different plan, and that lifts the
  // delay. kTool still belongs to the higher owner, so one held background process is enough for
  // the zones to take effect.
  zones.background.push_back(target(kOther, 0x3));
  const PlannerResult changed = plan({}, O::AdaptiveEngine, &zones);
  EXPECT_EQ(changed.background_zone_held, 1u);
  EXPECT_TRUE(changed.zones_in_effect);
}

TEST_F(CpuAllocationPlanner, ZonesWithoutAForegroundListAreNeverInEffect) {
  CpuAllocationZones zones;
  zones.background.push_back(target(kTool, 0x3));
  for (int i = 0; i < 2; ++i) {
    const PlannerResult result = plan({target(kGame, 0x1)}, O::AdaptiveEngine, &zones);
    EXPECT_FALSE(result.zones_in_effect);
    EXPECT_EQ(result.rule_targets_held, 1u);
    // Moves to the end of the retry delay, so that the second round makes a real attempt instead
    // of waiting.
    clock.offset += 3s;
  }
  // The background claim of each attempt goes again at the end of it.
  EXPECT_EQ(affinity(kTool), 0xFFu);
  EXPECT_EQ(affinity(kGame), 0x1u);
}

TEST_F(CpuAllocationPlanner, TheWorstZoneProblemStandsExceptForTheInventory) {
  struct Case {
    std::string name;
    std::function<void(PlannerMachine&)> setup;
    // The order matters: the second process must meet an outcome that the first has already set.
    std::vector<std::pair<std::uint32_t, Method>> background;
    ZoneOutcome expected;
  };
  // The tool's affinity cannot be read and a higher owner has the other process. Failed is the
  // worse of the two and has to stand, though HeldByHigherOwner comes after it.
  auto failing_tool = [](PlannerMachine& t) {
    t.control.failures["GetProcessAffinityMask"] = {31};
    t.hold_by(O::CpuSetsSoft, kOther);
  };
  // In the last row the machine offers 0xF0 and the zone asks for 0x3. They share no processor,
  // 0x3 & 0xF0 = 0, so there is nothing to apply.
  const Case cases[] = {
      {"failed, then held higher",
       failing_tool,
       {{kTool, Method::ProcessorAffinityHard}, {kOther, Method::ProcessorAffinityHard}},
       ZoneOutcome::Failed},
      {"failed, then the inventory",
       [](PlannerMachine& t) {
         // The other process is a CPU Sets target in this row and needs the inventory, whose error
         // replaces the earlier Failed with NotApplicable.
         t.control.failures["GetProcessAffinityMask"] = {31};
         t.system.cpu_set_error = 31;
       },
       {{kTool, Method::ProcessorAffinityHard}, {kOther, Method::CpuSetsSoft}},
       ZoneOutcome::NotApplicable},
      {"not applicable",
       [](PlannerMachine& t) { t.control.system_affinity_mask = 0xF0; },
       {{kTool, Method::ProcessorAffinityHard}},
       ZoneOutcome::NotApplicable},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PlannerMachine t;
    c.setup(t);
    CpuAllocationZones zones;
    for (const auto& [pid, method] : c.background)
      zones.background.push_back(t.target(pid, 0x3, method));
    // Present so that the outcome is decided by the background targets and not by an empty
    // foreground list.
    zones.foreground.push_back(t.target(kGame, 0xC));
    const PlannerResult result = t.plan({}, O::AdaptiveEngine, &zones);
    EXPECT_EQ(result.zone_outcome, c.expected);
    // Checked in the planner state as well, because cycles within the retry delay report the
    // outcome stored there.
    EXPECT_EQ(t.planner.zone_outcome, c.expected);
  }
}

// A list target's success clears its executable's streak only while no zones are planned: the
// same executable may be failing as a zone target.
TEST_F(CpuAllocationPlanner, AListSuccessClearsTheStreakOnlyWithoutAZonePlan) {
  struct Case {
    const char* name;
    bool zones;
    int streak;
  };
  const Case cases[] = {{"zones planned", true, 2}, {"no zones", false, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PlannerMachine t;
    // The background zone is held by a higher owner, so the list stands in for the zones.
    t.hold_by(O::CpuSetsSoft, kTool);
    CpuAllocationZones zones;
    zones.background.push_back(t.target(kTool, 0x3));
    zones.foreground.push_back(t.target(kGame, 0xC));
    const std::vector<CpuAllocationTarget> list = {t.target(kGame, 0x1)};
    auto streak = [&t]() -> int {
      auto count = t.planner.failure_counts.find(normalize_process_path(kGamePath));
      return count == t.planner.failure_counts.end() ? 0 : count->second.failures;
    };

    t.control.stored_affinity = [](std::uint64_t old, std::uint64_t) { return old; };
    // Two failures stay below the threshold of 3, so the list target is still tried in the third
    // call and can succeed.
    for (int i = 0; i < 2; ++i)
      EXPECT_EQ(t.plan(list, O::AdaptiveEngine, c.zones ? &zones : nullptr).status.failed_actions,
                1u);
    ASSERT_EQ(streak(), 2);
    t.control.stored_affinity = nullptr;
    const PlannerResult held = t.plan(list, O::AdaptiveEngine, c.zones ? &zones : nullptr);
    EXPECT_FALSE(held.zones_in_effect);
    // The list target is held at 0x1 in both rows; they differ in the streak alone.
    EXPECT_EQ(held.rule_targets_held, 1u);
    EXPECT_EQ(t.affinity(kGame), 0x1u);
    EXPECT_EQ(streak(), c.streak);
  }
}

TEST_F(CpuAllocationPlanner, ASuppressedForegroundZoneBlocksTheAttempt) {
  CpuAllocationZones zones;
  zones.background.push_back(target(kTool, 0x3));
  zones.foreground.push_back(target(kGame, 0xC));
  // As if the game had already reached the threshold: its foreground zone cannot be held, so the
  // background zone is not claimed either, although the tool is free.
  planner.failure_counts[normalize_process_path(kGamePath)] = {true, 3};
  const PlannerResult result = plan({target(kTool, 0x1)}, O::AdaptiveEngine, &zones);
  EXPECT_EQ(result.background_zone_held, 0u);
  EXPECT_EQ(affinity(kTool), 0x1u);  // the list, not the zone
  EXPECT_EQ(affinity(kGame), 0xFFu);
}

TEST_F(CpuAllocationPlanner, TheEngineReleaseWithdrawsEveryClaimUnderItsOwnLabel) {
  // plan() also sets planner.feature to adaptive_engine. The direct call below does not set it and
  // relies on the value left here.
  plan({target(kGame, 0x3), target(kTool, 0x3)}, O::AdaptiveEngine);
  new_entries();
  CpuAllocationContext context = allocation();
  // A release is a plan without targets or zones, which withdraws the claims that nothing asks for
  // any more. It is called directly because plan() passes the fixed text "Active.".
  const PlannerResult released = plan_cpu_allocation(
      context, planner, state,
      {O::AdaptiveEngine, {}, nullptr, 0, "Adaptive Engine disabled.", true}, log);
  EXPECT_EQ(released.status.status_text, "Adaptive Engine disabled.");
  EXPECT_EQ(released.status.applied_processes, 0u);
  // The owner's whole entry goes, so no empty map of claims is left under it.
  EXPECT_FALSE(state.claims.contains(O::AdaptiveEngine));
  EXPECT_EQ(affinity(kGame), 0xFFu);
  EXPECT_EQ(affinity(kTool), 0xFFu);
  EXPECT_THAT(new_entries(), ElementsAre("adaptive_engine Restore - : Restored 2 CPU allocation "
                                         "properties: process no longer matches a CPU allocation "
                                         "rule."));
}

TEST(CpuAllocationReleaseLog, CountsOnlyTheReleasingOwnersFailuresAndLogsEvery) {
  ActionLog log;
  CpuAllocationBatch batch;
  // One element per restored property, naming its owner: the hard mode twice, the soft mode once.
  // This gives "2 CPU allocation properties" and "1 CPU allocation property", with the releasing
  // owner's line first although it comes second here.
  batch.changed_owners = {O::ProcessorAffinityHard, O::CpuSetsSoft, O::ProcessorAffinityHard};
  batch.failures = {
      {ControlError::process_exited(), "game.exe", "CPU Sets (Soft)", 4312, O::AdaptiveEngine},
      {ControlError::access_denied(), "tool.exe", "CPU Sets (Soft)", 5000, O::CpuSetsSoft},
      {ControlError::failed("Busy."), "other.exe", "CPU Sets (Soft)", 5001, O::CpuSetsSoft},
  };
  // The owner passed here decides the outcome: two of the three failures are its own, and
  // first_failure is the tool's although the game's comes earlier in the batch. The log still gets
  // all three, each under the feature of its own owner.
  const ReleaseLogOutcome outcome = log_cpu_allocation_release(batch, O::CpuSetsSoft, log, "why");
  EXPECT_EQ(outcome.failures, 2u);
  EXPECT_EQ(outcome.first_failure, "Restore tool.exe (5000): Access denied.");
  std::vector<std::string> texts;
  for (const ActionLogEntry& entry : action_log_entries(log))
    texts.push_back(testing::describe_entry(entry, true));
  EXPECT_THAT(texts,
              ElementsAre("cpu_sets_soft Restore - : Restored 1 CPU allocation property: why.",
                          "processor_affinity_hard Restore - : Restored 2 CPU allocation "
                          "properties: why.",
                          "adaptive_engine Fail 4312 game.exe: Process exited.",
                          "cpu_sets_soft Fail 5000 tool.exe: Access denied.",
                          "cpu_sets_soft Fail 5001 other.exe: Busy."));
}

}  // namespace
}  // namespace quellmark
