/*
 * Limits processes to chosen processors in one of two forms, a hard affinity mask or default CPU
 * Sets, and puts their own values back later. AffinityForm and CpuSetsForm supply each form's
 * reads, writes and record map, and the templates below them hold the logic both share. An apply
 * opens the process, restores the other form if it has a record, and then writes through
 * verified_write, which journals, writes, reads back and commits. The records in
 * CpuAllocationState keep the original and the written value, and a restore writes the original
 * only while the written value is still in place. Claims are withdrawn by
 * submit_cpu_allocation_claims, which queues a process that has another winner and restores one
 * that has none.
 */
#include "control/cpu_allocation_control.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "control/cpu_allocation_queries.h"
#include "recovery/recovery_client.h"

namespace quellmark {

namespace {

using platform::ProcessHandle;

// The code a malformed inventory record is reported with.
constexpr std::uint32_t kInvalidData = 13;

// "{} failed with Windows error {}."; the inventory is the machine's, not a process's, so every
// code of its calls is a plain failure.
ControlError windows_failure(std::string_view source, std::uint32_t code) {
  return ControlError::failed(std::string(source) + " failed with Windows error " +
                              std::to_string(code) + ".");
}

ControlError cpu_allocation_error(std::string_view call, const platform::OsError& error) {
  if (error.kind == platform::OsErrorKind::AccessDenied)
    return ControlError::access_denied("Windows denied CPU allocation access during " +
                                       std::string(call) + ".");
  if (error.kind == platform::OsErrorKind::ProcessGone) return ControlError::process_exited();
  return windows_failure(call, error.code);
}

// The result is Failed whatever kinds the two errors had, so callers that branch on the kind see a
// plain failure.
ControlError previous_state_error(const ControlError& failure, const ControlError& rollback) {
  return ControlError::failed(
      failure.text() + " Previous CPU allocation state could not be restored: " + rollback.text() +
      ".");
}

// What the shared leaf and restore logic needs of one form.
struct AffinityForm {
  using Value = std::uint64_t;
  using Record = AffinityRecord;
  static constexpr std::string_view label = kAffinityLabel;
  static ProcessValue journal(const Value& v) { return {ProcessValue::Affinity{v}}; }
  static ControlResult<Value> read(ControlContext& context, ProcessHandle& process) {
    auto masks = get_process_affinity_mask(context.control, process);
    if (!masks) return err(masks.error());
    // The form's value is the process mask alone. The system mask that comes with it is used in
    // apply_cpu_allocation, to cut the requested mask down.
    return masks->process;
  }
  static ControlResult<void> write(ControlContext& context, ProcessHandle& process,
                                   const Value& v) {
    return set_process_affinity_mask(context.control, process, v);
  }
  static std::string show(const Value& v) { return format_affinity_mask(v); }
  static Value& original(Record& r) { return r.original_mask; }
  static Value& written(Record& r) { return r.written_mask; }
  static std::map<OpenedProcessKey, Record>& records(CpuAllocationState& s) {
    return s.affinity_records;
  }
  static std::vector<OpenedProcessKey> others(const std::map<OpenedProcessKey, Record>& records,
                                              const OpenedProcessKey& key) {
    return next_other_affinity_target(records, key);
  }
};

struct CpuSetsForm {
  using Value = CpuSetIds;
  using Record = CpuSetsRecord;
  static constexpr std::string_view label = kCpuSetsLabel;
  static ProcessValue journal(const Value& v) { return {ProcessValue::CpuSets{v}}; }
  static ControlResult<Value> read(ControlContext& context, ProcessHandle& process) {
    // The ids read here and those built by CpuSetInventory::ids_of both pass through
    // normalized_cpu_set_ids, so the == comparisons in the shared code compare lists of one shape.
    // Ids from another source need the same step first.
    return get_process_default_cpu_sets(context.control, process);
  }
  static ControlResult<void> write(ControlContext& context, ProcessHandle& process,
                                   const Value& v) {
    return set_process_default_cpu_sets(context.control, process, v);
  }
  static std::string show(const Value& v) { return format_cpu_set_ids(v); }
  static Value& original(Record& r) { return r.original_cpu_sets; }
  static Value& written(Record& r) { return r.written_cpu_sets; }
  static std::map<OpenedProcessKey, Record>& records(CpuAllocationState& s) {
    return s.cpu_set_records;
  }
  static std::vector<OpenedProcessKey> others(const std::map<OpenedProcessKey, Record>& records,
                                              const OpenedProcessKey& key) {
    return next_other_cpu_set_target(records, key);
  }
};

template <class Form>
Result<void> forget_form(ControlContext& context, std::uint32_t pid, std::uint64_t creation) {
  // The value passed is a default one, mask 0 or an empty list; what tells the two forms apart
  // here is the ProcessValue alternative it is wrapped in.
  return forget_process_recovery(context.recovery, pid, creation,
                                 Form::journal(typename Form::Value{}));
}

template <class Form>
Result<void> forget_form(ControlContext& context, const OpenedProcessKey& key) {
  return forget_form<Form>(context, key.process_id, key.creation_time);
}

// One form's value on one process, with what the calls last reported in place: a write that
// succeeded put its value there, a read that succeeded saw what is there. When a read fails after
// a failed write or undo, that is all the program knows of the process.
template <class Form>
class WatchedValue {
 public:
  using Value = typename Form::Value;
  WatchedValue(ControlContext& context, ProcessHandle& process, Value start)
      : context_(context), process_(process), believed_(std::move(start)) {}

  ControlResult<void> write(const Value& value) {
    auto written = Form::write(context_, process_, value);
    if (written) believed_ = value;
    return written;
  }
  ControlResult<Value> read() {
    auto read = Form::read(context_, process_);
    if (read) believed_ = *read;
    return read;
  }
  // Read again; when that fails too, what the calls reported.
  bool holds(const Value& value) {
    auto now = read();
    // Example with prior 0xff and next 0xf: if the write of 0xf went through, the write back
    // failed and reads fail, believed_ is 0xf and holds(0xff) is false. If the write of 0xf itself
    // failed, believed_ is still the starting 0xff and the answer is true.
    return (now ? *now : believed_) == value;
  }

