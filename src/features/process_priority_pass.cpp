#include "features/process_priority_pass.h"

#include <algorithm>
#include <array>
#include <optional>
#include <span>
#include <set>
#include <utility>
#include <vector>

#include "core/windows_path.h"
#include "observation/process_lookup.h"
#include "features/candidate_filters.h"
#include "features/priority_family.h"
#include "features/priority_pass_view.h"

namespace quellmark {

namespace {

constexpr ActionLogFeature kFeature = ActionLogFeature::process_priority;
constexpr ControlOwner kOwner = ControlOwner::ProcessPriority;

constexpr std::string_view kAutomationDisabled = "automation disabled";
constexpr std::string_view kFeatureDisabled = "Process priority defaults disabled";
constexpr std::string_view kNoLongerMatches =
    "process is excluded or no longer matches Process Priority defaults";

// Their claims win over the defaults, so the pass leaves their processes to them.
constexpr std::array<ControlOwner, 3> kOtherPriorityOwners = {
    ControlOwner::BackgroundEfficiency, ControlOwner::AdaptiveEngine,
    ControlOwner::AdaptiveEngineProcessFocusPriority};

constexpr std::size_t kClaimsAhead = 8;

// Reads the slot only when it is still in the owner's claims as they stand.
void prefetch_claim_path(const PriorityEfficiencyState& control, const ClaimPosition& position) {
  if (!position) return;
  auto held = control.priority_claims.find(kOwner);
  if (held == control.priority_claims.end() || position->claims != &held->second ||
      position->layout != held->second.layout()) {
    return;
  }
  __builtin_prefetch((*position)->second.target.executable_path.data());
}

FailureSummary release_all_claims(PassEnvironment& env, FailureCountMap& failures,
                                  PriorityEfficiencyState& control, ActionLog& log,
                                  std::string_view reason) {
  const ClaimReleaseReport outcome =
      release_priority_claims_of_owner(env.control, control, kOwner, {}, env.clock.now());
  FailureSummary summary;
  log_process_priority_restores(failures, outcome, log, reason, summary);
  return summary;
}

}  // namespace

void log_process_priority_restores(FailureCountMap& failures, const ClaimReleaseReport& outcome,
                                   ActionLog& log, std::string_view reason,
                                   FailureSummary& summary) {
  if (outcome.released != 0) {
    record_action_without_pid(log, kFeature, "", ActionResult::Restore,
                              "Restored process priority for " + std::to_string(outcome.released) +
                                  " process(es): " + std::string(reason) + ".");
  }
  for (const ClaimFailure& failure : outcome.failures) {
    record_control_failure(failures, failure.executable_path, failure.error);
    record_process_priority_failure(summary, "Restore " + failure.label, failure.process_id,
                                    failure.process_name, failure.error, log);
  }
}

PriorityDefaultsStatus pause_process_priority_defaults(PassEnvironment& env,
                                                       FailureCountMap& failures,
                                                       PriorityEfficiencyState& control,
                                                       ActionLog& log, std::string_view reason,
                                                       std::string status_text) {
  const FailureSummary summary = release_all_claims(env, failures, control, log, reason);
  return released_priority_status(std::move(status_text), true, summary);
}

PriorityDefaultsStatus stop_process_priority_defaults(PassEnvironment& env,
                                                      FailureCountMap& failures,
                                                      PriorityEfficiencyState& control,
                                                      ActionLog& log, std::string_view reason) {
  const FailureSummary summary = release_all_claims(env, failures, control, log, reason);
  failures.clear();
  return released_priority_status(reason == kAutomationDisabled ? "Automation disabled."
                                                       : "Process priority defaults disabled.",
                         false, summary);
}

const PriorityDefaultsStatus& run_process_priority_pass(PassEnvironment& env,
                                                        FailureCountMap& failures,
                                                        PriorityEfficiencyState& control,
                                                        ActionLog& log, const Settings& settings,
                                                        RuntimeObservations& observations,
                                                        PriorityPassMemory& memory) {
  PriorityDefaultsStatus& status = memory.status;
  const ProcessPrioritySettings& section = settings.process_priority;
  ControlContext& context = env.control;

  const std::set<std::uint32_t> other_owner_pids =
      pids_held_by_other_priority_owners(kOtherPriorityOwners, control);
  const std::optional<std::uint32_t> foreground_pid = observations.observe_foreground_process_id();

  auto pause = [&](std::string_view reason,
                   std::string status_text) -> const PriorityDefaultsStatus& {
    memory.held_revision.reset();
    status = pause_process_priority_defaults(env, failures, control, log, reason,
                                             std::move(status_text));
    return status;
  };

  if (!settings.general.enabled) {
    memory.held_revision.reset();
    status = stop_process_priority_defaults(env, failures, control, log, kAutomationDisabled);
    return status;
  }
  if (!section.enabled) {
    memory.held_revision.reset();
    status = stop_process_priority_defaults(env, failures, control, log, kFeatureDisabled);
    return status;
  }
  if (section.foreground_detection_enabled && !foreground_pid &&
      section.foreground_priority != section.background_priority) {
    return pause("foreground app is unknown", "Paused: foreground app is unknown.");
  }
  PriorityPassViewRequest request;
  request.visible_window_detection = section.visible_window_detection_enabled;
  if (section.foreground_detection_enabled) request.foreground_pid = foreground_pid;
  auto view = observe_priority_pass_view(context, observations, request);
  if (!view) return pause(view.error().reason, view.error().status_text);
  const std::vector<ProcessSnapshotEntry>& rows = *view->rows;
  const std::uint32_t own_session = view->own_session;
  const VisibleWindowTarget& target = view->target;
  const std::optional<std::string>& foreground_path = view->foreground_path;

  const CandidateScope scope{context.processes,
                             context.paths,
                             context.own_process_id,
                             own_session,
                             settings.general.allow_cross_session_process_control,
                             foreground_pid,
                             foreground_path,
                             target,
                             view->facts,
                             &memory.refusals};
  memory.refusals.begin();
  // Filled in place over the last call's candidates; those after the drawn ones are left over.
  std::vector<ProcessPriorityCandidate>& drawn = memory.candidates;
  std::size_t count = 0;
  {
    ProcessPriorityCandidates filter(scope, rows, other_owner_pids, section);
    for (;;) {
      if (count == drawn.size()) drawn.emplace_back();
      if (!filter.next(drawn[count])) break;
      ++count;
    }
  }
  const std::span<ProcessPriorityCandidate> candidates(drawn.data(), count);

  // Processes that are no longer wanted give their claims back before anything new is written.
  // The owner's claims are walked once, in key order, to find each candidate's; the release
  // has work only when the owner holds claims on something else.
  std::vector<std::pair<ClaimKeyView, std::size_t>> keyed;
  keyed.reserve(candidates.size());
  for (std::size_t i = 0; i < candidates.size(); ++i)
    keyed.emplace_back(claim_key_view(candidates[i].key), i);
  // Already in key order when the walk lists processes by id: one look at each is cheaper than
  // a sort.
  const auto key_less = [](const auto& a, const auto& b) {
    return ProcessKeyLess{}(a.first, b.first);
  };
  if (!std::is_sorted(keyed.begin(), keyed.end(), key_less))
    std::sort(keyed.begin(), keyed.end(), key_less);
  const OwnerClaimsFound claims = find_owner_claims(control, kOwner, keyed, candidates.size());
  if (!failures.empty()) {
    std::vector<std::string_view> wanted_paths;
    wanted_paths.reserve(candidates.size());
    for (const ProcessPriorityCandidate& candidate : candidates)
      wanted_paths.push_back(candidate.executable_path);
    retain_failure_counts_of_paths(failures, wanted_paths);
  }
  FailureSummary summary;
  if (claims.others) {
    std::vector<ClaimKeyView> wanted_keys;
    wanted_keys.reserve(keyed.size());
    for (const auto& [key, index] : keyed)
      wanted_keys.push_back(key);
    sort_claim_keys(wanted_keys);
    const ClaimReleaseReport released = release_priority_claims_of_owner(
        context, control, kOwner, ClaimKeySet(wanted_keys), env.clock.now());
    log_process_priority_restores(failures, released, log, kNoLongerMatches, summary);
  }

  // After the release, which may give records up: where each candidate's record is.
  const std::vector<RecordHint> records =
      find_records_of(control.priority_class.records, keyed, candidates.size());

  // The status is updated in place: a cycle that changes nothing builds nothing.
  status.suppressed_executables.clear();
  status.skipped_processes = 0;
  std::uint64_t updated = 0;
  const bool cross_session = settings.general.allow_cross_session_process_control;
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    ProcessPriorityCandidate& candidate = candidates[i];
    // Each submission compares the held claim's path with the candidate's; asked for a few
    // candidates ahead, those far-apart reads overlap instead of waiting one by one.
    if (i + kClaimsAhead < candidates.size()) {
      prefetch_claim_path(control, claims.positions[i + kClaimsAhead]);
    }
    const FailureSuppressionCheck check =
        check_failure_suppressed(failures, candidate.executable_path);
    if (check.suppressed) {
      ++status.skipped_processes;
      if (check.first_time) {
        status.suppressed_executables.push_back(candidate.executable_path);
        record_action(log, kFeature, candidate.pid, candidate.name, ActionResult::Skip,
                      failure_suppression_announcement(kFeature, failure_suppression_threshold()));
      }
      continue;
    }

    PriorityClassRequest& claim = memory.claim;
    claim.target.name.assign(candidate.name);
    claim.target.executable_path.assign(candidate.executable_path);
    claim.target.creation_time = candidate.creation_time;
    claim.target.process_id = candidate.pid;
    claim.priority_class = candidate.priority_class;
    claim.mode = preserve_bound(section, candidate.tier);
    claim.owner = kOwner;
    const ProcessTarget& process = claim.target;
    ApplyHints hints = apply_hints_of(candidate);
    hints.record = &records[i];
    const auto outcome = submit_automatic_priority_claim(context, control, claim, cross_session,
                                                         hints, claims.positions[i]);
    if (outcome) {
      count_applied(failures, process.executable_path, *outcome, updated,
                    status.skipped_processes);
      continue;
    }
    const ControlError& error = outcome.error();
    if (error.exited()) {
      ++status.skipped_processes;
    } else if (error.kind == ControlError::Kind::AccessDenied) {
      // A refusal does not go away by retrying: the executable is left alone from now on.
      track_process_name(failures, process.executable_path);
      record_action_for_pid(log, kFeature, process.process_id, process.name, ActionResult::Skip,
                            error.text());
      ++status.skipped_processes;
    } else {
      record_control_failure(failures, process.executable_path, error);
      record_process_priority_failure(summary, "Apply", process.process_id, process.name, error,
                                      log);
    }
  }

  report_gate_refusals(memory.refusals, log, kFeature, status.skipped_processes, status.refusal);
  if (updated != 0) {
    record_action_without_pid(log, kFeature, "", ActionResult::Apply,
                              "Priority updated for " + std::to_string(updated) + " process(es).");
  }

  // Unchanged records hold what they held: a steady cycle does not walk them again.
  const auto revision = holding_revision(control);
  if (memory.held_revision != revision) {
    const OwnerHolding holding = owner_holding(control, kOwner);
    memory.set_held_names(holding.names);
    status.adjusted_processes = holding.processes;
    memory.held_revision = revision;
  }
  status.status_text = "Process priority defaults active.";
  status.first_failure = summary.first_message;
  status.failed_actions = summary.count;
  status.scanned_processes = rows.size();
  status.enabled = true;
  return status;
}

PriorityDefaultsStatus run_process_priority_pass(PassEnvironment& env, FailureCountMap& failures,
                                                 PriorityEfficiencyState& control, ActionLog& log,
                                                 const Settings& settings,
                                                 RuntimeObservations& observations) {
  PriorityPassMemory memory;
  run_process_priority_pass(env, failures, control, log, settings, observations, memory);
  return std::move(memory.status);
}

}  // namespace quellmark
