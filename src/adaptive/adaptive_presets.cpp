/*
 * Writes adaptive engine presets into Settings and builds a preset back from them. The built-in
 * presets come from a constant table of the values that differ, combined with values fixed in
 * apply_builtin_adaptive_preset. Stored presets replace the whole process section, but the user's
 * exclusions and custom rules are lifted out first and put back afterwards;
 * preset_from_adaptive_settings leaves those lists empty in what it creates. The built-in path
 * instead clears the exclusion lists. Two further functions map enum values to label keys.
 */
#include "adaptive/adaptive_presets.h"

#include <algorithm>
#include <array>

#include "recovery/power_plans.h"

namespace quellmark {

namespace {

// The values in which the four built-in presets differ; everything else they write is the same
// for all four (see apply_builtin_adaptive_preset).
struct BuiltinColumn {
  // Copied into the engine settings as it stands, without normalized_processor_power_values, so
  // the table must hold values that are already valid.
  ProcessorPowerValues base;
  PriorityClass visible_window_priority;
  PriorityClass background_priority;
  // The levels that follow an enabled flag are written even when the flag is false. PowerSave has
  // I/O priority off but still sets its background level to Low, so switching the section on later
  // finds a full set of levels.
  bool io_enabled;
  IoPriorityLevel io_foreground, io_visible_window, io_background;
  bool thread_enabled;
  ThreadPriorityLevel thread_foreground, thread_visible_window, thread_background;
  bool dynamic_boost_enabled;
  bool gpu_enabled;
  PriorityClass gpu_foreground, gpu_visible_window, gpu_background;
  bool memory_enabled;
  MemoryPriorityLevel memory_focus, memory_visible_window, memory_background;
  bool zones_enabled;
  std::uint8_t processor_limit_percent;
  std::uint8_t foreground_or_system_threshold;
  std::uint8_t background_app_threshold;
  // In each column this is half of background_app_threshold: 5 of 10, 4 of 8, 2 of 4. Keep it the
  // lower of the two when tuning, so that the two thresholds leave a gap between them.
  std::uint8_t recovery_threshold;
  // In milliseconds, unlike the two durations after it, which are in seconds.
  std::uint64_t reaction_time_ms;
  std::uint64_t restraint_seconds;
  std::uint64_t recovery_seconds;
  std::uint8_t maximum_restrained_apps;
};

using P = PriorityClass;
using Io = IoPriorityLevel;
using T = ThreadPriorityLevel;
using M = MemoryPriorityLevel;
using B = BoostMode;

// Indexed by the numeric value of BuiltinAdaptivePreset, so the order of the columns must follow
// the enum. Designated initialisers have to keep the member order of BuiltinColumn, and a member
// left out is silently zero or false, so a new member needs a value in all four columns. PowerSave
// and Balanced differ only in base, and Performance alone turns the zones on.
constexpr std::array<BuiltinColumn, 4> kBuiltinAdaptivePresets = {{
    // PowerSave
    {.base = {.core_parking_min = 0, .performance_min = 5, .performance_max = 45,
               .boost_policy = 0, .boost_mode = B::Disabled},
     .visible_window_priority = P::Normal,
     .background_priority = P::BelowNormal,
     .io_enabled = false,
     .io_foreground = Io::Normal,
     .io_visible_window = Io::Low,
     .io_background = Io::Low,
     .thread_enabled = false,
     .thread_foreground = T::Default,
     .thread_visible_window = T::Default,
     .thread_background = T::BelowNormal,
     .dynamic_boost_enabled = false,
     .gpu_enabled = false,
     .gpu_foreground = P::Default,
     .gpu_visible_window = P::Default,
     .gpu_background = P::BelowNormal,
     .memory_enabled = false,
     .memory_focus = M::Default,
     .memory_visible_window = M::Default,
     .memory_background = M::Low,
     .zones_enabled = false,
     .processor_limit_percent = 60,
     .foreground_or_system_threshold = 75,
     .background_app_threshold = 10,
     .recovery_threshold = 5,
     .reaction_time_ms = 1500,
     .restraint_seconds = 2,
     .recovery_seconds = 4,
     .maximum_restrained_apps = 4},
    // Balanced
    {.base = {.core_parking_min = 25, .performance_min = 5, .performance_max = 95,
               .boost_policy = 60, .boost_mode = B::EfficientEnabled},
     .visible_window_priority = P::Normal,
     .background_priority = P::BelowNormal,
     .io_enabled = false,
     .io_foreground = Io::Normal,
     .io_visible_window = Io::Low,
     .io_background = Io::Low,
     .thread_enabled = false,
     .thread_foreground = T::Default,
     .thread_visible_window = T::Default,
     .thread_background = T::BelowNormal,
     .dynamic_boost_enabled = false,
     .gpu_enabled = false,
     .gpu_foreground = P::Default,
     .gpu_visible_window = P::Default,
     .gpu_background = P::BelowNormal,
     .memory_enabled = false,
     .memory_focus = M::Default,
     .memory_visible_window = M::Default,
     .memory_background = M::Low,
     .zones_enabled = false,
     .processor_limit_percent = 60,
     .foreground_or_system_threshold = 75,
     .background_app_threshold = 10,
     .recovery_threshold = 5,
     .reaction_time_ms = 1500,
     .restraint_seconds = 2,
     .recovery_seconds = 4,
     .maximum_restrained_apps = 4},
    // Performance
    {.base = {.core_parking_min = 100, .performance_min = 25, .performance_max = 100,
               .boost_policy = 85, .boost_mode = B::EfficientAggressive},
     .visible_window_priority = P::Normal,
     .background_priority = P::BelowNormal,
     .io_enabled = true,
     .io_foreground = Io::Normal,
     .io_visible_window = Io::Low,
     .io_background = Io::VeryLow,
     .thread_enabled = true,
     .thread_foreground = T::Default,
     .thread_visible_window = T::Default,
     .thread_background = T::BelowNormal,
     .dynamic_boost_enabled = true,
     .gpu_enabled = true,
     .gpu_foreground = P::Default,
     .gpu_visible_window = P::Default,
     .gpu_background = P::BelowNormal,
     .memory_enabled = true,
     .memory_focus = M::Normal,
     .memory_visible_window = M::BelowNormal,
     .memory_background = M::VeryLow,
     .zones_enabled = true,
     .processor_limit_percent = 75,
     .foreground_or_system_threshold = 60,
     .background_app_threshold = 8,
     .recovery_threshold = 4,
     .reaction_time_ms = 750,
     .restraint_seconds = 3,
     .recovery_seconds = 5,
     .maximum_restrained_apps = 8},
    // Speed
    {.base = {.core_parking_min = 100, .performance_min = 25, .performance_max = 100,
               .boost_policy = 100, .boost_mode = B::Aggressive},
     .visible_window_priority = P::BelowNormal,
     .background_priority = P::Idle,
     .io_enabled = true,
     .io_foreground = Io::High,
     .io_visible_window = Io::Normal,
     .io_background = Io::VeryLow,
     .thread_enabled = true,
     .thread_foreground = T::Highest,
     .thread_visible_window = T::Normal,
     .thread_background = T::Idle,
     .dynamic_boost_enabled = true,
     .gpu_enabled = true,
     .gpu_foreground = P::High,
     .gpu_visible_window = P::Normal,
     .gpu_background = P::Idle,
     .memory_enabled = true,
     .memory_focus = M::Normal,
     .memory_visible_window = M::Medium,
     .memory_background = M::VeryLow,
     .zones_enabled = false,
     .processor_limit_percent = 75,
     .foreground_or_system_threshold = 35,
     .background_app_threshold = 4,
     .recovery_threshold = 2,
     .reaction_time_ms = 500,
     .restraint_seconds = 5,
     .recovery_seconds = 8,
     .maximum_restrained_apps = 12},
}};

// The detection and preserve flags every built-in preset turns on, in a section that has them.
template <class Section>
void detect_and_preserve(Section& section) {
  // Serves the I/O, thread and GPU sections, which share these member names. The memory priority
  // flags carry a prefix and sit directly in the process settings, so
  // apply_builtin_adaptive_preset sets them one by one.
  section.foreground_detection_enabled = true;
  section.visible_window_detection_enabled = true;
  section.preserve_foreground_priority = true;
  section.preserve_visible_window_priority = true;
  section.preserve_background_priority = true;
}

// Works on a copy and limits just the two policy numbers: 130 becomes 100, while 60 stays. They
// are unsigned, so there is no lower bound to check, and the remaining members pass through
// unchanged.
AdaptivePowerBoostValues clamped(AdaptivePowerBoostValues values) {
  values.ac_policy = std::min(values.ac_policy, 100u);
  values.battery_policy = std::min(values.battery_policy, 100u);
  return values;
}

// The lists a preset never carries: the user's own rules and exclusions.
struct OwnLists {
  // All five have the same type and take_own_lists fills them by position, so a changed order here
  // would compile and quietly swap the lists.
  std::vector<ProcessExclusionRule> io, thread, dynamic_boost, gpu, custom_rules;
};

// Moves the lists out, so the section must not be read for them until put_own_lists or an
// assignment has filled them again.
OwnLists take_own_lists(AdaptiveEngineProcessSettings& section) {
  return {std::move(section.io_priority.exclusions), std::move(section.thread_priority.exclusions),
          std::move(section.dynamic_priority_boost.exclusions),
          std::move(section.gpu_priority.exclusions), std::move(section.custom_rules)};
}

// Overwrites whatever lists the section holds. Passing an empty OwnLists therefore strips a
// section of its rules.
void put_own_lists(AdaptiveEngineProcessSettings& section, OwnLists lists) {
  section.io_priority.exclusions = std::move(lists.io);
  section.thread_priority.exclusions = std::move(lists.thread);
  section.dynamic_priority_boost.exclusions = std::move(lists.dynamic_boost);
  section.gpu_priority.exclusions = std::move(lists.gpu);
  section.custom_rules = std::move(lists.custom_rules);
}

}  // namespace

// Overwrites the fields named below and leaves the rest of Settings alone, custom_rules included.
// The result depends on the preset and not on the earlier values of those fields, so applying the
// same preset twice changes nothing more.
void apply_builtin_adaptive_preset(Settings& settings, BuiltinAdaptivePreset preset) {
  // The index is not range-checked, so preset must be one of the four enumerators.
  const BuiltinColumn& c = kBuiltinAdaptivePresets[static_cast<std::size_t>(preset)];

  AdaptiveEngineSettings& engine = settings.adaptive_engine;
  engine.processor_power_policy_enabled = true;
  engine.base_processor_policy = c.base;
  // Both profiles are filled by position, a policy number followed by its mode, twice over. They
  // are the same for all four presets and already within the limit of 100 that clamped enforces
  // elsewhere.
  engine.background_pressure_profile = {80, B::EfficientAggressive, 60, B::EfficientEnabled};
  engine.focus_and_launch_profile = {100, B::Aggressive, 80, B::EfficientAggressive};

  AdaptiveEngineProcessSettings& s = settings.adaptive_engine_process;
  s.process_priority_enabled = true;
  s.process_priority_foreground_detection_enabled = true;
  s.process_priority_visible_window_detection_enabled = true;
  // The process priority section turns its preserve flags off, whereas the I/O, thread, GPU and
  // memory sections below turn theirs on. This is why detect_and_preserve does not fit here.
  s.process_priority_preserve_foreground = false;
  s.process_priority_preserve_visible_window = false;
  s.process_priority_preserve_background = false;
  s.background_efficiency_enabled = true;
  // Both overrides are on with their mode set to false, while the background mode is true, so the
  // focus process and visible windows get the opposite value to background processes.
  s.focus_process_background_efficiency_override_enabled = true;
  s.visible_window_background_efficiency_override_enabled = true;
  s.focus_process_background_efficiency_mode = false;
  s.visible_window_background_efficiency_mode = false;
  s.background_efficiency_mode = true;
  // Fixed at AboveNormal for each preset; the other two levels come from the table. In Speed that
  // gives AboveNormal, BelowNormal and Idle.
  s.focus_process_priority = P::AboveNormal;
  s.visible_window_priority = c.visible_window_priority;
  s.background_priority = c.background_priority;

  s.io_priority.enabled = c.io_enabled;
  detect_and_preserve(s.io_priority);
  s.io_priority.foreground_priority = c.io_foreground;
  s.io_priority.visible_window_priority = c.io_visible_window;
  s.io_priority.background_priority = c.io_background;
  // Unlike apply_adaptive_engine_preset, which restores the user's exclusions, this empties the
  // list, and the same happens for threads, dynamic boost and GPU below.
  s.io_priority.exclusions.clear();

  s.thread_priority.enabled = c.thread_enabled;
  detect_and_preserve(s.thread_priority);
  s.thread_priority.foreground_priority = c.thread_foreground;
  s.thread_priority.visible_window_priority = c.thread_visible_window;
  s.thread_priority.background_priority = c.thread_background;
  s.thread_priority.exclusions.clear();

  s.dynamic_priority_boost.enabled = c.dynamic_boost_enabled;
  // Only the detection flags are set by hand for this section; it gets no preserve flags here. The
  // three boost states are the same in each preset, which therefore differ only in whether the
  // section is enabled.
  s.dynamic_priority_boost.foreground_detection_enabled = true;
  s.dynamic_priority_boost.visible_window_detection_enabled = true;
  s.dynamic_priority_boost.foreground_boost = TriState::Enabled;
  s.dynamic_priority_boost.visible_window_boost = TriState::Default;
  s.dynamic_priority_boost.background_boost = TriState::Disabled;
  s.dynamic_priority_boost.exclusions.clear();

  s.gpu_priority.enabled = c.gpu_enabled;
  detect_and_preserve(s.gpu_priority);
  s.gpu_priority.foreground_priority = c.gpu_foreground;
  s.gpu_priority.visible_window_priority = c.gpu_visible_window;
  s.gpu_priority.background_priority = c.gpu_background;
  s.gpu_priority.exclusions.clear();

  s.memory_priority_enabled = c.memory_enabled;
  s.memory_priority_foreground_detection_enabled = true;
  s.memory_priority_visible_window_detection_enabled = true;
  s.memory_priority_preserve_foreground = true;
  s.memory_priority_preserve_visible_window = true;
  s.memory_priority_preserve_background = true;
  s.focus_process_memory_priority = c.memory_focus;
  s.visible_window_memory_priority = c.memory_visible_window;
  s.background_memory_priority = c.memory_background;

  s.limit_background_processors_enabled = true;
  s.dynamic_resource_zones_enabled = c.zones_enabled;
  // Written even when the zones are off, as they are in each preset but Performance, so settings
  // from an earlier configuration do not linger and take effect when the zones are switched on.
  s.dynamic_resource_zone_settings = {75, ProcessorSelection::LeastUsed, {}};
  s.background_processor_selection = ProcessorSelection::LeastUsed;
  s.processor_limit_percent = c.processor_limit_percent;
  s.foreground_or_system_cpu_threshold_percent = c.foreground_or_system_threshold;
  s.background_app_cpu_threshold_percent = c.background_app_threshold;
  s.cpu_recovery_threshold_percent = c.recovery_threshold;
  s.reaction_time_ms = c.reaction_time_ms;
  s.cpu_restraint_time_seconds = c.restraint_seconds;
  s.cpu_recovery_time_seconds = c.recovery_seconds;
  s.maximum_restrained_apps = c.maximum_restrained_apps;
}

// The values are normalised and clamped on the way in, so a stored preset with a policy of 130
// ends up in the settings as 100. Lists found in the preset's process section are discarded in
// favour of those already in settings.
void apply_adaptive_engine_preset(Settings& settings, const AdaptiveEnginePreset& preset) {
  AdaptiveEngineSettings& engine = settings.adaptive_engine;
  engine.processor_power_policy_enabled = preset.processor_power_policy_enabled;
  engine.base_processor_policy = normalized_processor_power_values(preset.base_processor_policy);
  engine.background_pressure_profile = clamped(preset.background_pressure_profile);
  engine.focus_and_launch_profile = clamped(preset.focus_and_launch_profile);

  // Must run before the assignment below, which replaces the whole section and would destroy the
  // user's lists.
  OwnLists own = take_own_lists(settings.adaptive_engine_process);
  settings.adaptive_engine_process = preset.adaptive_engine_process;
  put_own_lists(settings.adaptive_engine_process, std::move(own));
}

// The counterpart of apply_adaptive_engine_preset: the same values are copied the other way, with
// the same normalising, and settings stay unchanged.
AdaptiveEnginePreset preset_from_adaptive_settings(const Settings& settings, std::string name) {
  const AdaptiveEngineSettings& engine = settings.adaptive_engine;
  AdaptiveEnginePreset preset;
  preset.name = std::move(name);
  preset.processor_power_policy_enabled = engine.processor_power_policy_enabled;
  preset.base_processor_policy = normalized_processor_power_values(engine.base_processor_policy);
  preset.background_pressure_profile = clamped(engine.background_pressure_profile);
  preset.focus_and_launch_profile = clamped(engine.focus_and_launch_profile);
  preset.adaptive_engine_process = settings.adaptive_engine_process;
  // The section was copied whole, so the user's exclusions and custom rules came with it and are
  // removed from the copy here.
  put_own_lists(preset.adaptive_engine_process, OwnLists{});
  return preset;
}

// The returned view refers to a string literal and stays valid for the whole run. The switch has
// no default, so a compiler that checks enum switches can point out a new enumerator without a
// case.
std::string_view builtin_preset_label_key(BuiltinAdaptivePreset preset) {
  switch (preset) {
    case BuiltinAdaptivePreset::PowerSave:
      return "adaptive_engine.preset_power_save";
    case BuiltinAdaptivePreset::Balanced:
      return "adaptive_engine.preset_balanced";
    case BuiltinAdaptivePreset::Performance:
      return "adaptive_engine.preset_performance";
    case BuiltinAdaptivePreset::Speed:
      return "adaptive_engine.preset_speed";
  }
  // Reached only by a value outside the enumerators, such as one cast from a bad number; it is
  // labelled as Balanced.
  return "adaptive_engine.preset_balanced";
}

// The keys come from two groups: the three least-used choices have their own under
// adaptive_engine_process, and the others use cpu_allocation keys. A new enumerator needs a case
// here, or it would be shown as custom.
std::string_view processor_selection_label_key(ProcessorSelection selection) {
  switch (selection) {
    case ProcessorSelection::LeastUsed:
      return "adaptive_engine_process.processor_selection_least_used_all";
    case ProcessorSelection::LeastUsedPerformanceCores:
      return "adaptive_engine_process.processor_selection_least_used_p_cores";
    case ProcessorSelection::LeastUsedEfficiencyCores:
      return "adaptive_engine_process.processor_selection_least_used_e_cores";
    case ProcessorSelection::PerformanceCores:
      return "cpu_allocation.p_cores";
    case ProcessorSelection::EfficiencyCores:
      return "cpu_allocation.e_cores";
    case ProcessorSelection::AllCoresNoSmt:
      return "cpu_allocation.all_cores_no_smt";
    case ProcessorSelection::PerformanceCoresNoSmt:
      return "cpu_allocation.p_cores_no_smt";
    case ProcessorSelection::Custom:
      return "cpu_allocation.custom";
  }
  return "cpu_allocation.custom";
}

}  // namespace quellmark
