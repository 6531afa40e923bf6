#pragma once

// The pattern every single-value process property follows: per process instance a record of the
// value written and of the original before the first change; every write journaled first, read
// back and verified, compensated when it fails; restores latest write first; manual records
// survive the releases of the passes.

#include <chrono>
#include <initializer_list>
#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "control/attribute_calls.h"
#include "control/control_error.h"
#include "control/process_target.h"
#include "core/flat_map.h"
#include "recovery/journal_records.h"
#include "recovery/recovery_client.h"

namespace quellmark {

using ControlClock = std::chrono::steady_clock;

struct AppliedValueRecord {
  std::uint64_t sequence = 0;
  std::uint32_t original = 0;
  std::uint32_t written = 0;
  ControlOwner owner = ControlOwner::ProcessList;

  friend bool operator==(const AppliedValueRecord&, const AppliedValueRecord&) = default;
};

enum class BoundMode : std::uint8_t {
  Exact = 0,
  RaiseOnly = 1,
  LowerOnly = 2,
  // The priority class alone uses these.
  ExactUnlessHigh = 3,
  LowerOnlyUnlessHigh = 4,
  RaiseOnlyUnlessHigh = 5,
};

enum class ApplyOutcome : std::uint8_t {
  Applied = 0,
  AlreadySet = 1,
  NotNeeded = 2,
  Superseded = 3
};

struct LeafWriteFailure {
  ControlError error;
  bool change_may_remain = false;
  bool withdraw_journal_entry = false;
  bool written_but_uncommitted = false;
};

struct RestoreFailure {
  ControlError error;
  std::string process_name;
  std::string executable_path;
  std::uint32_t process_id = 0;
};

struct RestoreReport {
  std::vector<RestoreFailure> failures;
  std::uint64_t restored = 0;
};

// Searched with a ProcessClaimKey or a ClaimKeyView as well, so a pass's key finds its record
// without a copy. Every change that may add, remove or re-own a record takes a new revision,
// unique across all record maps (0: never changed, so empty or a copy of one never changed):
// what an owner holds is worked out again only after one. A change through an iterator calls
// note_change. An insert or erase may move the other records (FlatMap).
class AppliedRecords : public FlatMap<OpenedProcessKey, AppliedValueRecord, ProcessKeyLess> {
  using Base = FlatMap<OpenedProcessKey, AppliedValueRecord, ProcessKeyLess>;

 public:
  AppliedRecords() = default;
  AppliedRecords(const AppliedRecords&) = default;
  AppliedRecords(AppliedRecords&&) = default;
  AppliedRecords(std::initializer_list<value_type> items) : Base(items) { note_change(); }
  AppliedRecords& operator=(const AppliedRecords& other) {
    Base::operator=(other);
    note_change();
    return *this;
  }
  AppliedRecords& operator=(AppliedRecords&& other) {
    Base::operator=(std::move(other));
    note_change();
    other.note_change();
    return *this;
  }

  std::uint64_t revision() const { return revision_; }
  void note_change();

  template <class... Args>
  auto emplace(Args&&... args) {
    note_change();
    return Base::emplace(std::forward<Args>(args)...);
  }
  template <class... Args>
  auto try_emplace(Args&&... args) {
    note_change();
    return Base::try_emplace(std::forward<Args>(args)...);
  }
  template <class... Args>
  auto insert(Args&&... args) {
    note_change();
    return Base::insert(std::forward<Args>(args)...);
  }
  template <class... Args>
  auto erase(Args&&... args) {
    note_change();
    return Base::erase(std::forward<Args>(args)...);
  }
  template <class Key>
  mapped_type& operator[](Key&& key) {
    note_change();
    return Base::operator[](std::forward<Key>(key));
  }
  void clear() {
    note_change();
    Base::clear();
  }
  void swap(AppliedRecords& other) {
    Base::swap(other);
    note_change();
    other.note_change();
  }

 private:
  std::uint64_t revision_ = 0;
};

struct PropertyControlState {
  AppliedRecords records;
  std::uint64_t next_sequence = 1;
  std::set<OpenedProcessKey, ProcessKeyLess> pending_releases;
  std::optional<ControlClock::time_point> retry_at;
};

// What one property kind adds to the pattern.
struct PropertyKind {
  ProcessValue (*journal_value)(std::uint32_t value);
  ControlResult<std::uint32_t> (*read)(platform::ProcessControl&, platform::ProcessHandle&);
  ControlResult<void> (*write)(platform::ProcessControl&, platform::ProcessHandle&,
                               std::uint32_t value);
  // True when the process's own value already satisfies the wanted value under the mode.
  bool (*satisfied)(BoundMode mode, std::uint32_t own, std::uint32_t wanted);
  // "I/O Priority": "{label} verification returned {}, expected {}."
  std::string_view label;
  // "Compensation" or "Process Priority compensation": "{} returned {}, expected {}."
  std::string_view compensation_label;
  // How values appear in those texts; decimal when absent.
  std::string (*format)(std::uint32_t value) = nullptr;
};

// The bound rule of the I/O, GPU and memory priorities: every mode beyond 1 lowers only.
bool plain_bound_satisfied(BoundMode mode, std::uint32_t own, std::uint32_t wanted);

std::uint64_t take_sequence(std::uint64_t& next_sequence);

// What the journaled leaf knows about the value in place before it writes.
enum class LeafMode : std::uint8_t {
  // Nothing of the program's is in place: the prior value is the process's own.
  FirstChange,
  // The prior value is an earlier change of the program, journaled under the same key.
  OverEarlierChange,
  // Writing the original back over the program's change (keeps the value when only the commit
  // fails).
  Restore,
};

// The value one leaf changes: its write and read, and the texts that name it. Values widen to
// 64 bits so that process properties and thread priorities share the leaf.
class LeafValue {
 public:
  virtual ControlResult<void> write(std::int64_t value) = 0;
  virtual ControlResult<std::int64_t> read() = 0;
  virtual std::string verification_failure(std::int64_t read, std::int64_t wanted) const = 0;
  virtual std::string compensation_failure(std::int64_t read, std::int64_t wanted) const = 0;

