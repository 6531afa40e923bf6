#pragma once

// Single-field setters for the adaptive engine page: switch setters store a boolean, value
// setters store a number cut to the field's width (the page checks ranges), option setters store
// the entry at an index of the field's option list and ignore an index beyond it.

#include <cstdint>

#include "settings/settings.h"

namespace quellmark {

// Switch setters.
void set_adaptive_engine_enabled(Settings& settings, bool value);
void set_adaptive_processor_power_policy_enabled(Settings& settings, bool value);
void set_adaptive_process_priority_enabled(Settings& settings, bool value);
void set_adaptive_process_priority_foreground_detection_enabled(Settings& settings, bool value);
void set_adaptive_process_priority_visible_window_detection_enabled(Settings& settings, bool value);
void set_adaptive_process_priority_preserve_foreground(Settings& settings, bool value);
void set_adaptive_process_priority_preserve_visible_window(Settings& settings, bool value);
void set_adaptive_process_priority_preserve_background(Settings& settings, bool value);
void set_adaptive_background_efficiency_enabled(Settings& settings, bool value);
void set_adaptive_focus_process_background_efficiency_mode(Settings& settings, bool value);
void set_adaptive_visible_window_background_efficiency_mode(Settings& settings, bool value);
void set_adaptive_background_efficiency_mode(Settings& settings, bool value);
void set_adaptive_focus_process_background_efficiency_override_enabled(Settings& settings,
                                                                       bool value);
void set_adaptive_visible_window_background_efficiency_override_enabled(Settings& settings,
                                                                        bool value);
void set_adaptive_memory_priority_enabled(Settings& settings, bool value);
void set_adaptive_memory_priority_foreground_detection_enabled(Settings& settings, bool value);
void set_adaptive_memory_priority_visible_window_detection_enabled(Settings& settings, bool value);
void set_adaptive_memory_priority_preserve_foreground(Settings& settings, bool value);
void set_adaptive_memory_priority_preserve_visible_window(Settings& settings, bool value);
void set_adaptive_memory_priority_preserve_background(Settings& settings, bool value);
void set_adaptive_cpu_pressure_restraint_enabled(Settings& settings, bool value);
void set_adaptive_limit_background_processors_enabled(Settings& settings, bool value);
void set_adaptive_dynamic_resource_zones_enabled(Settings& settings, bool value);
void set_adaptive_thread_priority_enabled(Settings& settings, bool value);
void set_adaptive_thread_foreground_detection_enabled(Settings& settings, bool value);
void set_adaptive_thread_visible_window_detection_enabled(Settings& settings, bool value);
void set_adaptive_thread_preserve_foreground_priority(Settings& settings, bool value);
void set_adaptive_thread_preserve_visible_window_priority(Settings& settings, bool value);
void set_adaptive_thread_preserve_background_priority(Settings& settings, bool value);
void set_adaptive_io_priority_enabled(Settings& settings, bool value);
void set_adaptive_io_foreground_detection_enabled(Settings& settings, bool value);
void set_adaptive_io_visible_window_detection_enabled(Settings& settings, bool value);
void set_adaptive_io_preserve_foreground_priority(Settings& settings, bool value);
void set_adaptive_io_preserve_visible_window_priority(Settings& settings, bool value);
void set_adaptive_io_preserve_background_priority(Settings& settings, bool value);
void set_adaptive_gpu_priority_enabled(Settings& settings, bool value);
void set_adaptive_gpu_foreground_detection_enabled(Settings& settings, bool value);
void set_adaptive_gpu_visible_window_detection_enabled(Settings& settings, bool value);
void set_adaptive_gpu_preserve_foreground_priority(Settings& settings, bool value);
void set_adaptive_gpu_preserve_visible_window_priority(Settings& settings, bool value);
void set_adaptive_gpu_preserve_background_priority(Settings& settings, bool value);
void set_adaptive_dynamic_priority_boost_enabled(Settings& settings, bool value);
void set_adaptive_boost_foreground_detection_enabled(Settings& settings, bool value);
void set_adaptive_boost_visible_window_detection_enabled(Settings& settings, bool value);

// Value setters.
void set_base_core_parking_min(Settings& settings, std::uint32_t value);
void set_base_performance_min(Settings& settings, std::uint32_t value);
void set_base_performance_max(Settings& settings, std::uint32_t value);
void set_base_boost_policy(Settings& settings, std::uint32_t value);
void set_background_pressure_ac_policy(Settings& settings, std::uint32_t value);
void set_background_pressure_battery_policy(Settings& settings, std::uint32_t value);
void set_focus_and_launch_ac_policy(Settings& settings, std::uint32_t value);
void set_focus_and_launch_battery_policy(Settings& settings, std::uint32_t value);
void set_adaptive_background_app_cpu_threshold_percent(Settings& settings, std::uint8_t value);
void set_adaptive_maximum_restrained_apps(Settings& settings, std::uint8_t value);
void set_adaptive_foreground_or_system_cpu_threshold_percent(Settings& settings,
                                                             std::uint8_t value);
void set_adaptive_cpu_recovery_threshold_percent(Settings& settings, std::uint8_t value);
void set_adaptive_processor_limit_percent(Settings& settings, std::uint8_t value);
void set_zone_foreground_share_percent(Settings& settings, std::uint8_t value);
void set_adaptive_reaction_time_ms(Settings& settings, std::uint64_t value);
void set_adaptive_cpu_restraint_time_seconds(Settings& settings, std::uint64_t value);
void set_adaptive_cpu_recovery_time_seconds(Settings& settings, std::uint64_t value);

// Option setters; priority lists follow `advanced.expose_all_priority_values` of `settings`.
void set_adaptive_focus_process_priority(Settings& settings, std::uint64_t option_index);
void set_adaptive_visible_window_priority(Settings& settings, std::uint64_t option_index);
void set_adaptive_background_priority(Settings& settings, std::uint64_t option_index);
void set_adaptive_gpu_foreground_priority(Settings& settings, std::uint64_t option_index);
void set_adaptive_gpu_visible_window_priority(Settings& settings, std::uint64_t option_index);
void set_adaptive_gpu_background_priority(Settings& settings, std::uint64_t option_index);
void set_adaptive_thread_foreground_priority(Settings& settings, std::uint64_t option_index);
void set_adaptive_thread_visible_window_priority(Settings& settings, std::uint64_t option_index);
void set_adaptive_thread_background_priority(Settings& settings, std::uint64_t option_index);
void set_adaptive_io_foreground_priority(Settings& settings, std::uint64_t option_index);
void set_adaptive_io_visible_window_priority(Settings& settings, std::uint64_t option_index);
void set_adaptive_io_background_priority(Settings& settings, std::uint64_t option_index);
void set_adaptive_foreground_boost(Settings& settings, std::uint64_t option_index);
void set_adaptive_visible_window_boost(Settings& settings, std::uint64_t option_index);
void set_adaptive_background_boost(Settings& settings, std::uint64_t option_index);
void set_adaptive_focus_process_memory_priority(Settings& settings, std::uint64_t option_index);
void set_adaptive_visible_window_memory_priority(Settings& settings, std::uint64_t option_index);
void set_adaptive_background_memory_priority(Settings& settings, std::uint64_t option_index);
void set_base_boost_mode(Settings& settings, std::uint64_t option_index);
void set_background_pressure_ac_mode(Settings& settings, std::uint64_t option_index);
void set_background_pressure_battery_mode(Settings& settings, std::uint64_t option_index);
void set_focus_and_launch_ac_mode(Settings& settings, std::uint64_t option_index);
void set_focus_and_launch_battery_mode(Settings& settings, std::uint64_t option_index);
void set_adaptive_background_processor_selection(Settings& settings, std::uint64_t option_index);
void set_zone_background_processor_selection(Settings& settings, std::uint64_t option_index);
void set_adaptive_cpu_allocation_method(Settings& settings, std::uint64_t option_index);

}  // namespace quellmark
