#include "features/app_suspension_evaluator.h"

#include <algorithm>
#include <vector>

#include "core/text.h"
#include "core/windows_path.h"
#include "features/candidate_filters.h"
#include "observation/process_lists.h"
#include "observation/process_lookup.h"
#include "observation/process_path.h"

namespace quellmark {

namespace {

constexpr ActionLogFeature kFeature = ActionLogFeature::app_suspension;
using Kind = AppSuspensionStatusKind;
using ErrorKind = SuspensionError::Kind;

constexpr std::string_view kExcludedAfterFailures =
    "The process is excluded after repeated suspension failures.";

// The file names of the rules that can match: enabled, absolute, with a readable file name.
std::vector<std::string> usable_rule_names(const AppSuspensionSettings& settings) {
  std::vector<std::string> names;
  for (const AppSuspensionRule& rule : settings.suspendable_apps) {
    if (!rule.enabled) continue;
    const std::string_view path = trim_unicode_white_space(rule.executable_path);
    if (!is_absolute_windows_path(path)) continue;
    auto name = last_path_component(path);
    if (!name || name->empty() || !is_valid_utf8(*name)) continue;
    names.push_back(ascii_lowercase(*name));
  }
  return names;
}

bool names_a_rule(const std::vector<std::string>& names, std::string_view row_name) {
  return std::any_of(names.begin(), names.end(), [row_name](const std::string& name) {
    return names_equal_trimmed(name, row_name);
  });
}

// Records whose last transaction left work undone are settled before anything else: a failed
// compensation is released, a withdrawal of a journal entry finished. The CPU Limiter's own
// records are its business. Failures are met again next call.
void settle_unfinished_records(SharedSuspensionRegistry& shared) {
  auto registry = shared.lock();
  std::vector<std::pair<ProcessClaimKey, FreezePhase>> unfinished;
  for (const auto& [key, record] : registry->records) {
    if (record.limiter_hold != HoldState::NoHold) continue;
    if (record.phase == FreezePhase::Unsettled || record.phase == FreezePhase::ThawPending ||
        record.phase == FreezePhase::Releasing) {
      unfinished.emplace_back(key, record.phase);
    }
  }
  for (const auto& [key, phase] : unfinished) {
    if (registry->records.count(key) == 0) continue;
    if (phase == FreezePhase::Unsettled) {
      (void)release_suspended_process(*registry, key, false);
    } else {
      (void)finish_suspension_release(*registry, key, false);
    }
  }
}

// A suspended entry stays only while its own record is frozen, or may be.
void prune_suspended(AppSuspensionState& state, SharedSuspensionRegistry& shared) {
  auto registry = shared.lock();
  std::erase_if(state.suspended, [&](const auto& item) {
    const auto& [pid, entry] = item;
    auto found = registry->records.find(
        process_claim_key(ProcessTarget{entry.name, entry.path, entry.creation_time, pid}));
    if (found == registry->records.end()) return true;
    const SuspensionRecord& record = found->second;
    const bool held =
        record.app_hold == HoldState::WantsFrozen &&
        (record.phase == FreezePhase::Frozen || record.phase == FreezePhase::Unsettled);
    return !held;
  });
}

AppSuspensionStatus released_status(AppSuspensionScope& scope, std::string_view reason, Kind kind,
                                    bool enabled, bool clear_failures) {
  AppSuspensionState& state = scope.state;
  const std::uint64_t failures = release_automatic_suspensions(scope, reason);
  if (clear_failures) {
    state.failure_counts.clear();
    state.detection_failures.clear();
  }
  const bool unsupported = kind == Kind::Unavailable || state.freeze_unsupported;
  return build_app_suspension_status(state, enabled, unsupported, 0, failures, kind, std::nullopt);
}

struct Eligibility {
  AppKeySet network;
  AppKeySet audio;
  NetworkThresholdMap thresholds;
  WatchedProcesses network_watched;
  WatchedProcesses audio_watched;
};

Eligibility activity_eligibility(platform::PathResolver& paths,
                                 const AppSuspensionSettings& settings,
                                 const SuspensionCandidates& candidates) {
  Eligibility eligible;
  if (!settings.network_wake_enabled && !settings.audio_wake_enabled) return eligible;
  // Per app, the first rule of each kind; the processes of one app share the answer.
  struct AppRules {
    const AppSuspensionRule* network = nullptr;
    const AppSuspensionRule* audio = nullptr;
  };
  std::map<std::string, AppRules> apps;
  for (const auto& [pid, candidate] : candidates) {
    const std::string key = app_key(candidate.path);
    auto [found, fresh] = apps.try_emplace(key);
    if (fresh) {
      for (const AppSuspensionRule& rule : settings.suspendable_apps) {
        if (!rule.enabled) continue;
        const bool network =
            settings.network_wake_enabled && rule.network_wake_enabled && !found->second.network;
        const bool audio =
            settings.audio_wake_enabled && rule.audio_wake_enabled && !found->second.audio;
        if (!network && !audio) continue;
        if (!paths_name_same_executable(paths, rule.executable_path, candidate.path)) continue;
        if (network) found->second.network = &rule;
        if (audio) found->second.audio = &rule;
      }
    }
    const AppRules& rules = found->second;
    if (rules.network) {
      eligible.network.insert(key);
      eligible.thresholds.insert_or_assign(
          key, NetworkThresholds{rules.network->network_download_threshold_bytes,
                                 rules.network->network_upload_threshold_bytes});
      eligible.network_watched.emplace(pid, WatchedProcess{candidate.name, candidate.path});
    }
    if (rules.audio) {
      eligible.audio.insert(key);
      eligible.audio_watched.emplace(pid, WatchedProcess{candidate.name, candidate.path});
    }
  }
  return eligible;
}

template <class Windows>
void drop_windows_of(platform::PathResolver& paths, Windows& windows, std::string_view path) {
  std::erase_if(windows,
                [&](const auto& entry) { return process_paths_match(paths, entry.first, path); });
}

std::uint64_t whole_seconds_since(Instant since, Instant now) {
  if (since >= now) return 0;
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::seconds>(now - since).count());
}

// `now` less the delay, or `now` itself when that would lie before the clock's origin.
Instant backdated(Instant now, std::uint64_t delay_seconds) {
  const auto since_origin =
      std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
  if (since_origin < 0 || delay_seconds > static_cast<std::uint64_t>(since_origin)) return now;
  return now - std::chrono::seconds(static_cast<std::int64_t>(delay_seconds));
}

}  // namespace

