#include "features/app_suspension.h"

#include <algorithm>
#include <utility>

#include "core/windows_path.h"
#include "observation/process_path.h"

namespace quellmark {

namespace {

constexpr ActionLogFeature kFeature = ActionLogFeature::app_suspension;
using ErrorKind = SuspensionError::Kind;

// No attempt was made (a retry delay runs, or a failed transaction was just cleaned up): neither
// logged nor counted.
bool retry_pending(const SuspensionError& error) {
  return error.kind == ErrorKind::RepeatedFailure;
}

// One Fail entry for a failed thaw or release; the count it adds.
std::uint64_t note_failure(ActionLog& log, std::uint32_t pid, std::string name,
                           const SuspensionError& error, std::string_view reason = {}) {
  if (retry_pending(error)) return 0;
  std::string text = reason.empty() ? error.text() : std::string(reason) + ": " + error.text();
  record_action(log, kFeature, pid, std::move(name), ActionResult::Fail, std::move(text));
  return 1;
}

struct EntryView {
  std::string name;
  std::optional<std::string> path;
};

// The pid's suspended entry, else its thawed one.
EntryView entry_of(const AppSuspensionState& state, std::uint32_t pid) {
  if (auto found = state.suspended.find(pid); found != state.suspended.end())
    return {found->second.name, found->second.path};
  if (auto found = state.thawed.find(pid); found != state.thawed.end())
    return {found->second.name, found->second.path};
  return {};
}

bool tracked(const AppSuspensionState& state, std::uint32_t pid) {
  return state.suspended.count(pid) != 0 || state.thawed.count(pid) != 0;
}

bool app_holds(const SuspensionRecord& record) { return record.app_hold != HoldState::NoHold; }

// The result of one registry call on a pid, and whether the pid may still be frozen after it.
struct PidOutcome {
  std::optional<SuspensionError> error;
  bool still_held = false;
};

template <class Call>
PidOutcome on_pid(SharedSuspensionRegistry& shared, std::uint32_t pid, Call call) {
  auto registry = shared.lock();
  auto done = call(*registry);
  if (done) return {};
  return {done.error(), is_pid_frozen_or_unsettled(*registry, pid)};
}

PidOutcome release_pid(SharedSuspensionRegistry& shared, std::uint32_t pid, bool ignore_backoff) {
  return on_pid(shared, pid, [&](SuspensionRegistry& registry) {
    return resume_suspended_pid(registry, pid, ignore_backoff);
  });
}

PidOutcome thaw_pid(SharedSuspensionRegistry& shared, std::uint32_t pid, bool ignore_backoff) {
  return on_pid(shared, pid, [&](SuspensionRegistry& registry) {
    return thaw_suspended_pid(registry, pid, ignore_backoff);
  });
}

std::uint64_t whole_seconds_since(Instant since, Instant now) {
  if (since >= now) return 0;
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::seconds>(now - since).count());
}

std::chrono::seconds capped(std::uint64_t seconds) {
  return std::chrono::seconds(std::min(seconds, kMaxThawSeconds));
}

// `wake_windows` maps an app key to its wake window; `wake_until_of` reads the window's end.
template <class Windows, class WakeUntil>
std::uint64_t thaw_for_activity(AppSuspensionScope& scope, const SuspensionCandidates& candidates,
                                const AppKeySet& open_paths, Instant now,
                                const Windows& wake_windows, WakeUntil wake_until_of,
                                std::string_view restore_text, ThawReason reason) {
  AppSuspensionState& state = scope.state;
  std::uint64_t failures = 0;
  if (open_paths.empty()) return 0;
  for (const auto& [pid, candidate] : candidates) {
    const std::string key = app_key(candidate.path);
    if (open_paths.count(key) == 0) continue;
    auto window = wake_windows.find(key);
    if (window == wake_windows.end()) continue;
    const Instant wake_until = wake_until_of(window->second);
    if (now >= wake_until) continue;
    const bool was_suspended = state.suspended.count(pid) != 0;
    bool thawed = false;
    if (was_suspended) {
      const PidOutcome outcome = thaw_pid(scope.registry, pid, false);
      if (outcome.error) {
        failures += note_failure(scope.log, pid, candidate.name, *outcome.error);
        if (outcome.still_held) continue;
      } else {
        thawed = true;
      }
    }
    state.suspended.erase(pid);
    state.background_since.erase(key);
    if (thawed) {
      record_action(scope.log, kFeature, pid, candidate.name, ActionResult::Restore,
                    std::string(restore_text));
    }
    // Processes of the app that were never frozen are held off until the window closes too.
    record_thawed_process(state, scope.paths, pid, candidate.name, candidate.path, wake_until,
                          reason);
  }
  return failures;
}

template <class Entries, class Pick>
std::vector<std::string> distinct_paths(const Entries& entries, Pick pick) {
  std::set<std::string> paths;
  for (const auto& [pid, entry] : entries)
    if (pick(entry)) paths.insert(entry.path);
  return {paths.begin(), paths.end()};
}

}  // namespace

