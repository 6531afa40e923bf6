/*
 * Runs seeded random episodes in which control modules act on a fake machine while its calls and
 * the journal's replies are made to fail. The constructor hooks the fakes and the watchdog's
 * answers. A module step arms a new fault plan, acts and disarms; the state is then checked by
 * restoring a simulated crash and comparing tracked values with their baselines. Journal commands
 * arrive on the loopback's thread, so the begun entries and open intents share a mutex. Whole
 * episodes are spread over worker threads, and their violations are reported as test failures
 * after those threads are joined.
 */
#include "control/fault_injection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <sstream>
#include <thread>

namespace quellmark::testing {

namespace {

// The machine calls that can be made to fail, with a refusal code and another failure's code.
struct FailingCall {
  const char* name;
  std::uint32_t denied;
  std::uint32_t other;
  bool thread_call;
};

const FailingCall* failing_call(const std::string& name);

// Rows are matched by name with what the fakes' hooks report. arm_faults rolls the dice once or
// more per row in this order, so adding, removing or moving a row changes what a given seed
// replays.
constexpr FailingCall kFailingCalls[] = {
    {"GetPriorityClass", 5, 31, false},
    {"SetPriorityClass", 5, 31, false},
    {"GetProcessPriorityBoost", 5, 31, false},
    {"SetProcessPriorityBoost", 5, 31, false},
    {"GetMemoryPriority", 5, 31, false},
    {"SetMemoryPriority", 5, 31, false},
    {"GetProcessInformation", 5, 31, false},
    {"SetProcessInformation", 5, 31, false},
    {"GetIoPriority", 0xC0000022, 0xC0000001, false},
    {"SetIoPriority", 0xC0000022, 0xC0000001, false},
    {"GetGpuPriority", 0xC0000022, 0xC0000001, false},
    {"SetGpuPriority", 0xC0000022, 0xC0000001, false},
    {"GetThreadPriority", 5, 31, true},
    {"SetThreadPriority", 5, 31, true},
};

// Null means the call is not in the table: on_machine_call still counts it and may end its target
// there, but queues no failure for it.
const FailingCall* failing_call(const std::string& name) {
  for (const FailingCall& call : kFailingCalls) {
    if (name == call.name) return &call;
  }
  return nullptr;
}

constexpr const char* kStubbableWrites[] = {
    "SetPriorityClass", "SetProcessPriorityBoost", "SetMemoryPriority", "SetProcessInformation",
    "SetIoPriority",    "SetGpuPriority",          "SetThreadPriority"};

struct ProcessSeed {
  std::uint32_t pid;
  const char* exe;
  const char* path;
};

constexpr ProcessSeed kProcesses[] = {
    {4312, "game.exe", "C:\\Games\\game.exe"},
    {5000, "tool.exe", "C:\\Tools\\tool.exe"},
    {5001, "helper.exe", "C:\\Program Files\\Helper\\helper.exe"},
};

// Tells the armed plan, not what fired: a fault set for the third call is listed even if the step
// makes two. With no faults the result is empty, which run relies on to leave out the word "with".
std::string describe(const StepFaults& faults) {
  std::ostringstream out;
  for (const auto& [call, rule] : faults.failing_from)
    out << " " << call << " fails from call " << rule.first << " with " << rule.second << ";";
  for (const auto& call : faults.not_sticking)
    out << " " << call << " keeps the old value;";
  for (const auto& [word, index] : faults.refused)
    out << " " << word << " #" << index << " refused;";
  if (faults.writes_fail_from)
    out << " every write fails from write " << faults.writes_fail_from->first << ";";
  if (faults.reads_fail_from)
    out << " every read fails from read " << faults.reads_fail_from->first << ";";
  if (faults.lost_reply) out << " reply #" << *faults.lost_reply << " lost;";
  if (faults.exit_at_call) out << " exit before machine call " << *faults.exit_at_call << ";";
  return out.str();
}

// The journal word a step may refuse: "begin", "commit", "cancel", or "forget" of any kind.
std::string fault_word(const RecoveryCommand& command) {
  const std::string word = ControlFixture::command_word(command);
  // All kinds of forget share one counter this way, so a refusal set for the second "forget" hits
  // the second one whatever the first withdrew.
  return word == "other" ? "forget" : word;
}

// The key of the entries a forget withdraws.
std::optional<std::string> forgotten_key(const RecoveryCommand& command) {
  return std::visit(
      [](const auto& c) -> std::optional<std::string> {
        using C = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<C, RecoveryCommand::ForgetProcess>) {
          return recovery_entry_key(
              {RecoveryEntry::Process{{c.process_id, c.creation_time, {}}, c.value, c.value}});
        } else if constexpr (std::is_same_v<C, RecoveryCommand::ForgetThreadPriority>) {
          return recovery_entry_key({RecoveryEntry::ThreadPriority{
              {c.process_id, c.process_creation_time, {}}, c.thread_id, c.thread_creation_time}});
        } else if constexpr (std::is_same_v<C, RecoveryCommand::ForgetThreadSuspension>) {
          return recovery_entry_key({RecoveryEntry::ThreadSuspension{
              {c.process_id, c.process_creation_time, {}}, c.thread_id, c.thread_creation_time}});
        } else if constexpr (std::is_same_v<C, RecoveryCommand::ForgetJob>) {
          return recovery_entry_key({RecoveryEntry::SuspendedJob{c.name, {}}});
        } else {
          return std::nullopt;
        }
      },
      command.value);
}

}  // namespace

