/*
 * Checks when a trim pass shrinks a process's working set and what it reports and logs, with
 * processes, windows, clock and trim faked. A test changes the settings or fakes, then runs one
 * pass through call(), which moves the clock first. Idle samples and failure counts outlive a
 * pass, so the order and spacing of calls matter: an automatic trim needs an earlier call as its
 * first measurement, a manual one does not. Results are read from the returned status, the fake's
 * list of trimmed pids and the log.
 */
#include "features/memory_trim_pass.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "control/control_fixture.h"
#include "features/pass_test_support.h"
#include "settings/settings.h"
#include "support/fake_system.h"
#include "support/fake_working_set_trim.h"

namespace quellmark {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr std::uint32_t kGame = 4312, kTool = 5000, kEditor = 5100;
constexpr std::uint64_t kMiB = 1024 * 1024;
// One second of one processor in 100 ns units.
constexpr std::uint64_t kSecond = 10'000'000;

class MemoryTrim : public ::testing::Test, public testing::ControlFixture {
 public:
  // Leaves the tool as the one candidate: its 512 MiB lie above the 256 MiB threshold, and the
  // game, which owns the foreground window, is kept out.
  MemoryTrim() {
    set_failure_suppression_threshold(3);
    add_game();
    processes.add(kTool, "tool.exe", "C:\\Tools\\tool.exe").working_set = 512 * kMiB;
    windows.add(1, kGame);
    windows.foreground = 1;
    settings.general.enabled = true;
    settings.memory_trim.enabled = true;
    settings.memory_trim.process_working_set_threshold_mb = 256;
    settings.memory_trim.process_idle_seconds = 300;
    env.working_set_trim = &trim;
  }

  // Moves the clock, sets the tool's CPU time, and runs one call.
  MemoryTrimStatus call(std::chrono::seconds advance, bool manual = false) {
    clock.offset += advance;
    // A record keeps its first answers, so this call needs a new one; with a shared record, a
    // change to windows.foreground between calls would go unnoticed.
    RuntimeObservations observations(system_observation_providers(processes, windows));
    const MemoryTrimCall request{settings.memory_trim, settings.general.enabled, false,
                                 observations.observe_foreground_process_id(), manual};
    return evaluate_memory_trim(env, state, request, observations, log);
  }

  std::vector<std::string> new_entries() { return testing::new_entry_texts(entries_, log); }

  testing::FakeWindowQueries windows;
  // Members are initialised in declaration order, so the clock has to precede env and log, which
  // are built from it.
  testing::PassClock clock;
  testing::FakeWorkingSetTrim trim{processes};
  PassEnvironment env{context, clock};
  ActionLog log{clock};
  Settings settings;
  MemoryTrimState state;

