#pragma once

// Where the shell hands each page its messages, with the settings the page edits. The pages
// plug in here; until a page exists its update changes nothing. The priority pages' shared
// section and the power plan pages already have theirs.

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "recovery/power_plans.h"
#include "runtime/automation_runtime.h"
#include "runtime/runtime_status.h"
#include "settings/settings.h"
#include "settings/settings_store.h"
#include "toolkit/task.h"
#include "ui/app/page_states.h"
#include "ui/page.h"

namespace quellmark {

class PageUpdates {
 public:
  virtual ~PageUpdates() = default;

  // An optional manual freeze or thaw for the runner.
  virtual std::optional<AppSuspensionRequest> app_suspension(
      AppSuspensionPageState& page, AppSuspensionSettings& section,
      const AppSuspensionStatus& status, const std::vector<std::string>& non_interactive_app_paths,
      const AppSuspensionMessage& message, platform::PathResolver& paths);
  virtual void memory_trim(MemoryTrimPageState& page, MemoryTrimSettings& section,
                           const MemoryTrimMessage& message, platform::PathResolver& paths);
  virtual void timer_resolution(TimerResolutionPageState& page, TimerResolutionSettings& section,
                                const TimerResolutionStatus& status,
                                const TimerResolutionMessage& message,
                                platform::PathResolver& paths);
  virtual void win32_priority_separation(Win32PrioritySeparationPageState& page,
                                         const Win32PrioritySeparationMessage& message);
  virtual void load_win32_priority_separation(Win32PrioritySeparationPageState& page);
  // Counts its own draft edit through the store.
  virtual void plan_tuning(SettingsStore& store, const PlanTuningMessage& message,
                           PlanTuningState& page, const std::vector<PowerPlanInfo>& plans);
  virtual void select_tuning_target_plan(PlanTuningState& page,
                                         const std::vector<PowerPlanInfo>& plans);
  // Writes pending tuning to the target plan; false with the page's status set on failure.
  virtual bool apply_processor_tuning(PlanTuningState& page);
  virtual void load_processor_tuning_values(PlanTuningState& page);
  virtual void power_rules(PowerRulesPageState& page, bool by_cpu_load, Settings& settings,
                           const std::vector<PowerPlanInfo>& plans,
                           const PowerRulesMessage& message);
  virtual void priority_section(ui::PriorityPageState& pages, Settings& settings,
                                PriorityFeature feature, ui::PriorityPageMessage message,
                                platform::PathResolver& paths);
  virtual void background_efficiency(BackgroundEfficiencyPageState& page, Settings& settings,
                                     const BackgroundEfficiencyMessage& message,
                                     platform::PathResolver& paths);
  // Counts its own draft edit through the store.
  virtual void cpu_allocation(SettingsStore& store, const CpuAllocationMessage& message, bool hard,
                              CpuAllocationPageState& soft_page,
                              CpuAllocationPageState& hard_page,
                              std::span<const LogicalProcessor> processors,
                              platform::PathResolver& paths);
  // Counts its own draft edit through the store.
  virtual void adaptive_engine(SettingsStore& store, const AdaptiveEngineMessage& message,
                               AdaptiveEnginePageState& page, platform::PathResolver& paths);
  virtual void cpu_limiter(CpuLimiterPageState& page, CpuLimiterSettings& section,
                           const CpuLimiterMessage& message, platform::PathResolver& paths);
  virtual void app_power_rules(AppPowerRulesPage& page, bool by_running_app, Settings& settings,
                               const std::vector<PowerPlanInfo>& plans,
                               const AppPowerRulesMessage& message, platform::PathResolver& paths);
  // The page's jobs, over its own message; the shell maps them into the ProcessList variant.
  // Only the details panel's messages edit the store's edited profile.
  virtual toolkit::Task process_list(ProcessListState& page, ProcessListMessage message,
                                     SettingsStore& settings, ProcessCommandQueue& runtime,
                                     const ProcessListServices& services);
};

}  // namespace quellmark
