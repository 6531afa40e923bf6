#include "settings/settings_writer.h"

#include <cstdint>
#include <limits>
#include <string>
#include <utility>

#include "settings/reader_values.h"

namespace quellmark {

namespace {

bool is_control(unsigned char c) { return c < 0x20 || c == 0x7F; }

struct StringTraits {
  bool double_quote = false;
  bool single_quote = false;
  bool backslash = false;
  bool line_feed = false;
  bool carriage_return = false;
  bool other_control = false;  // a control character other than tab, line feed, carriage return
  bool triple_double = false;
  bool triple_single = false;
};

StringTraits inspect(std::string_view value) {
  StringTraits t;
  int double_run = 0;
  int single_run = 0;
  for (char ch : value) {
    const auto c = static_cast<unsigned char>(ch);
    double_run = c == '"' ? double_run + 1 : 0;
    single_run = c == '\'' ? single_run + 1 : 0;
    if (double_run >= 3) t.triple_double = true;
    if (single_run >= 3) t.triple_single = true;
    if (c == '"') t.double_quote = true;
    if (c == '\'') t.single_quote = true;
    if (c == '\\') t.backslash = true;
    if (c == '\n') t.line_feed = true;
    if (c == '\r') t.carriage_return = true;
    if (is_control(c) && c != '\t' && c != '\n' && c != '\r') t.other_control = true;
  }
  return t;
}

// A reader drops a line feed that directly follows the opening delimiter of a multi-line
// string; a value that begins with one gets a second so that it survives.
std::string multi_line(std::string_view delimiter, std::string_view body) {
  std::string out(delimiter);
  if (!body.empty() && body.front() == '\n') out += '\n';
  out += body;
  out += delimiter;
  return out;
}

std::string escaped_basic(std::string_view value, bool keep_line_feeds) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string body;
  for (char ch : value) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '"') {
      body += "\\\"";
    } else if (c == '\\') {
      body += "\\\\";
    } else if (c == '\n') {
      body += keep_line_feeds ? "\n" : "\\n";
    } else if (c == '\r') {
      body += "\\r";
    } else if (c == '\t') {
      body += '\t';
    } else if (is_control(c)) {
      body += "\\u00";
      body += kHex[c >> 4];
      body += kHex[c & 0xF];
    } else {
      body += ch;
    }
  }
  return keep_line_feeds ? multi_line("\"\"\"", body) : "\"" + body + "\"";
}

// Collects the lines and sub-tables of one table. The first failure is kept in `error` and
// every later value is ignored.
class TableWriter {
 public:
  TableWriter(TomlTable& table, std::optional<std::string>& error) : table_(table), error_(error) {}

  void boolean(std::string_view key, bool value) { line(key, value ? "true" : "false"); }

  void unsigned_integer(std::string_view key, std::uint64_t value) {
    if (auto text = integer_text(value)) line(key, *text);
  }

  void string(std::string_view key, std::string_view value) { line(key, toml_quote_string(value)); }

  void optional_string(std::string_view key, const std::optional<std::string>& value) {
    if (value) string(key, *value);
  }

  void optional_u8(std::string_view key, const std::optional<std::uint8_t>& value) {
    if (value) unsigned_integer(key, *value);
  }

  template <class E>
  void enumeration(std::string_view key, E value) {
    string(key, enum_name(value));
  }

  template <class E>
  void optional_enumeration(std::string_view key, const std::optional<E>& value) {
    if (value) enumeration(key, *value);
  }

  template <class T>
  void integer_list(std::string_view key, const std::vector<T>& values) {
    std::vector<std::string> items;
    for (T value : values) {
      auto text = integer_text(value);
      if (!text) return;
      items.push_back(std::move(*text));
    }
    list(key, items);
  }

  template <class E>
  void enumeration_list(std::string_view key, const std::vector<E>& values) {
    std::vector<std::string> items;
    for (E value : values)
      items.push_back(toml_quote_string(enum_name(value)));
    list(key, items);
  }