// An intent that was begun but not committed counts as held too, since the restoration covers it
// as well.
bool CrashView::holds(const std::string& key) const {
  const auto has = [&key](const std::vector<RecoveryEntry>& entries) {
    return std::any_of(entries.begin(), entries.end(), [&key](const RecoveryEntry& entry) {
      return recovery_entry_key(entry) == key;
    });
  };
  return has(journal) || has(begun);
}

// The hooks and the answer function capture this, so the episode must stay at one address.
// answer() runs before faults_, the mutex and the intent lists are constructed; it only builds the
// function, which touches them when a command arrives.
Episode::Episode(std::uint64_t seed, std::vector<std::unique_ptr<FuzzedModule>> modules)
    : dice(seed),
      machine(answer()),
      now(ControlClock::time_point{} + std::chrono::hours(1)),
      seed_(seed),
      modules_(std::move(modules)) {
  machine.processes.record_calls = false;
  machine.control.before_call = [this](const std::string& call, std::uint32_t pid) {
    on_machine_call(call, pid, false);
  };
  threads.before_call = [this](const std::string& call, std::uint32_t tid) {
    on_machine_call(call, tid, true);
  };
  // armed_ is looked up at the time of the write, so a write keeps the old value during a module's
  // action and takes effect at other times.
  const auto keeps = [this](const std::string& call) {
    return armed_ && faults_.not_sticking.count(call) != 0;
  };
  machine.control.stored = [keeps](const std::string& call, std::uint32_t old,
                                   std::uint32_t wanted) { return keeps(call) ? old : wanted; };
  machine.control.stored_throttling = [keeps](const platform::PowerThrottlingValue& old,
                                              const platform::PowerThrottlingValue& wanted) {
    return keeps("SetProcessInformation") ? old : wanted;
  };
  threads.stored = [keeps](std::int32_t old, std::int32_t wanted) {
    return keeps("SetThreadPriority") ? old : wanted;
  };
  next_creation_ = 133000000000000000ull;
  for (const ProcessSeed& seed_process : kProcesses) {
    machine.processes.add(seed_process.pid, seed_process.exe, seed_process.path);
    // Tracking at this point gives the values their baselines before any step can change them.
    for (auto& module : modules_)
      module->track_process(*this, seed_process.pid);
  }
}

