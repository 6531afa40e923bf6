/*
 * Runs the process priority pass against fake processes, windows, a fake clock and a fake priority
 * control, and checks the resulting priority classes, log entries, failure counts and returned
 * status together. A test sets up settings and fakes, runs one or more cycles, and compares what
 * changed after each. Claims, records, failure counts and the log live in the fixture and carry
 * over between cycles, while the observations are built anew for each run. Many tests therefore
 * need a first successful cycle, and a drained log, before the cycle they are about.
 */
#include "features/process_priority_pass.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "control/control_fixture.h"
#include "features/pass_test_support.h"
#include "support/fake_system.h"

namespace quellmark {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::kOwnPid;
using O = ControlOwner;

constexpr std::uint32_t kGame = 4312, kTool = 5000;
// Windows priority class values, which do not sort by level: below normal (0x4000) is the largest
// number here, yet ranks under normal (0x20). Compare them for equality, not with less or greater.
constexpr std::uint32_t kNormal = 0x20, kBelow = 0x4000, kIdle = 0x40, kHigh = 0x80;
const std::string kGamePath = "C:\\Games\\game.exe";
const std::string kToolPath = "C:\\Tools\\tool.exe";

// Starts with the game owning the foreground window, so it gets the foreground level (High) while
// other processes get BelowNormal. Members are public because some tests change them through a
// ProcessPriorityPass reference inside lambdas, which protected access would not allow from the
// derived test classes.
class ProcessPriorityPass : public ::testing::Test, public testing::ControlFixture {
 public:
  ProcessPriorityPass() {
    // Three failures stop the retries. Tests that seed a count use 1 or 2 to stay under this
    // limit, and a refused apply is expected to jump straight to 3.
    set_failure_suppression_threshold(3);
    add_game();
    windows.add(1, kGame);
    windows.foreground = 1;
    settings.process_priority.enabled = true;
    settings.process_priority.foreground_priority = PriorityClass::High;
    settings.process_priority.background_priority = PriorityClass::BelowNormal;
  }

  // The tool gets no window, so it falls in the background tier and is expected at BelowNormal
  // under the default settings.
  void add_tool() { processes.add(kTool, "tool.exe", kToolPath); }

  // One runner cycle: a minute later, with fresh observations (and, with `facts`, the runner's
  // instance facts as a cycle lends them).
  PriorityDefaultsStatus cycle(InstanceFacts* facts = nullptr) {
    clock.offset += std::chrono::seconds(60);
    RuntimeObservations observations(system_observation_providers(processes, windows), facts);
    // Runs after the observations exist but before the pass reads them, so a test can make the
    // world change between the two. Most tests leave the hook empty, and calling an empty
    // std::function would throw.
    if (prepare) prepare(observations);
    return run_process_priority_pass(env, failures, state, log, settings, observations);
  }

  // Returns what was logged since the previous call. Tests also call it just to discard the
  // entries of a setup cycle; without that, the next exact match would see those as well.
  std::vector<std::string> new_entries() {
    std::vector<std::string> texts;
    for (const ActionLogEntry& entry : entries_.take(log)) {
      texts.push_back(testing::describe_entry(entry, true));
    }
    return texts;
  }

  std::uint32_t priority(std::uint32_t pid) { return control.attributes(pid).priority_class; }
  // Matches on the pid alone, ignoring the rest of the key, and gives nullopt when no record
  // exists for it. The owner is the one whose change is on record, which can differ from this
  // pass.
  std::optional<ControlOwner> record_owner(std::uint32_t pid) {
    for (const auto& [key, record] : state.priority_class.records) {
      if (key.process_id == pid) return record.owner;
    }
    return std::nullopt;
  }

  // The status expected once everything has been given back. Pass true for a pause, where the
  // feature is still switched on, and false when it or the automation is switched off.
  static PriorityDefaultsStatus released(std::string text, bool enabled) {
    return testing::released_status(std::move(text), enabled);
  }

