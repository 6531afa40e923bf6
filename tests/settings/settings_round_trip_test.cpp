// Reads written documents back with an independent TOML library into a fresh Settings and
// compares the whole value, so every key the writer emits is checked under its own name.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include <toml++/toml.h>

#include "settings/settings.h"
#include "settings/settings_compare.h"
#include "settings/settings_writer.h"
#include "settings_test_support.h"

namespace quellmark {
namespace {

using settings_testing::document_of;
using settings_testing::exclusion;
using settings_testing::parse_independently;

// Each read complains about a missing or mistyped key instead of taking a default.
class Reader {
 public:
  explicit Reader(const toml::table& table, std::string path)
      : table_(table), path_(std::move(path)) {}

  void operator()(const char* key, bool& out) const {
    if (auto v = node(key).value<bool>())
      out = *v;
    else
      missing(key);
  }
  template <class T>
  requires std::is_unsigned_v<T> &&(!std::is_same_v<T, bool>)void operator()(const char* key,
                                                                             T& out) const {
    if (auto v = node(key).value<std::int64_t>())
      out = static_cast<T>(*v);
    else
      missing(key);
  }
  void operator()(const char* key, std::string& out) const {
    if (auto v = node(key).value<std::string>())
      out = *v;
    else
      missing(key);
  }
  template <class E>
  requires std::is_enum_v<E>
  void operator()(const char* key, E& out) const {
    auto v = node(key).value<std::string>();
    auto e = v ? enum_from_name<E>(*v) : std::nullopt;
    if (e)
      out = *e;
    else
      missing(key);
  }
  template <class T>
  void operator()(const char* key, std::optional<T>& out) const {
    out.reset();
    if (!table_.contains(key)) return;
    T value{};
    (*this)(key, value);
    out = value;
  }
  template <class T>
  requires std::is_unsigned_v<T> || std::is_enum_v<T>
  void operator()(const char* key, std::vector<T>& out) const {
    out.clear();
    const toml::array* array = node(key).as_array();
    if (!array) return missing(key);
    for (const toml::node& element : *array) {
      if constexpr (std::is_enum_v<T>) {
        auto e = enum_from_name<T>(element.value<std::string>().value_or(""));
        if (!e) return missing(key);
        out.push_back(*e);
      } else {
        out.push_back(static_cast<T>(element.value<std::int64_t>().value_or(-1)));
      }
    }
  }
  Reader sub(const char* key) const {
    const toml::table* t = node(key).as_table();
    if (!t) {
      missing(key);
      static const toml::table empty;
      return Reader(empty, path_ + "." + key);
    }
    return Reader(*t, path_ + "." + key);
  }
  template <class T, class F>
  void records(const char* key, std::vector<T>& out, F read) const {
    out.clear();
    const toml::array* array = node(key).as_array();
    if (!array) return missing(key);
    for (const toml::node& element : *array) {
      const toml::table* t = element.as_table();
      if (!t) return missing(key);
      read(Reader(*t, path_ + "." + key), out.emplace_back());
    }
  }
  bool has(const char* key) const { return table_.contains(key); }

 private:
  toml::node_view<const toml::node> node(const char* key) const { return table_[key]; }
  void missing(const char* key) const {
    ADD_FAILURE() << "missing or mistyped " << path_ << "." << key;
  }

