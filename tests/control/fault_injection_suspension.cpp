// The suspension layer in the randomised episodes: the job registry as App Suspension, the
// Process List and the CPU Limiter's job path use it, and the CPU Limiter's thread-by-thread
// fallback. Job and thread calls fail as scripted, other programs suspend and resume threads,
// and threads and processes end, now and then in the middle of an operation.

#include <algorithm>
#include <sstream>

#include "control/cpu_limiter.h"
#include "control/cpu_limiter_target.h"
#include "control/fault_injection.h"

namespace quellmark::testing {

namespace {

// A call of the suspension seam and the codes it may fail with.
struct SeamCall {
  const char* name;
  // Each failing answer is drawn from this list, so it must not be empty. A code listed twice,
  // such as 31 in {5, 31, 31, 87}, takes two places in the draw.
  std::vector<std::uint32_t> codes;
};

// What one step of a suspension module arms: failing calls and an end halfway.
class StepScript {
 public:
  // Each listed call fails with probability `p`: one to three answers, some letting it through.
  StepScript(Episode& episode, std::initializer_list<SeamCall> calls, double p)
      : episode_(episode) {
    for (const SeamCall& call : calls) {
      // Each listed call is drawn on its own, so one step may arm several calls or none. A call
      // that isn't drawn gets no entry in `failures`.
      if (!episode.dice.chance(p)) continue;
      std::vector<std::uint32_t>& answers = episode.jobs.failures[call.name];
      answers.clear();
      // below(3) yields 0 to 2, so there are one to three answers. About three in ten are 0, which
      // lets a call through, so an operation can also fail on its second or third attempt after a
      // first success.
      for (std::size_t i = 0, n = 1 + episode.dice.below(3); i < n; ++i)
        answers.push_back(episode.dice.chance(0.3) ? 0 : episode.dice.pick(call.codes));
      text_ << " " << call.name;
      for (std::uint32_t code : answers)
        text_ << " " << code;
      text_ << ";";
    }
  }
  // The destructor clears the episode's shared script and `before_call` captures `this`. A copy
  // would disarm the script when it died, and the hook would still write to the first object.
  StepScript(const StepScript&) = delete;
  StepScript& operator=(const StepScript&) = delete;
  // Answers the step didn't use up must not reach the next step or the check that follows. The
  // hook has to go as well: it captures this object and, through `end`, variables of the running
  // act.
  ~StepScript() {
    episode_.jobs.failures.clear();
    episode_.jobs.before_call = nullptr;
  }

  // Before the n-th call of the seam, `end` runs (a process or a thread ends).
  void end_before_call(int n, std::function<std::string()> end) {
    // `seen` lives in the lambda and counts seam calls of every name, starting when the hook is
    // set. With n = 3 the first two calls pass untouched and the end happens just before the
    // third. A step that makes fewer calls ends nothing, and its text then doesn't mention an end.
    episode_.jobs.before_call = [this, n, end = std::move(end),
                                 seen = 0](const std::string&) mutable {
      if (++seen != n) return;
      text_ << " " << end() << " before call " << n << ";";
      episode_.note_machine_change();
    };
  }

  // Read this after the operation has run, because the note about an end is added only when the
  // hook fires. Without armed faults or an end the result is empty and the step's line carries no
  // "with".
  std::string text() const {
    const std::string faults = text_.str();
    return faults.empty() ? std::string() : " with" + faults;
  }

