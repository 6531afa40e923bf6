#include "control/thread_priority.h"

#include <algorithm>

#include "recovery/recovery_client.h"

namespace quellmark {

namespace {

ThreadRecoveryKey recovery_key(const ThreadKey& key) {
  return {key.process.process_id, key.process.creation_time, key.thread_id,
          key.thread_creation_time};
}

Result<void> forget_thread(ThreadControlContext& context, const ThreadKey& key) {
  return forget_thread_priority_recovery(context.process.recovery, recovery_key(key));
}

bool same_instance(const OpenedProcessKey& a, const OpenedProcessKey& b) { return a == b; }

// Records order by their process first: those of one process id lie together from here.
ThreadPriorityRecords::iterator first_record_of_pid(ThreadPriorityRecords& records,
                                                    std::uint32_t pid) {
  ThreadKey first;
  first.process.process_id = pid;
  return records.lower_bound(first);
}

// The keys of the records of every instance that used `pid` for which `pick` holds.
template <class Pick>
std::vector<ThreadKey> records_of_pid(ThreadPriorityRecords& records, std::uint32_t pid,
                                      Pick&& pick) {
  std::vector<ThreadKey> keys;
  for (auto it = first_record_of_pid(records, pid);
       it != records.end() && it->first.process.process_id == pid; ++it) {
    if (pick(it->first)) keys.push_back(it->first);
  }
  return keys;
}

}  // namespace

std::optional<std::int32_t> thread_priority_value(ThreadPriorityLevel level) {
  switch (level) {
    case ThreadPriorityLevel::Default:
      return std::nullopt;
    case ThreadPriorityLevel::TimeCritical:
      return 15;
    case ThreadPriorityLevel::Highest:
      return 2;
    case ThreadPriorityLevel::AboveNormal:
      return 1;
    case ThreadPriorityLevel::Normal:
      return 0;
    case ThreadPriorityLevel::BelowNormal:
      return -1;
    case ThreadPriorityLevel::Lowest:
      return -2;
    case ThreadPriorityLevel::Idle:
      return -15;
  }
  return std::nullopt;
}

bool is_standard_thread_priority(std::int32_t value) {
  return value == -15 || value == -2 || value == -1 || value == 0 || value == 1 || value == 2 ||
         value == 15;
}

ControlResult<void> forget_thread_priority_records(ThreadControlContext& context,
                                                   ThreadPriorityState& state,
                                                   const std::vector<ThreadKey>& keys) {
  for (const ThreadKey& key : keys) {
    auto forgotten = forget_thread(context, key);
    if (!forgotten) return err(journal_error(forgotten.error()));
    state.records.erase(key);
    state.pending_release.erase(key);
  }
  return {};
}

ControlResult<ThreadPriorityOutcome> apply_thread_priority(ThreadControlContext& context,
                                                           ThreadPriorityState& state,
                                                           ThreadSnapshotCache& cache,
                                                           const ThreadPriorityRequest& request,
                                                           bool allow_other_session) {
  const auto wanted = thread_priority_value(request.level);
  if (!wanted) {
    return err(ControlError::failed("This thread priority is not available as a process action."));
  }
  auto opened = open_process_for_control(context.process, request.target, allow_other_session,
                                         AccessProfile::ThreadControl);
  if (!opened) {
    // Threads that still run keep the values written, so their records and journal entries
    // stay unless the instance itself is gone.
    if (opened.error().exited() && process_instance_gone(context.process, request.target)) {
      const ProcessClaimKey claim = process_claim_key(request.target);
      const std::vector<ThreadKey> keys =
          records_of_pid(state.records, claim.process_id,
                         [&](const ThreadKey& key) { return same_process_key(key.process, claim); });
      if (auto forgotten = forget_thread_priority_records(context, state, keys); !forgotten) {
        return err(forgotten.error());
      }
    }
    return err(opened.error());
  }
  const OpenedProcessKey& process = opened->key;

  // Records of an earlier process that used this id.
  const std::vector<ThreadKey> stale =
      records_of_pid(state.records, process.process_id,
                     [&](const ThreadKey& key) { return !same_instance(key.process, process); });
  if (auto forgotten = forget_thread_priority_records(context, state, stale); !forgotten) {
    return err(forgotten.error());
  }

  auto listed = enumerate_process_threads(context.threads, cache, process.process_id);
  if (!listed) return err(listed.error());
  std::vector<std::uint32_t> ids = *listed;
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());

  ThreadPriorityOutcome outcome;
  std::optional<ControlError> first_error;
  auto remember = [&](ControlError error) {
    if (!first_error) first_error = std::move(error);
  };