  // A nested record; `write` fills it.
  template <class F>
  void table(std::string_view key, F&& write) {
    table_.children.push_back(TomlChild{std::string(key), false, {}});
    TomlChild& child = table_.children.back();
    child.tables.emplace_back();
    TableWriter nested(child.tables.back(), error_);
    write(nested);
  }

  // A list of records: `key = []` when empty, otherwise one array-of-tables entry per element.
  template <class T, class F>
  void records(std::string_view key, const std::vector<T>& values, F&& write) {
    if (values.empty()) {
      line(key, "[]");
      return;
    }
    table_.children.push_back(TomlChild{std::string(key), true, {}});
    TomlChild& child = table_.children.back();
    for (const T& value : values) {
      child.tables.emplace_back();
      TableWriter nested(child.tables.back(), error_);
      write(nested, value);
    }
  }

  void fail(std::string message) {
    if (!error_) error_ = std::move(message);
  }

 private:
  std::optional<std::string> integer_text(std::uint64_t value) {
    // TOML integers are signed 64-bit.
    if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      fail(std::string(kU64OutOfRangeMessage));
      return std::nullopt;
    }
    return std::to_string(value);
  }

  void list(std::string_view key, const std::vector<std::string>& items) {
    std::string text = "[";
    if (items.size() == 1) {
      text += items.front();
    } else if (items.size() >= 2) {
      text += '\n';
      for (const std::string& item : items)
        text += "    " + item + ",\n";
    }
    text += ']';
    line(key, text);
  }

  void line(std::string_view key, std::string_view value) {
    if (error_) return;
    std::string text(key);
    text += " = ";
    text += value;
    table_.lines.push_back(std::move(text));
  }

  TomlTable& table_;
  std::optional<std::string>& error_;
};

void write_accent(TableWriter& w, const AccentSettings& s) {
  w.enumeration("source", s.source);
  w.unsigned_integer("custom_color", s.custom_color);
  w.integer_list("custom_colors", s.custom_colors);
}

void write_general(TableWriter& w, const GeneralSettings& s) {
  w.boolean("enabled", s.enabled);
  w.boolean("startup_with_windows", s.startup_with_windows);
  w.boolean("start_minimized", s.start_minimized);
  w.boolean("hide_to_tray", s.hide_to_tray);
  w.boolean("allow_cross_session_process_control", s.allow_cross_session_process_control);
  w.boolean("check_for_updates", s.check_for_updates);
  w.enumeration("update_channel", s.update_channel);
  w.enumeration("theme_mode", s.theme_mode);
  w.table("accent", [&](TableWriter& t) { write_accent(t, s.accent); });
  w.enumeration("language", s.language);
  w.boolean("navigation_collapsed", s.navigation_collapsed);
  w.boolean("show_enabled_feature_counts_in_sidebar", s.show_enabled_feature_counts_in_sidebar);
  w.boolean("show_feature_status_on_cards", s.show_feature_status_on_cards);
  w.enumeration("animation_mode", s.animation_mode);
  w.boolean("pause_power_plan_switching_while_plugged_in",
            s.pause_power_plan_switching_while_plugged_in);
  w.unsigned_integer("check_interval_ms", s.check_interval_ms);
}

void write_advanced(TableWriter& w, const AdvancedSettings& s) {
  w.enumeration("action_log_mode", s.action_log_mode);
  w.unsigned_integer("execution_failure_suppression_threshold",
                     s.execution_failure_suppression_threshold);
  w.boolean("expose_all_priority_values", s.expose_all_priority_values);
  w.boolean("show_advanced_controls", s.show_advanced_controls);
}

void write_processor_power_values(TableWriter& w, const ProcessorPowerValues& s) {
  w.unsigned_integer("core_parking_min", s.core_parking_min);
  w.unsigned_integer("performance_min", s.performance_min);
  w.unsigned_integer("performance_max", s.performance_max);
  w.unsigned_integer("boost_policy", s.boost_policy);
  w.enumeration("boost_mode", s.boost_mode);
}