 private:
  Episode& episode_;
  std::ostringstream text_;
};

std::string text_of(const SuspensionResult<void>& result) {
  return result ? "ok" : "fails: " + result.error().text();
}

// The inner value must be read apart from success: true is a success that found nothing to do, and
// false is a success that did the work.
std::string text_of(const SuspensionResult<bool>& result) {
  return result ? (*result ? "ok (nothing to do)" : "ok") : "fails: " + result.error().text();
}

std::string text_of(const CpuLimiterResult<void>& result) {
  return result ? "ok" : "fails: " + fmt_cpu_limiter_error(result.error());
}

std::string job_key(const std::string& name) {
  // The second field stays empty because check knows just the job's name. The comparison with
  // journaled entries therefore rests on recovery_entry_key building the key from the name.
  return recovery_entry_key({RecoveryEntry::SuspendedJob{name, {}}});
}

std::string thread_key(std::uint32_t pid, std::uint64_t process_creation, std::uint32_t tid,
                       std::uint64_t thread_creation) {
  // A thread is identified by both ids and both creation times, so an entry for an ended thread
  // doesn't match a later one that got the same id. The remaining fields keep their defaults, as
  // the key has to be found without knowing them.
  return recovery_entry_key(
      {RecoveryEntry::ThreadSuspension{{pid, process_creation, {}}, tid, thread_creation}});
}

// Freezes and thaws through each instance's job: App Suspension's hold (freeze, thaw, release,
// finish, the pid-wide thaw and resume) and the CPU Limiter's hold (its job-path switches and
// its release), on one registry, with the release of everything at stop.
class JobRegistryModule final : public FuzzedModule {
 public:
  std::string name() const override { return "Job registry"; }
  int weight() const override { return 3; }

  void track_process(Episode& episode, std::uint32_t pid) override {
    // Some instances run in someone else's job and cannot join the program's.
    if (episode.dice.chance(0.15))
      episode.jobs.in_other_job.insert({pid, episode.machine.processes.find(pid)->creation_time});
  }

  std::string act(Episode& episode) override {
    // Built on the first act because it needs the episode's suspension context, which the module
    // isn't given when it is constructed. It then lives as long as the module, so later steps work
    // on what earlier ones froze.
    if (!registry_) registry_.emplace(episode.suspension);
    SuspensionRegistry& registry = *registry_;
    auto pid = episode.random_live_pid();
    if (!pid) return "no process runs";
    const SuspensionRequest request{episode.target_of(*pid),
                                    static_cast<std::uint8_t>(episode.dice.chance(0.05) ? 1 : 0)};
    const ProcessClaimKey key = process_claim_key(request.target);
    const bool ignore_backoff = episode.dice.chance(0.5);
    // Armed before the kind of step is drawn. Branches that return early, such as the one that
    // advances the clock, leave out the script's text, and the destructor discards what was armed.
    StepScript script(episode,
                      {{"CreateJobObjectW", {31}},
                       {"IsProcessInJob", {31}},
                       {"AssignProcessToJobObject", {5, 31, 87, 50}},
                       {"SetInformationJobObject", {5, 31, 31, 87}}},
                      0.08);
    if (episode.dice.chance(0.04)) {
      // The process exits before one of the first four seam calls, so an operation can find its
      // target gone after it has already joined or frozen the job. `pid` is captured by value and
      // the script is disarmed before act returns.
      script.end_before_call(1 + static_cast<int>(episode.dice.below(4)), [&episode, pid] {
        episode.end_process(*pid);
        return std::to_string(*pid) + " exits";
      });
    }
    const std::string on = " " + std::to_string(*pid) + (ignore_backoff ? " now" : "") + ": ";
    // Shares per hundred: freeze 20, thaw 10, release 10, finish 4, thaw by pid 4, resume by pid
    // 6, limiter switch 20, limiter release 10, release of everything 4, and the clock 12. Since
    // App Suspension and the limiter act on the same registry and pids, their holds overlap on one
    // job.
    const std::size_t roll = episode.dice.below(100);
    std::string done;
    if (roll < 20) {
      done = "freeze" + on + text_of(freeze_process_with_job(registry, request, true));
    } else if (roll < 30) {
      done = "thaw" + on + text_of(thaw_suspended_process(registry, key, ignore_backoff));
    } else if (roll < 40) {
      done = "release" + on + text_of(release_suspended_process(registry, key, ignore_backoff));
    } else if (roll < 44) {
      // As App Suspension settles a record whose journal entry is still to be withdrawn; the
      // job of such a record is thawed already.
      std::vector<ProcessClaimKey> unfinished;
      for (const auto& [each, record] : registry.records) {
        if (record.phase == FreezePhase::ThawPending || record.phase == FreezePhase::Releasing)
          unfinished.push_back(each);
      }
      if (unfinished.empty()) return "no release to finish";
      // Refers to an element of the local copy, not to a key inside `registry.records`, so it
      // stays valid if finishing the release erases the record.
      const ProcessClaimKey& chosen = episode.dice.pick(unfinished);
      done = "finish release " + std::to_string(chosen.process_id) + ": " +
             text_of(finish_suspension_release(registry, chosen, ignore_backoff));
    } else if (roll < 48) {
      done = "thaw pid" + on + text_of(thaw_suspended_pid(registry, *pid, ignore_backoff));
    } else if (roll < 54) {
      done = "resume pid" + on + text_of(resume_suspended_pid(registry, *pid, ignore_backoff));
    } else if (roll < 74) {
      const bool frozen = episode.dice.chance(0.55);
      done = std::string(frozen ? "limiter freeze" : "limiter thaw") + on +
             text_of(set_cpu_limiter_job_frozen(registry, request, frozen, true));
    } else if (roll < 84) {
      done =
          "limiter release" + on + text_of(release_cpu_limiter_hold(registry, key, ignore_backoff));
    } else if (roll < 88) {
      // A value here is the text of the failures and an empty optional is success, the reverse of
      // the result types handled by text_of.
      auto failures = release_all_suspensions(registry);
      done = "release all: " + (failures ? "fails: " + *failures : std::string("ok"));
    } else {
      // Moves the clock by 1 to 64 seconds without touching a job. Operations drawn without
      // `ignore_backoff` can become due again this way.
      const auto by = std::chrono::seconds(1 + episode.dice.below(64));
      episode.clock.advance(by);
      return "retry delays run for " + std::to_string(by.count()) + " s";
    }
    return done + script.text();
  }

