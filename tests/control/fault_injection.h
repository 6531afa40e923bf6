#pragma once

// Randomised fault injection over the control layer on the simulated machine. An episode runs
// random operations of every control module under random failures of the machine's calls and of
// the journal, while other programs change values and processes come and go. After every step it
// checks what protects the user after a crash: every value the program put in place is journaled
// (in the program's mirror and with the watchdog) and a crash at that moment would put back
// exactly the process's own values, nothing else.
//
// Frozen jobs and suspended threads are checked the same way: every job the program froze has a
// committed or begun suspended_job entry, every thread it suspended a thread_suspension entry,
// and a crash thaws or resumes exactly those.
//
// A control module joins by implementing FuzzedModule: its operations, the values it tracks for
// each process and thread, and what it checks beyond them.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "control/control_fixture.h"
#include "control/process_target.h"
#include "control/property_control.h"
#include "control/suspension.h"
#include "control/thread_priority.h"
#include "support/fake_suspension.h"
#include "support/fake_thread_control.h"
#include "support/test_clock.h"

namespace quellmark::testing {

class Dice {
 public:
  explicit Dice(std::uint64_t seed) : engine_(seed) {}
  bool chance(double p) { return std::uniform_real_distribution<double>(0, 1)(engine_) < p; }
  // 0 .. n-1
  std::size_t below(std::size_t n) {
    return n == 0 ? 0 : std::uniform_int_distribution<std::size_t>(0, n - 1)(engine_);
  }
  template <class T>
  const T& pick(const std::vector<T>& items) {
    return items[below(items.size())];
  }

 private:
  std::mt19937_64 engine_;
};

// One journaled value on the machine: a property of one process instance or one thread's
// priority. `baseline` is the value the process would have without the program: its value when
// it appeared, or the latest change by another program.
struct TrackedValue {
  std::string key;  // the journal key
  std::string what;
  std::function<bool()> alive;
  std::function<std::int64_t()> read;
  // Another program's write.
  std::function<void(std::int64_t)> write;
  // The value after a simulated crash; none when the target is not in the view.
  std::function<std::optional<std::int64_t>(FakeRecoveryRestore&)> after_crash;
  // The values another program may write, in order of preference; a value the journal has seen
  // for this key is skipped, since only the values tell the program's writes from others'.
  std::vector<std::int64_t> standard_values;
  std::function<std::int64_t(std::uint64_t n)> synthetic_value;  // none: standard values only
  // The values a journal entry of this key names, in the same encoding.
  std::function<std::vector<std::int64_t>(const RecoveryEntry&)> journal_values;
  std::int64_t baseline = 0;
  std::set<std::int64_t> seen;
};

// The faults armed for one step.
struct StepFaults {
  // Call name to (the index of the call from which it fails, the code).
  std::map<std::string, std::pair<int, std::uint32_t>> failing_from;
  // Every write (or every read) fails from its n-th call of the step on, whatever it writes, as
  // when access is lost halfway: (n, code).
  std::optional<std::pair<int, std::uint32_t>> writes_fail_from;
  std::optional<std::pair<int, std::uint32_t>> reads_fail_from;
  // Writes that report success and keep the old value, as a stub does.
  std::set<std::string> not_sticking;
  // Journal word ("begin", "commit") to the index of the one command refused with "error:".
  std::map<std::string, int> refused;
  // The index of the journal command whose reply is lost; the watchdog may have acted on it.
  std::optional<int> lost_reply;
  bool lost_reply_applied = false;
  // The index of the machine call before which its process (or thread) ends.
  std::optional<int> exit_at_call;

  std::map<std::string, int> calls;
  int writes = 0;
  int reads = 0;
  std::map<std::string, int> words;
  int commands = 0;
  int machine_calls = 0;
  bool sticky = false;
  std::vector<std::string> log;
};

class Episode;

// What a crash at the end of a step would find and leave.
struct CrashView {
  // Every entry the watchdog holds: committed ones, then the intents still begun.
  std::vector<RecoveryEntry> journal;
  std::vector<RecoveryEntry> begun;
  std::set<std::string> mirror;  // the keys of the program's copy
  // The machine after the watchdog's restore.
  const FakeRecoveryRestore& restored;