std::string app_suspension_status_text(const AppSuspensionStatus& status) {
  switch (status.kind) {
    case AppSuspensionStatusKind::AutomationDisabled:
      return "Automation disabled.";
    case AppSuspensionStatusKind::Disabled:
      return "App Suspension disabled.";
    case AppSuspensionStatusKind::NoRules:
      return "No App Suspension rules configured.";
    case AppSuspensionStatusKind::Unavailable:
      return "App Suspension unavailable: Windows Job Object freeze is not supported on this "
             "system.";
    case AppSuspensionStatusKind::ForegroundUnknown:
      return "Paused: foreground app is unknown.";
    case AppSuspensionStatusKind::SessionUnknown:
      return "Paused: current Windows session is unknown.";
    case AppSuspensionStatusKind::Active:
      return "App Suspension active.";
    case AppSuspensionStatusKind::Message:
      break;
  }
  return status.message;
}

AppSuspensionStatus build_app_suspension_status(const AppSuspensionState& state, bool enabled,
                                                bool unsupported, std::uint64_t skipped_count,
                                                std::uint64_t failed_count,
                                                AppSuspensionStatusKind kind,
                                                std::optional<std::string> last_error,
                                                std::string message) {
  AppSuspensionStatus status;
  for (const auto& entry : state.suspended)
    status.suspended_pids.push_back(entry.first);
  for (const auto& entry : state.background_since)
    status.waiting_paths.push_back(entry.first);
  const auto any = [](const auto&) { return true; };
  status.suspended_paths = distinct_paths(state.suspended, any);
  status.thawed_paths = distinct_paths(state.thawed, any);
  const auto with_reason = [](ThawReason reason) {
    return [reason](const ThawedProcessEntry& entry) { return entry.reason == reason; };
  };
  status.network_thawed_paths =
      distinct_paths(state.thawed, with_reason(ThawReason::NetworkActivity));
  status.audio_thawed_paths = distinct_paths(state.thawed, with_reason(ThawReason::AudioActivity));
  status.matched_paths.assign(state.matched_paths.begin(), state.matched_paths.end());
  status.last_error = std::move(last_error);
  status.kind = kind;
  status.message = std::move(message);
  status.waiting_count = state.background_since.size();
  status.suspended_count = state.suspended.size();
  status.thawed_count = state.thawed.size();
  for (const auto& [pid, entry] : state.thawed) {
    if (entry.reason == ThawReason::NetworkActivity) ++status.network_thawed_count;
    if (entry.reason == ThawReason::AudioActivity) ++status.audio_thawed_count;
  }
  status.skipped_count = skipped_count;
  status.failed_count = failed_count;
  status.enabled = enabled;
  status.unsupported = unsupported;
  return status;
}

SuspensionResult<void> suspend_and_track_process(AppSuspensionScope& scope,
                                                 const SuspensionRequest& request,
                                                 SuspendedProcessEntry entry,
                                                 bool allow_other_session) {
  const std::uint32_t pid = request.target.process_id;
  std::optional<SuspensionError> error;
  bool held = true;
  {
    auto registry = scope.registry.lock();
    auto frozen = freeze_process_with_job(*registry, request, allow_other_session);
    if (!frozen) {
      error = frozen.error();
      held = is_pid_frozen_or_unsettled(*registry, pid);
    }
  }
  if (held) {
    scope.state.suspended.insert_or_assign(pid, std::move(entry));
    scope.state.thawed.erase(pid);
  }
  if (error) return err(std::move(*error));
  return {};
}

