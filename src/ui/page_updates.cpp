#include "ui/page_updates.h"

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

void PageUpdates::adaptive_engine(SettingsStore& store, const AdaptiveEngineMessage&,
                                  AdaptiveEnginePage&) {
  store.edit_profile([](Settings&) {});
}

void PageUpdates::cpu_limiter(CpuLimiterPageState& page, CpuLimiterSettings& section,
                              const CpuLimiterMessage& message, platform::PathResolver& paths) {
  update_cpu_limiter(page, section, message, paths);
}

void PageUpdates::app_power_rules(AppPowerRulesPage&, bool, Settings&,
                                  const std::vector<PowerPlanInfo>&, const AppPowerRulesMessage&) {}

toolkit::Task PageUpdates::process_list(ProcessListPage& page, const ProcessListMessage& message,
                                        Settings&, AutomationRuntime&) {
  using Kind = ProcessListMessage::Kind;
  switch (message.kind) {
    case Kind::SetPopulationPaused:
      page.population_paused = message.paused;
      break;
    case Kind::SnapshotLoaded:
      page.refresh_in_flight = false;
      if (message.snapshot && !*message.snapshot) page.status_text = message.snapshot->error();
      break;
    case Kind::ActionFinished:
      if (message.failure) page.status_text = *message.failure;
      break;
    case Kind::ColumnResizeEnd:
      page.column_resize_active = false;
      break;
    case Kind::DismissMenu:
      page.row_menu_open = false;
      page.selected_pid.reset();
      break;
    default:
      break;
  }
  return toolkit::Task::none();
}

void PageUpdates::action_log_filter(ActionLogPage& page, const ActionLogMessage& message) {
  toggle_action_log_filter(page, message);
}

}  // namespace quellmark