  bool holds(const std::string& key) const;
};

class FuzzedModule {
 public:
  virtual ~FuzzedModule() = default;
  virtual std::string name() const = 0;
  // The values this module may change on a process that just appeared.
  virtual void track_process(Episode& episode, std::uint32_t pid) = 0;
  // One random operation; returns its description.
  virtual std::string act(Episode& episode) = 0;
  // How often it is chosen, against the others: modules with more paths get more steps.
  virtual int weight() const { return 1; }
  // What the tracked values do not cover; the first broken rule.
  virtual std::optional<std::string> check(Episode&, const CrashView&) { return std::nullopt; }
};

struct Violation {
  std::uint64_t seed = 0;
  int step = 0;
  std::string text;
};

class Episode {
 public:
  Episode(std::uint64_t seed, std::vector<std::unique_ptr<FuzzedModule>> modules);
  ~Episode();

  // Runs up to `steps` steps; stops at the first violation or at a lost journal reply (after
  // which the program rightly journals nothing more).
  std::optional<Violation> run(int steps);
  int steps_run() const { return steps_run_; }
  bool ended_by_lost_reply() const { return ended_by_lost_reply_; }

  // For the modules.
  Dice dice;
  ControlFixture machine;
  FakeThreadControl threads;
  ThreadControlContext thread_context{machine.context, threads};
  FakeSuspension jobs{machine.processes, threads};
  // The suspension layer's clock; modules may move it on further, past retry delays.
  TestClock clock;
  SuspensionContext suspension{make_suspension_context(machine.context, jobs, clock)};
  ControlClock::time_point now;

  // The process exits, and its threads with it.
  void end_process(std::uint32_t pid);
  std::vector<std::uint32_t> live_pids();
  std::optional<std::uint32_t> random_live_pid();
  ProcessTarget target_of(std::uint32_t pid) { return machine.target_of(pid); }
  std::set<ProcessClaimKey> random_wanted_set();
  void track(TrackedValue value);
  // Threads or processes came or went outside the journal's view.
  void note_machine_change() { ++step_changes_; }
  // A unique value for values another program writes outside the standard ones.
  std::uint64_t next_synthetic() { return synthetic_counter_++; }
  const std::vector<TrackedValue>& tracked() const { return tracked_; }
  // Whether that process instance still runs.
  bool instance_alive(std::uint32_t pid, std::uint64_t creation_time);

 private:
  LoopbackWatchdog::Answer answer();
  FuzzedModule& pick_module();
  void arm_faults();
  void on_machine_call(const std::string& call, std::uint32_t pid, bool thread_call);
  std::string external_change();
  std::string process_churn();
  void note_journal_values();
  // Runs on the loopback's thread for each command the watchdog acts on.
  void follow_intents(const RecoveryCommand& command);
  std::optional<std::string> check();

  std::uint64_t seed_;
  std::vector<std::unique_ptr<FuzzedModule>> modules_;
  StepFaults faults_;
  bool armed_ = false;
  std::vector<TrackedValue> tracked_;
  // Entries of every begin, as the watchdog saw them; read between steps.
  std::mutex begun_mutex_;
  std::vector<RecoveryEntry> begun_;
  // The intents the watchdog acknowledged and holds begun, which it keeps to itself.
  std::vector<std::pair<std::uint64_t, RecoveryEntry>> open_intents_;
  std::uint64_t synthetic_counter_ = 0;
  std::uint64_t next_creation_ = 0;
  struct Stamp {
    int commands = -1;
    int writes = 0;
    int thread_writes = 0;
    int suspension_calls = 0;
    int changes = 0;
    friend bool operator==(const Stamp&, const Stamp&) = default;
  };
  Stamp last_checked_;
  std::atomic<int> total_commands_{0};
  int step_changes_ = 0;
  int steps_run_ = 0;
  bool ended_by_lost_reply_ = false;
};

struct EpisodeRuns {
  std::vector<Violation> violations;
  int steps = 0;
  int lost_replies = 0;
};

using ModuleFactory = std::function<std::vector<std::unique_ptr<FuzzedModule>>()>;

// Episodes of seeds first .. first + count - 1, a few side by side (they share nothing), each
// over its own fresh modules.
EpisodeRuns run_episodes(std::uint64_t first_seed, int count, int steps,
                         const ModuleFactory& modules);

// The same, failing the running test once for each broken invariant; the episodes must also
// have run long enough to mean something (most end only at their last step).
void expect_episodes_hold(std::uint64_t first_seed, int count, int steps,
                          const ModuleFactory& modules);

// The modules of the control layer, in the order they join an episode.
std::vector<std::unique_ptr<FuzzedModule>> all_control_modules();
// The job registry (App Suspension's freezes and the CPU Limiter's hold) and the CPU Limiter's
// thread-by-thread fallback.
std::vector<std::unique_ptr<FuzzedModule>> suspension_modules();

}  // namespace quellmark::testing
