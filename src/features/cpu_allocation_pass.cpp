#include "features/cpu_allocation_pass.h"

#include <memory>
#include <set>
#include <vector>

#include "core/text.h"
#include "features/candidate_filters.h"
#include "features/instance_facts.h"
#include "features/cpu_allocation_rules.h"
#include "observation/process_lists.h"
#include "observation/process_lookup.h"
#include "observation/process_path.h"

namespace quellmark {

namespace {

// Which tier distinctions the rules make: with equal masks neither the foreground nor the
// visible windows need to be known.
struct TierNeeds {
  bool foreground = false;
  bool visible = false;
};

TierNeeds tier_needs(const std::vector<CpuAllocationRule>& rules) {
  TierNeeds needs;
  for (const CpuAllocationRule& rule : rules) {
    if (!is_usable_cpu_allocation_rule(rule)) continue;
    if (rule.focus_core_mask != rule.visible_window_core_mask) needs.foreground = true;
    if (rule.visible_window_core_mask != rule.background_core_mask) needs.visible = true;
  }
  return needs;
}

// The foreground app and the apps with visible windows, as the tiers see them.
struct AllocationScene {
  std::optional<std::uint32_t> foreground_pid;
  std::optional<std::string> foreground_path;
  VisibleWindowTarget visible;
};

AllocationScene allocation_scene(CpuAllocationPlannerState& planner, InstanceFacts* facts,
                                 platform::Processes& processes,
                                 const std::vector<ProcessSnapshotEntry>& rows,
                                 std::optional<std::uint32_t> foreground_pid,
                                 const std::shared_ptr<const ProcessIdSet>& visible) {
  AllocationScene scene;
  scene.foreground_pid = foreground_pid;
  if (foreground_pid) {
    for (std::size_t i = 0; i < rows.size(); ++i) {
      if (rows[i].pid != *foreground_pid) continue;
      scene.foreground_path = known_image_path(facts, processes, rows[i], i);
      break;
    }
  }
  // The visible windows' paths go into the planner's room of the last cycle, and back after.
  VisibleWindowTarget& target = scene.visible;
  if (facts) {
    target.paths = std::move(planner.visible_paths);
    visible_window_paths(*facts, processes, rows, *visible, target.paths);
    target.pids = visible;
  } else {
    target = visible_window_target_from_apps(visible_window_apps(facts, processes, rows, visible));
  }
  return scene;
}

// Every instance of the foreground executable shares the focus tier; with its path unknown
// only the foreground process itself is in focus.
std::uint64_t tier_mask(platform::PathResolver& paths, const AllocationScene& scene,
                        const CpuAllocationRule& rule, std::uint32_t pid, const std::string& path) {
  if (scene.foreground_pid && *scene.foreground_pid == pid) return rule.focus_core_mask;
  if (scene.foreground_path && process_paths_match(paths, *scene.foreground_path, path))
    return rule.focus_core_mask;
  return target_includes_process(paths, scene.visible, pid, path) ? rule.visible_window_core_mask
                                                                  : rule.background_core_mask;
}

// Fills the next of the targets, keys and instances in the planner's room of the last cycle.
void store_target(CpuAllocationPlannerState& planner, std::size_t& count,
                  const CpuAllocationMode& mode, const ProcessSnapshotEntry& row,
                  const std::string& path, std::uint64_t mask, InstanceFact* fact) {
  std::vector<CpuAllocationTarget>& targets = planner.targets;
  std::vector<ProcessClaimKey>& keys = planner.target_keys;
  std::vector<ObservedInstance>& observed = planner.target_observed;
  if (count == targets.size()) {
    targets.emplace_back();
    keys.emplace_back();
    observed.emplace_back();
  }
  CpuAllocationTarget& target = targets[count];
  target.name.assign(row.name);
  target.executable_path.assign(path);
  target.mask = mask;
  target.creation_time = *row.creation_time;
  target.process_id = row.pid;
  target.method = mode.method;
  if (fact && fact->path_known()) {
    take_claim_key(keys[count], *fact);
  } else {
    keys[count] = cpu_allocation_target_key(target);
  }
  observed[count] = observed_instance_of(row, fact);
  ++count;
}

// The processes a rule places in their tier; returns how many of the planner's targets hold
// them.
std::size_t collect_allocation_targets(ControlContext& control, CpuAllocationPlannerState& planner,
                                       const CpuAllocationMode& mode,
                                       const CpuAllocationPassInputs& inputs,
                                       const std::set<std::string>& names, InstanceFacts* facts,
                                       const std::vector<ProcessSnapshotEntry>& rows,
                                       const AllocationScene& scene, std::uint32_t own_session) {
  const CpuAllocationSettings& section = inputs.section;
  platform::Processes& processes = control.processes;
  platform::PathResolver& paths = control.paths;
  // The name filter, the exclusions and the rule, which the instance facts remember: a
  // process no rule names costs no more than its fact's answer.
  const RuleListTag tag{reinterpret_cast<std::uintptr_t>(&find_cpu_allocation_rule),
                        static_cast<std::uint8_t>(mode.owner)};
  std::size_t count = 0;
  std::optional<std::string> read_path;  // for a row without a fact
  planner.refusals.begin();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const ProcessSnapshotEntry& row = rows[i];
    if (row.pid == 0 || row.pid == control.own_process_id) continue;
    // A refused row still goes to its rule: only one a rule wants is counted.
    const std::optional<std::string_view> refused = snapshot_row_refusal(row);
    InstanceFact* fact = facts ? facts->find(row, i) : nullptr;
    const auto known = fact ? facts->known_rule(*fact, tag) : std::nullopt;
    if (known && !*known) continue;
    // One set lookup rejects most rows before the exclusion list is compared name by name, and
    // keeps path work to the processes a rule may name.
    if (!known &&
        (!names.contains(ascii_lowercase(row.name)) || is_cpu_allocation_excluded(row.name))) {
      if (fact) facts->remember_rule(*fact, tag, std::nullopt);
      continue;
    }
    // The snapshot read each row's session with the same call.
    if (!inputs.allow_cross_session && (!row.session_id || *row.session_id != own_session))
      continue;
    const std::string* image = fact && fact->path_known() ? &fact->image_path() : nullptr;
    if (!image) {
      read_path = known_image_path(facts, processes, row, i);
      if (!read_path) continue;
      image = fact && fact->path_known() ? &fact->image_path() : &*read_path;
    }
    if (!row.creation_time) continue;
    const std::string& path = *image;
    const CpuAllocationRule* rule = nullptr;
    if (known) {
      rule = &section.rules[**known];
    } else {
      rule = find_cpu_allocation_rule(paths, section.rules, path);
      if (fact) {
        facts->remember_rule(
            *fact, tag,
            rule ? std::optional<std::size_t>(rule - section.rules.data()) : std::nullopt);
      }
    }
    if (!rule) continue;

    const std::uint64_t mask = tier_mask(paths, scene, *rule, row.pid, path);
    if (mask == 0) continue;
    if (refused) {
      planner.refusals.refuse(row, path, gate_row_refusal(processes, row, *refused));
      continue;
    }
    store_target(planner, count, mode, row, path, mask, fact);
  }
  return count;
}

}  // namespace

