#pragma once

// The Rulesets tab's edits: each message changes the rules of one list of the settings being
// edited that name the selected executable, and nothing else. The lookups are shared with the
// tab's view.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/text.h"
#include "observation/process_path.h"
#include "observation/processor_topology.h"
#include "platform/path_resolver.h"
#include "settings/settings.h"
#include "ui/pages/process_details/state.h"

namespace quellmark {

// A rule names the executable when its path, trimmed, is not empty and matches it.
inline bool rule_names_executable(platform::PathResolver& paths, std::string_view rule_path,
                                  std::string_view executable) {
  return !trim_unicode_white_space(rule_path).empty() &&
         process_paths_match(paths, rule_path, executable);
}

// The position of the first rule of the list that names the executable, enabled ones only when
// asked.
template <class Rule>
std::optional<std::size_t> first_rule_naming(platform::PathResolver& paths,
                                             const std::vector<Rule>& rules,
                                             std::string_view executable,
                                             bool enabled_only = false) {
  for (std::size_t i = 0; i < rules.size(); ++i) {
    if (enabled_only && !rules[i].enabled) continue;
    if (rule_names_executable(paths, rules[i].executable_path, executable)) return i;
  }
  return std::nullopt;
}

// Removes every rule that names the executable; the others keep their order.
template <class Rule>
void remove_rules_naming(platform::PathResolver& paths, std::vector<Rule>& rules,
                         std::string_view executable) {
  std::erase_if(rules, [&](const Rule& rule) {
    return rule_names_executable(paths, rule.executable_path, executable);
  });
}

std::vector<ProcessExclusionRule>& priority_exclusions(Settings& settings, PriorityFeature feature);

// Appends an enabled rule for the path with every level unset; its position.
std::size_t append_blank_exclusion_rule(std::vector<ProcessExclusionRule>& rules,
                                        std::string executable_path);

// Does nothing for a path that is not absolute. `processors` bounds the CPU allocation masks.
void update_process_details(Settings& settings, std::string_view executable_path,
                            const ProcessDetailsMessage& message, platform::PathResolver& paths,
                            std::span<const LogicalProcessor> processors);

// The text of "prefix.suffix", or the key itself.
std::string translate_feature_key(std::string_view prefix, std::string_view suffix);

}  // namespace quellmark