  // Writes a value and reads it back: the compensation of a failed write.
  ControlResult<void> write_checked(const Value& value) {
    if (auto written = write(value); !written) return err(written.error());
    auto got = read();
    if (!got) return err(got.error());
    // A write that reported success can still leave another value, so it counts as compensated
    // only when the value read back is equal. The read has already stored what it saw in
    // believed_, which a later holds() falls back on.
    if (*got != value) {
      return err(ControlError::failed(std::string(Form::label) + " compensation returned " +
                                      Form::show(*got) + ", expected " + Form::show(value) + "."));
    }
    return {};
  }

 private:
  ControlContext& context_;
  ProcessHandle& process_;
  Value believed_;
};

// Changes one value in a fixed order: begin the journal intent, write, read back, commit. `prior`
// must be the value now in place, because it is what the journal entry names, what a compensation
// writes back and what WatchedValue first believes. Success means that `next` was read back and
// the commit was confirmed. On failure the flags of LeafWriteFailure tell the caller what is left:
// change_may_remain asks for a record of the change, withdraw_journal_entry asks for the journal
// to be cleaned up, and written_but_uncommitted says the new value is in place.
template <class Form>
Result<void, LeafWriteFailure> verified_write(ControlContext& context, ProcessHandle& process,
                                              const typename Form::Value& prior,
                                              const typename Form::Value& next, LeafWrite mode) {
  auto intent = begin_process_recovery_intent(context.recovery,
                                              process_identity_reader(context.processes, process),
                                              Form::journal(prior), Form::journal(next));
  // The process has not been touched yet, so there is nothing to compensate.
  if (!intent) return err(LeafWriteFailure{journal_error(intent.error())});
  WatchedValue<Form> value(context, process, prior);

  // May run once at most, since each path moves *intent away: either into a local that ends
  // uncommitted with its branch, or into the commit. Callers therefore return its result straight
  // away.
  auto compensate = [&](ControlError error) -> Result<void, LeafWriteFailure> {
    // A process that ended took the change with it: nothing to put back or to keep journaled.
    if (error.exited()) {
      RecoveryIntent cancelled = std::move(*intent);
      return err(LeafWriteFailure{std::move(error)});
    }
    auto back = value.write_checked(prior);
    // Either `prior` was read back or the process ended during the attempt. In both cases no
    // change is left behind, so no flag is set; the first case reports the original error and the
    // second the exit.
    if (back || back.error().exited()) {
      RecoveryIntent cancelled = std::move(*intent);
      if (!back) return err(LeafWriteFailure{ControlError::process_exited()});
      return err(LeafWriteFailure{std::move(error)});
    }
    // No commit has been tried at this point, hence the nullopt. The last path tries one and
    // builds the text again with its outcome.
    LeafWriteFailure failure{combine_compensation_failure(error, back.error(), std::nullopt)};
    if (mode == LeafWrite::Restore) {
      // Committing the way back would merge the live entry away while the change may remain.
      RecoveryIntent cancelled = std::move(*intent);
      failure.change_may_remain = true;
      return err(std::move(failure));
    }
    if (mode == LeafWrite::ApplyOverRecord && value.holds(prior)) {
      // The earlier entry ends at `prior`: while that is in place, as far as the process or the
      // calls tell, it is the entry to keep, and the record with it.
      RecoveryIntent cancelled = std::move(*intent);
      return err(std::move(failure));
    }
    // The change may still be in place: keep it journaled so the watchdog undoes it.
    auto committed = commit_recovery_intent(std::move(*intent));
    std::optional<ControlError> commit_error;
    if (!committed) commit_error = journal_error(committed.error());
    failure.error = combine_compensation_failure(error, back.error(), commit_error);
    // Set whether or not the commit went through. write_form stores the new record on this flag,
    // so the original value stays known and a later restore can still write it.
    failure.change_may_remain = true;
    return err(std::move(failure));
  };

  auto written = value.write(next);
  if (!written) return compensate(written.error());
  auto read = value.read();
  if (!read) return compensate(read.error());
  // Windows may accept a value and hold another. With 0xf asked for and 0x7 read back, the error
  // says "verification returned 0x7, expected 0xf." after the label, and `prior` is written back.
  if (*read != next) {
    return compensate(ControlError::failed(std::string(Form::label) + " verification returned " +
                                           Form::show(*read) + ", expected " + Form::show(next) +
                                           "."));
  }

  // Taken before the commit, which moves the intent away; the withdrawals below need the id after
  // that.
  const std::uint64_t id = intent->id();
  auto committed = commit_recovery_intent(std::move(*intent));
  if (committed) return {};
  ControlError commit_failure = journal_commit_error(committed.error());
  if (mode == LeafWrite::Restore) {
    // The original is back: a pending intent left at the watchdog would only stop later walks.
    (void)withdraw_recovery_intent(context.recovery, id);
    LeafWriteFailure failure{std::move(commit_failure)};
    failure.withdraw_journal_entry = true;
    // Tells restore_with_handle that the original is in place and verified, so that forgetting the
    // journal entry is all that remains.
    failure.written_but_uncommitted = true;
    return err(std::move(failure));
  }
  // A change the journal did not confirm is not left in place when applying: the process gets
  // `prior` back even though the write itself was verified.
  auto back = value.write_checked(prior);
  if (!back) commit_failure = combine_compensation_failure(commit_failure, back.error(), {});
  // holds() also covers a compensation whose write succeeded but whose read back failed: believed_
  // is `prior` by then, so a second failed read still counts as restored. A read that shows
  // another value does not.
  if (back || value.holds(prior)) {
    // Only this intent goes; an earlier committed change of the key stays journaled.
    (void)withdraw_recovery_intent(context.recovery, id);
    LeafWriteFailure failure{std::move(commit_failure)};
    failure.withdraw_journal_entry = true;
    return err(std::move(failure));
  }
  LeafWriteFailure failure{std::move(commit_failure)};
  failure.change_may_remain = true;
  return err(std::move(failure));
}

// Writes a record's original value back and returns true when that was done, false when there was
// nothing to write. The record stays in the map in all cases, so a caller erases it after either
// success; after an error it is still there for another try. No record for the key is a plain
// false.
template <class Form>
ControlResult<bool> restore_with_handle(ControlContext& context,
                                        std::map<OpenedProcessKey, typename Form::Record>& records,
                                        const OpenedProcessKey& key, ProcessHandle& process) {
  auto found = records.find(key);
  if (found == records.end()) return false;
  typename Form::Record& record = found->second;
  auto current = Form::read(context, process);
  if (!current) return err(current.error());
  // Example: original 0xff, written 0xf. If 0x3 is read now, another program chose it, so it stays
  // and only the journal entry goes. Equal written and original values also mark a record whose
  // value was put back earlier but whose journal entry could not be forgotten.
  if (*current != Form::written(record) || Form::written(record) == Form::original(record)) {
    // Someone else changed it, or it is the original already: nothing to write back.
    auto forgotten = forget_form<Form>(context, key);
    // The record outlives a failed forget, so the next call comes back to this branch and tries
    // again.
    if (!forgotten) return err(journal_error(forgotten.error()));
    return false;
  }
  auto leaf =
      verified_write<Form>(context, process, *current, Form::original(record), LeafWrite::Restore);
  if (leaf) return true;
  LeafWriteFailure failure = std::move(leaf).error();
  if (failure.error.exited()) return err(ControlError::process_exited());
  {
    // The failure may come from a process that ended meanwhile, so it is opened once more just to
    // find out. An exit replaces the error; another open failure is ignored and the first error is
    // reported. The extra handle goes at the end of the block.
    auto again = open_process_for_control(context, process_target_from_opened(key), true,
                                          AccessProfile::PropertyWrite);
    if (!again && again.error().exited()) return err(ControlError::process_exited());
  }
  // The original is back and verified, with the commit alone unconfirmed. Forgetting the entry
  // therefore completes the restore and counts as success.
  if (failure.written_but_uncommitted) {
    auto forgotten = forget_form<Form>(context, key);
    if (forgotten) return true;
    // Makes the next call skip the write and only forget the entry. With original 0xff and written
    // 0xf, written becomes 0xff, and then the check at the top holds whatever value is read.
    Form::written(record) = Form::original(record);
    return err(with_relinquish_failure(failure.error, forgotten.error()));
  }
  return err(std::move(failure.error));
}

template <class Form>
ControlResult<bool> restore_reopened(ControlContext& context,
                                     std::map<OpenedProcessKey, typename Form::Record>& records,
                                     const OpenedProcessKey& key) {
  // Without a record the process is not opened at all.
  if (!records.count(key)) return false;
  auto opened = open_process_for_control(context, process_target_from_opened(key), true,
                                         AccessProfile::PropertyWrite);
  if (!opened) return err(opened.error());
  return restore_with_handle<Form>(context, records, key, *opened->handle);
}

// Puts a switched-away record and its value back.
template <class Form>
std::optional<ControlError> reinstate(ControlContext& context, CpuAllocationState& state,
                                      typename Form::Record record, const OpenedProcessKey& key,
                                      ProcessHandle& process) {
  auto current = Form::read(context, process);
  if (!current) return current.error();
  std::optional<ControlError> failure;
  // With the written value already in place, the record goes back without a write or a journal
  // entry.
  if (*current != Form::written(record)) {
    // The restore closed the record's journal chain: this is a fresh change.
    auto leaf =
        verified_write<Form>(context, process, *current, Form::written(record), LeafWrite::Apply);
    if (!leaf) {
      LeafWriteFailure f = std::move(leaf).error();
      // The value was put back but the commit was not confirmed, so the journal entry is withdrawn
      // too. A failure of that is added to the error text instead of replacing it.
      if (f.withdraw_journal_entry) {
        auto forgotten = forget_form<Form>(context, key);
        if (!forgotten) f.error = with_relinquish_failure(f.error, forgotten.error());
      }
      failure = std::move(f.error);
    }
  }
  // Stored even when the write failed: the record keeps the original value, and a later restore
  // compares what it finds with the written value before it touches the process.
  Form::records(state)[key] = std::move(record);
  return failure;
}

// Drops the records of the instances that Form::others returns for this key, without writing to
// those processes. The journal entry goes first, so a failed forget stops here with its record
// still in the map and the apply ends before any write. The keys come as a separate vector, so
// erasing does not disturb the loop.
template <class Form>
ControlResult<void> purge_other_instances(ControlContext& context, CpuAllocationState& state,
                                          const OpenedProcessKey& key) {
  auto& records = Form::records(state);
  for (const OpenedProcessKey& other : Form::others(records, key)) {
    auto forgotten = forget_form<Form>(context, other);
    if (!forgotten) return err(journal_error(forgotten.error()));
    records.erase(other);
  }
  return {};
}

// The steady case of steps 5 to 7: the record's value is still in place and is the one wanted,
// so the record takes the request's owner where it stands. None in every other case, which
// write_form handles.
template <class Form>
std::optional<CpuAllocationOutcome> kept_in_place(CpuAllocationState& state,
                                                  const CpuAllocationRequest& request,
                                                  const OpenedProcessKey& key,
                                                  const typename Form::Value& current,
                                                  const typename Form::Value& wanted) {
  auto& records = Form::records(state);
  auto found = records.find(key);
  if (found == records.end() || current != Form::written(found->second) || current != wanted)
    return std::nullopt;
  // Only the owner changes. The original, the written value and the sequence stay, and neither the
  // process nor the journal is touched.
  found->second.owner = request.owner;
  return CpuAllocationOutcome::AlreadySet;
}

// Steps 5 to 7 of both forms: from the value read to the verified write and its record.
template <class Form>
Result<CpuAllocationOutcome, CpuAllocationError> write_form(
    ControlContext& context, CpuAllocationState& state, const CpuAllocationRequest& request,
    const OpenedProcessKey& key, ProcessHandle& process, const typename Form::Value& current,
    const typename Form::Value& wanted, const SwitchedAwayRecord& switched,
    std::optional<typename Form::Record> record) {
  // The record arrives already taken out of its map, so each path that still needs it has to store
  // it again; a path that stores nothing ends its tracking.
  auto& records = Form::records(state);
  // Failures leave through here so that the other form's record, restored just before by
  // switch_away, is put back with its value. With nothing switched away the error passes through
  // unchanged.
  auto rolled_back = [&](ControlError error) -> Result<CpuAllocationOutcome, CpuAllocationError> {
    return err(CpuAllocationError{
        roll_back_cpu_allocation_switch(context, state, std::move(error), switched, key, process)});
  };
  if (record && current != Form::written(*record)) {
    // Someone else changed it since our write: their value is the process's own now.
    auto forgotten = forget_form<Form>(context, key);
    if (!forgotten) {
      // The journal still has the entry, so the record returns to the map and a later pass can
      // forget both.
      records[key] = std::move(*record);
      return rolled_back(journal_error(forgotten.error()));
    }
    record.reset();
  }
  // Keeps the first original across repeated applies. A process at 0xff limited to 0xf and then to
  // 0x3 still has 0xff as its original, so a restore skips the intermediate 0xf. Had another
  // program set 0xf0 in between, the record would be gone by now and 0xf0 would be the original.
  const typename Form::Value original = record ? Form::original(*record) : current;

  // Without a record the process has the wanted value of its own accord. No record is made, so a
  // later restore leaves that value alone.
  if (current == wanted) {
    if (record) {
      Form::written(*record) = current;
      record->owner = request.owner;
      records[key] = std::move(*record);
    }
    return CpuAllocationOutcome::AlreadySet;
  }

  // Taken before the write, so a failed apply can leave a gap in the numbers. Their order alone
  // matters, when restore_all_cpu_allocations sorts by them.
  const std::uint64_t sequence = take_sequence(state.next_sequence);
  // The mode matters when the write and its compensation both fail: over a record, the older
  // journal entry is kept for as long as the value it describes seems to be in place.
  auto leaf = verified_write<Form>(context, process, current, wanted,
                                   record ? LeafWrite::ApplyOverRecord : LeafWrite::Apply);
  typename Form::Record applied{};
  Form::original(applied) = original;
  Form::written(applied) = wanted;
  applied.sequence = sequence;
  applied.owner = request.owner;
  if (leaf) {
    records[key] = std::move(applied);
    return CpuAllocationOutcome::Applied;
  }
  LeafWriteFailure failure = std::move(leaf).error();
  // An earlier record's committed entry still describes the value in place: only the failed
  // intent goes, never that entry.
  if (failure.withdraw_journal_entry && !record) {
    auto forgotten = forget_form<Form>(context, key);
    if (!forgotten) {
      failure.error = with_relinquish_failure(failure.error, forgotten.error());
      // The change itself was undone, but its journal entry could not be removed. Storing the new
      // record keeps the process tracked, so that a later restore tries the forget again.
      failure.change_may_remain = true;
    }
  }
  // Picks the record that fits the process now. If the change may remain, the new record is stored
  // with the first original. If an earlier value is back in place, the earlier record returns.
  // With neither, the process is untracked. For a failed step from 0xf to 0x3 that was undone, the
  // stored record has written 0xf again.
  if (failure.change_may_remain) {
    records[key] = std::move(applied);
  } else if (record) {
    records[key] = std::move(*record);
  }
  return rolled_back(std::move(failure.error));
}

// Restores and removes the other form's record before this form is written; the record when it
// wrote the original back, which a failed write puts back.
template <class Other>
ControlResult<SwitchedAwayRecord> switch_away(ControlContext& context, CpuAllocationState& state,
                                              const OpenedProcessKey& key, ProcessHandle& process) {
  auto& records = Other::records(state);
  auto found = records.find(key);
  if (found == records.end()) return SwitchedAwayRecord{};
  auto restored = restore_with_handle<Other>(context, records, key, process);
  // The other form's record is still in its map, and this form has not been written, so the caller
  // can stop here without a rollback.
  if (!restored) return err(restored.error());
  found = records.find(key);
  SwitchedAwayRecord switched;
  // Copied only when the original was really written back. After a false result the process never
  // lost a value of ours in this call, so there is nothing for a rollback to put back, and the
  // record is simply erased.
  if (*restored) switched = found->second;
  records.erase(found);
  return switched;
}

// A mask of no usable processor: this form's record is written back, nothing new is written.
template <class Form>
Result<CpuAllocationOutcome, CpuAllocationError> clear_form(ControlContext& context,
                                                            CpuAllocationState& state,
                                                            const OpenedProcessKey& key,
                                                            ProcessHandle& process,
                                                            const SwitchedAwayRecord& switched) {
  auto& records = Form::records(state);
  // Nothing of this form was applied by us, so the process keeps its value and the request still
  // counts as cleared.
  if (!records.count(key)) return CpuAllocationOutcome::Cleared;
  // On failure the record stays in its map, and the other form is put back as well, so the process
  // returns to the allocation it had before the request.
  auto restored = restore_with_handle<Form>(context, records, key, process);
  if (!restored) {
    return err(CpuAllocationError{roll_back_cpu_allocation_switch(
        context, state, std::move(restored).error(), switched, key, process)});
  }
  records.erase(key);
  return CpuAllocationOutcome::Cleared;
}

template <class Record>
std::optional<Record> take_record(std::map<OpenedProcessKey, Record>& records,
                                  const OpenedProcessKey& key) {
  auto found = records.find(key);
  if (found == records.end()) return std::nullopt;
  Record record = std::move(found->second);
  records.erase(found);
  return record;
}

// The first record whose key names the claim key's instance.
template <class Record>
std::optional<OpenedProcessKey> record_of(const std::map<OpenedProcessKey, Record>& records,
                                          const ProcessClaimKey& key) {
  OpenedProcessKey first;
  first.process_id = key.process_id;
  first.creation_time = key.creation_time;
  first.path_key = key.path_key;
  auto found = records.find(first);
  if (found == records.end()) return std::nullopt;
  // Returns the stored key, not the one built for the lookup: it also has the name, which
  // failure_of puts into the report.
  return found->first;
}

CpuAllocationFailure failure_of(const OpenedProcessKey& key, std::string_view label,
                                ControlError error, ControlOwner owner) {
  return {std::move(error), key.name, std::string(label), key.process_id, owner};
}

template <class Form>
void drop_exited(ControlContext& context, CpuAllocationState& state, const OpenedProcessKey& key,
                 ControlOwner owner, CpuAllocationBatch& batch) {
  // The journal entry is forgotten before the record is erased. If that fails, the record stays
  // and the batch gets a failure, so a later pass finds the ended process again and repeats the
  // forget.
  auto forgotten = forget_form<Form>(context, key);
  if (!forgotten) {
    batch.failures.push_back(failure_of(key, Form::label, journal_error(forgotten.error()), owner));
    return;
  }
  Form::records(state).erase(key);
}

// Restores one form's record for the claim key and reports the result in the batch. The previous
// owner is listed in changed_owners only when a value was really written back; a restore that
// found nothing to write still erases the record. After a failure other than an exit, the record
// stays.
template <class Form>
void rearbitrate_form(ControlContext& context, CpuAllocationState& state,
                      const ProcessClaimKey& claim, CpuAllocationBatch& batch) {
  auto& records = Form::records(state);
  const auto key = record_of(records, claim);
  if (!key) return;
  const ControlOwner owner = records.at(*key).owner;
  auto restored = restore_reopened<Form>(context, records, *key);
  if (restored) {
    if (*restored) batch.changed_owners.push_back(owner);
    records.erase(*key);
  } else if (restored.error().exited()) {
    drop_exited<Form>(context, state, *key, owner, batch);
  } else {
    batch.failures.push_back(failure_of(*key, Form::label, restored.error(), owner));
  }
}

std::uint32_t read_u32(std::span<const std::uint8_t> bytes, std::size_t at) {
  std::uint32_t value = 0;
  // Copied bytewise because a record may start at an unaligned address. The caller must have
  // checked that four bytes exist from `at`.
  std::memcpy(&value, bytes.data() + at, sizeof value);
  return value;
}

std::uint16_t read_u16(std::span<const std::uint8_t> bytes, std::size_t at) {
  std::uint16_t value = 0;
  std::memcpy(&value, bytes.data() + at, sizeof value);
  return value;
}

}  // namespace

bool cpu_allocation_holds_work(const CpuAllocationState& state) {
  // An owner may be listed with an empty claim map, so the inner maps are checked instead of the
  // outer one.
  const bool claims = std::any_of(state.claims.begin(), state.claims.end(),
                                  [](const auto& owner) { return !owner.second.empty(); });
  return claims || !state.affinity_records.empty() || !state.cpu_set_records.empty() ||
         !state.pending.empty();
}

const CpuAllocationClaim* winning_cpu_allocation_claim(const CpuAllocationState& state,
                                                       const ProcessClaimKey& key) {
  return governing_cpu_allocation_claim(state.claims, key);
}

std::string format_affinity_mask(std::uint64_t mask) {
  char text[24];
  // Lowercase hex without padding: 240 gives "0xf0". The longest text, 18 characters for a full
  // 64-bit mask, fits the buffer with its terminator.
  std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(mask));
  return text;
}

