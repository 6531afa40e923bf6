#pragma once

// Power throttling (EcoQoS) of other processes: the three-field state, its Windows read and write,
// the claims of the owners that may set it, and the restore of one record on the shared pattern.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "control/claim_book.h"
#include "control/property_control.h"

namespace quellmark {

inline constexpr std::uint32_t kThrottleExecutionSpeed = 0x1;
inline constexpr std::uint32_t kThrottleIgnoreTimerResolution = 0x4;

struct PowerThrottlingState {
  std::uint32_t version = 1;
  std::uint32_t control_mask = 0;
  std::uint32_t state_mask = 0;

  friend bool operator==(const PowerThrottlingState&, const PowerThrottlingState&) = default;
};

// "PowerThrottlingState { version: 1, control_mask: 5, state_mask: 5 }"
std::string fmt_power_throttling_state(const PowerThrottlingState& state);

// A failed read or write: refused, not offered for the process (the system does not know the
// information), or another failure that names the call and its code.
ControlError power_throttling_error(const platform::OsError& error, std::string_view operation);

ControlResult<PowerThrottlingState> get_power_throttling(platform::ProcessControl& control,
                                                         platform::ProcessHandle& process);
ControlResult<void> set_power_throttling(platform::ProcessControl& control,
                                         platform::ProcessHandle& process,
                                         const PowerThrottlingState& state);

// The shared pattern keeps one 32-bit value per record: version, control and state mask in one
// byte each. Windows defines three mask bits and version 1, so a state that does not fit is
// refused at the read rather than silently truncated.
std::optional<std::uint32_t> pack_power_throttling(const PowerThrottlingState& state);
PowerThrottlingState unpack_power_throttling(std::uint32_t packed);

extern const PropertyKind kPowerThrottlingKind;

// Execution-speed throttling switched on and taken under control; timer-resolution ignoring on
// when asked for, or kept when the process itself had it on.
PowerThrottlingState wanted_power_throttling(const PowerThrottlingState& base,
                                             bool ignore_timer_resolution);

struct PowerThrottlingRequest {
  ProcessTarget target;
  std::uint8_t ignore_timer_resolution = 0;
  ControlOwner owner = ControlOwner::AdaptiveEngine;
};

using PowerThrottlingClaims =
    std::map<ControlOwner, std::map<ProcessClaimKey, PowerThrottlingRequest>>;

inline constexpr std::array<ControlOwner, 2> POWER_THROTTLING_CLAIM_PRECEDENCE = {
    ControlOwner::BackgroundEfficiency, ControlOwner::AdaptiveEngine};

// Background Efficiency claims that also ask to ignore timer resolution requests.
std::uint64_t count_background_ignore_timer_claims(const PowerThrottlingClaims& claims);

// 1 when the saved original was written back, 0 when nothing was written.
ControlResult<int> restore_power_throttling(ControlContext& context, AppliedRecords& records,
                                            const OpenedProcessKey& key);

}  // namespace quellmark
