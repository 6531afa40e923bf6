#include "features/dynamic_priority_boost.h"

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/windows_path.h"
#include "observation/process_lists.h"
#include "observation/process_lookup.h"
#include "features/candidate_filters.h"
#include "features/priority_family.h"
#include "features/priority_pass_view.h"

namespace quellmark {

namespace {

constexpr ActionLogFeature kFeature = ActionLogFeature::dynamic_priority_boost;

constexpr std::string_view kAutomationDisabled = "automation disabled";
constexpr std::string_view kNoLongerMatches =
    "process is excluded or no longer matches dynamic priority boost defaults";

struct EffectiveBoost {
  ControlOwner owner = ControlOwner::DynamicPriorityBoost;
  DynamicPriorityBoostSettings section;
};

// Under the adaptive engine's CPU-pressure restraint its own boost section governs, with both
// detections on and its rules ahead of the engine's custom rules.
EffectiveBoost effective_boost(const Settings& settings, bool cpu_pressure_restraint_active) {
  const AdaptiveEngineProcessSettings& engine = settings.adaptive_engine_process;
  if (cpu_pressure_restraint_active && settings.adaptive_engine.enabled &&
      engine.cpu_pressure_restraint_enabled && engine.dynamic_priority_boost.enabled) {
    EffectiveBoost effective{ControlOwner::AdaptiveEngine, engine.dynamic_priority_boost};
    effective.section.enabled = true;
    effective.section.foreground_detection_enabled = true;
    effective.section.visible_window_detection_enabled = true;
    effective.section.exclusions.insert(effective.section.exclusions.end(),
                                        engine.custom_rules.begin(), engine.custom_rules.end());
    return effective;
  }
  return {ControlOwner::DynamicPriorityBoost, settings.dynamic_priority_boost};
}

struct WantedBoost {
  ProcessTarget target;
  ProcessClaimKey key;
  ObservedInstance observed;
  bool boost_disabled = true;
};

}  // namespace

FailureSummary log_priority_boost_restores(FailureCountMap& failures, const RestoreReport& outcome,
                                           ActionLog& log, std::string_view reason) {
  FailureSummary summary;
  for (const RestoreFailure& failure : outcome.failures) {
    record_control_failure(failures, failure.executable_path, failure.error);
    record_priority_boost_failure(summary, "Restore", failure.process_id, failure.process_name,
                                  failure.error, log);
  }
  if (outcome.restored != 0) {
    record_action_without_pid(log, kFeature, "", ActionResult::Restore,
                              "Restored dynamic priority boost for " +
                                  format_process_count(outcome.restored) + ": " +
                                  std::string(reason) + ".");
  }
  return summary;
}

FailureSummary release_priority_boost_defaults(PassEnvironment& env, FailureCountMap& failures,
                                               PriorityBoostState& control, ActionLog& log,
                                               std::string_view reason) {
  const RestoreReport outcome = release_unwanted_priority_boost_targets(env.control, control, {});
  return log_priority_boost_restores(failures, outcome, log, reason);
}

const PriorityDefaultsStatus& evaluate_dynamic_priority_boost(
    PassEnvironment& env, FailureCountMap& failures, PriorityBoostState& control, ActionLog& log,
    bool cpu_pressure_restraint_active, const Settings& settings,
    RuntimeObservations& observations, PriorityPassMemory& memory) {
  PriorityDefaultsStatus& status = memory.status;
  ControlContext& context = env.control;
  const EffectiveBoost effective = effective_boost(settings, cpu_pressure_restraint_active);
  const DynamicPriorityBoostSettings& section = effective.section;

  auto stop = [&](std::string_view reason,
                  std::string status_text) -> const PriorityDefaultsStatus& {
    const FailureSummary summary =
        release_priority_boost_defaults(env, failures, control, log, reason);
    failures.clear();
    status = released_priority_status(std::move(status_text), false, summary);
    return status;
  };
  auto pause = [&](std::string_view reason,
                   std::string status_text) -> const PriorityDefaultsStatus& {
    const FailureSummary summary =
        release_priority_boost_defaults(env, failures, control, log, reason);
    status = released_priority_status(std::move(status_text), true, summary);
    return status;
  };

  if (!settings.general.enabled) return stop(kAutomationDisabled, "Automation disabled.");
  if (!section.enabled) {
    return stop("dynamic priority boost defaults disabled",
                "Dynamic priority boost defaults disabled.");
  }
  const std::optional<std::uint32_t> foreground_pid =
      section.foreground_detection_enabled ? observations.observe_foreground_process_id()
                                           : std::nullopt;
  if (section.foreground_detection_enabled && !foreground_pid &&
      section.foreground_boost != section.background_boost) {
    return pause("foreground app is unknown", "Paused: foreground app is unknown.");
  }
  PriorityPassViewRequest request;
  request.details = true;
  request.visible_window_detection = section.visible_window_detection_enabled;
  request.foreground_pid = foreground_pid;
  auto view = observe_priority_pass_view(context, observations, request);
  if (!view) return pause(view.error().reason, view.error().status_text);
  const std::vector<ProcessSnapshotEntry>& rows = *view->rows;
  const std::uint32_t own_session = view->own_session;
  const VisibleWindowTarget& target = view->target;
  const std::optional<std::string>& foreground_path = view->foreground_path;

  std::shared_ptr<const ForegroundProcessTree> tree;
  if (effective.owner == ControlOwner::AdaptiveEngine) {
    tree = observations.foreground_process_tree(rows);
  }

  const bool cross_session = settings.general.allow_cross_session_process_control;
  std::vector<WantedBoost> wanted;
  wanted.reserve(rows.size());
  for (const ProcessSnapshotEntry& row : rows) {
    if (row.pid == 0 || row.critical != kMarkNo || row.pid == context.own_process_id ||
        !row.can_set_information) {
      continue;
    }
    if (!cross_session) {
      auto session = context.processes.session_id(row.pid);
      if (!session || *session != own_session) continue;
    }
    if (built_in_protected_names().contains(row.name)) continue;
    // The details carry the path; only a row without it is opened for it.
    std::string path;
    if (row.image_path) {
      path = row.image_path->text;
    } else if (auto image = process_image_path(context.processes, row)) {
      path = std::move(image->text);
    } else {
      continue;
    }
    if (!row.creation_time) continue;

    bool focus = false;
    bool visible = false;
    if (section.foreground_detection_enabled) {
      focus = rule_target_matches_process(
          context.paths, effective.owner, row, path, foreground_pid,
          foreground_path ? std::optional<std::string_view>(*foreground_path) : std::nullopt,
          tree.get());
    }
    if (!focus && section.visible_window_detection_enabled) {
      visible = target_includes_process(context.paths, target, row.pid, path);
    }
    TriState value = focus     ? section.foreground_boost
                     : visible ? section.visible_window_boost
                               : section.background_boost;

    const std::uint8_t rule =
        priority_boost_rule_value(context.paths, section.exclusions, path, focus, visible);
    if (rule == kRuleLeavesValueUnchanged) continue;
    if (rule != kNoRuleForExecutable) value = static_cast<TriState>(rule);
    if (value == TriState::Default) continue;

    ProcessClaimKey key{process_path_key(path), *row.creation_time, row.pid};
    wanted.push_back({ProcessTarget{row.name, std::move(path), *row.creation_time, row.pid},
                      std::move(key), observed_instance(row), value != TriState::Enabled});
  }
  // In process id order; of rows sharing an id the last one stands.
  std::stable_sort(wanted.begin(), wanted.end(), [](const WantedBoost& a, const WantedBoost& b) {
    return a.target.process_id < b.target.process_id;
  });
  for (std::size_t i = 0; i + 1 < wanted.size();) {
    if (wanted[i].target.process_id == wanted[i + 1].target.process_id) {
      wanted.erase(wanted.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      ++i;
    }
  }

  std::vector<ClaimKeyView> wanted_keys;
  wanted_keys.reserve(wanted.size());
  for (const WantedBoost& entry : wanted)
    wanted_keys.push_back(claim_key_view(entry.key));
  sort_claim_keys(wanted_keys);
  if (!failures.empty()) {
    std::vector<std::string_view> wanted_paths;
    wanted_paths.reserve(wanted.size());
    for (const WantedBoost& entry : wanted)
      wanted_paths.push_back(entry.target.executable_path);
    retain_failure_counts_of_paths(failures, wanted_paths);
  }

  status.suppressed_executables.clear();
  status.skipped_processes = 0;
  std::vector<WantedBoost*> requests;
  requests.reserve(wanted.size());
  for (WantedBoost& entry : wanted) {
    const FailureSuppressionCheck check =
        check_failure_suppressed(failures, entry.target.executable_path);
    if (check.suppressed) {
      ++status.skipped_processes;
      if (check.first_time) {
        status.suppressed_executables.push_back(entry.target.executable_path);
        record_action(log, kFeature, entry.target.process_id, entry.target.name,
                      ActionResult::Skip,
                      failure_suppression_announcement(kFeature, failure_suppression_threshold()));
      }
      continue;
    }
    requests.push_back(&entry);
  }

  // Suppressed processes are still wanted, so whatever they hold stays until they leave.
  const RestoreReport released =
      release_unwanted_priority_boost_targets(context, control, ClaimKeySet(wanted_keys));
  FailureSummary summary = log_priority_boost_restores(failures, released, log, kNoLongerMatches);

  std::uint64_t updated = 0;
  for (WantedBoost* entry : requests) {
    const PriorityBoostRequest request{std::move(entry->target), entry->boost_disabled,
                                       effective.owner};
    const ProcessTarget& target = request.target;
    const auto outcome = apply_priority_boost_policy(context, control, request, cross_session,
                                                     {&entry->key, &entry->observed});
    if (outcome) {
      clear_process_failures(failures, target.executable_path);
      if (*outcome == ApplyOutcome::Applied) ++updated;
      continue;
    }
    const ControlError& error = outcome.error();
    if (error.kind == ControlError::Kind::AccessDenied) {
      mark_process_suppressed(failures, target.executable_path);
      record_action_for_pid(log, kFeature, target.process_id, target.name, ActionResult::Skip,
                            "Access denied when opening process.");
      ++status.skipped_processes;
    } else if (error.exited()) {
      ++status.skipped_processes;
    } else {
      record_control_failure(failures, target.executable_path, error);
      record_priority_boost_failure(summary, "Apply", target.process_id, target.name, error, log);
    }
  }

  if (updated != 0) {
    record_action_without_pid(log, kFeature, "", ActionResult::Apply,
                              "Priority boost updated for " + format_process_count(updated) + ".");
  }

  std::vector<std::string_view> held_names;
  held_names.reserve(control.records.size());
  status.adjusted_processes = 0;
  for (const auto& [key, record] : control.records) {
    if (record.owner == ControlOwner::ProcessList) continue;
    held_names.push_back(key.name);
    ++status.adjusted_processes;
  }
  memory.set_held_names(held_names);
  status.status_text = "Dynamic priority boost defaults active.";
  status.first_failure = summary.first_message;
  status.failed_actions = summary.count;
  status.scanned_processes = rows.size();
  status.enabled = true;
  return status;
}

PriorityDefaultsStatus evaluate_dynamic_priority_boost(PassEnvironment& env,
                                                       FailureCountMap& failures,
                                                       PriorityBoostState& control, ActionLog& log,
                                                       bool cpu_pressure_restraint_active,
                                                       const Settings& settings,
                                                       RuntimeObservations& observations) {
  PriorityPassMemory memory;
  evaluate_dynamic_priority_boost(env, failures, control, log, cpu_pressure_restraint_active,
                                  settings, observations, memory);
  return std::move(memory.status);
}

}  // namespace quellmark