std::string format_cpu_set_ids(const CpuSetIds& ids) {
  std::string text = "[";
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (i) text += ", ";
    text += std::to_string(ids[i]);
  }
  return text + "]";
}

ControlResult<platform::AffinityMasks> get_process_affinity_mask(platform::ProcessControl& control,
                                                                 ProcessHandle& process) {
  auto masks = control.affinity_masks(process);
  if (!masks) {
    return err(
        settle_ended(process, cpu_allocation_error("GetProcessAffinityMask", masks.error())));
  }
  return *masks;
}

ControlResult<void> set_process_affinity_mask(platform::ProcessControl& control,
                                              ProcessHandle& process, std::uint64_t mask) {
  auto done = control.set_affinity_mask(process, mask);
  if (!done) {
    return err(settle_ended(process, cpu_allocation_error("SetProcessAffinityMask", done.error())));
  }
  return {};
}

ControlResult<CpuSetIds> get_process_default_cpu_sets(platform::ProcessControl& control,
                                                      ProcessHandle& process) {
  auto ids = control.default_cpu_sets(process);
  if (!ids)
    return err(
        settle_ended(process, cpu_allocation_error("GetProcessDefaultCpuSets", ids.error())));
  return normalized_cpu_set_ids(std::move(*ids));
}

ControlResult<void> set_process_default_cpu_sets(platform::ProcessControl& control,
                                                 ProcessHandle& process, const CpuSetIds& ids) {
  auto done = control.set_default_cpu_sets(process, ids);
  if (!done) {
    return err(
        settle_ended(process, cpu_allocation_error("SetProcessDefaultCpuSets", done.error())));
  }
  return {};
}

