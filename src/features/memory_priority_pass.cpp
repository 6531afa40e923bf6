/*
 * Files, applies and gives up memory priority claims for two owners, the defaults and the adaptive
 * engine. evaluate_memory_priority_defaults checks the settings, observes foreground and windows,
 * filters the process rows into targets and hands them to apply_memory_priority_targets, which
 * also takes targets for the engine. That function first reconciles the owner's old claims, then
 * files and applies each target, and last derives the status from the records held. Both owners'
 * claim maps live in the MemoryPriorityState, where a claim by the defaults wins over one by the
 * engine for the same key. Pausing keeps the failure counts, stopping clears them.
 */
#include "features/memory_priority_pass.h"

#include <map>

namespace quellmark {

namespace {

constexpr std::string_view kNoLongerTarget = "process no longer matches a memory priority target";

using ClaimMap = MemoryPriorityClaims;

// Any owner other than MemoryPriority lands in the engine's map, so callers check valid_owner
// first.
ClaimMap& claims_of(MemoryPriorityState& control, ControlOwner owner) {
  return owner == ControlOwner::MemoryPriority ? control.defaults_claims : control.engine_claims;
}

// Compares everything a filed claim holds except its hints, which are emptied after use and would
// never match. The creation time is part of it because Windows reuses process ids: the same pid
// with another creation time is another process.
bool same_claim(const MemoryPriorityRequest& claim, const MemoryPriorityCandidate& target,
                BoundMode mode, ControlOwner owner) {
  const ProcessTarget& held = claim.target;
  return held.process_id == target.pid && held.creation_time == target.creation_time &&
         claim.mode == mode && claim.level == target.memory_priority && claim.owner == owner &&
         held.name == target.name && held.executable_path == target.executable_path;
}

// A focus target may only be raised, a background one only lowered, when preserved.
BoundMode target_bound(const MemoryPriorityCandidate& target) {
  // Focus is tested before visibility, so a focused process in a visible window follows
  // preserve_foreground_priority alone. With that switch on it gets RaiseOnly, whatever the
  // visible-window switch says.
  if (target.in_focus)
    return target.preserve_foreground_priority ? BoundMode::RaiseOnly : BoundMode::Exact;
  if (target.in_visible_window)
    return target.preserve_visible_window_priority ? BoundMode::RaiseOnly : BoundMode::Exact;
  return target.preserve_background_priority ? BoundMode::LowerOnly : BoundMode::Exact;
}

// Shared by pause and stop: releases the defaults' claims and returns a status that is still
// disabled and carries just the restore failures. The engine's claims are not given up here.
MemoryPriorityStatus released_status(FailureCountMap& failures, MemoryPriorityState& control,
                                     PassEnvironment& env, ActionLog& log,
                                     std::string_view reason) {
  FailureSummary summary;
  // The empty key set keeps no claim of this owner.
  const RestoreReport outcome =
      reconcile_memory_priority_claims(env.control, control, ControlOwner::MemoryPriority, {});
  log_memory_priority_restores(failures, outcome, ActionLogFeature::memory_priority, log, reason,
                               summary);
  MemoryPriorityStatus status;
  status.first_failure = summary.first_message;
  status.failed_actions = summary.count;
  return status;
}

}  // namespace

void log_memory_priority_restores(FailureCountMap& failures, const RestoreReport& outcome,
                                  ActionLogFeature feature, ActionLog& log,
                                  std::string_view reason, FailureSummary& summary) {
  // Successful restores share one line without a pid, and a pass that restored nothing logs none.
  if (outcome.restored != 0) {
    record_action_without_pid(log, feature, "", ActionResult::Restore,
                              "Restored previous memory priority for " +
                                  format_process_count(outcome.restored) + ": " +
                                  std::string(reason) + ".");
  }
  for (const RestoreFailure& failure : outcome.failures) {
    record_control_failure(failures, failure.executable_path, failure.error);
    // Denied access is logged as a skip and stays out of the summary, so it does not raise
    // failed_actions; the executable's failure record is updated either way.
    if (failure.error.kind == ControlError::Kind::AccessDenied) {
      record_action_for_pid(log, feature, failure.process_id, failure.process_name,
                            ActionResult::Skip,
                            failure.error.text() + " Previous Memory Priority could not be restored: " +
                                std::string(reason) + ".");
    } else {
      record_memory_priority_failure(summary, feature, "Restore", failure.process_id,
                                     failure.process_name, failure.error, log);
    }
  }
}

// One cycle for one owner. Targets must be the owner's full wish list, because a claim whose key
// is not among them is given up. The targets must outlive the call, since the keys, paths and
// hints used here refer to them.
MemoryPriorityStatus apply_memory_priority_targets(
    PassEnvironment& env, FailureCountMap& failures, MemoryPriorityState& control,
    ControlOwner owner, std::span<const MemoryPriorityCandidate> targets,
    bool allow_other_session, ActionLogFeature feature, ActionLog& log) {
  ControlContext& context = env.control;
  MemoryPriorityStatus status;
  status.enabled = true;
  std::vector<ClaimKeyView> keys;
  keys.reserve(targets.size());
  std::vector<std::string_view> paths;
  paths.reserve(targets.size());
  for (const MemoryPriorityCandidate& target : targets) {
    keys.push_back(claim_key_view(target.key));
    paths.push_back(target.executable_path);
  }
  sort_claim_keys(keys);
  // Counts of executables without a target this cycle are dropped, so an executable that went away
  // and comes back starts afresh.
  if (!failures.empty()) retain_failure_counts_of_paths(failures, paths);

  FailureSummary summary;
  // Runs before the apply loop, so claims this owner no longer wants are gone by the time the loop
  // looks for the governing one.
  const RestoreReport released =
      reconcile_memory_priority_claims(context, control, owner, ClaimKeySet(keys));
  log_memory_priority_restores(failures, released, feature, log, kNoLongerTarget, summary);

  const bool valid_owner =
      owner == ControlOwner::MemoryPriority || owner == ControlOwner::AdaptiveEngine;
  std::uint64_t updated = 0;
  for (const MemoryPriorityCandidate& target : targets) {
    const FailureSuppressionCheck check =
        check_failure_suppressed(failures, target.executable_path);
    // Skipped before any claim is filed or changed. The target's key was already in the set above,
    // so suppression does not release a claim held from an earlier cycle.
    if (check.suppressed) {
      ++status.skipped_processes;
      if (check.first_time) {
        status.suppressed_executables.push_back(target.executable_path);
        record_action(log, feature, target.pid, target.name, ActionResult::Skip,
                      failure_suppression_announcement(ActionLogFeature::memory_priority,
                                                       failure_suppression_threshold()));
      }
      continue;
    }
    // The outcome starts as this error and is replaced only for a valid owner; an unknown owner
    // thus fails for each target that is not suppressed and files no claim.
    ControlResult<ApplyOutcome> outcome =
        err(ControlError::failed("This owner cannot control Memory Priority policy."));
    bool governing = true;
    if (valid_owner) {
      ClaimMap& claims = claims_of(control, owner);
      // A claim equal to the one held is left as it is: a steady cycle copies nothing. Claims
      // are filed without this cycle's hints, which point into its candidates.
      const BoundMode mode = target_bound(target);
      // try_emplace leaves an existing claim untouched and reports which case it is; a new slot is
      // empty until it is filled below.
      auto [slot, inserted] = claims.try_emplace(target.key);
      std::optional<MemoryPriorityRequest> replaced;
      if (inserted || !same_claim(slot->second, target, mode, owner)) {
        // The old claim is kept aside so that a failed apply can put it back. For a new slot there
        // is nothing to keep, and failure erases it instead.
        if (!inserted) replaced = std::move(slot->second);
        slot->second = MemoryPriorityRequest{
            ProcessTarget{target.name, target.executable_path, target.creation_time, target.pid},
            mode, target.memory_priority, owner};
      }
      // The defaults govern wherever they claim.
      const MemoryPriorityRequest* governing_claim = nullptr;
      // The defaults' map is searched first, which is what gives them precedence. If both owners
      // claim one process and the engine is calling, the defaults' claim is found and the engine's
      // is not applied.
      if (auto found = control.defaults_claims.find(target.key);
          found != control.defaults_claims.end()) {
        governing_claim = &found->second;
      } else if (auto engine = control.engine_claims.find(target.key);
                 engine != control.engine_claims.end()) {
        governing_claim = &engine->second;
      }
      if (governing_claim == nullptr) {
        outcome = err(ControlError::failed("Memory Priority claim arbitration failed."));
      } else if (governing_claim->owner != owner) {
        // The claim stays filed although it is not applied, so it is there to take over once the
        // other owner gives up. Such a target counts neither as updated nor as skipped.
        governing = false;
        outcome = ApplyOutcome::Superseded;
      } else {
        // The governing claim is the one just filed: the apply may use this cycle's hints.
        MemoryPriorityRequest& own = slot->second;
        // Hints are set just for the call and emptied right after it, on success and failure
        // alike; left in place they would refer to candidates that are gone by the next cycle.
        own.hints = apply_hints_of(target);
        outcome = apply_memory_priority(context, control, own, allow_other_session);
        own.hints = {};
        if (!outcome) {
          // A failed attempt leaves the claims as they were.
          if (replaced) {
            slot->second = std::move(*replaced);
          } else if (inserted) {
            claims.erase(slot);
          }
        }
      }
    }
    if (outcome) {
      // Any success ends the executable's run of failures, including NotNeeded and Superseded.
      clear_process_failures(failures, target.executable_path);
      if (governing && *outcome == ApplyOutcome::Applied) ++updated;
      if (governing && *outcome == ApplyOutcome::NotNeeded) ++status.skipped_processes;
      continue;
    }
    const ControlError& error = outcome.error();
    if (error.exited()) {
      ++status.skipped_processes;
    } else if (error.kind == ControlError::Kind::AccessDenied) {
      // Denied access marks the executable at once, while other errors go through the failure
      // count below.
      mark_process_suppressed(failures, target.executable_path);
      record_action_for_pid(log, feature, target.pid, target.name, ActionResult::Skip,
                            error.text());
      ++status.skipped_processes;
    } else {
      record_control_failure(failures, target.executable_path, error);
      record_memory_priority_failure(summary, feature, "Apply", target.pid, target.name, error,
                                     log);
    }
  }
  if (updated != 0) {
    record_action_without_pid(log, feature, "", ActionResult::Apply,
                              "Memory priority updated for " + format_process_count(updated) + ".");
  }
  std::vector<std::string_view> names;
  // Counts the records held for this owner, not the changes of this cycle: with three processes
  // adjusted earlier and none updated now, adjusted_processes is still 3.
  for (const auto& [key, record] : control.values.records) {
    if (record.owner != owner) continue;
    names.push_back(key.name);
    ++status.adjusted_processes;
  }
  // The names view the record keys, so the set must be built before control.values changes.
  assign_lowercase_name_set(status.controlled_names, std::move(names));
  status.first_failure = summary.first_message;
  status.failed_actions = summary.count;
  return status;
}

// Gives up the claims but stays enabled, for a condition that may pass. The failure counts are
// kept, so suppressed executables remain suppressed when the pass resumes.
MemoryPriorityStatus pause_memory_priority_defaults(PassEnvironment& env,
                                                    FailureCountMap& failures,
                                                    MemoryPriorityState& control, ActionLog& log,
                                                    std::string_view reason,
                                                    std::optional<std::string> status_text) {
  MemoryPriorityStatus status = released_status(failures, control, env, log, reason);
  status.enabled = true;
  if (status_text) {
    // With one failed restore and a status text, failed_actions becomes 2 and the restore's
    // message stays first.
    ++status.failed_actions;
    if (!status.first_failure) status.first_failure = std::move(status_text);
  }
  return status;
}

MemoryPriorityStatus stop_memory_priority_defaults(PassEnvironment& env, FailureCountMap& failures,
                                                   MemoryPriorityState& control, ActionLog& log,
                                                   std::string_view reason) {
  MemoryPriorityStatus status = released_status(failures, control, env, log, reason);
  // Cleared after the release, since logging the restores may itself add failures. Enabling the
  // defaults later begins with no executable suppressed.
  failures.clear();
  return status;
}

MemoryPriorityStatus evaluate_memory_priority_defaults(PassEnvironment& env,
                                                       FailureCountMap& failures,
                                                       MemoryPriorityState& control,
                                                       const Settings& settings,
                                                       RuntimeObservations& observations,
                                                       ActionLog& log, GateRefusals* refusals) {
  const MemoryPrioritySettings& section = settings.memory_priority;
  if (!settings.general.enabled)
    return stop_memory_priority_defaults(env, failures, control, log, "automation disabled");
  if (!section.enabled) {
    return stop_memory_priority_defaults(env, failures, control, log,
                                         "memory priority defaults disabled");
  }
  const std::optional<std::uint32_t> foreground_pid =
      section.foreground_detection_enabled ? observations.observe_foreground_process_id()
                                           : std::nullopt;
  // An unknown foreground matters only when the two levels differ. With both equal, the pass goes
  // on without a foreground pid.
  if (section.foreground_detection_enabled && !foreground_pid &&
      section.foreground_priority != section.background_priority) {
    return pause_memory_priority_defaults(env, failures, control, log, "foreground app is unknown",
                                          std::nullopt);
  }
  PriorityPassViewRequest request;
  request.details = true;
  request.visible_window_detection = section.visible_window_detection_enabled;
  request.foreground_pid = foreground_pid;
  auto view = observe_priority_pass_view(env.control, observations, request);
  if (!view) {
    // The own session's pause adds no text; the others report theirs.
    std::optional<std::string> text;
    // Matched by exact text, so rewording that reason where it is produced would make this pause
    // count as a failure.
    if (view.error().reason != "current Windows session is unknown")
      text = view.error().status_text;
    return pause_memory_priority_defaults(env, failures, control, log, view.error().reason,
                                          std::move(text));
  }
  const bool cross_session = settings.general.allow_cross_session_process_control;
  const CandidateScope scope{env.control.processes, env.control.paths, env.control.own_process_id,
                             view->own_session,     cross_session,     foreground_pid,
                             view->foreground_path, view->target,      view->facts,
                             refusals};
  // Must come before the filter runs, as the scope hands it the same refusals object to fill. Null
  // is allowed and turns the refusal report off.
  if (refusals) refusals->begin();
  std::vector<MemoryPriorityCandidate> targets;
  targets.reserve(view->rows->size());
  MemoryPriorityCandidates filter(scope, *view->rows, section);
  while (auto candidate = filter.next())
    targets.push_back(std::move(*candidate));
  // Called even when the filter yields nothing, because the empty list is what releases the claims
  // of earlier cycles.
  MemoryPriorityStatus status = apply_memory_priority_targets(
      env, failures, control, ControlOwner::MemoryPriority, targets, cross_session,
      ActionLogFeature::memory_priority, log);
  if (refusals) {
    report_gate_refusals(*refusals, log, ActionLogFeature::memory_priority,
                         status.skipped_processes, status.refusal);
  }
  return status;
}

}  // namespace quellmark
