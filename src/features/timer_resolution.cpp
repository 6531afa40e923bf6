#include "features/timer_resolution.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <utility>

#include "core/text.h"
#include "core/windows_path.h"
#include "observation/process_lists.h"
#include "observation/process_path.h"
#include "observation/process_snapshot.h"

namespace quellmark {

namespace {

constexpr ActionLogFeature kFeature = ActionLogFeature::timer_resolution;
constexpr std::uint32_t kUnitsPerMs = 10000;
constexpr std::uint32_t kU32Max = std::numeric_limits<std::uint32_t>::max();
constexpr std::string_view kDefaultRequestOwner = "System";
constexpr std::string_view kDisabledText = "Timer resolution control disabled.";

std::uint32_t saturating_ms_to_100ns(std::uint64_t milliseconds) {
  const std::uint64_t value = milliseconds * kUnitsPerMs;
  return value > kU32Max ? kU32Max : static_cast<std::uint32_t>(value);
}

std::string call_failure(std::string_view function, std::uint32_t result) {
  return std::string(function) + " failed with error " + std::to_string(result) + ".";
}

void put_range(TimerResolutionStatus& status, const std::optional<TimerResolutionRange>& range) {
  if (!range) return;
  status.minimum_supported = range->minimum_100ns;
  status.maximum_supported = range->maximum_100ns;
}

std::optional<std::uint32_t> held_request(const TimerResolutionGuard& guard) {
  if (!guard.active()) return std::nullopt;
  return guard.value_100ns();
}

std::string owner_name(const TimerResolutionState& state) {
  return state.request_owner ? *state.request_owner : std::string(kDefaultRequestOwner);
}

std::string_view trimmed(std::string_view path) { return trim_unicode_white_space(path); }

bool any_usable_rule(const TimerResolutionSettings& section) {
  return std::any_of(
      section.rules.begin(), section.rules.end(), [](const TimerResolutionRule& rule) {
        return rule.enabled && is_absolute_windows_path(trimmed(rule.executable_path));
      });
}

struct ForegroundApp {
  std::uint32_t pid = 0;
  std::string path;
  // The gate's text when the app is critical or its state cannot be read.
  std::optional<std::string_view> refused;
};

// The foreground app's image path, unless it is unknown; a critical one comes with the gate's
// refusal, so a rule naming it can say why nothing is requested.
std::optional<ForegroundApp> foreground_app(ControlContext& context,
                                            RuntimeObservations& observations) {
  const std::optional<std::uint32_t> pid = observations.observe_foreground_process_id();
  if (!pid || *pid == 0) return std::nullopt;
  auto opened =
      context.processes.open_process(*pid, platform::process_access::kQueryLimitedInformation);
  if (!opened) return std::nullopt;
  auto path = context.processes.image_path(**opened);
  if (!path) return std::nullopt;
  ForegroundApp app{*pid, std::move(path->text), std::nullopt};
  auto critical = context.processes.is_critical(**opened);
  if (!critical || *critical) app.refused = kCriticalProcessRefusal;
  return app;
}

}  // namespace

TimerResolutionRange timer_resolution_range(const platform::TimerCapabilities& caps) {
  const std::uint32_t minimum = std::max<std::uint32_t>(caps.period_min_ms, 1);
  const std::uint32_t maximum = std::max(caps.period_max_ms, minimum);
  return {saturating_ms_to_100ns(minimum), saturating_ms_to_100ns(maximum)};
}

std::string format_timer_resolution_ms(std::uint32_t value_100ns) {
  const double ms = static_cast<double>(value_100ns) / kUnitsPerMs;
  char text[48];
  std::snprintf(text, sizeof text, (ms < 1.0 || ms >= 10.0) ? "%.3f ms" : "%.2f ms", ms);
  return text;
}

std::uint32_t timer_period_ms(std::uint32_t value_100ns) {
  const std::uint32_t periods = value_100ns / kUnitsPerMs + (value_100ns % kUnitsPerMs != 0);
  return std::max<std::uint32_t>(periods, 1);
}

std::uint32_t effective_timer_request_100ns(std::uint32_t desired, std::uint32_t bound_a,
                                            std::uint32_t bound_b) {
  const std::uint32_t low = std::max<std::uint32_t>(std::min(bound_a, bound_b), 1);
  const std::uint32_t high = std::max(std::max(bound_a, bound_b), low);
  const std::uint32_t clamped = std::clamp(desired, low, high);
  const std::uint32_t candidate = saturating_ms_to_100ns(timer_period_ms(clamped));
  return std::clamp(candidate, low, high);
}

platform::OsResult<void> TimerResolutionGuard::begin(platform::SystemTimer& timer,
                                                     std::uint32_t value_100ns) {
  const std::uint32_t period = timer_period_ms(value_100ns);
  auto begun = timer.begin_period(period);
  if (!begun) return begun;
  timer_ = &timer;
  active_ = true;
  value_100ns_ = saturating_ms_to_100ns(period);
  return {};
}

platform::OsResult<void> TimerResolutionGuard::end() {
  if (!active_ || !timer_) return {};
  auto ended = timer_->end_period(timer_period_ms(value_100ns_));
  if (ended) active_ = false;
  return ended;
}

void TimerResolutionGuard::release() {
  if (!std::exchange(active_, false) || !timer_) return;
  // Nobody is left to tell: the period ends with the process at the latest.
  (void)timer_->end_period(timer_period_ms(value_100ns_));
}

Result<TimerRequestSuccess, TimerRequestFailure> request_timer_resolution(
    platform::SystemTimer& timer, TimerResolutionGuard& guard, std::uint32_t wanted) {
  // The guard holds whole milliseconds; a value between them is the next one up.
  const std::uint32_t held_form = saturating_ms_to_100ns(timer_period_ms(wanted));
  if (guard.active() && guard.value_100ns() == held_form)
    return TimerRequestSuccess{std::nullopt, held_form, false};
  std::optional<std::uint32_t> released;
  if (guard.active()) {
    const std::uint32_t previous = guard.value_100ns();
    if (auto ended = guard.end(); !ended)
      return err(TimerRequestFailure{call_failure("timeEndPeriod", ended.error().code),
                                     std::nullopt, TimerCall::End});
    released = previous;
  }
  if (auto begun = guard.begin(timer, wanted); !begun)
    return err(TimerRequestFailure{call_failure("timeBeginPeriod", begun.error().code), released,
                                   TimerCall::Begin});
  return TimerRequestSuccess{released, guard.value_100ns(), true};
}

TimerResolutionStatus withdraw_timer_resolution_request(TimerResolutionState& state, bool enabled,
                                                        std::optional<TimerResolutionRange> range,
                                                        ActionLog& log, std::string_view reason,
                                                        std::string status_text) {
  TimerResolutionStatus status;
  status.status_text = std::move(status_text);
  status.enabled = enabled;
  put_range(status, range);
  if (!state.guard.active()) {
    status.request_owner = state.request_owner;
    return status;
  }
  const std::string owner = owner_name(state);
  const std::uint32_t value = state.guard.value_100ns();
  if (auto ended = state.guard.end(); !ended) {
    std::string message = call_failure("timeEndPeriod", ended.error().code);
    record_action_without_pid(log, kFeature, owner, ActionResult::Fail, message);
    status.current_request = value;
    status.request_owner = state.request_owner;
    status.failed = true;
    status.error = std::move(message);
    return status;
  }
  state.request_owner.reset();
  record_action_without_pid(log, kFeature, owner, ActionResult::Restore,
                            "Released timer resolution request " +
                                format_timer_resolution_ms(value) + ": " + std::string(reason) +
                                ".");
  return status;
}

TimerResolutionStatus disable_timer_resolution(platform::SystemTimer& timer,
                                               TimerResolutionState& state, ActionLog& log,
                                               std::string_view reason) {
  std::optional<TimerResolutionRange> range;
  if (auto caps = timer.device_caps()) range = timer_resolution_range(*caps);
  return withdraw_timer_resolution_request(state, false, range, log, reason,
                                           std::string(kDisabledText));
}

TimerResolutionStatus evaluate_timer_resolution(ControlContext& context,
                                                platform::SystemTimer& timer,
                                                TimerResolutionState& state, ActionLog& log,
                                                const Settings& settings,
                                                RuntimeObservations& observations) {
  const TimerResolutionSettings& section = settings.timer_resolution;
  const bool master = settings.general.enabled;
  if (!section.enabled) {
    return disable_timer_resolution(
        timer, state, log, master ? "timer resolution control disabled" : "automation disabled");
  }
  if (!master) return disable_timer_resolution(timer, state, log, "automation disabled");
  if (!any_usable_rule(section)) {
    return withdraw_timer_resolution_request(state, true, std::nullopt, log,
                                             "no timer resolution foreground rules are enabled",
                                             "No timer resolution foreground rules configured.");
  }

  auto caps = timer.device_caps();
  if (!caps) {
    std::string message = call_failure("timeGetDevCaps", caps.error().code);
    record_action_without_pid(log, kFeature, kDefaultRequestOwner, ActionResult::Fail, message);
    TimerResolutionStatus status;
    status.status_text = "Timer resolution query failed.";
    status.error = std::move(message);
    status.failed = true;
    status.enabled = true;
    return status;
  }
  const TimerResolutionRange range = timer_resolution_range(*caps);

  // Asked only once a request could follow: the open costs a system call each cycle.
  const std::optional<ForegroundApp> foreground = foreground_app(context, observations);
  const std::string_view foreground_text =
      foreground ? trimmed(foreground->path) : std::string_view();
  state.refusals.begin();
  if (foreground_text.empty()) {
    return withdraw_timer_resolution_request(state, true, range, log, "foreground app is unknown",
                                             "Paused: foreground app is unknown.");
  }

  const TimerResolutionRule* matched = nullptr;
  for (const TimerResolutionRule& rule : section.rules) {
    const std::string_view path = trimmed(rule.executable_path);
    if (rule.enabled && !path.empty() &&
        process_paths_match(context.paths, path, foreground_text)) {
      matched = &rule;
      break;
    }
  }
  if (!matched) {
    state.refusals.log_new(log, kFeature);
    return withdraw_timer_resolution_request(state, true, range, log,
                                             "no foreground timer resolution rule matched",
                                             "Waiting for a matching foreground app.");
  }
  if (foreground->refused) {
    ProcessSnapshotEntry row;
    row.pid = foreground->pid;
    row.name = std::string(executable_name_of(foreground_text));
    state.refusals.refuse(row, foreground_text, *foreground->refused);
    state.refusals.log_new(log, kFeature);
    TimerResolutionStatus status = withdraw_timer_resolution_request(
        state, true, range, log, "foreground app cannot be modified",
        std::string(*foreground->refused));
    status.refusal = state.refusals.most_frequent();
    return status;
  }
  state.refusals.log_new(log, kFeature);

  const std::uint32_t wanted = effective_timer_request_100ns(
      matched->desired_100ns, range.minimum_100ns, range.maximum_100ns);
  const std::string previous_owner = owner_name(state);
  auto log_released = [&](const std::optional<std::uint32_t>& released) {
    if (!released) return;
    record_action_without_pid(log, kFeature, previous_owner, ActionResult::Restore,
                              "Released previous timer resolution request " +
                                  format_timer_resolution_ms(*released) + ".");
  };

  TimerResolutionStatus status;
  status.enabled = true;
  put_range(status, range);
  auto requested = request_timer_resolution(timer, state.guard, wanted);
  if (requested) {
    log_released(requested->released);
    if (requested->changed) {
      record_action_without_pid(log, kFeature, matched->executable_path, ActionResult::Apply,
                                "Requested timer resolution " +
                                    format_timer_resolution_ms(requested->current) + " while " +
                                    matched->executable_path + " is foreground.");
    }
    state.request_owner = matched->executable_path;
    status.status_text = "Timer resolution request active.";
    status.current_request = requested->current;
    status.request_owner = state.request_owner;
    return status;
  }

  const TimerRequestFailure& failure = requested.error();
  log_released(failure.released);
  if (failure.failed_call == TimerCall::Begin) {
    state.request_owner.reset();
    record_action_without_pid(log, kFeature, matched->executable_path, ActionResult::Fail,
                              failure.message);
    status.status_text = "Timer resolution request failed.";
  } else {
    record_action_without_pid(
        log, kFeature, previous_owner, ActionResult::Fail,
        "Failed to release previous timer resolution request: " + failure.message);
    status.status_text = "Timer resolution request update failed.";
  }
  status.current_request = held_request(state.guard);
  status.request_owner = state.request_owner;
  status.failed = true;
  status.error = failure.message;
  return status;
}

std::optional<std::string> end_timer_resolution_for_restore(TimerResolutionState& state) {
  if (!state.guard.active()) return std::nullopt;
  if (auto ended = state.guard.end(); !ended) {
    return "Timer Resolution restoration failed: timeEndPeriod failed with MMRESULT " +
           std::to_string(ended.error().code) + ".";
  }
  state.request_owner.reset();
  return std::nullopt;
}

}  // namespace quellmark