// Walks records of varying length, each starting with its size and type, and collects the index
// and id of those with type 0. Other types are stepped over by their own size. Empty input gives
// an empty list, not an error, while one malformed record rejects the whole inventory.
ControlResult<std::vector<CpuSetEntry>> parse_cpu_set_information(
    std::span<const std::uint8_t> bytes) {
  const ControlError malformed = windows_failure("CPU Set inventory record", kInvalidData);
  std::vector<CpuSetEntry> entries;
  std::size_t offset = 0;
  while (bytes.size() - offset >= 8) {
    const std::uint32_t size = read_u32(bytes, offset);
    const std::uint32_t type = read_u32(bytes, offset + 4);
    // Keeps the walk inside the buffer and moving: a size of 0 would repeat the same record
    // forever, and one beyond the remaining bytes would make the unsigned subtraction in the loop
    // condition wrap.
    if (size < 8 || size > bytes.size() - offset) return err(malformed);
    if (type == 0) {
      // Checked before the fields are read, since the size test above guarantees just the first 8
      // bytes while id, group and index lie at offsets 8, 12 and 14.
      if (size < 32) return err(malformed);
      const std::uint32_t id = read_u32(bytes, offset + 8);
      const std::uint16_t group = read_u16(bytes, offset + 12);
      const std::uint8_t index = bytes[offset + 14];
      // Other groups and indices from 64 have no bit in a core mask.
      if (group == 0 && index <= 63) entries.push_back({index, id});
    }
    offset += size;
  }
  // The loop ends with fewer than 8 bytes left. Two records of 32 bytes in 64 end exactly at 64;
  // in 70 bytes, 6 are left over and the input is rejected.
  if (offset != bytes.size()) return err(malformed);
  return entries;
}