AppSuspensionStatus evaluate_app_suspension(AppSuspensionScope& scope, PassEnvironment& env,
                                            const AppSuspensionCall& call,
                                            RuntimeObservations& observations) {
  AppSuspensionState& state = scope.state;
  const AppSuspensionSettings& settings = call.settings;
  ControlContext& control = env.control;
  platform::PathResolver& paths = scope.paths;

  state.request_outcomes.clear();
  if (call.requested_path) state.request_outcomes[app_key(*call.requested_path)];
  const Instant now = scope.clock.now();

  settle_unfinished_records(scope.registry);
  prune_suspended(state, scope.registry);

  if (!call.automation_enabled)
    return released_status(scope, "automation disabled", Kind::AutomationDisabled, false, true);
  if (!settings.enabled)
    return released_status(scope, "App Suspension disabled", Kind::Disabled, false, true);
  const std::vector<std::string> rule_names = usable_rule_names(settings);
  if (rule_names.empty())
    return released_status(scope, "no App Suspension rules are enabled", Kind::NoRules, true, true);
  if (state.freeze_unsupported)
    return released_status(scope, "Job Object freeze unsupported", Kind::Unavailable, true, false);
  if (!call.foreground_pid) return pause_app_suspension(state, Kind::ForegroundUnknown, 0, {});
  auto own_session = control.processes.session_id(control.own_process_id);
  if (!own_session) return pause_app_suspension(state, Kind::SessionUnknown, 0, {});
  auto rows = observations.observe_process_list_with_details();
  if (!rows) {
    const std::string text = rows.error().message;
    return pause_app_suspension(state, Kind::Message, 1, text, text);
  }

  std::optional<std::string> foreground_path;
  for (const ProcessSnapshotEntry& row : **rows) {
    if (row.pid != *call.foreground_pid) continue;
    if (auto image = process_image_path(control.processes, row)) foreground_path = image->text;
    break;
  }

  SuspensionCandidates candidates;
  std::set<std::string> matched;
  state.refusals.begin();
  for (const ProcessSnapshotEntry& row : **rows) {
    if (row.pid == 0 || row.pid == control.own_process_id) continue;
    // A refused row still goes to the rules: only one a rule wants is counted.
    const std::optional<std::string_view> refused = snapshot_row_refusal(row, false);
    if (is_freeze_protected_process(row.name)) continue;
    // The name test spares the path reads of every process but the rules' own executables.
    if (!names_a_rule(rule_names, row.name)) continue;
    if (!row.creation_time) continue;
    if (!row.session_id || *row.session_id == 0) continue;
    if (row.service_account != kMarkNo) continue;
    if (!call.allow_cross_session) {
      auto session = control.processes.session_id(row.pid);
      if (!session || *session != *own_session) continue;
    }
    auto image = process_image_path(control.processes, row);
    if (!image) continue;
    const std::string& path = image->text;
    if (!app_suspension_rule_matches(paths, settings.suspendable_apps, path)) continue;
    matched.insert(app_key(path));
    // Every process of the foreground app is left alone.
    if (row.pid == *call.foreground_pid) continue;
    if (foreground_path && process_paths_match(paths, *foreground_path, path)) continue;
    if (refused) {
      state.refusals.refuse(row, path, *refused);
      continue;
    }
    candidates.emplace(row.pid, SuspensionCandidate{row.name, path, *row.creation_time, 0});
  }
  state.matched_paths = std::move(matched);

  std::vector<std::uint32_t> changed;
  {
    auto registry = scope.registry.lock();
    SuspensionRecordQueries queries{
        [&](std::uint32_t pid) { return has_suspension_record_for_pid(*registry, pid); },
        [&](const ProcessTarget& target) {
          return is_process_instance_suspended(*registry, target);
        }};
    changed = next_changed_instance_pid(candidates, state.suspended, state.thawed, queries);
  }
  for (std::uint32_t pid : changed)
    (void)release_tracked_pid(scope, pid, "process instance changed");

  std::set<std::string> candidate_paths;
  std::set<std::uint32_t> candidate_pids;
  for (const auto& [pid, candidate] : candidates) {
    candidate_paths.insert(app_key(candidate.path));
    candidate_pids.insert(pid);
  }
  retain_failure_counts(state.failure_counts, candidate_paths);
  std::set<std::string> detections;
  if (settings.network_wake_enabled) detections.emplace(kNetworkDetectionKey);
  if (settings.audio_wake_enabled) detections.emplace(kAudioDetectionKey);
  retain_failure_counts(state.detection_failures, detections);

  std::uint64_t failed = release_unmatched_suspensions(scope, candidate_pids);
  std::erase_if(state.background_since,
                [&](const auto& entry) { return candidate_paths.count(entry.first) == 0; });
  std::erase_if(state.thawed,
                [&](const auto& entry) { return candidate_pids.count(entry.first) == 0; });

  const Eligibility eligible = activity_eligibility(paths, settings, candidates);
  if (call.requested_path) {
    drop_windows_of(paths, state.network_wake, *call.requested_path);
    drop_windows_of(paths, state.audio_wake, *call.requested_path);
  }
  if (settings.network_wake_enabled) {
    retain_network_wake_windows(state.network_wake, eligible.network, now);
  } else {
    state.network_wake.clear();
  }
  if (settings.audio_wake_enabled) {
    retain_audio_wake_windows(state.audio_wake, eligible.audio, now);
  } else {
    state.audio_wake.clear();
  }

  std::optional<std::string> last_error;
  AppKeySet network_active;
  const bool network_runs = settings.network_wake_enabled && !eligible.network.empty() &&
                            env.connections &&
                            !check_detection_suppressed(state, scope.log, kNetworkDetectionKey,
                                                        "network activity detection");
  if (network_runs) {
    auto sample = collect_app_network_sample(*env.connections, eligible.network_watched);
    if (!sample) {
      increment_failure_count(state.detection_failures, kNetworkDetectionKey);
      record_action_without_pid(scope.log, kFeature, "", ActionResult::Fail,
                                sample.error().message);
      ++failed;
      last_error = sample.error().message;
    } else {
      remove_failure_count(state.detection_failures, kNetworkDetectionKey);
      network_active = intersect_app_sets(
          apps_with_network_activity(state.network_samples, *sample, eligible.thresholds),
          eligible.network);
      state.network_samples = std::move(*sample);
    }
  } else {
    // The next detection starts afresh: traffic is measured only between two that ran.
    state.network_samples.clear();
  }
  if (settings.network_wake_enabled) {
    record_network_activity(state.network_wake, settings.network_wake_duration_seconds, true,
                            network_active, now);
  }

  const bool audio_runs =
      settings.audio_wake_enabled && env.audio &&
      !check_detection_suppressed(state, scope.log, kAudioDetectionKey, "audio activity detection");
  if (audio_runs) {
    auto playing = audio_active_apps(*env.audio, eligible.audio_watched);
    if (!playing) {
      increment_failure_count(state.detection_failures, kAudioDetectionKey);
      record_action_without_pid(scope.log, kFeature, "", ActionResult::Fail,
                                playing.error().message);
      ++failed;
      if (!last_error) last_error = playing.error().message;
    } else {
      remove_failure_count(state.detection_failures, kAudioDetectionKey);
      record_audio_activity(state.audio_wake, settings.audio_wake_duration_seconds, *playing, now);
    }
  }

  failed += thaw_for_network_activity(scope, candidates,
                                      open_network_wake_paths(state.network_wake, now), now);
  failed +=
      thaw_for_audio_activity(scope, candidates, open_audio_wake_paths(state.audio_wake, now), now);
  failed += thaw_for_temporary_interval(scope, settings, candidate_pids, now);

  std::uint64_t skipped = 0;
  bool unsupported = false;
  std::set<std::string> frozen_apps;
  std::vector<std::string> newly_suppressed;
  for (const auto& [pid, candidate] : candidates) {
    const std::string key = app_key(candidate.path);
    const bool requested =
        call.requested_path && process_paths_match(paths, *call.requested_path, candidate.path);
    auto note = [&](std::optional<std::string> error) {
      if (requested) note_request_outcome(state, *call.requested_path, std::move(error));
    };
    const ProcessTarget target{candidate.name, candidate.path, candidate.creation_time, pid};

    if (state.suspended.count(pid) != 0) {
      bool registered = false;
      {
        auto registry = scope.registry.lock();
        registered = is_process_instance_suspended(*registry, target);
      }
      if (registered) {
        note(std::nullopt);
        continue;
      }
      (void)release_tracked_pid(scope, pid, "process instance changed");
    }

    const FailureSuppressionCheck check =
        check_failure_suppressed(state.failure_counts, candidate.path);
    if (check.suppressed) {
      ++skipped;
      if (check.first_time) {
        newly_suppressed.push_back(candidate.path);
        record_action(scope.log, kFeature, pid, candidate.name, ActionResult::Skip,
                      failure_suppression_announcement(kFeature, failure_suppression_threshold()));
      }
      note(std::string(kExcludedAfterFailures));
      continue;
    }

    if (requested) {
      state.thawed.erase(pid);
      state.background_since.erase(key);
    } else {
      bool refreeze = false;
      if (auto thawed = state.thawed.find(pid); thawed != state.thawed.end()) {
        if (!tracked_instance_matches(scope, pid, candidate.path)) {
          state.thawed.erase(thawed);
        } else {
          thawed->second.name = candidate.name;
          thawed->second.path = candidate.path;
          if (now < thawed->second.refreeze_at) continue;
          // Backdated, so later processes of the app in this call are frozen with it.
          state.background_since.insert_or_assign(
              key, backdated(now, settings.background_delay_seconds));
          refreeze = true;
        }
      }
      if (!refreeze) {
        auto [since, fresh] = state.background_since.try_emplace(key, now);
        if (whole_seconds_since(since->second, now) < settings.background_delay_seconds) continue;
      }
    }

    SuspendedProcessEntry entry{candidate.name, candidate.path, now, candidate.creation_time,
                                false};
    auto frozen = suspend_and_track_process(scope, SuspensionRequest{target, 0}, std::move(entry),
                                            call.allow_cross_session);
    if (frozen) {
      record_action(scope.log, kFeature, pid, candidate.name, ActionResult::Apply,
                    requested ? "Suspended manually." : "Suspended after background delay.");
      clear_process_failures(state.failure_counts, candidate.path);
      frozen_apps.insert(key);
      note(std::nullopt);
      continue;
    }
    const SuspensionError& error = frozen.error();
    switch (error.kind) {
      case ErrorKind::AccessDenied:
      case ErrorKind::Unsupported:
        record_action(scope.log, kFeature, pid, candidate.name, ActionResult::Skip,
                      "Process cannot be suspended.");
        mark_process_suppressed(state.failure_counts, candidate.path);
        ++skipped;
        break;
      case ErrorKind::ProcessExited:
        (void)release_tracked_pid(scope, pid, "process exited");
        ++skipped;
        break;
      case ErrorKind::FreezeUnsupported:
        record_action(scope.log, kFeature, pid, candidate.name, ActionResult::Skip,
                      "Windows does not support Job Object freeze.");
        state.freeze_unsupported = true;
        failed += release_automatic_suspensions(scope, "Job Object freeze unsupported");
        ++skipped;
        unsupported = true;
        break;
      case ErrorKind::RepeatedFailure:
        break;
      case ErrorKind::Failed:
      case ErrorKind::Journal:
        record_action(scope.log, kFeature, pid, candidate.name, ActionResult::Fail, error.text());
        // The journal's own failure counts against no rule.
        if (error.kind == ErrorKind::Failed)
          record_process_failure(state.failure_counts, candidate.path);
        ++failed;
        if (!last_error) last_error = error.text();
        break;
    }
    note(error.text());
    if (unsupported) break;
  }

  for (const std::string& key : frozen_apps)
    state.background_since.erase(key);

  AppSuspensionStatus status =
      build_app_suspension_status(state, true, unsupported, skipped, failed,
                                  unsupported ? Kind::Unavailable : Kind::Active, last_error);
  std::sort(newly_suppressed.begin(), newly_suppressed.end());
  newly_suppressed.erase(std::unique(newly_suppressed.begin(), newly_suppressed.end()),
                         newly_suppressed.end());
  status.suppressed_executables = std::move(newly_suppressed);
  report_gate_refusals(state.refusals, scope.log, kFeature, status.skipped_count, status.refusal);
  status.refused_paths = state.refusals.refused_executables();
  return status;
}

}  // namespace quellmark