void write_boost_values(TableWriter& w, const AdaptivePowerBoostValues& s) {
  w.unsigned_integer("ac_policy", s.ac_policy);
  w.enumeration("ac_mode", s.ac_mode);
  w.unsigned_integer("battery_policy", s.battery_policy);
  w.enumeration("battery_mode", s.battery_mode);
}

void write_adaptive_engine(TableWriter& w, const AdaptiveEngineSettings& s) {
  w.boolean("enabled", s.enabled);
  w.boolean("processor_power_policy_enabled", s.processor_power_policy_enabled);
  w.table("base_processor_policy",
          [&](TableWriter& t) { write_processor_power_values(t, s.base_processor_policy); });
  w.table("background_pressure_profile",
          [&](TableWriter& t) { write_boost_values(t, s.background_pressure_profile); });
  w.table("focus_and_launch_profile",
          [&](TableWriter& t) { write_boost_values(t, s.focus_and_launch_profile); });
}

void write_exclusion_rule(TableWriter& w, const ProcessExclusionRule& r) {
  w.boolean("enabled", r.enabled);
  w.string("executable_path", r.executable_path);
  w.optional_enumeration("process_foreground_priority", r.process_foreground_priority);
  w.optional_enumeration("process_visible_window_priority", r.process_visible_window_priority);
  w.optional_enumeration("process_background_priority", r.process_background_priority);
  w.optional_enumeration("thread_foreground_priority", r.thread_foreground_priority);
  w.optional_enumeration("thread_visible_window_priority", r.thread_visible_window_priority);
  w.optional_enumeration("thread_background_priority", r.thread_background_priority);
  w.optional_enumeration("dynamic_priority_boost_foreground", r.dynamic_priority_boost_foreground);
  w.optional_enumeration("dynamic_priority_boost_visible_window",
                         r.dynamic_priority_boost_visible_window);
  w.optional_enumeration("dynamic_priority_boost_background", r.dynamic_priority_boost_background);
  w.optional_enumeration("io_foreground_priority", r.io_foreground_priority);
  w.optional_enumeration("io_visible_window_priority", r.io_visible_window_priority);
  w.optional_enumeration("io_background_priority", r.io_background_priority);
  w.optional_enumeration("gpu_foreground_priority", r.gpu_foreground_priority);
  w.optional_enumeration("gpu_visible_window_priority", r.gpu_visible_window_priority);
  w.optional_enumeration("gpu_background_priority", r.gpu_background_priority);
  w.optional_enumeration("memory_foreground_priority", r.memory_foreground_priority);
  w.optional_enumeration("memory_visible_window_priority", r.memory_visible_window_priority);
  w.optional_enumeration("memory_background_priority", r.memory_background_priority);
}

void write_exclusions(TableWriter& w, std::string_view key,
                      const std::vector<ProcessExclusionRule>& rules) {
  w.records(key, rules, write_exclusion_rule);
}

// The five priority sections share one shape.
template <class Section>
void write_priority_section(TableWriter& w, const Section& s) {
  w.boolean("enabled", s.enabled);
  w.boolean("foreground_detection_enabled", s.foreground_detection_enabled);
  w.enumeration("foreground_priority", s.foreground_priority);
  w.boolean("visible_window_detection_enabled", s.visible_window_detection_enabled);
  w.enumeration("visible_window_priority", s.visible_window_priority);
  w.enumeration("background_priority", s.background_priority);
  w.boolean("preserve_foreground_priority", s.preserve_foreground_priority);
  w.boolean("preserve_visible_window_priority", s.preserve_visible_window_priority);
  w.boolean("preserve_background_priority", s.preserve_background_priority);
  write_exclusions(w, "exclusions", s.exclusions);
}

void write_dynamic_priority_boost(TableWriter& w, const DynamicPriorityBoostSettings& s) {
  w.boolean("enabled", s.enabled);
  w.boolean("foreground_detection_enabled", s.foreground_detection_enabled);
  w.enumeration("foreground_boost", s.foreground_boost);
  w.boolean("visible_window_detection_enabled", s.visible_window_detection_enabled);
  w.enumeration("visible_window_boost", s.visible_window_boost);
  w.enumeration("background_boost", s.background_boost);
  write_exclusions(w, "exclusions", s.exclusions);
}