  // Works from the job's real state towards the journal. For each frozen job with a living member,
  // the watchdog and the mirror must both hold its entry, and the simulated restore after a crash
  // must leave the job thawed. Jobs that aren't frozen pass without a look at their entries.
  std::optional<std::string> check(Episode& episode, const CrashView& crash) override {
    for (const auto& [name, job] : episode.jobs.jobs) {
      if (!job.frozen) continue;
      // Members are matched by pid and creation time. A frozen job whose members have all ended
      // holds nobody up, so it needs no entry.
      const bool runs = std::any_of(job.members.begin(), job.members.end(), [&](const auto& m) {
        return episode.instance_alive(m.first, m.second);
      });
      if (!runs) continue;
      const std::string key = job_key(name);
      if (!crash.holds(key)) return name + " is frozen, but the watchdog holds no entry for it";
      if (!crash.mirror.count(key)) return name + " is frozen, but the mirror has no entry for it";
      if (crash.restored.jobs.at(name).frozen) return "a crash would leave " + name + " frozen";
    }
    return std::nullopt;
  }

 private:
  std::optional<SuspensionRegistry> registry_;
};

// The CPU Limiter's fallback for processes in someone else's job: each limited instance's
// threads suspended one by one in the frozen part and resumed in the running part, pruned when
// they end, and released; as the worker does, a failed switch releases the group at once.
class ThreadFallbackModule final : public FuzzedModule {
 public:
  std::string name() const override { return "Thread fallback"; }
  int weight() const override { return 3; }

  void track_process(Episode& episode, std::uint32_t pid) override {
    for (std::size_t i = 0, n = 1 + episode.dice.below(3); i < n; ++i)
      start_thread(episode, pid);
  }

