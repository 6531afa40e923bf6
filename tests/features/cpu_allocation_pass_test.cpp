/*
 * Drives the CPU Sets (Soft) and Processor Affinity (Hard) passes against a simulated machine and
 * checks the process values, the returned status and the action log. A test changes settings,
 * processes or windows, then calls soft() or hard(), which gathers fresh observations and runs one
 * pass. Both modes share the allocation state and the log but keep separate planner states, so the
 * failure streaks of one do not mix with the other's. Log checks see what was added since the last
 * new_entries(), so earlier entries must be drained before the call under test.
 */
#include "features/cpu_allocation_pass.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "features/cpu_allocation_fixture.h"
#include "support/cpu_allocation_rule.h"

namespace quellmark {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::kOwnPid;
using O = ControlOwner;

// kGame and kGameTwo run the same image, so one rule for kGamePath reaches two processes; the
// counts of 3 below come from two rules, for the game and the other.
constexpr std::uint32_t kGame = 4312, kGameTwo = 4313, kTool = 5000, kOther = 5001;
const std::string kGamePath = "C:\\Games\\game.exe";
const std::string kToolPath = "C:\\Tools\\tool.exe";
const std::string kOtherPath = "C:\\Tools\\other.exe";

// The three masks after the path are, in order, for a process in focus, one owning a visible
// window and one in the background. With 0x1, 0x2, 0x4 the resulting affinity therefore names the
// tier that was chosen.
constexpr auto* rule = &testing::cpu_allocation_rule;

// The game in front (two instances), the tool owning a visible window, the other in the
// background.
class PassMachine : public testing::CpuAllocationMachine {
 public:
  // Starts with both modes enabled and cross-session control off; a test adds the rules it needs.
  // Neither kGameTwo nor kOther owns a window.
  PassMachine() {
    add_game();
    processes.add(kGameTwo, "game.exe", kGamePath);
    processes.add(kTool, "tool.exe", kToolPath);
    processes.add(kOther, "other.exe", kOtherPath);
    windows.add(1, kGame);
    windows.add(2, kTool);
    windows.foreground = 1;
    settings.general.enabled = true;
    settings.general.allow_cross_session_process_control = false;
    settings.cpu_sets_soft.enabled = true;
    settings.processor_affinity_hard.enabled = true;
  }

  // With `facts`, the runner's instance facts as a cycle lends them.
  CpuAllocationStatus soft(InstanceFacts* facts = nullptr) {
    // The clock must move before allocation() copies the time into the context, otherwise two
    // successive passes would run at the same instant.
    clock.offset += 3s;
    CpuAllocationContext context = allocation();
    // Built anew for the pass, so that what a test changed in the processes or windows since the
    // last one is seen. The caller's facts, when given, outlive it.
    RuntimeObservations observations(system_observation_providers(processes, windows), facts);
    return run_cpu_sets_soft_pass(context, soft_planner, state, settings, observations, log);
  }
  CpuAllocationStatus hard(InstanceFacts* facts = nullptr) {
    clock.offset += 3s;
    CpuAllocationContext context = allocation();
    RuntimeObservations observations(system_observation_providers(processes, windows), facts);
    return run_processor_affinity_pass(context, hard_planner, state, settings, observations, log);
  }

