#pragma once

// What the tuning page's views share: the option types of its selects and the boost mode names.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "settings/enums.h"
#include "toolkit/widget.h"
#include "ui/pages/advanced_power_plan_tuning/state.h"
#include "ui/widgets/select.h"

namespace quellmark {

// An option of the target plan select.
struct TargetPlanChoice {
  std::string guid;
  std::string label;
  friend bool operator==(const TargetPlanChoice&, const TargetPlanChoice&) = default;
};

// The translated "processor_power.boost_" name of the mode.
std::string boost_mode_label(BoostMode mode);

using BoostModeChoice = ui::LabeledChoice<BoostMode>;
// The seven modes in their numeric order, each by its label.
std::vector<BoostModeChoice> boost_mode_choices();

// A preset as a select's option shows it: by its name (found by the select's lookup).
inline const std::string& select_label(const AdvancedPowerPlanTuningPreset& preset) {
  return preset.name;
}

// The label of a processor power row, as "processor_power." keys name them.
std::string_view processor_power_field_key(ProcessorPowerField field);
inline constexpr ProcessorPowerField kProcessorPowerFields[] = {
    ProcessorPowerField::CoreParkingMin, ProcessorPowerField::PerformanceMin,
    ProcessorPowerField::PerformanceMax, ProcessorPowerField::BoostPolicy};

// One side of the page: its header with the preset picker, and its rows while expanded.
toolkit::Element plan_tuning_side_section(bool battery,
                                          const AdvancedPowerPlanTuningPageState& page,
                                          std::span<const AdvancedPowerPlanTuningPreset> presets);

}  // namespace quellmark