void record_thawed_process(AppSuspensionState& state, platform::PathResolver& paths,
                           std::uint32_t pid, std::string name, std::string path,
                           Instant refreeze_at, ThawReason reason) {
  auto found = state.thawed.find(pid);
  if (found != state.thawed.end() && process_paths_match(paths, found->second.path, path)) {
    ThawedProcessEntry& entry = found->second;
    entry.name = std::move(name);
    entry.path = std::move(path);
    // A later deadline wins, and brings its reason with it.
    if (entry.refreeze_at < refreeze_at) {
      entry.refreeze_at = refreeze_at;
      entry.reason = reason;
    }
    return;
  }
  state.thawed.insert_or_assign(
      pid, ThawedProcessEntry{std::move(name), std::move(path), refreeze_at, reason});
}

std::set<std::uint32_t> tracked_suspension_pids(AppSuspensionScope& scope) {
  std::set<std::uint32_t> pids;
  for (const auto& entry : scope.state.suspended)
    pids.insert(entry.first);
  for (const auto& entry : scope.state.thawed)
    pids.insert(entry.first);
  // Only App Suspension's own holds: a record the CPU Limiter alone holds is its business.
  auto registry = scope.registry.lock();
  for (const auto& [key, record] : registry->records)
    if (app_holds(record)) pids.insert(key.process_id);
  return pids;
}

std::uint64_t resume_suspended_processes(AppSuspensionScope& scope,
                                         const std::vector<std::uint32_t>& pids,
                                         std::string_view reason) {
  AppSuspensionState& state = scope.state;
  std::uint64_t failures = 0;
  for (std::uint32_t pid : pids) {
    std::string name = entry_of(state, pid).name;
    const bool was_suspended = state.suspended.count(pid) != 0;
    const PidOutcome outcome = release_pid(scope.registry, pid, false);
    if (!outcome.error) {
      state.suspended.erase(pid);
      if (was_suspended) {
        record_action(scope.log, kFeature, pid, std::move(name), ActionResult::Restore,
                      std::string(reason));
      }
    } else {
      if (!outcome.still_held) state.suspended.erase(pid);
      failures += note_failure(scope.log, pid, std::move(name), *outcome.error);
    }
    state.thawed.erase(pid);
  }
  return failures;
}

std::uint64_t release_automatic_suspensions(AppSuspensionScope& scope, std::string_view reason) {
  AppSuspensionState& state = scope.state;
  state.background_since.clear();
  state.network_samples.clear();
  state.network_wake.clear();
  state.audio_wake.clear();
  state.matched_paths.clear();
  std::vector<std::uint32_t> automatic;
  for (std::uint32_t pid : tracked_suspension_pids(scope)) {
    auto found = state.suspended.find(pid);
    if (found == state.suspended.end() || !found->second.manual) automatic.push_back(pid);
  }
  const std::uint64_t failures = resume_suspended_processes(scope, automatic, reason);
  state.thawed.clear();
  return failures;
}

std::uint64_t release_unmatched_suspensions(AppSuspensionScope& scope,
                                            const std::set<std::uint32_t>& matching) {
  std::vector<std::uint32_t> unmatched;
  for (std::uint32_t pid : tracked_suspension_pids(scope)) {
    if (matching.count(pid) != 0) continue;
    auto found = scope.state.suspended.find(pid);
    if (found != scope.state.suspended.end() && found->second.manual) continue;
    unmatched.push_back(pid);
  }
  return resume_suspended_processes(scope, unmatched,
                                    "process no longer matches an App Suspension rule");
}

SuspensionResult<void> release_tracked_pid(AppSuspensionScope& scope, std::uint32_t pid,
                                           std::string_view reason) {
  AppSuspensionState& state = scope.state;
  EntryView entry = entry_of(state, pid);
  if (entry.path) state.background_since.erase(app_key(*entry.path));
  const PidOutcome outcome = release_pid(scope.registry, pid, false);
  if (!outcome.error || !outcome.still_held) state.suspended.erase(pid);
  state.thawed.erase(pid);
  if (!outcome.error) return {};
  note_failure(scope.log, pid, std::move(entry.name), *outcome.error, reason);
  return err(*outcome.error);
}