void write_zone_settings(TableWriter& w, const DynamicResourceZoneSettings& s) {
  w.unsigned_integer("foreground_share_percent", s.foreground_share_percent);
  w.enumeration("background_processor_selection", s.background_processor_selection);
  w.integer_list("specific_processors", s.specific_processors);
}

void write_adaptive_engine_process(TableWriter& w, const AdaptiveEngineProcessSettings& s) {
  w.boolean("process_priority_enabled", s.process_priority_enabled);
  w.boolean("process_priority_foreground_detection_enabled",
            s.process_priority_foreground_detection_enabled);
  w.boolean("process_priority_visible_window_detection_enabled",
            s.process_priority_visible_window_detection_enabled);
  w.boolean("process_priority_preserve_foreground", s.process_priority_preserve_foreground);
  w.boolean("process_priority_preserve_visible_window", s.process_priority_preserve_visible_window);
  w.boolean("process_priority_preserve_background", s.process_priority_preserve_background);
  w.boolean("background_efficiency_enabled", s.background_efficiency_enabled);
  w.boolean("focus_process_background_efficiency_override_enabled",
            s.focus_process_background_efficiency_override_enabled);
  w.boolean("visible_window_background_efficiency_override_enabled",
            s.visible_window_background_efficiency_override_enabled);
  w.boolean("focus_process_background_efficiency_mode", s.focus_process_background_efficiency_mode);
  w.boolean("visible_window_background_efficiency_mode",
            s.visible_window_background_efficiency_mode);
  w.boolean("background_efficiency_mode", s.background_efficiency_mode);
  w.enumeration("focus_process_priority", s.focus_process_priority);
  w.enumeration("background_priority", s.background_priority);
  w.enumeration("visible_window_priority", s.visible_window_priority);
  w.table("io_priority", [&](TableWriter& t) { write_priority_section(t, s.io_priority); });
  w.table("thread_priority", [&](TableWriter& t) { write_priority_section(t, s.thread_priority); });
  w.table("dynamic_priority_boost",
          [&](TableWriter& t) { write_dynamic_priority_boost(t, s.dynamic_priority_boost); });
  w.table("gpu_priority", [&](TableWriter& t) { write_priority_section(t, s.gpu_priority); });
  w.boolean("memory_priority_enabled", s.memory_priority_enabled);
  w.boolean("memory_priority_foreground_detection_enabled",
            s.memory_priority_foreground_detection_enabled);
  w.boolean("memory_priority_visible_window_detection_enabled",
            s.memory_priority_visible_window_detection_enabled);
  w.boolean("memory_priority_preserve_foreground", s.memory_priority_preserve_foreground);
  w.boolean("memory_priority_preserve_visible_window", s.memory_priority_preserve_visible_window);
  w.boolean("memory_priority_preserve_background", s.memory_priority_preserve_background);
  w.enumeration("focus_process_memory_priority", s.focus_process_memory_priority);
  w.enumeration("visible_window_memory_priority", s.visible_window_memory_priority);
  w.enumeration("background_memory_priority", s.background_memory_priority);
  w.boolean("cpu_pressure_restraint_enabled", s.cpu_pressure_restraint_enabled);
  w.boolean("limit_background_processors_enabled", s.limit_background_processors_enabled);
  w.boolean("dynamic_resource_zones_enabled", s.dynamic_resource_zones_enabled);
  w.table("dynamic_resource_zone_settings",
          [&](TableWriter& t) { write_zone_settings(t, s.dynamic_resource_zone_settings); });
  w.enumeration("cpu_allocation_method", s.cpu_allocation_method);
  w.enumeration("background_processor_selection", s.background_processor_selection);
  w.unsigned_integer("processor_limit_percent", s.processor_limit_percent);
  w.integer_list("specific_processors", s.specific_processors);
  w.unsigned_integer("foreground_or_system_cpu_threshold_percent",
                     s.foreground_or_system_cpu_threshold_percent);
  w.unsigned_integer("background_app_cpu_threshold_percent",
                     s.background_app_cpu_threshold_percent);
  w.unsigned_integer("cpu_recovery_threshold_percent", s.cpu_recovery_threshold_percent);
  w.unsigned_integer("reaction_time_ms", s.reaction_time_ms);
  w.unsigned_integer("cpu_restraint_time_seconds", s.cpu_restraint_time_seconds);
  w.unsigned_integer("cpu_recovery_time_seconds", s.cpu_recovery_time_seconds);
  w.unsigned_integer("maximum_restrained_apps", s.maximum_restrained_apps);
  write_exclusions(w, "custom_rules", s.custom_rules);
}

