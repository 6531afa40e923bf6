#include "control/io_priority_control.h"

namespace quellmark {

namespace {

ProcessValue io_value(std::uint32_t value) { return {ProcessValue::IoPriority{value}}; }

ControlResult<void> write_io(platform::ProcessControl& control, platform::ProcessHandle& process,
                             std::uint32_t value) {
  return set_io_priority(control, process, value);
}

}  // namespace

const PropertyKind kIoPriorityKind{io_value,       get_io_priority, write_io, plain_bound_satisfied,
                                   "I/O Priority", "Compensation"};

ControlResult<ApplyOutcome> apply_io_priority_policy(ControlContext& context,
                                                     IoPriorityState& state,
                                                     const IoPriorityRequest& request,
                                                     bool allow_other_session) {
  if (request.owner != ControlOwner::IoPriority && request.owner != ControlOwner::AdaptiveEngine) {
    return err(ControlError::failed("This owner cannot control I/O Priority policy."));
  }
  return apply_io_priority(context, state, request, allow_other_session);
}

ControlResult<ApplyOutcome> apply_io_priority(ControlContext& context, IoPriorityState& state,
                                              const IoPriorityRequest& request,
                                              bool allow_other_session) {
  if (request.level > 4) return err(ControlError::failed("I/O Priority level is out of range."));
  const ValueRequest value{request.target, request.mode, 4u - request.level, request.owner,
                           request.hints};
  return apply_value(context, kIoPriorityKind, state, value, allow_other_session);
}

RestoreReport release_unwanted_io_priority_targets(ControlContext& context, IoPriorityState& state,
                                                   ClaimKeySet wanted,
                                                   ControlClock::time_point now) {
  return release_unwanted_values(context, kIoPriorityKind, state, wanted, now);
}

std::vector<RestoreFailure> retry_pending_io_priority_releases(ControlContext& context,
                                                               IoPriorityState& state,
                                                               ControlClock::time_point now) {
  return retry_pending_value_releases(context, kIoPriorityKind, state, now);
}

Result<void> restore_all_io_priorities(ControlContext& context, IoPriorityState& state) {
  return restore_all_values(context, kIoPriorityKind, state);
}

}  // namespace quellmark