ControlResult<std::vector<CpuSetEntry>> read_cpu_set_inventory(platform::SystemInfo& system) {
  const auto bytes = system.system_cpu_set_information();
  if (!bytes) return err(windows_failure("GetSystemCpuSetInformation", bytes.error().code));
  return parse_cpu_set_information(*bytes);
}

const ControlResult<std::vector<CpuSetEntry>>& CpuSetInventory::load() {
  // An error is kept just like a list: while entries_ holds either, no new read is made. The
  // returned reference points into this object.
  if (!entries_) entries_ = read_cpu_set_inventory(*system_);
  return *entries_;
}

// Translates a core mask into CPU Set ids. With entries 0 to 256, 1 to 257 and 2 to 258, mask 0x5
// gives 256 and 258. The reference is to a buffer that the next call overwrites. Without a loaded
// inventory the list is empty, which apply_cpu_allocation would take as a request to clear, so
// load() has to succeed first.
const CpuSetIds& CpuSetInventory::ids_of(std::uint64_t mask) {
  ids_.clear();
  if (entries_ && *entries_) {
    for (const CpuSetEntry& entry : **entries_) {
      // The index is tested before the shift, because shifting a 64-bit value by 64 or more is
      // undefined.
      if (entry.logical_processor_index < 64 && (mask >> entry.logical_processor_index) & 1)
        ids_.push_back(entry.id);
    }
  }
  ids_ = normalized_cpu_set_ids(std::move(ids_));
  return ids_;
}