 private:
  testing::NewEntries entries_;
};

// One automatic call of an idle-test sequence: the clock moves, the tool's CPU time becomes
// `cpu_time`, and the call trims the tool or not.
struct IdleStep {
  int advance_seconds;
  // A running total in 100 ns units, not the use since the last step: a repeated value means no
  // CPU time was used.
  std::uint64_t cpu_time;
  bool trims;
};

struct IdleCase {
  const char* name;
  std::uint64_t idle_seconds;
  std::vector<IdleStep> steps;
};

TEST_F(MemoryTrim, IdleTrackingTrimsOncePerIdlePeriod) {
  // In the first case the calls fall at 0, 10 and 310 s: 310 - 10 = 300 reaches the limit. The 1 %
  // bound over 10 s is 0.1 s, or 1,000,000 units; 1,000 units more are busy. In the last case they
  // fall at 0, 10, 25, 35 and 55 s. Without the busy interval from 10 to 25, the call at 35 would
  // trim, being 25 s into the first idle period; the restarted wait holds it back until 55.
  const std::vector<IdleCase> cases = {
      // The idle period starts at the second measurement.
      {"idle exactly N s trims", 300, {{0, 0, false}, {10, 0, false}, {300, 0, true}}},
      {"idle N-1 s does not", 300, {{0, 0, false}, {10, 0, false}, {299, 0, false}}},
      {"the first measurement never trims", 0, {{0, 0, false}, {10, 0, true}}},
      {"a first measurement long after start", 0, {{3600, 5 * kSecond, false}}},
      {"CPU time going back only restarts the measurement",
       0,
       {{0, 50 * kSecond, false}, {10, 10 * kSecond, false}, {10, 10 * kSecond, true}}},
      // 1 % of one processor over 10 s is idle; a hair more is busy.
      {"exactly 1 % is idle", 0, {{0, 0, false}, {10, kSecond / 10, true}}},
      {"above 1 % is busy", 0, {{0, 0, false}, {10, kSecond / 10 + 1000, false}}},
      {"trimmed once per idle period, re-armed by a busy interval",
       0,
       {{0, 0, false},
        {10, 0, true},
        {10, 0, false},
        {10, 0, false},
        {10, 2 * kSecond, false},
        {10, 2 * kSecond, true}}},
      {"busy restarts the idle wait",
       20,
       {{0, 0, false}, {10, 0, false}, {15, 3 * kSecond, false}, {10, 3 * kSecond, false},
        {20, 3 * kSecond, true}}},
  };
  for (const IdleCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A case must not inherit samples or the mark of a trim already done. The clock runs on, as
    // idle time is a difference between calls.
    state = MemoryTrimState{};
    trim.trimmed.clear();
    processes.find(kTool)->working_set = 512 * kMiB;
    settings.memory_trim.process_idle_seconds = c.idle_seconds;
    std::size_t index = 0;
    for (const IdleStep& step : c.steps) {
      SCOPED_TRACE("call " + std::to_string(index++));
      processes.find(kTool)->user_time = step.cpu_time;
      const std::size_t before = trim.trimmed.size();
      const MemoryTrimStatus status = call(std::chrono::seconds(step.advance_seconds));
      EXPECT_EQ(trim.trimmed.size() - before, step.trims ? 1u : 0u);
      EXPECT_EQ(status.kind, MemoryTrimStatusKind::Active);
      EXPECT_EQ(status.trimmed_processes, step.trims ? 1u : 0u);
      EXPECT_EQ(status.candidate_processes, 1u);
      // The trim leaves the tool small; a later step needs it large again.
      processes.find(kTool)->working_set = 512 * kMiB;
    }
  }
}

// The first call just measures; with the idle limit then at 0, the second can trim. The estimate
// is the size before less the size after: 512 - 1 = 511 MiB.
TEST_F(MemoryTrim, TheTrimIsLoggedWithItsEstimate) {
  call(std::chrono::seconds(0));
  settings.memory_trim.process_idle_seconds = 0;
  const MemoryTrimStatus status = call(std::chrono::seconds(10));
  EXPECT_THAT(status.trimmed_names, ElementsAre("tool.exe"));
  EXPECT_THAT(new_entries(),
              ElementsAre("Apply 5000 tool.exe: Trimmed working set; estimated freed 511 MiB."));
  EXPECT_EQ(memory_trim_status_line(status), "Memory Trim active.");
}

struct LoadCase {
  const char* name;
  std::uint32_t load;
  std::uint8_t threshold;
  bool manual;
  MemoryTrimStatusKind kind;
  std::string line;
  std::uint8_t reported_load;
  bool trims;
};

// The gate opens when the load is at least the threshold, both capped at 100. A threshold of 200
// becomes 100, so 99 waits, while a load of 130 becomes 100 and runs. A manual pass ignores the
// gate.
TEST_F(MemoryTrim, MemoryLoadGate) {
  settings.memory_trim.process_idle_seconds = 0;
  const std::vector<LoadCase> cases = {
      {"79 % at threshold 80 waits", 79, 80, false, MemoryTrimStatusKind::Waiting,
       "Memory Trim waiting for system memory load >= 80%.", 79, false},
      {"a manual pass trims at 79 %", 79, 80, true, MemoryTrimStatusKind::ManualCompleted,
       "Manual Memory Trim pass completed.", 79, true},
      {"80 % at threshold 80 runs", 80, 80, false, MemoryTrimStatusKind::Active,
       "Memory Trim active.", 80, true},
      {"a threshold above 100 is 100", 99, 200, false, MemoryTrimStatusKind::Waiting,
       "Memory Trim waiting for system memory load >= 100%.", 99, false},
      {"a load above 100 is 100", 130, 200, false, MemoryTrimStatusKind::Active,
       "Memory Trim active.", 100, true},
  };
  for (const LoadCase& c : cases) {
    SCOPED_TRACE(c.name);
    // An earlier idle measurement, so an automatic call can be due at once.
    state = MemoryTrimState{};
    processes.find(kTool)->working_set = 512 * kMiB;
    // The settings still hold the previous case's threshold here. A load of 100 reaches it even at
    // the cap, so the preparing call takes its sample instead of waiting.
    trim.load = 100;
    call(std::chrono::seconds(0));
    trim.trimmed.clear();
    trim.load = c.load;
    settings.memory_trim.system_memory_load_threshold_percent = c.threshold;
    const MemoryTrimStatus status = call(std::chrono::seconds(10), c.manual);
    EXPECT_EQ(status.kind, c.kind);
    EXPECT_EQ(memory_trim_status_line(status), c.line);
    EXPECT_EQ(status.memory_load, std::optional<std::uint8_t>(c.reported_load));
    EXPECT_EQ(trim.trimmed.size(), c.trims ? 1u : 0u);
    // Waiting drops the samples, so idle tracking starts over.
    if (c.kind == MemoryTrimStatusKind::Waiting) {
      EXPECT_THAT(state.samples, IsEmpty());
    }
  }
}

TEST_F(MemoryTrim, ManualPassTrimsEveryLargeCandidateWithoutSamples) {
  trim.load = 10;
  processes.add(kEditor, "editor.exe", "C:\\Tools\\editor.exe").working_set = 300 * kMiB;
  const MemoryTrimStatus status = call(std::chrono::seconds(0), true);
  EXPECT_THAT(trim.trimmed, ElementsAre(kTool, kEditor));
  EXPECT_THAT(status.trimmed_names, ElementsAre("editor.exe", "tool.exe"));
  EXPECT_THAT(state.samples, IsEmpty());
  EXPECT_THAT(new_entries(),
              ElementsAre("Apply 5000 tool.exe: Manually trimmed working set; estimated freed 511 MiB.",
                          "Apply 5100 editor.exe: Manually trimmed working set; estimated freed 299 MiB."));
}

// Manual calls keep idle time out of the result: 1,048,576 bytes make a candidate, 1,048,575 do
// not.
TEST_F(MemoryTrim, WorkingSetThresholdIsInclusive) {
  settings.memory_trim.process_working_set_threshold_mb = 1;
  const struct {
    const char* name;
    std::uint64_t working_set;
    bool trims;
  } cases[] = {{"exactly the threshold", kMiB, true}, {"one byte below", kMiB - 1, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    trim.trimmed.clear();
    processes.find(kTool)->working_set = c.working_set;
    const MemoryTrimStatus status = call(std::chrono::seconds(1), true);
    EXPECT_EQ(trim.trimmed.size(), c.trims ? 1u : 0u);
    EXPECT_EQ(status.candidate_processes, c.trims ? 1u : 0u);
  }
}

// A process that falls below the threshold loses its sample, so after growing again it starts with
// a new first measurement.
TEST_F(MemoryTrim, BelowThresholdDropsTheSample) {
  call(std::chrono::seconds(0));
  ASSERT_TRUE(state.samples.contains(kTool));
  processes.find(kTool)->working_set = 10 * kMiB;
  call(std::chrono::seconds(10));
  EXPECT_FALSE(state.samples.contains(kTool));
}

// Pid 6000 is not the foreground process but, running game.exe, counts as part of that app. Both
// are set to 600 MiB so that size cannot be what spares them.
TEST_F(MemoryTrim, TheForegroundAppsProcessesAreSpared) {
  processes.add(6000, "game.exe", "C:\\Games\\game.exe").working_set = 600 * kMiB;
  processes.find(kGame)->working_set = 600 * kMiB;
  call(std::chrono::seconds(0), true);
  EXPECT_THAT(trim.trimmed, ElementsAre(kTool));
}

// The foreground app is checked before the memory load, so the paused call leaves load_queries
// unchanged; the total of 2 comes from the first call and the one failing with 1234.
TEST_F(MemoryTrim, GatesStopThePass) {
  call(std::chrono::seconds(0));
  ASSERT_FALSE(state.samples.empty());
  windows.foreground.reset();
  MemoryTrimStatus status = call(std::chrono::seconds(10));
  EXPECT_EQ(memory_trim_status_line(status), "Paused: foreground app is unknown.");
  EXPECT_TRUE(status.enabled);
  EXPECT_THAT(state.samples, IsEmpty());

  windows.foreground = 1;
  trim.load_error = 1234;
  status = call(std::chrono::seconds(10));
  EXPECT_EQ(memory_trim_status_line(status), "GlobalMemoryStatusEx failed with error 1234.");
  EXPECT_EQ(status.first_failure, "GlobalMemoryStatusEx failed with error 1234.");

  settings.memory_trim.enabled = false;
  status = call(std::chrono::seconds(10));
  EXPECT_EQ(memory_trim_status_line(status), "Memory Trim disabled.");
  EXPECT_FALSE(status.enabled);
  settings.general.enabled = false;
  status = call(std::chrono::seconds(10));
  EXPECT_EQ(memory_trim_status_line(status), "Automation disabled.");
  // Only the two enabled calls asked for the load.
  EXPECT_EQ(trim.load_queries, 2);
}

// The limit is the 3 set in the fixture. The fourth pass skips the tool instead of trying again,
// logs why and names the executable in reported_executables.
TEST_F(MemoryTrim, FailuresAreCountedAndSuppressed) {
  trim.failures = {31, 31, 31};
  for (int i = 0; i < 3; ++i) {
    const MemoryTrimStatus status = call(std::chrono::seconds(10), true);
    EXPECT_EQ(status.failed_actions, 1u);
    EXPECT_EQ(status.first_failure,
              "Trim tool.exe (5000): SetProcessWorkingSetSize failed with error 31.");
  }
  const MemoryTrimStatus status = call(std::chrono::seconds(10), true);
  EXPECT_EQ(status.skipped_processes, 1u);
  EXPECT_THAT(status.reported_executables, ElementsAre("C:\\Tools\\tool.exe"));
  EXPECT_THAT(new_entries(),
              ElementsAre("Fail 5000 tool.exe: SetProcessWorkingSetSize failed with error 31.",
                          "Fail 5000 tool.exe: SetProcessWorkingSetSize failed with error 31.",
                          "Fail 5000 tool.exe: SetProcessWorkingSetSize failed with error 31.",
                          "Skip 5000 tool.exe: Stopped retrying Memory Trim after 3 failed attempts."));
}

// Both calls count the tool as skipped, but the log entry is written once. The empty list of
// trimmed pids shows that the second call did not trim it either.
TEST_F(MemoryTrim, AccessDeniedSkipsOnceThenSilently) {
  trim.failures = {5};
  EXPECT_EQ(call(std::chrono::seconds(10), true).skipped_processes, 1u);
  EXPECT_EQ(call(std::chrono::seconds(10), true).skipped_processes, 1u);
  EXPECT_THAT(new_entries(), ElementsAre("Skip 5000 tool.exe: Access denied when opening process."));
  EXPECT_THAT(trim.trimmed, IsEmpty());
}

// The estimate needs a second reading after the trim. Without it the trim still counts as applied,
// not as failed.
TEST_F(MemoryTrim, AnUnreadableSecondReadGivesNoEstimate) {
  trim.after_trim.reset();
  call(std::chrono::seconds(0), true);
  EXPECT_THAT(new_entries(),
              ElementsAre("Apply 5000 tool.exe: Manually trimmed working set; freed-memory "
                          "estimate unavailable."));
}

}  // namespace
}  // namespace quellmark