// Members declared later, such as faults_, are destroyed before machine and threads. Detaching the
// hooks first keeps a call made while the fakes are torn down from reaching a destroyed member.
Episode::~Episode() {
  machine.control.before_call = nullptr;
  threads.before_call = nullptr;
}

LoopbackWatchdog::Answer Episode::answer() {
  return [this](const RecoveryCommand& command) -> std::string {
    ++total_commands_;
    if (const auto* begin = std::get_if<RecoveryCommand::Begin>(&command.value)) {
      // Recorded ahead of the faults below, so the values of a begin that is refused or loses its
      // reply are noted as well.
      std::lock_guard lock(begun_mutex_);
      begun_.push_back(begin->entry);
    }
    if (armed_) {
      const std::string word = fault_word(command);
      // Two counts run side by side: for begin, commit, begin the last command has index 3 among
      // all commands and is number 2 of its word. Lost replies go by the first, refusals by the
      // second.
      const int index = ++faults_.commands;
      const int nth = ++faults_.words[word];
      // Tested before the refusal, so a lost reply wins when both fall on the same command.
      if (faults_.lost_reply && *faults_.lost_reply == index) {
        faults_.sticky = true;
        if (faults_.lost_reply_applied) {
          // Here the watchdog acted although its reply is unreadable, so the model and the list of
          // open intents are brought forward together.
          machine.model.apply(command);
          follow_intents(command);
        }
        return "garbled";
      }
      if (auto refused = faults_.refused.find(word);
          refused != faults_.refused.end() && refused->second == nth) {
        // Returning before follow_intents means that a refused begin opens no intent and a refused
        // commit leaves its intent open.
        return "error:refused";
      }
    }
    follow_intents(command);
    return "ok";
  };
}

// Keeps a second account of the begun intents, which check compares with the model's count. With
// intents 7 and 8 open, a commit or cancel of 7 leaves 8.
void Episode::follow_intents(const RecoveryCommand& command) {
  std::lock_guard lock(begun_mutex_);
  auto& open = open_intents_;
  if (const auto* begin = std::get_if<RecoveryCommand::Begin>(&command.value)) {
    open.emplace_back(begin->id, begin->entry);
  } else if (const auto* commit = std::get_if<RecoveryCommand::Commit>(&command.value)) {
    std::erase_if(open, [id = commit->id](const auto& intent) { return intent.first == id; });
  } else if (const auto* cancel = std::get_if<RecoveryCommand::Cancel>(&command.value)) {
    std::erase_if(open, [id = cancel->id](const auto& intent) { return intent.first == id; });
  } else if (auto key = forgotten_key(command)) {
    // A forget carries no intent id, so it closes all open intents with its key.
    std::erase_if(open,
                  [&key](const auto& intent) { return recovery_entry_key(intent.second) == *key; });
  }
}

// Runs before the fake carries out the call. It counts the call, then may end the target, then may
// queue a failure code; outside an armed step it does nothing.
void Episode::on_machine_call(const std::string& call, std::uint32_t id, bool thread_call) {
  if (!armed_) return;
  ++faults_.calls[call];
  ++faults_.machine_calls;
  // The comparison is for equality on a rising count, so this happens at most once per step. The
  // call itself still goes ahead and meets a target that is gone.
  if (faults_.exit_at_call && *faults_.exit_at_call == faults_.machine_calls) {
    // Changes the stamp in run, so the check after this step is not skipped even if nothing was
    // written or journaled.
    note_machine_change();
    if (thread_call) {
      if (FakeThread* thread = threads.find(id)) thread->ended = true;
    } else if (machine.processes.find(id)) {
      end_process(id);
    }
  }
  const FailingCall* known = failing_call(call);
  if (!known) return;
  std::optional<std::uint32_t> code;
  // With a rule starting at 2, the first call of this name goes through and the second, third and
  // later ones get the code.
  if (auto rule = faults_.failing_from.find(call);
      rule != faults_.failing_from.end() && faults_.calls[call] >= rule->second.first) {
    code = rule->second.second;
  }
  // The name's prefix decides between write and read. The counts run across call names: with
  // writes failing from 2, SetPriorityClass succeeds and a following SetIoPriority fails.
  const bool write = call.rfind("Set", 0) == 0;
  const int nth = write ? ++faults_.writes : ++faults_.reads;
  const auto& every = write ? faults_.writes_fail_from : faults_.reads_fail_from;
  // Replaces a code chosen by the rule for this one call. The stored number is just a flag,
  // because the actual codes differ from row to row.
  if (every && nth >= every->first) code = every->second ? known->denied : known->other;
  if (!code) return;
  auto& failures = thread_call ? threads.failures : machine.control.failures;
  // One code is queued for the call about to run; later calls queue their own when they arrive.
  failures[call].push_back(*code);
}

