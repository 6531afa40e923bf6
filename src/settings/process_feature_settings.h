#pragma once

// Sections of the features that act on individual processes, and their rule records. Every rule
// names its app by executable path and takes part only while enabled.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "settings/enums.h"

namespace quellmark {

// One record serves every exclusion list; each list reads the three tier values of its own
// feature. An unset value differs from an explicit `default`.
struct ProcessExclusionRule {
  bool enabled = false;
  std::string executable_path;
  std::optional<PriorityClass> process_foreground_priority;
  std::optional<PriorityClass> process_visible_window_priority;
  std::optional<PriorityClass> process_background_priority;
  std::optional<ThreadPriorityLevel> thread_foreground_priority;
  std::optional<ThreadPriorityLevel> thread_visible_window_priority;
  std::optional<ThreadPriorityLevel> thread_background_priority;
  std::optional<TriState> dynamic_priority_boost_foreground;
  std::optional<TriState> dynamic_priority_boost_visible_window;
  std::optional<TriState> dynamic_priority_boost_background;
  std::optional<IoPriorityLevel> io_foreground_priority;
  std::optional<IoPriorityLevel> io_visible_window_priority;
  std::optional<IoPriorityLevel> io_background_priority;
  std::optional<PriorityClass> gpu_foreground_priority;
  std::optional<PriorityClass> gpu_visible_window_priority;
  std::optional<PriorityClass> gpu_background_priority;
  std::optional<MemoryPriorityLevel> memory_foreground_priority;
  std::optional<MemoryPriorityLevel> memory_visible_window_priority;
  std::optional<MemoryPriorityLevel> memory_background_priority;

  friend bool operator==(const ProcessExclusionRule&, const ProcessExclusionRule&) = default;
};

// The five priority sections share one shape; only the level kind and the defaults differ.
struct ProcessPrioritySettings {
  bool enabled = false;
  bool foreground_detection_enabled = true;
  PriorityClass foreground_priority = PriorityClass::Default;
  bool visible_window_detection_enabled = false;
  PriorityClass visible_window_priority = PriorityClass::BelowNormal;
  PriorityClass background_priority = PriorityClass::BelowNormal;
  bool preserve_foreground_priority = true;
  bool preserve_visible_window_priority = true;
  bool preserve_background_priority = true;
  std::vector<ProcessExclusionRule> exclusions;

  friend bool operator==(const ProcessPrioritySettings&, const ProcessPrioritySettings&) = default;
};

struct ThreadPrioritySettings {
  bool enabled = false;
  bool foreground_detection_enabled = true;
  ThreadPriorityLevel foreground_priority = ThreadPriorityLevel::Default;
  bool visible_window_detection_enabled = false;
  ThreadPriorityLevel visible_window_priority = ThreadPriorityLevel::BelowNormal;
  ThreadPriorityLevel background_priority = ThreadPriorityLevel::BelowNormal;
  bool preserve_foreground_priority = true;
  bool preserve_visible_window_priority = true;
  bool preserve_background_priority = true;
  std::vector<ProcessExclusionRule> exclusions;

  friend bool operator==(const ThreadPrioritySettings&, const ThreadPrioritySettings&) = default;
};

struct IoPrioritySettings {
  bool enabled = false;
  bool foreground_detection_enabled = true;
  IoPriorityLevel foreground_priority = IoPriorityLevel::Normal;
  bool visible_window_detection_enabled = false;
  IoPriorityLevel visible_window_priority = IoPriorityLevel::VeryLow;
  IoPriorityLevel background_priority = IoPriorityLevel::VeryLow;
  bool preserve_foreground_priority = true;
  bool preserve_visible_window_priority = true;
  bool preserve_background_priority = true;
  std::vector<ProcessExclusionRule> exclusions;