  const toml::table& table_;
  std::string path_;
};

void read_power_values(const Reader& r, ProcessorPowerValues& v) {
  r("core_parking_min", v.core_parking_min);
  r("performance_min", v.performance_min);
  r("performance_max", v.performance_max);
  r("boost_policy", v.boost_policy);
  r("boost_mode", v.boost_mode);
}

void read_boost(const Reader& r, AdaptivePowerBoostValues& v) {
  r("ac_policy", v.ac_policy);
  r("ac_mode", v.ac_mode);
  r("battery_policy", v.battery_policy);
  r("battery_mode", v.battery_mode);
}

void read_exclusion(const Reader& r, ProcessExclusionRule& e) {
  r("enabled", e.enabled);
  r("executable_path", e.executable_path);
  r("process_foreground_priority", e.process_foreground_priority);
  r("process_visible_window_priority", e.process_visible_window_priority);
  r("process_background_priority", e.process_background_priority);
  r("thread_foreground_priority", e.thread_foreground_priority);
  r("thread_visible_window_priority", e.thread_visible_window_priority);
  r("thread_background_priority", e.thread_background_priority);
  r("dynamic_priority_boost_foreground", e.dynamic_priority_boost_foreground);
  r("dynamic_priority_boost_visible_window", e.dynamic_priority_boost_visible_window);
  r("dynamic_priority_boost_background", e.dynamic_priority_boost_background);
  r("io_foreground_priority", e.io_foreground_priority);
  r("io_visible_window_priority", e.io_visible_window_priority);
  r("io_background_priority", e.io_background_priority);
  r("gpu_foreground_priority", e.gpu_foreground_priority);
  r("gpu_visible_window_priority", e.gpu_visible_window_priority);
  r("gpu_background_priority", e.gpu_background_priority);
  r("memory_foreground_priority", e.memory_foreground_priority);
  r("memory_visible_window_priority", e.memory_visible_window_priority);
  r("memory_background_priority", e.memory_background_priority);
}

template <class S>
void read_priority(const Reader& r, S& s) {
  r("enabled", s.enabled);
  r("foreground_detection_enabled", s.foreground_detection_enabled);
  r("foreground_priority", s.foreground_priority);
  r("visible_window_detection_enabled", s.visible_window_detection_enabled);
  r("visible_window_priority", s.visible_window_priority);
  r("background_priority", s.background_priority);
  r("preserve_foreground_priority", s.preserve_foreground_priority);
  r("preserve_visible_window_priority", s.preserve_visible_window_priority);
  r("preserve_background_priority", s.preserve_background_priority);
  r.records("exclusions", s.exclusions, read_exclusion);
}

void read_boost_section(const Reader& r, DynamicPriorityBoostSettings& s) {
  r("enabled", s.enabled);
  r("foreground_detection_enabled", s.foreground_detection_enabled);
  r("foreground_boost", s.foreground_boost);
  r("visible_window_detection_enabled", s.visible_window_detection_enabled);
  r("visible_window_boost", s.visible_window_boost);
  r("background_boost", s.background_boost);
  r.records("exclusions", s.exclusions, read_exclusion);
}

void read_process(const Reader& r, AdaptiveEngineProcessSettings& s) {
  r("process_priority_enabled", s.process_priority_enabled);
  r("process_priority_foreground_detection_enabled",
    s.process_priority_foreground_detection_enabled);
  r("process_priority_visible_window_detection_enabled",
    s.process_priority_visible_window_detection_enabled);
  r("process_priority_preserve_foreground", s.process_priority_preserve_foreground);
  r("process_priority_preserve_visible_window", s.process_priority_preserve_visible_window);
  r("process_priority_preserve_background", s.process_priority_preserve_background);
  r("background_efficiency_enabled", s.background_efficiency_enabled);
  r("focus_process_background_efficiency_override_enabled",
    s.focus_process_background_efficiency_override_enabled);
  r("visible_window_background_efficiency_override_enabled",
    s.visible_window_background_efficiency_override_enabled);
  r("focus_process_background_efficiency_mode", s.focus_process_background_efficiency_mode);
  r("visible_window_background_efficiency_mode", s.visible_window_background_efficiency_mode);
  r("background_efficiency_mode", s.background_efficiency_mode);
  r("focus_process_priority", s.focus_process_priority);
  r("background_priority", s.background_priority);
  r("visible_window_priority", s.visible_window_priority);
  read_priority(r.sub("io_priority"), s.io_priority);
  read_priority(r.sub("thread_priority"), s.thread_priority);
  read_boost_section(r.sub("dynamic_priority_boost"), s.dynamic_priority_boost);
  read_priority(r.sub("gpu_priority"), s.gpu_priority);
  r("memory_priority_enabled", s.memory_priority_enabled);
  r("memory_priority_foreground_detection_enabled", s.memory_priority_foreground_detection_enabled);
  r("memory_priority_visible_window_detection_enabled",
    s.memory_priority_visible_window_detection_enabled);
  r("memory_priority_preserve_foreground", s.memory_priority_preserve_foreground);
  r("memory_priority_preserve_visible_window", s.memory_priority_preserve_visible_window);
  r("memory_priority_preserve_background", s.memory_priority_preserve_background);
  r("focus_process_memory_priority", s.focus_process_memory_priority);
  r("visible_window_memory_priority", s.visible_window_memory_priority);
  r("background_memory_priority", s.background_memory_priority);
  r("cpu_pressure_restraint_enabled", s.cpu_pressure_restraint_enabled);
  r("limit_background_processors_enabled", s.limit_background_processors_enabled);
  r("dynamic_resource_zones_enabled", s.dynamic_resource_zones_enabled);
  const Reader zone = r.sub("dynamic_resource_zone_settings");
  zone("foreground_share_percent", s.dynamic_resource_zone_settings.foreground_share_percent);
  zone("background_processor_selection",
       s.dynamic_resource_zone_settings.background_processor_selection);
  zone("specific_processors", s.dynamic_resource_zone_settings.specific_processors);
  r("cpu_allocation_method", s.cpu_allocation_method);
  r("background_processor_selection", s.background_processor_selection);
  r("processor_limit_percent", s.processor_limit_percent);
  r("specific_processors", s.specific_processors);
  r("foreground_or_system_cpu_threshold_percent", s.foreground_or_system_cpu_threshold_percent);
  r("background_app_cpu_threshold_percent", s.background_app_cpu_threshold_percent);
  r("cpu_recovery_threshold_percent", s.cpu_recovery_threshold_percent);
  r("reaction_time_ms", s.reaction_time_ms);
  r("cpu_restraint_time_seconds", s.cpu_restraint_time_seconds);
  r("cpu_recovery_time_seconds", s.cpu_recovery_time_seconds);
  r("maximum_restrained_apps", s.maximum_restrained_apps);
  r.records("custom_rules", s.custom_rules, read_exclusion);
}

template <class Section>
void read_app_rules(const Reader& r, Section& s) {
  r("enabled", s.enabled);
  r.records("rules", s.rules, [](const Reader& e, auto& rule) {
    e("enabled", rule.enabled);
    e("name", rule.name);
    e("executable_path", rule.executable_path);
    e("power_plan_guid", rule.power_plan_guid);
  });
}

void read_allocation(const Reader& r, CpuAllocationSettings& s) {
  r("enabled", s.enabled);
  r.records("rules", s.rules, [](const Reader& e, CpuAllocationRule& rule) {
    e("enabled", rule.enabled);
    e("executable_path", rule.executable_path);
    e("focus_core_mask", rule.focus_core_mask);
    e("visible_window_core_mask", rule.visible_window_core_mask);
    e("background_core_mask", rule.background_core_mask);
  });
}

void read_settings(const Reader& r, Settings& s) {
  const Reader g = r.sub("general");
  for (auto [key, field] : std::initializer_list<std::pair<const char*, bool*>>{
           {"enabled", &s.general.enabled},
           {"startup_with_windows", &s.general.startup_with_windows},
           {"start_minimized", &s.general.start_minimized},
           {"hide_to_tray", &s.general.hide_to_tray},
           {"allow_cross_session_process_control", &s.general.allow_cross_session_process_control},
           {"check_for_updates", &s.general.check_for_updates},
           {"navigation_collapsed", &s.general.navigation_collapsed},
           {"show_enabled_feature_counts_in_sidebar",
            &s.general.show_enabled_feature_counts_in_sidebar},
           {"show_feature_status_on_cards", &s.general.show_feature_status_on_cards},
           {"pause_power_plan_switching_while_plugged_in",
            &s.general.pause_power_plan_switching_while_plugged_in}}) {
    g(key, *field);
  }
  g("update_channel", s.general.update_channel);
  g("theme_mode", s.general.theme_mode);
  g("language", s.general.language);
  g("animation_mode", s.general.animation_mode);
  g("check_interval_ms", s.general.check_interval_ms);
  const Reader accent = g.sub("accent");
  accent("source", s.general.accent.source);
  accent("custom_color", s.general.accent.custom_color);
  accent("custom_colors", s.general.accent.custom_colors);
  const Reader adv = r.sub("advanced");
  adv("action_log_mode", s.advanced.action_log_mode);
  adv("execution_failure_suppression_threshold",
      s.advanced.execution_failure_suppression_threshold);
  adv("expose_all_priority_values", s.advanced.expose_all_priority_values);
  adv("show_advanced_controls", s.advanced.show_advanced_controls);
  const Reader ae = r.sub("adaptive_engine");
  ae("enabled", s.adaptive_engine.enabled);
  ae("processor_power_policy_enabled", s.adaptive_engine.processor_power_policy_enabled);
  read_power_values(ae.sub("base_processor_policy"), s.adaptive_engine.base_processor_policy);
  read_boost(ae.sub("background_pressure_profile"), s.adaptive_engine.background_pressure_profile);
  read_boost(ae.sub("focus_and_launch_profile"), s.adaptive_engine.focus_and_launch_profile);
  r.records("adaptive_engine_presets", s.adaptive_engine_presets,
            [](const Reader& p, AdaptiveEnginePreset& preset) {
              p("name", preset.name);
              p("processor_power_policy_enabled", preset.processor_power_policy_enabled);
              read_power_values(p.sub("base_processor_policy"), preset.base_processor_policy);
              read_boost(p.sub("background_pressure_profile"), preset.background_pressure_profile);
              read_boost(p.sub("focus_and_launch_profile"), preset.focus_and_launch_profile);
              read_process(p.sub("adaptive_engine_process"), preset.adaptive_engine_process);
            });
  const Reader act = r.sub("by_activity");
  act("enabled", s.by_activity.enabled);
  act("idle_timeout_seconds", s.by_activity.idle_timeout_seconds);
  act("switch_to_performance_on_resume", s.by_activity.switch_to_performance_on_resume);
  const Reader input = act.sub("input_detection");
  input("keyboard", s.by_activity.input_detection.keyboard);
  input("mouse", s.by_activity.input_detection.mouse);
  input("controller", s.by_activity.input_detection.controller);
  const Reader plans = act.sub("power_plans");
  plans("power_save_guid", s.by_activity.power_plans.power_save_guid);
  plans("performance_guid", s.by_activity.power_plans.performance_guid);
  read_app_rules(r.sub("by_foreground"), s.by_foreground);
  const Reader time = r.sub("by_time");
  time("enabled", s.by_time.enabled);
  time.records("rules", s.by_time.rules, [](const Reader& e, ByTimeRule& rule) {
    e("enabled", rule.enabled);
    e("name", rule.name);
    e("days", rule.days);
    e("start_time", rule.start_time);
    e("end_time", rule.end_time);
    e("power_plan_guid", rule.power_plan_guid);
  });
  const Reader cpu = r.sub("by_cpu_load");
  cpu("enabled", s.by_cpu_load.enabled);
  cpu.records("rules", s.by_cpu_load.rules, [](const Reader& e, ByCpuLoadRule& rule) {
    e("enabled", rule.enabled);
    e("name", rule.name);
    e("comparison", rule.comparison);
    e("threshold_percent", rule.threshold_percent);
    e("upper_threshold_percent", rule.upper_threshold_percent);
    e("duration_seconds", rule.duration_seconds);
    e("power_plan_guid", rule.power_plan_guid);
    e("else_enabled", rule.else_enabled);
    e("else_power_plan_guid", rule.else_power_plan_guid);
  });
  const Reader be = r.sub("background_efficiency");
  BackgroundEfficiencySettings& b = s.background_efficiency;
  be("enabled", b.enabled);
  be("foreground_detection_enabled", b.foreground_detection_enabled);
  be("visible_window_detection_enabled", b.visible_window_detection_enabled);
  be("foreground_efficiency_mode", b.foreground_efficiency_mode);
  be("visible_window_efficiency_mode", b.visible_window_efficiency_mode);
  be("background_efficiency_mode", b.background_efficiency_mode);
  be("aggressiveness", b.aggressiveness);
  be.records("custom_rules", b.custom_rules, [](const Reader& e, BackgroundEfficiencyRule& rule) {
    e("enabled", rule.enabled);
    e("executable_path", rule.executable_path);
    e("focus_efficiency_mode", rule.focus_efficiency_mode);
    e("visible_window_efficiency_mode", rule.visible_window_efficiency_mode);
    e("background_efficiency_mode", rule.background_efficiency_mode);
  });
  const Reader as = r.sub("app_suspension");
  AppSuspensionSettings& a = s.app_suspension;
  as("enabled", a.enabled);
  as("background_delay_seconds", a.background_delay_seconds);
  as("temporary_thaw_enabled", a.temporary_thaw_enabled);
  as("temporary_thaw_interval_seconds", a.temporary_thaw_interval_seconds);
  as("temporary_thaw_duration_seconds", a.temporary_thaw_duration_seconds);
  as("network_wake_enabled", a.network_wake_enabled);
  as("network_wake_duration_seconds", a.network_wake_duration_seconds);
  as("audio_wake_enabled", a.audio_wake_enabled);
  as("audio_wake_duration_seconds", a.audio_wake_duration_seconds);
  as.records("suspendable_apps", a.suspendable_apps, [](const Reader& e, AppSuspensionRule& rule) {
    e("enabled", rule.enabled);
    e("executable_path", rule.executable_path);
    e("network_wake_enabled", rule.network_wake_enabled);
    e("audio_wake_enabled", rule.audio_wake_enabled);
    e("network_download_threshold_bytes", rule.network_download_threshold_bytes);
    e("network_download_threshold_unit", rule.network_download_threshold_unit);
    e("network_upload_threshold_bytes", rule.network_upload_threshold_bytes);
    e("network_upload_threshold_unit", rule.network_upload_threshold_unit);
  });
  read_allocation(r.sub("cpu_sets_soft"), s.cpu_sets_soft);
  read_allocation(r.sub("processor_affinity_hard"), s.processor_affinity_hard);
  r.records("cpu_allocation_presets", s.cpu_allocation_presets,
            [](const Reader& e, CpuAllocationPreset& p) {
              e("name", p.name);
              e("core_mask", p.core_mask);
            });
  r.records("advanced_power_plan_tuning_presets", s.advanced_power_plan_tuning_presets,
            [](const Reader& e, AdvancedPowerPlanTuningPreset& p) {
              e("name", p.name);
              read_power_values(e.sub("values"), p.values);
            });
  const Reader lim = r.sub("cpu_limiter");
  lim("enabled", s.cpu_limiter.enabled);
  lim("focus_allowed_cpu_time_percent", s.cpu_limiter.focus_allowed_cpu_time_percent);
  lim("visible_window_allowed_cpu_time_percent",
      s.cpu_limiter.visible_window_allowed_cpu_time_percent);
  lim("background_allowed_cpu_time_percent", s.cpu_limiter.background_allowed_cpu_time_percent);
  lim.records("rules", s.cpu_limiter.rules, [](const Reader& e, CpuLimiterRule& rule) {
    e("enabled", rule.enabled);
    e("executable_path", rule.executable_path);
    e("focus_mode", rule.focus_mode);
    e("visible_window_mode", rule.visible_window_mode);
    e("background_mode", rule.background_mode);
    e("focus_allowed_cpu_time_percent", rule.focus_allowed_cpu_time_percent);
    e("visible_window_allowed_cpu_time_percent", rule.visible_window_allowed_cpu_time_percent);
    e("background_allowed_cpu_time_percent", rule.background_allowed_cpu_time_percent);
  });
  read_app_rules(r.sub("by_running_app"), s.by_running_app);
  read_process(r.sub("adaptive_engine_process"), s.adaptive_engine_process);
  read_priority(r.sub("process_priority"), s.process_priority);
  read_priority(r.sub("thread_priority"), s.thread_priority);
  read_boost_section(r.sub("dynamic_priority_boost"), s.dynamic_priority_boost);
  read_priority(r.sub("io_priority"), s.io_priority);
  read_priority(r.sub("gpu_priority"), s.gpu_priority);
  read_priority(r.sub("memory_priority"), s.memory_priority);
  const Reader trim = r.sub("memory_trim");
  trim("enabled", s.memory_trim.enabled);
  trim("system_memory_load_threshold_percent", s.memory_trim.system_memory_load_threshold_percent);
  trim("process_working_set_threshold_mb", s.memory_trim.process_working_set_threshold_mb);
  trim("process_idle_seconds", s.memory_trim.process_idle_seconds);
  trim.records("exclusions", s.memory_trim.exclusions, read_exclusion);
  const Reader timer = r.sub("timer_resolution");
  timer("enabled", s.timer_resolution.enabled);
  timer("desired_100ns", s.timer_resolution.desired_100ns);
  timer.records("rules", s.timer_resolution.rules, [](const Reader& e, TimerResolutionRule& rule) {
    e("enabled", rule.enabled);
    e("executable_path", rule.executable_path);
    e("desired_100ns", rule.desired_100ns);
  });
  if (r.has("on_battery")) read_settings(r.sub("on_battery"), s.on_battery.emplace(Settings{}));
}

// A key the writer left out or misnamed fails the test instead of keeping a default.
Settings read_back(const std::string& text) {
  const toml::table root = parse_independently(text);
  Settings out;
  read_settings(Reader(root, "root"), out);
  return out;
}

// A configuration that differs from the defaults in every section and fills every list.
Settings everything_set() {
  Settings s = default_settings();
  s.general = {false,
               true,
               true,
               true,
               false,
               false,
               UpdateChannel::Stable,
               ThemeMode::Dark,
               {AccentSource::Custom, 0x123456, {1, 0xFFFFFF}},
               Language::ZhTw,
               true,
               false,
               false,
               AnimationMode::Off,
               true,
               250};
  s.advanced = {ActionLogMode::Warning, 100, true, true};
  s.adaptive_engine.enabled = true;
  s.adaptive_engine.base_processor_policy = {1, 2, 3, 4, BoostMode::AggressiveAtGuaranteed};
  ProcessExclusionRule all_tiers = exclusion(R"(C:\Program Files\It's "odd"\a.exe)", false);
  all_tiers.process_foreground_priority = PriorityClass::Idle;
  all_tiers.process_visible_window_priority = PriorityClass::Default;
  all_tiers.process_background_priority = PriorityClass::Realtime;
  all_tiers.thread_foreground_priority = ThreadPriorityLevel::Lowest;
  all_tiers.thread_visible_window_priority = ThreadPriorityLevel::TimeCritical;
  all_tiers.thread_background_priority = ThreadPriorityLevel::Idle;
  all_tiers.dynamic_priority_boost_foreground = TriState::Enabled;
  all_tiers.dynamic_priority_boost_visible_window = TriState::Default;
  all_tiers.dynamic_priority_boost_background = TriState::Disabled;
  all_tiers.io_foreground_priority = IoPriorityLevel::Critical;
  all_tiers.io_visible_window_priority = IoPriorityLevel::Low;
  all_tiers.io_background_priority = IoPriorityLevel::VeryLow;
  all_tiers.gpu_foreground_priority = PriorityClass::High;
  all_tiers.gpu_visible_window_priority = PriorityClass::Normal;
  all_tiers.gpu_background_priority = PriorityClass::BelowNormal;
  all_tiers.memory_foreground_priority = MemoryPriorityLevel::Medium;
  all_tiers.memory_visible_window_priority = MemoryPriorityLevel::BelowNormal;
  all_tiers.memory_background_priority = MemoryPriorityLevel::VeryLow;
  AdaptiveEngineProcessSettings& p = s.adaptive_engine_process;
  p.process_priority_enabled = false;
  p.background_priority = PriorityClass::Idle;
  p.io_priority.exclusions = {all_tiers};
  p.dynamic_priority_boost.exclusions = {exclusion("C:\\d.exe")};
  p.dynamic_resource_zones_enabled = true;
  p.dynamic_resource_zone_settings = {33, ProcessorSelection::Custom, {0, 63}};
  p.cpu_allocation_method = CpuAllocationMethod::ProcessorAffinityHard;
  p.specific_processors = {5};
  p.reaction_time_ms = 4999;
  p.custom_rules = {all_tiers, exclusion("\\\\server\\share\\x.exe")};
  AdaptiveEnginePreset preset;
  preset.name = "Line\nbreak";
  preset.processor_power_policy_enabled = false;
  preset.adaptive_engine_process = p;
  s.adaptive_engine_presets = {preset, preset};
  s.adaptive_engine_presets[1].name = "Second";
  s.by_activity.power_plans = {"idle-guid", "active-guid"};
  s.by_activity.input_detection.controller = false;
  s.by_foreground = {true,
                     {{true, "Game", R"(C:\Game\g.exe)", "guid"}, {false, "", "x", std::nullopt}}};
  s.by_time.rules[0].days = {Weekday::Sun, Weekday::Mon};
  s.by_time.rules[0].power_plan_guid = "night";
  s.by_cpu_load.rules[0].comparison = CpuLoadComparison::Between;
  s.by_cpu_load.rules[0].upper_threshold_percent = 0;
  s.by_cpu_load.rules[1].comparison = CpuLoadComparison::Else;
  s.by_cpu_load.rules[1].else_enabled = true;
  s.by_cpu_load.rules[1].else_power_plan_guid = "else";
  s.background_efficiency.aggressiveness = EfficiencyAggressiveness::Aggressive;
  s.background_efficiency.custom_rules = {
      {true, "C:\\b.exe", TriState::Disabled, TriState::Enabled, TriState::Default}};
  s.app_suspension.temporary_thaw_interval_seconds = 9223372036854775807ull;
  s.app_suspension.suspendable_apps = {{true, "C:\\s.exe", true, true, 3,
                                        NetworkThresholdUnit::Gigabits, 4,
                                        NetworkThresholdUnit::Kilobytes}};
  s.cpu_sets_soft = {true, {{true, "C:\\c.exe", 1, 2, 0x7FFF'FFFF'FFFF'FFFFull}}};
  s.processor_affinity_hard = {true, {{false, "C:\\h.exe", 4, 5, 6}}};
  s.cpu_allocation_presets = {{"Even", 0x5555}};
  s.advanced_power_plan_tuning_presets = {{"Tuned", {9, 8, 7, 6, BoostMode::EfficientEnabled}}};
  s.cpu_limiter.rules = {
      {true, "C:\\l.exe", TriState::Enabled, TriState::Disabled, TriState::Default, 1, 2, 3}};
  s.by_running_app = {true, {{true, "Render", "C:\\r.exe", std::nullopt}}};
  s.process_priority.exclusions = {all_tiers};
  s.thread_priority.visible_window_priority = ThreadPriorityLevel::Highest;
  s.thread_priority.exclusions = {all_tiers};
  s.dynamic_priority_boost.exclusions = {all_tiers};
  s.io_priority.exclusions = {all_tiers};
  s.gpu_priority.exclusions = {all_tiers};
  s.memory_priority.exclusions = {all_tiers};
  s.memory_trim.exclusions = {all_tiers};
  s.timer_resolution.rules = {{true, "C:\\t.exe", 1}};
  Settings battery = s;
  battery.process_priority.enabled = true;
  battery.cpu_allocation_presets.clear();
  s.on_battery.emplace(battery);
  return s;
}

TEST(SettingsRoundTrip, DefaultsReadBackEqual) {
  const Settings defaults = default_settings();
  EXPECT_TRUE(settings_eq(read_back(document_of(defaults)), defaults));
}

TEST(SettingsRoundTrip, EveryFieldReadsBackEqual) {
  const Settings s = everything_set();
  const Settings back = read_back(document_of(s));
  EXPECT_TRUE(settings_eq(back, s));
  // Pinpoints a failure by section.
  EXPECT_EQ(back.general, s.general);
  EXPECT_EQ(back.adaptive_engine_process, s.adaptive_engine_process);
  EXPECT_EQ(back.adaptive_engine_presets, s.adaptive_engine_presets);
  EXPECT_EQ(back.process_priority, s.process_priority);
  EXPECT_EQ(back.by_cpu_load, s.by_cpu_load);
  ASSERT_TRUE(back.on_battery.has_value());
  EXPECT_EQ(back.on_battery->cpu_allocation_presets, s.on_battery->cpu_allocation_presets);
}

}  // namespace
}  // namespace quellmark