// Replaces the plan and its counters together, so indexes count from the start of the step. The
// draws are independent and several faults can be combined; their order is part of what a seed
// reproduces.
void Episode::arm_faults() {
  faults_ = StepFaults{};
  for (const FailingCall& call : kFailingCalls) {
    // With fourteen rows at 5% each, a step has 0.7 of these faults on average, starting at the
    // first, second or third call.
    if (!dice.chance(0.05)) continue;
    const std::uint32_t code = dice.chance(0.5) ? call.denied : call.other;
    faults_.failing_from[call.name] = {1 + static_cast<int>(dice.below(3)), code};
  }
  // The code of an all-call failure says only whether it is a refusal (1) or another failure.
  if (dice.chance(0.1)) {
    faults_.writes_fail_from = {1 + static_cast<int>(dice.below(4)), dice.chance(0.5) ? 1 : 0};
  }
  if (dice.chance(0.03)) {
    faults_.reads_fail_from = {1 + static_cast<int>(dice.below(4)), dice.chance(0.5) ? 1 : 0};
  }
  if (dice.chance(0.03)) {
    faults_.not_sticking.insert(kStubbableWrites[dice.below(std::size(kStubbableWrites))]);
  }
  for (const char* word : {"begin", "commit", "forget"}) {
    if (dice.chance(0.08)) faults_.refused[word] = 1 + static_cast<int>(dice.below(3));
  }
  // A lost reply ends the whole episode, so raising these odds shortens episodes and works against
  // the minimum step count in expect_episodes_hold.
  if (dice.chance(0.003)) {
    faults_.lost_reply = 1 + static_cast<int>(dice.below(6));
    faults_.lost_reply_applied = dice.chance(0.5);
  }
  if (dice.chance(0.04)) faults_.exit_at_call = 1 + static_cast<int>(dice.below(12));
  armed_ = true;
}

// Threads stay in the table, marked as ended. The change is not counted here: the callers in this
// code do that, and a module that calls it must use note_machine_change for the check to be sure
// to run.
void Episode::end_process(std::uint32_t pid) {
  machine.processes.exit(pid);
  for (auto& thread : threads.table) {
    if (thread->owner_pid == pid) thread->ended = true;
  }
}

// Weighted draw: with weights 1 and 3 the roll is 0 to 3, where 0 picks the first module and 1 to
// 3 the second. At least one module is required.
FuzzedModule& Episode::pick_module() {
  int total = 0;
  for (const auto& module : modules_)
    total += module->weight();
  int roll = static_cast<int>(dice.below(static_cast<std::size_t>(total)));
  for (const auto& module : modules_) {
    roll -= module->weight();
    if (roll < 0) return *module;
  }
  // Reached when the weights add up to zero, as the roll then does not drop below zero.
  return *modules_.back();
}

// The id alone is not enough, because process_churn brings an id back with another creation time.
bool Episode::instance_alive(std::uint32_t pid, std::uint64_t creation_time) {
  FakeProcess* process = machine.processes.find(pid);
  return process && process->creation_time == creation_time;
}