void write_adaptive_engine_preset(TableWriter& w, const AdaptiveEnginePreset& p) {
  w.string("name", p.name);
  w.boolean("processor_power_policy_enabled", p.processor_power_policy_enabled);
  w.table("base_processor_policy",
          [&](TableWriter& t) { write_processor_power_values(t, p.base_processor_policy); });
  w.table("background_pressure_profile",
          [&](TableWriter& t) { write_boost_values(t, p.background_pressure_profile); });
  w.table("focus_and_launch_profile",
          [&](TableWriter& t) { write_boost_values(t, p.focus_and_launch_profile); });
  w.table("adaptive_engine_process",
          [&](TableWriter& t) { write_adaptive_engine_process(t, p.adaptive_engine_process); });
}

void write_by_activity(TableWriter& w, const ByActivitySettings& s) {
  w.boolean("enabled", s.enabled);
  w.unsigned_integer("idle_timeout_seconds", s.idle_timeout_seconds);
  w.boolean("switch_to_performance_on_resume", s.switch_to_performance_on_resume);
  w.table("input_detection", [&](TableWriter& t) {
    t.boolean("keyboard", s.input_detection.keyboard);
    t.boolean("mouse", s.input_detection.mouse);
    t.boolean("controller", s.input_detection.controller);
  });
  w.table("power_plans", [&](TableWriter& t) {
    t.optional_string("power_save_guid", s.power_plans.power_save_guid);
    t.optional_string("performance_guid", s.power_plans.performance_guid);
  });
}

// By Foreground and By Running App rules have the same fields.
template <class Rule>
void write_app_power_plan_rule(TableWriter& w, const Rule& r) {
  w.boolean("enabled", r.enabled);
  w.string("name", r.name);
  w.string("executable_path", r.executable_path);
  w.optional_string("power_plan_guid", r.power_plan_guid);
}

template <class Section>
void write_app_power_plan_section(TableWriter& w, const Section& s) {
  w.boolean("enabled", s.enabled);
  w.records("rules", s.rules,
            [](TableWriter& t, const auto& r) { write_app_power_plan_rule(t, r); });
}

void write_by_time(TableWriter& w, const ByTimeSettings& s) {
  w.boolean("enabled", s.enabled);
  w.records("rules", s.rules, [](TableWriter& t, const ByTimeRule& r) {
    t.boolean("enabled", r.enabled);
    t.string("name", r.name);
    t.enumeration_list("days", r.days);
    t.string("start_time", r.start_time);
    t.string("end_time", r.end_time);
    t.optional_string("power_plan_guid", r.power_plan_guid);
  });
}

void write_by_cpu_load(TableWriter& w, const ByCpuLoadSettings& s) {
  w.boolean("enabled", s.enabled);
  w.records("rules", s.rules, [](TableWriter& t, const ByCpuLoadRule& r) {
    t.boolean("enabled", r.enabled);
    t.string("name", r.name);
    t.enumeration("comparison", r.comparison);
    t.unsigned_integer("threshold_percent", r.threshold_percent);
    t.optional_u8("upper_threshold_percent", r.upper_threshold_percent);
    t.unsigned_integer("duration_seconds", r.duration_seconds);
    t.optional_string("power_plan_guid", r.power_plan_guid);
    t.boolean("else_enabled", r.else_enabled);
    t.optional_string("else_power_plan_guid", r.else_power_plan_guid);
  });
}

