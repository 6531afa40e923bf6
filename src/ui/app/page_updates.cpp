#include "ui/app/page_updates.h"

#include <utility>

namespace quellmark {

std::optional<AppSuspensionRequest> PageUpdates::app_suspension(
    AppSuspensionPageState& page, AppSuspensionSettings& section, const AppSuspensionStatus& status,
    const std::vector<std::string>& non_interactive_app_paths, const AppSuspensionMessage& message,
    platform::PathResolver& paths) {
  return update_app_suspension(page, section, status, non_interactive_app_paths, message, paths);
}

void PageUpdates::memory_trim(MemoryTrimPageState& page, MemoryTrimSettings& section,
                              const MemoryTrimMessage& message, platform::PathResolver& paths) {
  update_memory_trim(page, section, message, paths);
}

void PageUpdates::timer_resolution(TimerResolutionPageState& page,
                                   TimerResolutionSettings& section,
                                   const TimerResolutionStatus& status,
                                   const TimerResolutionMessage& message,
                                   platform::PathResolver& paths) {
  update_timer_resolution(page, section, status, message, paths);
}

void PageUpdates::win32_priority_separation(Win32PrioritySeparationPageState& page,
                                            const Win32PrioritySeparationMessage& message) {
  update_win32_priority_separation(page, message);
}

void PageUpdates::load_win32_priority_separation(Win32PrioritySeparationPageState& page) {
  quellmark::load_win32_priority_separation(page);
}

void PageUpdates::plan_tuning(SettingsStore& store, const PlanTuningMessage& message,
                              PlanTuningState& page, const std::vector<PowerPlanInfo>& plans) {
  apply_plan_tuning_message(store, message, page, plans);
}

void PageUpdates::select_tuning_target_plan(PlanTuningState& page,
                                            const std::vector<PowerPlanInfo>& plans) {
  quellmark::select_tuning_target_plan(page, plans);
}

bool PageUpdates::apply_processor_tuning(PlanTuningState& page) {
  return quellmark::apply_processor_tuning(page);
}

void PageUpdates::load_processor_tuning_values(PlanTuningState& page) {
  quellmark::load_processor_tuning_values(page);
}

void PageUpdates::power_rules(PowerRulesPageState& page, bool by_cpu_load, Settings& settings,
                              const std::vector<PowerPlanInfo>& plans,
                              const PowerRulesMessage& message) {
  update_power_rules(page, by_cpu_load, settings, plans, message);
}

void PageUpdates::priority_section(ui::PriorityPageState& pages, Settings& settings,
                                   PriorityFeature feature, ui::PriorityPageMessage message,
                                   platform::PathResolver& paths) {
  ui::update_priority_exclusions_section(pages, settings, feature, std::move(message), paths);
}

void PageUpdates::background_efficiency(BackgroundEfficiencyPageState& page, Settings& settings,
                                        const BackgroundEfficiencyMessage& message,
                                        platform::PathResolver& paths) {
  update_background_efficiency(page, settings, message, paths);
}

void PageUpdates::cpu_allocation(SettingsStore& store, const CpuAllocationMessage& message,
                                 bool hard, CpuAllocationPageState& soft_page,
                                 CpuAllocationPageState& hard_page,
                                 std::span<const LogicalProcessor> processors,
                                 platform::PathResolver& paths) {
  update_cpu_allocation(store, message, hard, soft_page, hard_page, processors, paths);
}

void PageUpdates::adaptive_engine(SettingsStore& store, const AdaptiveEngineMessage& message,
                                  AdaptiveEnginePageState& page, platform::PathResolver& paths) {
  update_adaptive_engine(page, store, message, paths);
}

void PageUpdates::cpu_limiter(CpuLimiterPageState& page, CpuLimiterSettings& section,
                              const CpuLimiterMessage& message, platform::PathResolver& paths) {
  update_cpu_limiter(page, section, message, paths);
}

void PageUpdates::app_power_rules(AppPowerRulesPage& page, bool by_running_app, Settings& settings,
                                  const std::vector<PowerPlanInfo>& plans,
                                  const AppPowerRulesMessage& message,
                                  platform::PathResolver& paths) {
  update_process_power_plans(page, by_running_app, settings, plans, message, paths);
}

toolkit::Task PageUpdates::process_list(ProcessListState& page, ProcessListMessage message,
                                        SettingsStore& settings, ProcessCommandQueue& runtime,
                                        const ProcessListServices& services) {
  return update_process_list(page, std::move(message), settings, runtime, services);
}

}  // namespace quellmark
