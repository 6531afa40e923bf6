#include "features/background_efficiency_pass.h"

#include <vector>

#include "features/candidate_filters.h"
#include "features/priority_pass_view.h"

namespace quellmark {

namespace {

constexpr ActionLogFeature kFeature = ActionLogFeature::background_efficiency;
constexpr ControlOwner kOwner = ControlOwner::BackgroundEfficiency;
constexpr std::uint32_t kIdlePriorityClass = 0x40;

void record_failure(FailureSummary& summary, std::string_view action, std::uint32_t pid,
                    std::string_view name, const ControlError& error, ActionLog& log) {
  record_priority_failure(summary, kFeature, action, pid, name, error.text(), log);
}

BackgroundEfficiencyStatus released(PassEnvironment& env, FailureCountMap& failures,
                                    PriorityEfficiencyState& control, ActionLog& log,
                                    std::string_view reason, std::string text, bool enabled) {
  FailureSummary summary;
  BackgroundEfficiencyStatus status;
  const ClaimReleaseReport outcome =
      release_background_efficiency_claims(env.control, control, env.clock.now());
  log_background_efficiency_restores(failures, outcome, log, reason, summary,
                                     status.throttling_unavailable);
  if (!enabled) failures.clear();
  status.status_text = std::move(text);
  status.enabled = enabled;
  status.first_failure = summary.first_message;
  status.failed_actions = summary.count;
  return status;
}

// Opens, purges and reads the process, then writes what differs; the claims are in place.
ControlResult<ApplyOutcome> apply_candidate(ControlContext& context,
                                            PriorityEfficiencyState& control,
                                            const BackgroundEfficiencyCandidate& candidate,
                                            const ProcessTarget& target, bool cross_session) {
  auto opened = open_process_for_control(context, target, cross_session,
                                         AccessProfile::PropertyWrite, &candidate.observed);
  if (!opened) return err(opened.error());
  const OpenedProcessKey key = opened->key;
  if (auto purged = purge_stale_priority_class_records(context, control, key); !purged)
    return err(purged.error());
  if (auto purged = purge_stale_power_throttling_records(context, control, key); !purged)
    return err(purged.error());
  auto current_class = get_priority_class(context.control, *opened->handle);
  if (!current_class) return err(current_class.error());
  auto current_throttling = get_power_throttling(context.control, *opened->handle);
  if (!current_throttling) return err(current_throttling.error());
  if (auto forgot = forget_priority_class_if_changed(context, control, key, *current_class);
      !forgot) {
    return err(forgot.error());
  }
  if (auto forgot =
          forget_power_throttling_if_changed(context, control, key, *current_throttling);
      !forgot) {
    return err(forgot.error());
  }
  // The base is the process's own state from before our first change.
  PowerThrottlingState base = *current_throttling;
  if (auto record = control.power_throttling_records.find(key);
      record != control.power_throttling_records.end()) {
    base = unpack_power_throttling(record->second.original);
  }
  const PowerThrottlingState wanted = wanted_power_throttling(base, candidate.silent);
  return apply_efficiency_mode(context, control, std::move(*opened), *current_class,
                               *current_throttling, kIdlePriorityClass, wanted, kOwner);
}

}  // namespace

void log_background_efficiency_restores(FailureCountMap& failures,
                                        const ClaimReleaseReport& outcome, ActionLog& log,
                                        std::string_view reason, FailureSummary& summary,
                                        bool& unavailable) {
  if (outcome.released != 0) {
    record_action_without_pid(log, kFeature, "", ActionResult::Restore,
                              "Restored Background Efficiency for " +
                                  std::to_string(outcome.released) + " process(es): " +
                                  std::string(reason) + ".");
  }
  for (const ClaimFailure& failure : outcome.failures) {
    record_control_failure(failures, failure.executable_path, failure.error);
    if (failure.error.kind == ControlError::Kind::Unavailable) unavailable = true;
    record_failure(summary, "Restore " + failure.label, failure.process_id, failure.process_name,
                   failure.error, log);
  }
}

BackgroundEfficiencyStatus evaluate_background_efficiency(PassEnvironment& env,
                                                          FailureCountMap& failures,
                                                          PriorityEfficiencyState& control,
                                                          const Settings& settings,
                                                          RuntimeObservations& observations,
                                                          ActionLog& log,
                                                          GateRefusals* refusals) {
  ControlContext& context = env.control;
  const BackgroundEfficiencySettings& section = settings.background_efficiency;
  const std::optional<std::uint32_t> foreground_pid = observations.observe_foreground_process_id();
  auto stop = [&](std::string_view reason, std::string text, bool enabled) {
    return released(env, failures, control, log, reason, std::move(text), enabled);
  };
  if (!settings.general.enabled) return stop("automation disabled", "Automation disabled.", false);
  if (!section.enabled) {
    return stop("Background Efficiency disabled", "Background Efficiency disabled.", false);
  }
  if (section.foreground_detection_enabled && !foreground_pid) {
    return stop("foreground app is unknown", "Paused: foreground app is unknown.", true);
  }
  PriorityPassViewRequest request;
  request.details = true;
  request.visible_window_detection = section.visible_window_detection_enabled;
  request.foreground_pid = foreground_pid;
  auto view = observe_priority_pass_view(context, observations, request);
  if (!view) return stop(view.error().reason, view.error().status_text, true);

  const std::shared_ptr<const ProcessIdSet> audio = observations.observe_audio_sessions();
  const bool cross_session = settings.general.allow_cross_session_process_control;
  const CandidateScope scope{context.processes,     context.paths, context.own_process_id,
                             view->own_session,     cross_session, foreground_pid,
                             view->foreground_path, view->target,  view->facts,
                             refusals};
  if (refusals) refusals->begin();
  std::vector<BackgroundEfficiencyCandidate> candidates;
  candidates.reserve(view->rows->size());
  BackgroundEfficiencyCandidates filter(scope, *view->rows, section, audio.get());
  while (auto candidate = filter.next())
    candidates.push_back(std::move(*candidate));

  std::vector<ClaimKeyView> wanted;
  wanted.reserve(candidates.size());
  std::vector<std::string_view> paths;
  paths.reserve(candidates.size());
  for (const BackgroundEfficiencyCandidate& candidate : candidates) {
    wanted.push_back(claim_key_view(candidate.key));
    paths.push_back(candidate.executable_path);
  }
  sort_claim_keys(wanted);
  if (!failures.empty()) retain_failure_counts_of_paths(failures, paths);

  BackgroundEfficiencyStatus status;
  FailureSummary summary;
  const ClaimReleaseReport outcome = release_background_efficiency_claims(
      context, control, env.clock.now(), ClaimKeySet(wanted));
  log_background_efficiency_restores(failures, outcome, log,
                                     "process no longer matches Background Efficiency", summary,
                                     status.throttling_unavailable);

  for (const BackgroundEfficiencyCandidate& candidate : candidates) {
    const FailureSuppressionCheck check =
        check_failure_suppressed(failures, candidate.executable_path);
    if (check.suppressed) {
      if (check.first_time) {
        record_action(log, kFeature, candidate.pid, candidate.name, ActionResult::Skip,
                      failure_suppression_announcement(kFeature, failure_suppression_threshold()));
      }
      ++status.skipped_processes;
      continue;
    }
    const ProcessTarget target{candidate.name, candidate.executable_path, candidate.creation_time,
                               candidate.pid};
    set_owner_claim(control.priority_claims, kOwner, candidate.key,
                    PriorityClassRequest{target, PriorityClassIndex::Idle, BoundMode::Exact,
                                         kOwner});
    set_owner_claim(control.power_throttling_claims, kOwner, candidate.key,
                    PowerThrottlingRequest{target, candidate.silent ? std::uint8_t{1} : std::uint8_t{0},
                                           kOwner});
    const auto applied = apply_candidate(context, control, candidate, target, cross_session);
    if (applied) {
      clear_process_failures(failures, candidate.executable_path);
      if (*applied == ApplyOutcome::Applied) {
        record_action_for_pid(log, kFeature, candidate.pid, candidate.name, ActionResult::Apply,
                              "EcoQoS enabled; process priority lowered.");
      }
      continue;
    }
    // A failing process holds no claim; a record it kept from earlier cycles is released once
    // it stops being wanted.
    set_owner_claim(control.priority_claims, kOwner, candidate.key, std::nullopt);
    set_owner_claim(control.power_throttling_claims, kOwner, candidate.key, std::nullopt);
    const ControlError& error = applied.error();
    switch (error.kind) {
      case ControlError::Kind::AccessDenied:
        mark_process_suppressed(failures, candidate.executable_path);
        record_action_for_pid(log, kFeature, candidate.pid, candidate.name, ActionResult::Skip,
                              error.text());
        ++status.skipped_processes;
        ++status.access_denied_processes;
        break;
      case ControlError::Kind::ProcessExited:
        ++status.skipped_processes;
        break;
      case ControlError::Kind::Unavailable:
        mark_process_suppressed(failures, candidate.executable_path);
        record_action_for_pid(log, kFeature, candidate.pid, candidate.name, ActionResult::Skip,
                              error.text());
        ++status.skipped_processes;
        status.throttling_unavailable = true;
        break;
      default:
        record_control_failure(failures, candidate.executable_path, error);
        record_failure(summary, "Apply", candidate.pid, candidate.name, error, log);
        break;
    }
  }

  if (refusals) {
    std::uint64_t refused = 0;
    report_gate_refusals(*refusals, log, kFeature, refused, status.refusal);
    status.skipped_processes += refused;
    status.access_denied_processes += refused;
  }
  status.status_text = "Background Efficiency active.";
  status.enabled = true;
  status.scanned_processes = view->rows->size();
  status.applied_processes = owner_holding(control, kOwner).processes;
  status.throttled_processes = count_background_ignore_timer_claims(control.power_throttling_claims);
  status.first_failure = summary.first_message;
  status.failed_actions = summary.count;
  return status;
}

}  // namespace quellmark