Result<void, LeafWriteFailure> apply_affinity_mask_verified(ControlContext& context,
                                                            ProcessHandle& process,
                                                            std::uint64_t prior, std::uint64_t next,
                                                            LeafWrite mode) {
  return verified_write<AffinityForm>(context, process, prior, next, mode);
}

Result<void, LeafWriteFailure> apply_default_cpu_sets_verified(ControlContext& context,
                                                               ProcessHandle& process,
                                                               const CpuSetIds& prior,
                                                               const CpuSetIds& next,
                                                               LeafWrite mode) {
  return verified_write<CpuSetsForm>(context, process, prior, next, mode);
}

ControlResult<bool> restore_affinity_record_with_handle(
    ControlContext& context, std::map<OpenedProcessKey, AffinityRecord>& records,
    const OpenedProcessKey& key, ProcessHandle& process) {
  return restore_with_handle<AffinityForm>(context, records, key, process);
}

ControlResult<bool> restore_cpu_sets_record_with_handle(
    ControlContext& context, std::map<OpenedProcessKey, CpuSetsRecord>& records,
    const OpenedProcessKey& key, ProcessHandle& process) {
  return restore_with_handle<CpuSetsForm>(context, records, key, process);
}

ControlResult<bool> restore_affinity_record(ControlContext& context,
                                            std::map<OpenedProcessKey, AffinityRecord>& records,
                                            const OpenedProcessKey& key) {
  return restore_reopened<AffinityForm>(context, records, key);
}

ControlResult<bool> restore_cpu_sets_record(ControlContext& context,
                                            std::map<OpenedProcessKey, CpuSetsRecord>& records,
                                            const OpenedProcessKey& key) {
  return restore_reopened<CpuSetsForm>(context, records, key);
}

// The variant's alternative tells which form had been switched away, and reinstate writes that
// form's value and record back. With neither alternative, or after a reinstatement that worked,
// the first failure is returned as it came.
ControlError roll_back_cpu_allocation_switch(ControlContext& context, CpuAllocationState& state,
                                             ControlError failure,
                                             const SwitchedAwayRecord& previous,
                                             const OpenedProcessKey& key, ProcessHandle& process) {
  std::optional<ControlError> rollback;
  if (const auto* affinity = std::get_if<AffinityRecord>(&previous)) {
    rollback = reinstate<AffinityForm>(context, state, *affinity, key, process);
  } else if (const auto* cpu_sets = std::get_if<CpuSetsRecord>(&previous)) {
    rollback = reinstate<CpuSetsForm>(context, state, *cpu_sets, key, process);
  }
  if (!rollback) return failure;
  // Nothing is left to put back on a process that is gone.
  if (failure.exited() || rollback->exited()) return ControlError::process_exited();
  return previous_state_error(failure, *rollback);
}