void write_background_efficiency(TableWriter& w, const BackgroundEfficiencySettings& s) {
  w.boolean("enabled", s.enabled);
  w.boolean("foreground_detection_enabled", s.foreground_detection_enabled);
  w.boolean("visible_window_detection_enabled", s.visible_window_detection_enabled);
  w.boolean("foreground_efficiency_mode", s.foreground_efficiency_mode);
  w.boolean("visible_window_efficiency_mode", s.visible_window_efficiency_mode);
  w.boolean("background_efficiency_mode", s.background_efficiency_mode);
  w.enumeration("aggressiveness", s.aggressiveness);
  w.records("custom_rules", s.custom_rules, [](TableWriter& t, const BackgroundEfficiencyRule& r) {
    t.boolean("enabled", r.enabled);
    t.string("executable_path", r.executable_path);
    t.enumeration("focus_efficiency_mode", r.focus_efficiency_mode);
    t.enumeration("visible_window_efficiency_mode", r.visible_window_efficiency_mode);
    t.enumeration("background_efficiency_mode", r.background_efficiency_mode);
  });
}

void write_app_suspension(TableWriter& w, const AppSuspensionSettings& s) {
  w.boolean("enabled", s.enabled);
  w.unsigned_integer("background_delay_seconds", s.background_delay_seconds);
  w.boolean("temporary_thaw_enabled", s.temporary_thaw_enabled);
  w.unsigned_integer("temporary_thaw_interval_seconds", s.temporary_thaw_interval_seconds);
  w.unsigned_integer("temporary_thaw_duration_seconds", s.temporary_thaw_duration_seconds);
  w.boolean("network_wake_enabled", s.network_wake_enabled);
  w.unsigned_integer("network_wake_duration_seconds", s.network_wake_duration_seconds);
  w.boolean("audio_wake_enabled", s.audio_wake_enabled);
  w.unsigned_integer("audio_wake_duration_seconds", s.audio_wake_duration_seconds);
  w.records("suspendable_apps", s.suspendable_apps, [](TableWriter& t, const AppSuspensionRule& r) {
    t.boolean("enabled", r.enabled);
    t.string("executable_path", r.executable_path);
    t.boolean("network_wake_enabled", r.network_wake_enabled);
    t.boolean("audio_wake_enabled", r.audio_wake_enabled);
    t.unsigned_integer("network_download_threshold_bytes", r.network_download_threshold_bytes);
    t.enumeration("network_download_threshold_unit", r.network_download_threshold_unit);
    t.unsigned_integer("network_upload_threshold_bytes", r.network_upload_threshold_bytes);
    t.enumeration("network_upload_threshold_unit", r.network_upload_threshold_unit);
  });
}

// One writer for `cpu_sets_soft` and `processor_affinity_hard`; the caller names the key.
void write_cpu_allocation(TableWriter& w, std::string_view key, const CpuAllocationSettings& s) {
  w.table(key, [&](TableWriter& t) {
    t.boolean("enabled", s.enabled);
    t.records("rules", s.rules, [](TableWriter& r, const CpuAllocationRule& rule) {
      r.boolean("enabled", rule.enabled);
      r.string("executable_path", rule.executable_path);
      r.unsigned_integer("focus_core_mask", rule.focus_core_mask);
      r.unsigned_integer("visible_window_core_mask", rule.visible_window_core_mask);
      r.unsigned_integer("background_core_mask", rule.background_core_mask);
    });
  });
}

