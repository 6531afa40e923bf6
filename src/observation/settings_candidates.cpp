#include "observation/settings_candidates.h"

namespace quellmark {

const std::vector<ProcessExclusionRule>& priority_exclusions(const Settings& settings,
                                                             PriorityFeature feature) {
  switch (feature) {
    case PriorityFeature::thread_priority:
      return settings.thread_priority.exclusions;
    case PriorityFeature::io_priority:
      return settings.io_priority.exclusions;
    case PriorityFeature::gpu_priority:
      return settings.gpu_priority.exclusions;
    case PriorityFeature::memory_priority:
      return settings.memory_priority.exclusions;
    case PriorityFeature::dynamic_priority_boost:
      return settings.dynamic_priority_boost.exclusions;
    case PriorityFeature::process_priority:
      break;
  }
  return settings.process_priority.exclusions;
}

bool can_add_priority_exclusion(platform::PathResolver& files, std::string_view candidate,
                                PriorityFeature feature, const Settings& settings) {
  const std::vector<std::string> paths = rule_paths(priority_exclusions(settings, feature));
  return can_add_priority_exclusion(files, candidate, paths);
}

bool can_add_cpu_allocation_rule(platform::PathResolver& files, std::string_view candidate,
                                 const Settings& settings) {
  const std::vector<std::string> soft = rule_paths(settings.cpu_sets_soft.rules);
  const std::vector<std::string> hard = rule_paths(settings.processor_affinity_hard.rules);
  return can_add_cpu_allocation_rule(files, candidate, soft, hard);
}

}  // namespace quellmark
