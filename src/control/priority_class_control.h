#pragma once

// The priority class of other processes: claims of several owners per process, the owner order
// that decides which one governs, and the applier on the shared property pattern.

#include <array>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "control/claim_book.h"
#include "control/power_throttling_control.h"
#include "control/property_control.h"
#include "core/flat_map.h"
#include "settings/enums.h"

namespace quellmark {

// The rank of a class: 0 idle .. 5 realtime.
enum class PriorityClassIndex : std::uint8_t {
  Idle = 0,
  BelowNormal = 1,
  Normal = 2,
  AboveNormal = 3,
  High = 4,
  Realtime = 5,
};

inline constexpr std::array<std::uint32_t, 6> PRIORITY_CLASS_VALUES = {0x40,   0x4000, 0x20,
                                                                       0x8000, 0x80,   0x100};

std::uint32_t priority_class_value(PriorityClassIndex index);
// None for a value that is not exactly one of the six classes.
std::optional<PriorityClassIndex> priority_class_rank(std::uint32_t value);
// The settings number the other way round (1 realtime .. 6 idle); none for Default.
std::optional<PriorityClassIndex> priority_class_index_from_setting(PriorityClass setting);
PriorityClass priority_class_setting_from_index(PriorityClassIndex index);

bool priority_class_bound_satisfied(BoundMode mode, std::uint32_t original, std::uint32_t wanted);

extern const PropertyKind kPriorityClassKind;

struct PriorityClassRequest {
  ProcessTarget target;
  PriorityClassIndex priority_class = PriorityClassIndex::Normal;
  BoundMode mode = BoundMode::Exact;
  ControlOwner owner = ControlOwner::ProcessPriority;

  // The scalars first: a reasserted claim differs, if at all, mostly there.
  friend bool operator==(const PriorityClassRequest& a, const PriorityClassRequest& b) {
    return a.priority_class == b.priority_class && a.mode == b.mode && a.owner == b.owner &&
           a.target == b.target;
  }
};

// One owner's claims, by process instance.
using OwnerPriorityClaims = FlatMap<ProcessClaimKey, PriorityClassRequest, ProcessKeyLess>;
using PriorityClaims = std::map<ControlOwner, OwnerPriorityClaims>;

inline constexpr std::array<ControlOwner, 4> PRIORITY_CLAIM_PRECEDENCE = {
    ControlOwner::BackgroundEfficiency, ControlOwner::AdaptiveEngineProcessFocusPriority,
    ControlOwner::AdaptiveEngine, ControlOwner::ProcessPriority};

struct PriorityEfficiencyState {
  PriorityClaims priority_claims;
  PropertyControlState priority_class;  // records and sequence counter
  std::map<ProcessClaimKey, ControlOwner> priority_retry;
  PowerThrottlingClaims power_throttling_claims;
  // Packed states; the sequence comes from priority_class's counter, so restores interleave.
  AppliedRecords power_throttling_records;
  std::map<ProcessClaimKey, ControlOwner> power_throttling_retry;
  std::optional<ControlClock::time_point> retry_deadline;
};

struct ClaimFailure {
  ControlError error;
  std::string process_name;
  std::string executable_path;
  std::string label;
  std::uint32_t process_id = 0;
};

struct ClaimReleaseReport {
  std::vector<ClaimFailure> failures;
  std::uint64_t released = 0;
};

// The manual Process List action and the arbitration call this directly.
ControlResult<ApplyOutcome> apply_priority_class(ControlContext& context,
                                                 PriorityEfficiencyState& state,
                                                 const PriorityClassRequest& request,
                                                 bool allow_other_session, ApplyHints hints = {});
// 1 when the saved original was written back, 0 when nothing was written.
ControlResult<int> restore_priority_class(ControlContext& context, AppliedRecords& records,
                                          const OpenedProcessKey& key);

// Where find_owner_claims found the owner's claim on a process: its slot in the owner's claims.
// The arrow reads the claim there and holds only until the claims change; a submission given
// the slot takes it as it is while the claims have not changed since, and otherwise checks that
// it still holds the claim's key and searches when it does not, so claims inserted or erased
// after the find cost a search, never a wrong claim.
struct ClaimSlot {
  const OwnerPriorityClaims* claims = nullptr;
  std::size_t slot = 0;
  std::uint64_t layout = 0;  // the claims' layout() at the find: while it holds, no key is compared

