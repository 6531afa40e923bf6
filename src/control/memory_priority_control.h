#pragma once

// The memory priority of other processes, on the shared property pattern, with a claim per
// owner: the Memory Priority defaults win over the Adaptive Engine on the same process.

#include <map>
#include <set>

#include "control/property_control.h"

namespace quellmark {

extern const PropertyKind kMemoryPriorityKind;

// Level 0 very low .. 4 normal; Windows holds the level plus one.
struct MemoryPriorityRequest {
  ProcessTarget target;
  BoundMode mode = BoundMode::Exact;
  std::uint8_t level = 4;
  ControlOwner owner = ControlOwner::MemoryPriority;
  ApplyHints hints = {};
};

// Searched with a record's key as well, so the records find their claims without a copy.
using MemoryPriorityClaims = std::map<ProcessClaimKey, MemoryPriorityRequest, ProcessKeyLess>;

struct MemoryPriorityState {
  MemoryPriorityClaims defaults_claims;  // MemoryPriority
  MemoryPriorityClaims engine_claims;    // AdaptiveEngine
  PropertyControlState values;  // records and sequence; no pending releases
};

ControlResult<ApplyOutcome> apply_memory_priority(ControlContext& context,
                                                  MemoryPriorityState& state,
                                                  const MemoryPriorityRequest& request,
                                                  bool allow_other_session);
RestoreReport reconcile_memory_priority_claims(ControlContext& context, MemoryPriorityState& state,
                                               ControlOwner owner,
                                               ClaimKeySet wanted);
Result<void> restore_all_memory_priorities(ControlContext& context, MemoryPriorityState& state);

}  // namespace quellmark
