/*
 * Holds the data and rules that the Adaptive Engine page's views share, apart from any drawing.
 * Each numeric row ties a setter, a getter, a key and a range together, so that a number is
 * described in one place. Presets are identified by one number: 0 to 3 for the built-in ones and 4
 * upwards for the custom ones in their stored order. Recognition works backwards from the
 * settings, by applying each preset to a scratch copy and comparing the outcome.
 */
#include "ui/pages/adaptive_engine/model.h"

#include "adaptive/adaptive_presets.h"
#include "observation/rule_candidates.h"
#include "observation/settings_candidates.h"
#include "settings/field_setters.h"
#include "settings/settings_compare.h"
#include "ui/strings/strings.h"
#include "ui/widgets/blocks.h"

namespace quellmark::adaptive_page {

namespace {

// Takes the unit before the getter, though the unit lies outside the `NumberField` and the getter
// is its last member.
constexpr StepperRow row(NumberSetter setter, std::string_view key, std::string_view label_key,
                         std::uint64_t min, std::uint64_t max, std::string_view unit_key,
                         NumberGetter stored) {
  return StepperRow{NumberField{setter, key, label_key, min, max, stored}, unit_key};
}

using S = const Settings&;
using N = std::uint64_t;
// These accessors keep the row getters short. `recognise_preset` has locals named `base` and
// `process` that hide two of them there.
const ProcessorPowerValues& base(S s) { return s.adaptive_engine.base_processor_policy; }
const AdaptiveEngineSettings& engine(S s) { return s.adaptive_engine; }
const AdaptiveEngineProcessSettings& process(S s) { return s.adaptive_engine_process; }

}  // namespace

// In each row the first string is the key that identifies the number and the second is only its
// label. Keys must differ between rows, because `number_draft_field` derives the draft's id from
// them.
const StepperRow kCoreParkingMin =
    row(set_base_core_parking_min, "adaptive_engine.base_processor_policy.core_parking_min",
        "processor_power.core_parking_min", 0, 100, kPercent,
        [](S s) -> N { return base(s).core_parking_min; });
const StepperRow kProcessorMin =
    row(set_base_performance_min, "adaptive_engine.base_processor_policy.performance_min",
        "processor_power.processor_min", 0, 100, kPercent,
        [](S s) -> N { return base(s).performance_min; });
const StepperRow kProcessorMax =
    row(set_base_performance_max, "adaptive_engine.base_processor_policy.performance_max",
        "processor_power.processor_max", 0, 100, kPercent,
        [](S s) -> N { return base(s).performance_max; });
const StepperRow kBaseBoostPolicy =
    row(set_base_boost_policy, "adaptive_engine.base_processor_policy.boost_policy",
        "processor_power.boost_policy", 0, 100, kPercent,
        [](S s) -> N { return base(s).boost_policy; });
// Shares its label key with `kFocusAndLaunchAcPolicy`; only the setting key tells the two numbers
// apart. The battery rows are paired in the same way.
const StepperRow kBackgroundPressureAcPolicy =
    row(set_background_pressure_ac_policy, "adaptive_engine.background_pressure_profile.ac_policy",
        "adaptive_engine.ac_boost_policy", 0, 100, kPercent,
        [](S s) -> N { return engine(s).background_pressure_profile.ac_policy; });
const StepperRow kBackgroundPressureBatteryPolicy =
    row(set_background_pressure_battery_policy,
        "adaptive_engine.background_pressure_profile.battery_policy",
        "adaptive_engine.battery_boost_policy", 0, 100, kPercent,
        [](S s) -> N { return engine(s).background_pressure_profile.battery_policy; });
const StepperRow kFocusAndLaunchAcPolicy =
    row(set_focus_and_launch_ac_policy, "adaptive_engine.focus_and_launch_profile.ac_policy",
        "adaptive_engine.ac_boost_policy", 0, 100, kPercent,
        [](S s) -> N { return engine(s).focus_and_launch_profile.ac_policy; });
const StepperRow kFocusAndLaunchBatteryPolicy = row(
    set_focus_and_launch_battery_policy, "adaptive_engine.focus_and_launch_profile.battery_policy",
    "adaptive_engine.battery_boost_policy", 0, 100, kPercent,
    [](S s) -> N { return engine(s).focus_and_launch_profile.battery_policy; });
const StepperRow kBackgroundAppCpuThreshold =
    row(set_adaptive_background_app_cpu_threshold_percent,
        "adaptive_engine_process.background_app_cpu_threshold_percent",
        "adaptive_engine_process.background_app_cpu_threshold", 1, 100, kPercent,
        [](S s) -> N { return process(s).background_app_cpu_threshold_percent; });
// A plain count, so the unit is empty.
const StepperRow kMaximumRestrainedApps =
    row(set_adaptive_maximum_restrained_apps, "adaptive_engine_process.maximum_restrained_apps",
        "adaptive_engine_process.maximum_restrained_apps", 1, 64, {},
        [](S s) -> N { return process(s).maximum_restrained_apps; });
// Held in milliseconds, so the range runs from a quarter of a second to five seconds.
const StepperRow kReactionTime =
    row(set_adaptive_reaction_time_ms, "adaptive_engine_process.reaction_time_ms",
        "adaptive_engine_process.reaction_time", 250, 5000, ui::kUnitMilliseconds,
        [](S s) -> N { return process(s).reaction_time_ms; });
const StepperRow kForegroundOrSystemCpuThreshold =
    row(set_adaptive_foreground_or_system_cpu_threshold_percent,
        "adaptive_engine_process.foreground_or_system_cpu_threshold_percent",
        "adaptive_engine_process.foreground_or_system_cpu_threshold", 1, 100, kPercent,
        [](S s) -> N { return process(s).foreground_or_system_cpu_threshold_percent; });
const StepperRow kCpuRestraintTime = row(
    set_adaptive_cpu_restraint_time_seconds, "adaptive_engine_process.cpu_restraint_time_seconds",
    "adaptive_engine_process.cpu_restraint_time", 1, 3600, ui::kUnitSeconds,
    [](S s) -> N { return process(s).cpu_restraint_time_seconds; });
const StepperRow kCpuRecoveryThreshold =
    row(set_adaptive_cpu_recovery_threshold_percent,
        "adaptive_engine_process.cpu_recovery_threshold_percent",
        "adaptive_engine_process.cpu_recovery_threshold", 1, 100, kPercent,
        [](S s) -> N { return process(s).cpu_recovery_threshold_percent; });
const StepperRow kCpuRecoveryTime =
    row(set_adaptive_cpu_recovery_time_seconds, "adaptive_engine_process.cpu_recovery_time_seconds",
        "adaptive_engine_process.cpu_recovery_time", 1, 3600, ui::kUnitSeconds,
        [](S s) -> N { return process(s).cpu_recovery_time_seconds; });
const StepperRow kProcessorLimit =
    row(set_adaptive_processor_limit_percent, "adaptive_engine_process.processor_limit_percent",
        "adaptive_engine_process.processor_limit", 1, 100, kPercent,
        [](S s) -> N { return process(s).processor_limit_percent; });
// Stops at 99 where the other percentages reach 100, so with the lower bound of 1 the foreground
// share can be neither nothing nor the whole.
const StepperRow kForegroundZoneShare = row(
    set_zone_foreground_share_percent,
    "adaptive_engine_process.dynamic_resource_zone_settings.foreground_share_percent",
    "adaptive_engine_process.foreground_zone_share", 1, 99, kPercent,
    [](S s) -> N { return process(s).dynamic_resource_zone_settings.foreground_share_percent; });

// The array is static because the returned span only points to it; a local array would be gone
// when the caller reads it. It holds pointers, so the rows themselves are not copied.
std::span<const StepperRow* const> shared_detection_rows() {
  static const StepperRow* const rows[] = {
      &kBackgroundAppCpuThreshold, &kMaximumRestrainedApps,  &kReactionTime,
      &kForegroundOrSystemCpuThreshold, &kCpuRestraintTime, &kCpuRecoveryThreshold,
      &kCpuRecoveryTime};
  return rows;
}

std::uint64_t processor_mask(std::span<const std::uint8_t> processors) {
  std::uint64_t mask = 0;
  for (std::uint8_t index : processors) {
    // Shifting a 64-bit value by 64 or more is undefined, so larger indexes are skipped. Repeated
    // indexes set the same bit again: 0, 2, 2 and 70 give the mask 5.
    if (index < 64) mask |= std::uint64_t{1} << index;
  }
  return mask;
}

// Undoes `processor_mask`: 5 gives 0 and 2. Passing a list through both functions therefore sorts
// it, removes duplicates and drops indexes from 64 on.
std::vector<std::uint8_t> processors_of_mask(std::uint64_t mask) {
  std::vector<std::uint8_t> out;
  for (std::uint8_t i = 0; i < 64; ++i) {
    if ((mask >> i) & 1) out.push_back(i);
  }
  return out;
}

// Reads the `settings` it is given and does not switch to the editor's copy itself, so for the
// editor context the caller must pass the settings that the editor shows.
bool builds_processor_picker(const AdaptiveEnginePageState& page, const Settings& settings,
                             std::size_t context) {
  const std::uint8_t tab = page.selected_tab[context];
  // Must agree with the tab switch in `adaptive_engine_page_view`, whose default case draws CPU
  // Behaviour.
  if (tab == 1 || tab == 2 || tab == 3) return false;  // any other byte draws CPU Behaviour
  if (context == kEditorContext && page.editor_read_only) return false;
  const AdaptiveEngineProcessSettings& s = settings.adaptive_engine_process;
  return s.background_processor_selection == ProcessorSelection::Custom ||
         s.dynamic_resource_zone_settings.background_processor_selection ==
             ProcessorSelection::Custom;
}

bool can_add_custom_rule(platform::PathResolver& paths, std::string_view text,
                         const std::vector<ProcessExclusionRule>& rules) {
  return can_add_adaptive_engine_rule(paths, text, rule_paths(rules));
}

std::string builtin_preset_label(std::uint64_t preset) {
  // The range is checked before the cast, so a number above 3 is labelled as PowerSave instead of
  // becoming an enum value with no name.
  const auto which = preset <= 3 ? static_cast<BuiltinAdaptivePreset>(preset)
                                 : BuiltinAdaptivePreset::PowerSave;
  return translate_or_key(builtin_preset_label_key(which));
}

std::vector<PresetChoice> preset_options(const Settings& settings) {
  std::vector<PresetChoice> out;
  out.reserve(4 + settings.adaptive_engine_presets.size());
  for (std::uint64_t p = 0; p < 4; ++p) out.push_back(PresetChoice{builtin_preset_label(p), p});
  // A custom preset's number is its position plus 4, so the third one gets 6. Removing a preset
  // shifts the numbers of those after it. The same 4 is subtracted in `recognise_preset` and in
  // the page's preset selector, and all must change together.
  for (std::size_t j = 0; j < settings.adaptive_engine_presets.size(); ++j)
    out.push_back(PresetChoice{settings.adaptive_engine_presets[j].name, 4 + j});
  return out;
}

std::optional<PresetChoice> recognise_preset(const Settings& settings,
                                             const std::optional<PresetChoice>& remembered) {
  // Neither preset function carries the custom rules or exclusion lists, so the copy drops them
  // once and each option is tried on the two adaptive sections alone.
  Settings base = clone_settings(settings);
  // This and the clearing below touch only the clone; the caller's settings stay as they are.
  base.on_battery.reset();
  AdaptiveEngineProcessSettings& process = base.adaptive_engine_process;
  process.custom_rules.clear();
  process.io_priority.exclusions.clear();
  process.thread_priority.exclusions.clear();
  process.dynamic_priority_boost.exclusions.clear();
  process.gpu_priority.exclusions.clear();
  // Built with the same name argument as each candidate below, so the names of presets play no
  // part in the comparison.
  const AdaptiveEnginePreset current = preset_from_adaptive_settings(base, std::string());
  Settings scratch;
  auto matches = [&](std::uint64_t value) {
    // Both sections are restored before each try, or values left by the previous option would leak
    // into the next. What a preset does not set keeps its current value and so cannot cause a
    // mismatch.
    scratch.adaptive_engine = base.adaptive_engine;
    scratch.adaptive_engine_process = base.adaptive_engine_process;
    if (value < 4) {
      apply_builtin_adaptive_preset(scratch, static_cast<BuiltinAdaptivePreset>(value));
    } else {
      // The index is in range because `matches` is only called with values taken from
      // `preset_options`, built from the same settings.
      apply_adaptive_engine_preset(scratch, settings.adaptive_engine_presets[value - 4]);
    }
    return adaptive_engine_preset_eq(preset_from_adaptive_settings(scratch, std::string()),
                                     current);
  };
  const std::vector<PresetChoice> options = preset_options(settings);
  // The remembered choice is looked up among the present options, not applied directly, so one
  // whose preset is gone cannot index past the list. Trying it first settles ties: if custom
  // presets 4 and 5 hold equal values and 5 is remembered, 5 is returned, where the plain search
  // below would return 4.
  if (remembered) {
    for (const PresetChoice& option : options) {
      if (option == *remembered && matches(option.value)) return option;
    }
  }
  for (const PresetChoice& option : options) {
    if (matches(option.value)) return option;
  }
  return std::nullopt;
}

}  // namespace quellmark::adaptive_page

namespace quellmark {

// The suffix sets the draft's id apart from the setting's key: the reaction time becomes
// "adaptive_engine_process.reaction_time_ms.field", with limits 250 and 5000.
ui::DraftField number_draft_field(const NumberField& field) {
  return {std::string(field.key) + ".field", field.label_key, field.min, field.max};
}

}  // namespace quellmark
