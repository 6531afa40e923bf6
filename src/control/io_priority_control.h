#pragma once

// The I/O priority hint of other processes, on the shared property pattern.

#include <set>

#include "control/property_control.h"

namespace quellmark {

extern const PropertyKind kIoPriorityKind;

// Level 0 critical .. 4 very low; Windows holds the hint 4 minus the level.
struct IoPriorityRequest {
  ProcessTarget target;
  BoundMode mode = BoundMode::Exact;
  std::uint8_t level = 2;
  ControlOwner owner = ControlOwner::IoPriority;
  ApplyHints hints = {};
};

using IoPriorityState = PropertyControlState;

// Only the I/O Priority feature and the Adaptive Engine set it as policy.
ControlResult<ApplyOutcome> apply_io_priority_policy(ControlContext& context,
                                                     IoPriorityState& state,
                                                     const IoPriorityRequest& request,
                                                     bool allow_other_session);
ControlResult<ApplyOutcome> apply_io_priority(ControlContext& context, IoPriorityState& state,
                                              const IoPriorityRequest& request,
                                              bool allow_other_session);
RestoreReport release_unwanted_io_priority_targets(ControlContext& context, IoPriorityState& state,
                                                   ClaimKeySet wanted,
                                                   ControlClock::time_point now);
std::vector<RestoreFailure> retry_pending_io_priority_releases(ControlContext& context,
                                                               IoPriorityState& state,
                                                               ControlClock::time_point now);
Result<void> restore_all_io_priorities(ControlContext& context, IoPriorityState& state);

}  // namespace quellmark
