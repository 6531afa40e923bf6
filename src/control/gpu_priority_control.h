#pragma once

// The GPU scheduling priority class of other processes, on the shared property pattern. A failed
// release waits for the next release pass; there is no timed retry.

#include <set>

#include "control/property_control.h"

namespace quellmark {

extern const PropertyKind kGpuPriorityKind;

ControlResult<std::uint32_t> get_gpu_priority(platform::ProcessControl& control,
                                              platform::ProcessHandle& process);
ControlResult<void> set_gpu_priority(platform::ProcessControl& control,
                                     platform::ProcessHandle& process, std::uint32_t value);

// Level 0 realtime .. 5 idle; Windows holds the class 5 minus the level.
struct GpuPriorityRequest {
  ProcessTarget target;
  BoundMode mode = BoundMode::Exact;
  std::uint8_t level = 3;
  ControlOwner owner = ControlOwner::GpuPriority;
  ApplyHints hints = {};
};

using GpuPriorityState = PropertyControlState;

ControlResult<ApplyOutcome> apply_gpu_priority_policy(ControlContext& context,
                                                      GpuPriorityState& state,
                                                      const GpuPriorityRequest& request,
                                                      bool allow_other_session);
ControlResult<ApplyOutcome> apply_gpu_priority(ControlContext& context, GpuPriorityState& state,
                                               const GpuPriorityRequest& request,
                                               bool allow_other_session);
RestoreReport release_unwanted_gpu_priority_targets(ControlContext& context,
                                                    GpuPriorityState& state,
                                                    ClaimKeySet wanted);
Result<void> restore_all_gpu_priorities(ControlContext& context, GpuPriorityState& state);

}  // namespace quellmark
