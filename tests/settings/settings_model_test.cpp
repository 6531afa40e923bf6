/*
 * Pins the settings model to literal values: the text names and codes of the enums, the option
 * lists behind the pickers, the defaults, and the names of some records. The expectations are
 * written out instead of being read from the tables under test, so a change there fails until the
 * literals here are changed as well. For enums, expect_names() takes one list in which the
 * position of a name is its code and runs each lookup from it. For defaults, ROW turns a field
 * path into a table row that a single loop compares. The tests share no state and touch no files.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "settings/enums.h"
#include "settings/settings.h"

namespace quellmark {
namespace {

// Checks enum E against its names, given in code order: the index of a name is the code it must
// have. For TriState, "disabled" at index 2 means code 2, and code 3 must not exist. Swapping two
// enumerators therefore fails even when the names stay the same. E cannot be deduced from the
// argument, so callers have to name it.
template <class E>
void expect_names(const std::vector<std::string>& names) {
  const auto& variants = EnumTable<E>::variants;
  // Must hold before the loop indexes variants by position. A fatal assertion returns from this
  // helper only, which is why the helper returns void, and the caller goes on with the next enum.
  // It also makes a newly added variant fail until its name is listed.
  ASSERT_EQ(variants.size(), names.size());
  for (std::size_t code = 0; code < names.size(); ++code) {
    // The helper serves many enums, so the trace tells which name was being checked when a lookup
    // failed.
    SCOPED_TRACE(names[code]);
    // The cast presumes that the enumerators are numbered from 0 without gaps; the check of the
    // table entry below confirms it for each position.
    const E value = static_cast<E>(code);
    EXPECT_EQ(enum_code(variants[code].value), code);
    // Goes from value to name and, in the next check, from the same name back to the value.
    // Together they show that no two variants share a name, since a shared one could lead back to
    // only one of them.
    EXPECT_EQ(enum_name(value), names[code]);
    EXPECT_EQ(enum_from_name<E>(names[code]), value);
    EXPECT_EQ(enum_from_code<E>(static_cast<std::uint8_t>(code)), value);
  }
  // Tries the first code past the end, for example 7 for the seven priority classes. It must give
  // no value, because a plain cast would produce an enumerator that does not exist. The narrowing
  // to 8 bits loses nothing, as the longest list here has eight names.
  EXPECT_EQ(enum_from_code<E>(static_cast<std::uint8_t>(names.size())), std::nullopt);
  // Name lookup is case-sensitive. Enums that have a default variant spell it "default", so the
  // capitalised form must be rejected there too.
  EXPECT_EQ(enum_from_name<E>("Default"), std::nullopt);
  EXPECT_EQ(enum_from_name<E>(""), std::nullopt);
}

TEST(SettingsEnums, VariantNamesAndCodesRoundTrip) {
  // The codes run from the highest priority down: realtime is 1 and idle is 6. A larger code
  // therefore does not mean a higher priority.
  expect_names<PriorityClass>(
      {"default", "realtime", "high", "above_normal", "normal", "below_normal", "idle"});
  expect_names<ThreadPriorityLevel>({"default", "time_critical", "highest", "above_normal",
                                     "normal", "below_normal", "lowest", "idle"});
  expect_names<IoPriorityLevel>({"default", "critical", "high", "normal", "low", "very_low"});
  // Here the codes rise with the priority, from very_low at 1 to normal at 5, the reverse of the
  // priority classes. Comparing codes as ranks needs the direction of the particular enum.
  expect_names<MemoryPriorityLevel>(
      {"default", "very_low", "low", "medium", "below_normal", "normal"});
  expect_names<TriState>({"default", "enabled", "disabled"});
  // There is no "default" entry in this enum, so code 0 is a real mode, disabled. A zeroed value
  // therefore means boost off and not "leave as it is".
  expect_names<BoostMode>({"disabled", "enabled", "aggressive", "efficient_enabled",
                           "efficient_aggressive", "aggressive_at_guaranteed",
                           "efficient_aggressive_at_guaranteed"});
  expect_names<ProcessorSelection>({"least_used", "least_used_performance_cores",
                                    "least_used_efficiency_cores", "performance_cores",
                                    "efficiency_cores", "all_cores_no_smt",
                                    "performance_cores_no_smt", "custom"});
  expect_names<CpuAllocationMethod>({"cpu_sets_soft", "processor_affinity_hard"});
  expect_names<CpuLoadComparison>({"at_or_above", "at_or_below", "between", "else"});
  expect_names<AccentSource>({"windows", "custom"});
  expect_names<ActionLogMode>({"off", "error", "warning", "full"});
  // The week starts with Monday at 0 and ends with Sunday at 6. The C library's tm_wday counts
  // from Sunday at 0, so going from one to the other needs a shift: Sunday is 0 there and 6 here.
  expect_names<Weekday>({"mon", "tue", "wed", "thu", "fri", "sat", "sun"});
  expect_names<ThemeMode>({"system", "light", "dark"});
  // The hyphen is part of the name, whereas the multi-word names of the other enums use
  // underscores. A name cannot be derived from its enumerator by one general rule.
  expect_names<Language>({"english", "zh-tw"});
  expect_names<EfficiencyAggressiveness>({"safe", "balanced", "aggressive"});
  expect_names<UpdateChannel>({"stable", "pre_release"});
  expect_names<AnimationMode>({"on", "off", "system"});
  // The byte units take codes 0 to 3 and the bit units 4 to 7 in the same order of size, so
  // matching units lie 4 apart: kilobytes is 1 and kilobits is 5.
  expect_names<NetworkThresholdUnit>(
      {"bytes", "kilobytes", "megabytes", "gigabytes", "bits", "kilobits", "megabits", "gigabits"});
}

// The offered lists have an order of their own, which is not the order of the codes: Idle has code
// 6 but stands at index 1. An index chosen in a picker therefore has to be looked up in the list
// that was offered and must not be cast to the enum.
TEST(SettingsEnums, PickersOfferTheBasicSetUnlessEverythingIsExposed) {
  // The list is written out in full because its order matters as much as its content. The begin
  // and end iterators come from two separate calls, so the function has to return the same
  // underlying storage each time and not a fresh container.
  EXPECT_EQ(std::vector<PriorityClass>(priority_class_options(false).begin(),
                                       priority_class_options(false).end()),
            (std::vector<PriorityClass>{PriorityClass::Default, PriorityClass::Idle,
                                        PriorityClass::BelowNormal, PriorityClass::Normal,
                                        PriorityClass::AboveNormal}));
  // The size is asserted first, since the next line reads index 6. High and Realtime join the five
  // basic entries at the end, so the basic positions keep their meaning when the full set is
  // switched on.
  ASSERT_EQ(priority_class_options(true).size(), 7u);
  EXPECT_EQ(priority_class_options(true)[6], PriorityClass::Realtime);
  // The basic list stops at index 3, so Critical at index 5 can be reached only when everything is
  // exposed.
  EXPECT_EQ(io_priority_options(false).size(), 4u);
  EXPECT_EQ(io_priority_options(true)[5], IoPriorityLevel::Critical);
  // Threads lose only one of their eight values in the basic list: it ends with Highest at 6, and
  // TimeCritical follows at 7 in the full list.
  ASSERT_EQ(thread_priority_options(false).size(), 7u);
  EXPECT_EQ(thread_priority_options(false)[6], ThreadPriorityLevel::Highest);
  EXPECT_EQ(thread_priority_options(true)[7], ThreadPriorityLevel::TimeCritical);
}

// One default to check. Both sides are widened to an unsigned 64-bit number, so switches, counts
// and enum codes fit the same table. The type is lost on the way: true and an enumerator with code
// 1 both read as 1.
struct DefaultRow {
  // Points to a string literal made by ROW, which lives for the whole run, so the row need not own
  // it.
  const char* field;
  std::uint64_t actual;
  std::uint64_t expected;
};

// Builds a row from a field path and its expected value, using the path itself as the label, so
// the two cannot drift apart. ROW(by_activity.idle_timeout_seconds, 300) reads
// d.by_activity.idle_timeout_seconds and labels the row with that path without the "d.". The casts
// are needed because scoped enums do not convert to integers by themselves.
#define ROW(expr, expected) \
  DefaultRow { #expr, static_cast < std::uint64_t>(d.expr), static_cast < std::uint64_t>(expected) }

// Optional fields appear through has_value(), so an unset one must read 0. Lists have no place in
// this table and are checked in the next test.
TEST(SettingsDefaults, EveryScalarHasItsDefault) {
  // ROW expands to expressions on a variable named d, so the name must stay as it is.
  const Settings d = default_settings();
  using PC = PriorityClass;
  using TL = ThreadPriorityLevel;
  using IO = IoPriorityLevel;
  using MP = MemoryPriorityLevel;
  // Sections of the same shape do not share their defaults, so a row cannot be copied from one to
  // another. GPU priority inside adaptive_engine_process is on with a foreground priority of
  // Default, while the separate gpu_priority section is off with AboveNormal. Visible-window
  // detection differs in the same way: on in the first, off in the second.
  const std::vector<DefaultRow> rows = {
      ROW(general.enabled, true),
      ROW(general.startup_with_windows, false),
      ROW(general.start_minimized, false),
      ROW(general.hide_to_tray, false),
      ROW(general.allow_cross_session_process_control, true),
      ROW(general.check_for_updates, true),
      ROW(general.update_channel, UpdateChannel::PreRelease),
      ROW(general.theme_mode, ThemeMode::System),
      ROW(general.accent.source, AccentSource::Windows),
      ROW(general.accent.custom_color, 0x4CC2FF),
      ROW(general.language, Language::English),
      ROW(general.navigation_collapsed, false),
      ROW(general.show_enabled_feature_counts_in_sidebar, true),
      ROW(general.show_feature_status_on_cards, true),
      ROW(general.animation_mode, AnimationMode::System),
      ROW(general.pause_power_plan_switching_while_plugged_in, false),
      ROW(general.check_interval_ms, 1000),
      ROW(advanced.action_log_mode, ActionLogMode::Full),
      ROW(advanced.execution_failure_suppression_threshold, 3),
      ROW(advanced.expose_all_priority_values, false),
      ROW(advanced.show_advanced_controls, false),
      ROW(adaptive_engine.enabled, false),
      ROW(adaptive_engine.processor_power_policy_enabled, true),
      ROW(adaptive_engine.base_processor_policy.core_parking_min, 0),
      ROW(adaptive_engine.base_processor_policy.performance_min, 5),
      ROW(adaptive_engine.base_processor_policy.performance_max, 45),
      ROW(adaptive_engine.base_processor_policy.boost_policy, 0),
      ROW(adaptive_engine.base_processor_policy.boost_mode, BoostMode::Disabled),
      ROW(adaptive_engine.background_pressure_profile.ac_policy, 80),
      ROW(adaptive_engine.background_pressure_profile.ac_mode, BoostMode::EfficientAggressive),
      ROW(adaptive_engine.background_pressure_profile.battery_policy, 60),
      ROW(adaptive_engine.background_pressure_profile.battery_mode, BoostMode::EfficientEnabled),
      ROW(adaptive_engine.focus_and_launch_profile.ac_policy, 100),
      ROW(adaptive_engine.focus_and_launch_profile.ac_mode, BoostMode::Aggressive),
      ROW(adaptive_engine.focus_and_launch_profile.battery_policy, 80),
      ROW(adaptive_engine.focus_and_launch_profile.battery_mode, BoostMode::EfficientAggressive),
      ROW(by_activity.enabled, false),
      ROW(by_activity.idle_timeout_seconds, 300),
      ROW(by_activity.switch_to_performance_on_resume, true),
      ROW(by_activity.input_detection.keyboard, true),
      ROW(by_activity.input_detection.mouse, true),
      ROW(by_activity.input_detection.controller, true),
      ROW(by_activity.power_plans.power_save_guid.has_value(), false),
      ROW(by_activity.power_plans.performance_guid.has_value(), false),
      ROW(by_foreground.enabled, false),
      ROW(by_time.enabled, false),
      ROW(by_cpu_load.enabled, false),
      ROW(background_efficiency.enabled, false),
      ROW(background_efficiency.foreground_detection_enabled, true),
      ROW(background_efficiency.visible_window_detection_enabled, false),
      ROW(background_efficiency.foreground_efficiency_mode, false),
      ROW(background_efficiency.visible_window_efficiency_mode, false),
      ROW(background_efficiency.background_efficiency_mode, true),
      ROW(background_efficiency.aggressiveness, EfficiencyAggressiveness::Safe),
      ROW(app_suspension.enabled, false),
      ROW(app_suspension.background_delay_seconds, 300),
      ROW(app_suspension.temporary_thaw_enabled, false),
      ROW(app_suspension.temporary_thaw_interval_seconds, 900),
      ROW(app_suspension.temporary_thaw_duration_seconds, 20),
      ROW(app_suspension.network_wake_enabled, false),
      ROW(app_suspension.network_wake_duration_seconds, 30),
      ROW(app_suspension.audio_wake_enabled, false),
      ROW(app_suspension.audio_wake_duration_seconds, 10),
      ROW(cpu_sets_soft.enabled, false),
      ROW(processor_affinity_hard.enabled, false),
      ROW(cpu_limiter.enabled, false),
      ROW(cpu_limiter.focus_allowed_cpu_time_percent, 100),
      ROW(cpu_limiter.visible_window_allowed_cpu_time_percent, 50),
      ROW(cpu_limiter.background_allowed_cpu_time_percent, 50),
      ROW(by_running_app.enabled, false),
      ROW(adaptive_engine_process.process_priority_enabled, true),
      ROW(adaptive_engine_process.process_priority_foreground_detection_enabled, true),
      ROW(adaptive_engine_process.process_priority_visible_window_detection_enabled, true),
      ROW(adaptive_engine_process.process_priority_preserve_foreground, false),
      ROW(adaptive_engine_process.process_priority_preserve_visible_window, false),
      ROW(adaptive_engine_process.process_priority_preserve_background, false),
      ROW(adaptive_engine_process.background_efficiency_enabled, true),
      ROW(adaptive_engine_process.focus_process_background_efficiency_override_enabled, true),
      ROW(adaptive_engine_process.visible_window_background_efficiency_override_enabled, true),
      ROW(adaptive_engine_process.focus_process_background_efficiency_mode, false),
      ROW(adaptive_engine_process.visible_window_background_efficiency_mode, false),
      ROW(adaptive_engine_process.background_efficiency_mode, true),
      ROW(adaptive_engine_process.focus_process_priority, PC::AboveNormal),
      ROW(adaptive_engine_process.background_priority, PC::BelowNormal),
      ROW(adaptive_engine_process.visible_window_priority, PC::Normal),
      ROW(adaptive_engine_process.io_priority.enabled, false),
      ROW(adaptive_engine_process.io_priority.foreground_detection_enabled, true),
      ROW(adaptive_engine_process.io_priority.visible_window_detection_enabled, true),
      ROW(adaptive_engine_process.io_priority.preserve_foreground_priority, true),
      ROW(adaptive_engine_process.io_priority.preserve_visible_window_priority, true),
      ROW(adaptive_engine_process.io_priority.preserve_background_priority, true),
      ROW(adaptive_engine_process.io_priority.foreground_priority, IO::Normal),
      ROW(adaptive_engine_process.io_priority.visible_window_priority, IO::VeryLow),
      ROW(adaptive_engine_process.io_priority.background_priority, IO::VeryLow),
      ROW(adaptive_engine_process.thread_priority.enabled, true),
      ROW(adaptive_engine_process.thread_priority.foreground_detection_enabled, true),
      ROW(adaptive_engine_process.thread_priority.visible_window_detection_enabled, true),
      ROW(adaptive_engine_process.thread_priority.preserve_foreground_priority, true),
      ROW(adaptive_engine_process.thread_priority.preserve_visible_window_priority, true),
      ROW(adaptive_engine_process.thread_priority.preserve_background_priority, true),
      ROW(adaptive_engine_process.thread_priority.foreground_priority, TL::Default),
      ROW(adaptive_engine_process.thread_priority.visible_window_priority, TL::BelowNormal),
      ROW(adaptive_engine_process.thread_priority.background_priority, TL::BelowNormal),
      ROW(adaptive_engine_process.dynamic_priority_boost.enabled, true),
      ROW(adaptive_engine_process.dynamic_priority_boost.foreground_detection_enabled, true),
      ROW(adaptive_engine_process.dynamic_priority_boost.visible_window_detection_enabled, true),
      ROW(adaptive_engine_process.dynamic_priority_boost.foreground_boost, TriState::Enabled),
      ROW(adaptive_engine_process.dynamic_priority_boost.visible_window_boost, TriState::Disabled),
      ROW(adaptive_engine_process.dynamic_priority_boost.background_boost, TriState::Disabled),
      ROW(adaptive_engine_process.gpu_priority.enabled, true),
      ROW(adaptive_engine_process.gpu_priority.foreground_detection_enabled, true),
      ROW(adaptive_engine_process.gpu_priority.visible_window_detection_enabled, true),
      ROW(adaptive_engine_process.gpu_priority.preserve_foreground_priority, true),
      ROW(adaptive_engine_process.gpu_priority.preserve_visible_window_priority, true),
      ROW(adaptive_engine_process.gpu_priority.preserve_background_priority, true),
      ROW(adaptive_engine_process.gpu_priority.foreground_priority, PC::Default),
      ROW(adaptive_engine_process.gpu_priority.visible_window_priority, PC::BelowNormal),
      ROW(adaptive_engine_process.gpu_priority.background_priority, PC::BelowNormal),
      ROW(adaptive_engine_process.memory_priority_enabled, false),
      ROW(adaptive_engine_process.memory_priority_foreground_detection_enabled, true),
      ROW(adaptive_engine_process.memory_priority_visible_window_detection_enabled, true),
      ROW(adaptive_engine_process.memory_priority_preserve_foreground, true),
      ROW(adaptive_engine_process.memory_priority_preserve_visible_window, true),
      ROW(adaptive_engine_process.memory_priority_preserve_background, true),
      ROW(adaptive_engine_process.focus_process_memory_priority, MP::Default),
      ROW(adaptive_engine_process.visible_window_memory_priority, MP::Default),
      ROW(adaptive_engine_process.background_memory_priority, MP::Low),
      ROW(adaptive_engine_process.cpu_pressure_restraint_enabled, false),
      ROW(adaptive_engine_process.limit_background_processors_enabled, false),
      ROW(adaptive_engine_process.dynamic_resource_zones_enabled, false),
      ROW(adaptive_engine_process.dynamic_resource_zone_settings.foreground_share_percent, 75),
      ROW(adaptive_engine_process.dynamic_resource_zone_settings.background_processor_selection,
          ProcessorSelection::LeastUsed),
      ROW(adaptive_engine_process.cpu_allocation_method, CpuAllocationMethod::CpuSetsSoft),
      ROW(adaptive_engine_process.background_processor_selection, ProcessorSelection::LeastUsed),
      ROW(adaptive_engine_process.processor_limit_percent, 75),
      ROW(adaptive_engine_process.foreground_or_system_cpu_threshold_percent, 75),
      ROW(adaptive_engine_process.background_app_cpu_threshold_percent, 30),
      ROW(adaptive_engine_process.cpu_recovery_threshold_percent, 10),
      ROW(adaptive_engine_process.reaction_time_ms, 1000),
      ROW(adaptive_engine_process.cpu_restraint_time_seconds, 3),
      ROW(adaptive_engine_process.cpu_recovery_time_seconds, 6),
      ROW(adaptive_engine_process.maximum_restrained_apps, 4),
      ROW(process_priority.enabled, false),
      ROW(process_priority.foreground_detection_enabled, true),
      ROW(process_priority.visible_window_detection_enabled, false),
      ROW(process_priority.preserve_foreground_priority, true),
      ROW(process_priority.preserve_visible_window_priority, true),
      ROW(process_priority.preserve_background_priority, true),
      ROW(process_priority.foreground_priority, PC::Default),
      ROW(process_priority.visible_window_priority, PC::BelowNormal),
      ROW(process_priority.background_priority, PC::BelowNormal),
      ROW(thread_priority.enabled, false),
      ROW(thread_priority.visible_window_detection_enabled, false),
      ROW(thread_priority.foreground_priority, TL::Default),
      ROW(thread_priority.visible_window_priority, TL::BelowNormal),
      ROW(thread_priority.background_priority, TL::BelowNormal),
      ROW(io_priority.enabled, false),
      ROW(io_priority.visible_window_detection_enabled, false),
      ROW(io_priority.foreground_priority, IO::Normal),
      ROW(io_priority.visible_window_priority, IO::VeryLow),
      ROW(io_priority.background_priority, IO::VeryLow),
      ROW(gpu_priority.enabled, false),
      ROW(gpu_priority.visible_window_detection_enabled, false),
      ROW(gpu_priority.foreground_priority, PC::AboveNormal),
      ROW(gpu_priority.visible_window_priority, PC::BelowNormal),
      ROW(gpu_priority.background_priority, PC::BelowNormal),
      ROW(memory_priority.enabled, false),
      ROW(memory_priority.visible_window_detection_enabled, false),
      ROW(memory_priority.foreground_priority, MP::Default),
      ROW(memory_priority.visible_window_priority, MP::Low),
      ROW(memory_priority.background_priority, MP::Low),
      ROW(dynamic_priority_boost.enabled, false),
      ROW(dynamic_priority_boost.foreground_detection_enabled, true),
      ROW(dynamic_priority_boost.visible_window_detection_enabled, false),
      ROW(dynamic_priority_boost.foreground_boost, TriState::Default),
      ROW(dynamic_priority_boost.visible_window_boost, TriState::Disabled),
      ROW(dynamic_priority_boost.background_boost, TriState::Disabled),
      ROW(memory_trim.enabled, false),
      ROW(memory_trim.system_memory_load_threshold_percent, 80),
      ROW(memory_trim.process_working_set_threshold_mb, 256),
      ROW(memory_trim.process_idle_seconds, 300),
      ROW(timer_resolution.enabled, false),
      ROW(timer_resolution.desired_100ns, 10000),
      ROW(on_battery.has_value(), false),
  };
  // EXPECT does not stop at a mismatch, so one run reports all wrong defaults. The values print as
  // bare numbers, which makes the field path necessary to tell the rows apart.
  for (const DefaultRow& row : rows)
    EXPECT_EQ(row.actual, row.expected) << row.field;
}
#undef ROW

// A fresh configuration has one time rule and two CPU load rules. Code that indexes into the
// defaults may count on these entries only; the lists checked first must be empty.
TEST(SettingsDefaults, ListsAreEmptyExceptTheTimeAndCpuLoadRules) {
  const Settings d = default_settings();
  EXPECT_TRUE(d.general.accent.custom_colors.empty());
  EXPECT_TRUE(d.adaptive_engine_presets.empty());
  EXPECT_TRUE(d.cpu_allocation_presets.empty());
  EXPECT_TRUE(d.advanced_power_plan_tuning_presets.empty());
  EXPECT_TRUE(d.by_foreground.rules.empty());
  EXPECT_TRUE(d.by_running_app.rules.empty());
  EXPECT_TRUE(d.cpu_sets_soft.rules.empty());
  EXPECT_TRUE(d.processor_affinity_hard.rules.empty());
  EXPECT_TRUE(d.cpu_limiter.rules.empty());
  EXPECT_TRUE(d.app_suspension.suspendable_apps.empty());
  EXPECT_TRUE(d.background_efficiency.custom_rules.empty());
  EXPECT_TRUE(d.adaptive_engine_process.custom_rules.empty());
  EXPECT_TRUE(d.adaptive_engine_process.specific_processors.empty());
  // The zone settings keep a processor list of their own, separate from the one directly in
  // adaptive_engine_process, so both need a check.
  EXPECT_TRUE(d.adaptive_engine_process.dynamic_resource_zone_settings.specific_processors.empty());
  EXPECT_TRUE(d.memory_trim.exclusions.empty());
  EXPECT_TRUE(d.timer_resolution.rules.empty());

  // Fields that are not assigned here keep the initial values of ByTimeRule, so the comparison
  // below also requires the default rule to leave them untouched.
  ByTimeRule night;
  night.enabled = true;
  night.name = "Night Idle Plan";
  night.days = {Weekday::Mon, Weekday::Tue, Weekday::Wed, Weekday::Thu,
                Weekday::Fri, Weekday::Sat, Weekday::Sun};
  // The end lies before the start: the rule runs over midnight, from 22:00 to 08:00, ten hours in
  // all. Code that handles time rules must accept such a range and must not swap its ends or drop
  // it as empty.
  night.start_time = "22:00";
  night.end_time = "08:00";
  // Compares the whole list, so a second default rule would fail here just as a changed one would.
  EXPECT_EQ(d.by_time.rules, std::vector<ByTimeRule>{night});

  const ByCpuLoadSettings cpu = default_by_cpu_load_settings();
  // The defaults of this section can be had in two ways, alone or as part of the full settings,
  // and both must agree. The literal check below then needs to look at only one of them.
  EXPECT_EQ(d.by_cpu_load, cpu);
  ASSERT_EQ(cpu.rules.size(), 2u);
  // The values are given by position and follow the member order of ByCpuLoadRule, so reordering
  // members can change their meaning without a compile error. The first rule applies at 15 percent
  // or less and the second at 50 or more. A load of 30 meets neither, so the two never apply at
  // once.
  const std::vector<ByCpuLoadRule> expected = {
      {true, "Low CPU Idle", CpuLoadComparison::AtOrBelow, 15, std::nullopt, 60, std::nullopt,
       false, std::nullopt},
      {true, "High CPU Active", CpuLoadComparison::AtOrAbove, 50, std::nullopt, 10, std::nullopt,
       false, std::nullopt},
  };
  EXPECT_EQ(cpu.rules, expected);
  // The section starts switched off although it already has rules. The presence of rules alone
  // must not be taken as a sign that the feature is active.
  EXPECT_FALSE(cpu.enabled);
}

// The expected text is the word "struct", a space and the exact type name, including the Wire
// suffix where the type has one. The name is selected by type, so it is fixed at compile time and
// needs no object.
TEST(SettingsDefaults, RecordNamesQuoteTheRecordType) {
  EXPECT_EQ(kSettingsRecordName<GeneralSettings>, "struct GeneralSettings");
  EXPECT_EQ(kSettingsRecordName<AdaptiveEngineProcessSettingsWire>,
            "struct AdaptiveEngineProcessSettingsWire");
  EXPECT_EQ(kSettingsRecordName<Settings>, "struct Settings");
  // Field identifiers have one common name that does not depend on the record they belong to, so
  // this is a plain constant and takes no type.
  EXPECT_EQ(kFieldIdentifierName, "field identifier");
}

}  // namespace
}  // namespace quellmark