 protected:
  ~LeafValue() = default;
};

// Writes a value and reads it back; a read-back that differs fails with the compensation text.
ControlResult<void> write_value_and_check(LeafValue& value, std::int64_t wanted);

// A begun intent with the entry it journaled; no entry when nothing needed journaling.
struct BegunLeaf {
  RecoveryIntent intent;
  std::optional<RecoveryEntry> entry;
};

// The journaled leaf write after a successful begin: write, read back, commit; compensation by
// writing the prior value back. The journal is left describing the value in place: a failed
// compensation is committed only where the new value may be there (never in a restore, whose
// change being undone is journaled already), and a commit the watchdog refused is settled,
// withdrawn or committed once more, so that no intent of the leaf stays begun there.
Result<void, LeafWriteFailure> run_journaled_leaf(RecoveryClient& recovery, LeafValue& value,
                                                  BegunLeaf begun, std::int64_t prior,
                                                  std::int64_t next, LeafMode mode);

// The journaled leaf write of a process property.
Result<void, LeafWriteFailure> apply_value_verified(ControlContext& context,
                                                    const PropertyKind& kind,
                                                    platform::ProcessHandle& process,
                                                    std::uint32_t prior, std::uint32_t next,
                                                    LeafMode mode);
// The same; keep_on_commit_failure is set by the restores only.
Result<void, LeafWriteFailure> apply_value_verified(ControlContext& context,
                                                    const PropertyKind& kind,
                                                    platform::ProcessHandle& process,
                                                    std::uint32_t prior, std::uint32_t next,
                                                    bool keep_on_commit_failure);

// Writes a value and reads it back.
ControlResult<void> write_value_checked(ControlContext& context, const PropertyKind& kind,
                                        platform::ProcessHandle& process, std::uint32_t value);

// What a pass already knows of a target in this cycle: the claim key it computed for it, and
// what the cycle observed of its instance (ObservedInstance). Restores and manual actions pass
// none and have everything read afresh.
// Where a pass found a candidate's record in one walk before its applies (find_records_of):
// good while the records keep the revision they had then. `own` is end() when the process id
// has no record; none when it has records of other instances, which the apply purges.
struct RecordHint {
  std::optional<AppliedRecords::iterator> own;
  std::uint64_t revision = 0;
};

struct ApplyHints {
  const ProcessClaimKey* key = nullptr;
  const ObservedInstance* observed = nullptr;
  const RecordHint* record = nullptr;
};

// The hints of the candidates' records, by candidate index, for `keys` sorted by ProcessKeyLess
// with their candidate indexes: one walk over the records in key order, whose compares of
// stored keys then run back to back instead of one in each apply.
std::vector<RecordHint> find_records_of(
    AppliedRecords& records, std::span<const std::pair<ClaimKeyView, std::size_t>> keys,
    std::size_t candidates);

// One apply; it refers to its target, which must outlive it.
struct ValueRequest {
  const ProcessTarget& target;
  BoundMode mode = BoundMode::Exact;
  std::uint32_t wanted = 0;  // in the kind's Windows encoding
  ControlOwner owner = ControlOwner::ProcessList;
  ApplyHints hints = {};
};

ControlResult<ApplyOutcome> apply_value(ControlContext& context, const PropertyKind& kind,
                                        PropertyControlState& state, const ValueRequest& request,
                                        bool allow_other_session);

// True when the saved original was written back.
ControlResult<bool> restore_value(ControlContext& context, const PropertyKind& kind,
                                  AppliedRecords& records, const OpenedProcessKey& key);

using RestoreItem = std::pair<std::uint64_t, OpenedProcessKey>;

RestoreReport restore_value_batch(ControlContext& context, const PropertyKind& kind,
                                  PropertyControlState& state, std::vector<RestoreItem> items);

// Restores every record whose owner is not ProcessList and whose process is not wanted.
RestoreReport release_unwanted_values(ControlContext& context, const PropertyKind& kind,
                                      PropertyControlState& state, ClaimKeySet wanted,
                                      ControlClock::time_point now);

// Retries the pending releases no sooner than a second after the last try.
std::vector<RestoreFailure> retry_pending_value_releases(ControlContext& context,
                                                         const PropertyKind& kind,
                                                         PropertyControlState& state,
                                                         ControlClock::time_point now);

// Every record restored; the failures as one text. Failed records stay.
Result<void> restore_all_values(ControlContext& context, const PropertyKind& kind,
                                PropertyControlState& state);

RestoreFailure restore_failure(const OpenedProcessKey& key, ControlError error);

}  // namespace quellmark