  std::string act(Episode& episode) override {
    if (!registry_) registry_.emplace(episode.suspension);
    // Rolls below 20 change the machine and make no limiter call, which is why they return before
    // a script is armed. The rest splits into limit 12, freeze 28, thaw 20, prune 6 and release
    // 14.
    const std::size_t roll = episode.dice.below(100);
    if (roll < 10) return other_program(episode);
    if (roll < 15) {
      auto pid = episode.random_live_pid();
      if (!pid) return "no process runs";
      episode.note_machine_change();
      return "thread " + std::to_string(start_thread(episode, *pid)) + " starts";
    }
    if (roll < 20) {
      FakeThread* thread = random_running_thread(episode);
      if (!thread) return "no thread to end";
      // The thread stays in the table with this flag set, so the limiter's set can still name it
      // until it is pruned or released.
      thread->ended = true;
      episode.note_machine_change();
      return "thread " + std::to_string(thread->thread_id) + " ends";
    }

    StepScript script(episode,
                      {{"SuspendThread", {5, 31, 87}},
                       {"ResumeThread", {5, 31, 87}},
                       {"GetExitCodeThread", {5, 31, 87}},
                       {"OpenThread", {5, 31, 87}},
                       {"GetThreadTimes", {5, 31}},
                       {"GetThreadId", {31}},
                       {"PssCaptureSnapshot", {5, 31, 87}}},
                      0.06);
    if (roll < 32) {
      auto pid = episode.random_live_pid();
      if (!pid) return "no process runs";
      const ProcessTarget target = episode.target_of(*pid);
      const ProcessClaimKey key = process_claim_key(target);
      // One instance gets one set. Two sets over the same threads could each suspend them, and
      // check accepts at most one suspension by the program per thread.
      if (entries_.count(key)) return "limit " + std::to_string(*pid) + ": already limited";
      CpuLimiterEntry entry;
      entry.target = limit_target(target);
      auto built = build_thread_suspension_set(episode.suspension, entry.target);
      if (!built)
        return "limit " + std::to_string(*pid) +
               ": fails: " + fmt_cpu_limiter_error(built.error()) + script.text();
      // Entries are stored only after a successful build, so `thread_fallback` is filled in every
      // one of them. The later steps and `tracked` dereference it without a test.
      entry.thread_fallback = std::move(*built);
      entries_.emplace(key, std::move(entry));
      return "limit " + std::to_string(*pid) + ": ok" + script.text();
    }
    if (entries_.empty()) return "nothing is limited";
    auto it = entries_.begin();
    std::advance(it, static_cast<long>(episode.dice.below(entries_.size())));
    CpuLimiterEntry& entry = it->second;
    // Refers into the map's entry, which a completed release erases. Later code in this step must
    // not touch `set` after that, which is why the pid is copied into `on` here.
    ThreadSuspensionSet& set = *entry.thread_fallback;
    const std::string on = " " + std::to_string(set.process_id) + ": ";
    if (episode.dice.chance(0.05)) {
      script.end_before_call(1 + static_cast<int>(episode.dice.below(6)), [&episode, &set] {
        if (episode.dice.chance(0.3)) {
          episode.end_process(set.process_id);
          return std::to_string(set.process_id) + " exits";
        }
        // Ends the first thread of the set that is still running. The creation time is compared
        // too, since the id alone could belong to another thread.
        for (auto& [key, thread] : set.threads) {
          if (FakeThread* running = episode.threads.find(key.first);
              running && running->creation_time == key.second && !running->ended) {
            running->ended = true;
            return "thread " + std::to_string(key.first) + " ends";
          }
        }
        return std::string("nothing ends");
      });
    }
    std::string done;
    if (roll < 60) {
      // Pruning comes first so that the keys gathered next name no thread it has just dropped. If
      // it fails, nothing is suspended and the step counts as a failed switch, just like a failed
      // suspension.
      auto frozen = prune_exited_fallback_threads(episode.suspension, set);
      if (frozen) {
        std::vector<ThreadSetKey> keys;
        for (const auto& [key, thread] : set.threads)
          keys.push_back(key);
        frozen = suspend_fallback_threads(episode.suspension, set, keys);
      }
      done = "freeze" + on + text_of(frozen);
      if (!frozen) done += after_failed_switch(episode, it);
    } else if (roll < 80) {
      auto thawed = resume_fallback_threads(episode.suspension, set);
      done = "thaw" + on + text_of(thawed);
      if (!thawed) done += after_failed_switch(episode, it);
    } else if (roll < 86) {
      done = "prune" + on + text_of(prune_exited_fallback_threads(episode.suspension, set));
    } else {
      done = "release" + on + release(it, episode.dice.chance(0.5));
    }
    return done + script.text();
  }