void write_cpu_limiter(TableWriter& w, const CpuLimiterSettings& s) {
  w.boolean("enabled", s.enabled);
  w.unsigned_integer("focus_allowed_cpu_time_percent", s.focus_allowed_cpu_time_percent);
  w.unsigned_integer("visible_window_allowed_cpu_time_percent",
                     s.visible_window_allowed_cpu_time_percent);
  w.unsigned_integer("background_allowed_cpu_time_percent", s.background_allowed_cpu_time_percent);
  w.records("rules", s.rules, [](TableWriter& t, const CpuLimiterRule& r) {
    t.boolean("enabled", r.enabled);
    t.string("executable_path", r.executable_path);
    t.enumeration("focus_mode", r.focus_mode);
    t.enumeration("visible_window_mode", r.visible_window_mode);
    t.enumeration("background_mode", r.background_mode);
    t.unsigned_integer("focus_allowed_cpu_time_percent", r.focus_allowed_cpu_time_percent);
    t.unsigned_integer("visible_window_allowed_cpu_time_percent",
                       r.visible_window_allowed_cpu_time_percent);
    t.unsigned_integer("background_allowed_cpu_time_percent",
                       r.background_allowed_cpu_time_percent);
  });
}

void write_memory_trim(TableWriter& w, const MemoryTrimSettings& s) {
  w.boolean("enabled", s.enabled);
  w.unsigned_integer("system_memory_load_threshold_percent",
                     s.system_memory_load_threshold_percent);
  w.unsigned_integer("process_working_set_threshold_mb", s.process_working_set_threshold_mb);
  w.unsigned_integer("process_idle_seconds", s.process_idle_seconds);
  write_exclusions(w, "exclusions", s.exclusions);
}

void write_timer_resolution(TableWriter& w, const TimerResolutionSettings& s) {
  w.boolean("enabled", s.enabled);
  w.unsigned_integer("desired_100ns", s.desired_100ns);
  w.records("rules", s.rules, [](TableWriter& t, const TimerResolutionRule& r) {
    t.boolean("enabled", r.enabled);
    t.string("executable_path", r.executable_path);
    t.unsigned_integer("desired_100ns", r.desired_100ns);
  });
}

void write_sections(TableWriter& w, const Settings& s, int depth) {
  // A file the reader would refuse is not written: the next start would lose it.
  const std::pair<std::size_t, const char*> presets[] = {
      {s.adaptive_engine_presets.size(), "adaptive engine presets"},
      {s.cpu_allocation_presets.size(), "CPU allocation presets"},
      {s.advanced_power_plan_tuning_presets.size(), "power plan tuning presets"}};
  for (const auto& [count, kind] : presets) {
    if (count > kMaxPresetRecords) {
      w.fail("More than " + std::to_string(kMaxPresetRecords) + " " + kind +
             " cannot be written.");
      return;
    }
  }
  w.table("general", [&](TableWriter& t) { write_general(t, s.general); });
  w.table("advanced", [&](TableWriter& t) { write_advanced(t, s.advanced); });
  w.table("adaptive_engine", [&](TableWriter& t) { write_adaptive_engine(t, s.adaptive_engine); });
  w.records("adaptive_engine_presets", s.adaptive_engine_presets, write_adaptive_engine_preset);
  w.table("by_activity", [&](TableWriter& t) { write_by_activity(t, s.by_activity); });
  w.table("by_foreground",
          [&](TableWriter& t) { write_app_power_plan_section(t, s.by_foreground); });
  w.table("by_time", [&](TableWriter& t) { write_by_time(t, s.by_time); });
  w.table("by_cpu_load", [&](TableWriter& t) { write_by_cpu_load(t, s.by_cpu_load); });
  w.table("background_efficiency",
          [&](TableWriter& t) { write_background_efficiency(t, s.background_efficiency); });
  w.table("app_suspension", [&](TableWriter& t) { write_app_suspension(t, s.app_suspension); });
  write_cpu_allocation(w, "cpu_sets_soft", s.cpu_sets_soft);
  write_cpu_allocation(w, "processor_affinity_hard", s.processor_affinity_hard);
  w.records("cpu_allocation_presets", s.cpu_allocation_presets,
            [](TableWriter& t, const CpuAllocationPreset& p) {
              t.string("name", p.name);
              t.unsigned_integer("core_mask", p.core_mask);
            });
  w.records("advanced_power_plan_tuning_presets", s.advanced_power_plan_tuning_presets,
            [](TableWriter& t, const AdvancedPowerPlanTuningPreset& p) {
              t.string("name", p.name);
              t.table("values", [&](TableWriter& v) { write_processor_power_values(v, p.values); });
            });
  w.table("cpu_limiter", [&](TableWriter& t) { write_cpu_limiter(t, s.cpu_limiter); });
  w.table("by_running_app",
          [&](TableWriter& t) { write_app_power_plan_section(t, s.by_running_app); });
  w.table("adaptive_engine_process",
          [&](TableWriter& t) { write_adaptive_engine_process(t, s.adaptive_engine_process); });
  w.table("process_priority",
          [&](TableWriter& t) { write_priority_section(t, s.process_priority); });
  w.table("thread_priority", [&](TableWriter& t) { write_priority_section(t, s.thread_priority); });
  w.table("dynamic_priority_boost",
          [&](TableWriter& t) { write_dynamic_priority_boost(t, s.dynamic_priority_boost); });
  w.table("io_priority", [&](TableWriter& t) { write_priority_section(t, s.io_priority); });
  w.table("gpu_priority", [&](TableWriter& t) { write_priority_section(t, s.gpu_priority); });
  w.table("memory_priority", [&](TableWriter& t) { write_priority_section(t, s.memory_priority); });
  w.table("memory_trim", [&](TableWriter& t) { write_memory_trim(t, s.memory_trim); });
  w.table("timer_resolution",
          [&](TableWriter& t) { write_timer_resolution(t, s.timer_resolution); });
  if (s.on_battery) {
    if (depth + 1 > kMaxBatteryProfileDepth) {
      w.fail("Battery profiles nested more than " + std::to_string(kMaxBatteryProfileDepth) +
             " levels deep cannot be written.");
      return;
    }
    w.table("on_battery", [&](TableWriter& t) { write_sections(t, *s.on_battery, depth + 1); });
  }
}

