// CPU allocation in the runner on the simulated machine: the handoff of a process from one
// owner's claim to the next, its retry backoff, and the two modes' published status.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "features/pass_test_support.h"
#include "runtime/cpu_allocation_handoff.h"
#include "runtime/runner.h"
#include "runtime/runtime_fixture.h"
#include "support/cpu_allocation_rule.h"

namespace quellmark {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::RuntimeFixture;
using O = ControlOwner;
using Kind = PendingCpuAllocationKind;
using Method = CpuAllocationMethod;

// Both numbers also matter as text: 4312 appears in the expected log lines.
constexpr std::uint32_t kGame = 4312, kTool = 5000;
const std::string kGamePath = "C:\\Games\\game.exe";

// The first tests call the handoff step directly on allocation_, with the schedule held in tick_
// and delay_. The later ones go through run_runner_cycle with a RunnerState of their own and use
// only the simulated machine from here.
class CpuAllocationRuntime : public ::testing::Test {
 protected:
  CpuAllocationRuntime() {
    fixture_.system.processes.add(kGame, "game.exe", kGamePath);
    fixture_.system.processes.add(kTool, "tool.exe", "C:\\Tools\\tool.exe");
    // Eight logical processors in group 0, with CPU Set ids 256 to 263. Bit i of a mask stands for
    // id 256 + i, so 0xF0 selects 260 to 263.
    testing::CpuSetRecordsBuilder builder;
    for (std::uint8_t i = 0; i < 8; ++i)
      builder.cpu_set(256 + i, 0, i);
    fixture_.system.system.cpu_set_records = builder.bytes;
  }

  // Any pid other than kGame gets the tool's name and path. The process has to be running, because
  // its creation time is read from the fake.
  ProcessTarget target(std::uint32_t pid) {
    return {pid == kGame ? "game.exe" : "tool.exe",
            pid == kGame ? kGamePath : "C:\\Tools\\tool.exe",
            fixture_.system.processes.find(pid)->creation_time, pid};
  }
  // Goes through target(), so it cannot be used after the process has exited; the test of an exit
  // checks whole maps instead.
  ProcessClaimKey key(std::uint32_t pid) { return process_claim_key(target(pid)); }

  // Stores the claim and applies it, as a pass would for its own winning claim.
  void claim(O owner, Method method, std::uint64_t mask, std::uint32_t pid, bool apply = true) {
    // With apply set to false the claim is only stored: it waits behind the one in force, as the
    // claim of an owner that has not won. A second claim by the same owner for the same process
    // replaces the first.
    const CpuAllocationClaim c{method, mask, target(pid), owner};
    allocation_.claims[owner][key(pid)] = c;
    if (!apply) return;
    CpuSetInventory inventory(fixture_.system.system);
    ASSERT_TRUE(apply_cpu_allocation(fixture_.context, allocation_, inventory, c, true));
  }

  // Runs one handoff step at the clock's current time. The schedule works on tick_ and delay_
  // themselves, so what a step changes there is seen by the next one. The argument says whether
  // deferred entries were already waiting when the step began.
  bool handoff(bool deferred_at_start) {
    CpuAllocationContext context{fixture_.context, fixture_.system.system, fixture_.clock.now()};
    CpuAllocationHandoffSchedule schedule{tick_, delay_, deferred_at_start};
    return process_cpu_allocation_handoffs(context, allocation_, schedule, true, log_);
  }

  // Like the log helper of the command tests, but each text starts with the owner, which these
  // tests need: a handoff is about whose claim was applied.
  std::vector<std::string> new_entries() {
    std::vector<std::string> texts;
    for (const ActionLogEntry& entry : entries_.take(log_))
      texts.push_back(testing::describe_entry(entry, true));
    return texts;
  }

  // A process without an affinity of its own may use every processor, so the system mask stands
  // in: 0xFF here.
  std::uint64_t affinity(std::uint32_t pid) {
    return fixture_.control.attributes(pid).affinity.value_or(
        fixture_.control.system_affinity_mask);
  }