// Brings one process to the requested allocation. Whatever can fail without depending on the other
// form, such as opening, purging, and the mask read or inventory load, comes before switch_away,
// so that a failure there leaves the present limit alone. From the switch onwards, errors go
// through roll_back_cpu_allocation_switch. A request that leaves no processor or CPU Set is not
// written; it restores the process instead.
Result<CpuAllocationOutcome, CpuAllocationError> apply_cpu_allocation(
    ControlContext& context, CpuAllocationState& state, CpuSetInventory& inventory,
    const CpuAllocationRequest& request, bool allow_other_session, CpuAllocationApplyHints hints) {
  using Outcome = Result<CpuAllocationOutcome, CpuAllocationError>;
  auto failed = [](ControlError error) -> Outcome {
    return err(CpuAllocationError{std::move(error)});
  };

  auto opened = open_verified_process(context, request.target, allow_other_session,
                                      AccessProfile::PropertyWrite, hints.observed);
  if (!opened) return failed(std::move(opened).error());
  ProcessHandle& process = *opened->handle;
  // The records' key, made in a buffer kept for the next apply: a steady apply copies no text.
  OpenedProcessKey& key = state.apply_key;
  // The hint's path key is used only when process id and creation time both match the target,
  // since Windows reuses process ids and a key from another instance would file the record under
  // the wrong process.
  const bool key_given = hints.key && hints.key->process_id == request.target.process_id &&
                         hints.key->creation_time == request.target.creation_time;
  fill_opened_key(key, request.target, opened->session_id,
                  key_given ? &hints.key->path_key : nullptr);

  if (auto purged = purge_other_instances<AffinityForm>(context, state, key); !purged)
    return failed(purged.error());
  if (auto purged = purge_other_instances<CpuSetsForm>(context, state, key); !purged)
    return failed(purged.error());

  if (request.method == CpuAllocationMethod::ProcessorAffinityHard) {
    auto masks = get_process_affinity_mask(context.control, process);
    if (!masks) return failed(std::move(masks).error());
    auto switched = switch_away<CpuSetsForm>(context, state, key, process);
    if (!switched) return failed(std::move(switched).error());
    // A system mask of 0 says nothing: the mask stands as asked.
    const std::uint64_t wanted = masks->system == 0 ? request.mask : (request.mask & masks->system);
    // Example: a request of 0xff on a system mask of 0xf becomes 0xf and is written, while a
    // request of 0xf0 leaves 0 and clears the form.
    if (wanted == 0) return clear_form<AffinityForm>(context, state, key, process, *switched);
    if (auto held = kept_in_place<AffinityForm>(state, request, key, masks->process, wanted))
      return *held;
    // kept_in_place had to come first, because it looks for the record in the map and take_record
    // removes it from there.
    return write_form<AffinityForm>(context, state, request, key, process, masks->process, wanted,
                                    *switched, take_record(state.affinity_records, key));
  }

  const auto& entries = inventory.load();
  // Checked before the switch, so an inventory that cannot be read leaves an existing affinity
  // limit in force.
  if (!entries) return err(CpuAllocationError{entries.error(), true});
  // Refers to the inventory's own buffer and is used until the end of this function, so ids_of
  // must not be called again in between.
  const CpuSetIds& ids = inventory.ids_of(request.mask);
  auto switched = switch_away<AffinityForm>(context, state, key, process);
  if (!switched) return failed(std::move(switched).error());
  if (ids.empty()) return clear_form<CpuSetsForm>(context, state, key, process, *switched);
  // The record stays in its map while the value is read: a failed read leaves it there.
  auto current = get_process_default_cpu_sets(context.control, process);
  // The affinity form may already have been restored at this point, so this error has to be rolled
  // back, unlike a failed mask read in the branch above.
  if (!current) {
    return failed(roll_back_cpu_allocation_switch(context, state, std::move(current).error(),
                                                  *switched, key, process));
  }
  if (auto held = kept_in_place<CpuSetsForm>(state, request, key, *current, ids)) return *held;
  return write_form<CpuSetsForm>(context, state, request, key, process, *current, ids, *switched,
                                 take_record(state.cpu_set_records, key));
}

bool rearbitrate_cpu_allocation(ControlContext& context, CpuAllocationState& state,
                                const ProcessClaimKey& key, CpuAllocationBatch& batch) {
  // Both forms are tried even if the first one fails. The result is true when neither map has a
  // record for the key any more, which includes a key that had none; one remaining record makes it
  // false.
  rearbitrate_form<AffinityForm>(context, state, key, batch);
  rearbitrate_form<CpuSetsForm>(context, state, key, batch);
  return !record_of(state.affinity_records, key) && !record_of(state.cpu_set_records, key);
}

void drop_exited_affinity_record(ControlContext& context, CpuAllocationState& state,
                                 const OpenedProcessKey& key, ControlOwner owner,
                                 CpuAllocationBatch& batch) {
  drop_exited<AffinityForm>(context, state, key, owner, batch);
}

void drop_exited_cpu_sets_record(ControlContext& context, CpuAllocationState& state,
                                 const OpenedProcessKey& key, ControlOwner owner,
                                 CpuAllocationBatch& batch) {
  drop_exited<CpuSetsForm>(context, state, key, owner, batch);
}

