#include "control/property_control.h"

#include <algorithm>
#include <atomic>

#include "recovery/recovery_client.h"

namespace quellmark {

namespace {

Result<void> forget_value(ControlContext& context, const PropertyKind& kind,
                          const OpenedProcessKey& key) {
  return forget_process_recovery(context.recovery, key.process_id, key.creation_time,
                                 kind.journal_value(0));
}

// Drops the records of earlier processes that used the same id, and finds the record of this
// one on the way.
ControlResult<AppliedRecords::iterator> purge_stale(ControlContext& context,
                                                    const PropertyKind& kind,
                                                    PropertyControlState& state,
                                                    const ProcessClaimKey& key,
                                                    const RecordHint* hint) {
  if (hint && hint->own && hint->revision == state.records.revision()) return *hint->own;
  // Records are ordered by process id first: only that id's range is looked at.
  std::vector<OpenedProcessKey> stale;
  auto own = state.records.end();
  for (auto it = state.records.lower_bound(ClaimKeyView{key.process_id, 0, {}});
       it != state.records.end() && it->first.process_id == key.process_id; ++it) {
    if (same_process_key(it->first, key)) {
      own = it;
    } else {
      stale.push_back(it->first);
    }
  }
  if (stale.empty()) return own;
  for (const OpenedProcessKey& other : stale) {
    auto forgotten = forget_value(context, kind, other);
    if (!forgotten) return err(journal_error(forgotten.error()));
    state.records.erase(other);
    state.pending_releases.erase(other);
  }
  // The erases may have moved the records.
  return state.records.find(key);
}

std::string shown(const PropertyKind& kind, std::uint32_t value) {
  return kind.format ? kind.format(value) : std::to_string(value);
}

}  // namespace

std::vector<RecordHint> find_records_of(
    AppliedRecords& records, std::span<const std::pair<ClaimKeyView, std::size_t>> keys,
    std::size_t candidates) {
  std::vector<RecordHint> hints(candidates);
  const std::uint64_t revision = records.revision();
  auto range = records.begin();
  for (const auto& [key, index] : keys) {
    while (range != records.end() && range->first.process_id < key.process_id)
      ++range;
    // The id's records, of this instance or of earlier ones that used the id.
    std::optional<AppliedRecords::iterator> own = records.end();
    for (auto it = range; it != records.end() && it->first.process_id == key.process_id; ++it) {
      if (!same_process_key(it->first, key)) {
        own.reset();
        break;
      }
      own = it;
    }
    hints[index] = {own, revision};
  }
  return hints;
}

void AppliedRecords::note_change() {
  static std::atomic<std::uint64_t> last{0};
  revision_ = last.fetch_add(1, std::memory_order_relaxed) + 1;
}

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

namespace {

// A property of one process, as the leaf writes it.
class PropertyLeafValue final : public LeafValue {
 public:
  PropertyLeafValue(ControlContext& context, const PropertyKind& kind,
                    platform::ProcessHandle& process)
      : context_(context), kind_(kind), process_(process) {}

  ControlResult<void> write(std::int64_t value) override {
    return kind_.write(context_.control, process_, static_cast<std::uint32_t>(value));
  }
  ControlResult<std::int64_t> read() override {
    auto value = kind_.read(context_.control, process_);
    if (!value) return err(value.error());
    return static_cast<std::int64_t>(*value);
  }
  std::string verification_failure(std::int64_t read, std::int64_t wanted) const override {
    return std::string(kind_.label) + " verification returned " + shown(read) + ", expected " +
           shown(wanted) + ".";
  }
  std::string compensation_failure(std::int64_t read, std::int64_t wanted) const override {
    return std::string(kind_.compensation_label) + " returned " + shown(read) + ", expected " +
           shown(wanted) + ".";
  }

 private:
  std::string shown(std::int64_t value) const {
    return quellmark::shown(kind_, static_cast<std::uint32_t>(value));
  }