  RuntimeFixture fixture_;
  CpuAllocationState allocation_;
  ActionLog log_{fixture_.clock};
  // Starts at the present, so a deferred entry is due at once unless a test moves the tick ahead.
  Instant tick_ = fixture_.clock.now();
  std::chrono::milliseconds delay_ = kHandoffRetryFirst;
  testing::NewEntries entries_;
};

TEST_F(CpuAllocationRuntime, TheNextOwnersClaimIsAppliedWhenTheWinnerLetsGo) {
  // Stored first but not applied, so that the soft claim below is the one in force and this one
  // can only take effect through a handoff.
  claim(O::AdaptiveEngine, Method::ProcessorAffinityHard, 0x3, kGame, false);
  claim(O::CpuSetsSoft, Method::CpuSetsSoft, 0xF0, kGame);
  ASSERT_EQ(fixture_.control.attributes(kGame).default_cpu_sets,
            (std::vector<std::uint32_t>{260, 261, 262, 263}));
  // An empty claim list means that the owner lets go of everything it held. The release does not
  // apply the next claim itself; it leaves a pending entry for the handoff step.
  submit_cpu_allocation_claims(fixture_.context, allocation_, O::CpuSetsSoft, {});
  ASSERT_EQ(allocation_.pending.at(key(kGame)).kind, Kind::ReapplyWinner);

  EXPECT_TRUE(handoff(false));
  // The engine's stored mask, processors 0 and 1, is now the affinity.
  EXPECT_EQ(affinity(kGame), 0x3u);
  // The soft method's CPU Sets must be gone, or both restrictions would apply to the game at the
  // same time.
  EXPECT_THAT(fixture_.control.attributes(kGame).default_cpu_sets, IsEmpty());
  EXPECT_THAT(allocation_.pending, IsEmpty());
  EXPECT_THAT(new_entries(), ElementsAre("adaptive_engine Apply 4312 game.exe: Applied Processor "
                                         "Affinity (Hard) after CPU allocation precedence "
                                         "changed."));
  EXPECT_FALSE(handoff(false));  // nothing left: the step costs the scan only
}

TEST_F(CpuAllocationRuntime, AProcessThatExitedIsReportedOnceAndForgotten) {
  claim(O::AdaptiveEngine, Method::ProcessorAffinityHard, 0x3, kGame, false);
  claim(O::CpuSetsSoft, Method::CpuSetsSoft, 0xF0, kGame);
  submit_cpu_allocation_claims(fixture_.context, allocation_, O::CpuSetsSoft, {});
  // The exit falls between the release and the handoff, when the pending entry already names this
  // instance.
  fixture_.system.processes.exit(kGame);

  handoff(false);
  // The failure is logged under the owner whose claim was to be applied, not under the one that
  // let go.
  EXPECT_THAT(new_entries(), ElementsAre("adaptive_engine Fail 4312 game.exe: Process exited."));
  EXPECT_THAT(allocation_.cpu_set_records, IsEmpty());
  EXPECT_THAT(allocation_.pending, IsEmpty());
  // The watchdog is told to drop its entry for the process as well, so that it does not keep
  // something to restore for an instance that is gone.
  EXPECT_EQ(testing::journal_word(fixture_.watchdog.commands().back()), "forget");
  // Sixty seconds is the longest gap between retries, so an entry left behind would be due by now
  // and would log again.
  fixture_.clock.advance(60s);
  handoff(true);
  EXPECT_THAT(new_entries(), IsEmpty());
}

TEST_F(CpuAllocationRuntime, AnImmediateEntryDoesNotWaitForTheDeferredOnesTick) {
  claim(O::AdaptiveEngine, Method::ProcessorAffinityHard, 0x3, kGame, false);
  claim(O::AdaptiveEngine, Method::ProcessorAffinityHard, 0x3, kTool, false);
  // An empty entry counts as immediate: the next step handles it without looking at the tick.
  allocation_.pending[key(kGame)] = {};
  // An apply that failed before. Entries of this kind wait for the tick.
  const PendingCpuAllocation deferred{Kind::ApplyFailed, Method::ProcessorAffinityHard, 0x3,
                                      O::AdaptiveEngine};
  allocation_.pending[key(kTool)] = deferred;
  // A tick in the future and a delay already grown to 8 s, so that any change the immediate entry
  // made to the schedule would be seen.
  tick_ = fixture_.clock.now() + 4s;
  delay_ = 8s;

  EXPECT_TRUE(handoff(true));
  EXPECT_EQ(affinity(kGame), 0x3u);
  // The tool has the same claim as the game and still runs on all processors, because its entry is
  // not due yet.
  EXPECT_EQ(affinity(kTool), 0xFFu);
  EXPECT_EQ(allocation_.pending.at(key(kTool)), deferred);
  EXPECT_FALSE(allocation_.pending.contains(key(kGame)));
  // Serving the immediate entry must neither postpone nor hurry the deferred retry, nor reset its
  // backoff.
  EXPECT_EQ(tick_, fixture_.clock.now() + 4s);
  EXPECT_EQ(delay_, 8s);

  // Now the clock stands exactly on the tick, and that is already enough for the deferred entry to
  // run.
  fixture_.clock.advance(4s);
  EXPECT_TRUE(handoff(true));
  EXPECT_EQ(affinity(kTool), 0x3u);
  // The map is empty again: the next problem is retried a second after it occurs.
  EXPECT_EQ(delay_, 1s);
  // A narrower mask that does not take; the way back to the original still does.
  fixture_.control.stored_affinity = [](std::uint64_t old, std::uint64_t wanted) {
    // The write is accepted but the old mask stays, so the apply fails when it is verified. Every
    // other mask is stored.
    return wanted == 0x1 ? old : wanted;
  };
  // Takes the place of the engine's 0x3 claim, which the game is running under at this point.
  claim(O::AdaptiveEngine, Method::ProcessorAffinityHard, 0x1, kGame, false);
  allocation_.pending[key(kGame)] = {};
  handoff(false);
  EXPECT_EQ(allocation_.pending.at(key(kGame)).kind, Kind::ApplyFailed);
  // The failed step from 0x3 to 0x1 ends at the original 0xFF, not at 0x3: the old claim is no
  // longer in force, so its mask must not stay.
  EXPECT_EQ(affinity(kGame), 0xFFu);
  // The second counts from this failure, as the old tick has passed and the delay had gone back to
  // its first step.
  EXPECT_EQ(tick_, fixture_.clock.now() + 1s);
}

TEST_F(CpuAllocationRuntime, ARestoreThatSucceedsLaterHandsTheProcessToTheClaimInForce) {
  claim(O::CpuSetsSoft, Method::CpuSetsSoft, 0xF0, kGame);
  // One queued error, 5 (ERROR_ACCESS_DENIED): the release fails and the retry afterwards gets
  // through.
  fixture_.control.failures["GetProcessDefaultCpuSets"] = {5};
  CpuAllocationBatch batch =
      submit_cpu_allocation_claims(fixture_.context, allocation_, O::CpuSetsSoft, {});
  ASSERT_EQ(batch.failures.size(), 1u);
  // The process still carries the soft CPU Sets, so the entry asks for the restore again instead
  // of for the next claim.
  ASSERT_EQ(allocation_.pending.at(key(kGame)).kind, Kind::RestoreAgain);

  // Meanwhile the engine claims the process; at the retry the restore goes through.
  claim(O::AdaptiveEngine, Method::ProcessorAffinityHard, 0x3, kGame, false);
  // The clock is not moved: the tick still stands at the present, so the retry is due.
  EXPECT_TRUE(handoff(true));
  EXPECT_THAT(fixture_.control.attributes(kGame).default_cpu_sets, IsEmpty());
  // Restoring and applying are two steps. The retry only clears the old sets and turns the entry
  // into an immediate one; the next call applies the engine's mask.
  EXPECT_EQ(allocation_.pending.at(key(kGame)).kind, Kind::ReapplyWinner);
  EXPECT_THAT(new_entries(), ElementsAre("cpu_sets_soft Restore - : Restored 1 CPU allocation "
                                         "property: CPU allocation precedence changed."));
  EXPECT_TRUE(handoff(false));
  EXPECT_EQ(affinity(kGame), 0x3u);
}

// The runner side: a handoff that keeps failing is tried 1, 2, 4 ... 32 s after it first failed,
// then every 60 s, and the runner sleeps until each try instead of cycling.
TEST_F(CpuAllocationRuntime, APermanentlyFailingHandoffBacksOffAndTheRunnerSleeps) {
  // No feature passes, so nothing but the seeded handoff can log an entry or ask for a wait.
  RunnerServices services =
      fixture_.services([] { return std::vector<std::unique_ptr<FeaturePass>>{}; });
  testing::RecordingWakeWords words;
  auto shared = fixture_.shared(default_settings(), words);
  RunnerState state(fixture_.clock.now(), {});
  // No affinity write ever takes, whatever the mask, so each try ends in the same verification
  // failure.
  fixture_.control.stored_affinity = [](std::uint64_t old, std::uint64_t) { return old; };
  const CpuAllocationClaim engine{Method::ProcessorAffinityHard, 0x3, target(kGame),
                                  O::AdaptiveEngine};
  // Claim and pending entry are put straight into the state, as a release by an earlier owner
  // would leave them.
  state.controls.cpu_allocation.claims[O::AdaptiveEngine][key(kGame)] = engine;
  state.controls.cpu_allocation.pending[key(kGame)] = {};

  const Instant start = fixture_.clock.now();
  std::vector<std::chrono::seconds> tries;
  std::vector<std::chrono::milliseconds> waits;
  testing::NewEntries fails;
  for (int cycle = 0; cycle < 12; ++cycle) {
    CycleInputs inputs;
    inputs.settings = std::make_shared<const Settings>(default_settings());
    const CycleResult result = run_runner_cycle(state, services, *shared, std::move(inputs));
    for (const ActionLogEntry& entry : fails.take(state.log)) {
      EXPECT_EQ(entry.result, ActionResult::Fail);
      EXPECT_EQ(entry.reason,
                "Processor Affinity (Hard) verification returned 0xff, expected 0x3.");
      // Noted per log entry, so a cycle that woke without trying, or tried twice, would change the
      // length of the list.
      tries.push_back(
          std::chrono::duration_cast<std::chrono::seconds>(fixture_.clock.now() - start));
    }
    // Both together are the point: work is left, yet the runner is given a time to sleep instead
    // of running again at once.
    ASSERT_TRUE(result.work_left);
    ASSERT_TRUE(result.wait);
    waits.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(*result.wait));
    // Sleeps exactly as long as it was told, so every cycle lands on the next try.
    fixture_.clock.advance(*result.wait);
  }
  // The waits add up to these times. The first failure and the first retry are each followed by 1
  // s, then the wait doubles: 1 + 1 + 2 + 4 + 8 + 16 + 32 gives 64 s. From there the cap of 60 s
  // applies: 124, 184 and so on.
  const std::vector<std::chrono::seconds> expected_tries = {0s,  1s,  2s,   4s,   8s,   16s,
                                                            32s, 64s, 124s, 184s, 244s, 304s};
  EXPECT_EQ(tries, expected_tries);
  EXPECT_EQ(waits, (std::vector<std::chrono::milliseconds>{1s, 1s, 2s, 4s, 8s, 16s, 32s, 60s, 60s,
                                                           60s, 60s, 60s}));
}