bool tracked_instance_matches(AppSuspensionScope& scope, std::uint32_t pid, std::string_view path) {
  const EntryView entry = entry_of(scope.state, pid);
  if (!entry.path || !process_paths_match(scope.paths, *entry.path, path)) return false;
  // Under the lock the record's path is compared as text: no file system call runs there.
  const SharedText key_path = process_path_key(path);
  auto registry = scope.registry.lock();
  auto [first, last] = records_of_pid(*registry, pid);
  for (auto it = first; it != last; ++it)
    if (app_holds(it->second) && it->first.path_key == key_path) return true;
  return false;
}

AppSuspensionStatus thaw_on_user_interaction(AppSuspensionScope& scope,
                                             const std::vector<std::uint32_t>& pids) {
  AppSuspensionState& state = scope.state;
  const Instant deadline = scope.clock.now() + kUserInteractionThaw;
  std::uint64_t failures = 0;
  for (std::uint32_t pid : pids) {
    if (!tracked(state, pid)) continue;
    EntryView entry = entry_of(state, pid);
    const std::string path = entry.path.value_or(std::string());
    if (!tracked_instance_matches(scope, pid, path)) {
      auto released = release_tracked_pid(scope, pid, "process instance changed");
      if (!released && !retry_pending(released.error())) ++failures;
      continue;
    }
    const std::string key = app_key(path);
    if (state.suspended.count(pid) == 0) {
      state.background_since.erase(key);
      record_thawed_process(state, scope.paths, pid, entry.name, path, deadline,
                            ThawReason::UserInteraction);
      continue;
    }
    const PidOutcome outcome = thaw_pid(scope.registry, pid, true);
    if (outcome.error) failures += note_failure(scope.log, pid, entry.name, *outcome.error);
    if (outcome.error && outcome.still_held) continue;
    if (!outcome.error) {
      record_action(scope.log, kFeature, pid, entry.name, ActionResult::Restore,
                    "Thawed because the user interacted with the window.");
    }
    state.background_since.erase(key);
    state.suspended.erase(pid);
    record_thawed_process(state, scope.paths, pid, std::move(entry.name), path, deadline,
                          ThawReason::UserInteraction);
  }
  return build_app_suspension_status(state, true, state.freeze_unsupported, 0, failures,
                                     AppSuspensionStatusKind::Active, std::nullopt);
}

std::optional<AppSuspensionStatus> thaw_all_on_user_interaction(AppSuspensionScope& scope) {
  if (scope.state.suspended.empty()) return std::nullopt;
  std::vector<std::uint32_t> pids;
  for (const auto& entry : scope.state.suspended)
    pids.push_back(entry.first);
  return thaw_on_user_interaction(scope, pids);
}

std::optional<AppSuspensionStatus> release_interactive_app_suspension(
    AppSuspensionScope& scope, std::uint32_t pid, const std::optional<std::string>& path) {
  AppSuspensionState& state = scope.state;
  std::set<std::uint32_t> pids;
  if (tracked(state, pid)) {
    pids.insert(pid);
  } else {
    auto registry = scope.registry.lock();
    if (has_suspension_record_for_pid(*registry, pid)) pids.insert(pid);
  }
  const std::optional<std::string> app_path = path ? path : entry_of(state, pid).path;
  if (app_path) {
    for (const auto& [other, entry] : state.suspended)
      if (process_paths_match(scope.paths, entry.path, *app_path)) pids.insert(other);
    for (const auto& [other, entry] : state.thawed)
      if (process_paths_match(scope.paths, entry.path, *app_path)) pids.insert(other);
  }
  if (pids.empty()) return std::nullopt;

  std::uint64_t failures = 0;
  for (std::uint32_t each : pids) {
    EntryView entry = entry_of(state, each);
    const bool was_suspended = state.suspended.count(each) != 0;
    const PidOutcome outcome = release_pid(scope.registry, each, true);
    if (outcome.error) {
      if (!outcome.still_held) state.suspended.erase(each);
      failures += note_failure(scope.log, each, std::move(entry.name), *outcome.error);
      continue;
    }
    if (was_suspended) {
      record_action(scope.log, kFeature, each, std::move(entry.name), ActionResult::Restore,
                    "released because the app became interactive");
    }
    if (entry.path) state.background_since.erase(app_key(*entry.path));
    state.suspended.erase(each);
    state.thawed.erase(each);
  }
  return build_app_suspension_status(state, true, state.freeze_unsupported, 0, failures,
                                     AppSuspensionStatusKind::Active, std::nullopt);
}

