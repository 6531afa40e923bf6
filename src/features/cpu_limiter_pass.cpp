#include "features/cpu_limiter_pass.h"

#include <algorithm>
#include <map>
#include <set>
#include <utility>

#include "core/text.h"
#include "core/windows_path.h"
#include "features/candidate_filters.h"
#include "observation/process_lists.h"
#include "observation/process_lookup.h"
#include "observation/process_path.h"

namespace quellmark {

namespace {

constexpr ActionLogFeature kFeature = ActionLogFeature::cpu_limiter;
constexpr std::string_view kWorkerUnavailable = "CPU Limiter timing worker is unavailable.";

// A tier's Allowed CPU Time, none when the tier runs unlimited.
using Limit = std::optional<std::uint8_t>;

Limit as_limit(std::uint8_t percent) {
  if (percent == 0 || percent >= 100) return std::nullopt;
  return percent;
}

Limit effective_limit(TriState mode, std::uint8_t section_percent, std::uint8_t rule_percent) {
  switch (mode) {
    case TriState::Default:
      return as_limit(section_percent);
    case TriState::Enabled:
      return as_limit(rule_percent);
    case TriState::Disabled:
      break;
  }
  return std::nullopt;
}

enum class Tier : std::uint8_t { Focus, VisibleWindow, Background };

Limit rule_limit(const CpuLimiterSettings& section, const CpuLimiterRule& rule, Tier tier) {
  switch (tier) {
    case Tier::Focus:
      return effective_limit(rule.focus_mode, section.focus_allowed_cpu_time_percent,
                             rule.focus_allowed_cpu_time_percent);
    case Tier::VisibleWindow:
      return effective_limit(rule.visible_window_mode,
                             section.visible_window_allowed_cpu_time_percent,
                             rule.visible_window_allowed_cpu_time_percent);
    case Tier::Background:
      break;
  }
  return effective_limit(rule.background_mode, section.background_allowed_cpu_time_percent,
                         rule.background_allowed_cpu_time_percent);
}

bool percent_in_range(std::uint8_t percent) { return percent >= 1 && percent <= 100; }

bool rule_usable(const CpuLimiterRule& rule) {
  return rule.enabled && is_absolute_windows_path(trim_unicode_white_space(rule.executable_path)) &&
         percent_in_range(rule.focus_allowed_cpu_time_percent) &&
         percent_in_range(rule.visible_window_allowed_cpu_time_percent) &&
         percent_in_range(rule.background_allowed_cpu_time_percent);
}

template <class Side>
bool either_side(const CpuLimiterError& error, Side side) {
  if (auto* rollback = std::get_if<CpuLimiterError::RollbackFailed>(&error.value)) {
    return (rollback->error && side(*rollback->error)) ||
           (rollback->rollback && side(*rollback->rollback));
  }
  return side(error);
}

std::vector<std::string> sorted_unique(std::vector<std::string> paths) {
  std::sort(paths.begin(), paths.end());
  paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
  return paths;
}

ProcessClaimKeySet keys_of(const CpuLimiterLoggedTargets& logged) {
  ProcessClaimKeySet keys;
  for (const auto& entry : logged)
    keys.insert(keys.end(), entry.first);
  return keys;
}

CpuLimiterStatus simple_status(std::string text, bool enabled,
                               std::optional<std::string> last_error = std::nullopt) {
  CpuLimiterStatus status;
  status.status_text = std::move(text);
  status.enabled = enabled;
  status.last_error = std::move(last_error);
  return status;
}

}  // namespace

namespace {

bool side_counts_as_failure(const CpuLimiterError& side) {
  return std::visit(
      [](const auto& value) -> bool {
        using V = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<V, SuspensionError>) {
          return value.kind != SuspensionError::Kind::RepeatedFailure;
        } else if constexpr (std::is_same_v<V, ControlError>) {
          return !value.exited();
        } else if constexpr (std::is_same_v<V, ProcessControlError>) {
          return !std::holds_alternative<ProcessControlError::ProcessExited>(value.value) &&
                 !std::holds_alternative<ProcessControlError::ThreadExited>(value.value);
        } else {
          return true;  // a text, or a rollback reached only through either_side
        }
      },
      side.value);
}

bool side_from_journal(const CpuLimiterError& side) {
  if (const auto* control = std::get_if<ControlError>(&side.value))
    return control->journal_failed();
  if (const auto* suspension = std::get_if<SuspensionError>(&side.value))
    return suspension->kind == SuspensionError::Kind::Journal;
  return false;
}

}  // namespace

