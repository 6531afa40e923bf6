#pragma once

// The program keeps its own footprint small while nobody looks at it: idle priority with EcoQoS
// while its window is hidden, EcoQoS alone while the adaptive engine runs, and the state it had
// before otherwise. Not journaled: only the own process is touched.

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "core/clock.h"
#include "core/result.h"
#include "platform/own_process_power.h"

namespace quellmark {

inline constexpr std::chrono::seconds kSelfPowerRetryDelay{5};
inline constexpr std::uint32_t kSelfIdlePriorityClass = 0x40;
inline constexpr std::uint32_t kExecutionSpeedThrottling = 0x1;

struct SelfPowerSnapshot {
  platform::ThrottlingValues throttling{1, 0, 0};
  std::uint32_t priority_class = 0;
  friend bool operator==(const SelfPowerSnapshot&, const SelfPowerSnapshot&) = default;
};

namespace self_power_original {
inline constexpr std::uint8_t kSaved = 0;
inline constexpr std::uint8_t kSavedAndFailed = 1;
inline constexpr std::uint8_t kNone = 2;
}  // namespace self_power_original

struct SelfPowerRequest {
  std::uint8_t hidden = 2;  // 2: no pending request
  std::uint8_t eco = 0;
  friend bool operator==(const SelfPowerRequest&, const SelfPowerRequest&) = default;
};

struct SelfPowerState {
  std::optional<Instant> retry_not_before;
  SelfPowerSnapshot saved_original;
  SelfPowerSnapshot last_observed;
  std::uint8_t original_state = self_power_original::kNone;
  SelfPowerRequest pending_request;
  bool requested_hidden = false;
  bool requested_eco = false;
};

struct SelfPowerCell {
  std::mutex mutex;
  SelfPowerState state;
  bool closed = false;
};

Result<SelfPowerSnapshot> read_self_power_state(platform::OwnProcessPower& power);

// Brings the own process to what the two requests ask for. The caller holds the cell's lock.
Result<void> apply_self_power(platform::OwnProcessPower& power, SelfPowerState& state, bool force,
                              Instant now);

std::string compensate_self_power(platform::OwnProcessPower& power, const SelfPowerSnapshot& pre,
                                  bool priority_changed, bool throttling_changed,
                                  std::string primary);

// The window's hidden state changed; a failure goes to `report` (the runtime error).
void self_power_visibility_callback(SelfPowerCell& cell, platform::OwnProcessPower& power,
                                    bool hidden, const Clock& clock,
                                    const std::function<void(const std::string&)>& report);

}  // namespace quellmark