  friend bool operator==(const IoPrioritySettings&, const IoPrioritySettings&) = default;
};

struct GpuPrioritySettings {
  bool enabled = false;
  bool foreground_detection_enabled = true;
  PriorityClass foreground_priority = PriorityClass::AboveNormal;
  bool visible_window_detection_enabled = false;
  PriorityClass visible_window_priority = PriorityClass::BelowNormal;
  PriorityClass background_priority = PriorityClass::BelowNormal;
  bool preserve_foreground_priority = true;
  bool preserve_visible_window_priority = true;
  bool preserve_background_priority = true;
  std::vector<ProcessExclusionRule> exclusions;

  friend bool operator==(const GpuPrioritySettings&, const GpuPrioritySettings&) = default;
};

struct MemoryPrioritySettings {
  bool enabled = false;
  bool foreground_detection_enabled = true;
  MemoryPriorityLevel foreground_priority = MemoryPriorityLevel::Default;
  bool visible_window_detection_enabled = false;
  MemoryPriorityLevel visible_window_priority = MemoryPriorityLevel::Low;
  MemoryPriorityLevel background_priority = MemoryPriorityLevel::Low;
  bool preserve_foreground_priority = true;
  bool preserve_visible_window_priority = true;
  bool preserve_background_priority = true;
  std::vector<ProcessExclusionRule> exclusions;

  friend bool operator==(const MemoryPrioritySettings&, const MemoryPrioritySettings&) = default;
};

struct DynamicPriorityBoostSettings {
  bool enabled = false;
  bool foreground_detection_enabled = true;
  TriState foreground_boost = TriState::Default;
  bool visible_window_detection_enabled = false;
  TriState visible_window_boost = TriState::Disabled;
  TriState background_boost = TriState::Disabled;
  std::vector<ProcessExclusionRule> exclusions;

  friend bool operator==(const DynamicPriorityBoostSettings&,
                         const DynamicPriorityBoostSettings&) = default;
};

// The section's tier keys begin with `foreground_`, the rule's with `focus_`.
struct BackgroundEfficiencyRule {
  bool enabled = false;
  std::string executable_path;
  TriState focus_efficiency_mode = TriState::Default;
  TriState visible_window_efficiency_mode = TriState::Default;
  TriState background_efficiency_mode = TriState::Default;

  friend bool operator==(const BackgroundEfficiencyRule&,
                         const BackgroundEfficiencyRule&) = default;
};

struct BackgroundEfficiencySettings {
  bool enabled = false;
  bool foreground_detection_enabled = true;
  bool visible_window_detection_enabled = false;
  bool foreground_efficiency_mode = false;
  bool visible_window_efficiency_mode = false;
  bool background_efficiency_mode = true;
  EfficiencyAggressiveness aggressiveness = EfficiencyAggressiveness::Safe;
  std::vector<BackgroundEfficiencyRule> custom_rules;

  friend bool operator==(const BackgroundEfficiencySettings&,
                         const BackgroundEfficiencySettings&) = default;
};

struct AppSuspensionRule {
  bool enabled = false;
  std::string executable_path;
  bool network_wake_enabled = false;
  bool audio_wake_enabled = false;
  std::uint64_t network_download_threshold_bytes = 0;
  NetworkThresholdUnit network_download_threshold_unit = NetworkThresholdUnit::Bytes;
  std::uint64_t network_upload_threshold_bytes = 0;
  NetworkThresholdUnit network_upload_threshold_unit = NetworkThresholdUnit::Bytes;

