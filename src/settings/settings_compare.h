#pragma once

// Deep copies and exact equality of settings. Whether settings changed is always decided by
// comparing whole values: strings byte for byte, lists in order, an absent optional never equal
// to a present one, battery profiles included.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "settings/settings.h"

namespace quellmark {

Settings clone_settings(const Settings& settings);
// How many whole records clone_settings copied on this thread; for tests and benchmarks that
// check a path copies none.
std::uint64_t settings_clone_count();
bool settings_eq(const Settings& a, const Settings& b);

ByTimeRule clone_by_time_rule(const ByTimeRule& rule);
ByCpuLoadRule clone_by_cpu_load_rule(const ByCpuLoadRule& rule);
AdaptiveEngineProcessSettings clone_adaptive_engine_process_settings(
    const AdaptiveEngineProcessSettings& settings);
std::vector<AdaptiveEnginePreset> clone_adaptive_engine_presets(
    const std::vector<AdaptiveEnginePreset>& presets);

bool by_cpu_load_rules_eq(const std::vector<ByCpuLoadRule>& a, const std::vector<ByCpuLoadRule>& b);
bool adaptive_engine_preset_eq(const AdaptiveEnginePreset& a, const AdaptiveEnginePreset& b);
bool adaptive_engine_process_settings_eq(const AdaptiveEngineProcessSettings& a,
                                         const AdaptiveEngineProcessSettings& b);
bool priority_settings_eq(const ProcessPrioritySettings& a, const ProcessPrioritySettings& b);
bool priority_settings_eq(const ThreadPrioritySettings& a, const ThreadPrioritySettings& b);
bool priority_settings_eq(const IoPrioritySettings& a, const IoPrioritySettings& b);
bool priority_settings_eq(const GpuPrioritySettings& a, const GpuPrioritySettings& b);
bool priority_settings_eq(const MemoryPrioritySettings& a, const MemoryPrioritySettings& b);
bool priority_settings_eq(const DynamicPriorityBoostSettings& a,
                          const DynamicPriorityBoostSettings& b);
bool exclusion_rules_eq(const std::vector<ProcessExclusionRule>& a,
                        const std::vector<ProcessExclusionRule>& b);
bool app_suspension_rules_eq(const std::vector<AppSuspensionRule>& a,
                             const std::vector<AppSuspensionRule>& b);
bool background_efficiency_rules_eq(const std::vector<BackgroundEfficiencyRule>& a,
                                    const std::vector<BackgroundEfficiencyRule>& b);

// Replace `target` with a copy of `source`, reusing the target's storage.
void clone_adaptive_engine_presets_from(std::vector<AdaptiveEnginePreset>& target,
                                        const std::vector<AdaptiveEnginePreset>& source);
void clone_cpu_allocation_presets_from(std::vector<CpuAllocationPreset>& target,
                                       const std::vector<CpuAllocationPreset>& source);
void clone_tuning_presets_from(std::vector<AdvancedPowerPlanTuningPreset>& target,
                               const std::vector<AdvancedPowerPlanTuningPreset>& source);

// The feature switch behind a page id, for the notification-area menu. Indexed by page id minus
// kFeatureEnabledFlagsFirstPage; pages without a switch hold nullptr.
using FeatureEnabledAccessor = bool& (*)(Settings&);
inline constexpr std::size_t kFeatureEnabledFlagsFirstPage = 7;
extern const std::array<FeatureEnabledAccessor, 25> FEATURE_ENABLED_FLAGS;

// The writable switch of the feature of `page_id`, or nullptr when that page has none.
bool* feature_enabled_flag(Settings& settings, std::size_t page_id);

}  // namespace quellmark
