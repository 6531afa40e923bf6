#pragma once

// Timer Resolution: while an app the user listed is in the foreground, the program asks Windows
// for a finer system timer on its own behalf (timeBeginPeriod) and withdraws the request
// (timeEndPeriod) when that stops. At most one request is held at a time; every request, release
// and failure is logged. Resolutions are kept in 100-ns units (10000 = 1 ms); Windows is asked in
// whole milliseconds.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "features/action_log.h"
#include "features/gate_refusals.h"
#include "features/observations.h"
#include "control/process_target.h"
#include "platform/system_timer.h"
#include "settings/settings.h"

namespace quellmark {

struct TimerResolutionStatus {
  std::string status_text;
  // The executable path of the rule whose request is held.
  std::optional<std::string> request_owner;
  // The failure of this evaluation.
  std::optional<std::string> error;
  // The gate's refusal of the foreground process a rule names.
  std::optional<std::string> refusal;
  std::optional<std::uint32_t> current_request;
  // The supported range; both absent while it is unknown.
  std::optional<std::uint32_t> maximum_supported;
  std::optional<std::uint32_t> minimum_supported;
  // A request, release or device query failed in this evaluation.
  bool failed = false;
  bool enabled = false;

  bool active() const { return current_request.has_value(); }

  friend bool operator==(const TimerResolutionStatus&, const TimerResolutionStatus&) = default;
};

// The supported range in 100-ns units: the device's minimum and maximum periods, the minimum at
// least 1 ms and the maximum at least the minimum, saturated to the u32 range.
struct TimerResolutionRange {
  std::uint32_t minimum_100ns = 0;
  std::uint32_t maximum_100ns = 0;
};
TimerResolutionRange timer_resolution_range(const platform::TimerCapabilities& caps);

// "0.500 ms", "1.00 ms", "15.625 ms": three decimals below 1 ms and from 10 ms on, else two.
std::string format_timer_resolution_ms(std::uint32_t value_100ns);

// The value to request for a desired one: clamped into the range the two bounds span (the lower
// at least 1), rounded up to whole milliseconds, and clamped again.
std::uint32_t effective_timer_request_100ns(std::uint32_t desired, std::uint32_t bound_a,
                                            std::uint32_t bound_b);

// The whole milliseconds Windows is asked for: rounded up, at least 1.
std::uint32_t timer_period_ms(std::uint32_t value_100ns);

// The one period the program holds. The owner of a begun period: its end of life ends the
// period, and a failure then is dropped.
class TimerResolutionGuard {
 public:
  TimerResolutionGuard() = default;
  ~TimerResolutionGuard() { release(); }
  TimerResolutionGuard(const TimerResolutionGuard&) = delete;
  TimerResolutionGuard& operator=(const TimerResolutionGuard&) = delete;

  bool active() const { return active_; }
  // The held request, a whole number of milliseconds in 100-ns units.
  std::uint32_t value_100ns() const { return value_100ns_; }

  // timeBeginPeriod for `value_100ns`; on success the guard holds it. The guard must be inactive.
  platform::OsResult<void> begin(platform::SystemTimer& timer, std::uint32_t value_100ns);
  // timeEndPeriod of the held period; on success the guard is inactive. A success when nothing is
  // held.
  platform::OsResult<void> end();
  // The end of life: inactive whatever the result.
  void release();

 private:
  platform::SystemTimer* timer_ = nullptr;  // the timer the period was begun on
  bool active_ = false;
  std::uint32_t value_100ns_ = 0;
};

// What the runner keeps for the pass between cycles.
struct TimerResolutionState {
  TimerResolutionGuard guard;
  // The executable path of the rule that made the held request.
  std::optional<std::string> request_owner;
  // A refused foreground process is told once while it stays foreground and refused.
  GateRefusals refusals;
};

enum class TimerCall : std::uint8_t { Begin, End };

struct TimerRequestSuccess {
  std::optional<std::uint32_t> released;  // the previous request, when one was ended
  std::uint32_t current = 0;
  bool changed = false;
};

struct TimerRequestFailure {
  std::string message;  // "{function} failed with error {code}."
  std::optional<std::uint32_t> released;
  TimerCall failed_call = TimerCall::Begin;
};

// Holds `wanted` (a whole-millisecond value): nothing is called when it is held already; another
// held value is ended first. A failed end keeps the old request; a failed begin holds none.
Result<TimerRequestSuccess, TimerRequestFailure> request_timer_resolution(
    platform::SystemTimer& timer, TimerResolutionGuard& guard, std::uint32_t wanted);

// Ends the held request, if any, logging it under its owner, and builds the status with `text`.
// A failed end keeps the request and reports the failure.
TimerResolutionStatus withdraw_timer_resolution_request(TimerResolutionState& state, bool enabled,
                                                        std::optional<TimerResolutionRange> range,
                                                        ActionLog& log, std::string_view reason,
                                                        std::string status_text);

// The feature or the master switch is off.
TimerResolutionStatus disable_timer_resolution(platform::SystemTimer& timer,
                                               TimerResolutionState& state, ActionLog& log,
                                               std::string_view reason);

TimerResolutionStatus evaluate_timer_resolution(ControlContext& context,
                                                platform::SystemTimer& timer,
                                                TimerResolutionState& state, ActionLog& log,
                                                const Settings& settings,
                                                RuntimeObservations& observations);

// Restore-all's last word once the pass has run with the master switch off: a request still held
// is ended here. Returns the failure text; the request then stays held.
std::optional<std::string> end_timer_resolution_for_restore(TimerResolutionState& state);

}  // namespace quellmark
