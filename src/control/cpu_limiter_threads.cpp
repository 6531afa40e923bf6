// The CPU Limiter's per-thread fallback and the release of a target on either path.

#include <algorithm>

#include "control/cpu_limiter.h"
#include "platform/thread_suspension.h"

namespace quellmark {

namespace {

using PE = ProcessControlError;

CpuLimiterError thread_error(PE error) { return {std::move(error)}; }

CpuLimiterError disappeared(const ThreadSetKey& key) {
  return CpuLimiterError::text("CPU Limiter thread " + std::to_string(key.first) + ":" +
                               std::to_string(key.second) + " disappeared from managed state.");
}

CpuLimiterResult<void> forget_thread(SuspensionContext& context, const ThreadSuspensionSet& set,
                                     ThreadSuspensionEntry& entry) {
  auto forgotten = forget_thread_suspension_recovery(
      context.control.recovery, set.process_creation_time, set.process_id, entry);
  if (!forgotten) return err(CpuLimiterError{journal_error(forgotten.error())});
  return {};
}

// Journals the thread's first suspension; the open intent holds the recovery client's lock.
CpuLimiterResult<RecoveryIntent> begin_thread_suspension(SuspensionContext& context,
                                                         ThreadSuspensionSet& set,
                                                         ThreadSuspensionEntry& entry) {
  if (entry.original_suspend_count == 65535)
    return err(CpuLimiterError::text("Thread suspend count cannot exceed 65535."));
  auto identity = read_process_identity(context.control.processes, *set.process);
  if (!identity) return err(CpuLimiterError::text(identity.error().message));
  auto id = context.jobs.thread_id_of(*entry.handle);
  if (!id) {
    return err(CpuLimiterError::text("GetThreadId failed with error " +
                                     std::to_string(id.error().code) + "."));
  }
  auto created = context.jobs.thread_creation_time(*entry.handle);
  if (!created) {
    return err(CpuLimiterError::text("GetThreadTimes failed with error " +
                                     std::to_string(created.error().code) + "."));
  }
  auto intent = begin_recovery_intent(
      context.control.recovery,
      RecoveryEntry{RecoveryEntry::ThreadSuspension{
          std::move(*identity), *id, *created, entry.original_suspend_count,
          static_cast<std::uint16_t>(entry.original_suspend_count + 1)}});
  if (!intent) return err(CpuLimiterError{journal_error(intent.error())});
  return std::move(*intent);
}

// Steps of one thread's suspension; true when this call suspended it.
CpuLimiterResult<bool> suspend_thread(SuspensionContext& context, ThreadSuspensionSet& set,
                                      ThreadSuspensionEntry& entry) {
  std::optional<RecoveryIntent> intent;
  if (!entry.journaled) {
    auto begun = begin_thread_suspension(context, set, entry);
    if (!begun) return err(std::move(begun).error());
    intent.emplace(std::move(*begun));
  }
  auto previous = context.jobs.suspend_thread(*entry.handle);
  if (!previous) {
    intent.reset();  // cancels the begun entry: nothing was changed
    return err(thread_error(
        platform::thread_call_error("SuspendThread", entry.thread_id, previous.error())));
  }
  entry.suspended = true;
  if (intent) {
    auto committed = commit_recovery_intent(std::move(*intent));
    if (!committed) {
      // The mirror holds the entry and the watchdog holds it committed or pending: what was
      // begun is withdrawn with the suspension, so the watchdog never resumes a thread that
      // someone else suspended later.
      entry.journaled = true;
      CpuLimiterError failure{journal_error(committed.error())};
      auto undone = resume_suspended_thread(context, set.process_creation_time, set.process_id,
                                            entry, true);
      if (!undone)
        return err(CpuLimiterError::rollback_failed(std::move(failure), std::move(undone).error()));
      return err(std::move(failure));
    }
    entry.journaled = true;
  }
  if (*previous == entry.original_suspend_count) return true;

  // Someone else suspended or resumed the thread since the set was built.
  CpuLimiterError conflict =
      thread_error(PE{PE::SuspendCountConflict{entry.thread_id, entry.original_suspend_count,
                                               *previous}});
  auto resumed = context.jobs.resume_thread(*entry.handle);
  if (!resumed) {
    PE error = platform::thread_call_error("ResumeThread", entry.thread_id, resumed.error());
    if (!std::holds_alternative<PE::ThreadExited>(error.value))
      return err(CpuLimiterError::rollback_failed(std::move(conflict), thread_error(error)));
  }
  entry.suspended = false;
  if (auto forgotten = forget_thread(context, set, entry); !forgotten)
    return err(CpuLimiterError::rollback_failed(std::move(conflict), std::move(forgotten).error()));
  return err(std::move(conflict));
}

}  // namespace

CpuLimiterResult<void> resume_suspended_thread(SuspensionContext& context,
                                               std::uint64_t process_creation_time,
                                               std::uint32_t process_id,
                                               ThreadSuspensionEntry& entry, bool withdraw) {
  const auto forget = [&]() -> CpuLimiterResult<void> {
    auto forgotten = forget_thread_suspension_recovery(context.control.recovery,
                                                       process_creation_time, process_id, entry);
    if (!forgotten) return err(CpuLimiterError{journal_error(forgotten.error())});
    return {};
  };
  auto previous = context.jobs.resume_thread(*entry.handle);
  if (!previous) {
    PE error = platform::thread_call_error("ResumeThread", entry.thread_id, previous.error());
    if (!std::holds_alternative<PE::ThreadExited>(error.value)) return err(thread_error(error));
    entry.suspended = false;  // the thread is gone
    return forget();
  }
  entry.suspended = false;
  const std::uint32_t expected = entry.original_suspend_count + 1u;
  if (*previous == expected) {
    if (withdraw) return forget();
    return {};
  }
  CpuLimiterError conflict =
      thread_error(PE{PE::SuspendCountConflict{entry.thread_id, expected, *previous}});
  if (auto forgotten = forget(); !forgotten)
    return err(CpuLimiterError::rollback_failed(std::move(conflict), std::move(forgotten).error()));
  return err(std::move(conflict));
}

CpuLimiterResult<void> suspend_fallback_threads(SuspensionContext& context,
                                                ThreadSuspensionSet& set,
                                                const std::vector<ThreadSetKey>& keys) {
  std::vector<ThreadSetKey> suspended_now;
  std::optional<CpuLimiterError> failure;
  for (const ThreadSetKey& key : keys) {
    auto found = set.threads.find(key);
    if (found == set.threads.end()) {
      failure = disappeared(key);
      break;
    }
    if (found->second.suspended) continue;
    auto suspended = suspend_thread(context, set, found->second);
    if (suspended) {
      if (*suspended) suspended_now.push_back(key);
      continue;
    }
    // A thread that has just exited is dropped and the others are still suspended.
    auto dropped = drop_exited_thread(context, set, key);
    if (!dropped) {
      failure =
          CpuLimiterError::rollback_failed(std::move(suspended).error(), std::move(dropped).error());
      break;
    }
    if (!*dropped) {
      failure = std::move(suspended).error();
      break;
    }
  }
  if (!failure) {
    set.frozen = std::all_of(set.threads.begin(), set.threads.end(),
                             [](const auto& thread) { return thread.second.suspended; });
    return {};
  }
  std::optional<CpuLimiterError> rollback;
  for (auto key = suspended_now.rbegin(); key != suspended_now.rend(); ++key) {
    auto found = set.threads.find(*key);
    if (found == set.threads.end()) {
      if (!rollback) rollback = disappeared(*key);
      continue;
    }
    auto resumed = resume_suspended_thread(context, set.process_creation_time, set.process_id,
                                           found->second, true);
    if (!resumed && !rollback) rollback = std::move(resumed).error();
  }
  set.frozen = false;
  if (rollback) return err(CpuLimiterError::rollback_failed(std::move(*failure), *rollback));
  return err(std::move(*failure));
}

CpuLimiterResult<void> resume_fallback_threads(SuspensionContext& context,
                                               ThreadSuspensionSet& set) {
  std::optional<CpuLimiterError> first;
  for (auto& [key, entry] : set.threads) {
    if (!entry.suspended) continue;
    auto resumed =
        resume_suspended_thread(context, set.process_creation_time, set.process_id, entry, false);
    if (!resumed && !first) first = std::move(resumed).error();
  }
  set.frozen = std::any_of(set.threads.begin(), set.threads.end(),
                           [](const auto& thread) { return thread.second.suspended; });
  if (first) return err(std::move(*first));
  return {};
}

CpuLimiterResult<bool> drop_exited_thread(SuspensionContext& context, ThreadSuspensionSet& set,
                                          const ThreadSetKey& key) {
  auto found = set.threads.find(key);
  if (found == set.threads.end()) return err(disappeared(key));
  ThreadSuspensionEntry& entry = found->second;
  auto exited = context.jobs.thread_exited(*entry.handle);
  if (!exited) {
    return err(thread_error(
        platform::thread_call_error("GetExitCodeThread", entry.thread_id, exited.error())));
  }
  if (!*exited) return false;
  entry.suspended = false;
  if (auto forgotten = forget_thread(context, set, entry); !forgotten) return err(forgotten.error());
  set.threads.erase(found);
  return true;
}

CpuLimiterResult<void> prune_exited_fallback_threads(SuspensionContext& context,
                                                     ThreadSuspensionSet& set) {
  std::vector<ThreadSetKey> keys;
  for (const auto& [key, entry] : set.threads)
    keys.push_back(key);
  for (const ThreadSetKey& key : keys) {
    if (auto dropped = drop_exited_thread(context, set, key); !dropped) return err(dropped.error());
  }
  return {};
}

ProcessClaimKey cpu_limiter_key(const CpuLimiterTarget& target) {
  return process_claim_key(
      {target.name, target.executable_path, target.creation_time, target.process_id});
}

CpuLimiterResult<ThreadSuspensionSet> build_thread_suspension_set(SuspensionContext& context,
                                                                  const CpuLimiterTarget& target) {
  const ProcessTarget process{target.name, target.executable_path, target.creation_time,
                              target.process_id};
  auto opened = open_process_for_control(context.control, process, target.allow_other_session,
                                         AccessProfile::TokenQuery);
  if (!opened) return err(CpuLimiterError{opened.error()});
  if (!(claim_key_of(opened->key) == cpu_limiter_key(target)))
    return err(CpuLimiterError{ControlError::process_exited()});
  auto counts = platform::snapshot_thread_suspend_counts(context.jobs, *opened->handle);
  if (!counts) return err(thread_error(counts.error()));
  ThreadSuspensionSet set;
  set.process_id = target.process_id;
  set.process_creation_time = target.creation_time;
  for (const platform::ThreadSuspendCount& row : *counts) {
    auto thread = platform::open_thread_verified(context.jobs, target.process_id,
                                                 row.thread_creation_time, row.thread_id);
    if (!thread) return err(thread_error(thread.error()));
    ThreadSuspensionEntry entry;
    entry.thread_id = row.thread_id;
    entry.thread_creation_time = row.thread_creation_time;
    entry.original_suspend_count = row.suspend_count;
    entry.handle = std::move(*thread);
    set.threads.insert_or_assign(ThreadSetKey{row.thread_id, row.thread_creation_time},
                                 std::move(entry));
  }
  set.process = std::move(opened->handle);
  return set;
}

CpuLimiterResult<bool> release_cpu_limiter_target(CpuLimiterEntry& entry,
                                                  SuspensionRegistry& registry,
                                                  bool ignore_backoff) {
  if (!entry.thread_fallback) {
    auto released = release_cpu_limiter_hold(registry, cpu_limiter_key(entry.target),
                                             ignore_backoff);
    if (!released) return err(CpuLimiterError{released.error()});
    return true;
  }
  SuspensionContext& context = registry.context;
  ThreadSuspensionSet& set = *entry.thread_fallback;
  std::optional<CpuLimiterError> pending;
  if (auto resumed = resume_fallback_threads(context, set); !resumed)
    pending = std::move(resumed).error();
  for (auto& [key, thread] : set.threads) {
    if (thread.suspended || !thread.journaled) continue;
    if (auto forgotten = forget_thread(context, set, thread); !forgotten)
      pending = chain_rollback_failure(std::move(pending), std::move(forgotten).error());
  }
  // What is still suspended or journaled stays for a later release.
  std::erase_if(set.threads,
                [](const auto& thread) { return !thread.second.suspended && !thread.second.journaled; });
  if (pending) return err(std::move(*pending));
  return set.threads.empty();
}

}  // namespace quellmark
