#include "features/priority_family.h"

#include <algorithm>

#include "features/priority_pass_steps.h"

namespace quellmark {

PriorityDefaultsSelection priority_selection_of(ControlOwner owner,
                                                const DynamicPriorityBoostSettings& section,
                                                PriorityRuleValue rule_value) {
  return priority_selection_with_levels(owner, section, rule_value, section.foreground_boost,
                                        section.visible_window_boost, section.background_boost);
}

PriorityDefaultsStatus released_priority_status(std::string status_text, bool enabled,
                                                const FailureSummary& summary) {
  PriorityDefaultsStatus status;
  status.status_text = std::move(status_text);
  status.enabled = enabled;
  status.first_failure = summary.first_message;
  status.failed_actions = summary.count;
  return status;
}

void finish_priority_status(PriorityDefaultsStatus& status, std::string_view status_text,
                            const FailureSummary& summary, std::uint64_t scanned_processes) {
  status.status_text = status_text;
  status.first_failure = summary.first_message;
  status.failed_actions = summary.count;
  status.scanned_processes = scanned_processes;
  status.enabled = true;
}

void count_applied(FailureCountMap& failures, std::string_view executable_path,
                   ApplyOutcome outcome, std::uint64_t& updated, std::uint64_t& skipped) {
  clear_process_failures(failures, executable_path);
  if (outcome == ApplyOutcome::Applied) ++updated;
  if (outcome == ApplyOutcome::NotNeeded) ++skipped;
}

Result<PriorityWanted, PriorityPassPause> gather_priority_defaults(
    ControlContext& context, RuntimeObservations& observations, FailureCountMap& failures,
    PriorityDefaultsSelection selection, const PriorityGatherOptions& options) {
  using Pause = Err<PriorityPassPause>;
  const std::optional<std::uint32_t> foreground_pid =
      selection.foreground_detection ? observations.observe_foreground_process_id()
                                     : std::nullopt;
  // With equal focus and background levels the foreground does not matter.
  if (selection.foreground_detection && !foreground_pid &&
      selection.foreground_level != selection.background_level) {
    return Pause{{"foreground app is unknown", "Paused: foreground app is unknown."}};
  }
  PriorityPassViewRequest request;
  request.details = true;
  request.visible_window_detection = selection.visible_window_detection;
  request.foreground_pid = foreground_pid;
  request.own_session_needed = options.own_session_needed;
  auto view = observe_priority_pass_view(context, observations, request);
  if (!view) return Pause{std::move(view.error())};

  std::shared_ptr<const ForegroundProcessTree> tree;
  if (selection.owner == ControlOwner::AdaptiveEngine && selection.foreground_detection) {
    tree = observations.foreground_process_tree(*view->rows);
  }
  selection.tree = tree.get();

  PriorityWanted wanted;
  wanted.rows = view->rows;
  const CandidateScope scope{context.processes,
                             context.paths,
                             context.own_process_id,
                             view->own_session,
                             options.allow_cross_session,
                             foreground_pid,
                             view->foreground_path,
                             view->target,
                             view->facts,
                             selection.refusals};
  if (selection.refusals) selection.refusals->begin();
  std::vector<PriorityDefaultsCandidate>& candidates = wanted.candidates;
  candidates.reserve(wanted.rows->size());
  PriorityDefaultsCandidates filter(scope, *wanted.rows, selection);
  while (auto candidate = filter.next())
    candidates.push_back(std::move(*candidate));
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const PriorityDefaultsCandidate& a, const PriorityDefaultsCandidate& b) {
                     return a.pid < b.pid;
                   });
  // Of rows sharing a pid the last one stands.
  auto last_of_pid = std::unique(candidates.rbegin(), candidates.rend(),
                                 [](const PriorityDefaultsCandidate& a,
                                    const PriorityDefaultsCandidate& b) { return a.pid == b.pid; });
  candidates.erase(candidates.begin(), last_of_pid.base());

  wanted.keys = sorted_claim_keys_of(candidates);
  retain_failures_of_candidates(failures, candidates);
  return wanted;
}

Result<PriorityWanted, PriorityGateClosed> priority_defaults_gates(
    ControlContext& context, RuntimeObservations& observations, FailureCountMap& failures,
    const GeneralSettings& general, bool section_enabled, PassSwitchOff switch_off,
    PriorityDefaultsSelection selection) {
  using Closed = Err<PriorityGateClosed>;
  if (auto closed = priority_switch_gates(general, section_enabled, switch_off))
    return Closed{std::move(*closed)};
  auto wanted = gather_priority_defaults(context, observations, failures, std::move(selection),
                                         {general.allow_cross_session_process_control});
  if (!wanted) {
    const PriorityPassPause& pause = wanted.error();
    return Closed{{pause.reason, pause.status_text, true, {}}};
  }
  return std::move(*wanted);
}

std::vector<PriorityDefaultsCandidate*> take_unsuppressed_candidates(
    FailureCountMap& failures, std::vector<PriorityDefaultsCandidate>& candidates,
    ActionLogFeature feature, ActionLog& log, PriorityDefaultsStatus& status) {
  std::vector<PriorityDefaultsCandidate*> requests;
  requests.reserve(candidates.size());
  for (PriorityDefaultsCandidate& candidate : candidates) {
    if (!set_aside_suppressed(failures, candidate, log, feature, feature,
                              &status.suppressed_executables, status.skipped_processes)) {
      requests.push_back(&candidate);
    }
  }
  return requests;
}

FailureSummary log_priority_family_restores(FailureCountMap& failures, const RestoreReport& outcome,
                                            ActionLog& log, ActionLogFeature feature,
                                            RestoreFailureRecorder record,
                                            std::string_view summary_prefix,
                                            std::string_view reason) {
  FailureSummary summary;
  for (const RestoreFailure& failure : outcome.failures) {
    record_control_failure(failures, failure.executable_path, failure.error);
    record(summary, "Restore", failure.process_id, failure.process_name, failure.error, log);
  }
  if (outcome.restored != 0) {
    std::string text(summary_prefix);
    text += format_process_count(outcome.restored);
    text += ": ";
    text += reason;
    text += '.';
    record_action_without_pid(log, feature, "", ActionResult::Restore, std::move(text));
  }
  return summary;
}

void report_held_records(const AppliedRecords& records, PriorityPassMemory& memory) {
  std::vector<std::string_view> names;
  names.reserve(records.size());
  memory.status.adjusted_processes = 0;
  for (const auto& [key, record] : records) {
    if (record.owner == ControlOwner::ProcessList) continue;
    names.push_back(key.name);
    ++memory.status.adjusted_processes;
  }
  memory.set_held_names(names);
}

}  // namespace quellmark