CpuAllocationStatus release_cpu_allocation_owner(CpuAllocationContext& context,
                                                 CpuAllocationPlannerState& planner,
                                                 CpuAllocationState& state, ControlOwner owner,
                                                 bool enabled, std::string status_text,
                                                 std::string_view reason, ActionLog& log) {
  const CpuAllocationBatch batch = submit_cpu_allocation_claims(context.control, state, owner, {});
  const ReleaseLogOutcome logged = log_cpu_allocation_release(batch, owner, log, reason);
  planner.failure_counts.clear();
  CpuAllocationStatus status;
  status.status_text = std::move(status_text);
  status.first_failure = logged.first_failure;
  status.failed_actions = logged.failures;
  status.enabled = enabled;
  return status;
}

CpuAllocationStatus report_process_list_unavailable(CpuAllocationContext& context,
                                                    CpuAllocationPlannerState& planner,
                                                    CpuAllocationState& state, ControlOwner owner,
                                                    std::string error_text, ActionLog& log) {
  return release_cpu_allocation_owner(context, planner, state, owner, true, std::move(error_text),
                                      "process list unavailable", log);
}

CpuAllocationStatus evaluate_cpu_allocation(CpuAllocationContext& context,
                                            CpuAllocationPlannerState& planner,
                                            CpuAllocationState& state,
                                            const CpuAllocationMode& mode,
                                            const CpuAllocationPassInputs& inputs,
                                            RuntimeObservations& observations, ActionLog& log) {
  planner.feature = mode.feature;
  const std::string label(mode.label);
  auto release = [&](bool enabled, std::string status_text, std::string_view reason) {
    return release_cpu_allocation_owner(context, planner, state, mode.owner, enabled,
                                        std::move(status_text), reason, log);
  };

  if (!inputs.automation_enabled)
    return release(false, "Automation disabled.", "automation disabled");
  const CpuAllocationSettings& section = inputs.section;
  if (!section.enabled) return release(false, label + " disabled.", label + " disabled");
  const std::set<std::string> names = next_cpu_allocation_rule_name(section.rules);
  if (names.empty()) {
    return release(true, "No " + label + " rules configured.", "no " + label + " rules configured");
  }

  const TierNeeds needs = tier_needs(section.rules);
  const std::optional<std::uint32_t> foreground_pid = inputs.foreground_pid;
  if (!foreground_pid && needs.foreground) {
    return release(true, "Paused: foreground app is unknown.", "foreground app is unknown");
  }
  std::shared_ptr<const ProcessIdSet> visible = std::make_shared<const ProcessIdSet>();
  if (needs.visible) {
    auto observed = observations.observe_visible_windows();
    if (!observed) {
      return release(true, "Paused: visible windows are unavailable.",
                     "visible windows are unavailable");
    }
    visible = std::move(*observed);
  }

  ControlContext& control = context.control;
  platform::Processes& processes = control.processes;
  const auto own_session = processes.session_id(control.own_process_id);
  if (!own_session) {
    return release(true, "Paused: current Windows session is unknown.",
                   "current Windows session is unknown");
  }
  auto listed = observations.observe_process_list();
  if (!listed) {
    return report_process_list_unavailable(context, planner, state, mode.owner,
                                           listed.error().message, log);
  }
  const std::vector<ProcessSnapshotEntry>& rows = **listed;

  InstanceFacts* facts = observations.instance_facts();
  AllocationScene scene =
      allocation_scene(planner, facts, processes, rows, foreground_pid, visible);
  const std::size_t count = collect_allocation_targets(control, planner, mode, inputs, names, facts,
                                                       rows, scene, *own_session);
  const std::vector<CpuAllocationTarget>& targets = planner.targets;
  const std::vector<ProcessClaimKey>& keys = planner.target_keys;
  const std::vector<ObservedInstance>& observed = planner.target_observed;

  CpuAllocationPlan plan;
  plan.owner = mode.owner;
  plan.targets = std::span<const CpuAllocationTarget>(targets.data(), count);
  plan.scanned_processes = rows.size();
  plan.active_status_text = cpu_allocation_active_status(mode.method, context.system);
  plan.allow_cross_session = inputs.allow_cross_session;
  const CpuAllocationTargetFacts known{std::span<const ProcessClaimKey>(keys.data(), count),
                                       std::span<const ObservedInstance>(observed.data(), count)};
  CpuAllocationStatus status =
      plan_cpu_allocation(context, planner, state, plan, log, known).status;
  report_gate_refusals(planner.refusals, log, planner.feature, status.skipped_processes,
                       status.refusal);
  status.refused_paths = planner.refusals.refused_executables();
  planner.visible_paths = std::move(scene.visible.paths);
  return status;
}