  testing::FakeWindowQueries windows;
  Settings settings = default_settings();
  // Failure streaks are kept per mode here, while the claims of both modes live in the one
  // inherited state, so each pass is handed the other's claims too.
  CpuAllocationPlannerState soft_planner;
  CpuAllocationPlannerState hard_planner;
};

// PassMachine stays free of the test base, so a test body can construct machines of its own, one
// per table row, as EachGateReleasesWhatTheModeHolds does.
class CpuAllocationPass : public ::testing::Test, public PassMachine {};

// The counters keep their defaults, so comparing a pass result with this also expects that nothing
// was counted, unless the caller fills a count in.
CpuAllocationStatus status_of(std::string text, bool enabled) {
  CpuAllocationStatus status;
  status.status_text = std::move(text);
  status.enabled = enabled;
  return status;
}

TEST_F(CpuAllocationPass, AppliesTheMaskOnceAndThenFindsItInPlace) {
  settings.cpu_sets_soft.rules = {rule(kOtherPath, 0xFF, 0xFF, 0xFF)};
  CpuAllocationStatus expected = status_of("CPU Sets (Soft) active.", true);
  // The game, its second instance, the tool and the other, plus the runner's own process: 4 + 1 =
  // 5.
  expected.scanned_processes = 5;
  expected.applied_processes = 1;
  EXPECT_EQ(soft(), expected);
  // Bit i of the mask stands for CPU Set id 256 + i, so 0xFF becomes the eight ids 256 to 263.
  EXPECT_EQ(cpu_sets(kOther), (CpuSetIds{256, 257, 258, 259, 260, 261, 262, 263}));
  EXPECT_THAT(new_entries(), ElementsAre("cpu_sets_soft Apply 5001 other.exe: CPU Sets (Soft): "
                                         "allowed CPU mask 0xff (8 logical CPUs)."));
  const int writes = control.writes;
  const std::size_t journal = commands().size();
  // The status equals the first one, applied_processes 1 included: the count covers a process that
  // holds its mask from an earlier pass, not just new writes. The unchanged write count and
  // journal show that nothing was set again.
  EXPECT_EQ(soft(), expected);
  EXPECT_THAT(new_entries(), IsEmpty());
  EXPECT_EQ(control.writes, writes);
  EXPECT_EQ(commands().size(), journal);
}

TEST_F(CpuAllocationPass, EachProcessGetsTheMaskOfItsTier) {
  settings.processor_affinity_hard.rules = {rule(kGamePath, 0x1, 0x2, 0x4),
                                            rule(kToolPath, 0x1, 0x2, 0x4),
                                            rule(kOtherPath, 0x1, 0x2, 0x4)};
  hard();
  // Every instance of the foreground executable is in focus.
  EXPECT_EQ(affinity(kGame), 0x1u);
  EXPECT_EQ(affinity(kGameTwo), 0x1u);
  EXPECT_EQ(affinity(kTool), 0x2u);
  EXPECT_EQ(affinity(kOther), 0x4u);

  // With the foreground's path unknown only the foreground process itself is in focus.
  processes.find(kGame)->image_path.reset();
  // kGameTwo can no longer be matched to the foreground by path and has no window of its own, so
  // it falls from 0x1 to the background mask 0x4. The tool's tier comes from its window and stays
  // at 0x2.
  processes.find(kGame)->image_error = 5;
  hard();
  EXPECT_EQ(affinity(kGameTwo), 0x4u);
  EXPECT_EQ(affinity(kTool), 0x2u);
}

// The instance facts remember which rule names a process, or that none does; a path that
// cannot be read yet is no answer and is asked again, and a settings change looks again.
TEST_F(CpuAllocationPass, WithInstanceFactsTheRulesFindWhatTheyFindAlone) {
  settings.processor_affinity_hard.rules = {rule(kGamePath, 0x1, 0x2, 0x4),
                                            rule(kOtherPath, 0x1, 0x2, 0x4)};
  const std::optional<platform::NativePath> other_path = processes.find(kOther)->image_path;
  processes.find(kOther)->image_path.reset();
  const std::uint64_t all = control.system_affinity_mask;
  InstanceFacts facts;
  // The second round runs with what the first left in the facts. Had the unreadable path been
  // remembered as "no rule", the restored path further down would not bring kOther to 0x4.
  for (int round = 0; round < 2; ++round) {
    hard(&facts);
    EXPECT_EQ(affinity(kGame), 0x1u);
    EXPECT_EQ(affinity(kGameTwo), 0x1u);
    EXPECT_EQ(affinity(kOther), all) << "a path that could not be read named a rule";
  }
  processes.find(kOther)->image_path = other_path;
  hard(&facts);
  EXPECT_EQ(affinity(kOther), 0x4u);
  EXPECT_EQ(affinity(kTool), all);

  settings.processor_affinity_hard.rules = {rule(kToolPath, 0x1, 0x8, 0x4)};
  // Needed once the rules are replaced: the facts still carry answers found under the old list, in
  // which the tool had no rule. Afterwards the tool gets 0x8, its visible-window mask, and the two
  // processes without a rule go back to all processors.
  facts.note_settings_change();
  hard(&facts);
  EXPECT_EQ(affinity(kTool), 0x8u);
  EXPECT_EQ(affinity(kGame), all);
  EXPECT_EQ(affinity(kOther), all);
}

TEST_F(CpuAllocationPass, EqualMasksNeedNeitherTheForegroundNorTheWindows) {
  settings.cpu_sets_soft.rules = {rule(kOtherPath, 0x3, 0x3, 0x3)};
  // Both sources are broken here, which pauses the pass in EachGateReleasesWhatTheModeHolds, where
  // the masks differ by tier. With 0x3 in all three tiers the choice of tier cannot change the
  // result, so the pass runs on.
  windows.foreground.reset();
  windows.enumeration_fails = true;
  const CpuAllocationStatus status = soft();
  EXPECT_EQ(status.status_text, "CPU Sets (Soft) active.");
  EXPECT_EQ(status.applied_processes, 1u);
}

// Every gate that stops the pass gives the mode's processes back and says why.
TEST_F(CpuAllocationPass, EachGateReleasesWhatTheModeHolds) {
  // The change breaks one condition on a machine that already holds three processes; the reason is
  // the wording expected in the Restore entry, without its final full stop.
  struct Case {
    std::string name;
    std::function<void(PassMachine&)> change;
    CpuAllocationStatus status;
    std::string reason;
  };
  const std::string list_error = "Failed to read running process list.";
  const Case cases[] = {
      {"automation off", [](PassMachine& m) { m.settings.general.enabled = false; },
       status_of("Automation disabled.", false), "automation disabled"},
      {"mode off", [](PassMachine& m) { m.settings.cpu_sets_soft.enabled = false; },
       status_of("CPU Sets (Soft) disabled.", false), "CPU Sets (Soft) disabled"},
      {"no usable rule",
       [](PassMachine& m) {
         for (CpuAllocationRule& r : m.settings.cpu_sets_soft.rules)
           r.enabled = false;
       },
       status_of("No CPU Sets (Soft) rules configured.", true),
       "no CPU Sets (Soft) rules configured"},
      {"foreground unknown", [](PassMachine& m) { m.windows.foreground.reset(); },
       status_of("Paused: foreground app is unknown.", true), "foreground app is unknown"},
      {"visible windows unavailable", [](PassMachine& m) { m.windows.enumeration_fails = true; },
       status_of("Paused: visible windows are unavailable.", true),
       "visible windows are unavailable"},
      {"own session unknown", [](PassMachine& m) { m.processes.find(kOwnPid)->session.reset(); },
       status_of("Paused: current Windows session is unknown.", true),
       "current Windows session is unknown"},
      {"process list unavailable", [](PassMachine& m) { m.processes.snapshot_fails = true; },
       status_of(list_error, true), "process list unavailable"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PassMachine m;
    m.settings.cpu_sets_soft.rules = {rule(kGamePath, 0x1, 0x2, 0x4),
                                      rule(kOtherPath, 0x1, 0x2, 0x4)};
    m.soft();
    // Without these three processes held, a gate that released nothing would pass unnoticed. The
    // game's instances are in focus and take 0x1, id 256; the background process takes 0x4, id
    // 258.
    ASSERT_EQ(m.cpu_sets(kGame), CpuSetIds{256});
    ASSERT_EQ(m.cpu_sets(kGameTwo), CpuSetIds{256});
    ASSERT_EQ(m.cpu_sets(kOther), CpuSetIds{258});
    // A streak of two failures for a path that no process here runs, planted to show that a
    // stopped pass clears the failure counts as well as the claims.
    m.soft_planner.failure_counts["c:\\tools\\gone.exe"] = {false, 2};
    // Drops the Apply entries of the first pass, so that the check below sees just the Restore
    // line.
    m.new_entries();

    c.change(m);
    EXPECT_EQ(m.soft(), c.status);
    for (std::uint32_t pid : {kGame, kGameTwo, kOther})
      EXPECT_EQ(m.cpu_sets(pid), CpuSetIds{});
    // One entry without a pid stands for the whole release and counts one property for each of the
    // three processes.
    EXPECT_THAT(m.new_entries(), ElementsAre("cpu_sets_soft Restore - : Restored 3 CPU allocation "
                                             "properties: " +
                                             c.reason + "."));
    EXPECT_THAT(m.soft_planner.failure_counts, IsEmpty());
    EXPECT_FALSE(cpu_allocation_holds_work(m.state));
  }
}

TEST_F(CpuAllocationPass, AZeroMaskLeavesTheTierAloneAndGivesBackWhatItHeld) {
  // A zero mask asks for nothing in its tier, here the background; focus and a visible window both
  // ask for 0x3.
  settings.processor_affinity_hard.rules = {rule(kGamePath, 0x3, 0x3, 0)};
  hard();
  ASSERT_EQ(affinity(kGame), 0x3u);
  new_entries();

  // The game moves to the background, where its rule asks for nothing.
  windows.windows.clear();
  // The game has to lose its window as well as the focus: with window 1 still visible, its middle
  // mask would go on asking for 0x3.
  windows.add(2, kTool);
  windows.foreground = 2;
  const CpuAllocationStatus status = hard();
  EXPECT_EQ(affinity(kGame), 0xFFu);
  EXPECT_EQ(status.applied_processes, 0u);
  EXPECT_THAT(new_entries(), ElementsAre("processor_affinity_hard Restore - : Restored 2 CPU "
                                         "allocation properties: process no longer matches a "
                                         "Processor Affinity (Hard) rule."));
}

TEST_F(CpuAllocationPass, ProtectedExcludedAndOtherSessionProcessesAreNeverTargets) {
  const std::string audiodg = "C:\\Windows\\System32\\audiodg.exe";
  const std::string realtek = "C:\\Program Files\\Realtek\\RtkAudUService64.exe";
  processes.add(6000, "audiodg.exe", audiodg);
  processes.add(6001, "RtkAudUService64.exe", realtek);
  processes.find(kTool)->session = 2;
  processes.find(kOther)->critical.reset();  // the critical mark cannot be read
  settings.cpu_sets_soft.rules = {rule(audiodg, 0x1, 0x1, 0x1), rule(realtek, 0x1, 0x1, 0x1),
                                  rule(kToolPath, 0x1, 0x1, 0x1), rule(kOtherPath, 0x1, 0x1, 0x1)};
  const std::string critical = "Critical or unverifiable processes cannot be modified.";
  const CpuAllocationStatus refused = soft();
  EXPECT_EQ(refused.applied_processes, 0u);
  // The one a rule wants and the gate refuses is counted and told once; the excluded names and
  // the other session are passed over without a word.
  EXPECT_EQ(refused.skipped_processes, 1u);
  EXPECT_EQ(refused.refusal, critical);
  EXPECT_EQ(refused.refused_paths, (std::vector<RefusedExecutable>{{kOtherPath, critical}}));
  EXPECT_THAT(new_entries(), ElementsAre("cpu_sets_soft Skip 5001 other.exe: " + critical));
  EXPECT_EQ(soft().skipped_processes, 1u);
  EXPECT_THAT(new_entries(), IsEmpty());

  // Other sessions are reached once cross-session control is allowed.
  settings.general.allow_cross_session_process_control = true;
  // One process, not four: the permission frees the tool, while the excluded names and the process
  // with the unreadable critical mark still get nothing.
  EXPECT_EQ(soft().applied_processes, 1u);
  EXPECT_EQ(cpu_sets(kTool), CpuSetIds{256});
}

TEST_F(CpuAllocationPass, AnAppInBothListsIsCpuSetsSoftsAlone) {
  // Paths that differ only in case name the same executable; a disabled soft rule counts too.
  CpuAllocationRule disabled_soft = rule("C:\\TOOLS\\OTHER.EXE", 0x1, 0x1, 0x1);
  disabled_soft.enabled = false;
  settings.cpu_sets_soft.rules = {rule("c:\\games\\GAME.exe", 0x3, 0x3, 0x3), disabled_soft};
  settings.processor_affinity_hard.rules = {rule(kGamePath, 0x1, 0x1, 0x1),
                                            rule(kOtherPath, 0x1, 0x1, 0x1)};
  soft();
  // The soft list takes both the game and the other, so nothing usable is left of the hard list
  // and the pass reports no rules although two are configured.
  EXPECT_EQ(hard(), status_of("No Processor Affinity (Hard) rules configured.", true));
  EXPECT_EQ(cpu_sets(kGame), (CpuSetIds{256, 257}));
  EXPECT_EQ(affinity(kGame), 0xFFu);
  EXPECT_EQ(affinity(kOther), 0xFFu);

  // The tool is absent from the soft list, so its rule alone brings the hard pass back to work;
  // the two earlier rules stay without effect, hence one process.
  settings.processor_affinity_hard.rules.push_back(rule(kToolPath, 0x1, 0x1, 0x1));
  EXPECT_EQ(hard().applied_processes, 1u);
  EXPECT_EQ(affinity(kTool), 0x1u);
}

TEST_F(CpuAllocationPass, AutomationOffRestoresEveryPropertyInOneLine) {
  settings.processor_affinity_hard.rules = {rule(kGamePath, 0x3, 0x3, 0x3),
                                            rule(kOtherPath, 0x3, 0x3, 0x3)};
  EXPECT_EQ(hard().applied_processes, 3u);
  new_entries();
  settings.general.enabled = false;
  EXPECT_EQ(hard(), status_of("Automation disabled.", false));
  EXPECT_THAT(new_entries(), ElementsAre("processor_affinity_hard Restore - : Restored 3 CPU "
                                         "allocation properties: automation disabled."));
  for (std::uint32_t pid : {kGame, kGameTwo, kOther})
    EXPECT_EQ(affinity(pid), 0xFFu);
}

TEST_F(CpuAllocationPass, TheHardStatusWarnsOnSeveralProcessorGroups) {
  settings.cpu_sets_soft.rules = {rule(kGamePath, 0x1, 0x1, 0x1)};
  settings.processor_affinity_hard.rules = {rule(kOtherPath, 0x1, 0x1, 0x1)};
  // A second processor group adds a warning to the hard mode's status and leaves the soft mode's
  // text as it is.
  system.group_count = 2;
  EXPECT_EQ(soft().status_text, "CPU Sets (Soft) active.");
  EXPECT_EQ(hard().status_text,
            "Processor Affinity (Hard) active. Multi-group CPU detected: affinity can only control "
            "CPUs in the process primary processor group. Apps that are not processor-group-aware "
            "may not use the full CPU.");
}

TEST_F(CpuAllocationPass, ThresholdReachedReportsTheExecutableOnce) {
  settings.processor_affinity_hard.rules = {rule(kOtherPath, 0x1, 0x1, 0x1)};
  // The write is accepted but the old mask stays, so the value read back does not match and the
  // pass counts a failure, not a refusal.
  control.stored_affinity = [](std::uint64_t old, std::uint64_t) { return old; };
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(hard().failed_actions, 1u);
  // Three failures reach the threshold that CpuAllocationMachine sets. The fourth pass names the
  // path in its status and the fifth returns an empty list, so a caller that shows the list tells
  // the user once.
  EXPECT_THAT(hard().suppressed_executables, ElementsAre(kOtherPath));
  EXPECT_THAT(hard().suppressed_executables, IsEmpty());
}

}  // namespace
}  // namespace quellmark
