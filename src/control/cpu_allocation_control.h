#pragma once

// Which logical processors a process may run on, in one of two forms: its affinity mask
// ("Processor Affinity (Hard)"), which it cannot escape, or its default CPU Sets ("CPU Sets
// (Soft)"), which Windows treats as a preference. Three owners may claim a process; the first in a
// fixed owner order governs, whatever form it asks for. A process carries one form at a time:
// applying one writes the other back first. Every change is journaled, read back and committed,
// and written back when no owner wants it any more, unless someone else has changed it since.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "control/process_target.h"
#include "control/property_control.h"
#include "platform/system_info.h"
#include "settings/enums.h"

namespace quellmark {

inline constexpr std::string_view kAffinityLabel = "Processor Affinity (Hard)";
inline constexpr std::string_view kCpuSetsLabel = "CPU Sets (Soft)";

// CPU Set ids, always held ascending without duplicates; empty means no default CPU Sets.
using CpuSetIds = std::vector<std::uint32_t>;

// What one owner wants for one process instance; also the request an apply is given. Bit n of the
// mask is logical processor n of processor group 0.
struct CpuAllocationClaim {
  CpuAllocationMethod method = CpuAllocationMethod::CpuSetsSoft;
  std::uint64_t mask = 0;
  ProcessTarget target;
  ControlOwner owner = ControlOwner::CpuSetsSoft;
};
using CpuAllocationRequest = CpuAllocationClaim;

struct AffinityRecord {
  std::uint64_t original_mask = 0;
  std::uint64_t written_mask = 0;
  std::uint64_t sequence = 0;
  ControlOwner owner = ControlOwner::ProcessorAffinityHard;
  friend bool operator==(const AffinityRecord&, const AffinityRecord&) = default;
};

struct CpuSetsRecord {
  CpuSetIds original_cpu_sets;
  CpuSetIds written_cpu_sets;
  std::uint64_t sequence = 0;
  ControlOwner owner = ControlOwner::CpuSetsSoft;
  friend bool operator==(const CpuSetsRecord&, const CpuSetsRecord&) = default;
};

enum class PendingCpuAllocationKind : std::uint64_t {
  ReapplyWinner = 0,        // apply whatever claim wins now
  RetryAfterInventory = 1,  // the last apply could not read the CPU Set inventory
  ApplyFailed = 2,          // the last apply of the claim below failed
  RestoreAgain = 3,         // a restore left a record behind
};

// A process the runner has to revisit. ApplyFailed and RestoreAgain carry the claim concerned
// (RestoreAgain may carry no method).
struct PendingCpuAllocation {
  PendingCpuAllocationKind kind = PendingCpuAllocationKind::ReapplyWinner;
  std::optional<CpuAllocationMethod> method;
  std::uint64_t mask = 0;
  ControlOwner owner = ControlOwner::CpuSetsSoft;
  friend bool operator==(const PendingCpuAllocation&, const PendingCpuAllocation&) = default;
};

using CpuAllocationClaims = std::map<ControlOwner, std::map<ProcessClaimKey, CpuAllocationClaim>>;

inline constexpr std::array<ControlOwner, 3> CPU_ALLOCATION_PRECEDENCE = {
    ControlOwner::CpuSetsSoft, ControlOwner::ProcessorAffinityHard, ControlOwner::AdaptiveEngine};

// Owned by the runner; touched on its thread only.
struct CpuAllocationState {
  CpuAllocationClaims claims;
  std::map<OpenedProcessKey, AffinityRecord> affinity_records;
  std::map<OpenedProcessKey, CpuSetsRecord> cpu_set_records;
  std::map<ProcessClaimKey, PendingCpuAllocation> pending;
  // One counter for both forms, so a restore of everything undoes the latest write first.
  std::uint64_t next_sequence = 1;
  // The key an apply looks its records up with, filled again for each apply so that its
  // strings keep their room.
  OpenedProcessKey apply_key;
};

// Whether any claim, record or pending entry is left (the runner keeps running while one is).
bool cpu_allocation_holds_work(const CpuAllocationState& state);

// The claim in force for a process: the first owner of the precedence that holds one.
const CpuAllocationClaim* winning_cpu_allocation_claim(const CpuAllocationState& state,
                                                       const ProcessClaimKey& key);

// One CPU Set of processor group 0 with a logical processor index below 64.
struct CpuSetEntry {
  std::uint8_t logical_processor_index = 0;
  std::uint32_t id = 0;
  friend bool operator==(const CpuSetEntry&, const CpuSetEntry&) = default;
};

// GetSystemCpuSetInformation's records walked by their size field; only group 0's CPU Sets with
// an index up to 63 are kept, in the order Windows reports them.
ControlResult<std::vector<CpuSetEntry>> parse_cpu_set_information(
    std::span<const std::uint8_t> bytes);
// The size query, the fill call and the walk.
ControlResult<std::vector<CpuSetEntry>> read_cpu_set_inventory(platform::SystemInfo& system);

// The machine's CPU Sets for one pass: asked of Windows at most once, and only when a CPU Sets
// request needs them; a failure is kept for the rest of the pass.
class CpuSetInventory {
 public:
  explicit CpuSetInventory(platform::SystemInfo& system) : system_(&system) {}
  const ControlResult<std::vector<CpuSetEntry>>& load();
  bool loaded() const { return entries_.has_value(); }
  // The ids of the inventory's CPU Sets that a mask selects, ascending without repeats; valid
  // until the next call (one buffer serves every target of the pass).
  const CpuSetIds& ids_of(std::uint64_t mask);

