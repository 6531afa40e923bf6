#pragma once

// The message of the process details panel's Rulesets tab, which edits the rules of the settings
// being edited for the selected executable. The panel's own code lives in
// src/ui/pages/process_details/.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "observation/settings_candidates.h"
#include "settings/enums.h"
#include "ui/widgets/priority_choice.h"

namespace quellmark {

struct ProcessDetailsMessage {
  // The shell loads the power plan list itself; the panel's update never sees this one.
  struct LoadPowerPlans {};
  struct SetPriority {
    ui::WindowScope scope = ui::WindowScope::Foreground;
    PriorityFeature feature = PriorityFeature::process_priority;
    ui::PriorityChoice choice;
  };
  struct ResetPriorityRules {
    PriorityFeature feature = PriorityFeature::process_priority;
  };
  struct SetAdaptiveEngineIncluded {
    bool included = true;
  };
  struct SetBackgroundEfficiencyIncluded {
    bool included = true;
  };
  struct SetAppPowerPlan {
    std::optional<std::string> plan_guid;
    bool by_foreground = true;
  };
  // `soft`: CPU Sets (Soft); otherwise Processor Affinity (Hard).
  struct SetCpuAllocationOn {
    bool soft = true;
    bool on = false;
  };
  struct SetCpuAllocationMask {
    std::uint64_t mask = 0;
    ui::WindowScope scope = ui::WindowScope::Foreground;
    bool soft = true;
  };
  struct SetCpuLimiterOn {
    bool on = false;
  };
  struct SetCpuLimiterMode {
    ui::WindowScope scope = ui::WindowScope::Foreground;
    TriState mode = TriState::Default;
  };
  struct SetCpuLimiterPercent {
    ui::WindowScope scope = ui::WindowScope::Foreground;
    std::uint8_t percent = 0;
  };

  using Value =
      std::variant<LoadPowerPlans, SetPriority, ResetPriorityRules, SetAdaptiveEngineIncluded,
                   SetBackgroundEfficiencyIncluded, SetAppPowerPlan, SetCpuAllocationOn,
                   SetCpuAllocationMask, SetCpuLimiterOn, SetCpuLimiterMode, SetCpuLimiterPercent>;
  Value value;
};

}  // namespace quellmark