bool cpu_limiter_error_counts_as_failure(const CpuLimiterError& error) {
  return either_side(error, side_counts_as_failure);
}

bool cpu_limiter_error_counts_toward_limit(const CpuLimiterError& error) {
  return either_side(error, [](const CpuLimiterError& side) {
    return side_counts_as_failure(side) && !side_from_journal(side);
  });
}

bool cpu_limiter_error_is_access_denied(const CpuLimiterError& error) {
  return either_side(error, [](const CpuLimiterError& side) {
    return std::visit(
        [](const auto& value) -> bool {
          using V = std::decay_t<decltype(value)>;
          if constexpr (std::is_same_v<V, SuspensionError>) {
            return value.kind == SuspensionError::Kind::AccessDenied;
          } else if constexpr (std::is_same_v<V, ControlError>) {
            return value.kind == ControlError::Kind::AccessDenied;
          } else if constexpr (std::is_same_v<V, ProcessControlError>) {
            return std::holds_alternative<ProcessControlError::AccessDenied>(value.value);
          } else {
            return false;
          }
        },
        side.value);
  });
}

bool skip_if_cpu_limiter_suppressed(FailureCountMap& failures, std::string_view name,
                                    std::string_view image_path, ActionLog& log,
                                    std::vector<std::string>& suppressed,
                                    std::vector<std::string>& newly_suppressed) {
  const FailureSuppressionCheck check = check_failure_suppressed(failures, image_path);
  if (!check.suppressed) return false;
  if (check.first_time) {
    record_action_without_pid(
        log, kFeature, name, ActionResult::Skip,
        failure_suppression_announcement(kFeature, failure_suppression_threshold()));
    newly_suppressed.emplace_back(image_path);
  }
  suppressed.emplace_back(image_path);
  return true;
}

CpuLimiterStatus pause_cpu_limiter(CpuLimiterPassState& state, CpuLimiterHandle& handle,
                                   ActionLog& log, std::string status_text, bool enabled) {
  CpuLimiterStatus status = simple_status(std::move(status_text), enabled);
  if (auto released = update_cpu_limiter_targets(handle, {}); !released)
    status.last_error = released.error().message;
  if (auto reports = take_cpu_limiter_worker_reports(*handle.shared)) {
    for (const CpuLimiterReport& report : *reports) {
      std::string text = fmt_cpu_limiter_error(report.error);
      record_action(log, kFeature, report.process_id, report.name, ActionResult::Fail,
                    "Release retry pending: " + text);
      status.last_error = std::move(text);
    }
  }
  auto held = snapshot_cpu_limiter_targets(*handle.shared);
  const ProcessClaimKeySet control_held = held ? std::move(*held) : keys_of(state.logged_targets);
  state.logged_targets =
      release_dropped_limiter_records(std::move(state.logged_targets), {}, control_held, log);
  return status;
}