  for (std::uint32_t tid : ids) {
    auto thread = open_thread_of_process(context.threads, process, tid);
    if (!thread) {
      if (!thread.error().exited()) remember(thread.error());
      continue;
    }
    const ThreadKey& key = thread->key;
    // The record stays filed while the thread is looked at and is changed in place: a steady
    // thread costs no allocation. `record` is the working copy, written back by put_back.
    const auto filed = state.records.find(key);
    std::optional<ThreadPriorityRecord> record;
    if (filed != state.records.end()) record = filed->second;
    auto put_back = [&] {
      if (record) filed->second = *record;
    };
    auto current = get_thread_priority(context.threads, *thread);
    if (!current) {
      put_back();
      if (!current.error().exited()) remember(current.error());
      continue;
    }

    std::int32_t base = *current;
    if (record && record->written == *current) {
      base = record->original;
    } else if (record) {
      // Someone else changed the thread since our write: their value is its own now.
      auto forgotten = forget_thread(context, key);
      if (!forgotten) {
        put_back();
        remember(journal_error(forgotten.error()));
        continue;
      }
      state.pending_release.erase(key);
      state.records.erase(filed);
      record.reset();
    }

    bool allowed = is_standard_thread_priority(base);
    if (allowed && request.bound == ApplyBound::RaiseOnly) allowed = base < *wanted;
    if (allowed && request.bound == ApplyBound::LowerOnly) allowed = base > *wanted;

    if (!allowed) {
      if (!record) {
        ++outcome.skipped;
        continue;
      }
      put_back();
      auto restored = restore_thread_priority_record(context, state.records, key);
      if (restored) {
        state.records.erase(key);
        state.pending_release.erase(key);
        ++outcome.skipped;
      } else if (restored.error().exited()) {
        // The thread ended meanwhile: neither success nor failure.
        if (auto forgotten = forget_thread_priority_records(context, state, {key}); !forgotten) {
          remember(forgotten.error());
        }
      } else {
        remember(restored.error());
      }
      continue;
    }

    if (*current == *wanted) {
      if (record) {
        record->written = *wanted;
        if (!(request.owner == ControlOwner::ProcessList &&
              record->owner != ControlOwner::ProcessList)) {
          record->owner = request.owner;
          state.pending_release.erase(key);
        }
        put_back();
      }
      ++outcome.unchanged;
      continue;
    }

    const std::uint64_t sequence = take_sequence(state.next_sequence);
    auto leaf = apply_thread_priority_verified(
        context.process, context.threads, *opened->handle, *thread, *current, *wanted,
        record ? LeafMode::OverEarlierChange : LeafMode::FirstChange);
    if (leaf) {
      state.pending_release.erase(key);
      state.records[key] = ThreadPriorityRecord{sequence, base, *wanted, request.owner};
      ++outcome.changed;
      continue;
    }
    LeafWriteFailure failure = std::move(leaf).error();
    if (failure.withdraw_journal_entry) {
      auto forgotten = forget_thread(context, key);
      if (!forgotten) {
        failure.error = with_relinquish_failure(failure.error, forgotten.error());
        failure.change_may_remain = true;
      }
    }
    if (failure.change_may_remain) {
      state.records[key] = ThreadPriorityRecord{sequence, base, *wanted, request.owner};
    } else {
      put_back();
    }
    if (failure.error.exited()) continue;
    remember(std::move(failure.error));
  }

  // Records of threads the snapshot no longer listed.
  const std::vector<ThreadKey> missing =
      records_of_pid(state.records, process.process_id, [&](const ThreadKey& key) {
        return same_instance(key.process, process) &&
               !std::binary_search(ids.begin(), ids.end(), key.thread_id);
      });
  std::optional<ControlError> later_error;
  for (const ThreadKey& key : missing) {
    auto thread = open_thread_of_process(context.threads, process, key.thread_id);
    bool gone = false;
    if (!thread) {
      gone = thread.error().exited();
      if (!gone && !later_error) later_error = thread.error();
    } else if (!(thread->key == key)) {
      gone = true;
    } else {
      auto read = get_thread_priority(context.threads, *thread);
      if (!read && read.error().exited()) gone = true;
    }
    if (gone) {
      if (auto forgotten = forget_thread_priority_records(context, state, {key}); !forgotten) {
        if (!later_error) later_error = forgotten.error();
      }
    }
  }

  if (first_error) return err(*first_error);
  if (later_error) return err(*later_error);
  if (!ids.empty() && outcome.changed + outcome.unchanged + outcome.skipped == 0) {
    return err(ControlError::process_exited());
  }
  return outcome;
}