// Follows the order of the seed table, so that a draw from the list is repeatable for a seed.
std::vector<std::uint32_t> Episode::live_pids() {
  std::vector<std::uint32_t> pids;
  for (const ProcessSeed& seed_process : kProcesses) {
    if (machine.processes.find(seed_process.pid)) pids.push_back(seed_process.pid);
  }
  return pids;
}

std::optional<std::uint32_t> Episode::random_live_pid() {
  const auto pids = live_pids();
  // Must come before the pick, which would index into an empty vector.
  if (pids.empty()) return std::nullopt;
  return dice.pick(pids);
}

std::set<ProcessClaimKey> Episode::random_wanted_set() {
  std::set<ProcessClaimKey> wanted;
  for (std::uint32_t pid : live_pids()) {
    if (dice.chance(0.4)) wanted.insert(process_claim_key(target_of(pid)));
  }
  return wanted;
}

// The value is read at once, so its target must be running when it is tracked. Entries are not
// removed later; those of ended instances are passed over through alive().
void Episode::track(TrackedValue value) {
  value.baseline = value.read();
  value.seen.insert(value.baseline);
  tracked_.push_back(std::move(value));
}

std::string Episode::external_change() {
  std::vector<TrackedValue*> live;
  for (TrackedValue& value : tracked_) {
    if (value.alive()) live.push_back(&value);
  }
  if (live.empty()) return "another program finds nothing to change";
  TrackedValue& value = *live[dice.below(live.size())];
  const std::int64_t current = value.read();
  std::optional<std::int64_t> fresh;
  // Takes the first usable value: with 32, 64, 128 listed, 32 in place and 32 and 64 seen, it
  // picks 128.
  for (std::int64_t candidate : value.standard_values) {
    if (candidate != current && !value.seen.count(candidate)) {
      fresh = candidate;
      break;
    }
  }
  if (!fresh && value.synthetic_value) fresh = value.synthetic_value(next_synthetic());
  if (!fresh) return "another program leaves " + value.what + " alone";
  value.write(*fresh);
  // The other program's value now counts as the process's own, so a crash from here on must leave
  // this one in place and not the earlier one.
  value.baseline = *fresh;
  value.seen.insert(*fresh);
  return "another program sets " + value.what + " to " + std::to_string(*fresh);
}

std::string Episode::process_churn() {
  std::vector<const ProcessSeed*> running;
  std::vector<const ProcessSeed*> gone;
  for (const ProcessSeed& seed_process : kProcesses) {
    (machine.processes.find(seed_process.pid) ? running : gone).push_back(&seed_process);
  }
  // With none running it must restart one, and with none gone it must end one; otherwise a restart
  // has a 60% chance. This also guarantees that running is not empty further down.
  if (!gone.empty() && (running.empty() || dice.chance(0.6))) {
    // The id comes back as a new instance of the same program.
    const ProcessSeed& seed_process = *gone[dice.below(gone.size())];
    // The rising creation time makes this a different instance under the old id. Values tracked
    // for the earlier one stay behind, and the modules add new ones with new baselines.
    machine.processes.add(seed_process.pid, seed_process.exe, seed_process.path).creation_time =
        next_creation_++;
    for (auto& module : modules_)
      module->track_process(*this, seed_process.pid);
    return std::string(seed_process.exe) + " (" + std::to_string(seed_process.pid) +
           ") starts again";
  }
  const ProcessSeed& seed_process = *running[dice.below(running.size())];
  end_process(seed_process.pid);
  return std::string(seed_process.exe) + " (" + std::to_string(seed_process.pid) + ") exits";
}

// Marks the values named by recent begins as seen, so external_change will not write one of them
// later and make two writers indistinguishable. The swap takes each entry out once and keeps the
// lock short.
void Episode::note_journal_values() {
  std::vector<RecoveryEntry> begun;
  {
    std::lock_guard lock(begun_mutex_);
    begun.swap(begun_);
  }
  for (const RecoveryEntry& entry : begun) {
    const std::string key = recovery_entry_key(entry);
    for (TrackedValue& value : tracked_) {
      if (value.key != key || !value.journal_values) continue;
      for (std::int64_t v : value.journal_values(entry))
        value.seen.insert(v);
    }
  }
}

