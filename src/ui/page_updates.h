#pragma once

// Where the shell hands each page its messages, with the settings the page edits. The pages
// plug in here; until a page exists its update changes nothing. The priority pages' shared
// section already has its update.

#include <optional>
#include <string>
#include <vector>

#include "recovery/power_plans.h"
#include "runtime/automation_runtime.h"
#include "runtime/runtime_status.h"
#include "settings/settings.h"
#include "settings/settings_store.h"
#include "toolkit/task.h"
#include "ui/page.h"
#include "ui/page_slots/action_log.h"
#include "ui/page_slots/adaptive_engine.h"
#include "ui/page_slots/feature_pages.h"
#include "ui/page_slots/power_plan_pages.h"
#include "ui/widgets/priority_section.h"
#include "ui/page_slots/process_list.h"

namespace quellmark {

class PageUpdates {
 public:
  virtual ~PageUpdates() = default;

  // An optional manual freeze or thaw for the runner.
  virtual std::optional<ManualSuspensionRequest> app_suspension(
      AppSuspensionPage& page, AppSuspensionSettings& section, const AppSuspensionStatus& status,
      const std::vector<std::string>& running_app_options, const AppSuspensionMessage& message);
  virtual void memory_trim(MemoryTrimPage& page, MemoryTrimSettings& section,
                           const MemoryTrimMessage& message);
  virtual void timer_resolution(TimerResolutionPage& page, TimerResolutionSettings& section,
                                const TimerResolutionStatus& status,
                                const TimerResolutionMessage& message);
  virtual void win32_priority_separation(PrioritySeparationPage& page,
                                         const Win32PrioritySeparationMessage& message);
  virtual void load_win32_priority_separation(PrioritySeparationPage& page);
  // Counts its own draft edit through the store.
  virtual void plan_tuning(SettingsStore& store, const PlanTuningMessage& message,
                           PlanTuningPage& page, const std::vector<PowerPlanInfo>& plans);
  virtual void select_tuning_target_plan(PlanTuningPage& page,
                                         const std::vector<PowerPlanInfo>& plans);
  // Writes pending tuning to the target plan; false with the page's message set on failure.
  virtual bool apply_processor_tuning(PlanTuningPage& page);
  virtual void load_processor_tuning_values(PlanTuningPage& page);
  virtual void power_rules(PowerRulesPage& page, bool by_cpu_load, Settings& settings,
                           const std::vector<PowerPlanInfo>& plans,
                           const PowerRulesMessage& message);
  virtual void priority_section(ui::PriorityPageState& pages, Settings& settings,
                                PriorityFeature feature, ui::PriorityPageMessage message,
                                platform::PathResolver& paths);
  virtual void background_efficiency(BackgroundEfficiencyPage& page, Settings& settings,
                                     const BackgroundEfficiencyMessage& message);
  // Counts its own draft edit through the store.
  virtual void cpu_allocation(SettingsStore& store, const CpuAllocationMessage& message, bool hard,
                              CpuAllocationPage& soft_page, CpuAllocationPage& hard_page);
  // Counts its own draft edit through the store.
  virtual void adaptive_engine(SettingsStore& store, const AdaptiveEngineMessage& message,
                               AdaptiveEnginePage& page);
  virtual void cpu_limiter(CpuLimiterPage& page, CpuLimiterSettings& section,
                           const CpuLimiterMessage& message);
  virtual void app_power_rules(AppPowerRulesPage& page, bool by_running_app, Settings& settings,
                               const std::vector<PowerPlanInfo>& plans,
                               const AppPowerRulesMessage& message);
  // The page's jobs, over its own message; the shell maps them into the ProcessList variant.
  // Only the details panel's messages edit the store's edited profile.
  virtual toolkit::Task process_list(ProcessListState& page, ProcessListMessage message,
                                     SettingsStore& settings, ProcessCommandQueue& runtime,
                                     const ProcessListServices& services);
  virtual void action_log_filter(ActionLogPage& page, const ActionLogMessage& message);
};

}  // namespace quellmark