  ControlContext& context_;
  const PropertyKind& kind_;
  platform::ProcessHandle& process_;
};

// Remembers what was last seen or written in place, for when a read fails.
class WatchedValue final : public LeafValue {
 public:
  WatchedValue(LeafValue& inner, std::int64_t start) : inner_(inner), believed_(start) {}

  ControlResult<void> write(std::int64_t value) override {
    auto written = inner_.write(value);
    if (written) believed_ = value;
    return written;
  }
  ControlResult<std::int64_t> read() override {
    auto value = inner_.read();
    if (value) believed_ = *value;
    return value;
  }
  std::string verification_failure(std::int64_t read, std::int64_t wanted) const override {
    return inner_.verification_failure(read, wanted);
  }
  std::string compensation_failure(std::int64_t read, std::int64_t wanted) const override {
    return inner_.compensation_failure(read, wanted);
  }
  std::int64_t believed() const { return believed_; }

 private:
  LeafValue& inner_;
  std::int64_t believed_;
};

}  // namespace

ControlResult<void> write_value_and_check(LeafValue& value, std::int64_t wanted) {
  if (auto written = value.write(wanted); !written) return written;
  auto got = value.read();
  if (!got) return err(got.error());
  if (*got != wanted) return err(ControlError::failed(value.compensation_failure(*got, wanted)));
  return {};
}

ControlResult<void> write_value_checked(ControlContext& context, const PropertyKind& kind,
                                        platform::ProcessHandle& process, std::uint32_t value) {
  PropertyLeafValue leaf(context, kind, process);
  return write_value_and_check(leaf, value);
}

Result<void, LeafWriteFailure> run_journaled_leaf(RecoveryClient& recovery, LeafValue& value,
                                                  BegunLeaf begun, std::int64_t prior,
                                                  std::int64_t next, LeafMode mode) {
  RecoveryIntent intent = std::move(begun.intent);
  const std::uint64_t id = intent.id();
  WatchedValue watched(value, prior);
  auto put_prior_back = [&] { return write_value_and_check(watched, prior); };
  // Asked after a failed compensation: reading again tells, else what the calls reported.
  auto prior_in_place = [&] {
    auto got = watched.read();
    return (got ? *got : watched.believed()) == prior;
  };
  // A refused commit leaves the intent begun at the watchdog, where it must not stay: it is
  // either taken back (`keep` false) or committed once more.
  auto settle_refused = [&](bool keep) -> Result<void> {
    if (!begun.entry) return fail("Nothing was journaled.");
    auto reopened = reopen_refused_intent(recovery, id, *begun.entry);
    if (!reopened) return Err<Failure>{reopened.error()};
    if (keep) return commit_recovery_intent(std::move(*reopened));
    RecoveryIntent dropped = std::move(*reopened);  // cancels it
    return {};
  };
  auto change_may_remain = [](ControlError error) {
    LeafWriteFailure failure{std::move(error)};
    failure.change_may_remain = true;
    return err(std::move(failure));
  };

  auto compensate = [&](ControlError error) -> Result<void, LeafWriteFailure> {
    // A process or thread that ended took the change with it: there is nothing to put back and
    // nothing for the watchdog to undo.
    if (error.exited()) {
      RecoveryIntent dropped = std::move(intent);
      return err(LeafWriteFailure{std::move(error)});
    }
    auto back = put_prior_back();
    if (back || back.error().exited()) {
      RecoveryIntent dropped = std::move(intent);  // cancels the entry
      if (!back) return err(LeafWriteFailure{ControlError::process_exited()});
      return err(LeafWriteFailure{std::move(error)});
    }
    if (mode == LeafMode::Restore) {
      // The entry of the change being undone still describes whatever is in place; committing
      // this one would merge it away.
      RecoveryIntent dropped = std::move(intent);
      return change_may_remain(combine_compensation_failure(error, back.error(), {}));
    }
    if (mode == LeafMode::OverEarlierChange && prior_in_place()) {
      // Nothing changed: the earlier change stays, journaled as it was.
      RecoveryIntent dropped = std::move(intent);
      return err(LeafWriteFailure{combine_compensation_failure(error, back.error(), {})});
    }
    // The change may still be in place: keep it journaled so the watchdog undoes it.
    auto committed = commit_recovery_intent(std::move(intent));
    if (!committed && settle_refused(true)) committed = {};
    std::optional<ControlError> commit_failure;
    if (!committed) commit_failure = journal_error(committed.error());
    return change_may_remain(combine_compensation_failure(error, back.error(), commit_failure));
  };

  if (auto written = watched.write(next); !written) return compensate(written.error());
  auto got = watched.read();
  if (!got) return compensate(got.error());
  if (*got != next) {
    return compensate(ControlError::failed(value.verification_failure(*got, next)));
  }

  auto committed = commit_recovery_intent(std::move(intent));
  if (committed) return {};
  ControlError failure = journal_commit_error(committed.error());
  if (mode == LeafMode::Restore) {
    LeafWriteFailure kept{std::move(failure)};
    kept.withdraw_journal_entry = true;
    kept.written_but_uncommitted = true;
    return err(std::move(kept));
  }
  auto back = put_prior_back();
  if (!back) failure = combine_compensation_failure(failure, back.error(), {});
  if (back || prior_in_place()) {
    if (mode == LeafMode::FirstChange) {
      // Nothing of the program's is in place: the caller withdraws the whole key.
      LeafWriteFailure withdrawn{std::move(failure)};
      withdrawn.withdraw_journal_entry = true;
      return err(std::move(withdrawn));
    }
    // The earlier change is in place again and its entry stays; only this intent goes.
    if (auto settled = settle_refused(false); !settled)
      failure = with_relinquish_failure(failure, settled.error());
    return err(LeafWriteFailure{std::move(failure)});
  }
  // The new value may still be in place: journal it after all.
  (void)settle_refused(true);
  return change_may_remain(std::move(failure));
}

Result<void, LeafWriteFailure> apply_value_verified(ControlContext& context,
                                                    const PropertyKind& kind,
                                                    platform::ProcessHandle& process,
                                                    std::uint32_t prior, std::uint32_t next,
                                                    LeafMode mode) {
  const ProcessValue prior_value = kind.journal_value(prior);
  const ProcessValue next_value = kind.journal_value(next);
  std::optional<ProcessIdentity> identity;
  auto read_identity = [&]() -> Result<ProcessIdentity> {
    auto read = read_process_identity(context.processes, process);
    if (read) identity = *read;
    return read;
  };
  auto intent =
      begin_process_recovery_intent(context.recovery, read_identity, prior_value, next_value);
  if (!intent) return err(LeafWriteFailure{journal_error(intent.error())});
  BegunLeaf begun{std::move(*intent), std::nullopt};
  if (identity) {
    begun.entry = RecoveryEntry{RecoveryEntry::Process{*identity, prior_value, next_value}};
  }
  PropertyLeafValue value(context, kind, process);
  return run_journaled_leaf(context.recovery, value, std::move(begun), prior, next, mode);
}

Result<void, LeafWriteFailure> apply_value_verified(ControlContext& context,
                                                    const PropertyKind& kind,
                                                    platform::ProcessHandle& process,
                                                    std::uint32_t prior, std::uint32_t next,
                                                    bool keep_on_commit_failure) {
  return apply_value_verified(context, kind, process, prior, next,
                              keep_on_commit_failure ? LeafMode::Restore : LeafMode::FirstChange);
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

  auto leaf =
      apply_value_verified(context, kind, handle, *current, record.original, LeafMode::Restore);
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
    return err(with_relinquish_failure(failure.error, forgotten.error()));
  }
  return err(std::move(failure.error));
}