namespace {

std::vector<const CpuLimiterRule*> usable_rules(const CpuLimiterSettings& section) {
  std::vector<const CpuLimiterRule*> rules;
  for (const CpuLimiterRule& rule : section.rules)
    if (rule_usable(rule)) rules.push_back(&rule);
  return rules;
}

bool tiers_differ(const CpuLimiterSettings& section,
                  const std::vector<const CpuLimiterRule*>& rules, Tier a, Tier b) {
  return std::any_of(rules.begin(), rules.end(), [&](const CpuLimiterRule* rule) {
    return rule_limit(section, *rule, a) != rule_limit(section, *rule, b);
  });
}

// Where the processes stand this call: the foreground app and the apps with visible windows.
struct LimiterScene {
  std::optional<std::uint32_t> foreground_pid;
  std::optional<std::string> foreground_path;
  VisibleWindowTarget visible_target = empty_visible_window_target();
  std::uint32_t own_session = 0;
  bool cross_session = false;
};

const CpuLimiterRule* rule_for(platform::PathResolver& paths,
                               const std::vector<const CpuLimiterRule*>& rules,
                               std::string_view path) {
  for (const CpuLimiterRule* candidate : rules) {
    if (paths_name_same_executable(paths, candidate->executable_path, path)) return candidate;
  }
  return nullptr;
}

bool row_eligible(const ControlContext& control, const LimiterScene& scene,
                  const ProcessSnapshotEntry& row) {
  return row.pid != 0 && row.pid != control.own_process_id && row.service_account == kMarkNo &&
         row.session_id && *row.session_id != 0 && !is_freeze_protected_process(row.name) &&
         (scene.cross_session || *row.session_id == scene.own_session) &&
         row.creation_time.has_value();
}

Tier tier_of(platform::PathResolver& paths, const LimiterScene& scene,
             const ProcessSnapshotEntry& row, const std::string& path) {
  if ((scene.foreground_pid && *scene.foreground_pid == row.pid) ||
      (scene.foreground_path && process_paths_match(paths, *scene.foreground_path, path))) {
    return Tier::Focus;
  }
  if (target_includes_process(paths, scene.visible_target, row.pid, path))
    return Tier::VisibleWindow;
  return Tier::Background;
}

using WantedTargets = std::map<ProcessClaimKey, CpuLimiterTarget>;

// The processes a rule limits in their tier, with the counts of those it skips.
WantedTargets collect_wanted_targets(ControlContext& control, CpuLimiterPassState& state,
                                     ActionLog& log, const CpuLimiterSettings& section,
                                     const std::vector<const CpuLimiterRule*>& rules,
                                     const std::vector<ProcessSnapshotEntry>& rows,
                                     const LimiterScene& scene, CpuLimiterStatus& status,
                                     std::vector<std::string>& newly_suppressed) {
  platform::PathResolver& paths = control.paths;
  const ProcessRowIndex index = index_process_rows(rows);
  state.refusals.begin();
  WantedTargets wanted;
  std::set<std::string> seen_paths;
  for (const ProcessSnapshotEntry& row : rows) {
    auto image = process_image_path(control.processes, row);
    if (!image) continue;
    const std::string& path = image->text;
    const CpuLimiterRule* rule = rule_for(paths, rules, path);
    if (!rule) continue;
    seen_paths.insert(normalize_process_path(path));

    if (row.pid != 0 && row.pid != control.own_process_id) {
      if (const auto refused = snapshot_row_refusal(row)) {
        state.refusals.refuse(row, path, gate_row_refusal(control.processes, row, *refused));
        continue;
      }
    }
    if (!row_eligible(control, scene, row)) {
      ++status.skipped_processes;
      continue;
    }

    const Limit limit = rule_limit(section, *rule, tier_of(paths, scene, row, path));
    if (!limit) continue;

    if (skip_if_cpu_limiter_suppressed(state.failures, row.name, path, log, status.suppressed_paths,
                                       newly_suppressed)) {
      ++status.skipped_processes;
      continue;
    }
    CpuLimiterTarget target{row.name,
                            path,
                            *row.creation_time,
                            row.pid,
                            row.service_account,
                            ancestor_process_ids(row, index),
                            scene.cross_session,
                            *limit};
    ProcessClaimKey key = cpu_limiter_key(target);
    wanted.insert_or_assign(std::move(key), std::move(target));
  }
  retain_failure_counts(state.failures, seen_paths);
  return wanted;
}

// The worker failed: nothing is limited any more, and the logged targets are let go with it.
CpuLimiterStatus worker_failed_status(CpuLimiterPassState& state, const WantedTargets& wanted,
                                      const CpuLimiterStatus& status, std::string text) {
  state.logged_targets.clear();
  CpuLimiterStatus failed =
      simple_status("CPU Limiter stopped because its timing worker failed.", true, std::move(text));
  std::vector<std::string> paths_wanted;
  for (const auto& [key, target] : wanted)
    paths_wanted.push_back(target.executable_path);
  failed.failed_paths = sorted_unique(std::move(paths_wanted));
  failed.scanned_processes = status.scanned_processes;
  failed.tracked_processes = status.tracked_processes;
  failed.skipped_processes = status.skipped_processes;
  return failed;
}

// Counts and logs what the worker reports; returns the processes whose limit failed this cycle
// (every report is of one, whether it counts as a failure or as a skip).
ProcessClaimKeySet count_worker_reports(CpuLimiterPassState& state, ActionLog& log,
                                        const std::vector<CpuLimiterReport>& reports,
                                        CpuLimiterStatus& status) {
  ProcessClaimKeySet failed;
  for (const CpuLimiterReport& report : reports) {
    const bool counts = cpu_limiter_error_counts_as_failure(report.error);
    if (cpu_limiter_error_is_access_denied(report.error)) {
      // Windows refuses this executable: skipped from now on, without a suppression notice.
      mark_process_suppressed(state.failures, report.executable_path);
    } else if (cpu_limiter_error_counts_toward_limit(report.error)) {
      record_process_failure(state.failures, report.executable_path);
    }
    if (counts) {
      std::string text = fmt_cpu_limiter_error(report.error);
      status.failed_paths.push_back(report.executable_path);
      record_action(log, kFeature, report.process_id, report.name, ActionResult::Fail, text);
      status.last_error = std::move(text);
      ++status.failed_processes;
    } else {
      ++status.skipped_processes;
    }
    failed.insert(process_claim_key(ProcessTarget{report.name, report.executable_path,
                                                  report.creation_time, report.process_id}));
  }
  return failed;
}

// Logs the release of targets no longer limited and the apply of those newly limited.
void log_limited_targets(CpuLimiterPassState& state, CpuLimiterHandle& handle, ActionLog& log,
                         const WantedTargets& wanted, const std::vector<ProcessClaimKey>& limited) {
  const ProcessClaimKeySet still_limited(limited.begin(), limited.end());
  auto held = snapshot_cpu_limiter_targets(*handle.shared);
  const ProcessClaimKeySet control_held = held ? std::move(*held) : keys_of(state.logged_targets);
  auto fallback_keys = cpu_limiter_thread_fallback_targets(*handle.shared);
  const ProcessClaimKeySet fallback = fallback_keys ? std::move(*fallback_keys) : ProcessClaimKeySet{};

  const ProcessClaimKeySet logged_before = keys_of(state.logged_targets);
  state.logged_targets = release_dropped_limiter_records(std::move(state.logged_targets),
                                                         still_limited, control_held, log);
  for (const ProcessClaimKey& key : limited) {
    const CpuLimiterTarget& target = wanted.at(key);
    state.logged_targets.insert_or_assign(
        key, CpuLimiterLoggedTarget{target.name, target.executable_path, target.process_id});
    if (logged_before.count(key) != 0) continue;
    record_action(
        log, kFeature, target.process_id, target.name, ActionResult::Apply,
        cpu_limiter_apply_text(target.allowed_cpu_time_percent, fallback.count(key) != 0));
  }
}

// A rule whose executable failed and that limits none of its processes is shown as failed.
CpuLimiterStatus active_status(const CpuLimiterPassState& state, platform::PathResolver& paths,
                               const CpuLimiterSettings& section, CpuLimiterStatus status,
                               std::vector<std::string> newly_suppressed) {
  for (const CpuLimiterRule& rule : section.rules) {
    if (state.failures.count(normalize_process_path(rule.executable_path)) == 0) continue;
    const bool limited_now =
        std::any_of(state.logged_targets.begin(), state.logged_targets.end(), [&](const auto& e) {
          return process_paths_match(paths, e.second.executable_path, rule.executable_path);
        });
    if (!limited_now) status.failed_paths.push_back(rule.executable_path);
  }

  for (const auto& [key, target] : state.logged_targets)
    status.limited_paths.push_back(target.executable_path);
  status.failed_paths = sorted_unique(std::move(status.failed_paths));
  status.suppressed_paths = sorted_unique(std::move(status.suppressed_paths));
  status.suppressed_executables = sorted_unique(std::move(newly_suppressed));
  status.status_text = "CPU Limiter active.";
  status.enabled = true;
  return status;
}

}  // namespace

