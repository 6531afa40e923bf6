#include "runtime/work_predicates.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

#include "core/text.h"
#include "core/windows_path.h"

namespace quellmark {

namespace {

template <class Rule>
bool rule_usable(const Rule& rule) {
  return rule.enabled && rule_path_usable(rule.executable_path);
}

template <class Rules, class Test>
bool any_rule(const Rules& rules, Test test) {
  return std::any_of(rules.begin(), rules.end(), test);
}

bool plan_set(const std::optional<std::string>& guid) { return guid.has_value(); }

bool any_core_mask(const CpuAllocationRule& rule) {
  return rule.focus_core_mask != 0 || rule.visible_window_core_mask != 0 ||
         rule.background_core_mask != 0;
}

bool by_activity_acts(const ByActivitySettings& section) {
  if (!section.enabled) return false;
  if (plan_set(section.power_plans.power_save_guid)) return true;
  const InputDetectionSettings& input = section.input_detection;
  return section.switch_to_performance_on_resume &&
         (input.keyboard || input.mouse || input.controller) &&
         plan_set(section.power_plans.performance_guid);
}

bool by_running_app_acts(const ByRunningAppSettings& section) {
  return section.enabled && any_rule(section.rules, [](const ByRunningAppRule& rule) {
           return rule_usable(rule) && plan_set(rule.power_plan_guid);
         });
}

bool cpu_sets_soft_acts(const CpuAllocationSettings& section) {
  return section.enabled && any_rule(section.rules, [](const CpuAllocationRule& rule) {
           return rule_usable(rule) && any_core_mask(rule);
         });
}

bool app_suspension_acts(const AppSuspensionSettings& section) {
  return section.enabled &&
         any_rule(section.suspendable_apps, [](const auto& rule) { return rule_usable(rule); });
}

bool timer_resolution_acts(const TimerResolutionSettings& section) {
  return section.enabled &&
         any_rule(section.rules, [](const auto& rule) { return rule_usable(rule); });
}

bool adaptive_process_switch_on(const Settings& settings) {
  const AdaptiveEngineProcessSettings& process = settings.adaptive_engine_process;
  return process.cpu_pressure_restraint_enabled || process.limit_background_processors_enabled ||
         process.dynamic_resource_zones_enabled;
}

// The embedded priority sections of the adaptive engine act only while it restrains CPU
// pressure.
bool adaptive_restraint_uses(const Settings& settings, bool embedded_enabled) {
  return settings.adaptive_engine.enabled &&
         settings.adaptive_engine_process.cpu_pressure_restraint_enabled && embedded_enabled;
}

bool in_percent_range(std::uint8_t percent) { return percent >= 1 && percent <= 100; }

// The limit a tier runs under, none when it is not limited.
std::optional<std::uint8_t> effective_limit(TriState mode, std::uint8_t section_percent,
                                            std::uint8_t rule_percent) {
  switch (mode) {
    case TriState::Default:
      if (section_percent == 0 || section_percent >= 100) return std::nullopt;
      return section_percent;
    case TriState::Enabled:
      return rule_percent;
    case TriState::Disabled:
      return std::nullopt;
  }
  return std::nullopt;
}

bool limits(std::optional<std::uint8_t> limit) { return limit && *limit >= 1 && *limit <= 99; }

bool cpu_limiter_rule_limits(const CpuLimiterSettings& section, const CpuLimiterRule& rule) {
  if (!rule_usable(rule)) return false;
  if (!in_percent_range(rule.focus_allowed_cpu_time_percent) ||
      !in_percent_range(rule.visible_window_allowed_cpu_time_percent) ||
      !in_percent_range(rule.background_allowed_cpu_time_percent)) {
    return false;
  }
  return limits(effective_limit(rule.focus_mode, section.focus_allowed_cpu_time_percent,
                                rule.focus_allowed_cpu_time_percent)) ||
         limits(effective_limit(rule.visible_window_mode,
                                section.visible_window_allowed_cpu_time_percent,
                                rule.visible_window_allowed_cpu_time_percent)) ||
         limits(effective_limit(rule.background_mode, section.background_allowed_cpu_time_percent,
                                rule.background_allowed_cpu_time_percent));
}

bool theme_needs_events(const GeneralSettings& general) {
  return general.theme_mode == ThemeMode::System || general.accent.source == AccentSource::Windows;
}

}  // namespace

bool rule_path_usable(std::string_view executable_path) {
  return is_absolute_windows_path(trim_unicode_white_space(executable_path));
}

bool rule_paths_equal_textually(std::string_view a, std::string_view b) {
  const std::string left = normalize_process_path(a);
  if (left.empty()) return false;
  return ascii_iequals(left, normalize_process_path(b));
}

bool power_plan_automation_configured(const Settings& settings) {
  if (!settings.general.enabled) return false;
  if (by_activity_acts(settings.by_activity)) return true;
  if (settings.by_foreground.enabled &&
      any_rule(settings.by_foreground.rules, [](const ByForegroundRule& rule) {
        return rule_usable(rule) && plan_set(rule.power_plan_guid);
      })) {
    return true;
  }
  if (settings.by_time.enabled && any_rule(settings.by_time.rules, [](const ByTimeRule& rule) {
        return rule.enabled && plan_set(rule.power_plan_guid);
      })) {
    return true;
  }
  if (settings.by_cpu_load.enabled &&
      any_rule(settings.by_cpu_load.rules, [](const ByCpuLoadRule& rule) {
        return rule.enabled && (plan_set(rule.power_plan_guid) ||
                                (rule.else_enabled && plan_set(rule.else_power_plan_guid)));
      })) {
    return true;
  }
  return by_running_app_acts(settings.by_running_app);
}

bool cpu_limiter_configured(const Settings& settings) {
  const CpuLimiterSettings& section = settings.cpu_limiter;
  return section.enabled && any_rule(section.rules, [&section](const CpuLimiterRule& rule) {
           return cpu_limiter_rule_limits(section, rule);
         });
}

bool processor_affinity_hard_configured(const Settings& settings) {
  const CpuAllocationSettings& hard = settings.processor_affinity_hard;
  if (!hard.enabled) return false;
  // A CPU Sets (Soft) rule for the same executable wins, even a disabled one.
  const auto overridden = [&settings](const CpuAllocationRule& rule) {
    return any_rule(settings.cpu_sets_soft.rules, [&rule](const CpuAllocationRule& soft) {
      return rule_paths_equal_textually(rule.executable_path, soft.executable_path);
    });
  };
  return any_rule(hard.rules, [&overridden](const CpuAllocationRule& rule) {
    return rule_usable(rule) && any_core_mask(rule) && !overridden(rule);
  });
}

bool process_automation_configured(const Settings& settings) {
  if (!settings.general.enabled) return false;
  if (settings.background_efficiency.enabled) return true;
  if (cpu_sets_soft_acts(settings.cpu_sets_soft)) return true;
  if (processor_affinity_hard_configured(settings)) return true;
  if (cpu_limiter_configured(settings)) return true;
  if (by_running_app_acts(settings.by_running_app)) return true;
  // This also covers the embedded priority sections, which act only under CPU pressure
  // restraint, one of these switches.
  if (settings.adaptive_engine.enabled && adaptive_process_switch_on(settings)) return true;
  if (settings.process_priority.enabled || settings.thread_priority.enabled ||
      settings.dynamic_priority_boost.enabled || settings.io_priority.enabled ||
      settings.gpu_priority.enabled || settings.memory_priority.enabled) {
    return true;
  }
  return settings.memory_trim.enabled;
}

bool automation_work_configured(const Settings& settings) {
  if (!settings.general.enabled) return false;
  return power_plan_automation_configured(settings) || settings.adaptive_engine.enabled ||
         app_suspension_acts(settings.app_suspension) || process_automation_configured(settings) ||
         timer_resolution_acts(settings.timer_resolution);
}

bool windows_events_needed(const Settings& settings) {
  if (settings.general.enabled) {
    if (power_plan_automation_configured(settings)) return true;
    if (app_suspension_acts(settings.app_suspension)) return true;
    // With the adaptive engine on, per-process features alone do not call for the thread.
    if (settings.adaptive_engine.enabled) return false;
    if (process_automation_configured(settings)) return true;
  } else if (settings.adaptive_engine.enabled) {
    return false;
  }
  // Otherwise the thread serves only the interface's theme and accent colour.
  return theme_needs_events(settings.general);
}

bool background_efficiency_gate(const Settings& settings) {
  return settings.general.enabled && settings.background_efficiency.enabled;
}

bool app_suspension_settings_gate(const Settings& settings) {
  return settings.general.enabled && app_suspension_acts(settings.app_suspension);
}

bool cpu_sets_soft_gate(const Settings& settings) {
  return settings.general.enabled && cpu_sets_soft_acts(settings.cpu_sets_soft);
}

bool processor_affinity_hard_gate(const Settings& settings) {
  return settings.general.enabled && processor_affinity_hard_configured(settings);
}

bool cpu_limiter_gate(const Settings& settings) {
  return settings.general.enabled && cpu_limiter_configured(settings);
}

bool by_running_app_gate(const Settings& settings) {
  return settings.general.enabled && by_running_app_acts(settings.by_running_app);
}

bool adaptive_engine_gate(const Settings& settings) {
  return settings.general.enabled && settings.adaptive_engine.enabled &&
         adaptive_process_switch_on(settings);
}

bool adaptive_load_sampling_gate(const Settings& settings) {
  return settings.general.enabled && settings.adaptive_engine.enabled;
}

bool managed_plan_upkeep_settings_gate(const Settings& settings) {
  return settings.general.enabled && settings.adaptive_engine.enabled &&
         settings.adaptive_engine.processor_power_policy_enabled;
}

bool process_priority_gate(const Settings& settings) {
  return settings.general.enabled && settings.process_priority.enabled;
}

bool thread_priority_gate(const Settings& settings) {
  return settings.general.enabled &&
         (settings.thread_priority.enabled ||
          adaptive_restraint_uses(settings,
                                  settings.adaptive_engine_process.thread_priority.enabled));
}

bool dynamic_priority_boost_gate(const Settings& settings) {
  return settings.general.enabled &&
         (settings.dynamic_priority_boost.enabled ||
          adaptive_restraint_uses(settings,
                                  settings.adaptive_engine_process.dynamic_priority_boost.enabled));
}

bool io_priority_gate(const Settings& settings) {
  return settings.general.enabled &&
         (settings.io_priority.enabled ||
          adaptive_restraint_uses(settings, settings.adaptive_engine_process.io_priority.enabled));
}

bool gpu_priority_gate(const Settings& settings) {
  return settings.general.enabled &&
         (settings.gpu_priority.enabled ||
          adaptive_restraint_uses(settings, settings.adaptive_engine_process.gpu_priority.enabled));
}

bool memory_priority_gate(const Settings& settings) {
  return settings.general.enabled && settings.memory_priority.enabled;
}

bool memory_trim_settings_gate(const Settings& settings) {
  return settings.general.enabled && settings.memory_trim.enabled;
}

bool timer_resolution_gate(const Settings& settings) {
  return settings.general.enabled && timer_resolution_acts(settings.timer_resolution);
}

bool controller_poll_gate(const Settings& settings) {
  const ByActivitySettings& section = settings.by_activity;
  if (!settings.general.enabled || !section.enabled || !section.input_detection.controller) {
    return false;
  }
  return plan_set(section.power_plans.power_save_guid) ||
         (section.switch_to_performance_on_resume &&
          plan_set(section.power_plans.performance_guid));
}

}  // namespace quellmark