ControlResult<int> restore_thread_priority_record(ThreadControlContext& context,
                                                  ThreadPriorityRecords& records,
                                                  const ThreadKey& key) {
  auto found = records.find(key);
  if (found == records.end()) return 0;
  auto opened = open_process_for_control(context.process, process_target_from_opened(key.process),
                                         true, AccessProfile::ThreadControl);
  if (!opened) return err(opened.error());
  if (!same_instance(opened->key, key.process)) return err(ControlError::process_exited());
  auto thread = open_thread_of_process(context.threads, opened->key, key.thread_id);
  if (!thread) return err(thread.error());
  if (!(thread->key == key)) return err(ControlError::process_exited());
  auto current = get_thread_priority(context.threads, *thread);
  if (!current) return err(current.error());

  ThreadPriorityRecord& record = found->second;
  if (*current == record.written && *current != record.original) {
    auto leaf =
        apply_thread_priority_verified(context.process, context.threads, *opened->handle, *thread,
                                       *current, record.original, LeafMode::Restore);
    if (leaf) return 1;
    LeafWriteFailure failure = std::move(leaf).error();
    if (failure.error.exited()) return err(ControlError::process_exited());
    auto again = get_thread_priority(context.threads, *thread);
    if (!again && again.error().exited()) return err(ControlError::process_exited());
    if (failure.written_but_uncommitted) {
      auto forgotten = forget_thread(context, key);
      if (forgotten) return 1;
      record.written = record.original;
      return err(with_relinquish_failure(failure.error, forgotten.error()));
    }
    return err(std::move(failure.error));
  }
  auto forgotten = forget_thread(context, key);
  if (!forgotten) return err(journal_error(forgotten.error()));
  return 0;
}

ThreadRestoreReport restore_thread_priority_batch(
    ThreadControlContext& context, ThreadPriorityState& state,
    std::vector<std::pair<std::uint64_t, ThreadKey>> batch) {
  std::stable_sort(batch.begin(), batch.end(),
                   [](const auto& a, const auto& b) { return a.first > b.first; });
  ThreadRestoreReport report;
  for (const auto& [sequence, key] : batch) {
    auto restored = restore_thread_priority_record(context, state.records, key);
    if (restored) {
      report.restored += static_cast<std::uint64_t>(*restored);
      state.records.erase(key);
      state.pending_release.erase(key);
    } else if (restored.error().exited()) {
      auto forgotten = forget_thread(context, key);
      if (forgotten) {
        state.records.erase(key);
        state.pending_release.erase(key);
      } else {
        report.failures.push_back({journal_error(forgotten.error()),
                                   key.process.name, key.process.process_id, key.thread_id});
      }
    } else {
      report.failures.push_back(
          {restored.error(), key.process.name, key.process.process_id, key.thread_id});
    }
  }
  return report;
}

ThreadRestoreReport release_unwanted_thread_priority_targets(ThreadControlContext& context,
                                                             ThreadPriorityState& state,
                                                             ClaimKeySet wanted,
                                                             ControlClock::time_point now) {
  std::vector<std::pair<std::uint64_t, ThreadKey>> batch;
  // Records order by their process's key, so the wanted keys are walked once.
  ClaimKeySet::OrderedProbe still_wanted(wanted);
  for (const auto& [key, record] : state.records) {
    if (record.owner == ControlOwner::ProcessList || still_wanted.contains(key.process)) continue;
    batch.emplace_back(record.sequence, key);
  }
  for (const auto& item : batch)
    state.pending_release.insert(item.second);
  ThreadRestoreReport report = restore_thread_priority_batch(context, state, std::move(batch));
  if (state.pending_release.empty()) {
    state.retry_due.reset();
  } else {
    state.retry_due = now + std::chrono::seconds(1);
  }
  return report;
}

ThreadRestoreReport release_all_thread_priority_targets(ThreadControlContext& context,
                                                        ThreadPriorityState& state,
                                                        ControlClock::time_point now) {
  return release_unwanted_thread_priority_targets(context, state, {}, now);
}

ThreadRestoreReport retry_pending_thread_priority_releases(ThreadControlContext& context,
                                                           ThreadPriorityState& state,
                                                           ControlClock::time_point now) {
  if (state.pending_release.empty() || (state.retry_due && *state.retry_due > now)) return {};
  std::vector<std::pair<std::uint64_t, ThreadKey>> batch;
  for (auto it = state.pending_release.begin(); it != state.pending_release.end();) {
    auto found = state.records.find(*it);
    if (found == state.records.end()) {
      it = state.pending_release.erase(it);
      continue;
    }
    batch.emplace_back(found->second.sequence, found->first);
    ++it;
  }
  ThreadRestoreReport report = restore_thread_priority_batch(context, state, std::move(batch));
  if (state.pending_release.empty()) {
    state.retry_due.reset();
  } else {
    state.retry_due = now + std::chrono::seconds(1);
  }
  return report;
}

Result<void> restore_all_thread_priorities(ThreadControlContext& context,
                                           ThreadPriorityState& state) {
  std::vector<std::pair<std::uint64_t, ThreadKey>> batch;
  for (const auto& [key, record] : state.records)
    batch.emplace_back(record.sequence, key);
  ThreadRestoreReport report = restore_thread_priority_batch(context, state, std::move(batch));
  if (report.failures.empty()) return {};
  std::string text;
  for (const ThreadPriorityFailure& failure : report.failures) {
    if (!text.empty()) text += "; ";
    text += failure.process_name + " (process " + std::to_string(failure.process_id) + ", thread " +
            std::to_string(failure.thread_id) + "): " + failure.error.text();
  }
  return fail(std::move(text));
}

}  // namespace quellmark