void render_table(const TomlTable& table, const std::string& path, bool array_element,
                  std::string& out) {
  const bool header =
      array_element || (!path.empty() && (!table.lines.empty() || table.children.empty()));
  if (header) {
    if (!out.empty()) out += '\n';
    out += array_element ? "[[" : "[";
    out += path;
    out += array_element ? "]]\n" : "]\n";
  }
  for (const std::string& line : table.lines) {
    out += line;
    out += '\n';
  }
  for (const TomlChild& child : table.children) {
    const std::string child_path = path.empty() ? child.key : path + "." + child.key;
    for (const TomlTable& nested : child.tables) {
      render_table(nested, child_path, child.array_of_tables, out);
    }
  }
}

}  // namespace

std::string toml_quote_string(std::string_view value) {
  const StringTraits t = inspect(value);
  const bool line_break = t.line_feed || t.carriage_return;
  if (!t.double_quote && !t.backslash && !line_break && !t.other_control) {
    return "\"" + std::string(value) + "\"";
  }
  if (!t.single_quote && !line_break && !t.other_control) {
    return "'" + std::string(value) + "'";
  }
  // From here a line feed is allowed, a carriage return is not.
  const bool control = t.other_control || t.carriage_return;
  if (!control && !t.backslash && !t.triple_double) return multi_line("\"\"\"", value);
  if (!control && !t.triple_single) return multi_line("'''", value);
  return escaped_basic(value, t.line_feed);
}

Result<void> serialize_settings_sections(const Settings& settings, TomlTable& table, int depth) {
  std::optional<std::string> error;
  TableWriter writer(table, error);
  write_sections(writer, settings, depth);
  if (error) return fail(std::move(*error));
  return {};
}

std::string render_toml_document(const TomlTable& root) {
  std::string out;
  render_table(root, "", false, out);
  return out;
}

Result<std::string> settings_toml_text(const Settings& settings) {
  TomlTable root;
  Result<void> written = serialize_settings_sections(settings, root);
  if (!written) return fail(written.error().message);
  return render_toml_document(root);
}

}  // namespace quellmark