ControlResult<ApplyOutcome> apply_value(ControlContext& context, const PropertyKind& kind,
                                        PropertyControlState& state, const ValueRequest& request,
                                        bool allow_other_session) {
  auto opened = open_verified_process(context, request.target, allow_other_session,
                                      AccessProfile::PropertyWrite, request.hints.observed);
  if (!opened) return err(opened.error());
  platform::ProcessHandle& handle = *opened->handle;
  std::optional<ProcessClaimKey> computed;
  const ProcessClaimKey& key =
      request.hints.key ? *request.hints.key : computed.emplace(process_claim_key(request.target));

  auto purged = purge_stale(context, kind, state, key, request.hints.record);
  if (!purged) return err(purged.error());
  // The record is changed in place, and only where the outcome is certain: every early return
  // leaves it as it was.
  auto found = *purged;
  auto current = kind.read(context.control, handle);
  if (!current) return err(current.error());

  if (found != state.records.end() && *current != found->second.written) {
    // Someone else changed the value since our write: their value is the process's own now.
    auto forgotten = forget_value(context, kind, found->first);
    if (!forgotten) return err(journal_error(forgotten.error()));
    state.pending_releases.erase(found->first);
    state.records.erase(found);
    found = state.records.end();
  }
  const bool held = found != state.records.end();

  const std::uint32_t wanted = request.wanted;
  const std::uint32_t own = held ? found->second.original : *current;

  if (kind.satisfied(request.mode, own, wanted)) {
    if (!held) return ApplyOutcome::NotNeeded;
    auto restored = restore_value(context, kind, state.records, found->first);
    if (!restored) return err(restored.error());
    state.pending_releases.erase(found->first);
    state.records.erase(found);
    return ApplyOutcome::NotNeeded;
  }

  if (*current == wanted) {
    if (!held) return ApplyOutcome::AlreadySet;
    AppliedValueRecord& record = found->second;
    record.written = wanted;
    const bool keep_owner =
        request.owner == ControlOwner::ProcessList && record.owner != ControlOwner::ProcessList;
    if (!keep_owner) {
      if (record.owner != request.owner) state.records.note_change();
      record.owner = request.owner;
      state.pending_releases.erase(found->first);
    }
    return ApplyOutcome::AlreadySet;
  }

  const std::uint64_t sequence = take_sequence(state.next_sequence);
  const AppliedValueRecord written{sequence, own, wanted, request.owner};
  // The record of the change: over the earlier one, or filed under a key made from the target.
  auto file_record = [&] {
    if (found != state.records.end()) {
      found->second = written;
      state.records.note_change();
    } else {
      OpenedProcessKey record_key = opened_key_of(request.target, opened->session_id);
      // The claim's key text, when it is the same, so that the two compare by identity.
      if (record_key.path_key == key.path_key) record_key.path_key = key.path_key;
      found = state.records.emplace(std::move(record_key), written).first;
    }
  };
  auto leaf = apply_value_verified(context, kind, handle, *current, wanted,
                                   held ? LeafMode::OverEarlierChange : LeafMode::FirstChange);
  if (leaf) {
    file_record();
    state.pending_releases.erase(found->first);
    return ApplyOutcome::Applied;
  }
  LeafWriteFailure failure = std::move(leaf).error();
  if (failure.error.exited() && found != state.records.end()) {
    // The earlier change ended with the process: its record and entry go now, not at release.
    auto forgotten = forget_value(context, kind, found->first);
    if (!forgotten) return err(journal_error(forgotten.error()));
    state.pending_releases.erase(found->first);
    state.records.erase(found);
    return err(std::move(failure.error));
  }
  if (failure.withdraw_journal_entry) {
    auto forgotten = forget_process_recovery(context.recovery, request.target.process_id,
                                             request.target.creation_time, kind.journal_value(0));
    if (!forgotten) {
      failure.error = with_relinquish_failure(failure.error, forgotten.error());
      failure.change_may_remain = true;
    }
  }
  if (failure.change_may_remain) file_record();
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
                                      PropertyControlState& state, ClaimKeySet wanted,
                                      ControlClock::time_point now) {
  std::vector<RestoreItem> items;
  ClaimKeySet::OrderedProbe still_wanted(wanted);
  for (const auto& [key, record] : state.records) {
    if (record.owner == ControlOwner::ProcessList) continue;
    if (!still_wanted.contains(key)) items.emplace_back(record.sequence, key);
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