CpuAllocationSettings processor_affinity_without_soft_rules(platform::PathResolver& paths,
                                                            const Settings& settings) {
  CpuAllocationSettings hard = settings.processor_affinity_hard;
  const std::vector<CpuAllocationRule>& soft = settings.cpu_sets_soft.rules;
  if (hard.rules.empty() || soft.empty()) return hard;
  std::erase_if(hard.rules, [&](const CpuAllocationRule& rule) {
    return std::any_of(soft.begin(), soft.end(), [&](const CpuAllocationRule& other) {
      return paths_name_same_executable(paths, rule.executable_path, other.executable_path);
    });
  });
  return hard;
}

CpuAllocationStatus run_cpu_sets_soft_pass(CpuAllocationContext& context,
                                           CpuAllocationPlannerState& planner,
                                           CpuAllocationState& state, const Settings& settings,
                                           RuntimeObservations& observations, ActionLog& log) {
  const CpuAllocationPassInputs inputs{settings.cpu_sets_soft, settings.general.enabled,
                                       settings.general.allow_cross_session_process_control,
                                       observations.observe_foreground_process_id()};
  return evaluate_cpu_allocation(context, planner, state, kCpuSetsSoftMode, inputs, observations,
                                 log);
}

CpuAllocationStatus run_processor_affinity_pass(CpuAllocationContext& context,
                                                CpuAllocationPlannerState& planner,
                                                CpuAllocationState& state, const Settings& settings,
                                                RuntimeObservations& observations, ActionLog& log) {
  const CpuAllocationSettings section =
      processor_affinity_without_soft_rules(context.control.paths, settings);
  const CpuAllocationPassInputs inputs{section, settings.general.enabled,
                                       settings.general.allow_cross_session_process_control,
                                       observations.observe_foreground_process_id()};
  return evaluate_cpu_allocation(context, planner, state, kProcessorAffinityHardMode, inputs,
                                 observations, log);
}

}  // namespace quellmark
