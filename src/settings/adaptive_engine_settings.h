#pragma once

// The adaptive engine: its switch and processor power profiles, its per-process policies, and
// the named presets (adaptive engine presets and CPU allocation masks) shared by both profiles.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "settings/enums.h"
#include "settings/power_plan_settings.h"
#include "settings/process_feature_settings.h"

namespace quellmark {

struct AdaptivePowerBoostValues {
  std::uint32_t ac_policy = 0;
  BoostMode ac_mode = BoostMode::Disabled;
  std::uint32_t battery_policy = 0;
  BoostMode battery_mode = BoostMode::Disabled;

  friend bool operator==(const AdaptivePowerBoostValues&,
                         const AdaptivePowerBoostValues&) = default;
};

struct AdaptiveEngineSettings {
  bool enabled = false;
  bool processor_power_policy_enabled = true;
  ProcessorPowerValues base_processor_policy{0, 5, 45, 0, BoostMode::Disabled};
  AdaptivePowerBoostValues background_pressure_profile{80, BoostMode::EfficientAggressive, 60,
                                                       BoostMode::EfficientEnabled};
  AdaptivePowerBoostValues focus_and_launch_profile{100, BoostMode::Aggressive, 80,
                                                    BoostMode::EfficientAggressive};

  friend bool operator==(const AdaptiveEngineSettings&, const AdaptiveEngineSettings&) = default;
};

struct DynamicResourceZoneSettings {
  std::uint8_t foreground_share_percent = 75;
  ProcessorSelection background_processor_selection = ProcessorSelection::LeastUsed;
  std::vector<std::uint8_t> specific_processors;

  friend bool operator==(const DynamicResourceZoneSettings&,
                         const DynamicResourceZoneSettings&) = default;
};

// The defaults of the priority records embedded in the adaptive engine differ from the
// top-level sections of the same type.
IoPrioritySettings default_adaptive_io_priority();
ThreadPrioritySettings default_adaptive_thread_priority();
DynamicPriorityBoostSettings default_adaptive_dynamic_priority_boost();
GpuPrioritySettings default_adaptive_gpu_priority();

// Tiers: the focus process (foreground app), apps with a visible window, and the background.
struct AdaptiveEngineProcessSettings {
  bool process_priority_enabled = true;
  bool process_priority_foreground_detection_enabled = true;
  bool process_priority_visible_window_detection_enabled = true;
  bool process_priority_preserve_foreground = false;
  bool process_priority_preserve_visible_window = false;
  bool process_priority_preserve_background = false;
  bool background_efficiency_enabled = true;
  bool focus_process_background_efficiency_override_enabled = true;
  bool visible_window_background_efficiency_override_enabled = true;
  bool focus_process_background_efficiency_mode = false;
  bool visible_window_background_efficiency_mode = false;
  bool background_efficiency_mode = true;
  PriorityClass focus_process_priority = PriorityClass::AboveNormal;
  PriorityClass background_priority = PriorityClass::BelowNormal;
  PriorityClass visible_window_priority = PriorityClass::Normal;
  IoPrioritySettings io_priority = default_adaptive_io_priority();
  ThreadPrioritySettings thread_priority = default_adaptive_thread_priority();
  DynamicPriorityBoostSettings dynamic_priority_boost = default_adaptive_dynamic_priority_boost();
  GpuPrioritySettings gpu_priority = default_adaptive_gpu_priority();
  bool memory_priority_enabled = false;
  bool memory_priority_foreground_detection_enabled = true;
  bool memory_priority_visible_window_detection_enabled = true;
  bool memory_priority_preserve_foreground = true;
  bool memory_priority_preserve_visible_window = true;
  bool memory_priority_preserve_background = true;
  MemoryPriorityLevel focus_process_memory_priority = MemoryPriorityLevel::Default;
  MemoryPriorityLevel visible_window_memory_priority = MemoryPriorityLevel::Default;
  MemoryPriorityLevel background_memory_priority = MemoryPriorityLevel::Low;
  bool cpu_pressure_restraint_enabled = false;
  bool limit_background_processors_enabled = false;
  bool dynamic_resource_zones_enabled = false;
  DynamicResourceZoneSettings dynamic_resource_zone_settings;
  CpuAllocationMethod cpu_allocation_method = CpuAllocationMethod::CpuSetsSoft;
  ProcessorSelection background_processor_selection = ProcessorSelection::LeastUsed;
  std::uint8_t processor_limit_percent = 75;
  std::vector<std::uint8_t> specific_processors;
  std::uint8_t foreground_or_system_cpu_threshold_percent = 75;
  std::uint8_t background_app_cpu_threshold_percent = 30;
  std::uint8_t cpu_recovery_threshold_percent = 10;
  std::uint64_t reaction_time_ms = 1000;
  std::uint64_t cpu_restraint_time_seconds = 3;
  std::uint64_t cpu_recovery_time_seconds = 6;
  std::uint8_t maximum_restrained_apps = 4;
  std::vector<ProcessExclusionRule> custom_rules;

  friend bool operator==(const AdaptiveEngineProcessSettings&,
                         const AdaptiveEngineProcessSettings&) = default;
};

// The form in which `adaptive_engine_process` is read: every key of the in-memory record, but
// the zone block may be missing from a document. `fields.dynamic_resource_zone_settings` is not
// used; the block read from the document, if any, is `dynamic_resource_zone_settings`.
struct AdaptiveEngineProcessSettingsWire {
  AdaptiveEngineProcessSettings fields;
  std::optional<DynamicResourceZoneSettings> dynamic_resource_zone_settings;
};

// Holds everything of `adaptive_engine` except its switch, and all of `adaptive_engine_process`.
struct AdaptiveEnginePreset {
  std::string name;
  bool processor_power_policy_enabled = true;
  ProcessorPowerValues base_processor_policy;
  AdaptivePowerBoostValues background_pressure_profile;
  AdaptivePowerBoostValues focus_and_launch_profile;
  AdaptiveEngineProcessSettings adaptive_engine_process;

  friend bool operator==(const AdaptiveEnginePreset&, const AdaptiveEnginePreset&) = default;
};

struct CpuAllocationPreset {
  std::string name;
  std::uint64_t core_mask = 0;

  friend bool operator==(const CpuAllocationPreset&, const CpuAllocationPreset&) = default;
};

}  // namespace quellmark
