/*
 * Checks that comparing settings notices small changes, that clones share nothing with their
 * source, and that the page lookup and the field setters write to the intended field. The
 * comparison tests follow one path: populated() builds a base, clone_settings() copies it, the
 * copy is altered, and settings_eq() has to turn false. The flag test and the last setter test go
 * the other way: they change one object through the function under test, change a second default
 * object by hand, and expect the two to be equal. They therefore rely on settings_eq() seeing the
 * fields involved, which the earlier tests sample.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "settings/field_setters.h"
#include "settings/settings.h"
#include "settings/settings_compare.h"
#include "settings_test_support.h"

namespace quellmark {
namespace {

using settings_testing::exclusion;

// A configuration with something in every kind of list, so copies have depth to lose.
Settings populated() {
  // Starting from the defaults matters: by_time.rules[0] and by_cpu_load.rules[1], which tests
  // below index, come from the default rules and are not added here.
  Settings s = default_settings();
  s.general.accent.custom_colors = {1, 2, 3};
  s.process_priority.exclusions = {exclusion(R"(C:\App\a.exe)"), exclusion(R"(C:\B\b.exe)")};
  // Only the second exclusion gets a foreground priority. The first stays as exclusion() made it,
  // and the "unset against explicit default" case needs that value to differ from an explicit
  // Default.
  s.process_priority.exclusions[1].process_foreground_priority = PriorityClass::Idle;
  AdaptiveEnginePreset preset;
  preset.name = "Night";
  preset.adaptive_engine_process.custom_rules = {exclusion(R"(C:\N\n.exe)")};
  s.adaptive_engine_presets = {preset};
  // Exactly one entry: the self-copy check in CopyIntoReplacesTheTargetList expects a size of 1.
  s.cpu_allocation_presets = {{"Two", 3}};
  s.app_suspension.suspendable_apps.push_back({true, R"(C:\S\s.exe)", true, true, 1,
                                               NetworkThresholdUnit::Bytes, 0,
                                               NetworkThresholdUnit::Bytes});
  // Runs after the lists above are filled, so the battery profile carries the same entries as the
  // main one. At this point s has no battery profile, so the copy has none nested inside it.
  s.on_battery.emplace(s);
  // Added after the copy, so this timer rule exists only in the battery profile and the two
  // profiles differ.
  s.on_battery->timer_resolution.rules.push_back({true, R"(C:\T\t.exe)", 5000});
  return s;
}

// Equality alone would also hold if the copy shared its battery profile with the original, so the
// test compares the addresses too and then writes through the copy.
TEST(SettingsCompare, CopiesAreDeepAndEqual) {
  const Settings original = populated();
  Settings copy = clone_settings(original);
  EXPECT_TRUE(settings_eq(copy, original));
  // Stops the test if the profile was lost, because the lines below dereference it.
  ASSERT_TRUE(copy.on_battery.has_value());
  EXPECT_NE(copy.on_battery.get(), original.on_battery.get());
  // Changes a list entry inside the copied battery profile. The original must still read 5000, and
  // settings_eq() must descend that far to report the difference.
  copy.on_battery->timer_resolution.rules[0].desired_100ns = 1;
  EXPECT_EQ(original.on_battery->timer_resolution.rules[0].desired_100ns, 5000u);
  EXPECT_FALSE(settings_eq(copy, original));
}

// Each case makes one change to a fresh clone, so a comparison that skips that field fails under
// the name of the case.
TEST(SettingsCompare, EveryKindOfDifferenceIsAChange) {
  struct Case {
    const char* what;
    std::function<void(Settings&)> change;
  };
  // The two path cases pin that paths are compared as text. Windows normally takes C:\App\a.exe,
  // c:\app\a.exe and C:/App/a.exe for the same file, but the stored strings differ, and that
  // counts as a change.
  const std::vector<Case> cases = {
      {"path letter case",
       [](Settings& s) { s.process_priority.exclusions[0].executable_path = R"(c:\app\a.exe)"; }},
      {"path slash kind",
       [](Settings& s) { s.process_priority.exclusions[0].executable_path = "C:/App/a.exe"; }},
      {"reordered list",
       [](Settings& s) {
         // The two exclusions have different paths, so the swap alters the order and nothing else.
         // List order is part of the value.
         std::swap(s.process_priority.exclusions[0], s.process_priority.exclusions[1]);
       }},
      {"unset against explicit default",
       [](Settings& s) {
         s.process_priority.exclusions[0].process_foreground_priority = PriorityClass::Default;
       }},
      {"palette colour", [](Settings& s) { s.general.accent.custom_colors[2] = 4; }},
      {"preset inner rule",
       [](Settings& s) {
         // The rule sits in a list, inside a preset, inside another list. The difference is found
         // only if the comparison descends through all of them.
         s.adaptive_engine_presets[0].adaptive_engine_process.custom_rules[0].enabled = false;
       }},
      {"battery profile removed", [](Settings& s) { s.on_battery.reset(); }},
      {"battery profile field", [](Settings& s) { s.on_battery->memory_trim.enabled = true; }},
      {"nested battery profile",
       [](Settings& s) { s.on_battery->on_battery.emplace(default_settings()); }},
      {"zone processors",
       [](Settings& s) {
         // This list is empty by default and populated() leaves it so; the change is from no
         // processors to one.
         s.adaptive_engine_process.dynamic_resource_zone_settings.specific_processors = {1};
       }},
      {"optional plan", [](Settings& s) { s.by_time.rules[0].power_plan_guid = ""; }},
  };
  // Built once and only cloned afterwards, so the change of one case cannot leak into the next.
  const Settings base = populated();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Settings changed = clone_settings(base);
    c.change(changed);
    // Both argument orders are tried, because a comparison that walks only the entries of its
    // first argument could miss extra ones in the second.
    EXPECT_FALSE(settings_eq(changed, base));
    EXPECT_FALSE(settings_eq(base, changed));
  }
}

// Whether a battery profile exists is itself part of the configuration. Here its contents equal
// the main profile, yet present against absent must still be a difference, so it may not be folded
// away as redundant.
TEST(SettingsCompare, ABatteryProfileEqualToTheMainProfileIsStillAChange) {
  Settings without = default_settings();
  Settings with = default_settings();
  with.on_battery.emplace(default_settings());
  EXPECT_FALSE(settings_eq(with, without));
  // Shows that the contents do match, so the inequality above can come only from the presence of
  // the profile.
  EXPECT_TRUE(settings_eq(*with.on_battery, without));
}

// The functions for single records and lists must give the same answer for their part as
// settings_eq() gives for the whole, since callers may use either.
TEST(SettingsCompare, PerRecordFunctionsAgreeWithTheWholeComparison) {
  const Settings a = populated();
  Settings b = clone_settings(a);
  EXPECT_TRUE(by_cpu_load_rules_eq(a.by_cpu_load.rules, b.by_cpu_load.rules));
  // The defaults hold two CPU load rules, so index 1 exists, and no value in that rule is 90
  // beforehand, so this is a real change.
  b.by_cpu_load.rules[1].upper_threshold_percent = 90;
  EXPECT_FALSE(by_cpu_load_rules_eq(a.by_cpu_load.rules, b.by_cpu_load.rules));
  // Clones the rule that was just edited, so the new threshold of 90 has to be carried along.
  EXPECT_EQ(clone_by_cpu_load_rule(b.by_cpu_load.rules[1]), b.by_cpu_load.rules[1]);
  EXPECT_EQ(clone_by_time_rule(a.by_time.rules[0]), a.by_time.rules[0]);
  EXPECT_TRUE(adaptive_engine_preset_eq(
      a.adaptive_engine_presets[0], clone_adaptive_engine_presets(a.adaptive_engine_presets)[0]));
  AdaptiveEngineProcessSettings process =
      clone_adaptive_engine_process_settings(a.adaptive_engine_process);
  EXPECT_TRUE(adaptive_engine_process_settings_eq(process, a.adaptive_engine_process));
  // One extra GPU exclusion has to show at two levels: in the comparison of the whole process
  // block and in that of its GPU part.
  process.gpu_priority.exclusions.push_back(exclusion("C:\\g.exe"));
  EXPECT_FALSE(adaptive_engine_process_settings_eq(process, a.adaptive_engine_process));
  EXPECT_FALSE(priority_settings_eq(process.gpu_priority, a.adaptive_engine_process.gpu_priority));
  EXPECT_TRUE(exclusion_rules_eq(a.process_priority.exclusions, b.process_priority.exclusions));
  // Reverse iterators give the same two rules in the opposite order. A comparison that ignored
  // order would wrongly call the lists equal.
  std::vector<ProcessExclusionRule> reversed(a.process_priority.exclusions.rbegin(),
                                             a.process_priority.exclusions.rend());
  EXPECT_FALSE(exclusion_rules_eq(a.process_priority.exclusions, reversed));
  EXPECT_TRUE(app_suspension_rules_eq(a.app_suspension.suspendable_apps,
                                      b.app_suspension.suspendable_apps));
  // A rule holding nothing but its default values is still an entry: the lists now have 0 and 1
  // elements.
  b.background_efficiency.custom_rules.push_back({});
  EXPECT_FALSE(background_efficiency_rules_eq(a.background_efficiency.custom_rules,
                                              b.background_efficiency.custom_rules));
}

// The copy-into functions must leave the target equal to the source, whatever it held before. The
// adaptive presets grow from none to one, the CPU presets shrink from three to one, and the tuning
// presets go from one to none.
TEST(SettingsCompare, CopyIntoReplacesTheTargetList) {
  Settings a = populated();
  Settings b = default_settings();
  b.cpu_allocation_presets = {{"Old", 1}, {"Older", 2}, {"Oldest", 4}};
  b.advanced_power_plan_tuning_presets = {{"Gone", {}}};
  clone_adaptive_engine_presets_from(b.adaptive_engine_presets, a.adaptive_engine_presets);
  clone_cpu_allocation_presets_from(b.cpu_allocation_presets, a.cpu_allocation_presets);
  clone_tuning_presets_from(b.advanced_power_plan_tuning_presets,
                            a.advanced_power_plan_tuning_presets);
  EXPECT_EQ(b.adaptive_engine_presets, a.adaptive_engine_presets);
  EXPECT_EQ(b.cpu_allocation_presets, a.cpu_allocation_presets);
  EXPECT_TRUE(b.advanced_power_plan_tuning_presets.empty());
  // Source and target are the same list here. Clearing the target before reading the source would
  // leave 0 entries instead of 1.
  clone_cpu_allocation_presets_from(a.cpu_allocation_presets, a.cpu_allocation_presets);
  EXPECT_EQ(a.cpu_allocation_presets.size(), 1u);
}

TEST(SettingsFeatureFlags, PageIdsReachTheirFeatureSwitch) {
  struct Case {
    std::size_t page;
    // Returns a reference, so a case can both compare the address of the field and write to it.
    std::function<bool&(Settings&)> flag;
  };
  // The lambdas spell out bool& because a deduced return type would be a plain bool, a copy with
  // no address in the settings.
  const std::vector<Case> cases = {
      {7, [](Settings& s) -> bool& { return s.by_activity.enabled; }},
      {8, [](Settings& s) -> bool& { return s.by_cpu_load.enabled; }},
      {10, [](Settings& s) -> bool& { return s.process_priority.enabled; }},
      {11, [](Settings& s) -> bool& { return s.thread_priority.enabled; }},
      {12, [](Settings& s) -> bool& { return s.dynamic_priority_boost.enabled; }},
      {13, [](Settings& s) -> bool& { return s.cpu_limiter.enabled; }},
      {14, [](Settings& s) -> bool& { return s.cpu_sets_soft.enabled; }},
      {16, [](Settings& s) -> bool& { return s.adaptive_engine.enabled; }},
      {17, [](Settings& s) -> bool& { return s.background_efficiency.enabled; }},
      {18, [](Settings& s) -> bool& { return s.app_suspension.enabled; }},
      {19, [](Settings& s) -> bool& { return s.by_running_app.enabled; }},
      {20, [](Settings& s) -> bool& { return s.io_priority.enabled; }},
      {21, [](Settings& s) -> bool& { return s.gpu_priority.enabled; }},
      {22, [](Settings& s) -> bool& { return s.memory_priority.enabled; }},
      {23, [](Settings& s) -> bool& { return s.memory_trim.enabled; }},
      {24, [](Settings& s) -> bool& { return s.processor_affinity_hard.enabled; }},
      {25, [](Settings& s) -> bool& { return s.by_foreground.enabled; }},
      {26, [](Settings& s) -> bool& { return s.by_time.enabled; }},
      {31, [](Settings& s) -> bool& { return s.timer_resolution.enabled; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    Settings s = default_settings();
    bool* flag = feature_enabled_flag(s, c.page);
    ASSERT_NE(flag, nullptr);
    // Compares addresses, not values: all the switches in the table are false by default, so a
    // value could not tell the right field from a wrong one.
    EXPECT_EQ(flag, &c.flag(s));
    *flag = true;
    // The same switch is set by hand on a second object. Equality then shows that the write
    // through the pointer reached this field and changed nothing else.
    Settings expected = default_settings();
    c.flag(expected) = true;
    EXPECT_TRUE(settings_eq(s, expected));
  }
  Settings s = default_settings();
  // These ids have no switch: 0 and 6 lie below the first mapped page, 9, 15 and 27 to 30 fall
  // into gaps, and 32 and 200 lie beyond the last. They must give null, not the flag of a
  // neighbour.
  for (std::size_t page : {0u, 6u, 9u, 15u, 27u, 28u, 29u, 30u, 32u, 200u}) {
    EXPECT_EQ(feature_enabled_flag(s, page), nullptr) << page;
  }
}

// The number given to an option setter is a position in the offered list, not an enum code, and
// the list depends on expose_all_priority_values. A position outside the list leaves the field
// alone.
TEST(SettingsFieldSetters, OptionSettersFollowTheOfferedValues) {
  Settings s = default_settings();
  // The basic list ends with AboveNormal at index 4, so 5 is one past it. AboveNormal is also the
  // default, so this step cannot tell "ignored" from "clamped"; the repeat after storing Idle can.
  set_adaptive_focus_process_priority(s, 5);
  EXPECT_EQ(s.adaptive_engine_process.focus_process_priority, PriorityClass::AboveNormal);
  set_adaptive_focus_process_priority(s, 1);
  EXPECT_EQ(s.adaptive_engine_process.focus_process_priority, PriorityClass::Idle);
  set_adaptive_focus_process_priority(s, 5);  // hidden while the basic set is offered
  EXPECT_EQ(s.adaptive_engine_process.focus_process_priority, PriorityClass::Idle);
  set_adaptive_focus_process_priority(s, 4);
  EXPECT_EQ(s.adaptive_engine_process.focus_process_priority, PriorityClass::AboveNormal);
  // The full list adds High at 5 and Realtime at 6 behind the basic entries, so index 4 still
  // means AboveNormal.
  s.advanced.expose_all_priority_values = true;
  set_adaptive_focus_process_priority(s, 5);
  EXPECT_EQ(s.adaptive_engine_process.focus_process_priority, PriorityClass::High);
  set_adaptive_focus_process_priority(s, 6);
  EXPECT_EQ(s.adaptive_engine_process.focus_process_priority, PriorityClass::Realtime);
  set_adaptive_focus_process_priority(s, 4);
  EXPECT_EQ(s.adaptive_engine_process.focus_process_priority, PriorityClass::AboveNormal);

  struct Case {
    const char* what;
    std::function<void(Settings&, std::uint64_t)> set;
    // Returns the bare code, so rows about different enum types fit into one table.
    std::function<std::uint8_t(const Settings&)> get;
    std::uint64_t index;
    std::uint8_t basic;  // code stored with the basic set offered
    std::uint8_t full;   // code stored with the full set offered
  };
  // Marks rows where the setter must not store anything. It cannot collide with a real code, since
  // the enums in this table have at most eight values, numbered from 0.
  const std::uint8_t unchanged = 0xFF;
  // Rows with differing results use an index that only the full list reaches, such as 7 for thread
  // priorities, where the basic list has seven entries. Boost modes, tri-states, memory
  // priorities, processor selections and allocation methods give the same result either way.
  // Thread index 1 is Idle although its code is 7, so a setter that cast the index would fail.
  const std::vector<Case> cases = {
      {"thread time critical", set_adaptive_thread_background_priority,
       [](const Settings& s) {
         return enum_code(s.adaptive_engine_process.thread_priority.background_priority);
       },
       7, unchanged, enum_code(ThreadPriorityLevel::TimeCritical)},
      {"thread idle", set_adaptive_thread_foreground_priority,
       [](const Settings& s) {
         return enum_code(s.adaptive_engine_process.thread_priority.foreground_priority);
       },
       1, enum_code(ThreadPriorityLevel::Idle), enum_code(ThreadPriorityLevel::Idle)},
      {"io critical", set_adaptive_io_visible_window_priority,
       [](const Settings& s) {
         return enum_code(s.adaptive_engine_process.io_priority.visible_window_priority);
       },
       5, unchanged, enum_code(IoPriorityLevel::Critical)},
      {"gpu high", set_adaptive_gpu_foreground_priority,
       [](const Settings& s) {
         return enum_code(s.adaptive_engine_process.gpu_priority.foreground_priority);
       },
       5, unchanged, enum_code(PriorityClass::High)},
      {"boost mode last", set_base_boost_mode,
       [](const Settings& s) {
         return enum_code(s.adaptive_engine.base_processor_policy.boost_mode);
       },
       6, enum_code(BoostMode::EfficientAggressiveAtGuaranteed),
       enum_code(BoostMode::EfficientAggressiveAtGuaranteed)},
      {"boost mode beyond", set_base_boost_mode,
       [](const Settings& s) {
         return enum_code(s.adaptive_engine.base_processor_policy.boost_mode);
       },
       7, unchanged, unchanged},
      {"battery boost", set_focus_and_launch_battery_mode,
       [](const Settings& s) {
         return enum_code(s.adaptive_engine.focus_and_launch_profile.battery_mode);
       },
       1, enum_code(BoostMode::Enabled), enum_code(BoostMode::Enabled)},
      {"tri-state", set_adaptive_visible_window_boost,
       [](const Settings& s) {
         return enum_code(s.adaptive_engine_process.dynamic_priority_boost.visible_window_boost);
       },
       1, enum_code(TriState::Enabled), enum_code(TriState::Enabled)},
      {"memory", set_adaptive_background_memory_priority,
       [](const Settings& s) {
         return enum_code(s.adaptive_engine_process.background_memory_priority);
       },
       5, enum_code(MemoryPriorityLevel::Normal), enum_code(MemoryPriorityLevel::Normal)},
      {"zone selection", set_zone_background_processor_selection,
       [](const Settings& s) {
         return enum_code(s.adaptive_engine_process.dynamic_resource_zone_settings
                              .background_processor_selection);
       },
       7, enum_code(ProcessorSelection::Custom), enum_code(ProcessorSelection::Custom)},
      {"allocation method", set_adaptive_cpu_allocation_method,
       [](const Settings& s) { return enum_code(s.adaptive_engine_process.cpu_allocation_method); },
       1, enum_code(CpuAllocationMethod::ProcessorAffinityHard),
       enum_code(CpuAllocationMethod::ProcessorAffinityHard)},
      {"allocation method beyond", set_adaptive_cpu_allocation_method,
       [](const Settings& s) { return enum_code(s.adaptive_engine_process.cpu_allocation_method); },
       2, unchanged, unchanged},
  };
  for (const Case& c : cases) {
    for (bool expose : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (expose ? " (full)" : " (basic)"));
      Settings t = default_settings();
      t.advanced.expose_all_priority_values = expose;
      // Read before the setter runs, because "unchanged" rows expect whatever default the field
      // had.
      const std::uint8_t before = c.get(t);
      c.set(t, c.index);
      const std::uint8_t expected = expose ? c.full : c.basic;
      EXPECT_EQ(c.get(t), expected == unchanged ? before : expected);
    }
  }
}

TEST(SettingsFieldSetters, SwitchAndValueSettersStoreWhatTheyAreGiven) {
  Settings s = default_settings();
  // Each value passed below differs from the default of its field, so a setter that did nothing
  // would leave s unequal to expected.
  set_adaptive_engine_enabled(s, true);
  set_adaptive_dynamic_resource_zones_enabled(s, true);
  set_adaptive_io_preserve_background_priority(s, false);
  set_adaptive_boost_visible_window_detection_enabled(s, false);
  set_adaptive_memory_priority_preserve_foreground(s, false);
  set_base_performance_max(s, 100);
  set_focus_and_launch_battery_policy(s, 0xFFFF'FFFFu);  // the field's whole range
  set_zone_foreground_share_percent(s, 0);               // no range check here
  set_adaptive_maximum_restrained_apps(s, 255);          // no range check either
  // Needs 48 bits. Passing it through a 32-bit type would cut it to 0xFFFF'FFFF and fail the
  // comparison.
  set_adaptive_reaction_time_ms(s, 0xFFFF'FFFF'FFFFull);
  Settings expected = default_settings();
  expected.adaptive_engine.enabled = true;
  expected.adaptive_engine_process.dynamic_resource_zones_enabled = true;
  expected.adaptive_engine_process.io_priority.preserve_background_priority = false;
  expected.adaptive_engine_process.dynamic_priority_boost.visible_window_detection_enabled = false;
  expected.adaptive_engine_process.memory_priority_preserve_foreground = false;
  expected.adaptive_engine.base_processor_policy.performance_max = 100;
  expected.adaptive_engine.focus_and_launch_profile.battery_policy = 0xFFFF'FFFFu;
  expected.adaptive_engine_process.dynamic_resource_zone_settings.foreground_share_percent = 0;
  expected.adaptive_engine_process.maximum_restrained_apps = 255;
  expected.adaptive_engine_process.reaction_time_ms = 0xFFFF'FFFF'FFFFull;
  EXPECT_TRUE(settings_eq(s, expected));
}

}  // namespace
}  // namespace quellmark
