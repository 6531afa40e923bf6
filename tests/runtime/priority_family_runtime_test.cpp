// The I/O, GPU, memory and thread priority defaults, Background Efficiency, Memory Trim and Timer
// Resolution together on the simulated machine through the runner: the first cycle applies, a
// steady cycle writes and logs nothing, and the master switch off restores every process with
// each feature's Restore line. Memory Trim's idle periods and Trim Memory Now run through the
// runner too.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "runtime/command_executor.h"
#include "runtime/runner.h"
#include "runtime/runtime_fixture.h"
#include "support/fake_working_set_trim.h"
#include "support/priority_family_settings.h"

namespace quellmark {
namespace {

using namespace std::chrono_literals;
using ::testing::Contains;
using ::testing::ElementsAre;

constexpr std::uint64_t kMiB = 1024 * 1024;
// One second of one processor in 100 ns units.
constexpr std::uint64_t kSecond = 10'000'000;
// The timer rule and the expected log line both use this path, so it has to equal the one the
// simulated machine gives testing::kOwnPid, whose window is put in front.
const std::string kOwnPath = "C:\\Tools\\quellmark.exe";

// Builds on the defaults: the shared helper switches on the priority features, and Memory Trim and
// Timer Resolution are added by hand because the first test wants them running alongside.
Settings all_features_on() {
  Settings settings = default_settings();
  settings.general.enabled = true;
  testing::turn_priority_family_on(settings);
  // Idle hogs under pressure, but not idle long enough to be trimmed in these cycles.
  settings.memory_trim.enabled = true;
  // The first test moves the clock 120 s per cycle, so its third cycle is only 240 s after the
  // first, far below this hour.
  settings.memory_trim.process_idle_seconds = 3600;
  // The program's own window stands in front.
  settings.timer_resolution.enabled = true;
  // The resolution is in 100 ns units: 20000 of them are the 2.00 ms that the log lines name.
  settings.timer_resolution.rules = {TimerResolutionRule{true, kOwnPath, 20000}};
  return settings;
}

// Leaves the other features at their defaults and fixes the two limits the trim tests count with:
// 256 MB of working set and 300 s of idleness. Changing either one means reworking the step times
// and process sizes below.
Settings memory_trim_only() {
  Settings settings = default_settings();
  settings.general.enabled = true;
  settings.memory_trim.enabled = true;
  settings.memory_trim.process_working_set_threshold_mb = 256;
  settings.memory_trim.process_idle_seconds = 300;
  return settings;
}

// Drives the runner by hand, one cycle at a time, on a simulated clock, so each test decides how
// much time lies between two measurements. Settings are passed to every cycle, and results are
// read back from the published state, the fakes or the runner's own log.
class PriorityFamilyRuntime : public ::testing::Test {
 protected:
  // Gives each process two threads, 2000 and 2001 for process 200, 2010 and 2011 for 201. The
  // totals of 2 processes and 4 threads in the expected log lines come from here.
  PriorityFamilyRuntime() {
    for (std::uint32_t pid : {200u, 201u}) {
      fixture_.system.processes.add(pid, "tool" + std::to_string(pid) + ".exe",
                                    "C:\\Tools\\tool" + std::to_string(pid) + ".exe")
          .creation_time = pid;
      fixture_.threads.add(pid * 10, pid, 0);
      fixture_.threads.add(pid * 10 + 1, pid, 0);
    }
    // Both sizes are above the 256 MB threshold of memory_trim_only(), so both processes qualify
    // unless a test shrinks one.
    fixture_.system.processes.find(200)->working_set = 512 * kMiB;
    fixture_.system.processes.find(201)->working_set = 300 * kMiB;
    fixture_.system.windows.add(1, testing::kOwnPid);
    fixture_.system.windows.foreground = 1;
    // Every cycle is handed services_, so replacing the seam and the command executor here is
    // early enough: no cycle has run yet.
    services_.seams.working_set_trim = &trim_;
    services_.execute_commands = execute_runtime_commands;
  }

  // The clock moves after the cycle, so a cycle sees the time left by the previous call. The
  // settings are copied into a new snapshot, and a test may change its own object between cycles
  // without touching one already handed over.
  void cycle(const Settings& settings, std::vector<RuntimeCommand> commands = {},
             std::chrono::seconds advance = 120s) {
    CycleInputs inputs;
    inputs.settings = std::make_shared<const Settings>(settings);
    inputs.commands = std::move(commands);
    (void)run_runner_cycle(*state_, services_, *shared_, std::move(inputs));
    fixture_.clock.advance(advance);
  }

