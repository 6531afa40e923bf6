/*
 * Reads and writes the power throttling of other processes through the platform layer and adapts
 * it to the shared property pattern, which carries each value as a single 32-bit number. The
 * functions gathered in kPowerThrottlingKind convert at that border: a reading is packed into one
 * number, and a write unpacks it again. Separate helpers work out the state to ask for from a base
 * state, count claims and restore one record.
 */
#include "control/power_throttling_control.h"

namespace quellmark {

namespace {

constexpr std::string_view kLabel = "Power Throttling";

ProcessValue throttling_value(std::uint32_t packed) {
  const PowerThrottlingState state = unpack_power_throttling(packed);
  return {ProcessValue::PowerThrottling{state.version, state.control_mask, state.state_mask}};
}

ControlResult<std::uint32_t> read_packed(platform::ProcessControl& control,
                                         platform::ProcessHandle& process) {
  auto state = get_power_throttling(control, process);
  if (!state) return err(state.error());
  auto packed = pack_power_throttling(*state);
  if (!packed) {
    return err(ControlError::failed("GetProcessInformation returned an unsupported " +
                                    fmt_power_throttling_state(*state) + "."));
  }
  return *packed;
}

ControlResult<void> write_packed(platform::ProcessControl& control,
                                 platform::ProcessHandle& process, std::uint32_t packed) {
  return set_power_throttling(control, process, unpack_power_throttling(packed));
}

// Ignores the mode and both values, so no reading of this property ever counts as already meeting
// a bound.
bool never_satisfied(BoundMode, std::uint32_t, std::uint32_t) { return false; }

std::string format_packed(std::uint32_t packed) {
  return fmt_power_throttling_state(unpack_power_throttling(packed));
}

}  // namespace

std::string fmt_power_throttling_state(const PowerThrottlingState& state) {
  return "PowerThrottlingState { version: " + std::to_string(state.version) +
         ", control_mask: " + std::to_string(state.control_mask) +
         ", state_mask: " + std::to_string(state.state_mask) + " }";
}

ControlError power_throttling_error(const platform::OsError& error, std::string_view operation) {
  switch (error.kind) {
    case platform::OsErrorKind::AccessDenied:
      return ControlError::access_denied();
    case platform::OsErrorKind::NotSupported:
      return ControlError::unavailable(
          "Windows process power throttling is unavailable for this process.");
    default:
      break;
  }
  // The operation and code appear only in this fallback: a read that gets here with code 6 gives
  // "GetProcessInformation failed with error 6."
  return ControlError::failed(std::string(operation) + " failed with error " +
                              std::to_string(error.code) + ".");
}

ControlResult<PowerThrottlingState> get_power_throttling(platform::ProcessControl& control,
                                                         platform::ProcessHandle& process) {
  auto value = control.power_throttling_state(process);
  if (!value)
    return err(
        settle_ended(process, power_throttling_error(value.error(), "GetProcessInformation")));
  return PowerThrottlingState{value->version, value->control_mask, value->state_mask};
}

ControlResult<void> set_power_throttling(platform::ProcessControl& control,
                                         platform::ProcessHandle& process,
                                         const PowerThrottlingState& state) {
  auto done = control.set_power_throttling_state(
      process, platform::PowerThrottlingValue{state.version, state.control_mask, state.state_mask});
  if (!done)
    return err(
        settle_ended(process, power_throttling_error(done.error(), "SetProcessInformation")));
  return {};
}

std::optional<std::uint32_t> pack_power_throttling(const PowerThrottlingState& state) {
  if (state.version > 0xFF || state.control_mask > 0xFF || state.state_mask > 0xFF) {
    return std::nullopt;
  }
  // The range check above keeps the three parts from overlapping. Version 1 with both masks 5
  // becomes 0x00010505.
  return (state.version << 16) | (state.control_mask << 8) | state.state_mask;
}

// Reverses pack_power_throttling exactly; bits 24 to 31 are ignored, so a number from elsewhere
// may not survive a round trip.
PowerThrottlingState unpack_power_throttling(std::uint32_t packed) {
  return {(packed >> 16) & 0xFF, (packed >> 8) & 0xFF, packed & 0xFF};
}

// The entries are positional and must follow the order PropertyKind expects.
const PropertyKind kPowerThrottlingKind{throttling_value, read_packed,
                                        write_packed,     never_satisfied,
                                        kLabel,           "Power Throttling compensation",
                                        format_packed};

PowerThrottlingState wanted_power_throttling(const PowerThrottlingState& base,
                                             bool ignore_timer_resolution) {
  // Both control bits are taken whatever was asked, so the timer bit in the state mask is an
  // explicit choice and not left to Windows. Other bits of the base are carried over. From an
  // all-zero base, control becomes 5 and state 1, or 5 and 5 when ignoring is asked for.
  PowerThrottlingState wanted{
      1, base.control_mask | kThrottleExecutionSpeed | kThrottleIgnoreTimerResolution,
      base.state_mask | kThrottleExecutionSpeed};
  // A state bit counts as the process's own setting only when its control bit is set too. Without
  // a request to ignore, base control 4 and state 4 end as 5 and 5, while control 0 and state 4
  // end as 5 and 1.
  const bool own_ignore = (base.control_mask & kThrottleIgnoreTimerResolution) != 0 &&
                          (base.state_mask & kThrottleIgnoreTimerResolution) != 0;
  if (ignore_timer_resolution || own_ignore) {
    wanted.state_mask |= kThrottleIgnoreTimerResolution;
  } else {
    wanted.state_mask &= ~kThrottleIgnoreTimerResolution;
  }
  return wanted;
}

std::uint64_t count_background_ignore_timer_claims(const PowerThrottlingClaims& claims) {
  auto found = claims.find(ControlOwner::BackgroundEfficiency);
  if (found == claims.end()) return 0;
  std::uint64_t count = 0;
  for (const auto& [key, claim] : found->second) {
    // The field is a byte, not a bool, so any non-zero value counts.
    if (claim.ignore_timer_resolution != 0) ++count;
  }
  return count;
}

ControlResult<int> restore_power_throttling(ControlContext& context, AppliedRecords& records,
                                            const OpenedProcessKey& key) {
  auto restored = restore_value(context, kPowerThrottlingKind, records, key);
  // A failure is passed on as an error, never as 0, which is kept for a restore that succeeded
  // without writing.
  if (!restored) return err(restored.error());
  return *restored ? 1 : 0;
}

}  // namespace quellmark
