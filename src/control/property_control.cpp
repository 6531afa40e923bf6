#include "control/property_control.h"

#include <algorithm>

#include "recovery/recovery_client.h"

namespace quellmark {

namespace {

ControlError journal_error(const Failure& failure) { return ControlError::failed(failure.message); }

Result<void> forget_value(ControlContext& context, const PropertyKind& kind,
                          const OpenedProcessKey& key) {
  return forget_process_recovery(context.recovery, key.process_id, key.creation_time,
                                 kind.journal_value(0));
}

std::string relinquish_text(const ControlError& error, const Failure& forget) {
  return error.text() + " Recovery journal relinquish failed: " + forget.message + ".";
}

// Drops the records of earlier processes that used the same id.
ControlResult<void> purge_stale(ControlContext& context, const PropertyKind& kind,
                                PropertyControlState& state, const OpenedProcessKey& key) {
  // Records are ordered by process id first: only that id's range is looked at.
  std::vector<OpenedProcessKey> stale;
  OpenedProcessKey first;
  first.process_id = key.process_id;
  for (auto it = state.records.lower_bound(first);
       it != state.records.end() && it->first.process_id == key.process_id; ++it) {
    if (!(it->first == key)) stale.push_back(it->first);
  }
  for (const OpenedProcessKey& other : stale) {
    auto forgotten = forget_value(context, kind, other);
    if (!forgotten) return err(journal_error(forgotten.error()));
    state.records.erase(other);
    state.pending_releases.erase(other);
  }
  return {};
}

std::string shown(const PropertyKind& kind, std::uint32_t value) {
  return kind.format ? kind.format(value) : std::to_string(value);
}

}  // namespace

bool plain_bound_satisfied(BoundMode mode, std::uint32_t own, std::uint32_t wanted) {
  switch (mode) {
    case BoundMode::Exact:
      return false;
    case BoundMode::RaiseOnly:
      return own >= wanted;
    default:
      return own <= wanted;
  }
}

std::uint64_t take_sequence(std::uint64_t& next_sequence) {
  const std::uint64_t sequence = next_sequence;
  next_sequence = sequence + 1 == 0 ? 1 : sequence + 1;
  return sequence;
}

RestoreFailure restore_failure(const OpenedProcessKey& key, ControlError error) {
  return {std::move(error), key.name, key.executable_path, key.process_id};
}

ControlResult<void> write_value_checked(ControlContext& context, const PropertyKind& kind,
                                        platform::ProcessHandle& process, std::uint32_t value) {
  auto written = kind.write(context.control, process, value);
  if (!written) return err(written.error());
  auto read = kind.read(context.control, process);
  if (!read) return err(read.error());
  if (*read != value) {
    return err(ControlError::failed(std::string(kind.compensation_label) + " returned " +
                                    shown(kind, *read) + ", expected " + shown(kind, value) + "."));
  }
  return {};
}

Result<void, LeafWriteFailure> apply_value_verified(ControlContext& context,
                                                    const PropertyKind& kind,
                                                    platform::ProcessHandle& process,
                                                    std::uint32_t prior, std::uint32_t next,
                                                    bool keep_on_commit_failure) {
  auto intent = begin_process_recovery_intent(context.recovery,
                                              process_identity_reader(context.processes, process),
                                              kind.journal_value(prior), kind.journal_value(next));
  if (!intent) return err(LeafWriteFailure{journal_error(intent.error())});

  auto compensate = [&](ControlError error) -> Result<void, LeafWriteFailure> {
    auto back = write_value_checked(context, kind, process, prior);
    if (back) {
      RecoveryIntent dropped = std::move(*intent);  // cancels the entry
      return err(LeafWriteFailure{std::move(error)});
    }
    // The change may still be in place: keep it journaled so the watchdog undoes it.
    auto committed = commit_recovery_intent(std::move(*intent));
    std::optional<ControlError> commit_error;
    if (!committed) commit_error = journal_error(committed.error());
    LeafWriteFailure failure{combine_compensation_failure(error, back.error(), commit_error)};
    failure.change_may_remain = true;
    return err(std::move(failure));
  };

  auto written = kind.write(context.control, process, next);
  if (!written) return compensate(written.error());
  auto read = kind.read(context.control, process);
  if (!read) return compensate(read.error());
  if (*read != next) {
    return compensate(ControlError::failed(std::string(kind.label) + " verification returned " +
                                           shown(kind, *read) + ", expected " + shown(kind, next) +
                                           "."));
  }

  auto committed = commit_recovery_intent(std::move(*intent));
  if (committed) return {};
  ControlError commit_failure =
      ControlError::failed("Crash recovery commit failed: " + committed.error().message);
  if (keep_on_commit_failure) {
    LeafWriteFailure failure{std::move(commit_failure)};
    failure.withdraw_journal_entry = true;
    failure.written_but_uncommitted = true;
    return err(std::move(failure));
  }
  auto back = write_value_checked(context, kind, process, prior);
  if (back) {
    LeafWriteFailure failure{std::move(commit_failure)};
    failure.withdraw_journal_entry = true;
    return err(std::move(failure));
  }
  LeafWriteFailure failure{combine_compensation_failure(commit_failure, back.error(), {})};
  failure.change_may_remain = true;
  return err(std::move(failure));
}

ControlResult<bool> restore_value(ControlContext& context, const PropertyKind& kind,
                                  AppliedRecords& records, const OpenedProcessKey& key) {
  auto found = records.find(key);
  if (found == records.end()) return false;
  const ProcessTarget target = process_target_from_opened(key);
  auto opened = open_process_for_control(context, target, true, AccessProfile::PropertyWrite);
  if (!opened) return err(opened.error());
  platform::ProcessHandle& handle = *opened->handle;

  auto current = kind.read(context.control, handle);
  if (!current) return err(current.error());
  AppliedValueRecord& record = found->second;
  if (*current != record.written || *current == record.original) {
    auto forgotten = forget_value(context, kind, key);
    if (!forgotten) return err(journal_error(forgotten.error()));
    return false;
  }

  auto leaf = apply_value_verified(context, kind, handle, *current, record.original, true);
  if (leaf) return true;
  LeafWriteFailure failure = std::move(leaf).error();
  if (failure.error.exited()) return err(ControlError::process_exited());
  {
    auto again = open_process_for_control(context, target, true, AccessProfile::PropertyWrite);
    if (!again && again.error().exited()) return err(ControlError::process_exited());
  }
  if (failure.written_but_uncommitted) {
    auto forgotten = forget_value(context, kind, key);
    if (forgotten) return true;
    record.written = record.original;
    return err(ControlError::failed(relinquish_text(failure.error, forgotten.error())));
  }
  return err(std::move(failure.error));
}

ControlResult<ApplyOutcome> apply_value(ControlContext& context, const PropertyKind& kind,
                                        PropertyControlState& state, const ValueRequest& request,
                                        bool allow_other_session) {
  auto opened = open_process_for_control(context, request.target, allow_other_session,
                                         AccessProfile::PropertyWrite);
  if (!opened) return err(opened.error());
  const OpenedProcessKey& key = opened->key;
  platform::ProcessHandle& handle = *opened->handle;

  if (auto purged = purge_stale(context, kind, state, key); !purged) return err(purged.error());

  std::optional<AppliedValueRecord> record;
  if (auto found = state.records.find(key); found != state.records.end()) {
    record = found->second;
    state.records.erase(found);
  }
  auto put_back = [&] {
    if (record) state.records[key] = *record;
  };

  auto current = kind.read(context.control, handle);
  if (!current) {
    put_back();
    return err(current.error());
  }

  if (record && *current != record->written) {
    // Someone else changed the value since our write: their value is the process's own now.
    auto forgotten = forget_value(context, kind, key);
    if (!forgotten) {
      put_back();
      return err(journal_error(forgotten.error()));
    }
    record.reset();
    state.pending_releases.erase(key);
  }

  const std::uint32_t wanted = request.wanted;
  const std::uint32_t own = record ? record->original : *current;

  if (kind.satisfied(request.mode, own, wanted)) {
    if (!record) return ApplyOutcome::NotNeeded;
    put_back();
    auto restored = restore_value(context, kind, state.records, key);
    if (!restored) return err(restored.error());
    state.records.erase(key);
    state.pending_releases.erase(key);
    return ApplyOutcome::NotNeeded;
  }

  if (*current == wanted) {
    if (!record) return ApplyOutcome::AlreadySet;
    record->written = wanted;
    const bool keep_owner =
        request.owner == ControlOwner::ProcessList && record->owner != ControlOwner::ProcessList;
    if (!keep_owner) {
      record->owner = request.owner;
      state.pending_releases.erase(key);
    }
    put_back();
    return ApplyOutcome::AlreadySet;
  }

  const std::uint64_t sequence = take_sequence(state.next_sequence);
  auto leaf = apply_value_verified(context, kind, handle, *current, wanted, false);
  if (leaf) {
    state.pending_releases.erase(key);
    state.records[key] = AppliedValueRecord{sequence, own, wanted, request.owner};
    return ApplyOutcome::Applied;
  }
  LeafWriteFailure failure = std::move(leaf).error();
  if (failure.withdraw_journal_entry) {
    auto forgotten = forget_value(context, kind, key);
    if (!forgotten) {
      failure.error = ControlError::failed(relinquish_text(failure.error, forgotten.error()));
      failure.change_may_remain = true;
    }
  }
  if (failure.change_may_remain) {
    state.records[key] = AppliedValueRecord{sequence, own, wanted, request.owner};
  } else {
    put_back();
  }
  return err(std::move(failure.error));
}

RestoreReport restore_value_batch(ControlContext& context, const PropertyKind& kind,
                                  PropertyControlState& state, std::vector<RestoreItem> items) {
  std::sort(items.begin(), items.end(),
            [](const RestoreItem& a, const RestoreItem& b) { return a.first > b.first; });
  RestoreReport report;
  for (const auto& [sequence, key] : items) {
    auto restored = restore_value(context, kind, state.records, key);
    if (restored) {
      if (*restored) ++report.restored;
      state.records.erase(key);
      state.pending_releases.erase(key);
      continue;
    }
    if (restored.error().exited()) {
      auto forgotten = forget_value(context, kind, key);
      if (forgotten) {
        state.records.erase(key);
        state.pending_releases.erase(key);
      } else {
        report.failures.push_back(restore_failure(key, journal_error(forgotten.error())));
      }
      continue;
    }
    report.failures.push_back(restore_failure(key, restored.error()));
  }
  return report;
}

RestoreReport release_unwanted_values(ControlContext& context, const PropertyKind& kind,
                                      PropertyControlState& state,
                                      const std::set<ProcessClaimKey>& wanted,
                                      ControlClock::time_point now) {
  std::vector<RestoreItem> items;
  for (const auto& [key, record] : state.records) {
    if (record.owner == ControlOwner::ProcessList) continue;
    if (!wanted.count(claim_key_of(key))) items.emplace_back(record.sequence, key);
  }
  for (const auto& item : items)
    state.pending_releases.insert(item.second);
  RestoreReport report = restore_value_batch(context, kind, state, std::move(items));
  if (state.pending_releases.empty()) {
    state.retry_at.reset();
  } else {
    state.retry_at = now + std::chrono::seconds(1);
  }
  return report;
}

std::vector<RestoreFailure> retry_pending_value_releases(ControlContext& context,
                                                         const PropertyKind& kind,
                                                         PropertyControlState& state,
                                                         ControlClock::time_point now) {
  if (state.pending_releases.empty()) return {};
  if (state.retry_at && *state.retry_at > now) return {};
  std::vector<RestoreItem> items;
  for (auto it = state.pending_releases.begin(); it != state.pending_releases.end();) {
    auto found = state.records.find(*it);
    if (found == state.records.end()) {
      it = state.pending_releases.erase(it);
      continue;
    }
    items.emplace_back(found->second.sequence, found->first);
    ++it;
  }
  RestoreReport report = restore_value_batch(context, kind, state, std::move(items));
  if (state.pending_releases.empty()) {
    state.retry_at.reset();
  } else {
    state.retry_at = now + std::chrono::seconds(1);
  }
  return std::move(report.failures);
}

Result<void> restore_all_values(ControlContext& context, const PropertyKind& kind,
                                PropertyControlState& state) {
  std::vector<RestoreItem> items;
  for (const auto& [key, record] : state.records)
    items.emplace_back(record.sequence, key);
  RestoreReport report = restore_value_batch(context, kind, state, std::move(items));
  if (report.failures.empty()) return {};
  std::string text;
  for (const RestoreFailure& failure : report.failures) {
    if (!text.empty()) text += "; ";
    text += failure.process_name + " (" + std::to_string(failure.process_id) +
            "): " + failure.error.text();
  }
  return fail(std::move(text));
}

}  // namespace quellmark
