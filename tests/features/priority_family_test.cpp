/*
 * Runs the I/O, GPU, memory and thread priority passes against fake processes, windows and
 * threads, and checks what they write, count and log. A shared fixture puts the game in front and
 * the tool behind it; a test changes settings or makes a fake call fail, runs cycles, then
 * compares the status, the faked attributes and the new log lines. Each cycle moves the clock ten
 * seconds and takes fresh observations, while claims, failure counts and summary times stay in the
 * fixture. Later expectations therefore depend on the cycles and log reads before them. Two plain
 * tests call the status text and restore log functions directly.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "control/control_fixture.h"
#include "features/gpu_priority_pass.h"
#include "features/io_priority_pass.h"
#include "features/memory_priority_pass.h"
#include "features/pass_test_support.h"
#include "features/thread_priority_pass.h"
#include "support/fake_system.h"
#include "support/fake_thread_control.h"
#include "core/windows_path.h"

namespace quellmark {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using O = ControlOwner;

// Tests need both the id and the path: attributes and threads are looked up by pid, while failure
// counts are looked up by the normalized path.
constexpr std::uint32_t kGame = 4312, kTool = 5000;
const std::string kGamePath = "C:\\Games\\game.exe";
const std::string kToolPath = "C:\\Tools\\tool.exe";
// The two statuses take different routes: the first, from GetGpuPriority, means the process is
// waiting and has not failed; the second, from SetIoPriority, gives a Skip line.
constexpr std::uint32_t kStatusInvalidParameter = 0xC000000D;
constexpr std::uint32_t kStatusAccessDenied = 0xC0000022;

// The game is in front; the tool runs in the background.
class PriorityFamily : public ::testing::Test, public testing::ControlFixture {
 public:
  PriorityFamily() {
    // Suppression starts at three failures, so a test can seed a count of 3 to begin suppressed,
    // or 1 to stay below the limit.
    set_failure_suppression_threshold(3);
    add_game();
    processes.add(kTool, "tool.exe", kToolPath);
    // The foreground is a window, not a process: window 1 belongs to the game, and resetting
    // `foreground` is how a test makes the front app unknown.
    windows.add(1, kGame);
    windows.foreground = 1;
  }

  // Moves the clock before the snapshot, so a cycle runs ten seconds after the one before it. A
  // test that needs another gap shifts `offset` around the call: adding 19 seconds first puts the
  // cycle 29 seconds after the previous one.
  RuntimeObservations observe() {
    clock.offset += std::chrono::seconds(10);
    return RuntimeObservations(system_observation_providers(processes, windows));
  }

  // Returns a copy of the status left in `io_memory`, because this pass reports through its memory
  // argument while the other three return theirs. `restraint` goes to effective_io_priority: true
  // takes the engine's I/O settings, false the pass's own.
  PriorityDefaultsStatus io_cycle(bool restraint = false) {
    auto observations = observe();
    evaluate_io_priority(env, failures, io, effective_io_priority(settings, restraint),
                         settings.general, observations, log, io_memory);
    return io_memory.status;
  }
  // This pass keeps its failure counts in `gpu_state` and is not given `failures`, so a test that
  // seeds a GPU suppression has to write to `gpu_state.failure_counts`.
  GpuPriorityStatus gpu_cycle() {
    auto observations = observe();
    return evaluate_gpu_priority(env, gpu_state, gpu, effective_gpu_priority(settings, false),
                                 settings.general, observations, log);
  }
  // Shares `memory` with the direct calls to apply_memory_priority_targets, which is how the
  // defaults and the engine come to compete for one process.
  MemoryPriorityStatus memory_cycle() {
    auto observations = observe();
    return evaluate_memory_priority_defaults(env, failures, memory, settings, observations, log);
  }
  // Uses the same `failures` map as the I/O and memory cycles, so a test that mixed these passes
  // would see their counts per executable together.
  ThreadPriorityStatus thread_cycle() {
    auto observations = observe();
    return evaluate_thread_priority(env, threads, failures, thread_state,
                                    effective_thread_priority(settings, false), settings.general,
                                    observations, log);
  }

  // The tool as a background memory priority target of `level`, never preserved.
  MemoryPriorityCandidate tool_candidate(std::uint8_t level) {
    MemoryPriorityCandidate target;
    target.name = "tool.exe";
    target.executable_path = kToolPath;
    // Creation time and claim key are read from the fake process that runs now. Call this after
    // the tool was last added: a candidate built before a restart under the same pid would name
    // the earlier instance.
    target.creation_time = processes.find(kTool)->creation_time;
    target.pid = kTool;
    target.key = process_claim_key(target_of(kTool));
    target.preserve_background_priority = false;
    // This is not the number Windows stores: level 0 ends up as memory priority 1 in the tests
    // below.
    target.memory_priority = level;
    return target;
  }

  // Returns the lines logged since the last call and moves the mark forward. A call whose result
  // is dropped discards earlier lines, so that the next check sees just its own step.
  std::vector<std::string> new_entries() {
    std::vector<std::string> texts;
    for (const ActionLogEntry& entry : entries_.take(log))
      texts.push_back(testing::describe_entry(entry, false));
    return texts;
  }

  testing::FakeWindowQueries windows;
  testing::FakeThreadControl threads;
  // `env` and `log` are built from `clock`, so it is declared before them; `context` comes from a
  // base class, which is constructed before the members.
  testing::PassClock clock;
  PassEnvironment env{context, clock};
  ActionLog log{clock};
  Settings settings;
  // From here on, state that outlives a cycle. A second cycle has to see the claims, counts and
  // summary times of the first; with fresh objects it could neither restore a value nor hold back
  // a repeated line.
  FailureCountMap failures;
  IoPriorityState io;
  PriorityPassMemory io_memory;
  GpuPassState gpu_state;
  GpuPriorityState gpu;
  MemoryPriorityState memory;
  ThreadPriorityState thread_state;

 private:
  testing::NewEntries entries_;
};

// Hints: critical 4, high 3, normal 2, low 1, very low 0.
TEST_F(PriorityFamily, IoBoundsFollowTheTierAndItsPreserveSwitch) {
  // `focus` chooses the process and the tier that `level` applies to. `own_hint` is what the
  // process has before the cycle and what it must get back afterwards.
  struct Case {
    const char* name;
    bool focus;
    bool preserve;
    IoPriorityLevel level;
    std::uint32_t own_hint;
    std::uint32_t expected_hint;
  };
  const std::vector<Case> cases = {
      {"focus at least: a higher own value stays", true, true, IoPriorityLevel::High, 4, 4},
      {"focus at least: a lower own value is raised", true, true, IoPriorityLevel::High, 1, 3},
      {"focus exact: a higher own value is lowered", true, false, IoPriorityLevel::High, 4, 3},
      {"background at most: a lower own value stays", false, true, IoPriorityLevel::Low, 0, 0},
      {"background at most: a higher own value is lowered", false, true, IoPriorityLevel::Low, 2,
       1},
      {"background exact: a lower own value is raised", false, false, IoPriorityLevel::Low, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    settings.io_priority = {};
    IoPrioritySettings& section = settings.io_priority;
    section.enabled = true;
    // The other tier is set to Default, which leaves its process alone. The skip count below then
    // comes from one process: 1 where its own hint already meets the bound, 0 where it had to be
    // changed.
    section.foreground_priority = c.focus ? c.level : IoPriorityLevel::Default;
    section.background_priority = c.focus ? IoPriorityLevel::Default : c.level;
    section.preserve_foreground_priority = c.preserve;
    section.preserve_background_priority = c.preserve;
    const std::uint32_t pid = c.focus ? kGame : kTool;
    control.attributes(pid).io_priority = c.own_hint;
    const PriorityDefaultsStatus status = io_cycle();
    EXPECT_EQ(status.status_text, "I/O priority defaults active.");
    EXPECT_EQ(control.attributes(pid).io_priority, c.expected_hint);
    EXPECT_EQ(status.skipped_processes, c.own_hint == c.expected_hint ? 1u : 0u);
    // One cycle with automation off gives the process its own hint back. Without it, this case's
    // claim would still be held when the next case writes a different own hint.
    settings.general.enabled = false;
    io_cycle();
    settings.general.enabled = true;
    EXPECT_EQ(control.attributes(pid).io_priority, c.own_hint);
    new_entries();
  }
}

TEST_F(PriorityFamily, IoTakeOverForcesThePreserveSwitchesOn) {
  settings.adaptive_engine_process.io_priority.enabled = true;
  settings.adaptive_engine_process.io_priority.preserve_background_priority = false;
  settings.adaptive_engine_process.io_priority.background_priority = IoPriorityLevel::Low;
  control.attributes(kTool).io_priority = 0;  // very low, below the wanted low
  // The engine's section has the switch off, yet the effective one has it on, so low acts as an
  // upper limit and a hint of 0 stays 0. As an exact level it would have raised the hint to 1.
  const auto effective = effective_io_priority(settings, true);
  EXPECT_EQ(effective.owner, O::AdaptiveEngine);
  EXPECT_TRUE(effective.section.preserve_background_priority);
  io_cycle(true);
  EXPECT_EQ(control.attributes(kTool).io_priority, 0u);
  EXPECT_EQ(effective_io_priority(settings, false).owner, O::IoPriority);
}

// The gate refuses the tool for its marks; the passes that wanted it count that once a cycle,
// name the gate's reason, and log one Skip line for the instance however many cycles pass.
TEST_F(PriorityFamily, ARefusedProcessIsCountedWithTheGatesReasonAndLoggedOnce) {
  // Both passes get an exact background level and no foreground level. The tool is then the one
  // process they want, which makes each expected count 1.
  settings.io_priority.enabled = true;
  settings.io_priority.foreground_priority = IoPriorityLevel::Default;
  settings.io_priority.preserve_background_priority = false;
  settings.gpu_priority.enabled = true;
  settings.gpu_priority.foreground_priority = PriorityClass::Default;
  settings.gpu_priority.background_priority = PriorityClass::Idle;
  settings.gpu_priority.preserve_background_priority = false;
  struct Case {
    const char* name;
    std::function<void(testing::FakeProcess&)> change;
    std::string reason;
  };
  const std::vector<Case> cases = {
      {"IsProcessCritical missing", [](testing::FakeProcess& p) { p.critical = std::nullopt; },
       "Critical or unverifiable processes cannot be modified."},
      {"critical", [](testing::FakeProcess& p) { p.critical = true; },
       "Critical or unverifiable processes cannot be modified."},
      {"protected", [](testing::FakeProcess& p) { p.protection_level = 0; },
       "Windows protected processes cannot be modified."},
      {"set-information right not granted",
       [](testing::FakeProcess& p) {
         p.granted_stripped = platform::process_access::kSetInformation;
       },
       "Windows denied process control access."},
  };
  std::uint64_t started = 100;
  for (const Case& c : cases) {
    // Exit and add build the process anew, so a mark from the case before, such as `critical`,
    // does not carry over and hide the reason under test.
    processes.exit(kTool);
    testing::FakeProcess& tool = processes.add(kTool, "tool.exe", kToolPath);
    tool.creation_time = ++started;  // another instance, told again
    c.change(tool);
    for (int round = 0; round < 3; ++round) {
      const PriorityDefaultsStatus io_status = io_cycle();
      EXPECT_EQ(io_status.skipped_processes, 1u) << c.name;
      EXPECT_EQ(io_status.refusal, c.reason) << c.name;
      const GpuPriorityStatus gpu_status = gpu_cycle();
      EXPECT_EQ(gpu_status.denied_processes, 1u) << c.name;
      EXPECT_EQ(gpu_status.defaults.refusal, c.reason) << c.name;
      // Each pass logs for itself, so round 0 has the same line twice, once from I/O and once from
      // GPU. Taking the lines in every round shows that rounds 1 and 2 add nothing.
      const std::vector<std::string> lines = new_entries();
      if (round == 0) {
        EXPECT_THAT(lines, ElementsAre("Skip 5000 tool.exe: " + c.reason,
                                       "Skip 5000 tool.exe: " + c.reason))
            << c.name;
      } else {
        EXPECT_THAT(lines, IsEmpty()) << c.name;
      }
    }
    // The count runs on across the cases, so zero here means that none of the refusals so far let
    // a write through.
    EXPECT_EQ(control.writes, 0) << c.name;
  }
  // The gate passes it again: it is changed, and nothing is refused.
  processes.exit(kTool);
  processes.add(kTool, "tool.exe", kToolPath).creation_time = ++started;
  EXPECT_EQ(io_cycle().refusal, std::nullopt);
  EXPECT_GT(control.writes, 0);
}

TEST_F(PriorityFamily, IoAccessDeniedLogsASkipOnlyForANewEntry) {
  IoPrioritySettings& section = settings.io_priority;
  section.enabled = true;
  section.foreground_priority = IoPriorityLevel::Default;
  section.preserve_background_priority = false;
  control.failures["SetIoPriority"] = {kStatusAccessDenied};
  io_cycle();
  const std::vector<std::string> first = new_entries();
  ASSERT_EQ(first.size(), 1u);
  EXPECT_THAT(first[0], ::testing::StartsWith("Skip 5000 tool.exe: "));

  // An executable that already had a failure is suppressed without a line.
  failures.clear();
  // Puts one failure that was not yet noted in place of the entry left by the first cycle. The
  // next denial then meets an executable with a history, and no line is logged although the count
  // is short of three.
  failures[normalize_process_path(kToolPath)] = {false, 1};
  control.failures["SetIoPriority"] = {kStatusAccessDenied};
  EXPECT_EQ(io_cycle().skipped_processes, 1u);
  EXPECT_THAT(new_entries(), IsEmpty());
  EXPECT_EQ(io_cycle().skipped_processes, 1u);  // suppressed from now on
  EXPECT_THAT(new_entries(), IsEmpty());
}

// Governs the background alone and to an exact level, so the game is left out and each process a
// test adds becomes a candidate.
class GpuPriority : public PriorityFamily {
 public:
  GpuPriority() {
    GpuPrioritySettings& section = settings.gpu_priority;
    section.enabled = true;
    section.foreground_priority = PriorityClass::Default;
    section.background_priority = PriorityClass::Idle;
    section.preserve_background_priority = false;
  }
};

TEST_F(GpuPriority, AProcessWithoutAContextWaitsAndCountsNoFailure) {
  // The refusal is tied to one call and one pid. On this read the status marks a process that has
  // no GPU context yet: it joins the waiting set and is tried again in later cycles.
  control.refusals[{"GetGpuPriority", kTool}] = kStatusInvalidParameter;
  GpuPriorityStatus status = gpu_cycle();
  EXPECT_EQ(status.defaults.status_text,
            "GPU priority defaults active; waiting for GPU scheduling contexts.");
  EXPECT_EQ(status.defaults.failed_actions, 0u);
  EXPECT_EQ(status.pending_processes, 1u);
  EXPECT_THAT(new_entries(),
              ElementsAre("Skip - : Skipped GPU priority for 1 process: waiting for GPU "
                          "scheduling context."));
  // Still waiting: no new summary.
  clock.offset += std::chrono::seconds(60);
  // Seventy seconds have passed by this cycle, more than the thirty between summaries. The silence
  // comes from the process not being newly waiting, not from the interval.
  EXPECT_EQ(gpu_cycle().pending_processes, 1u);
  EXPECT_THAT(new_entries(), IsEmpty());
  // The context exists now.
  control.refusals.clear();
  status = gpu_cycle();
  EXPECT_EQ(status.defaults.status_text, "GPU priority defaults active.");
  EXPECT_EQ(control.attributes(kTool).gpu_priority, 0);
  EXPECT_THAT(gpu_state.waiting, IsEmpty());
}

TEST_F(GpuPriority, UpdatesWithinThirtySecondsShareOneSummary) {
  gpu_cycle();
  EXPECT_THAT(new_entries(), ElementsAre("Apply - : GPU priority updated for 1 process."));
  // Ten more processes start over the next 20 seconds.
  for (std::uint32_t i = 0; i < 10; ++i) {
    // Worker i is first seen at 20 + 2i seconds, the last one at 38, which is 28 after the summary
    // at 10. The updates all fall inside the interval and are added up; the cycle at 50 seconds
    // then reports the ten in one line.
    processes.add(6000 + i, "worker.exe", "C:\\Tools\\worker.exe");
    gpu_cycle();  // each call moves the clock 10 s... so keep the span at 20 s
    clock.offset -= std::chrono::seconds(8);
  }
  EXPECT_THAT(new_entries(), IsEmpty());
  clock.offset += std::chrono::seconds(10);
  gpu_cycle();
  EXPECT_THAT(new_entries(), ElementsAre("Apply - : GPU priority updated for 10 processes."));
}

TEST_F(GpuPriority, ASummaryIsDueOnceThirtySecondsHavePassed) {
  gpu_cycle();
  ASSERT_EQ(new_entries().size(), 1u);
  const Instant last = *gpu_state.last_updated_summary;
  processes.add(6000, "worker.exe", "C:\\Tools\\worker.exe");
  clock.offset += std::chrono::seconds(19);  // the cycle adds ten seconds itself
  gpu_cycle();
  EXPECT_EQ(clock.now() - last, std::chrono::seconds(29));
  EXPECT_THAT(new_entries(), IsEmpty());
  // The worker was already changed at 29 seconds and its line held back. Nine back and ten forward
  // lands on exactly 30, where the pending line comes out, so the interval includes its end.
  clock.offset -= std::chrono::seconds(9);
  gpu_cycle();
  EXPECT_EQ(clock.now() - last, std::chrono::seconds(30));
  EXPECT_THAT(new_entries(), ElementsAre("Apply - : GPU priority updated for 1 process."));
  EXPECT_EQ(gpu_state.last_updated_summary, clock.now());
}

TEST(GpuPriorityStatusText, TheFirstConditionThatHoldsNamesTheStatus) {
  struct Case {
    std::uint64_t failed, denied, suppressed, pending;
    std::string text;
  };
  // The rows drop one count at a time from the left, so each text is shown to win over those after
  // it: failed, then denied, suppressed and pending.
  const std::vector<Case> cases = {
      {1, 1, 1, 1, "GPU priority defaults active with failures."},
      {0, 1, 1, 1, "GPU priority defaults active; some protected processes were skipped."},
      {0, 0, 1, 1, "GPU priority defaults active; repeated failures are being suppressed."},
      {0, 0, 0, 1, "GPU priority defaults active; waiting for GPU scheduling contexts."},
      {0, 0, 0, 0, "GPU priority defaults active."},
  };
  for (const Case& c : cases) {
    GpuPriorityStatus status;
    status.defaults.failed_actions = c.failed;
    status.denied_processes = c.denied;
    status.suppressed_processes = c.suppressed;
    status.pending_processes = c.pending;
    EXPECT_EQ(gpu_priority_status_text(status), c.text);
  }
}

TEST_F(GpuPriority, ACycleCountsWhatItsTextReports) {
  processes.add(6001, "broken.exe", "C:\\Tools\\broken.exe");
  processes.add(6002, "waiting.exe", "C:\\Tools\\waiting.exe");
  control.refusals[{"GetGpuPriority", 6002}] = kStatusInvalidParameter;
  // A refused read with this status counts as a failure, unlike the one for 6002, which means
  // waiting. The failure decides the text although a process is also waiting.
  control.refusals[{"GetGpuPriority", 6001}] = 0xC0000001;
  GpuPriorityStatus status = gpu_cycle();
  EXPECT_EQ(status.defaults.status_text, "GPU priority defaults active with failures.");
  EXPECT_EQ(status.defaults.failed_actions, 1u);
  EXPECT_EQ(status.pending_processes, 1u);

  control.refusals.erase({"GetGpuPriority", 6001});
  // Seeds the tool at the limit of three, already noted, so this cycle suppresses it. The two
  // skips are the tool and 6002, which still waits; 6001 can be read again and adds none.
  gpu_state.failure_counts[normalize_process_path(kToolPath)] = {true, 3};
  status = gpu_cycle();
  EXPECT_EQ(status.defaults.status_text,
            "GPU priority defaults active; repeated failures are being suppressed.");
  EXPECT_EQ(status.suppressed_processes, 1u);
  EXPECT_EQ(status.defaults.skipped_processes, 2u);
}

TEST_F(GpuPriority, APauseClearsTheWaitingSet) {
  control.refusals[{"GetGpuPriority", kTool}] = kStatusInvalidParameter;
  gpu_cycle();
  EXPECT_EQ(gpu_state.waiting.size(), 1u);
  new_entries();
  // The pause also forgets when the last skip summary was made. That summary came at 10 seconds
  // and the process waits anew at 30; the gap is just 20 seconds, yet a summary is due.
  windows.foreground.reset();
  EXPECT_EQ(gpu_cycle().defaults.status_text, "Paused: foreground app is unknown.");
  EXPECT_THAT(gpu_state.waiting, IsEmpty());
  windows.foreground = 1;
  EXPECT_EQ(gpu_cycle().pending_processes, 1u);
  // Newly waiting again, and the summary is due again at once (the log drops the repeated
  // line itself).
  EXPECT_EQ(gpu_state.last_skipped_summary, clock.now());
  // The summary has used up the pending count, while the process itself is still counted as
  // waiting.
  EXPECT_EQ(gpu_state.pending_waiting, 0u);
}

TEST_F(PriorityFamily, MemoryDefaultsGovernAndGiveWayToTheEngine) {
  MemoryPrioritySettings& section = settings.memory_priority;
  section.enabled = true;
  section.background_priority = MemoryPriorityLevel::Low;  // Windows 2
  section.preserve_background_priority = false;
  const MemoryPriorityStatus defaults = memory_cycle();
  EXPECT_EQ(control.attributes(kTool).memory_priority, 2u);
  EXPECT_EQ(defaults.adjusted_processes, 1u);

  // The engine claims the same process at very low: the defaults keep governing.
  MemoryPriorityCandidate engine_target = tool_candidate(0);
  // The engine gets its own failure map but the same `memory`, since the claims of both owners
  // must meet there for one to win. Its claim is stored without being applied, so it counts
  // neither as adjusted nor as skipped.
  FailureCountMap engine_failures;
  const MemoryPriorityStatus engine = apply_memory_priority_targets(
      env, engine_failures, memory, O::AdaptiveEngine, std::span(&engine_target, 1), true,
      ActionLogFeature::adaptive_engine, log);
  EXPECT_EQ(control.attributes(kTool).memory_priority, 2u);
  EXPECT_EQ(engine.adjusted_processes, 0u);
  EXPECT_EQ(engine.skipped_processes, 0u);
  new_entries();

  // Switching the defaults off hands the process to the engine's level, not its original.
  section.enabled = false;
  // The engine's claim is still on file, so the process moves from 2 to 1. Had the losing call not
  // stored its claim, there would be nothing to take over here.
  const MemoryPriorityStatus stopped = memory_cycle();
  EXPECT_FALSE(stopped.enabled);
  EXPECT_EQ(control.attributes(kTool).memory_priority, 1u);
}

// A claim outlives the call that filed it; the call's candidates do not, so a later cycle's
// re-arbitration must find no pointer into them and read the instance afresh.
TEST_F(PriorityFamily, MemoryClaimsKeepNothingOfTheCallThatFiledThem) {
  MemoryPrioritySettings& section = settings.memory_priority;
  section.enabled = true;
  section.background_priority = MemoryPriorityLevel::Low;
  section.preserve_background_priority = false;
  memory_cycle();
  memory_cycle();  // the claim is filed again over an equal one
  {
    // The target dies at the end of this block, so a hint still pointing at it would dangle when
    // the last cycle arbitrates again.
    MemoryPriorityCandidate engine_target = tool_candidate(0);
    FailureCountMap engine_failures;
    apply_memory_priority_targets(env, engine_failures, memory, O::AdaptiveEngine,
                                  std::span(&engine_target, 1), true,
                                  ActionLogFeature::adaptive_engine, log);
  }
  // The sizes are asserted first because the loops below would pass without checking anything if
  // the maps were empty.
  ASSERT_EQ(memory.defaults_claims.size(), 1u);
  ASSERT_EQ(memory.engine_claims.size(), 1u);
  for (const MemoryPriorityClaims* claims : {&memory.defaults_claims, &memory.engine_claims}) {
    for (const auto& [key, claim] : *claims) {
      EXPECT_EQ(claim.hints.key, nullptr) << key.path_key;
      EXPECT_EQ(claim.hints.observed, nullptr) << key.path_key;
    }
  }
  // The engine's claim, filed by a call long gone, takes over when the defaults stop.
  section.enabled = false;
  memory_cycle();
  EXPECT_EQ(control.attributes(kTool).memory_priority, 1u);
}

TEST_F(PriorityFamily, MemoryPausesAddTheirTextOnlyWhereItHasOne) {
  MemoryPrioritySettings& section = settings.memory_priority;
  section.enabled = true;
  // With this on, the pass depends on the window list, so a failed enumeration pauses it and is
  // reported as one failed action.
  section.visible_window_detection_enabled = true;
  section.foreground_priority = MemoryPriorityLevel::Normal;
  windows.enumeration_fails = true;
  MemoryPriorityStatus status = memory_cycle();
  EXPECT_TRUE(status.enabled);
  EXPECT_EQ(status.failed_actions, 1u);
  EXPECT_EQ(status.first_failure, "Paused: visible windows are unavailable.");
  windows.enumeration_fails = false;
  // An unknown foreground has no text in this status. Count and message both stay empty, so these
  // two fields cannot tell this pause from a quiet cycle.
  windows.foreground.reset();
  status = memory_cycle();
  EXPECT_EQ(status.failed_actions, 0u);
  EXPECT_EQ(status.first_failure, std::nullopt);
}

// The summary line comes first; a refused restore is a Skip that says what was not restored and
// counts against its executable without entering the failure summary.
TEST(MemoryPriorityRestoreLog, TheSummaryComesFirstThenEachFailureByItsKind) {
  testing::PassClock clock;
  ActionLog log{clock};
  FailureCountMap failures;
  RestoreReport report;
  // The report is filled by hand. `restored` supplies the number in the summary line and does not
  // include the failures, so this report covers four processes: two restored and two not.
  report.restored = 2;
  report.failures = {
      {ControlError::access_denied(), "tool.exe", kToolPath, kTool},
      {ControlError::failed("Busy."), "game.exe", kGamePath, kGame},
  };
  FailureSummary summary;
  // The reason "why" is added to the summary and to the Skip line; the Fail line carries the error
  // alone.
  log_memory_priority_restores(failures, report, ActionLogFeature::adaptive_engine, log,
                               "why", summary);
  std::vector<std::string> texts;
  for (const ActionLogEntry& entry : action_log_entries(log))
    texts.push_back(testing::describe_entry(entry, true));
  EXPECT_THAT(texts,
              ElementsAre("adaptive_engine Restore - : Restored previous memory priority for 2 "
                          "processes: why.",
                          "adaptive_engine Skip 5000 tool.exe: Access denied. Previous Memory "
                          "Priority could not be restored: why.",
                          "adaptive_engine Fail 4312 game.exe: Busy."));
  EXPECT_EQ(summary.count, 1u);
  EXPECT_EQ(summary.first_message, "Restore game.exe (4312): Busy.");
  EXPECT_EQ(failures.at(normalize_process_path(kToolPath)).failures, 1u);
  EXPECT_EQ(failures.at(normalize_process_path(kGamePath)).failures, 1u);
}

// Threads 9000 to 9039 belong to the tool and 9100 to the game, all starting at 0. The background
// level is exact and means -1, so a full cycle lowers forty threads and leaves the game's one
// alone.
class ThreadPriority : public PriorityFamily {
 public:
  ThreadPriority() {
    ThreadPrioritySettings& section = settings.thread_priority;
    section.enabled = true;
    section.foreground_priority = ThreadPriorityLevel::Default;
    section.background_priority = ThreadPriorityLevel::BelowNormal;
    section.preserve_background_priority = false;
    for (std::uint32_t i = 0; i < 40; ++i)
      threads.add(9000 + i, kTool, 0);
    threads.add(9100, kGame, 0);
  }
};

TEST_F(ThreadPriority, FortyThreadsGiveOneLineEachWay) {
  ThreadPriorityStatus status = thread_cycle();
  EXPECT_EQ(status.status_text, "Thread Priority active.");
  EXPECT_EQ(status.adjusted_threads, 40u);
  EXPECT_EQ(status.adjusted_processes, 1u);
  EXPECT_THAT(status.controlled_names, ElementsAre("tool.exe"));
  EXPECT_THAT(new_entries(), ElementsAre("Apply - : Priority updated for 40 thread(s)."));
  // Kept to show that a second cycle over threads already at their level writes nothing. The log
  // alone would not prove it, since repeated lines can be held back.
  const int writes = threads.writes;
  thread_cycle();
  EXPECT_EQ(threads.writes, writes);
  EXPECT_THAT(new_entries(), IsEmpty());

  settings.general.enabled = false;
  status = thread_cycle();
  EXPECT_EQ(status.status_text, "Automation disabled.");
  EXPECT_FALSE(status.enabled);
  EXPECT_THAT(new_entries(),
              ElementsAre("Restore - : Restored thread priority for 40 thread(s): automation "
                          "disabled."));
  for (const auto& thread : threads.table)
    EXPECT_EQ(thread->priority, 0);
}

TEST_F(ThreadPriority, OwnSessionIsAskedOnlyWhenSessionsAreCompared) {
  // Takes the session away from the pass's own process. With cross-session control allowed nothing
  // is compared and the cycle runs; otherwise the pass cannot tell which processes share its
  // session and pauses.
  processes.find(testing::kOwnPid)->session.reset();
  settings.general.allow_cross_session_process_control = true;
  EXPECT_EQ(thread_cycle().status_text, "Thread Priority active.");
  settings.general.allow_cross_session_process_control = false;
  EXPECT_EQ(thread_cycle().status_text, "Paused: current Windows session is unknown.");
}

TEST_F(ThreadPriority, AFailedSnapshotEndsTheApplies) {
  // A second candidate makes the early end visible: two processes need their threads, yet there is
  // one snapshot call, one failure and no write. Once snapshots work, 40 + 1 = 41 threads are
  // changed.
  processes.add(6000, "other.exe", "C:\\Tools\\other.exe");
  threads.add(9200, 6000, 0);
  threads.snapshot_fails = true;
  const ThreadPriorityStatus status = thread_cycle();
  EXPECT_EQ(status.failed_actions, 1u);
  ASSERT_TRUE(status.first_failure);
  EXPECT_EQ(threads.writes, 0);
  EXPECT_EQ(threads.calls["CreateToolhelp32Snapshot"], 1);
  threads.snapshot_fails = false;
  EXPECT_EQ(thread_cycle().adjusted_threads, 41u);
}

// Lowering only, a process whose threads all sit at or below the level, or outside the standard
// values, is left alone and counted once; a process with one thread to lower is not counted.
TEST_F(ThreadPriority, PreservedBackgroundProcessesWithNothingToLowerAreSkipped) {
  settings.thread_priority.preserve_background_priority = true;
  // The level is -1. Quiet's -2 is already below it and realtime's 24 is outside the standard
  // values, which makes the 2 skips. Mixed has one thread at 0 to lower, which makes 40 + 1
  // changed threads.
  processes.add(6000, "quiet.exe", "C:\\Tools\\quiet.exe");
  threads.add(9300, 6000, -2);
  processes.add(6001, "realtime.exe", "C:\\Tools\\realtime.exe");
  threads.add(9301, 6001, 24);
  processes.add(6002, "mixed.exe", "C:\\Tools\\mixed.exe");
  threads.add(9302, 6002, -2);
  threads.add(9303, 6002, 0);
  const ThreadPriorityStatus status = thread_cycle();
  EXPECT_EQ(status.skipped_processes, 2u);
  EXPECT_EQ(status.adjusted_threads, 41u);
  EXPECT_EQ(threads.find(9300)->priority, -2);
  EXPECT_EQ(threads.find(9301)->priority, 24);
  EXPECT_EQ(threads.find(9302)->priority, -2);
  EXPECT_EQ(threads.find(9303)->priority, -1);
  EXPECT_EQ(threads.find(9000)->priority, -1);
  EXPECT_THAT(new_entries(), ElementsAre("Apply - : Priority updated for 41 thread(s)."));
}

TEST_F(ThreadPriority, ARuleWithoutAFocusLevelGivesTheFocusAppBack) {
  settings.thread_priority.foreground_priority = ThreadPriorityLevel::AboveNormal;
  settings.thread_priority.preserve_foreground_priority = false;
  thread_cycle();
  ASSERT_EQ(threads.find(9100)->priority, 1);
  new_entries();
  ProcessExclusionRule rule;
  rule.enabled = true;
  rule.executable_path = kGamePath;
  // The rule names the game but sets a background level alone. It takes the game out of the
  // defaults and offers no focus level instead, so the thread goes from 1 back to its own 0.
  rule.thread_background_priority = ThreadPriorityLevel::Idle;
  settings.thread_priority.exclusions = {rule};
  const ThreadPriorityStatus status = thread_cycle();
  EXPECT_EQ(threads.find(9100)->priority, 0);
  // Counts threads held at their level, not new writes: the tool's forty were set in the first
  // cycle, and the log shows a restore but no further apply.
  EXPECT_EQ(status.adjusted_threads, 40u);
  EXPECT_THAT(new_entries(), ElementsAre("Restore - : Restored thread priority for 1 thread(s): "
                                         "process is excluded or no longer matches Thread "
                                         "Priority defaults."));
}

// The thread pass does not sort out a protected process by its row; the open refuses it, and the
// refusal suppresses the executable at once, without a later announcement.
TEST_F(ThreadPriority, AProcessRefusedAtTheOpenIsSkippedWithItsTextAndNotRetried) {
  processes.find(kTool)->protection_level = 0;
  ThreadPriorityStatus status = thread_cycle();
  EXPECT_EQ(status.skipped_processes, 1u);
  EXPECT_EQ(status.failed_actions, 0u);
  EXPECT_THAT(new_entries(),
              ElementsAre("Skip 5000 tool.exe: Windows protected processes cannot be modified."));
  const auto count = failures.find(normalize_process_path(kToolPath));
  ASSERT_NE(count, failures.end());
  EXPECT_TRUE(count->second.noted);

  status = thread_cycle();
  EXPECT_EQ(status.skipped_processes, 1u);
  // The process still counts as skipped, but its executable is not listed here: the Skip line of
  // the first cycle was its announcement.
  EXPECT_THAT(status.suppressed_executables, IsEmpty());
  EXPECT_THAT(new_entries(), IsEmpty());
  EXPECT_EQ(threads.find(9000)->priority, 0);
}

}  // namespace
}  // namespace quellmark
