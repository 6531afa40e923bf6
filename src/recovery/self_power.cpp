#include "recovery/self_power.h"

#include <vector>

namespace quellmark {

namespace {

std::string code_text(const char* head, std::uint32_t code) {
  return std::string(head) + std::to_string(code) + ".";
}

Result<void> write_throttling(platform::OwnProcessPower& power,
                              const platform::ThrottlingValues& value) {
  auto written = power.set_power_throttling(value);
  if (!written)
    return fail(code_text("SetProcessInformation ProcessPowerThrottling failed with error ",
                          written.error().code));
  return {};
}

Result<void> write_priority(platform::OwnProcessPower& power, std::uint32_t value) {
  auto written = power.set_priority_class(value);
  if (!written) return fail(code_text("SetPriorityClass failed with error ", written.error().code));
  return {};
}

Result<void> failed(platform::OwnProcessPower& power, SelfPowerState& state, Instant now,
                    std::string error) {
  if (auto again = read_self_power_state(power)) state.last_observed = *again;
  state.original_state = self_power_original::kSavedAndFailed;
  state.pending_request = {static_cast<std::uint8_t>(state.requested_hidden),
                           static_cast<std::uint8_t>(state.requested_eco)};
  state.retry_not_before = now + kSelfPowerRetryDelay;
  return fail(std::move(error));
}

}  // namespace

Result<SelfPowerSnapshot> read_self_power_state(platform::OwnProcessPower& power) {
  auto throttling = power.power_throttling();
  if (!throttling)
    return fail(code_text("GetProcessInformation ProcessPowerThrottling failed with error ",
                          throttling.error().code));
  auto priority = power.priority_class();
  if (!priority)
    return fail(code_text("GetPriorityClass failed with error ", priority.error().code));
  return SelfPowerSnapshot{*throttling, *priority};
}

std::string compensate_self_power(platform::OwnProcessPower& power, const SelfPowerSnapshot& pre,
                                  bool priority_changed, bool throttling_changed,
                                  std::string primary) {
  std::vector<std::string> failures;
  if (priority_changed) {
    if (auto r = write_priority(power, pre.priority_class); !r) failures.push_back(failure_text(r));
  }
  if (throttling_changed) {
    if (auto r = write_throttling(power, pre.throttling); !r) failures.push_back(failure_text(r));
  }
  if (failures.empty()) return primary;
  primary += " Compensation also failed:";
  for (const std::string& f : failures)
    primary += " " + f;
  return primary;
}

Result<void> apply_self_power(platform::OwnProcessPower& power, SelfPowerState& state, bool force,
                              Instant now) {
  const SelfPowerRequest request{static_cast<std::uint8_t>(state.requested_hidden),
                                 static_cast<std::uint8_t>(state.requested_eco)};
  if (!force && state.pending_request.hidden != 2 && state.pending_request == request &&
      state.retry_not_before && now < *state.retry_not_before)
    return {};

  const bool any_request = state.requested_hidden || state.requested_eco;
  if (state.original_state == self_power_original::kNone && !any_request) {
    state.pending_request = {};
    state.retry_not_before.reset();
    return {};
  }

  auto first = read_self_power_state(power);
  if (!first) {
    state.pending_request = request;
    state.retry_not_before = now + kSelfPowerRetryDelay;
    return Err<Failure>{first.error()};
  }
  if (state.original_state == self_power_original::kNone) {
    state.saved_original = state.last_observed = *first;
  } else if (*first != state.last_observed) {
    // Someone else changed the process; that becomes the original unless our last try failed.
    if (state.original_state == self_power_original::kSaved) state.saved_original = *first;
    state.last_observed = *first;
  }
  state.original_state = self_power_original::kSaved;

  SelfPowerSnapshot target = state.saved_original;
  if (any_request) {
    target.throttling = {1,
                         state.saved_original.throttling.control_mask | kExecutionSpeedThrottling,
                         state.saved_original.throttling.state_mask | kExecutionSpeedThrottling};
    if (state.requested_hidden) target.priority_class = kSelfIdlePriorityClass;
  }

  bool wrote_throttling = false;
  if (first->throttling != target.throttling) {
    auto written = write_throttling(power, target.throttling);
    if (!written) return failed(power, state, now, failure_text(written));
    wrote_throttling = true;
  }
  if (first->priority_class != target.priority_class) {
    auto written = write_priority(power, target.priority_class);
    if (!written) {
      std::string error = failure_text(written);
      if (wrote_throttling) {
        if (auto back = write_throttling(power, first->throttling); !back)
          error += " Restoring self-power state also failed: " + failure_text(back);
      }
      return failed(power, state, now, std::move(error));
    }
  }

  auto second = read_self_power_state(power);
  if (!second) {
    std::string error = compensate_self_power(
        power, *first, first->priority_class != target.priority_class, wrote_throttling,
        "Quellmark self-power verification failed: " + failure_text(second));
    return failed(power, state, now, std::move(error));
  }
  if (*second != target) {
    std::string error =
        compensate_self_power(power, *first, second->priority_class != first->priority_class,
                              second->throttling != first->throttling,
                              "Quellmark self-power verification returned an unexpected state.");
    return failed(power, state, now, std::move(error));
  }

  state.last_observed = target;
  if (!any_request) state.original_state = self_power_original::kNone;
  state.pending_request = {};
  state.retry_not_before.reset();
  return {};
}

void self_power_visibility_callback(SelfPowerCell& cell, platform::OwnProcessPower& power,
                                    bool hidden, const Clock& clock,
                                    const std::function<void(const std::string&)>& report) {
  std::lock_guard lock(cell.mutex);
  if (cell.closed) return;
  cell.state.requested_hidden = hidden;
  auto applied = apply_self_power(power, cell.state, false, clock.now());
  if (!applied && report) report(failure_text(applied));
}

}  // namespace quellmark