// Withdraws the claims an owner has given up, as measured against `wanted`, and settles the
// processes this affects; it adds no claims. A process that another claim governs is queued in
// state.pending and not restored here. One without a winner is restored at once, and queued for
// another try if that fails.
CpuAllocationBatch submit_cpu_allocation_claims(ControlContext& context, CpuAllocationState& state,
                                                ControlOwner owner, const ClaimKeySet& wanted) {
  CpuAllocationBatch batch;
  // An owner outside the precedence list is turned away before the claims are touched.
  if (std::find(CPU_ALLOCATION_PRECEDENCE.begin(), CPU_ALLOCATION_PRECEDENCE.end(), owner) ==
      CPU_ALLOCATION_PRECEDENCE.end()) {
    batch.failures.push_back(
        {ControlError::failed("This owner cannot control CPU allocation policy."), "CPU allocation",
         "CPU allocation", 0, owner});
    return batch;
  }

  // Who governs each given-up process is decided before any claim goes.
  auto owned = state.claims.find(owner);
  const std::vector<ProcessClaimKey> stale =
      given_up_allocation_claims(owned == state.claims.end() ? nullptr : &owned->second, wanted);
  const std::set<ProcessClaimKey> stale_set(stale.begin(), stale.end());
  const std::vector<ProcessClaimKey> governed =
      next_stale_allocation_target(stale_set, state.claims, owner);
  std::set<ProcessClaimKey> revisit(governed.begin(), governed.end());
  if (owned != state.claims.end()) {
    for (const ProcessClaimKey& key : stale)
      owned->second.erase(key);
    // An owner without claims is dropped from the map. The iterator is invalid after this and is
    // not used again.
    if (owned->second.empty()) state.claims.erase(owned);
  }
  // Finds records this owner wrote although it no longer governs the process. That includes a
  // record whose restore failed in an earlier pass: its claim is gone, so the stale list cannot
  // name it. A process found in several ways is visited once, because revisit is a set.
  auto add_orphaned = [&](const auto& records) {
    for (const auto& [key, record] : records) {
      if (record.owner != owner) continue;
      const ProcessClaimKey claim = claim_key_of(key);
      const CpuAllocationClaim* winner = winning_cpu_allocation_claim(state, claim);
      if (!winner || winner->owner != owner) revisit.insert(claim);
    }
  };
  add_orphaned(state.affinity_records);
  add_orphaned(state.cpu_set_records);

  for (const ProcessClaimKey& key : revisit) {
    if (const CpuAllocationClaim* winner = winning_cpu_allocation_claim(state, key)) {
      // The runner switches the process to the new winner; no restore in between.
      auto pending = state.pending.find(key);
      // A queued entry is left alone if it already leads to the winner: by its kind, or by naming
      // the same method, owner and mask. Anything else is replaced, such as a RestoreAgain entry
      // from a time when no claim was left.
      const bool queued =
          pending != state.pending.end() &&
          (pending->second.kind == PendingCpuAllocationKind::ReapplyWinner ||
           pending->second.kind == PendingCpuAllocationKind::RetryAfterInventory ||
           (pending->second.method && *pending->second.method == winner->method &&
            pending->second.owner == winner->owner && pending->second.mask == winner->mask));
      if (!queued) state.pending[key] = PendingCpuAllocation{};
      continue;
    }
    // No claim is left, so the process gets its own value back now. Success also removes an older
    // queued entry, which would otherwise act on a process that is settled.
    if (rearbitrate_cpu_allocation(context, state, key, batch)) {
      state.pending.erase(key);
    } else {
      state.pending[key] =
          PendingCpuAllocation{PendingCpuAllocationKind::RestoreAgain, std::nullopt, 0, owner};
    }
  }
  return batch;
}

// Restores the tracked processes, newest change first, and joins the failures into one text. A
// record that could not be restored or forgotten stays in its map, so a second call tries it
// again.
Result<void> restore_all_cpu_allocations(ControlContext& context, CpuAllocationState& state) {
  // With claims and queued work gone first, no claim is left to win a process back after its
  // restore.
  state.claims.clear();
  state.pending.clear();
  struct Item {
    OpenedProcessKey key;
    std::uint64_t sequence;
    bool affinity;
    ControlOwner owner;
  };
  // The keys are copied out because the loop below erases from both maps. One list for both forms
  // allows a common order.
  std::vector<Item> items;
  for (const auto& [key, record] : state.affinity_records)
    items.push_back({key, record.sequence, true, record.owner});
  for (const auto& [key, record] : state.cpu_set_records)
    items.push_back({key, record.sequence, false, record.owner});
  // Both forms draw their numbers from the same counter, so they compare directly: affinity
  // records 3 and 5 and a CPU Sets record 7 are restored as 7, 5, 3.
  std::stable_sort(items.begin(), items.end(),
                   [](const Item& a, const Item& b) { return a.sequence > b.sequence; });

  CpuAllocationBatch batch;
  for (const Item& item : items) {
    auto restored = item.affinity
                        ? restore_affinity_record(context, state.affinity_records, item.key)
                        : restore_cpu_sets_record(context, state.cpu_set_records, item.key);
    const std::string_view label = item.affinity ? kAffinityLabel : kCpuSetsLabel;
    if (restored) {
      if (item.affinity) {
        state.affinity_records.erase(item.key);
      } else {
        state.cpu_set_records.erase(item.key);
      }
    } else if (restored.error().exited()) {
      // An exit is not a failure in itself, but drop_exited adds one to the batch when the journal
      // entry cannot be forgotten.
      if (item.affinity) {
        drop_exited<AffinityForm>(context, state, item.key, item.owner, batch);
      } else {
        drop_exited<CpuSetsForm>(context, state, item.key, item.owner, batch);
      }
    } else {
      batch.failures.push_back(failure_of(item.key, label, restored.error(), item.owner));
    }
  }
  if (batch.failures.empty()) return {};
  std::string text;
  for (const CpuAllocationFailure& failure : batch.failures) {
    if (!text.empty()) text += "; ";
    // Each part has the form "label name (1234): text", and the parts are joined by "; ".
    text += failure.label + " " + failure.name + " (" + std::to_string(failure.process_id) +
            "): " + failure.error.text();
  }
  return fail(std::move(text));
}

}  // namespace quellmark