  const OwnerPriorityClaims::value_type* operator->() const { return &claims->at_slot(slot); }
  friend bool operator==(const ClaimSlot&, const ClaimSlot&) = default;
};
// None: not found.
using ClaimPosition = std::optional<ClaimSlot>;

// An owner's claims on a pass's candidates, found in one walk over the owner's claims in key
// order: where each candidate's claim is, and whether the owner holds claims on anything else,
// which its release then gives back. `keys` are the candidates' keys with their indexes, sorted
// by ProcessKeyLess.
struct OwnerClaimsFound {
  std::vector<ClaimPosition> positions;  // by candidate index
  bool others = false;
};
OwnerClaimsFound find_owner_claims(PriorityEfficiencyState& state, ControlOwner owner,
                                   std::span<const std::pair<ClaimKeyView, std::size_t>> keys,
                                   std::size_t candidates);

// A claim equal to the one the owner holds already changes no claim map; `hints` are the
// pass's for this cycle, and `position` where find_owner_claims found the owner's claim.
ControlResult<ApplyOutcome> submit_automatic_priority_claim(ControlContext& context,
                                                            PriorityEfficiencyState& state,
                                                            const PriorityClassRequest& request,
                                                            bool allow_other_session,
                                                            ApplyHints hints = {},
                                                            ClaimPosition position = {});
void rearbitrate_process_priority(ControlContext& context, PriorityEfficiencyState& state,
                                  ControlOwner owner, const ProcessClaimKey& key,
                                  ClaimReleaseReport& report, ControlClock::time_point now);
// Drops the owner's claims on every process whose key is not in `keep` (an empty set drops them
// all) and re-arbitrates those processes: another owner's claim is applied or the original comes
// back.
ClaimReleaseReport release_priority_claims_of_owner(ControlContext& context,
                                                    PriorityEfficiencyState& state,
                                                    ControlOwner owner, ClaimKeySet keep,
                                                    ControlClock::time_point now);
std::set<ProcessClaimKey> owner_held_process_keys(const PriorityEfficiencyState& state,
                                                  ControlOwner owner);
std::vector<std::string> owner_held_process_list(const PriorityEfficiencyState& state,
                                                 ControlOwner owner);

// What an owner holds, in one walk over the records: the names of owner_held_process_list as
// views into the records (valid until they change) and the number of processes
// owner_held_process_keys would list.
struct OwnerHolding {
  std::vector<std::string_view> names;
  std::size_t processes = 0;
};
OwnerHolding owner_holding(const PriorityEfficiencyState& state, ControlOwner owner);
// What owner_holding reads changes only when one of these does.
std::pair<std::uint64_t, std::uint64_t> holding_revision(const PriorityEfficiencyState& state);
// A re-arbitration that failed waits for the next retry, which the deadline times.
bool rearbitration_pending(const PriorityEfficiencyState& state);
// Sets the deadline: a second after the first failure, and after every retry.
void schedule_rearbitration_retry(PriorityEfficiencyState& state, ControlClock::time_point now);
// Re-arbitrates the processes whose last re-arbitration failed, once the deadline is reached.
ClaimReleaseReport retry_priority_rearbitrations(ControlContext& context,
                                                 PriorityEfficiencyState& state,
                                                 ControlClock::time_point now);
std::optional<std::string> restore_all_priority_efficiency(ControlContext& context,
                                                           PriorityEfficiencyState& state);

}  // namespace quellmark