  // Compares each running thread's suspend count with the count other programs account for; the
  // difference is the program's own hold, which may be 0 or 1. That hold must agree with the
  // limiter's set, the journal, the mirror and the restored state after a crash. A second pass
  // then looks for entries that outlived their hold.
  std::optional<std::string> check(Episode& episode, const CrashView& crash) override {
    for (const auto& thread : episode.threads.table) {
      if (thread->ended) continue;
      const FakeProcess* process = episode.machine.processes.find(thread->owner_pid);
      if (!process) continue;
      const ThreadSetKey key{thread->thread_id, thread->creation_time};
      const std::uint32_t others = others_of(key);
      const std::string what = "thread " + std::to_string(thread->thread_id) + " of " +
                               std::to_string(thread->owner_pid) + " (count " +
                               std::to_string(thread->suspend_count) + ", other programs' " +
                               std::to_string(others) + ")";
      // Has to precede the subtraction below: both counts are unsigned, so a count of 1 with 2
      // foreign suspensions would wrap to a huge number instead of showing a lost one.
      if (thread->suspend_count < others)
        return what + " was resumed past other programs' suspensions";
      // With a count of 3 and 2 suspensions by other programs, one is the program's own.
      const std::uint32_t own = thread->suspend_count - others;
      if (own > 1) return what + " holds " + std::to_string(own) + " suspensions of the program";
      const ThreadSuspensionEntry* held = tracked(key);
      const std::string journal_key =
          thread_key(thread->owner_pid, process->creation_time, key.first, key.second);
      const auto& after = crash.restored.processes.at(thread->owner_pid).threads.at(key.first);
      if (own == 1) {
        if (!held || !held->suspended) return what + " is suspended, but no set marks it";
        if (!crash.holds(journal_key) || !crash.mirror.count(journal_key))
          return what + " is suspended without a thread_suspension entry";
        // Once another program changed the count the watchdog rightly leaves the thread alone.
        if (journaled_original(crash, journal_key) == others && after.suspend_count != others)
          return "a crash would leave " + what + " at " + std::to_string(after.suspend_count);
      } else if (!(held && held->journaled) && after.suspend_count != others) {
        // The program holds no suspension and has no journaled entry for the thread in its set, so
        // a restore has no business changing the count from what other programs made it.
        return "a crash would resume " + what + ", which the program does not hold";
      }
    }
    // An entry outlives the program's hold only for a thread that is gone.
    std::vector<std::string> keys(crash.mirror.begin(), crash.mirror.end());
    for (const auto* entries : {&crash.journal, &crash.begun}) {
      for (const RecoveryEntry& entry : *entries)
        keys.push_back(recovery_entry_key(entry));
    }
    for (const auto& thread : episode.threads.table) {
      if (thread->ended) continue;
      const FakeProcess* process = episode.machine.processes.find(thread->owner_pid);
      if (!process) continue;
      const ThreadSetKey key{thread->thread_id, thread->creation_time};
      const ThreadSuspensionEntry* held = tracked(key);
      // An entry may exist while the thread isn't suspended, for instance around a switch. As long
      // as the set still marks it journaled, it isn't a leftover.
      if (held && held->journaled) continue;
      const std::string journal_key =
          thread_key(thread->owner_pid, process->creation_time, key.first, key.second);
      if (std::find(keys.begin(), keys.end(), journal_key) != keys.end())
        return journal_key + " is journaled for a running thread the program no longer holds";
    }
    return std::nullopt;
  }

 private:
  using Entries = std::map<ProcessClaimKey, CpuLimiterEntry>;

  std::uint32_t start_thread(Episode& episode, std::uint32_t pid) {
    const std::uint32_t tid = next_thread_id_++;
    FakeThread& thread = episode.threads.add(tid, pid);
    thread.creation_time = next_thread_creation_++;
    // Now and then another program holds the thread suspended already.
    if (episode.dice.chance(0.15)) {
      // Recorded in both places at once, so check starts from a difference of zero and doesn't
      // blame the program for it.
      thread.suspend_count = 1 + static_cast<std::uint32_t>(episode.dice.below(2));
      others_[{tid, thread.creation_time}] = thread.suspend_count;
    }
    return tid;
  }

