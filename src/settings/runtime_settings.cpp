#include "settings/runtime_settings.h"

#include "core/windows_path.h"
#include "settings/battery_profile.h"
#include "settings/core_mask.h"
#include "settings/settings_compare.h"

namespace quellmark {

namespace {

// Finds the rule for `path` or appends `fresh`, and makes its `enabled` equal to `enabled`.
template <class Rule>
bool merge_into(std::vector<Rule>& rules, const std::string& path, bool enabled,
                const ExecutablePathsMatch& paths_match, Rule fresh) {
  for (Rule& rule : rules) {
    if (paths_match(rule.executable_path, path)) {
      if (rule.enabled == enabled) return false;
      rule.enabled = enabled;
      return true;
    }
  }
  fresh.enabled = enabled;
  fresh.executable_path = path;
  rules.push_back(std::move(fresh));
  return true;
}

}  // namespace

Settings compose_runtime_settings(const Settings& draft, const Settings& persisted) {
  Settings snapshot = clone_settings(persisted);
  const bool enabled = snapshot.general.enabled;
  snapshot.general = draft.general;
  snapshot.general.enabled = enabled;
  snapshot.advanced = draft.advanced;
  snapshot.cpu_allocation_presets.clear();
  sync_battery_profile_shared_sections(snapshot);
  return snapshot;
}

bool merge_reported_executables(Settings& settings, const ReportedExecutables& reported,
                                const ReportedExecutableMerge& merge) {
  const ExecutablePathsMatch& match = merge.paths_match;
  if (!match) return false;
  const std::uint64_t every_processor = cap_built_core_mask(merge.every_processor_mask);
  bool changed = false;
  for (std::size_t list = 0; list < reported.size(); ++list) {
    for (const std::string& reported_path : reported[list]) {
      const std::string path = normalize_process_path(reported_path);
      if (!is_absolute_windows_path(path)) continue;
      switch (static_cast<ReportedExecutableList>(list)) {
        case ReportedExecutableList::AppSuspension: {
          changed |= merge_into(settings.app_suspension.suspendable_apps, path, false, match,
                                new_app_suspension_rule());
          break;
        }
        case ReportedExecutableList::CpuSetsSoft:
        case ReportedExecutableList::ProcessorAffinityHard: {
          CpuAllocationRule fresh;
          fresh.focus_core_mask = every_processor;
          fresh.visible_window_core_mask = every_processor;
          fresh.background_core_mask = every_processor;
          CpuAllocationSettings& section =
              static_cast<ReportedExecutableList>(list) == ReportedExecutableList::CpuSetsSoft
                  ? settings.cpu_sets_soft
                  : settings.processor_affinity_hard;
          changed |= merge_into(section.rules, path, false, match, fresh);
          break;
        }
        case ReportedExecutableList::CpuLimiter: {
          changed |=
              merge_into(settings.cpu_limiter.rules, path, false, match, new_cpu_limiter_rule());
          break;
        }
        default: {
          std::vector<ProcessExclusionRule>* target = nullptr;
          switch (static_cast<ReportedExecutableList>(list)) {
            case ReportedExecutableList::AdaptiveEngine:
              target = &settings.adaptive_engine_process.custom_rules;
              break;
            case ReportedExecutableList::IoPriority:
              target = &settings.io_priority.exclusions;
              break;
            case ReportedExecutableList::ProcessPriority:
              target = &settings.process_priority.exclusions;
              break;
            case ReportedExecutableList::ThreadPriority:
              target = &settings.thread_priority.exclusions;
              break;
            case ReportedExecutableList::DynamicPriorityBoost:
              target = &settings.dynamic_priority_boost.exclusions;
              break;
            case ReportedExecutableList::GpuPriority:
              target = &settings.gpu_priority.exclusions;
              break;
            case ReportedExecutableList::MemoryPriority:
              target = &settings.memory_priority.exclusions;
              break;
            default:
              target = &settings.memory_trim.exclusions;
              break;
          }
          changed |= merge_into(*target, path, true, match, ProcessExclusionRule{});
          break;
        }
      }
    }
  }
  return changed;
}

}  // namespace quellmark
