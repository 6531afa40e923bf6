#include "features/cpu_allocation_rules.h"

#include <algorithm>
#include <map>
#include <optional>

#include "core/text.h"
#include "core/windows_path.h"
#include "observation/process_path.h"
#include "settings/core_mask.h"

namespace quellmark {

bool is_usable_cpu_allocation_rule(const CpuAllocationRule& rule) {
  if (!rule.enabled) return false;
  if (rule.focus_core_mask == 0 && rule.visible_window_core_mask == 0 &&
      rule.background_core_mask == 0) {
    return false;
  }
  return is_absolute_windows_path(trim_unicode_white_space(rule.executable_path));
}

const CpuAllocationRule* find_cpu_allocation_rule(platform::PathResolver& paths,
                                                  std::span<const CpuAllocationRule> rules,
                                                  std::string_view image_path) {
  for (const CpuAllocationRule& rule : rules) {
    if (is_usable_cpu_allocation_rule(rule) &&
        process_paths_match(paths, rule.executable_path, image_path)) {
      return &rule;
    }
  }
  return nullptr;
}

std::set<std::string> next_cpu_allocation_rule_name(std::span<const CpuAllocationRule> rules) {
  std::set<std::string> names;
  for (const CpuAllocationRule& rule : rules) {
    if (!is_usable_cpu_allocation_rule(rule)) continue;
    // Taken from the trimmed path, as the usable test and the path comparison see it: a blank
    // after the file name would otherwise keep the rule from ever reaching the comparison.
    auto name = last_path_component(trim_unicode_white_space(rule.executable_path));
    if (!name || !is_valid_utf8(*name)) continue;
    names.insert(ascii_lowercase(*name));
  }
  return names;
}

std::string cpu_allocation_active_status(CpuAllocationMethod mode, platform::SystemInfo& system) {
  if (mode == CpuAllocationMethod::CpuSetsSoft) return "CPU Sets (Soft) active.";
  if (system.active_processor_group_count() < 2) return "Processor Affinity (Hard) active.";
  return "Processor Affinity (Hard) active. Multi-group CPU detected: affinity can only control "
         "CPUs in the process primary processor group. Apps that are not processor-group-aware "
         "may not use the full CPU.";
}

ProcessClaimKey cpu_allocation_target_key(const CpuAllocationTarget& target) {
  return process_claim_key(
      ProcessTarget{target.name, target.executable_path, target.creation_time, target.process_id});
}


CpuAllocationRule new_cpu_allocation_rule(std::string_view executable_path,
                                          platform::SystemInfo& system) {
  const std::vector<LogicalProcessor> processors = list_logical_processors(system);
  std::uint64_t mask = 0;
  for (const LogicalProcessor& processor : processors) {
    if (processor.index < 64) mask |= std::uint64_t{1} << processor.index;
  }
  if (mask == 0) mask = core_mask_for_processor_count(processors.size());
  mask = cap_built_core_mask(mask);

  CpuAllocationRule rule;
  rule.enabled = false;
  rule.executable_path = std::string(executable_path);
  rule.focus_core_mask = mask;
  rule.visible_window_core_mask = mask;
  rule.background_core_mask = mask;
  return rule;
}

std::optional<ActionLogFeature> cpu_allocation_owner_feature(ControlOwner owner) {
  switch (owner) {
    case ControlOwner::CpuSetsSoft:
      return ActionLogFeature::cpu_sets_soft;
    case ControlOwner::ProcessorAffinityHard:
      return ActionLogFeature::processor_affinity_hard;
    case ControlOwner::AdaptiveEngine:
      return ActionLogFeature::adaptive_engine;
    default:
      return std::nullopt;
  }
}

std::string_view cpu_allocation_label(ActionLogFeature feature) {
  switch (feature) {
    case ActionLogFeature::cpu_sets_soft:
      return "CPU Sets (Soft)";
    case ActionLogFeature::processor_affinity_hard:
      return "Processor Affinity (Hard)";
    default:
      return "CPU allocation";
  }
}

std::string cpu_allocation_unmatched_reason(ActionLogFeature feature) {
  return "process no longer matches a " + std::string(cpu_allocation_label(feature)) + " rule";
}

void log_cpu_allocation_property_changes(std::vector<ControlOwner> restored_owners,
                                         std::string_view reason, ActionLog& log) {
  std::map<ControlOwner, std::uint64_t> counts;
  for (ControlOwner owner : restored_owners)
    ++counts[owner];
  for (const auto& [owner, count] : counts) {
    // Only the three CPU allocation owners hold such claims.
    const std::optional<ActionLogFeature> feature = cpu_allocation_owner_feature(owner);
    if (!feature) continue;
    record_action_without_pid(log, *feature, "", ActionResult::Restore,
                              "Restored " + std::to_string(count) + " CPU allocation " +
                                  (count == 1 ? "property" : "properties") + ": " +
                                  std::string(reason) + ".");
  }
}

}  // namespace quellmark