  testing::FakeWindowQueries windows;
  // Must stay declared before env and log: members are initialized in declaration order, and both
  // are built from the clock.
  testing::PassClock clock;
  PassEnvironment env{context, clock};
  ActionLog log{clock};
  Settings settings;
  FailureCountMap failures;
  PriorityEfficiencyState state;
  std::function<void(RuntimeObservations&)> prepare;

 private:
  testing::NewEntries entries_;
};

TEST_F(ProcessPriorityPass, RuleAndTierDefaultAreClaimedOnceThenNothingChanges) {
  add_tool();
  // With no foreground default, the game can reach High only through the rule below, while the
  // tool still gets the background default. One cycle thus covers both sources of a level.
  settings.process_priority.foreground_priority = PriorityClass::Default;
  ProcessExclusionRule rule;
  rule.enabled = true;
  // Written with outer spaces and forward slashes on purpose: the rule still has to match the
  // game's path, which uses backslashes.
  rule.executable_path = " C:/Games/game.exe ";
  rule.process_foreground_priority = PriorityClass::High;
  settings.process_priority.exclusions.push_back(rule);

  PriorityDefaultsStatus expected;
  expected.controlled_names = {"game.exe", "tool.exe"};
  expected.status_text = "Process priority defaults active.";
  // Scanned counts the own process, the game and the tool. Adjusted is 2 because the own process
  // is left at normal.
  expected.scanned_processes = 3;
  expected.adjusted_processes = 2;
  expected.enabled = true;

  EXPECT_EQ(cycle(), expected);
  EXPECT_EQ(priority(kGame), kHigh);
  EXPECT_EQ(priority(kTool), kBelow);
  EXPECT_EQ(priority(kOwnPid), kNormal);
  EXPECT_THAT(new_entries(),
              ElementsAre("process_priority Apply - : Priority updated for 2 process(es)."));

  // The second cycle must return the same status with no further write, so adjusted_processes
  // counts the processes held at their level, not the writes made in that cycle.
  const int writes = control.writes;
  EXPECT_EQ(cycle(), expected);
  EXPECT_EQ(control.writes, writes);
  EXPECT_THAT(new_entries(), IsEmpty());
}

// A steady cycle opens each process once for its path and once for the control, reads the
// instance's creation time and its class, and asks nothing else of it.
TEST_F(ProcessPriorityPass, ASteadyCycleAsksEachProcessOnlyWhatProvesItAndItsClass) {
  add_tool();
  cycle();
  processes.calls.clear();
  processes.opens.clear();
  control.calls.clear();
  // Built by hand instead of through cycle(), because the process list has to be read, and its
  // calls cleared, before the pass runs on the same observations.
  RuntimeObservations observations(system_observation_providers(processes, windows));
  ASSERT_TRUE(observations.observe_process_list());  // the snapshot is not the pass's
  const std::map<std::string, int> snapshot = processes.calls;
  processes.calls.clear();
  processes.opens.clear();
  clock.offset += std::chrono::seconds(60);
  run_process_priority_pass(env, failures, state, log, settings, observations);
  // The write counter was not cleared, so 2 is the game and the tool from the first cycle and the
  // steady cycle added none.
  EXPECT_EQ(control.writes, 2);
  for (std::uint32_t pid : {kGame, kTool}) {
    const auto opens = std::count_if(processes.opens.begin(), processes.opens.end(),
                                     [pid](const testing::OpenCall& call) { return call.pid == pid; });
    EXPECT_EQ(opens, 2) << pid;
  }
  // Per process: its path (the foreground's read once, for the tier and the filter alike) and
  // the open's creation time; the control fake reads the creation time as well to find its
  // instance. Once for the own session.
  EXPECT_EQ(processes.calls,
            (std::map<std::string, int>{
                {"image_path", 2}, {"open_process", 4}, {"session_id", 1}, {"times", 4}}))
      << "the snapshot asked " << snapshot.size() << " kinds of question";
  EXPECT_EQ(control.calls, (std::map<std::string, int>{{"GetPriorityClass", 2}}));
}

// With the instance facts a steady cycle opens each process once, for the control: its path
// was read in an earlier cycle, for this very instance.
TEST_F(ProcessPriorityPass, WithInstanceFactsASteadyCycleOpensEachProcessOnce) {
  add_tool();
  InstanceFacts facts;
  const PriorityDefaultsStatus first = cycle(&facts);
  processes.calls.clear();
  processes.opens.clear();
  control.calls.clear();
  RuntimeObservations observations(system_observation_providers(processes, windows), &facts);
  ASSERT_TRUE(observations.observe_process_list());
  processes.calls.clear();
  processes.opens.clear();
  clock.offset += std::chrono::seconds(60);
  // This overload leaves its status in the memory instead of returning it. Starting from an empty
  // memory must still give the same status as the first cycle.
  PriorityPassMemory memory;
  run_process_priority_pass(env, failures, state, log, settings, observations, memory);
  EXPECT_EQ(memory.status, first);
  EXPECT_EQ(control.writes, 2);
  for (std::uint32_t pid : {kGame, kTool}) {
    const auto opens =
        std::count_if(processes.opens.begin(), processes.opens.end(),
                      [pid](const testing::OpenCall& call) { return call.pid == pid; });
    EXPECT_EQ(opens, 1) << pid;
  }
  EXPECT_EQ(processes.calls.count("image_path"), 0u);
  EXPECT_EQ(control.calls, (std::map<std::string, int>{{"GetPriorityClass", 2}}));
}

// An id taken over by another program is a new instance: its path is read for it, and its own
// rule decides.
TEST_F(ProcessPriorityPass, WithInstanceFactsAnIdTakenOverIsAnotherProcess) {
  add_tool();
  ProcessExclusionRule rule;
  rule.enabled = true;
  rule.executable_path = "C:\\Other\\other.exe";
  rule.process_background_priority = PriorityClass::Idle;
  settings.process_priority.exclusions.push_back(rule);
  InstanceFacts facts;
  cycle(&facts);
  // The second cycle runs with the tool's path already known from the first, so the takeover below
  // meets facts that were kept for the old instance.
  cycle(&facts);
  EXPECT_EQ(priority(kTool), kBelow);

  processes.exit(kTool);
  // Same pid 5000, but a new creation time, name and path. If the old path were still used, the
  // rule for other.exe would not match and the process would end at BelowNormal instead of Idle.
  processes.add(kTool, "other.exe", "C:\\Other\\other.exe").creation_time = 99999;
  cycle(&facts);
  EXPECT_EQ(priority(kTool), kIdle);
  EXPECT_EQ(priority(kGame), kHigh);
}

// A process whose tool-help name is not its image's file name fails the open's name check;
// the instance facts check it the same way.
TEST_F(ProcessPriorityPass, WithInstanceFactsAProcessNamedOtherThanItsImageIsLeftAlone) {
  processes.add(kTool, "tool.exe", "C:\\Tools\\renamed.exe");
  InstanceFacts facts;
  // The first round has to read the path, the second can use the kept facts. Both must reject the
  // mismatch between tool.exe and renamed.exe, and neither may keep the game from being raised.
  for (int round = 0; round < 2; ++round) {
    cycle(&facts);
    EXPECT_EQ(priority(kTool), kNormal) << round;
    EXPECT_EQ(priority(kGame), kHigh) << round;
  }
}

TEST_F(ProcessPriorityPass, AStatusKeptBetweenCallsIsUpdatedInPlaceAndRebuiltAfterAPause) {
  add_tool();
  PriorityPassMemory memory;
  auto run = [&] {
    clock.offset += std::chrono::seconds(60);
    RuntimeObservations observations(system_observation_providers(processes, windows));
    run_process_priority_pass(env, failures, state, log, settings, observations, memory);
    return memory.status;
  };
  const PriorityDefaultsStatus first = run();
  EXPECT_EQ(first.controlled_names, (std::set<std::string>{"game.exe", "tool.exe"}));
  // Points at the name inside the kept set. An unchanged cycle must leave that element where it
  // is, so the address is compared, not just the text.
  const std::string* name = &*memory.status.controlled_names.begin();
  EXPECT_EQ(run(), first);
  EXPECT_EQ(&*memory.status.controlled_names.begin(), name) << "made again though unchanged";
  // Both runs share the same claims and records, so whichever operand is evaluated first, the two
  // are steady cycles and must agree.
  EXPECT_EQ(run(), cycle()) << "kept and fresh statuses differ";

  windows.foreground.reset();  // the levels differ: a pause, which releases everything
  EXPECT_EQ(run(), released("Paused: foreground app is unknown.", true));
  windows.foreground = 1;
  EXPECT_EQ(run().controlled_names, first.controlled_names);
}

TEST_F(ProcessPriorityPass, SwitchingOffGivesEveryOriginalBack) {
  add_tool();
  struct Case {
    std::function<void(Settings&, bool)> set;
    std::string reason;
    std::string status;
  };
  const std::vector<Case> cases = {
      {[](Settings& s, bool on) { s.general.enabled = on; }, "automation disabled",
       "Automation disabled."},
      {[](Settings& s, bool on) { s.process_priority.enabled = on; },
       "Process priority defaults disabled", "Process priority defaults disabled."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    // Switching on first makes each case start from held priorities. Each case also ends switched
    // on, so the first one does not leave the automation off for the second.
    c.set(settings, true);
    ASSERT_TRUE(cycle().enabled);
    ASSERT_EQ(priority(kGame), kHigh);
    ASSERT_EQ(priority(kTool), kBelow);
    new_entries();
    // A count below the limit, seeded to show that switching off clears the failure counts. A
    // pause keeps them instead.
    failures[kToolPath] = {false, 2};

    c.set(settings, false);
    EXPECT_EQ(cycle(), released(c.status, false));
    EXPECT_EQ(priority(kGame), kNormal);
    EXPECT_EQ(priority(kTool), kNormal);
    EXPECT_THAT(new_entries(), ElementsAre("process_priority Restore - : Restored process priority "
                                           "for 2 process(es): " +
                                           c.reason + "."));
    EXPECT_THAT(failures, IsEmpty());
    EXPECT_TRUE(owner_held_process_keys(state, O::ProcessPriority).empty());

    // Nothing is held any more, so a second stopped cycle logs nothing.
    EXPECT_EQ(cycle(), released(c.status, false));
    EXPECT_THAT(new_entries(), IsEmpty());
    c.set(settings, true);
  }
}

TEST_F(ProcessPriorityPass, ProcessNoLongerTargetedIsReleasedAlone) {
  add_tool();
  ASSERT_EQ(cycle().adjusted_processes, 2u);
  new_entries();

  ProcessExclusionRule rule;
  rule.enabled = true;
  rule.executable_path = kGamePath;
  // Default in a rule means no level for this process, and it wins over the foreground default of
  // High. The game therefore stops being a target and returns to normal, while the tool's claim is
  // untouched.
  rule.process_foreground_priority = PriorityClass::Default;
  settings.process_priority.exclusions.push_back(rule);
  const PriorityDefaultsStatus status = cycle();
  EXPECT_EQ(priority(kGame), kNormal);
  EXPECT_EQ(priority(kTool), kBelow);
  EXPECT_THAT(new_entries(),
              ElementsAre("process_priority Restore - : Restored process priority for 1 "
                          "process(es): process is excluded or no longer matches Process Priority "
                          "defaults."));
  EXPECT_EQ(status.adjusted_processes, 1u);
  EXPECT_EQ(status.controlled_names, std::set<std::string>{"tool.exe"});

  // The exited process's claim goes too; its record is forgotten, not restored.
  processes.exit(kTool);
  const PriorityDefaultsStatus after_exit = cycle();
  EXPECT_EQ(after_exit.adjusted_processes, 0u);
  // The game's claim went with the rule and the tool's went with its exit, so none remain. The
  // empty log below shows that the exit was not reported as a restore.
  EXPECT_TRUE(state.priority_claims.empty());
  EXPECT_THAT(new_entries(), IsEmpty());
}

TEST_F(ProcessPriorityPass, ProcessHeldByAHigherOwnerIsNoCandidate) {
  add_tool();
  ASSERT_EQ(cycle().adjusted_processes, 2u);
  new_entries();

  // A claim by another owner that outranks this pass moves the tool from BelowNormal to Idle. The
  // next cycle must drop its own claim on the tool without restoring it, since a restore would
  // overwrite the Idle level.
  ASSERT_EQ(*submit_automatic_priority_claim(context, state,
                                             {target_of(kTool), PriorityClassIndex::Idle,
                                              BoundMode::Exact, O::BackgroundEfficiency},
                                             true),
            ApplyOutcome::Applied);
  const PriorityDefaultsStatus status = cycle();
  EXPECT_EQ(priority(kTool), kIdle);
  EXPECT_EQ(owner_claim_keys(state.priority_claims, O::ProcessPriority),
            std::set<ProcessClaimKey>{process_claim_key(target_of(kGame))});
  EXPECT_EQ(status.controlled_names, std::set<std::string>{"game.exe"});
  EXPECT_EQ(status.adjusted_processes, 1u);
  EXPECT_THAT(new_entries(), IsEmpty());

  // Not even asked: its record stays the other owner's.
  const int writes = control.writes;
  cycle();
  EXPECT_EQ(control.writes, writes);
  EXPECT_EQ(record_owner(kTool), O::BackgroundEfficiency);
  EXPECT_EQ(record_owner(kGame), O::ProcessPriority);
}

TEST_F(ProcessPriorityPass, UnknownForegroundPausesOnlyWhenTheLevelsDiffer) {
  add_tool();
  ASSERT_EQ(priority(kGame), kNormal);
  windows.foreground.reset();

  // Equal levels make the unknown foreground irrelevant. The game counts as background here, which
  // is why it drops from normal to BelowNormal although a foreground process at normal would by
  // default be preserved.
  settings.process_priority.foreground_priority = PriorityClass::BelowNormal;
  PriorityDefaultsStatus status = cycle();
  EXPECT_EQ(status.status_text, "Process priority defaults active.");
  EXPECT_EQ(priority(kGame), kBelow);
  EXPECT_EQ(priority(kTool), kBelow);
  new_entries();

  // Now the level depends on which process has the focus. Without that answer both processes are
  // released rather than given a guessed level.
  settings.process_priority.foreground_priority = PriorityClass::High;
  failures[kGamePath] = {false, 1};
  EXPECT_EQ(cycle(), released("Paused: foreground app is unknown.", true));
  EXPECT_EQ(priority(kGame), kNormal);
  EXPECT_EQ(priority(kTool), kNormal);
  EXPECT_THAT(new_entries(), ElementsAre("process_priority Restore - : Restored process priority "
                                         "for 2 process(es): foreground app is unknown."));
  // A pause keeps the counts.
  EXPECT_EQ(failures.at(kGamePath), (FailureCount{false, 1}));
}

TEST_F(ProcessPriorityPass, EachPauseReleasesWithItsReason) {
  settings.process_priority.visible_window_detection_enabled = true;
  struct Case {
    std::string reason;
    std::string status;
    // Breaks one source of observations when passed true and mends it when passed false, so each
    // case begins with a working cycle and leaves nothing broken for the next.
    std::function<void(ProcessPriorityPass&, bool)> set;
  };
  const std::vector<Case> cases = {
      {"current Windows session is unknown", "Paused: current Windows session is unknown.",
       [](ProcessPriorityPass& t, bool broken) {
         t.processes.find(kOwnPid)->session =
             broken ? std::nullopt : std::optional<std::uint32_t>(1);
       }},
      {"process list unavailable", "Failed to read running process list.",
       [](ProcessPriorityPass& t, bool broken) { t.processes.snapshot_fails = broken; }},
      {"visible windows are unavailable", "Paused: visible windows are unavailable.",
       [](ProcessPriorityPass& t, bool broken) { t.windows.enumeration_fails = broken; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    c.set(*this, false);
    ASSERT_EQ(cycle().status_text, "Process priority defaults active.");
    ASSERT_EQ(priority(kGame), kHigh);
    new_entries();
    failures[kGamePath] = {false, 2};

    c.set(*this, true);
    // A pause reports enabled as true, unlike switching off. Only the game was added in this test,
    // so the restore summary names one process.
    EXPECT_EQ(cycle(), released(c.status, true));
    EXPECT_EQ(priority(kGame), kNormal);
    EXPECT_THAT(new_entries(), ElementsAre("process_priority Restore - : Restored process priority "
                                           "for 1 process(es): " +
                                           c.reason + "."));
    EXPECT_EQ(failures.at(kGamePath), (FailureCount{false, 2}));
    c.set(*this, false);
  }
}

TEST_F(ProcessPriorityPass, PreserveFlagsKeepAProcessOwnClass) {
  add_tool();
  control.attributes(kTool).priority_class = kIdle;  // already below the background level
  // The game is at normal, so a foreground level of BelowNormal would lower it, and the tool is at
  // idle, so the background level would raise it. Both go against the preserve flags, hence two
  // skips and no write.
  settings.process_priority.foreground_priority = PriorityClass::BelowNormal;

  PriorityDefaultsStatus status = cycle();
  EXPECT_EQ(priority(kGame), kNormal);  // focus only raises
  EXPECT_EQ(priority(kTool), kIdle);    // background only lowers
  EXPECT_EQ(status.skipped_processes, 2u);
  EXPECT_EQ(status.adjusted_processes, 0u);
  EXPECT_EQ(control.writes, 0);
  EXPECT_THAT(new_entries(), IsEmpty());

  // With both flags off the configured level applies in either direction: the game goes down from
  // normal and the tool up from idle, both to BelowNormal.
  settings.process_priority.preserve_foreground_priority = false;
  settings.process_priority.preserve_background_priority = false;
  status = cycle();
  EXPECT_EQ(priority(kGame), kBelow);
  EXPECT_EQ(priority(kTool), kBelow);
  EXPECT_EQ(status.skipped_processes, 0u);
  EXPECT_EQ(status.adjusted_processes, 2u);
  EXPECT_THAT(new_entries(),
              ElementsAre("process_priority Apply - : Priority updated for 2 process(es)."));
}

TEST_F(ProcessPriorityPass, RepeatedFailuresStopTheRetriesWithOneAnnouncement) {
  // Each failed write is followed by a compensating write, which succeeds.
  control.failures["SetPriorityClass"] = {31, 0, 31, 0, 31, 0};
  for (std::uint8_t attempt = 1; attempt <= 3; ++attempt) {
    SCOPED_TRACE(attempt);
    const PriorityDefaultsStatus status = cycle();
    EXPECT_THAT(new_entries(),
                ElementsAre("process_priority Fail 4312 game.exe: SetPriorityClass failed with "
                            "error 31."));
    EXPECT_EQ(status.first_failure,
              "Apply game.exe (4312): SetPriorityClass failed with error 31.");
    EXPECT_EQ(status.failed_actions, 1u);
    EXPECT_THAT(status.suppressed_executables, IsEmpty());
    EXPECT_EQ(failures.at(kGamePath).failures, attempt);
  }
  EXPECT_EQ(priority(kGame), kNormal);

  // From here on the count of calls must stand still. The fourth cycle announces the stop once and
  // lists the executable as suppressed; the fifth still counts it as skipped but says nothing.
  const int calls = control.calls["SetPriorityClass"];
  PriorityDefaultsStatus status = cycle();
  EXPECT_THAT(new_entries(), ElementsAre("process_priority Skip 4312 game.exe: Stopped retrying "
                                         "Process Priority after 3 failed attempts."));
  EXPECT_EQ(status.suppressed_executables, std::vector<std::string>{kGamePath});
  EXPECT_EQ(status.skipped_processes, 1u);
  EXPECT_EQ(status.failed_actions, 0u);

  status = cycle();
  EXPECT_THAT(new_entries(), IsEmpty());
  EXPECT_THAT(status.suppressed_executables, IsEmpty());
  EXPECT_EQ(status.skipped_processes, 1u);
  EXPECT_EQ(control.calls["SetPriorityClass"], calls);

  // Stopping forgets the streak, so the executable is tried again once switched back on.
  settings.process_priority.enabled = false;
  cycle();
  EXPECT_THAT(failures, IsEmpty());
  settings.process_priority.enabled = true;
  cycle();
  EXPECT_EQ(priority(kGame), kHigh);
}

TEST_F(ProcessPriorityPass, RefusalIsSkippedAndNotRetried) {
  // Error 5 is Windows' access denied. Trying again is not expected to help, so one refusal sets
  // the count to the limit of 3 at once and is reported as a skip, not a failure.
  control.failures["SetPriorityClass"] = {5};
  PriorityDefaultsStatus status = cycle();
  EXPECT_THAT(new_entries(), ElementsAre("process_priority Skip 4312 game.exe: Access denied."));
  EXPECT_EQ(status.skipped_processes, 1u);
  EXPECT_EQ(status.failed_actions, 0u);
  EXPECT_FALSE(status.first_failure);
  EXPECT_EQ(failures.at(kGamePath), (FailureCount{true, 3}));

  const int calls = control.calls["SetPriorityClass"];
  status = cycle();
  EXPECT_THAT(new_entries(), IsEmpty());
  EXPECT_THAT(status.suppressed_executables, IsEmpty());
  EXPECT_EQ(status.skipped_processes, 1u);
  EXPECT_EQ(control.calls["SetPriorityClass"], calls);
}

TEST_F(ProcessPriorityPass, ProcessExitedBeforeItsClaimIsOnlySkipped) {
  prepare = [this](RuntimeObservations& observations) {
    // The list is read while the game still runs, and the game exits afterwards. The pass then
    // works from a list that names a process it can no longer open, which must leave neither a log
    // entry nor a failure count.
    ASSERT_TRUE(observations.observe_process_list_with_details());
    processes.exit(kGame);
  };
  const PriorityDefaultsStatus status = cycle();
  EXPECT_EQ(status.skipped_processes, 1u);
  EXPECT_EQ(status.failed_actions, 0u);
  EXPECT_EQ(status.adjusted_processes, 0u);
  EXPECT_THAT(new_entries(), IsEmpty());
  EXPECT_THAT(failures, IsEmpty());
}

TEST_F(ProcessPriorityPass, FailedRestoreIsLoggedAfterTheSummaryAndCounted) {
  add_tool();
  ASSERT_EQ(cycle().adjusted_processes, 2u);
  new_entries();

  // The game comes first (lower pid) and is refused; the tool comes back.
  control.failures["SetPriorityClass"] = {5};
  windows.foreground.reset();
  const PriorityDefaultsStatus status = cycle();
  // The summary comes first even though the refusal happened before the tool's restore, and it
  // counts just the one process that came back.
  EXPECT_THAT(new_entries(),
              ElementsAre("process_priority Restore - : Restored process priority for 1 "
                          "process(es): foreground app is unknown.",
                          "process_priority Fail 4312 game.exe: Access denied."));
  EXPECT_EQ(status.first_failure, "Restore Process Priority game.exe (4312): Access denied.");
  EXPECT_EQ(status.failed_actions, 1u);
  // A refused restore adds one to the count, unlike a refused apply, which goes straight to the
  // limit. The game stays at High because its restore did not take effect.
  EXPECT_EQ(failures.at(kGamePath).failures, 1u);
  EXPECT_EQ(priority(kGame), kHigh);
  EXPECT_EQ(priority(kTool), kNormal);
}

}  // namespace
}  // namespace quellmark