// Returns the first broken rule, or none if all hold. It must run with faults disarmed, since its
// reads could otherwise be failed or counted.
std::optional<std::string> Episode::check() {
  std::vector<RecoveryEntry> begun;
  {
    std::lock_guard lock(begun_mutex_);
    for (const auto& [id, entry] : open_intents_)
      begun.push_back(entry);
  }
  // Tests the test's own bookkeeping first, because the checks below rely on this list of begun
  // intents.
  if (begun.size() != machine.model.pending_count())
    return "the test lost count of the watchdog's begun intents";
  // A freeze or a thread's suspension may stay begun when its commit was refused and its undo
  // failed: the watchdog undoes it then. Those the modules check; no other change may be left so.
  const auto left = std::count_if(begun.begin(), begun.end(), [](const RecoveryEntry& entry) {
    return !std::holds_alternative<RecoveryEntry::SuspendedJob>(entry.value) &&
           !std::holds_alternative<RecoveryEntry::ThreadSuspension>(entry.value);
  });
  if (left != 0) {
    return "the watchdog still holds " + std::to_string(left) + " begun intent(s) after the step";
  }
  // Suspend counts and frozen flags are copied in from the fakes, so the simulated crash starts
  // from their present state.
  FakeRecoveryRestore view = machine.machine_view(&threads);
  for (auto& [pid, process] : view.processes) {
    for (auto& [tid, thread] : process.threads)
      thread.suspend_count = static_cast<std::uint16_t>(threads.find(tid)->suspend_count);
  }
  for (const auto& [name, job] : jobs.jobs)
    view.jobs[name].frozen = job.frozen;
  // The restoration works on the view that is handed over, which lets the episode go on afterwards
  // with the fakes as they were.
  auto crashed = machine.model.crash(std::move(view));
  if (!crashed) return "the crash restoration failed: " + crashed.error().message;
  FakeRecoveryRestore& restored = machine.model.restored();
  const std::set<std::string> mirrored = machine.mirror_keys();
  for (const TrackedValue& value : tracked_) {
    if (!value.alive()) continue;
    const std::int64_t current = value.read();
    // A value that differs from its baseline was put there by the program and needs a mirror
    // entry. With baseline 32, 64 in place and no such key, this reports a violation before the
    // restored value is looked at.
    if (current != value.baseline && !mirrored.count(value.key)) {
      return value.what + " holds the program's " + std::to_string(current) + " (own value " +
             std::to_string(value.baseline) + ") but the mirror has no " + value.key;
    }
    const auto after = value.after_crash(restored);
    if (!after) continue;
    // Applies to untouched values too, so a restoration that changes something it should have left
    // alone is also caught.
    if (*after != value.baseline) {
      return "a crash would leave " + value.what + " at " + std::to_string(*after) + " (in place " +
             std::to_string(current) + ", own value " + std::to_string(value.baseline) + ")";
    }
  }
  const CrashView crash{machine.model.journal(), begun, mirrored, restored};
  for (auto& module : modules_) {
    if (auto broken = module->check(*this, crash)) return module->name() + ": " + *broken;
  }
  return std::nullopt;
}