Settings soft_rule_settings() {
  Settings settings = default_settings();
  settings.general.enabled = true;
  settings.cpu_sets_soft.enabled = true;
  // All three masks are 0xFF, so whichever of them applies, the game gets all eight CPU Sets.
  settings.cpu_sets_soft.rules.push_back(testing::cpu_allocation_rule(kGamePath, 0xFF, 0xFF, 0xFF));
  return settings;
}

TEST_F(CpuAllocationRuntime, EachModePublishesItsBlockOnChangeAndReportsWhatKeepsFailing) {
  RunnerServices services = fixture_.services(default_feature_passes);
  testing::RecordingWakeWords words;
  const Settings settings = soft_rule_settings();
  auto shared = fixture_.shared(settings, words);
  RunnerState state(fixture_.clock.now(), default_feature_passes());
  // Runs one cycle, then lets 3 s pass, so consecutive calls are never at the same time.
  auto cycle = [&] {
    CycleInputs inputs;
    inputs.settings = std::make_shared<const Settings>(settings);
    const CycleResult result = run_runner_cycle(state, services, *shared, std::move(inputs));
    fixture_.clock.advance(3s);
    return result;
  };
  // Returns a copy made under the mutex, so the checks do not read shared state after the lock is
  // released.
  auto status = [&] {
    std::lock_guard lock(shared->mutex);
    return *shared->state.status;
  };
  auto generation = [&] {
    std::lock_guard lock(shared->mutex);
    return shared->state.status_generation;
  };

  cycle();
  EXPECT_EQ(status().cpu_sets_soft.status_text, "CPU Sets (Soft) active.");
  EXPECT_EQ(status().cpu_sets_soft.applied_processes, 1u);
  // The hard mode has no rules here and still publishes a status sentence of its own.
  EXPECT_TRUE(status().processor_affinity_hard.status_text.ends_with("."));
  EXPECT_EQ(fixture_.control.attributes(kGame).default_cpu_sets.size(), 8u);
  // The generation is what shows a new publication; equal contents alone could not tell whether
  // the block had been published again.
  const std::uint64_t published = generation();
  cycle();
  EXPECT_EQ(generation(), published) << "an unchanged cycle publishes nothing";

  // A new instance of the game whose CPU Sets cannot be written: after three failures it is
  // reported for the interface to exclude.
  fixture_.system.processes.exit(kGame);
  // Another pid but the same path. The suppressed list below holds paths, so the report applies to
  // the executable and not to this instance.
  fixture_.system.processes.add(kGame + 4, "game.exe", kGamePath);
  // Writes go through but the previous sets stay, so each apply fails when it is read back.
  fixture_.control.stored_cpu_sets = [](const std::vector<std::uint32_t>& old,
                                        const std::vector<std::uint32_t>&) { return old; };
  for (int i = 0; i < 4; ++i)
    cycle();
  {
    std::lock_guard lock(shared->mutex);
    EXPECT_THAT(shared->state.suppressed
                    .executables[static_cast<std::size_t>(ReportedExecutableList::CpuSetsSoft)],
                ElementsAre(kGamePath));
  }
  // No value means that the restore had nothing to report as failed.
  EXPECT_EQ(restore_all(state, services), std::nullopt);
}