  // Copies the status under the lock. It dereferences the published status, so a cycle must have
  // run first.
  MemoryTrimStatus published_trim() {
    std::lock_guard lock(shared_->mutex);
    return shared_->state.status->memory_trim;
  }

  // Adds process and thread writes only; timer calls and trims are recorded by their own fakes and
  // have to be checked there.
  int writes() const { return fixture_.control.writes + fixture_.threads.writes; }

  std::vector<std::string> published_reasons() {
    std::lock_guard lock(shared_->mutex);
    std::vector<std::string> reasons;
    for (const ActionLogEntry& entry : *shared_->state.action_log_entries)
      reasons.push_back(entry.reason);
    return reasons;
  }

  // Declaration order matters: trim_, services_, shared_ and state_ are all initialised from
  // fixture_, and shared_ also from words_, so those two must stay above their users.
  testing::RuntimeFixture fixture_;
  testing::FakeWorkingSetTrim trim_{fixture_.system.processes};
  testing::RecordingWakeWords words_;
  RunnerServices services_ = fixture_.services(default_feature_passes);
  std::shared_ptr<RuntimeShared> shared_ = fixture_.shared(all_features_on(), words_);
  std::unique_ptr<RunnerState> state_ =
      std::make_unique<RunnerState>(fixture_.clock.now(), default_feature_passes());
};

// Three cycles over one runner state: apply, steady, master switch off. Each part depends on what
// the previous one left, so they cannot be reordered or run alone.
TEST_F(PriorityFamilyRuntime, AppliesOnceStaysSilentAndRestoresEverythingWhenSwitchedOff) {
  Settings settings = all_features_on();
  cycle(settings);
  for (std::uint32_t pid : {200u, 201u}) {
    const testing::FakeAttributes& a = fixture_.control.attributes(pid);
    EXPECT_EQ(a.io_priority, 0u);
    EXPECT_EQ(a.gpu_priority, 0);
    EXPECT_EQ(a.memory_priority, 2u);
    EXPECT_EQ(a.priority_class, 0x40u);
    // Only the lowest bit is compared, so other throttling bits would not fail the test.
    EXPECT_EQ(a.power_throttling.state_mask & 0x1, 0x1u);
  }
  for (const auto& thread : fixture_.threads.table)
    EXPECT_EQ(thread->priority, -2);
  // Kept whole, because the steady cycle must leave exactly this list behind.
  const std::vector<std::string> first = published_reasons();
  EXPECT_THAT(first, Contains("I/O priority updated for 2 processes."));
  EXPECT_THAT(first, Contains("GPU priority updated for 2 processes."));
  EXPECT_THAT(first, Contains("Memory priority updated for 2 processes."));
  EXPECT_THAT(first, Contains("Priority updated for 4 thread(s)."));
  EXPECT_THAT(first, Contains("Requested timer resolution 2.00 ms while " + kOwnPath +
                              " is foreground."));
  EXPECT_EQ(fixture_.timer.held(), 1);
  {
    // The block gives the lock back before published_reasons() takes the same mutex further down.
    std::lock_guard lock(shared_->mutex);
    const RuntimeStatus& status = *shared_->state.status;
    EXPECT_EQ(status.io_priority.adjusted_processes, 2u);
    EXPECT_EQ(status.gpu_priority.defaults.status_text, "GPU priority defaults active.");
    EXPECT_EQ(status.memory_priority.adjusted_processes, 2u);
    EXPECT_EQ(status.thread_priority.adjusted_threads, 4u);
    EXPECT_EQ(status.background_efficiency.applied_processes, 2u);
    EXPECT_EQ(status.timer_resolution.status_text, "Timer resolution request active.");
    EXPECT_EQ(memory_trim_status_line(status.memory_trim), "Memory Trim active.");
    // Both processes count as candidates by size alone, although neither has been idle long enough
    // to be trimmed.
    EXPECT_EQ(status.memory_trim.candidate_processes, 2u);
  }

  // The baselines are read before the second cycle, and take_calls() clears the calls of the
  // first, so what is compared afterwards belongs to the steady cycle alone.
  const int steady_writes = writes();
  const std::size_t journal = fixture_.watchdog.commands().size();
  fixture_.timer.take_calls();
  const std::uint64_t generation = shared_->status_generation_hint.load();
  cycle(settings);
  EXPECT_EQ(writes(), steady_writes) << "a value in place is not written";
  // The device range is read again; the request in place is neither ended nor begun anew.
  EXPECT_THAT(fixture_.timer.take_calls(), ::testing::Each("timeGetDevCaps"));
  EXPECT_THAT(trim_.trimmed, ::testing::IsEmpty());
  EXPECT_EQ(shared_->status_generation_hint.load(), generation) << "nor published";
  EXPECT_EQ(fixture_.watchdog.commands().size(), journal) << "nor journaled";
  EXPECT_EQ(published_reasons(), first) << "nor logged";

  // Only the master switch changes and the features stay enabled, which is why the reasons below
  // end in "automation disabled".
  settings.general.enabled = false;
  cycle(settings);
  for (std::uint32_t pid : {200u, 201u}) {
    // These are the values the processes had before the first cycle. A zero control mask leaves
    // power throttling to Windows again.
    const testing::FakeAttributes& a = fixture_.control.attributes(pid);
    EXPECT_EQ(a.io_priority, 2u);
    EXPECT_EQ(a.gpu_priority, 2);
    EXPECT_EQ(a.memory_priority, 5u);
    EXPECT_EQ(a.priority_class, 0x20u);
    EXPECT_EQ(a.power_throttling.control_mask, 0u);
  }
  for (const auto& thread : fixture_.threads.table)
    EXPECT_EQ(thread->priority, 0);
  const std::vector<std::string> last = published_reasons();
  for (const char* line : {
           "Restored previous I/O priority for 2 processes: automation disabled.",
           "Restored previous GPU priority for 2 processes: automation disabled.",
           "Restored previous memory priority for 2 processes: automation disabled.",
           "Restored thread priority for 4 thread(s): automation disabled.",
           "Restored Background Efficiency for 2 process(es): automation disabled.",
           "Released timer resolution request 2.00 ms: automation disabled.",
       }) {
    EXPECT_THAT(last, Contains(std::string(line)));
  }
  EXPECT_EQ(fixture_.timer.held(), 0);
  EXPECT_EQ(published_trim().kind, MemoryTrimStatusKind::AutomationDisabled);
  EXPECT_THAT(trim_.trimmed, ::testing::IsEmpty()) << "a trim is never undone nor made up for";
}

// One runner cycle of the Memory Trim sequence: the clock moves, the hog's CPU time and the
// memory load are set, and the cycle trims the hog or not.
struct TrimStep {
  const char* name;
  std::chrono::seconds advance;
  // A running total in 100 ns units, not the time used in this step. It stays at 2 * kSecond after
  // the busy step because an unchanged total is what reads as idle.
  std::uint64_t cpu_time;
  std::uint32_t load;
  bool trims;
  const char* status_line;
};

// With the first cycle at 0 s, idleness counts from the second measurement at 10 s. At 307 s it
// has lasted 297 s, and at 310 s the full 300 s, so the hog is trimmed. The busy step at 620 s
// uses 2 s of the 40 s that four processors offer in 10 s, which is 5 %, and ends the period. The
// next one runs from 630 s to the trim at 930 s.
TEST_F(PriorityFamilyRuntime, MemoryTrimTrimsAnIdleHogOncePerIdlePeriodUnderPressure) {
  const Settings settings = memory_trim_only();
  // The hog stays above the threshold after a trim, so its idle period goes on.
  trim_.after_trim = 300 * kMiB;
  testing::FakeProcess& hog = *fixture_.system.processes.find(200);
  // At 64 MiB the second process is below the threshold, so only the hog can appear among the
  // trims.
  fixture_.system.processes.find(201)->working_set = 64 * kMiB;
  // The last three steps cover the limit of 80 %: 79 waits and 80 measures. After the wait the
  // cycle at 80 % counts as a first measurement again, so the 400 s that follow do not yet make an
  // idle period and nothing is trimmed.
  const std::vector<TrimStep> steps = {
      {"the first measurement", 0s, 0, 90, false, "Memory Trim active."},
      {"idle from here on", 10s, 0, 90, false, "Memory Trim active."},
      {"idle 297 s", 297s, 0, 90, false, "Memory Trim active."},
      {"idle 300 s trims", 3s, 0, 90, true, "Memory Trim active."},
      {"still idle: once per idle period", 300s, 0, 90, false, "Memory Trim active."},
      {"busy: 5 % of four processors over 10 s", 10s, 2 * kSecond, 90, false,
       "Memory Trim active."},
      {"idle again", 10s, 2 * kSecond, 90, false, "Memory Trim active."},
      {"a second idle period trims", 300s, 2 * kSecond, 90, true, "Memory Trim active."},
      {"pressure gone: waiting", 10s, 2 * kSecond, 79, false,
       "Memory Trim waiting for system memory load >= 80%."},
      {"pressure back at exactly 80 %: measuring starts over", 10s, 2 * kSecond, 80, false,
       "Memory Trim active."},
      {"the idle period starts only now", 400s, 2 * kSecond, 80, false, "Memory Trim active."},
  };
  std::size_t trims = 0;
  for (const TrimStep& step : steps) {
    SCOPED_TRACE(step.name);
    // Time and figures are set before the cycle, which then advances by 0 s, so the waits in the
    // table are the exact distances between measurements.
    fixture_.clock.advance(step.advance);
    hog.user_time = step.cpu_time;
    // A trim leaves the hog at 300 MiB. Growing it back each time makes both trims free 512 - 300
    // = 212 MiB.
    hog.working_set = 512 * kMiB;
    trim_.load = step.load;
    cycle(settings, {}, 0s);
    if (step.trims) ++trims;
    // The round brackets build a list of that many entries, each 200. Braces would instead make a
    // list holding the count and the process id.
    EXPECT_EQ(trim_.trimmed, std::vector<std::uint32_t>(trims, 200u));
    const MemoryTrimStatus status = published_trim();
    EXPECT_EQ(memory_trim_status_line(status), step.status_line);
    // The status counts the trims of this cycle alone and falls back to 0 in the next, while the
    // fake's list keeps growing.
    EXPECT_EQ(status.trimmed_processes, step.trims ? 1u : 0u);
  }
  std::vector<std::string> trimmed_lines;
  for (const ActionLogEntry& entry : action_log_entries(state_->log)) {
    if (entry.feature == ActionLogFeature::memory_trim) trimmed_lines.push_back(entry.reason);
  }
  EXPECT_THAT(trimmed_lines, ElementsAre("Trimmed working set; estimated freed 212 MiB.",
                                         "Trimmed working set; estimated freed 212 MiB."));
}

// Runs three cycles at 40 % load: an automatic one that waits, one with the command, and an
// automatic one that waits again.
TEST_F(PriorityFamilyRuntime, TrimMemoryNowTrimsAtOnceAndPublishesTheStatusItAnswers) {
  const Settings settings = memory_trim_only();
  // No pressure: the automatic pass waits, the command does not.
  trim_.load = 40;
  cycle(settings, {}, 10s);
  EXPECT_EQ(memory_trim_status_line(published_trim()),
            "Memory Trim waiting for system memory load >= 80%.");
  EXPECT_THAT(trim_.trimmed, ::testing::IsEmpty());

  // The sender travels inside the command and the receiver stays here. The cycle runs on this
  // thread, so the command has been handled before receive() is called.
  auto [sender, receiver] = make_one_shot<RuntimeCommandReply>();
  std::vector<RuntimeCommand> commands;
  commands.push_back(RuntimeCommand::trim_memory_now(std::move(sender)));
  cycle(settings, std::move(commands), 10s);
  auto reply = receiver.receive();
  ASSERT_TRUE(reply);
  // The first check is that an answer came at all, the second that it is not an error. Both stop
  // the test, since the value is read next.
  ASSERT_TRUE(*reply);
  const MemoryTrimStatus& answered = std::get<MemoryTrimStatus>(reply->value());
  EXPECT_EQ(memory_trim_status_line(answered), "Manual Memory Trim pass completed.");
  // Both processes are above the 256 MB threshold. Neither has been idle for 300 s after only 10
  // s, so the command does not wait for the idle period.
  EXPECT_EQ(answered.trimmed_names, (std::vector<std::string>{"tool200.exe", "tool201.exe"}));
  EXPECT_EQ(answered.memory_load, std::optional<std::uint8_t>(40));
  EXPECT_EQ(published_trim(), answered) << "the automatic pass does not run over it";
  EXPECT_EQ(trim_.trimmed, (std::vector<std::uint32_t>{200, 201}));
  std::vector<std::string> lines;
  // after_trim is left at the fake's default here, and the lines expect 1 MiB to remain: 512 - 1 =
  // 511 and 300 - 1 = 299. An entry without a process id would show as 0 and fail the comparison.
  for (const ActionLogEntry& entry : action_log_entries(state_->log)) {
    if (entry.feature == ActionLogFeature::memory_trim)
      lines.push_back(std::to_string(entry.process_id.value_or(0)) + " " + entry.reason);
  }
  EXPECT_THAT(lines,
              ElementsAre("200 Manually trimmed working set; estimated freed 511 MiB.",
                          "201 Manually trimmed working set; estimated freed 299 MiB."));

  // The next automatic pass waits again and trims nothing.
  cycle(settings, {}, 10s);
  EXPECT_EQ(memory_trim_status_line(published_trim()),
            "Memory Trim waiting for system memory load >= 80%.");
  // The two trims are those of the command; the count has not grown.
  EXPECT_EQ(trim_.trimmed.size(), 2u);
}

}  // namespace
}  // namespace quellmark