CpuLimiterStatus evaluate_cpu_limiter(PassEnvironment& env, CpuLimiterPassState& state,
                                      CpuLimiterSlot slot, ActionLog& log, const Settings& settings,
                                      RuntimeObservations& observations) {
  const CpuLimiterSettings& section = settings.cpu_limiter;
  ControlContext& control = env.control;

  if (!slot.handle && (!settings.general.enabled || !section.enabled)) {
    return simple_status(
        settings.general.enabled ? "CPU Limiter disabled." : "Automation disabled.", false);
  }
  const std::optional<std::uint32_t> foreground_pid = observations.observe_foreground_process_id();
  if (!slot.handle) {
    if (!slot.registry || !env.cpu_limiter)
      return simple_status(std::string(kWorkerUnavailable), true, std::string(kWorkerUnavailable));
    auto started = start_cpu_limiter(slot.registry, *env.cpu_limiter);
    if (!started)
      return simple_status(std::string(kWorkerUnavailable), true, started.error().message);
    slot.handle.emplace(std::move(*started));
  }
  CpuLimiterHandle& handle = *slot.handle;

  if (!settings.general.enabled)
    return pause_cpu_limiter(state, handle, log, "Automation disabled.", false);
  if (!section.enabled)
    return pause_cpu_limiter(state, handle, log, "CPU Limiter disabled.", false);
  const std::vector<const CpuLimiterRule*> rules = usable_rules(section);
  if (rules.empty()) {
    state.failures.clear();
    return pause_cpu_limiter(state, handle, log, "No CPU Limiter rules configured.", true);
  }
  if (!foreground_pid && tiers_differ(section, rules, Tier::Focus, Tier::VisibleWindow))
    return pause_cpu_limiter(state, handle, log, "Paused: foreground app is unknown.", true);
  std::shared_ptr<const ProcessIdSet> visible_pids = std::make_shared<const ProcessIdSet>();
  const bool visible_needed = tiers_differ(section, rules, Tier::VisibleWindow, Tier::Background);
  if (visible_needed) {
    auto visible = observations.observe_visible_windows();
    if (!visible)
      return pause_cpu_limiter(state, handle, log, "Paused: visible windows are unavailable.",
                               true);
    visible_pids = *visible;
  }
  auto own_session = control.processes.session_id(control.own_process_id);
  if (!own_session)
    return pause_cpu_limiter(state, handle, log, "Paused: current Windows session is unknown.",
                             true);
  auto observed = observations.observe_process_list_with_details();
  if (!observed) return pause_cpu_limiter(state, handle, log, observed.error().message, true);
  const std::vector<ProcessSnapshotEntry>& rows = **observed;

  LimiterScene scene;
  scene.foreground_pid = foreground_pid;
  if (foreground_pid)
    scene.foreground_path = row_image_path_of(control.processes, rows, *foreground_pid);
  if (visible_needed) {
    scene.visible_target = visible_window_target_from_apps(
        collect_visible_window_app_paths(control.processes, rows, visible_pids));
  }
  scene.own_session = *own_session;
  scene.cross_session = settings.general.allow_cross_session_process_control;

  CpuLimiterStatus status;
  status.scanned_processes = rows.size();
  std::vector<std::string> newly_suppressed;
  const WantedTargets wanted = collect_wanted_targets(control, state, log, section, rules, rows,
                                                      scene, status, newly_suppressed);
  status.tracked_processes = wanted.size();
  report_gate_refusals(state.refusals, log, kFeature, status.skipped_processes, status.refusal);
  status.refused_paths = state.refusals.refused_executables();

  std::vector<CpuLimiterTarget> targets;
  targets.reserve(wanted.size());
  for (const auto& [key, target] : wanted)
    targets.push_back(target);
  if (auto updated = update_cpu_limiter_targets(handle, targets); !updated)
    return worker_failed_status(state, wanted, status, updated.error().message);
  auto reports = take_cpu_limiter_worker_reports(*handle.shared);
  if (!reports) return worker_failed_status(state, wanted, status, reports.error().message);

  const ProcessClaimKeySet failed = count_worker_reports(state, log, *reports, status);
  const std::vector<ProcessClaimKey> limited = still_limited_keys(wanted, failed);
  log_limited_targets(state, handle, log, wanted, limited);
  status.limited_processes = limited.size();
  return active_status(state, control.paths, section, std::move(status),
                       std::move(newly_suppressed));
}

}  // namespace quellmark
