#pragma once

// The whole configuration. Fields are in document order: the writer emits them, and every
// record's fields, in declaration order.

#include <string_view>
#include <vector>

#include "settings/adaptive_engine_settings.h"
#include "settings/general_settings.h"
#include "settings/owned_optional.h"
#include "settings/power_plan_settings.h"
#include "settings/process_feature_settings.h"

namespace quellmark {

struct Settings {
  GeneralSettings general;
  AdvancedSettings advanced;
  AdaptiveEngineSettings adaptive_engine;
  std::vector<AdaptiveEnginePreset> adaptive_engine_presets;
  ByActivitySettings by_activity;
  ByForegroundSettings by_foreground;
  ByTimeSettings by_time = default_by_time_settings();
  ByCpuLoadSettings by_cpu_load = default_by_cpu_load_settings();
  BackgroundEfficiencySettings background_efficiency;
  AppSuspensionSettings app_suspension;
  CpuAllocationSettings cpu_sets_soft;
  CpuAllocationSettings processor_affinity_hard;
  std::vector<CpuAllocationPreset> cpu_allocation_presets;
  std::vector<AdvancedPowerPlanTuningPreset> advanced_power_plan_tuning_presets;
  CpuLimiterSettings cpu_limiter;
  ByRunningAppSettings by_running_app;
  AdaptiveEngineProcessSettings adaptive_engine_process;
  ProcessPrioritySettings process_priority;
  ThreadPrioritySettings thread_priority;
  DynamicPriorityBoostSettings dynamic_priority_boost;
  IoPrioritySettings io_priority;
  GpuPrioritySettings gpu_priority;
  MemoryPrioritySettings memory_priority;
  MemoryTrimSettings memory_trim;
  TimerResolutionSettings timer_resolution;
  // The battery profile: a complete second configuration used while on battery power.
  OwnedOptional<Settings> on_battery;

  friend bool operator==(const Settings&, const Settings&) = default;
};

// The configuration used when no settings file exists: master switch on, every feature and
// automation off, the interface following Windows, and no rule naming a power plan.
Settings default_settings();

// Battery profiles nested deeper than this are refused by the writer and by the reader, so a
// crafted document cannot exhaust the stack.
inline constexpr int kMaxBatteryProfileDepth = 8;

// The record names that reading errors quote ("struct GeneralSettings", ...).
template <class Record>
inline constexpr std::string_view kSettingsRecordName{};

#define QUELLMARK_RECORD_NAME(T)                             \
  template <>                                                \
  inline constexpr std::string_view kSettingsRecordName<T> { \
    "struct " #T                                             \
  }
QUELLMARK_RECORD_NAME(ProcessorPowerValues);
QUELLMARK_RECORD_NAME(AdaptivePowerBoostValues);
QUELLMARK_RECORD_NAME(CpuLimiterSettings);
QUELLMARK_RECORD_NAME(CpuLimiterRule);
QUELLMARK_RECORD_NAME(ByRunningAppSettings);
QUELLMARK_RECORD_NAME(ByRunningAppRule);
QUELLMARK_RECORD_NAME(AppSuspensionRule);
QUELLMARK_RECORD_NAME(ByCpuLoadRule);
QUELLMARK_RECORD_NAME(AdvancedSettings);
QUELLMARK_RECORD_NAME(AdaptiveEngineProcessSettingsWire);
QUELLMARK_RECORD_NAME(DynamicResourceZoneSettings);
QUELLMARK_RECORD_NAME(IoPrioritySettings);
QUELLMARK_RECORD_NAME(ProcessPrioritySettings);
QUELLMARK_RECORD_NAME(ThreadPrioritySettings);
QUELLMARK_RECORD_NAME(DynamicPriorityBoostSettings);
QUELLMARK_RECORD_NAME(GpuPrioritySettings);
QUELLMARK_RECORD_NAME(MemoryPrioritySettings);
QUELLMARK_RECORD_NAME(TimerResolutionSettings);
QUELLMARK_RECORD_NAME(MemoryTrimSettings);
QUELLMARK_RECORD_NAME(TimerResolutionRule);
QUELLMARK_RECORD_NAME(GeneralSettings);
QUELLMARK_RECORD_NAME(AdaptiveEngineSettings);
QUELLMARK_RECORD_NAME(AdaptiveEnginePreset);
QUELLMARK_RECORD_NAME(BackgroundEfficiencyRule);
QUELLMARK_RECORD_NAME(AppSuspensionSettings);
QUELLMARK_RECORD_NAME(CpuAllocationSettings);
QUELLMARK_RECORD_NAME(CpuAllocationPreset);
QUELLMARK_RECORD_NAME(AdvancedPowerPlanTuningPreset);
QUELLMARK_RECORD_NAME(ProcessExclusionRule);
QUELLMARK_RECORD_NAME(CpuAllocationRule);
QUELLMARK_RECORD_NAME(Settings);
QUELLMARK_RECORD_NAME(AccentSettings);
QUELLMARK_RECORD_NAME(PowerPlanSettings);
QUELLMARK_RECORD_NAME(ByActivitySettings);
QUELLMARK_RECORD_NAME(InputDetectionSettings);
QUELLMARK_RECORD_NAME(ByForegroundSettings);
QUELLMARK_RECORD_NAME(ByForegroundRule);
QUELLMARK_RECORD_NAME(ByTimeSettings);
QUELLMARK_RECORD_NAME(ByTimeRule);
QUELLMARK_RECORD_NAME(ByCpuLoadSettings);
QUELLMARK_RECORD_NAME(BackgroundEfficiencySettings);
#undef QUELLMARK_RECORD_NAME

// What the reader of key names expects.
inline constexpr std::string_view kFieldIdentifierName = "field identifier";

}  // namespace quellmark
