/*
 * Checks what adaptive presets write over a Settings object and what a preset taken from one
 * contains. The settings tests start from customised(), whose values are mostly unlike a preset's,
 * so a field the preset forgets to write shows up as a mismatch. Values that differ between the
 * built-in presets are compared through the table in rows(); values the four share, and the user
 * fields they leave alone, have a test of their own. User presets follow other rules: their
 * numbers are clamped and the user's lists survive. The last test only looks up label keys.
 */
#include "adaptive/adaptive_presets.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "settings/settings.h"
#include "ui/strings/strings.h"

namespace quellmark {
namespace {

using B = BoostMode;
using Preset = BuiltinAdaptivePreset;
// The position here is the column index into Row::values, so both must keep the same order.
// Swapping two entries would compare one preset with another's numbers.
constexpr Preset kPresets[] = {Preset::PowerSave, Preset::Balanced, Preset::Performance,
                               Preset::Speed};

// Sets just the switch and the path; the remaining fields keep their defaults, which is why the
// tests recognise a rule by its path.
ProcessExclusionRule rule(std::string path) {
  ProcessExclusionRule r;
  r.enabled = true;
  r.executable_path = std::move(path);
  return r;
}

// Settings far from every preset, with the user's own lists filled.
Settings customised() {
  // Starting from the defaults keeps the fields not listed below filled in. Those that are listed
  // either must be overwritten by a built-in preset or must survive it.
  Settings s = default_settings();
  s.adaptive_engine.enabled = true;
  s.adaptive_engine.processor_power_policy_enabled = false;
  AdaptiveEngineProcessSettings& p = s.adaptive_engine_process;
  p.cpu_pressure_restraint_enabled = true;
  // The allocation method, the processor list and the custom rules belong to the user: the tests
  // expect them unchanged after a preset is applied.
  p.cpu_allocation_method = CpuAllocationMethod::ProcessorAffinityHard;
  p.specific_processors = {1, 2, 3};
  p.custom_rules = {rule("C:\\Tools\\mine.exe")};
  // Each exclusion list gets its own path, so a list copied into the wrong place can be told from
  // the right one.
  p.io_priority.exclusions = {rule("C:\\a.exe")};
  p.thread_priority.exclusions = {rule("C:\\b.exe")};
  p.dynamic_priority_boost.exclusions = {rule("C:\\c.exe")};
  p.gpu_priority.exclusions = {rule("C:\\d.exe")};
  // All three parts differ from the shared preset value of 75, LeastUsed and no processors, so a
  // partial write is noticed.
  p.dynamic_resource_zone_settings = {40, ProcessorSelection::Custom, {4, 5}};
  // The built-in presets use 4, 8 or 12 here, so 99 can't be mistaken for one of them. The
  // snapshot test also uses it to show the number is copied as it is.
  p.maximum_restrained_apps = 99;
  p.io_priority.foreground_detection_enabled = false;
  p.thread_priority.preserve_background_priority = false;
  return s;
}

// One row of the preset table: a field's value as text under each preset.
struct Row {
  // Appears only in the failure message, to say which setting was wrong.
  const char* field;
  // Returns text so that enums, booleans and numbers can share one table and one comparison.
  std::function<std::string(const Settings&)> read;
  // Expected text, indexed like kPresets: values[2] belongs to Performance.
  std::array<std::string, 4> values;
};

// Prints an enum as its underlying number, so both sides of a comparison must go through it.
// Integer types other than uint64_t also land here, because an exact template match beats a
// conversion; they pass through int, which suits only small values.
template <class E>
std::string n(E e) {
  return std::to_string(static_cast<int>(e));
}
// Without this overload the template would print 1 or 0, and the "true" and "false" cells of the
// table would not match.
std::string n(bool b) { return b ? "true" : "false"; }
// Chosen for the rows that wrap their value in std::uint64_t{}. The braces also reject a narrowing
// conversion at compile time, such as from a signed field.
std::string n(std::uint64_t v) { return std::to_string(v); }

// The lambda's parameter is called s, so the expression has to use that name. A comma outside
// parentheses would split the macro argument, even inside braces.
#define FIELD(expr) [](const Settings& s) { return n(expr); }

// The table is built on the first call and lives until the program ends, so the returned reference
// stays valid.
const std::vector<Row>& rows() {
  using P = PriorityClass;
  using Io = IoPriorityLevel;
  using T = ThreadPriorityLevel;
  using M = MemoryPriorityLevel;
  // PowerSave and Balanced differ only in core parking, maximum, boost policy and boost mode; the
  // other rows repeat the same value for both. Zones are on for Performance alone, so Speed isn't
  // simply a stronger Performance. A new row needs a value for each of the four presets, since a
  // missing one becomes an empty string that no reader returns.
  static const std::vector<Row> table = {
      {"core parking",
       FIELD(std::uint64_t{s.adaptive_engine.base_processor_policy.core_parking_min}),
       {"0", "25", "100", "100"}},
      {"minimum",
       FIELD(std::uint64_t{s.adaptive_engine.base_processor_policy.performance_min}),
       {"5", "5", "25", "25"}},
      {"maximum",
       FIELD(std::uint64_t{s.adaptive_engine.base_processor_policy.performance_max}),
       {"45", "95", "100", "100"}},
      {"boost policy",
       FIELD(std::uint64_t{s.adaptive_engine.base_processor_policy.boost_policy}),
       {"0", "60", "85", "100"}},
      {"boost mode",
       FIELD(s.adaptive_engine.base_processor_policy.boost_mode),
       {n(B::Disabled), n(B::EfficientEnabled), n(B::EfficientAggressive), n(B::Aggressive)}},
      {"visible window priority",
       FIELD(s.adaptive_engine_process.visible_window_priority),
       {n(P::Normal), n(P::Normal), n(P::Normal), n(P::BelowNormal)}},
      {"background priority",
       FIELD(s.adaptive_engine_process.background_priority),
       {n(P::BelowNormal), n(P::BelowNormal), n(P::BelowNormal), n(P::Idle)}},
      {"io enabled",
       FIELD(s.adaptive_engine_process.io_priority.enabled),
       {"false", "false", "true", "true"}},
      {"io foreground",
       FIELD(s.adaptive_engine_process.io_priority.foreground_priority),
       {n(Io::Normal), n(Io::Normal), n(Io::Normal), n(Io::High)}},
      {"io visible",
       FIELD(s.adaptive_engine_process.io_priority.visible_window_priority),
       {n(Io::Low), n(Io::Low), n(Io::Low), n(Io::Normal)}},
      {"io background",
       FIELD(s.adaptive_engine_process.io_priority.background_priority),
       {n(Io::Low), n(Io::Low), n(Io::VeryLow), n(Io::VeryLow)}},
      {"thread enabled",
       FIELD(s.adaptive_engine_process.thread_priority.enabled),
       {"false", "false", "true", "true"}},
      {"thread foreground",
       FIELD(s.adaptive_engine_process.thread_priority.foreground_priority),
       {n(T::Default), n(T::Default), n(T::Default), n(T::Highest)}},
      {"thread visible",
       FIELD(s.adaptive_engine_process.thread_priority.visible_window_priority),
       {n(T::Default), n(T::Default), n(T::Default), n(T::Normal)}},
      {"thread background",
       FIELD(s.adaptive_engine_process.thread_priority.background_priority),
       {n(T::BelowNormal), n(T::BelowNormal), n(T::BelowNormal), n(T::Idle)}},
      {"boost enabled",
       FIELD(s.adaptive_engine_process.dynamic_priority_boost.enabled),
       {"false", "false", "true", "true"}},
      {"gpu enabled",
       FIELD(s.adaptive_engine_process.gpu_priority.enabled),
       {"false", "false", "true", "true"}},
      {"gpu foreground",
       FIELD(s.adaptive_engine_process.gpu_priority.foreground_priority),
       {n(P::Default), n(P::Default), n(P::Default), n(P::High)}},
      {"gpu visible",
       FIELD(s.adaptive_engine_process.gpu_priority.visible_window_priority),
       {n(P::Default), n(P::Default), n(P::Default), n(P::Normal)}},
      {"gpu background",
       FIELD(s.adaptive_engine_process.gpu_priority.background_priority),
       {n(P::BelowNormal), n(P::BelowNormal), n(P::BelowNormal), n(P::Idle)}},
      {"memory enabled",
       FIELD(s.adaptive_engine_process.memory_priority_enabled),
       {"false", "false", "true", "true"}},
      {"memory focus",
       FIELD(s.adaptive_engine_process.focus_process_memory_priority),
       {n(M::Default), n(M::Default), n(M::Normal), n(M::Normal)}},
      {"memory visible",
       FIELD(s.adaptive_engine_process.visible_window_memory_priority),
       {n(M::Default), n(M::Default), n(M::BelowNormal), n(M::Medium)}},
      {"memory background",
       FIELD(s.adaptive_engine_process.background_memory_priority),
       {n(M::Low), n(M::Low), n(M::VeryLow), n(M::VeryLow)}},
      {"zones",
       FIELD(s.adaptive_engine_process.dynamic_resource_zones_enabled),
       {"false", "false", "true", "false"}},
      {"processor limit",
       FIELD(std::uint64_t{s.adaptive_engine_process.processor_limit_percent}),
       {"60", "60", "75", "75"}},
      {"foreground threshold",
       FIELD(std::uint64_t{s.adaptive_engine_process.foreground_or_system_cpu_threshold_percent}),
       {"75", "75", "60", "35"}},
      {"background threshold",
       FIELD(std::uint64_t{s.adaptive_engine_process.background_app_cpu_threshold_percent}),
       {"10", "10", "8", "4"}},
      {"recovery threshold",
       FIELD(std::uint64_t{s.adaptive_engine_process.cpu_recovery_threshold_percent}),
       {"5", "5", "4", "2"}},
      {"reaction",
       FIELD(s.adaptive_engine_process.reaction_time_ms),
       {"1500", "1500", "750", "500"}},
      {"restraint",
       FIELD(s.adaptive_engine_process.cpu_restraint_time_seconds),
       {"2", "2", "3", "5"}},
      {"recovery",
       FIELD(s.adaptive_engine_process.cpu_recovery_time_seconds),
       {"4", "4", "5", "8"}},
      {"maximum restrained",
       FIELD(std::uint64_t{s.adaptive_engine_process.maximum_restrained_apps}),
       {"4", "4", "8", "12"}},
  };
  return table;
}

// Walks the table column by column. For Speed, column 3, the "maximum restrained" row must read 12
// although customised() had set 99.
TEST(AdaptivePresets, EveryColumnOfTheTable) {
  for (std::size_t column = 0; column < 4; ++column) {
    // A fresh object per column keeps a value written by one preset from hiding that the next one
    // doesn't write it.
    Settings s = customised();
    apply_builtin_adaptive_preset(s, kPresets[column]);
    // EXPECT_EQ carries on after a mismatch, so one run lists all wrong fields of a preset.
    for (const Row& row : rows())
      EXPECT_EQ(row.read(s), row.values[column]) << row.field << " of preset " << column;
  }
}

// Covers what doesn't depend on the preset chosen: first the values each built-in preset must
// write, then the user's values it must not touch.
TEST(AdaptivePresets, ValuesSharedByEveryPreset) {
  for (const Preset preset : kPresets) {
    Settings s = customised();
    apply_builtin_adaptive_preset(s, preset);
    const AdaptiveEngineSettings& e = s.adaptive_engine;
    // customised() switched this off, so the preset itself must turn it on.
    EXPECT_TRUE(e.processor_power_policy_enabled);
    EXPECT_EQ(e.background_pressure_profile,
              (AdaptivePowerBoostValues{80, B::EfficientAggressive, 60, B::EfficientEnabled}));
    EXPECT_EQ(e.focus_and_launch_profile,
              (AdaptivePowerBoostValues{100, B::Aggressive, 80, B::EfficientAggressive}));
    const AdaptiveEngineProcessSettings& p = s.adaptive_engine_process;
    EXPECT_TRUE(p.process_priority_enabled && p.process_priority_foreground_detection_enabled &&
                p.process_priority_visible_window_detection_enabled);
    EXPECT_FALSE(p.process_priority_preserve_foreground ||
                 p.process_priority_preserve_visible_window ||
                 p.process_priority_preserve_background);
    // Efficiency mode is meant for background processes alone; the focused and visible ones are
    // checked to stay out of it.
    EXPECT_TRUE(p.background_efficiency_enabled && p.background_efficiency_mode);
    EXPECT_FALSE(p.focus_process_background_efficiency_mode ||
                 p.visible_window_background_efficiency_mode);
    EXPECT_EQ(p.focus_process_priority, PriorityClass::AboveNormal);
    // Both flags start as false in customised(), so true here proves they were written.
    EXPECT_TRUE(p.io_priority.foreground_detection_enabled &&
                p.thread_priority.preserve_background_priority);
    // The three states are all different, so values assigned to the wrong window kind would be
    // caught.
    EXPECT_EQ(p.dynamic_priority_boost.foreground_boost, TriState::Enabled);
    EXPECT_EQ(p.dynamic_priority_boost.visible_window_boost, TriState::Default);
    EXPECT_EQ(p.dynamic_priority_boost.background_boost, TriState::Disabled);
    // A built-in preset empties the four exclusion lists, each of which held one entry. A user
    // preset does the opposite and leaves them alone.
    EXPECT_TRUE(p.io_priority.exclusions.empty() && p.thread_priority.exclusions.empty() &&
                p.dynamic_priority_boost.exclusions.empty() && p.gpu_priority.exclusions.empty());
    EXPECT_TRUE(p.limit_background_processors_enabled);
    // The user's processors 4 and 5 must go together with the Custom selection, and the share
    // moves from 40 to 75.
    EXPECT_EQ(p.dynamic_resource_zone_settings,
              (DynamicResourceZoneSettings{75, ProcessorSelection::LeastUsed, {}}));
    EXPECT_EQ(p.background_processor_selection, ProcessorSelection::LeastUsed);

    // Left as the user had them.
    EXPECT_TRUE(e.enabled);
    EXPECT_TRUE(p.cpu_pressure_restraint_enabled);
    EXPECT_EQ(p.cpu_allocation_method, CpuAllocationMethod::ProcessorAffinityHard);
    EXPECT_EQ(p.specific_processors, (std::vector<std::uint8_t>{1, 2, 3}));
    // ASSERT stops the test before the next line would index an empty vector. Custom rules survive
    // here even though the exclusion lists were cleared.
    ASSERT_EQ(p.custom_rules.size(), 1u);
    EXPECT_EQ(p.custom_rules[0].executable_path, "C:\\Tools\\mine.exe");
  }
}

// Applies two presets in a row to the same settings. Speed has to write false itself; if it merely
// left zones alone, the true from Performance would remain.
TEST(AdaptivePresets, PerformanceTurnsZonesOnAndSpeedOffAgain) {
  Settings s = customised();
  // Set explicitly so that the true below can only come from the preset.
  s.adaptive_engine_process.dynamic_resource_zones_enabled = false;
  apply_builtin_adaptive_preset(s, Preset::Performance);
  EXPECT_TRUE(s.adaptive_engine_process.dynamic_resource_zones_enabled);
  EXPECT_EQ(s.adaptive_engine_process.dynamic_resource_zone_settings.foreground_share_percent, 75);
  apply_builtin_adaptive_preset(s, Preset::Speed);
  EXPECT_FALSE(s.adaptive_engine_process.dynamic_resource_zones_enabled);
}

// Feeds out-of-range numbers and competing lists through a user preset. Numbers must be limited
// and the preset's lists ignored, while the remaining process settings are taken over.
TEST(AdaptivePresets, AUserPresetIsClampedAndKeepsTheUsersLists) {
  Settings s = customised();
  AdaptiveEnginePreset preset;
  preset.name = "Mine";
  preset.processor_power_policy_enabled = true;
  // 250, 150 and 300 are cut to 100. The third number, 20, may not lie below the second, so it
  // rises to the already limited 100 and not to 150.
  preset.base_processor_policy = {250, 150, 20, 300, B::AggressiveAtGuaranteed};
  // 120 and 101 both become 100, the latter testing the first value past the limit. In the next
  // profile 99 is in range and stays.
  preset.background_pressure_profile = {120, B::Enabled, 101, B::Aggressive};
  preset.focus_and_launch_profile = {99, B::Disabled, 500, B::Enabled};
  preset.adaptive_engine_process.reaction_time_ms = 2222;
  // These two lists compete with the user's entries, mine.exe and d.exe, which must win.
  preset.adaptive_engine_process.custom_rules = {rule("C:\\preset.exe")};
  preset.adaptive_engine_process.gpu_priority.exclusions = {rule("C:\\preset-gpu.exe")};

  apply_adaptive_engine_preset(s, preset);
  EXPECT_TRUE(s.adaptive_engine.enabled) << "the switch is not a preset's";
  EXPECT_TRUE(s.adaptive_engine.processor_power_policy_enabled);
  EXPECT_EQ(s.adaptive_engine.base_processor_policy,
            (ProcessorPowerValues{100, 100, 100, 100, B::AggressiveAtGuaranteed}));
  EXPECT_EQ(s.adaptive_engine.background_pressure_profile,
            (AdaptivePowerBoostValues{100, B::Enabled, 100, B::Aggressive}));
  EXPECT_EQ(s.adaptive_engine.focus_and_launch_profile,
            (AdaptivePowerBoostValues{99, B::Disabled, 100, B::Enabled}));
  const AdaptiveEngineProcessSettings& p = s.adaptive_engine_process;
  // An ordinary process setting does come from the preset, so the block isn't skipped as a whole.
  EXPECT_EQ(p.reaction_time_ms, 2222u);
  // Exactly one rule means the preset's rule was neither swapped in nor appended.
  ASSERT_EQ(p.custom_rules.size(), 1u);
  EXPECT_EQ(p.custom_rules[0].executable_path, "C:\\Tools\\mine.exe");
  ASSERT_EQ(p.gpu_priority.exclusions.size(), 1u);
  EXPECT_EQ(p.gpu_priority.exclusions[0].executable_path, "C:\\d.exe");
  // The preset sets no entries for these three lists, so a count of one shows that applying it
  // didn't wipe the user's.
  EXPECT_EQ(p.io_priority.exclusions.size(), 1u);
  EXPECT_EQ(p.thread_priority.exclusions.size(), 1u);
  EXPECT_EQ(p.dynamic_priority_boost.exclusions.size(), 1u);
}

// Takes a snapshot of the settings, applies it back and takes it again. The lists stay out of the
// preset, yet the user's copies must still be there afterwards.
TEST(AdaptivePresets, APresetBuiltFromTheSettingsCarriesNoListsAndChangesNoneWhenApplied) {
  Settings s = customised();
  // Taking the snapshot normalises these numbers: the maximum 30 is raised to the minimum 60, and
  // 200 is cut to 100. The settings themselves keep the raw values.
  s.adaptive_engine.base_processor_policy = {10, 60, 30, 200, B::Enabled};
  const AdaptiveEnginePreset preset = preset_from_adaptive_settings(s, "Snapshot");
  EXPECT_EQ(preset.name, "Snapshot");
  EXPECT_FALSE(preset.processor_power_policy_enabled);
  EXPECT_EQ(preset.base_processor_policy, (ProcessorPowerValues{10, 60, 60, 100, B::Enabled}));
  const AdaptiveEngineProcessSettings& p = preset.adaptive_engine_process;
  EXPECT_TRUE(p.custom_rules.empty() && p.io_priority.exclusions.empty() &&
              p.thread_priority.exclusions.empty() && p.dynamic_priority_boost.exclusions.empty() &&
              p.gpu_priority.exclusions.empty());
  EXPECT_EQ(p.maximum_restrained_apps, 99);

  // Works on a copy so that s remains as the reference for the comparison.
  Settings applied = s;
  apply_adaptive_engine_preset(applied, preset);
  // This equality includes the lists, so the preset's empty ones must not have replaced them. The
  // processor policy isn't compared with s, because applying the preset changes its maximum from
  // 30 to 60.
  EXPECT_EQ(applied.adaptive_engine_process, s.adaptive_engine_process);
  // Matching the current settings, as the page does: the same preset comes back.
  EXPECT_EQ(preset_from_adaptive_settings(applied, "Snapshot"), preset);
}

// Relies on translate_or_key giving back the key itself when no text exists, so a different result
// means a translation was found.
TEST(AdaptivePresets, LabelKeysHaveTranslations) {
  for (const Preset preset : kPresets) {
    const std::string_view key = builtin_preset_label_key(preset);
    EXPECT_NE(translate_or_key(key), key) << key;
  }
  // Casts 0 to 7 to the enum. A selection added beyond 7 isn't reached unless this bound grows
  // too.
  for (int i = 0; i < 8; ++i) {
    const std::string_view key = processor_selection_label_key(static_cast<ProcessorSelection>(i));
    EXPECT_NE(translate_or_key(key), key) << key;
  }
  // Pins one exact key and its English text, which the loops above would accept in any form.
  EXPECT_EQ(processor_selection_label_key(ProcessorSelection::Custom), "cpu_allocation.custom");
  EXPECT_EQ(translate("en", "cpu_allocation.custom"), "Custom");
}

}  // namespace
}  // namespace quellmark
