#include "ui/app/page_updates.h"

#include <utility>

namespace quellmark {

PageOutcome PageUpdates::app_suspension(AppSuspensionPageState& page, SettingsStore& store,
                                        const AppSuspensionStatus& status,
                                        const std::vector<std::string>& non_interactive_app_paths,
                                        const AppSuspensionMessage& message,
                                        platform::PathResolver& paths) {
  return update_app_suspension(page, store, status, non_interactive_app_paths, message, paths);
}

PageOutcome PageUpdates::memory_trim(MemoryTrimPageState& page, SettingsStore& store,
                                     const MemoryTrimMessage& message,
                                     platform::PathResolver& paths) {
  return update_memory_trim(page, store, message, paths);
}

PageOutcome PageUpdates::timer_resolution(TimerResolutionPageState& page, SettingsStore& store,
                                          const TimerResolutionStatus& status,
                                          const TimerResolutionMessage& message,
                                          platform::PathResolver& paths) {
  return update_timer_resolution(page, store, status, message, paths);
}

PageOutcome PageUpdates::win32_priority_separation(Win32PrioritySeparationPageState& page,
                                                   const Win32PrioritySeparationMessage& message) {
  return update_win32_priority_separation(page, message);
}

void PageUpdates::load_win32_priority_separation(Win32PrioritySeparationPageState& page) {
  quellmark::load_win32_priority_separation(page);
}

PageOutcome PageUpdates::plan_tuning(SettingsStore& store,
                                     const AdvancedPowerPlanTuningMessage& message,
                                     AdvancedPowerPlanTuningPageState& page,
                                     const std::vector<PowerPlanInfo>& plans) {
  return update_advanced_power_plan_tuning(page, store, plans, message);
}

void PageUpdates::select_tuning_target_plan(AdvancedPowerPlanTuningPageState& page,
                                            const std::vector<PowerPlanInfo>& plans) {
  quellmark::select_tuning_target_plan(page, plans);
}

bool PageUpdates::apply_processor_tuning(AdvancedPowerPlanTuningPageState& page) {
  return quellmark::apply_processor_tuning(page);
}

void PageUpdates::load_processor_tuning_values(AdvancedPowerPlanTuningPageState& page) {
  quellmark::load_processor_tuning_values(page);
}

PageOutcome PageUpdates::power_rules(PowerRulesPageState& page, bool by_cpu_load,
                                     SettingsStore& store, const std::vector<PowerPlanInfo>& plans,
                                     const PowerRulesMessage& message) {
  return update_power_rules(page, by_cpu_load, store, plans, message);
}

PageOutcome PageUpdates::priority_section(ui::PriorityPageState& pages, SettingsStore& store,
                                          PriorityFeature feature, ui::PriorityPageMessage message,
                                          platform::PathResolver& paths) {
  return ui::update_priority_exclusions_section(pages, store, feature, std::move(message), paths);
}

PageOutcome PageUpdates::background_efficiency(BackgroundEfficiencyPageState& page,
                                               SettingsStore& store,
                                               const BackgroundEfficiencyMessage& message,
                                               platform::PathResolver& paths) {
  return update_background_efficiency(page, store, message, paths);
}

PageOutcome PageUpdates::cpu_allocation(SettingsStore& store, const CpuAllocationMessage& message,
                                        bool hard, CpuAllocationPageState& soft_page,
                                        CpuAllocationPageState& hard_page,
                                        std::span<const LogicalProcessor> processors,
                                        platform::PathResolver& paths) {
  return update_cpu_allocation(store, message, hard, soft_page, hard_page, processors, paths);
}

PageOutcome PageUpdates::adaptive_engine(SettingsStore& store, const AdaptiveEngineMessage& message,
                                         AdaptiveEnginePageState& page,
                                         platform::PathResolver& paths) {
  return update_adaptive_engine(page, store, message, paths);
}

PageOutcome PageUpdates::cpu_limiter(CpuLimiterPageState& page, SettingsStore& store,
                                     const CpuLimiterMessage& message,
                                     platform::PathResolver& paths) {
  return update_cpu_limiter(page, store, message, paths);
}

PageOutcome PageUpdates::app_power_rules(ProcessPowerPlansPageState& page, bool by_running_app,
                                         SettingsStore& store,
                                         const std::vector<PowerPlanInfo>& plans,
                                         const ProcessPowerPlansMessage& message,
                                         platform::PathResolver& paths) {
  return update_process_power_plans(page, by_running_app, store, plans, message, paths);
}

PageOutcome PageUpdates::process_list(ProcessListPageState& page, ProcessListMessage message,
                                      SettingsStore& settings, ProcessCommandQueue& runtime,
                                      const ProcessListServices& services) {
  return update_process_list(page, std::move(message), settings, runtime, services);
}

}  // namespace quellmark
