/*
 * Turns TOML text into a Settings value by walking field tables. Each record type has one
 * RecordSpec, built on first use, that lists its keys, a reader for each, and a function making
 * the starting value. deserialize looks up the table and runs it; nested records and lists come
 * back to deserialize through their field readers, down to the read_* functions for single values.
 * A ReadContext travels through the levels and counts nested battery profiles.
 * read_settings_document returns a structured error and parse_settings_toml a finished text, both
 * over the same parser and tables.
 */
#include "settings/settings_reader.h"

#include <string>
#include <utility>
#include <vector>

#include "settings/reader_document.h"
#include "settings/reader_records.h"
#include "settings/reader_values.h"
#include "settings/toml/reader.h"
#include "settings/validation.h"

namespace quellmark {

namespace {

using tomldoc::Value;

// One description per record; the value, table and array readers all come from it.
template <class R>
const RecordSpec<R>& record_spec();

// Records at the top level and nested ones both go through here. The signature is that of a field
// reader, so it can be named as the reader in a FIELD or as the element reader of read_list; that
// is how GeneralSettings reaches AccentSettings without code of its own.
template <class R>
ReadResult<R> deserialize(const Value& value, ReadContext& context) {
  return deserialize_record(record_spec<R>(), value, context);
}

// Reads a list whose elements are records, each through its own field table. The cap limits how
// many records one document may put in a list, and the word beside it names what is counted.
// read_presets differs only in these two.
template <class R>
ReadResult<std::vector<R>> read_records(const Value& value, ReadContext& context) {
  return read_list<R, deserialize<R>>(value, context, {kMaxListRecords, "records"});
}

template <class R>
ReadResult<std::vector<R>> read_presets(const Value& value, ReadContext& context) {
  return read_list<R, deserialize<R>>(value, context, {kMaxPresetRecords, "presets"});
}

// A list of plain numbers needs no record table, so read_u32 serves directly as the element
// reader. The wrapper function is needed because FIELD takes a reader with two parameters, and a
// macro argument would also split at the comma between the template arguments.
ReadResult<std::vector<std::uint32_t>> read_custom_color_list(const Value& value,
                                                              ReadContext& context) {
  return read_list<std::uint32_t, read_u32>(value, context, {kMaxCustomColors, "colours"});
}

// Indexes are held as std::uint8_t, so 255 is the highest that can be represented. Both
// specific_processors fields use this reader, the one in the zone block and the one in the process
// settings, and so share its cap.
ReadResult<std::vector<std::uint8_t>> read_processor_index_list(const Value& value,
                                                                ReadContext& context) {
  return read_list<std::uint8_t, read_u8>(value, context,
                                          {kMaxProcessorIndexEntries, "processor indexes"});
}

ReadResult<std::vector<Weekday>> read_weekday_list(const Value& value, ReadContext& context) {
  return read_list<Weekday, read_enum<Weekday>>(value, context, {kMaxDayEntries, "days"});
}

// Every record with a field table; settings_record_fields() lists them in this order.
#define QUELLMARK_SETTINGS_RECORDS(X)         \
  X(GeneralSettings)                          \
  X(AccentSettings)                           \
  X(AdvancedSettings)                         \
  X(AdaptiveEngineSettings)                   \
  X(ProcessorPowerValues)                     \
  X(AdaptivePowerBoostValues)                 \
  X(AdaptiveEnginePreset)                     \
  X(AdvancedPowerPlanTuningPreset)            \
  X(DynamicResourceZoneSettings)              \
  X(AdaptiveEngineProcessSettingsWire)        \
  X(ByActivitySettings)                       \
  X(InputDetectionSettings)                   \
  X(PowerPlanSettings)                        \
  X(ByForegroundSettings)                     \
  X(ByForegroundRule)                         \
  X(ByTimeSettings)                           \
  X(ByTimeRule)                               \
  X(ByCpuLoadSettings)                        \
  X(ByCpuLoadRule)                            \
  X(ByRunningAppSettings)                     \
  X(ByRunningAppRule)                         \
  X(ProcessPrioritySettings)                  \
  X(ThreadPrioritySettings)                   \
  X(IoPrioritySettings)                       \
  X(GpuPrioritySettings)                      \
  X(MemoryPrioritySettings)                   \
  X(DynamicPriorityBoostSettings)             \
  X(ProcessExclusionRule)                     \
  X(CpuLimiterSettings)                       \
  X(CpuLimiterRule)                           \
  X(AppSuspensionSettings)                    \
  X(AppSuspensionRule)                        \
  X(CpuAllocationSettings)                    \
  X(CpuAllocationRule)                        \
  X(CpuAllocationPreset)                      \
  X(BackgroundEfficiencySettings)             \
  X(BackgroundEfficiencyRule)                 \
  X(TimerResolutionSettings)                  \
  X(TimerResolutionRule)                      \
  X(MemoryTrimSettings)                       \
  X(Settings)

// Declares the specialisations before any table is defined. Tables refer to records further down
// (GeneralSettings names AccentSettings, which is defined after it), and a specialisation must be
// declared before the first use that would instantiate the general template. A type added to the
// list but given no table fails to build, since the general template has no body.
#define QUELLMARK_DECLARE_SPEC(T) \
  template <>                     \
  const RecordSpec<T>& record_spec<T>();
QUELLMARK_SETTINGS_RECORDS(QUELLMARK_DECLARE_SPEC)
#undef QUELLMARK_DECLARE_SPEC

// Reading defaults: most records take their model defaults; rules are enabled unless they
// say otherwise, and a few rule fields differ from the model.
template <class R>
R plain() {
  return R{};
}

template <class R>
R enabled_rule() {
  R rule;
  // This stands only when the key is absent, since a field that is present is stored over it. The
  // rule tables list `enabled` as defaulted, so a rule holding just its required keys comes out
  // switched on.
  rule.enabled = true;
  return rule;
}

// The starting values come from new_cpu_limiter_rule, so changing that function also changes what
// an absent key means in files already on disk. The same link exists between
// new_app_suspension_rule and the suspension rules.
CpuLimiterRule cpu_limiter_rule_defaults() { return new_cpu_limiter_rule(); }

AppSuspensionRule app_suspension_rule_defaults() { return new_app_suspension_rule(); }

// An absent rule mode is `disabled`, unlike the model's `default`.
BackgroundEfficiencyRule background_efficiency_rule_defaults() {
  BackgroundEfficiencyRule rule = enabled_rule<BackgroundEfficiencyRule>();
  rule.focus_efficiency_mode = TriState::Disabled;
  rule.visible_window_efficiency_mode = TriState::Disabled;
  rule.background_efficiency_mode = TriState::Disabled;
  return rule;
}

TimerResolutionRule timer_resolution_rule_defaults() {
  TimerResolutionRule rule = enabled_rule<TimerResolutionRule>();
  // The unit is 100 ns, so 10000 stands for 1,000,000 ns, or 1 ms. It applies only to a rule that
  // leaves the key out; the section's own desired_100ns starts from plain and takes the model's
  // default.
  rule.desired_100ns = 10000;
  return rule;
}

// The process settings are read in their document form, then checked and completed.
ReadResult<AdaptiveEngineProcessSettings> deserialize_adaptive_engine_process_settings_wire(
    const Value& value, ReadContext& context) {
  ReadResult<AdaptiveEngineProcessSettingsWire> wire =
      deserialize<AdaptiveEngineProcessSettingsWire>(value, context);
  // The error is moved on whole, so the position and key path it holds are kept.
  if (!wire) return Err<SettingsReadError>{std::move(wire).error()};
  Result<AdaptiveEngineProcessSettings> settings =
      adaptive_engine_process_settings_from_wire(std::move(*wire));
  // A failed conversion is passed on by its message alone, so unlike a syntax error this one is
  // created without a span.
  if (!settings) return read_error(settings.error().message);
  // `*settings` is not the name of a local variable, so the move has to be written out; without it
  // the rule list and nested sections would be copied.
  return std::move(*settings);
}

// Reads a nested profile with the same table as the document itself, so a profile is a complete
// Settings: it needs its own required sections, such as general and by_time, and an optional
// section it leaves out comes from default_settings(), not from the enclosing document. The path
// is recursive: deserialize_settings, the Settings table, then this function again for a profile
// inside the profile.
ReadResult<void> read_on_battery(const Value& value, Settings& settings, ReadContext& context) {
  // Each level costs stack; a crafted document must not be able to nest without end.
  if (context.battery_depth >= kMaxBatteryProfileDepth) {
    // The test comes before the count is raised. With a limit of 2 and a count from 0, the outer
    // profile is read at 0, the one inside it at 1, and a third level finds 2 and is refused.
    return read_error(battery_profile_depth_message());
  }
  ++context.battery_depth;
  ReadResult<Settings> profile = deserialize_settings(value, context);
  // Lowered before the result is examined, so a failed profile also leaves the count as it found
  // it. The count is therefore the current depth, not the number of profiles read.
  --context.battery_depth;
  if (!profile) return Err<SettingsReadError>{std::move(profile).error()};
  // Reached only after the whole profile was read, so a failure leaves on_battery untouched.
  settings.on_battery.emplace(std::move(*profile));
  return {};
}

// clang-format off
// A field named after its member, read by `reader` into it.
#define FIELD(member, reader, presence)                                    \
  FieldSpec<R> {                                                           \
    #member,                                                               \
    [](const Value& v, R& r, ReadContext& c) -> ReadResult<void> {         \
      return store(r.member, reader(v, c));                                \
    },                                                                     \
    Presence::presence                                                     \
  }

// A record's description: its fields in declaration order and its reading defaults.
#define RECORD(Record, is_closed, make_defaults, ...)                                \
  template <>                                                                      \
  const RecordSpec<Record>& record_spec<Record>() {                                \
    using R = Record;                                                              \
    static const FieldSpec<R> fields[] = {__VA_ARGS__};                            \
    static const RecordSpec<R> shape{kSettingsRecordName<R>, is_closed, fields,     \
                                    &make_defaults};                               \
    return shape;                                                                   \
  }
// clang-format on

#define OPEN false
// OPEN and CLOSED fill the is_closed slot of RECORD, where a bare false or true would be hard to
// read. The two tables written out by hand pass the literal instead: true for
// AdaptiveEngineProcessSettingsWire and false for Settings.
#define CLOSED true

// In a RECORD table the key is the member's own name, so renaming a member renames its key in the
// file. A required field must be in the document; a defaulted one keeps the value of the starting
// record. Here only enabled, startup_with_windows and check_interval_ms are required. Order
// matters as well, since a record can also be written as an array and is then matched by position:
// a field put in the middle would shift the meaning of the later ones.
RECORD(GeneralSettings, OPEN, plain<R>, FIELD(enabled, read_bool, required),
       FIELD(startup_with_windows, read_bool, required),
       FIELD(start_minimized, read_bool, defaulted), FIELD(hide_to_tray, read_bool, defaulted),
       FIELD(allow_cross_session_process_control, read_bool, defaulted),
       FIELD(check_for_updates, read_bool, defaulted),
       FIELD(update_channel, read_enum<UpdateChannel>, defaulted),
       FIELD(theme_mode, read_enum<ThemeMode>, defaulted),
       FIELD(accent, deserialize<AccentSettings>, defaulted),
       FIELD(language, read_enum<Language>, defaulted),
       FIELD(navigation_collapsed, read_bool, defaulted),
       FIELD(show_enabled_feature_counts_in_sidebar, read_bool, defaulted),
       FIELD(show_feature_status_on_cards, read_bool, defaulted),
       FIELD(animation_mode, read_enum<AnimationMode>, defaulted),
       FIELD(pause_power_plan_switching_while_plugged_in, read_bool, defaulted),
       FIELD(check_interval_ms, read_u64, required))

RECORD(AccentSettings, OPEN, plain<R>, FIELD(source, read_enum<AccentSource>, defaulted),
       FIELD(custom_color, read_u32, defaulted),
       FIELD(custom_colors, read_custom_color_list, defaulted))

RECORD(AdvancedSettings, OPEN, plain<R>,
       FIELD(action_log_mode, read_enum<ActionLogMode>, defaulted),
       FIELD(execution_failure_suppression_threshold, read_u8, defaulted),
       FIELD(expose_all_priority_values, read_bool, defaulted),
       FIELD(show_advanced_controls, read_bool, defaulted))

RECORD(AdaptiveEngineSettings, CLOSED, plain<R>, FIELD(enabled, read_bool, required),
       FIELD(processor_power_policy_enabled, read_bool, required),
       FIELD(base_processor_policy, deserialize<ProcessorPowerValues>, required),
       FIELD(background_pressure_profile, deserialize<AdaptivePowerBoostValues>, required),
       FIELD(focus_and_launch_profile, deserialize<AdaptivePowerBoostValues>, required))

RECORD(ProcessorPowerValues, OPEN, plain<R>, FIELD(core_parking_min, read_u32, required),
       FIELD(performance_min, read_u32, required), FIELD(performance_max, read_u32, required),
       FIELD(boost_policy, read_u32, required), FIELD(boost_mode, read_enum<BoostMode>, required))

RECORD(AdaptivePowerBoostValues, OPEN, plain<R>, FIELD(ac_policy, read_u32, required),
       FIELD(ac_mode, read_enum<BoostMode>, required), FIELD(battery_policy, read_u32, required),
       FIELD(battery_mode, read_enum<BoostMode>, required))

RECORD(AdaptiveEnginePreset, CLOSED, plain<R>, FIELD(name, read_name, required),
       FIELD(processor_power_policy_enabled, read_bool, required),
       FIELD(base_processor_policy, deserialize<ProcessorPowerValues>, required),
       FIELD(background_pressure_profile, deserialize<AdaptivePowerBoostValues>, required),
       FIELD(focus_and_launch_profile, deserialize<AdaptivePowerBoostValues>, required),
       FIELD(adaptive_engine_process, deserialize_adaptive_engine_process_settings_wire, required))

RECORD(AdvancedPowerPlanTuningPreset, OPEN, plain<R>, FIELD(name, read_name, required),
       FIELD(values, deserialize<ProcessorPowerValues>, required))

RECORD(DynamicResourceZoneSettings, CLOSED, plain<R>,
       FIELD(foreground_share_percent, read_u8, required),
       FIELD(background_processor_selection, read_enum<ProcessorSelection>, required),
       FIELD(specific_processors, read_processor_index_list, required))

// The document form of `adaptive_engine_process`: the in-memory fields, but the zone block is
// optional. Field order is the array order.
#define WIRE(member, reader, presence) FIELD(fields.member, reader, presence)
template <>
const RecordSpec<AdaptiveEngineProcessSettingsWire>&
record_spec<AdaptiveEngineProcessSettingsWire>() {
  using R = AdaptiveEngineProcessSettingsWire;
  // WIRE reaches a member as `fields.name`, and FIELD turns that same expression into the key,
  // which gives `fields.reaction_time_ms`. The lambda cuts the front so that the document key is
  // `reaction_time_ms`. It changes its own copy of the FieldSpec and returns that into the table.
  auto key = [](FieldSpec<R> field) {
    // `fields.` is how the member is reached, not part of the key.
    constexpr std::string_view prefix = "fields.";
    // The key is a view of a string literal, so cutting it moves the view's start by 7 characters
    // without copying, and the literal lives as long as the program. A key without the prefix
    // passes through as it is.
    if (field.key.substr(0, prefix.size()) == prefix) field.key.remove_prefix(prefix.size());
    return field;
  };
  // The detection and preserve switches of process and memory priority are defaulted, as is the
  // zone block; the other keys must be present. dynamic_resource_zone_settings sits directly on
  // the wire type, not under `fields`, so it uses FIELD without WIRE or key.
  // adaptive_engine_process_settings_from_wire sees the filled record afterwards and can still
  // refuse it.
  static const FieldSpec<R> fields[] = {
      key(WIRE(process_priority_enabled, read_bool, required)),
      key(WIRE(process_priority_foreground_detection_enabled, read_bool, defaulted)),
      key(WIRE(process_priority_visible_window_detection_enabled, read_bool, defaulted)),
      key(WIRE(process_priority_preserve_foreground, read_bool, defaulted)),
      key(WIRE(process_priority_preserve_visible_window, read_bool, defaulted)),
      key(WIRE(process_priority_preserve_background, read_bool, defaulted)),
      key(WIRE(background_efficiency_enabled, read_bool, required)),
      key(WIRE(focus_process_background_efficiency_override_enabled, read_bool, required)),
      key(WIRE(visible_window_background_efficiency_override_enabled, read_bool, required)),
      key(WIRE(focus_process_background_efficiency_mode, read_bool, required)),
      key(WIRE(visible_window_background_efficiency_mode, read_bool, required)),
      key(WIRE(background_efficiency_mode, read_bool, required)),
      key(WIRE(focus_process_priority, read_enum<PriorityClass>, required)),
      key(WIRE(background_priority, read_enum<PriorityClass>, required)),
      key(WIRE(visible_window_priority, read_enum<PriorityClass>, required)),
      key(WIRE(io_priority, deserialize<IoPrioritySettings>, required)),
      key(WIRE(thread_priority, deserialize<ThreadPrioritySettings>, required)),
      key(WIRE(dynamic_priority_boost, deserialize<DynamicPriorityBoostSettings>, required)),
      key(WIRE(gpu_priority, deserialize<GpuPrioritySettings>, required)),
      key(WIRE(memory_priority_enabled, read_bool, required)),
      key(WIRE(memory_priority_foreground_detection_enabled, read_bool, defaulted)),
      key(WIRE(memory_priority_visible_window_detection_enabled, read_bool, defaulted)),
      key(WIRE(memory_priority_preserve_foreground, read_bool, defaulted)),
      key(WIRE(memory_priority_preserve_visible_window, read_bool, defaulted)),
      key(WIRE(memory_priority_preserve_background, read_bool, defaulted)),
      key(WIRE(focus_process_memory_priority, read_enum<MemoryPriorityLevel>, required)),
      key(WIRE(visible_window_memory_priority, read_enum<MemoryPriorityLevel>, required)),
      key(WIRE(background_memory_priority, read_enum<MemoryPriorityLevel>, required)),
      key(WIRE(cpu_pressure_restraint_enabled, read_bool, required)),
      key(WIRE(limit_background_processors_enabled, read_bool, required)),
      key(WIRE(dynamic_resource_zones_enabled, read_bool, required)),
      FIELD(dynamic_resource_zone_settings, deserialize<DynamicResourceZoneSettings>, defaulted),
      key(WIRE(cpu_allocation_method, read_enum<CpuAllocationMethod>, required)),
      key(WIRE(background_processor_selection, read_enum<ProcessorSelection>, required)),
      key(WIRE(processor_limit_percent, read_u8, required)),
      key(WIRE(specific_processors, read_processor_index_list, required)),
      key(WIRE(foreground_or_system_cpu_threshold_percent, read_u8, required)),
      key(WIRE(background_app_cpu_threshold_percent, read_u8, required)),
      key(WIRE(cpu_recovery_threshold_percent, read_u8, required)),
      key(WIRE(reaction_time_ms, read_u64, required)),
      key(WIRE(cpu_restraint_time_seconds, read_u64, required)),
      key(WIRE(cpu_recovery_time_seconds, read_u64, required)),
      key(WIRE(maximum_restrained_apps, read_u8, required)),
      key(WIRE(custom_rules, read_records<ProcessExclusionRule>, required)),
  };
  // This table is written out instead of using RECORD because the key lambda has to exist before
  // the array. The literal true is the closed flag. `shape` is static so that the returned
  // reference outlives the call.
  static const RecordSpec<R> shape{kSettingsRecordName<R>, true, fields, &plain<R>};
  return shape;
}
#undef WIRE

// A nested section has two sources of defaults. With input_detection left out, the whole value
// comes from the starting ByActivitySettings; with the table present but holding only `mouse`,
// keyboard and controller come from InputDetectionSettings{}. A model change that sets the two
// apart makes those documents read differently. In the section tables from here on that have an
// `enabled` key it is required, except in ByForegroundSettings.
RECORD(ByActivitySettings, OPEN, plain<R>, FIELD(enabled, read_bool, required),
       FIELD(idle_timeout_seconds, read_u64, required),
       FIELD(switch_to_performance_on_resume, read_bool, required),
       FIELD(input_detection, deserialize<InputDetectionSettings>, defaulted),
       FIELD(power_plans, deserialize<PowerPlanSettings>, defaulted))

RECORD(InputDetectionSettings, OPEN, plain<R>, FIELD(keyboard, read_bool, defaulted),
       FIELD(mouse, read_bool, defaulted), FIELD(controller, read_bool, defaulted))

// Both plans may be left out of a table, but the array form has no way to leave one out.
RECORD(PowerPlanSettings, OPEN, plain<R>, FIELD(power_save_guid, read_guid, required_in_array),
       FIELD(performance_guid, read_guid, required_in_array))

RECORD(ByForegroundSettings, OPEN, plain<R>, FIELD(enabled, read_bool, defaulted),
       FIELD(rules, read_records<ByForegroundRule>, defaulted))

RECORD(ByForegroundRule, OPEN, enabled_rule<R>, FIELD(enabled, read_bool, defaulted),
       FIELD(name, read_name, defaulted), FIELD(executable_path, read_path, defaulted),
       FIELD(power_plan_guid, read_guid, defaulted))

RECORD(ByTimeSettings, OPEN, plain<R>, FIELD(enabled, read_bool, required),
       FIELD(rules, read_records<ByTimeRule>, required))

RECORD(ByTimeRule, OPEN, enabled_rule<R>, FIELD(enabled, read_bool, defaulted),
       FIELD(name, read_name, required), FIELD(days, read_weekday_list, required),
       FIELD(start_time, read_time, required), FIELD(end_time, read_time, required),
       FIELD(power_plan_guid, read_guid, defaulted))

RECORD(ByCpuLoadSettings, OPEN, plain<R>, FIELD(enabled, read_bool, required),
       FIELD(rules, read_records<ByCpuLoadRule>, required))

RECORD(ByCpuLoadRule, OPEN, enabled_rule<R>, FIELD(enabled, read_bool, defaulted),
       FIELD(name, read_name, required),
       FIELD(comparison, read_enum<CpuLoadComparison>, required),
       FIELD(threshold_percent, read_u8, required),
       FIELD(upper_threshold_percent, read_u8, defaulted),
       FIELD(duration_seconds, read_u64, required), FIELD(power_plan_guid, read_guid, defaulted),
       FIELD(else_enabled, read_bool, defaulted),
       FIELD(else_power_plan_guid, read_guid, defaulted))

RECORD(ByRunningAppSettings, OPEN, plain<R>, FIELD(enabled, read_bool, required),
       FIELD(rules, read_records<ByRunningAppRule>, defaulted))

RECORD(ByRunningAppRule, OPEN, enabled_rule<R>, FIELD(enabled, read_bool, defaulted),
       FIELD(name, read_name, defaulted), FIELD(executable_path, read_path, required),
       FIELD(power_plan_guid, read_guid, defaulted))

// The five tiered priority sections differ only in their level kind and defaults.
#define PRIORITY_SECTION(Record, Level)                                 \
  RECORD(Record, OPEN, plain<R>, FIELD(enabled, read_bool, required),   \
         FIELD(foreground_detection_enabled, read_bool, defaulted),     \
         FIELD(foreground_priority, read_enum<Level>, defaulted),       \
         FIELD(visible_window_detection_enabled, read_bool, defaulted), \
         FIELD(visible_window_priority, read_enum<Level>, defaulted),   \
         FIELD(background_priority, read_enum<Level>, defaulted),       \
         FIELD(preserve_foreground_priority, read_bool, defaulted),     \
         FIELD(preserve_visible_window_priority, read_bool, defaulted), \
         FIELD(preserve_background_priority, read_bool, defaulted),     \
         FIELD(exclusions, read_records<ProcessExclusionRule>, defaulted))

PRIORITY_SECTION(ProcessPrioritySettings, PriorityClass)
PRIORITY_SECTION(ThreadPrioritySettings, ThreadPriorityLevel)
PRIORITY_SECTION(IoPrioritySettings, IoPriorityLevel)
PRIORITY_SECTION(GpuPrioritySettings, PriorityClass)
PRIORITY_SECTION(MemoryPrioritySettings, MemoryPriorityLevel)
#undef PRIORITY_SECTION

RECORD(DynamicPriorityBoostSettings, OPEN, plain<R>, FIELD(enabled, read_bool, required),
       FIELD(foreground_detection_enabled, read_bool, defaulted),
       FIELD(foreground_boost, read_enum<TriState>, defaulted),
       FIELD(visible_window_detection_enabled, read_bool, defaulted),
       FIELD(visible_window_boost, read_enum<TriState>, defaulted),
       FIELD(background_boost, read_enum<TriState>, defaulted),
       FIELD(exclusions, read_records<ProcessExclusionRule>, defaulted))

RECORD(ProcessExclusionRule, OPEN, enabled_rule<R>, FIELD(enabled, read_bool, defaulted),
       FIELD(executable_path, read_path, required),
       FIELD(process_foreground_priority, read_enum<PriorityClass>, defaulted),
       FIELD(process_visible_window_priority, read_enum<PriorityClass>, defaulted),
       FIELD(process_background_priority, read_enum<PriorityClass>, defaulted),
       FIELD(thread_foreground_priority, read_enum<ThreadPriorityLevel>, defaulted),
       FIELD(thread_visible_window_priority, read_enum<ThreadPriorityLevel>, defaulted),
       FIELD(thread_background_priority, read_enum<ThreadPriorityLevel>, defaulted),
       FIELD(dynamic_priority_boost_foreground, read_enum<TriState>, defaulted),
       FIELD(dynamic_priority_boost_visible_window, read_enum<TriState>, defaulted),
       FIELD(dynamic_priority_boost_background, read_enum<TriState>, defaulted),
       FIELD(io_foreground_priority, read_enum<IoPriorityLevel>, defaulted),
       FIELD(io_visible_window_priority, read_enum<IoPriorityLevel>, defaulted),
       FIELD(io_background_priority, read_enum<IoPriorityLevel>, defaulted),
       FIELD(gpu_foreground_priority, read_enum<PriorityClass>, defaulted),
       FIELD(gpu_visible_window_priority, read_enum<PriorityClass>, defaulted),
       FIELD(gpu_background_priority, read_enum<PriorityClass>, defaulted),
       FIELD(memory_foreground_priority, read_enum<MemoryPriorityLevel>, defaulted),
       FIELD(memory_visible_window_priority, read_enum<MemoryPriorityLevel>, defaulted),
       FIELD(memory_background_priority, read_enum<MemoryPriorityLevel>, defaulted))

RECORD(CpuLimiterSettings, OPEN, plain<R>, FIELD(enabled, read_bool, required),
       FIELD(focus_allowed_cpu_time_percent, read_u8, defaulted),
       FIELD(visible_window_allowed_cpu_time_percent, read_u8, defaulted),
       FIELD(background_allowed_cpu_time_percent, read_u8, defaulted),
       FIELD(rules, read_records<CpuLimiterRule>, defaulted))

RECORD(CpuLimiterRule, OPEN, cpu_limiter_rule_defaults, FIELD(enabled, read_bool, defaulted),
       FIELD(executable_path, read_path, required),
       FIELD(focus_mode, read_enum<TriState>, defaulted),
       FIELD(visible_window_mode, read_enum<TriState>, defaulted),
       FIELD(background_mode, read_enum<TriState>, defaulted),
       FIELD(focus_allowed_cpu_time_percent, read_u8, defaulted),
       FIELD(visible_window_allowed_cpu_time_percent, read_u8, defaulted),
       FIELD(background_allowed_cpu_time_percent, read_u8, defaulted))

RECORD(AppSuspensionSettings, OPEN, plain<R>, FIELD(enabled, read_bool, required),
       FIELD(background_delay_seconds, read_u64, required),
       FIELD(temporary_thaw_enabled, read_bool, defaulted),
       FIELD(temporary_thaw_interval_seconds, read_u64, defaulted),
       FIELD(temporary_thaw_duration_seconds, read_u64, defaulted),
       FIELD(network_wake_enabled, read_bool, defaulted),
       FIELD(network_wake_duration_seconds, read_u64, defaulted),
       FIELD(audio_wake_enabled, read_bool, defaulted),
       FIELD(audio_wake_duration_seconds, read_u64, defaulted),
       FIELD(suspendable_apps, read_records<AppSuspensionRule>, defaulted))

RECORD(AppSuspensionRule, OPEN, app_suspension_rule_defaults, FIELD(enabled, read_bool, defaulted),
       FIELD(executable_path, read_path, required),
       FIELD(network_wake_enabled, read_bool, defaulted),
       FIELD(audio_wake_enabled, read_bool, defaulted),
       FIELD(network_download_threshold_bytes, read_u64, defaulted),
       FIELD(network_download_threshold_unit, read_enum<NetworkThresholdUnit>, defaulted),
       FIELD(network_upload_threshold_bytes, read_u64, defaulted),
       FIELD(network_upload_threshold_unit, read_enum<NetworkThresholdUnit>, defaulted))

RECORD(CpuAllocationSettings, OPEN, plain<R>, FIELD(enabled, read_bool, required),
       FIELD(rules, read_records<CpuAllocationRule>, defaulted))

RECORD(CpuAllocationRule, OPEN, enabled_rule<R>, FIELD(enabled, read_bool, defaulted),
       FIELD(executable_path, read_path, required), FIELD(focus_core_mask, read_u64, required),
       FIELD(visible_window_core_mask, read_u64, required),
       FIELD(background_core_mask, read_u64, required))

RECORD(CpuAllocationPreset, OPEN, plain<R>, FIELD(name, read_name, required),
       FIELD(core_mask, read_u64, required))

RECORD(BackgroundEfficiencySettings, OPEN, plain<R>, FIELD(enabled, read_bool, required),
       FIELD(foreground_detection_enabled, read_bool, defaulted),
       FIELD(visible_window_detection_enabled, read_bool, defaulted),
       FIELD(foreground_efficiency_mode, read_bool, defaulted),
       FIELD(visible_window_efficiency_mode, read_bool, defaulted),
       FIELD(background_efficiency_mode, read_bool, defaulted),
       FIELD(aggressiveness, read_enum<EfficiencyAggressiveness>, defaulted),
       FIELD(custom_rules, read_records<BackgroundEfficiencyRule>, defaulted))

RECORD(BackgroundEfficiencyRule, OPEN, background_efficiency_rule_defaults,
       FIELD(enabled, read_bool, defaulted), FIELD(executable_path, read_path, required),
       FIELD(focus_efficiency_mode, read_enum<TriState>, defaulted),
       FIELD(visible_window_efficiency_mode, read_enum<TriState>, defaulted),
       FIELD(background_efficiency_mode, read_enum<TriState>, defaulted))

RECORD(TimerResolutionSettings, OPEN, plain<R>, FIELD(enabled, read_bool, required),
       FIELD(desired_100ns, read_u32, defaulted),
       FIELD(rules, read_records<TimerResolutionRule>, defaulted))

RECORD(TimerResolutionRule, OPEN, timer_resolution_rule_defaults,
       FIELD(enabled, read_bool, defaulted), FIELD(executable_path, read_path, required),
       FIELD(desired_100ns, read_u32, defaulted))

RECORD(MemoryTrimSettings, OPEN, plain<R>, FIELD(enabled, read_bool, required),
       FIELD(system_memory_load_threshold_percent, read_u8, defaulted),
       FIELD(process_working_set_threshold_mb, read_u64, defaulted),
       FIELD(process_idle_seconds, read_u64, defaulted),
       FIELD(exclusions, read_records<ProcessExclusionRule>, defaulted))

// Absent optional sections keep the values of default_settings().
template <>
const RecordSpec<Settings>& record_spec<Settings>() {
  using R = Settings;
  // A document must hold general, adaptive_engine, adaptive_engine_presets, by_activity,
  // by_foreground, by_time and adaptive_engine_process. An empty file is therefore a read error,
  // unlike a missing one, which load_settings_file turns into defaults. cpu_sets_soft and
  // processor_affinity_hard share one record type, so a change to the CpuAllocationSettings table
  // affects both. on_battery is a plain FieldSpec because read_on_battery fills the Settings
  // itself and keeps the depth count, where FIELD would store a returned value.
  static const FieldSpec<R> fields[] = {
      FIELD(general, deserialize<GeneralSettings>, required),
      FIELD(advanced, deserialize<AdvancedSettings>, defaulted),
      FIELD(adaptive_engine, deserialize<AdaptiveEngineSettings>, required),
      FIELD(adaptive_engine_presets, read_presets<AdaptiveEnginePreset>, required),
      FIELD(by_activity, deserialize<ByActivitySettings>, required),
      FIELD(by_foreground, deserialize<ByForegroundSettings>, required),
      FIELD(by_time, deserialize<ByTimeSettings>, required),
      FIELD(by_cpu_load, deserialize<ByCpuLoadSettings>, defaulted),
      FIELD(background_efficiency, deserialize<BackgroundEfficiencySettings>, defaulted),
      FIELD(app_suspension, deserialize<AppSuspensionSettings>, defaulted),
      FIELD(cpu_sets_soft, deserialize<CpuAllocationSettings>, defaulted),
      FIELD(processor_affinity_hard, deserialize<CpuAllocationSettings>, defaulted),
      FIELD(cpu_allocation_presets, read_presets<CpuAllocationPreset>, defaulted),
      FIELD(advanced_power_plan_tuning_presets, read_presets<AdvancedPowerPlanTuningPreset>,
            defaulted),
      FIELD(cpu_limiter, deserialize<CpuLimiterSettings>, defaulted),
      FIELD(by_running_app, deserialize<ByRunningAppSettings>, defaulted),
      FIELD(adaptive_engine_process, deserialize_adaptive_engine_process_settings_wire, required),
      FIELD(process_priority, deserialize<ProcessPrioritySettings>, defaulted),
      FIELD(thread_priority, deserialize<ThreadPrioritySettings>, defaulted),
      FIELD(dynamic_priority_boost, deserialize<DynamicPriorityBoostSettings>, defaulted),
      FIELD(io_priority, deserialize<IoPrioritySettings>, defaulted),
      FIELD(gpu_priority, deserialize<GpuPrioritySettings>, defaulted),
      FIELD(memory_priority, deserialize<MemoryPrioritySettings>, defaulted),
      FIELD(memory_trim, deserialize<MemoryTrimSettings>, defaulted),
      FIELD(timer_resolution, deserialize<TimerResolutionSettings>, defaulted),
      FieldSpec<R>{"on_battery", &read_on_battery, Presence::defaulted},
  };
  // The starting value is default_settings rather than plain<R>, so a missing optional section and
  // a missing file draw on the same source.
  static const RecordSpec<R> shape{kSettingsRecordName<R>, false, fields, &default_settings};
  return shape;
}

#undef OPEN
#undef CLOSED
#undef RECORD
#undef FIELD

// Takes a record's name and keys from the table the reader itself uses, so the listing cannot
// drift from it. The wire record shows its keys with the `fields.` prefix already removed.
template <class R>
SettingsRecordFields fields_of() {
  SettingsRecordFields listed{record_spec<R>().name, {}};
  for (const FieldSpec<R>& field : record_spec<R>().fields)
    listed.keys.push_back(field.key);
  return listed;
}

}  // namespace

// Builds a new vector on each call, one entry per type in QUELLMARK_SETTINGS_RECORDS, nested types
// included. A call also builds the field tables that no read has needed yet.
std::vector<SettingsRecordFields> settings_record_fields() {
#define QUELLMARK_RECORD_FIELDS(T) fields_of<T>(),
  return {QUELLMARK_SETTINGS_RECORDS(QUELLMARK_RECORD_FIELDS)};
#undef QUELLMARK_RECORD_FIELDS
}
#undef QUELLMARK_SETTINGS_RECORDS

std::string battery_profile_depth_message() {
  // The number comes from the constant, so the text follows a changed limit; a limit of 4 would
  // give "nested more than 4 levels deep".
  return "Battery profiles nested more than " + std::to_string(kMaxBatteryProfileDepth) +
         " levels deep cannot be read.";
}

// Gives read_on_battery above, and code outside the unnamed namespace, a way to the Settings
// table. A nested read must pass on the context it was given; with a new one the depth count would
// start again and the limit would not be reached.
ReadResult<Settings> deserialize_settings(const tomldoc::Value& value, ReadContext& context) {
  return deserialize<Settings>(value, context);
}

// Takes text without a path, for callers that want the error's message and span as data instead of
// a rendered report.
ReadResult<Settings> read_settings_document(std::string_view text) {
  Result<tomldoc::Value, tomldoc::ParseError> document = tomldoc::parse_document(text);
  if (!document) {
    const tomldoc::ParseError& error = document.error();
    return read_error(error.message, error.span);
  }
  // A new document gets a new context, so its battery depth does not depend on an earlier read.
  ReadContext context;
  return deserialize_settings(*document, context);
}

// `path` serves only to word the error; nothing is opened here. The file functions pass the text
// on unchanged, so it has to be complete when it leaves.
Result<Settings> parse_settings_toml(std::string_view path, std::string_view text) {
  const std::string prefix = "Failed to parse " + std::string(path) + ": ";
  Result<tomldoc::Value, tomldoc::ParseError> document = tomldoc::parse_document(text);
  // The parser supplies a finished report with its error, so that text is used as it stands.
  // Errors found later, by the field tables, have only a message, a span and a key path, and are
  // rendered below.
  if (!document) return fail(prefix + document.error().report);
  ReadContext context;
  ReadResult<Settings> settings = deserialize_settings(*document, context);
  if (!settings) {
    const SettingsReadError& error = settings.error();
    // Rendering needs the original text because the span only points into it, so `text` must be
    // the same text that was parsed.
    return fail(prefix +
                tomldoc::render_error_report(text, error.span, error.message, error.key_path));
  }
  // Moves the value out of the Result; a plain return would copy it, lists and battery profile
  // included.
  return std::move(*settings);
}

}  // namespace quellmark
