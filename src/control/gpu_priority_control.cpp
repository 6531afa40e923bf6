#include "control/gpu_priority_control.h"

namespace quellmark {

namespace {

ProcessValue gpu_value(std::uint32_t value) { return {ProcessValue::GpuPriority{value}}; }

}  // namespace

ControlResult<std::uint32_t> get_gpu_priority(platform::ProcessControl& control,
                                              platform::ProcessHandle& process) {
  const platform::NtValue read = control.gpu_priority(process);
  if (!platform::nt_success(read.status)) {
    return err(settle_ended(process, gpu_priority_status_error(read.status)));
  }
  if (static_cast<std::int32_t>(read.value) < 0) return err(gpu_priority_error(2, read.value));
  return read.value;
}

ControlResult<void> set_gpu_priority(platform::ProcessControl& control,
                                     platform::ProcessHandle& process, std::uint32_t value) {
  if (static_cast<std::int32_t>(value) < 0) return err(gpu_priority_error(3, value));
  const std::uint32_t status = control.set_gpu_priority(process, static_cast<std::int32_t>(value));
  if (!platform::nt_success(status))
    return err(settle_ended(process, gpu_priority_status_error(status)));
  return {};
}

const PropertyKind kGpuPriorityKind{gpu_value,        get_gpu_priority,
                                    set_gpu_priority, plain_bound_satisfied,
                                    "GPU Priority",   "Compensation"};

ControlResult<ApplyOutcome> apply_gpu_priority_policy(ControlContext& context,
                                                      GpuPriorityState& state,
                                                      const GpuPriorityRequest& request,
                                                      bool allow_other_session) {
  if (request.owner != ControlOwner::GpuPriority && request.owner != ControlOwner::AdaptiveEngine) {
    return err(ControlError::failed("This owner cannot control GPU Priority policy."));
  }
  return apply_gpu_priority(context, state, request, allow_other_session);
}

ControlResult<ApplyOutcome> apply_gpu_priority(ControlContext& context, GpuPriorityState& state,
                                               const GpuPriorityRequest& request,
                                               bool allow_other_session) {
  if (request.level > 5) return err(ControlError::failed("GPU Priority level is out of range."));
  const ValueRequest value{request.target, request.mode, 5u - request.level, request.owner,
                           request.hints};
  return apply_value(context, kGpuPriorityKind, state, value, allow_other_session);
}

RestoreReport release_unwanted_gpu_priority_targets(ControlContext& context,
                                                    GpuPriorityState& state,
                                                    ClaimKeySet wanted) {
  RestoreReport report =
      release_unwanted_values(context, kGpuPriorityKind, state, wanted, ControlClock::now());
  // A failed restore waits for the pass's next release rather than a timed retry.
  state.pending_releases.clear();
  state.retry_at.reset();
  return report;
}

Result<void> restore_all_gpu_priorities(ControlContext& context, GpuPriorityState& state) {
  return restore_all_values(context, kGpuPriorityKind, state);
}

}  // namespace quellmark