 private:
  platform::SystemInfo* system_;
  std::optional<ControlResult<std::vector<CpuSetEntry>>> entries_;
  CpuSetIds ids_;
};

enum class CpuAllocationOutcome : std::uint8_t {
  Applied = 0,     // the new value was written and verified
  AlreadySet = 1,  // the process already had it
  Cleared = 3,     // the mask selects no usable processor: earlier changes were written back
};

// An apply's failure; `inventory` marks the CPU Set inventory's failure, which is not this
// process's.
struct CpuAllocationError {
  ControlError error;
  bool inventory = false;
  friend bool operator==(const CpuAllocationError&, const CpuAllocationError&) = default;
};

struct CpuAllocationFailure {
  ControlError error;
  std::string name;   // the process name; "CPU allocation" for a refused owner
  std::string label;  // the form, or "CPU allocation" for a refused owner
  std::uint32_t process_id = 0;
  ControlOwner owner = ControlOwner::CpuSetsSoft;
};

// One changed owner per property written back, and the processes that could not be restored.
struct CpuAllocationBatch {
  std::vector<ControlOwner> changed_owners;
  std::vector<CpuAllocationFailure> failures;
};

// Windows calls; 5 is a refusal ("Windows denied CPU allocation access during {}."), 87 a process
// that is gone, any other code "{} failed with Windows error {}.".
ControlResult<platform::AffinityMasks> get_process_affinity_mask(platform::ProcessControl& control,
                                                                 platform::ProcessHandle& process);
ControlResult<void> set_process_affinity_mask(platform::ProcessControl& control,
                                              platform::ProcessHandle& process, std::uint64_t mask);
// Ascending, without duplicates; empty when the process has no default CPU Sets.
ControlResult<CpuSetIds> get_process_default_cpu_sets(platform::ProcessControl& control,
                                                      platform::ProcessHandle& process);
ControlResult<void> set_process_default_cpu_sets(platform::ProcessControl& control,
                                                 platform::ProcessHandle& process,
                                                 const CpuSetIds& ids);

// "0xf0": lower-case hexadecimal without leading zeros. "[256, 257]".
std::string format_affinity_mask(std::uint64_t mask);
std::string format_cpu_set_ids(const CpuSetIds& ids);

// How a journaled leaf write relates to what is journaled already.
enum class LeafWrite : std::uint8_t {
  // From the process's own value: a failed commit is compensated and the entry withdrawn.
  Apply,
  // From a value this module wrote earlier, whose committed entry the write extends.
  ApplyOverRecord,
  // The original back: a failed commit keeps it; a failed compensation cancels the intent, since
  // the earlier entry still describes what may be in place.
  Restore,
};

Result<void, LeafWriteFailure> apply_affinity_mask_verified(ControlContext& context,
                                                            platform::ProcessHandle& process,
                                                            std::uint64_t prior, std::uint64_t next,
                                                            LeafWrite mode);
Result<void, LeafWriteFailure> apply_default_cpu_sets_verified(ControlContext& context,
                                                               platform::ProcessHandle& process,
                                                               const CpuSetIds& prior,
                                                               const CpuSetIds& next,
                                                               LeafWrite mode);

// Writes a record's original back when the process still holds what was written; forgets the
// journal entry when someone else changed it or nothing needs writing. True when written back.
// The caller removes the record on success.
ControlResult<bool> restore_affinity_record_with_handle(
    ControlContext& context, std::map<OpenedProcessKey, AffinityRecord>& records,
    const OpenedProcessKey& key, platform::ProcessHandle& process);
ControlResult<bool> restore_cpu_sets_record_with_handle(
    ControlContext& context, std::map<OpenedProcessKey, CpuSetsRecord>& records,
    const OpenedProcessKey& key, platform::ProcessHandle& process);
// The same after opening the instance again (other sessions allowed).
ControlResult<bool> restore_affinity_record(ControlContext& context,
                                            std::map<OpenedProcessKey, AffinityRecord>& records,
                                            const OpenedProcessKey& key);
ControlResult<bool> restore_cpu_sets_record(ControlContext& context,
                                            std::map<OpenedProcessKey, CpuSetsRecord>& records,
                                            const OpenedProcessKey& key);

// The record an apply took out of the state before it failed.
using SwitchedAwayRecord = std::variant<std::monostate, AffinityRecord, CpuSetsRecord>;

// Puts the switched-away form back after a failed apply and returns the apply's failure, or
// "{} Previous CPU allocation state could not be restored: {}." when that fails too.
ControlError roll_back_cpu_allocation_switch(ControlContext& context, CpuAllocationState& state,
                                             ControlError failure,
                                             const SwitchedAwayRecord& previous,
                                             const OpenedProcessKey& key,
                                             platform::ProcessHandle& process);

// What a pass's apply in this cycle already knows of its target: its claim key, whose path key
// the key of its records then shares, and what the cycle saw of the instance (see
// ObservedInstance).
struct CpuAllocationApplyHints {
  const ProcessClaimKey* key = nullptr;
  const ObservedInstance* observed = nullptr;
};

// Applies exactly the request it is given (the winner's claim).
Result<CpuAllocationOutcome, CpuAllocationError> apply_cpu_allocation(
    ControlContext& context, CpuAllocationState& state, CpuSetInventory& inventory,
    const CpuAllocationRequest& request, bool allow_other_session,
    CpuAllocationApplyHints hints = {});

// Writes both forms of one process instance back; true when no record of it is left.
bool rearbitrate_cpu_allocation(ControlContext& context, CpuAllocationState& state,
                                const ProcessClaimKey& key, CpuAllocationBatch& batch);

// Forget the journal entry of an exited process and remove its record.
void drop_exited_affinity_record(ControlContext& context, CpuAllocationState& state,
                                 const OpenedProcessKey& key, ControlOwner owner,
                                 CpuAllocationBatch& batch);
void drop_exited_cpu_sets_record(ControlContext& context, CpuAllocationState& state,
                                 const OpenedProcessKey& key, ControlOwner owner,
                                 CpuAllocationBatch& batch);

// The owner's claims are already in `state.claims`; `wanted` lists the processes it still claims.
// A process whose winner changed is queued for the runner; one no owner claims any more is
// written back now.
CpuAllocationBatch submit_cpu_allocation_claims(ControlContext& context, CpuAllocationState& state,
                                                ControlOwner owner, const ClaimKeySet& wanted);

// Drops every claim and pending entry and writes every record back, the latest write first.
// Failures as "{label} {name} ({pid}): {error}" joined with "; "; failed records stay.
Result<void> restore_all_cpu_allocations(ControlContext& context, CpuAllocationState& state);

}  // namespace quellmark
