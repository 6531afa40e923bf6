#include "ui/page_updates.h"

#include <utility>

namespace quellmark {

std::optional<ManualSuspensionRequest> PageUpdates::app_suspension(
    AppSuspensionPage&, AppSuspensionSettings&, const AppSuspensionStatus&,
    const std::vector<std::string>&, const AppSuspensionMessage&) {
  return std::nullopt;
}

void PageUpdates::memory_trim(MemoryTrimPage&, MemoryTrimSettings&, const MemoryTrimMessage&) {}

void PageUpdates::timer_resolution(TimerResolutionPage&, TimerResolutionSettings&,
                                   const TimerResolutionStatus&, const TimerResolutionMessage&) {}

void PageUpdates::win32_priority_separation(PrioritySeparationPage&,
                                            const Win32PrioritySeparationMessage&) {}

void PageUpdates::load_win32_priority_separation(PrioritySeparationPage& page) { ++page.loads; }

void PageUpdates::plan_tuning(SettingsStore&, const PlanTuningMessage&, PlanTuningPage&,
                              const std::vector<PowerPlanInfo>&) {}

void PageUpdates::select_tuning_target_plan(PlanTuningPage& page,
                                            const std::vector<PowerPlanInfo>& plans) {
  quellmark::select_tuning_target_plan(page, plans);
}

bool PageUpdates::apply_processor_tuning(PlanTuningPage& page) {
  page.tuning_edits_pending = false;
  return true;
}

void PageUpdates::load_processor_tuning_values(PlanTuningPage& page) {
  page.tuning_edits_pending = false;
}

void PageUpdates::power_rules(PowerRulesPage&, bool, Settings&, const std::vector<PowerPlanInfo>&,
                              const PowerRulesMessage&) {}

void PageUpdates::priority_section(ui::PriorityPageState& pages, Settings& settings,
                                   PriorityFeature feature, ui::PriorityPageMessage message,
                                   platform::PathResolver& paths) {
  ui::update_priority_exclusions_section(pages, settings, feature, std::move(message), paths);
}

void PageUpdates::background_efficiency(BackgroundEfficiencyPage&, Settings&,
                                        const BackgroundEfficiencyMessage&) {}

void PageUpdates::cpu_allocation(SettingsStore& store, const CpuAllocationMessage&, bool,
                                 CpuAllocationPage&, CpuAllocationPage&) {
  store.edit_profile([](Settings&) {});
}

void PageUpdates::adaptive_engine(SettingsStore& store, const AdaptiveEngineMessage&,
                                  AdaptiveEnginePage&) {
  store.edit_profile([](Settings&) {});
}

void PageUpdates::cpu_limiter(CpuLimiterPage&, CpuLimiterSettings&, const CpuLimiterMessage&) {}

void PageUpdates::app_power_rules(AppPowerRulesPage&, bool, Settings&,
                                  const std::vector<PowerPlanInfo>&, const AppPowerRulesMessage&) {}

toolkit::Task PageUpdates::process_list(ProcessListState& page, ProcessListMessage message,
                                        SettingsStore& settings, ProcessCommandQueue& runtime,
                                        const ProcessListServices& services) {
  return update_process_list(page, std::move(message), settings, runtime, services);
}

void PageUpdates::action_log_filter(ActionLogPage& page, const ActionLogMessage& message) {
  toggle_action_log_filter(page, message);
}

}  // namespace quellmark