std::uint64_t thaw_for_audio_activity(AppSuspensionScope& scope,
                                      const SuspensionCandidates& candidates,
                                      const AppKeySet& open_paths, Instant now) {
  return thaw_for_activity(
      scope, candidates, open_paths, now, scope.state.audio_wake,
      [](Instant wake_until) { return wake_until; }, "Resumed: audio activity.",
      ThawReason::AudioActivity);
}

std::uint64_t thaw_for_network_activity(AppSuspensionScope& scope,
                                        const SuspensionCandidates& candidates,
                                        const AppKeySet& open_paths, Instant now) {
  return thaw_for_activity(
      scope, candidates, open_paths, now, scope.state.network_wake,
      [](const NetworkWakeWindow& window) { return window.wake_until; },
      "Resumed: network activity.", ThawReason::NetworkActivity);
}

std::uint64_t thaw_for_temporary_interval(AppSuspensionScope& scope,
                                          const AppSuspensionSettings& settings,
                                          const std::set<std::uint32_t>& eligible, Instant now) {
  if (!settings.temporary_thaw_enabled || settings.temporary_thaw_interval_seconds == 0 ||
      settings.temporary_thaw_duration_seconds == 0) {
    return 0;
  }
  AppSuspensionState& state = scope.state;
  const Instant deadline = now + capped(settings.temporary_thaw_duration_seconds);
  std::vector<std::uint32_t> due;
  for (const auto& [pid, entry] : state.suspended) {
    if (eligible.count(pid) == 0) continue;
    if (whole_seconds_since(entry.suspended_at, now) >= settings.temporary_thaw_interval_seconds)
      due.push_back(pid);
  }
  std::uint64_t failures = 0;
  for (std::uint32_t pid : due) {
    auto found = state.suspended.find(pid);
    if (found == state.suspended.end()) continue;
    std::string name = found->second.name;
    std::string path = found->second.path;
    const PidOutcome outcome = thaw_pid(scope.registry, pid, false);
    if (outcome.error) {
      failures += note_failure(scope.log, pid, name, *outcome.error);
      if (outcome.still_held) continue;
    } else {
      record_action(scope.log, kFeature, pid, name, ActionResult::Restore,
                    "Temporary thaw interval elapsed.");
    }
    state.suspended.erase(pid);
    record_thawed_process(state, scope.paths, pid, std::move(name), std::move(path), deadline,
                          ThawReason::TemporaryThaw);
  }
  return failures;
}

bool check_detection_suppressed(AppSuspensionState& state, ActionLog& log, std::string_view key,
                                std::string_view detection_text) {
  auto found = state.detection_failures.find(std::string(key));
  if (found == state.detection_failures.end()) return false;
  const std::uint8_t threshold = failure_suppression_threshold();
  if (found->second.failures < threshold) return false;
  if (found->second.noted) return true;
  found->second.noted = true;
  record_action_without_pid(log, kFeature, "", ActionResult::Skip,
                            app_suspension_stopped_retrying_text(detection_text, threshold));
  return true;
}

void note_request_outcome(AppSuspensionState& state, std::string_view executable_path,
                          std::optional<std::string> error) {
  RequestOutcome& outcome = state.request_outcomes[app_key(executable_path)];
  ++outcome.processes;
  if (!error) return;
  ++outcome.failures;
  if (!outcome.error) outcome.error = std::move(error);
}

AppSuspensionStatus pause_app_suspension(AppSuspensionState& state, AppSuspensionStatusKind kind,
                                         std::uint64_t failed_count,
                                         std::optional<std::string> last_error,
                                         std::string message) {
  state.background_since.clear();
  state.network_samples.clear();
  AppSuspensionStatus status =
      build_app_suspension_status(state, true, state.freeze_unsupported, 0, failed_count, kind,
                                  std::move(last_error), std::move(message));
  status.paused = true;
  return status;
}

bool app_suspension_in_flight(const AppSuspensionState& state, SharedSuspensionRegistry* registry) {
  if (!state.suspended.empty()) return true;
  if (!registry) return false;
  auto locked = registry->lock();
  return std::any_of(locked->records.begin(), locked->records.end(),
                     [](const auto& entry) { return app_holds(entry.second); });
}

}  // namespace quellmark
