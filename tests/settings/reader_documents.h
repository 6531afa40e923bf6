#pragma once

// Small settings documents for the reader tests: the seven required sections as one-line root
// entries, so a case can replace one of them, or add a section, with a line of its own.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quellmark::reader_testing {

// An entry must begin with its key followed by " = ", and must hold no line break. The first is
// what section_value() cuts by; the second keeps line numbers predictable and lets the entry stand
// inside an inline table.
inline const std::vector<std::pair<std::string, std::string>>& required_sections() {
  static const std::vector<std::pair<std::string, std::string>> sections = {
      {"general",
       "general = { enabled = true, startup_with_windows = false, check_interval_ms = 1000 }"},
      {"adaptive_engine",
       "adaptive_engine = { enabled = false, processor_power_policy_enabled = true, "
       "base_processor_policy = { core_parking_min = 0, performance_min = 5, performance_max = 45, "
       "boost_policy = 0, boost_mode = \"disabled\" }, "
       "background_pressure_profile = [80, \"efficient_aggressive\", 60, \"efficient_enabled\"], "
       "focus_and_launch_profile = { ac_policy = 100, ac_mode = \"aggressive\", "
       "battery_policy = 80, battery_mode = \"efficient_aggressive\" } }"},
      {"adaptive_engine_presets", "adaptive_engine_presets = []"},
      {"by_activity",
       "by_activity = { enabled = false, idle_timeout_seconds = 300, "
       "switch_to_performance_on_resume = true }"},
      {"by_foreground", "by_foreground = {}"},
      {"by_time", "by_time = { enabled = false, rules = [] }"},
      {"adaptive_engine_process",
       "adaptive_engine_process = " +
           std::string(
               "{ process_priority_enabled = true, background_efficiency_enabled = true, "
               "focus_process_background_efficiency_override_enabled = true, "
               "visible_window_background_efficiency_override_enabled = true, "
               "focus_process_background_efficiency_mode = false, "
               "visible_window_background_efficiency_mode = false, background_efficiency_mode = "
               "true, "
               "focus_process_priority = \"above_normal\", background_priority = \"below_normal\", "
               "visible_window_priority = \"normal\", io_priority = { enabled = false }, "
               "thread_priority = { enabled = true }, dynamic_priority_boost = { enabled = true }, "
               "gpu_priority = { enabled = true }, memory_priority_enabled = false, "
               "focus_process_memory_priority = \"default\", "
               "visible_window_memory_priority = \"default\", background_memory_priority = "
               "\"low\", "
               "cpu_pressure_restraint_enabled = false, limit_background_processors_enabled = "
               "false, "
               "dynamic_resource_zones_enabled = false, cpu_allocation_method = \"cpu_sets_soft\", "
               "background_processor_selection = \"least_used\", processor_limit_percent = 75, "
               "specific_processors = [], foreground_or_system_cpu_threshold_percent = 75, "
               "background_app_cpu_threshold_percent = 30, cpu_recovery_threshold_percent = 10, "
               "reaction_time_ms = 1000, cpu_restraint_time_seconds = 3, "
               "cpu_recovery_time_seconds = 6, maximum_restrained_apps = 4, custom_rules = [] }")},
  };
  return sections;
}

// The value text of a required section, without its key.
inline std::string section_value(std::string_view key) {
  for (const auto& [name, line] : required_sections()) {
    // The 3 skips " = ". For by_foreground the name takes 13 characters, so the value starts at
    // offset 16 and the result is "{}".
    if (name == key) return line.substr(name.size() + 3);
  }
  // A key outside the table gives an empty string, not a failure, so callers have to pass a listed
  // name.
  return {};
}

// The required sections minus `without`, then `extra` (root lines first, headers after).
inline std::string document(std::string_view without = {}, std::string_view extra = {}) {
  std::string text;
  for (const auto& [name, line] : required_sections()) {
    if (name == without) continue;
    text += line;
    text += '\n';
  }
  text += extra;
  text += '\n';
  return text;
}

// The same sections as one inline table, for `on_battery` and arrays of profiles.
inline std::string inline_profile(std::string_view inner_entries = {}) {
  std::string text = "{ ";
  bool first = true;
  for (const auto& [name, line] : required_sections()) {
    // The separator goes in front of an entry, so no comma is left before the closing brace.
    if (!first) text += ", ";
    first = false;
    text += line;
  }
  // Skipped for empty text, which would otherwise leave a trailing comma.
  if (!inner_entries.empty()) {
    text += ", ";
    text += inner_entries;
  }
  text += " }";
  return text;
}

}  // namespace quellmark::reader_testing