std::optional<Violation> Episode::run(int steps) {
  std::vector<std::string> history;
  for (int step = 0; step < steps; ++step) {
    std::string action;
    const std::size_t roll = dice.below(100);
    // Rolls 0 to 7 are an external change (8%), 8 to 10 a process coming or going (3%), and the
    // remaining 89% a module's action under faults.
    if (roll < 8) {
      action = external_change();
      ++step_changes_;
    } else if (roll < 11) {
      action = process_churn();
      ++step_changes_;
    } else {
      FuzzedModule& module = pick_module();
      arm_faults();
      const std::string faults = describe(faults_);
      action = module.name() + ": " + module.act(*this);
      if (!faults.empty()) action += " with" + faults;
      // Disarming comes before the checks, and codes queued but not used up are dropped so that
      // they cannot fail a call in a later step.
      armed_ = false;
      machine.control.failures.clear();
      threads.failures.clear();
    }
    history.push_back("step " + std::to_string(step) + ": " + action);
    steps_run_ = step + 1;
    if (faults_.sticky) {
      // Nothing more can be journaled, so the program makes no further change.
      ended_by_lost_reply_ = true;
      return std::nullopt;
    }
    note_journal_values();
    now += std::chrono::milliseconds(400);
    clock.advance(std::chrono::milliseconds(400));
    // A step that wrote nothing, journaled nothing and changed nothing on the machine leaves
    // what the previous check saw.
    int suspension_calls = 0;
    for (const auto& [call, count] : jobs.calls)
      suspension_calls += count;
    const Stamp stamp{total_commands_.load(), machine.control.writes, threads.writes,
                      suspension_calls, step_changes_};
    // The initial stamp holds -1 commands, so the first step is checked in any case. A new kind of
    // machine change has to show up in the stamp, or its check is skipped here.
    if (stamp == last_checked_) continue;
    last_checked_ = stamp;
    if (auto broken = check()) {
      std::string text = *broken + "\n";
      // Keeps the last eight steps: of 20 entries, those from index 12 to 19 are printed.
      const std::size_t from = history.size() > 8 ? history.size() - 8 : 0;
      for (std::size_t i = from; i < history.size(); ++i)
        text += "  " + history[i] + "\n";
      return Violation{seed_, step, std::move(text)};
    }
  }
  return std::nullopt;
}

EpisodeRuns run_episodes(std::uint64_t first_seed, int count, int steps,
                         const ModuleFactory& modules) {
  struct Outcome {
    std::optional<Violation> violation;
    int steps = 0;
    bool lost_reply = false;
  };
  // Sized up front so that each worker writes to its own slot without a lock, and results come out
  // in seed order however the threads were scheduled. The vector must not grow while they run.
  std::vector<Outcome> outcomes(static_cast<std::size_t>(count));
  std::atomic<int> next{0};
  std::vector<std::thread> workers;
  for (int w = 0; w < 4; ++w) {
    workers.emplace_back([&] {
      // Each index is handed out once. With a count of 3, the draws 0, 1 and 2 run episodes and
      // any later draw ends its worker. The module factory is called from several threads at once
      // and must allow that.
      for (int i; (i = next++) < count;) {
        Episode episode(first_seed + static_cast<std::uint64_t>(i), modules());
        Outcome& outcome = outcomes[static_cast<std::size_t>(i)];
        outcome.violation = episode.run(steps);
        outcome.steps = episode.steps_run();
        outcome.lost_reply = episode.ended_by_lost_reply();
      }
    });
  }
  for (std::thread& worker : workers)
    worker.join();
  EpisodeRuns runs;
  for (Outcome& outcome : outcomes) {
    if (outcome.violation) runs.violations.push_back(std::move(*outcome.violation));
    runs.steps += outcome.steps;
    runs.lost_replies += outcome.lost_reply ? 1 : 0;
  }
  return runs;
}

void expect_episodes_hold(std::uint64_t first_seed, int count, int steps,
                          const ModuleFactory& modules) {
  const EpisodeRuns runs = run_episodes(first_seed, count, steps, modules);
  // ADD_FAILURE does not stop the test, so all violations are listed and the step count is still
  // tested.
  for (const Violation& violation : runs.violations)
    ADD_FAILURE() << "seed " << violation.seed << ", step " << violation.step << ": "
                  << violation.text;
  // For 30 seeds of 100 steps at least 2000 steps must have run. Episodes cut short by a violation
  // or a lost reply lower the sum.
  EXPECT_GE(runs.steps, count * steps * 2 / 3);
  std::printf("%d steps over %d seeds, %d ended by a lost journal reply\n", runs.steps, count,
              runs.lost_replies);
}

}  // namespace quellmark::testing
