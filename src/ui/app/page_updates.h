#pragma once

// Where the router hands each page its messages: every page's update, with what it edits, behind
// one interface so tests can stand in for the pages. Each answers with what the shell must do.

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "recovery/power_plans.h"
#include "runtime/automation_runtime.h"
#include "runtime/runtime_status.h"
#include "settings/settings.h"
#include "settings/settings_store.h"
#include "ui/app/page_states.h"
#include "ui/page.h"
#include "ui/page_outcome.h"

namespace quellmark {

class PageUpdates {
 public:
  virtual ~PageUpdates() = default;

  virtual PageOutcome app_suspension(AppSuspensionPageState& page, SettingsStore& store,
                                     const AppSuspensionStatus& status,
                                     const std::vector<std::string>& non_interactive_app_paths,
                                     const AppSuspensionMessage& message,
                                     platform::PathResolver& paths);
  virtual PageOutcome memory_trim(MemoryTrimPageState& page, SettingsStore& store,
                                  const MemoryTrimMessage& message, platform::PathResolver& paths);
  virtual PageOutcome timer_resolution(TimerResolutionPageState& page, SettingsStore& store,
                                       const TimerResolutionStatus& status,
                                       const TimerResolutionMessage& message,
                                       platform::PathResolver& paths);
  virtual PageOutcome win32_priority_separation(Win32PrioritySeparationPageState& page,
                                                const Win32PrioritySeparationMessage& message);
  virtual void load_win32_priority_separation(Win32PrioritySeparationPageState& page);
  // Counts its own draft edit through the store.
  virtual PageOutcome plan_tuning(SettingsStore& store,
                                  const AdvancedPowerPlanTuningMessage& message,
                                  AdvancedPowerPlanTuningPageState& page,
                                  const std::vector<PowerPlanInfo>& plans);
  virtual void select_tuning_target_plan(AdvancedPowerPlanTuningPageState& page,
                                         const std::vector<PowerPlanInfo>& plans);
  // Writes pending tuning to the target plan; false with the page's status set on failure.
  virtual bool apply_processor_tuning(AdvancedPowerPlanTuningPageState& page);
  virtual void load_processor_tuning_values(AdvancedPowerPlanTuningPageState& page);
  virtual PageOutcome power_rules(PowerRulesPageState& page, bool by_cpu_load, SettingsStore& store,
                                  const std::vector<PowerPlanInfo>& plans,
                                  const PowerRulesMessage& message);
  virtual PageOutcome priority_section(ui::PriorityPageState& pages, SettingsStore& store,
                                       PriorityFeature feature, ui::PriorityPageMessage message,
                                       platform::PathResolver& paths);
  virtual PageOutcome background_efficiency(BackgroundEfficiencyPageState& page,
                                            SettingsStore& store,
                                            const BackgroundEfficiencyMessage& message,
                                            platform::PathResolver& paths);
  // Counts its own draft edit through the store.
  virtual PageOutcome cpu_allocation(SettingsStore& store, const CpuAllocationMessage& message,
                                     bool hard, CpuAllocationPageState& soft_page,
                                     CpuAllocationPageState& hard_page,
                                     std::span<const LogicalProcessor> processors,
                                     platform::PathResolver& paths);
  // Counts its own draft edit through the store.
  virtual PageOutcome adaptive_engine(SettingsStore& store, const AdaptiveEngineMessage& message,
                                      AdaptiveEnginePageState& page, platform::PathResolver& paths);
  virtual PageOutcome cpu_limiter(CpuLimiterPageState& page, SettingsStore& store,
                                  const CpuLimiterMessage& message, platform::PathResolver& paths);
  virtual PageOutcome app_power_rules(ProcessPowerPlansPageState& page, bool by_running_app,
                                      SettingsStore& store, const std::vector<PowerPlanInfo>& plans,
                                      const ProcessPowerPlansMessage& message,
                                      platform::PathResolver& paths);
  // The page's jobs, over its own message. Only the details panel's messages edit the store's
  // edited profile.
  virtual PageOutcome process_list(ProcessListPageState& page, ProcessListMessage message,
                                   SettingsStore& settings, ProcessCommandQueue& runtime,
                                   const ProcessListServices& services);
};

}  // namespace quellmark