  friend bool operator==(const AppSuspensionRule&, const AppSuspensionRule&) = default;
};

// A rule as the settings file, the page's Add and a reported executable begin it: enabled, woken
// by audio and by any download.
inline AppSuspensionRule new_app_suspension_rule(std::string executable_path = {}) {
  AppSuspensionRule rule;
  rule.enabled = true;
  rule.executable_path = std::move(executable_path);
  rule.network_wake_enabled = true;
  rule.audio_wake_enabled = true;
  rule.network_download_threshold_bytes = 1;
  return rule;
}

struct AppSuspensionSettings {
  bool enabled = false;
  std::uint64_t background_delay_seconds = 300;
  bool temporary_thaw_enabled = false;
  std::uint64_t temporary_thaw_interval_seconds = 900;
  std::uint64_t temporary_thaw_duration_seconds = 20;
  bool network_wake_enabled = false;
  std::uint64_t network_wake_duration_seconds = 30;
  bool audio_wake_enabled = false;
  std::uint64_t audio_wake_duration_seconds = 10;
  std::vector<AppSuspensionRule> suspendable_apps;

  friend bool operator==(const AppSuspensionSettings&, const AppSuspensionSettings&) = default;
};

// Bit n of a mask selects logical processor n.
struct CpuAllocationRule {
  bool enabled = false;
  std::string executable_path;
  std::uint64_t focus_core_mask = 0;
  std::uint64_t visible_window_core_mask = 0;
  std::uint64_t background_core_mask = 0;

  friend bool operator==(const CpuAllocationRule&, const CpuAllocationRule&) = default;
};

// The record of both `cpu_sets_soft` and `processor_affinity_hard`.
struct CpuAllocationSettings {
  bool enabled = false;
  std::vector<CpuAllocationRule> rules;

  friend bool operator==(const CpuAllocationSettings&, const CpuAllocationSettings&) = default;
};

struct CpuLimiterRule {
  bool enabled = false;
  std::string executable_path;
  TriState focus_mode = TriState::Default;
  TriState visible_window_mode = TriState::Default;
  TriState background_mode = TriState::Default;
  std::uint8_t focus_allowed_cpu_time_percent = 0;
  std::uint8_t visible_window_allowed_cpu_time_percent = 0;
  std::uint8_t background_allowed_cpu_time_percent = 0;

  friend bool operator==(const CpuLimiterRule&, const CpuLimiterRule&) = default;
};

// A rule as the settings file, the page's Add and a reported executable begin it: enabled, every
// tier on the defaults' mode with half the CPU time for a custom share.
inline CpuLimiterRule new_cpu_limiter_rule(std::string executable_path = {}) {
  CpuLimiterRule rule;
  rule.enabled = true;
  rule.executable_path = std::move(executable_path);
  rule.focus_allowed_cpu_time_percent = 50;
  rule.visible_window_allowed_cpu_time_percent = 50;
  rule.background_allowed_cpu_time_percent = 50;
  return rule;
}

// Percentages are the share of each 100 ms cycle a limited app group may run; 100 is unlimited.
struct CpuLimiterSettings {
  bool enabled = false;
  std::uint8_t focus_allowed_cpu_time_percent = 100;
  std::uint8_t visible_window_allowed_cpu_time_percent = 50;
  std::uint8_t background_allowed_cpu_time_percent = 50;
  std::vector<CpuLimiterRule> rules;

  friend bool operator==(const CpuLimiterSettings&, const CpuLimiterSettings&) = default;
};

struct MemoryTrimSettings {
  bool enabled = false;
  std::uint8_t system_memory_load_threshold_percent = 80;
  std::uint64_t process_working_set_threshold_mb = 256;
  std::uint64_t process_idle_seconds = 300;
  std::vector<ProcessExclusionRule> exclusions;

  friend bool operator==(const MemoryTrimSettings&, const MemoryTrimSettings&) = default;
};

// Resolutions are in units of 100 ns.
struct TimerResolutionRule {
  bool enabled = false;
  std::string executable_path;
  std::uint32_t desired_100ns = 0;

  friend bool operator==(const TimerResolutionRule&, const TimerResolutionRule&) = default;
};

struct TimerResolutionSettings {
  bool enabled = false;
  std::uint32_t desired_100ns = 10000;
  std::vector<TimerResolutionRule> rules;

  friend bool operator==(const TimerResolutionSettings&, const TimerResolutionSettings&) = default;
};

}  // namespace quellmark
