#pragma once

// What the Adaptive Engine page's update and views share: the numeric rows, the processor masks,
// the custom-rule check and the preset options with their recognition.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/path_resolver.h"
#include "settings/settings.h"
#include "ui/pages/adaptive_engine/state.h"

namespace quellmark::adaptive_page {

// A numeric row and the unit shown beside its label: a translation key, "%", or none.
struct StepperRow {
  NumberField field;
  std::string_view unit_key;
};

inline constexpr std::string_view kPercent = "%";

// The seventeen numeric rows, by the tab that shows them.
extern const StepperRow kCoreParkingMin;
extern const StepperRow kProcessorMin;
extern const StepperRow kProcessorMax;
extern const StepperRow kBaseBoostPolicy;
extern const StepperRow kBackgroundPressureAcPolicy;
extern const StepperRow kBackgroundPressureBatteryPolicy;
extern const StepperRow kFocusAndLaunchAcPolicy;
extern const StepperRow kFocusAndLaunchBatteryPolicy;
extern const StepperRow kBackgroundAppCpuThreshold;
extern const StepperRow kMaximumRestrainedApps;
extern const StepperRow kReactionTime;
extern const StepperRow kForegroundOrSystemCpuThreshold;
extern const StepperRow kCpuRestraintTime;
extern const StepperRow kCpuRecoveryThreshold;
extern const StepperRow kCpuRecoveryTime;
extern const StepperRow kProcessorLimit;
extern const StepperRow kForegroundZoneShare;

// The seven rows of shared detection and timing, top to bottom.
std::span<const StepperRow* const> shared_detection_rows();

// Bit i stands for logical processor i; entries from 64 on have no bit.
std::uint64_t processor_mask(std::span<const std::uint8_t> processors);
// The set bits in ascending order.
std::vector<std::uint8_t> processors_of_mask(std::uint64_t mask);

// Whether the view of `context` over `settings` builds a processor picker: the CPU Behaviour tab,
// editable, with either section's selection on custom.
bool builds_processor_picker(const AdaptiveEnginePageState& page, const Settings& settings,
                             std::size_t context);

// Whether `text` may become a custom rule: an absolute path, not listed yet, and not one of the
// names the Adaptive Engine never touches.
bool can_add_custom_rule(platform::PathResolver& paths, std::string_view text,
                         const std::vector<ProcessExclusionRule>& rules);

std::string builtin_preset_label(std::uint64_t preset);
// The four built-in presets, then the custom presets by name.
std::vector<PresetChoice> preset_options(const Settings& settings);
// The option the selector shows for `settings`: the remembered choice while it still matches,
// else the first option that matches; none when no option does.
std::optional<PresetChoice> recognise_preset(const Settings& settings,
                                             const std::optional<PresetChoice>& remembered);

}  // namespace quellmark::adaptive_page
