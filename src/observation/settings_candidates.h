#pragma once

// The candidate checks that read their lists straight from the settings.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "observation/rule_candidates.h"
#include "settings/settings.h"

namespace quellmark {

// Selects the section whose exclusions a priority page edits.
enum class PriorityFeature : std::uint8_t {
  process_priority = 0,
  thread_priority = 1,
  io_priority = 2,
  gpu_priority = 3,
  memory_priority = 4,
  dynamic_priority_boost = 5,
};

// The executable paths of a rule list, in list order.
template <class Rule>
std::vector<std::string> rule_paths(const std::vector<Rule>& rules) {
  std::vector<std::string> paths;
  paths.reserve(rules.size());
  for (const Rule& rule : rules)
    paths.push_back(rule.executable_path);
  return paths;
}

const std::vector<ProcessExclusionRule>& priority_exclusions(const Settings& settings,
                                                             PriorityFeature feature);

bool can_add_priority_exclusion(platform::PathResolver& files, std::string_view candidate,
                                PriorityFeature feature, const Settings& settings);
bool can_add_cpu_allocation_rule(platform::PathResolver& files, std::string_view candidate,
                                 const Settings& settings);

}  // namespace quellmark
