/*
 * Adapts the on/off dynamic priority boost of a process to the shared property pattern, and
 * applies, releases and restores it. The number carried through the pattern is the disable flag, 1
 * for boost off and 0 for boost on, and the functions gathered in kPriorityBoostKind translate it
 * at either end. Applying, releasing and restoring all work on the same PriorityBoostState.
 */
#include "control/priority_boost_control.h"

namespace quellmark {

namespace {

ProcessValue boost_value(std::uint32_t value) {
  return {ProcessValue::DynamicPriorityBoost{value != 0}};
}

ControlResult<std::uint32_t> read_boost(platform::ProcessControl& control,
                                        platform::ProcessHandle& process) {
  auto disabled = get_process_priority_boost(control, process);
  if (!disabled) return err(disabled.error());
  return *disabled ? 1u : 0u;
}

ControlResult<void> write_boost(platform::ProcessControl& control, platform::ProcessHandle& process,
                                std::uint32_t value) {
  return set_process_priority_boost(control, process, value != 0);
}

// With two states there is no range to lie within, so the answer is no whatever the mode.
bool never_satisfied(BoundMode, std::uint32_t, std::uint32_t) { return false; }

std::string boost_text(std::uint32_t value) {
  return std::string(fmt_priority_boost_state(value != 0));
}

}  // namespace

// The extern declaration in the header gives this constant external linkage; a namespace-scope
// const would otherwise be local to this file.
const PropertyKind kPriorityBoostKind{
    boost_value,    read_boost, write_boost, never_satisfied, "Dynamic Priority Boost",
    "Compensation", boost_text};

ControlResult<ApplyOutcome> apply_priority_boost_policy(ControlContext& context,
                                                        PriorityBoostState& state,
                                                        const PriorityBoostRequest& request,
                                                        bool allow_other_session,
                                                        ApplyHints hints) {
  // Only this entry limits the owner. apply_priority_boost passes on whichever owner it is given,
  // so its direct callers must have settled that themselves.
  if (request.owner != ControlOwner::DynamicPriorityBoost &&
      request.owner != ControlOwner::AdaptiveEngine) {
    return err(ControlError::failed("This owner cannot control Dynamic Priority Boost policy."));
  }
  return apply_priority_boost(context, state, request, allow_other_session, hints);
}

ControlResult<ApplyOutcome> apply_priority_boost(ControlContext& context, PriorityBoostState& state,
                                                 const PriorityBoostRequest& request,
                                                 bool allow_other_session, ApplyHints hints) {
  const ValueRequest value{request.target, BoundMode::Exact, request.disable ? 1u : 0u,
                           request.owner, hints};
  return apply_value(context, kPriorityBoostKind, state, value, allow_other_session);
}

RestoreReport release_unwanted_priority_boost_targets(ControlContext& context,
                                                      PriorityBoostState& state,
                                                      ClaimKeySet wanted) {
  // Taken before the pending releases are emptied, so the caller learns of the outcome from the
  // report.
  RestoreReport report =
      release_unwanted_values(context, kPriorityBoostKind, state, wanted, ControlClock::now());
  // A failed restore waits for the pass's next release rather than a timed retry.
  state.pending_releases.clear();
  state.retry_at.reset();
  return report;
}

std::optional<std::string> restore_all_priority_boosts(ControlContext& context,
                                                       PriorityBoostState& state) {
  auto restored = restore_all_values(context, kPriorityBoostKind, state);
  // The sense turns round here: an empty optional means success, and a value holds the failure
  // message.
  if (restored) return std::nullopt;
  return restored.error().message;
}

}  // namespace quellmark