// Process Priority and CPU Sets (Soft) both apply to the game each cycle: once the first
// cycle found the game opened twice, the CPU Sets apply takes the priority apply's proved handle
// and the game costs the opens of any other process.
TEST_F(CpuAllocationRuntime, ASecondApplyOfAnInstanceUsesTheCyclesHandle) {
  RunnerServices services = fixture_.services(default_feature_passes);
  testing::RecordingWakeWords words;
  Settings settings = soft_rule_settings();
  ProcessPrioritySettings& priority = settings.process_priority;
  priority.enabled = true;
  // With this off, the game and the tool both count for the background priority, so each gets the
  // same priority work in every cycle. The tool has no CPU Sets rule, which makes it the measure
  // for the game's opens.
  priority.foreground_detection_enabled = false;
  priority.background_priority = PriorityClass::BelowNormal;
  priority.preserve_background_priority = false;
  auto shared = fixture_.shared(settings, words);
  RunnerState state(fixture_.clock.now(), default_feature_passes());
  // A reference to the fake's own list, so clearing it in the loop starts the count again for each
  // cycle.
  std::vector<testing::OpenCall>& opens = fixture_.system.processes.opens;
  auto opens_of = [&](std::uint32_t pid) {
    return std::count_if(opens.begin(), opens.end(),
                         [pid](const testing::OpenCall& open) { return open.pid == pid; });
  };
  for (int cycle = 1; cycle <= 4; ++cycle) {
    SCOPED_TRACE(cycle);
    opens.clear();
    CycleInputs inputs;
    inputs.settings = std::make_shared<const Settings>(settings);
    run_runner_cycle(state, services, *shared, std::move(inputs));
    fixture_.clock.advance(3s);
    // In the first cycle the game costs one open more than the tool. From the second on the counts
    // are equal, although the game has two applies and the tool one.
    EXPECT_EQ(opens_of(kGame), opens_of(kTool) + (cycle == 1 ? 1 : 0));
    // The sets and the class are checked in every cycle, so that a low number of opens cannot come
    // from an apply that was skipped. 0x4000 is BELOW_NORMAL_PRIORITY_CLASS.
    EXPECT_EQ(fixture_.control.attributes(kGame).default_cpu_sets.size(), 8u);
    EXPECT_EQ(fixture_.control.attributes(kGame).priority_class, 0x4000u);
    EXPECT_EQ(fixture_.control.attributes(kTool).priority_class, 0x4000u);
  }
  EXPECT_EQ(restore_all(state, services), std::nullopt);
}

}  // namespace
}  // namespace quellmark