  FakeThread* random_running_thread(Episode& episode) {
    std::vector<FakeThread*> running;
    for (auto& thread : episode.threads.table) {
      if (!thread->ended) running.push_back(thread.get());
    }
    if (running.empty()) return nullptr;
    return running[episode.dice.below(running.size())];
  }

  // Another program suspends a thread, or resumes one it suspended itself.
  std::string other_program(Episode& episode) {
    FakeThread* thread = random_running_thread(episode);
    if (!thread) return "another program finds no thread";
    std::uint32_t& others = others_[{thread->thread_id, thread->creation_time}];
    episode.note_machine_change();
    const std::string which = "thread " + std::to_string(thread->thread_id);
    // A resume needs a suspension by other programs to take back. Without the test it could undo
    // the limiter's own, and check would report a fault the program didn't commit.
    if (others > 0 && episode.dice.chance(0.5)) {
      --others;
      --thread->suspend_count;
      return "another program resumes " + which;
    }
    ++others;
    ++thread->suspend_count;
    return "another program suspends " + which;
  }

  // The worker releases a group whose switch failed, bypassing the retry delay.
  std::string after_failed_switch(Episode& episode, Entries::iterator it) {
    // In the other three cases of ten the half-switched group stays in `entries_`, so later steps
    // meet it in that state.
    if (!episode.dice.chance(0.7)) return "; left to a later release";
    return "; released at once: " + release(it, true);
  }

  std::string release(Entries::iterator it, bool ignore_backoff) {
    auto released = release_cpu_limiter_target(it->second, *registry_, ignore_backoff);
    if (!released) return "fails: " + fmt_cpu_limiter_error(released.error());
    // Success with false means part of the hold remains. The entry is kept so a later step can try
    // again, and it is erased only on completion, after which `it` is invalid.
    if (!*released) return "not complete";
    entries_.erase(it);
    return "complete";
  }

  std::uint32_t others_of(const ThreadSetKey& key) const {
    auto found = others_.find(key);
    return found == others_.end() ? 0 : found->second;
  }

  const ThreadSuspensionEntry* tracked(const ThreadSetKey& key) const {
    for (const auto& [process, entry] : entries_) {
      auto found = entry.thread_fallback->threads.find(key);
      if (found != entry.thread_fallback->threads.end()) return &found->second;
    }
    return nullptr;
  }

  // The suspend count the newest entry of the key would resume the thread to.
  static std::optional<std::uint32_t> journaled_original(const CrashView& crash,
                                                         const std::string& key) {
    // A later match overwrites an earlier one, and begun entries are read after the journal, so a
    // begun entry wins. Empty if neither list has the key.
    std::optional<std::uint32_t> original;
    for (const auto* entries : {&crash.journal, &crash.begun}) {
      for (const RecoveryEntry& entry : *entries) {
        const auto* e = std::get_if<RecoveryEntry::ThreadSuspension>(&entry.value);
        if (e && recovery_entry_key(entry) == key) original = e->original_suspend_count;
      }
    }
    return original;
  }

  std::optional<SuspensionRegistry> registry_;
  // Being a std::map, it keeps references and iterators to other entries valid when one is added
  // or erased.
  Entries entries_;
  // Other programs' suspensions of each thread: what its count is without the program.
  std::map<ThreadSetKey, std::uint32_t> others_;
  // ThreadPriorityModule counts from 20000 and from another creation time, which keeps fresh
  // threads of the two modules apart in the shared table.
  std::uint32_t next_thread_id_ = 30000;
  std::uint64_t next_thread_creation_ = 135000000000000000ull;
};

}  // namespace

std::vector<std::unique_ptr<FuzzedModule>> suspension_modules() {
  std::vector<std::unique_ptr<FuzzedModule>> modules;
  modules.push_back(std::make_unique<JobRegistryModule>());
  modules.push_back(std::make_unique<ThreadFallbackModule>());
  return modules;
}

}  // namespace quellmark::testing
