/*
 * Checks how a Settings value carries a second Settings for battery use in its on_battery member.
 * ensure_battery_profile fills that member from the main settings when it is empty, and the two
 * may then differ. sync_battery_profile_shared_sections later overwrites just the shared sections,
 * from main to battery.
 */
#include <gtest/gtest.h>

#include "settings/battery_profile.h"
#include "settings/settings.h"
#include "settings/settings_compare.h"
#include "settings_test_support.h"

namespace quellmark {
namespace {

using settings_testing::exclusion;

TEST(SettingsBatteryProfile, EnsureCopiesTheMainProfileOnce) {
  Settings s = default_settings();
  s.process_priority.enabled = true;
  s.cpu_allocation_presets.push_back({"Low", 3});
  Settings& battery = ensure_battery_profile(s);
  ASSERT_TRUE(s.on_battery.has_value());
  EXPECT_EQ(&battery, s.on_battery.get());
  EXPECT_FALSE(battery.on_battery.has_value());
  // The main settings now hold a nested profile and the battery one holds none, so the clone drops
  // its own before the whole comparison.
  Settings main_only = clone_settings(s);
  main_only.on_battery.reset();
  EXPECT_TRUE(settings_eq(battery, main_only));

  // The profiles now differ, so a second call that copied again would turn this back to true.
  battery.process_priority.enabled = false;
  Settings& again = ensure_battery_profile(s);
  EXPECT_EQ(&again, &battery);
  EXPECT_FALSE(again.process_priority.enabled);
  EXPECT_TRUE(s.process_priority.enabled);
}

TEST(SettingsBatteryProfile, SyncCopiesOnlyTheSharedSections) {
  Settings s = default_settings();
  // Added to the battery profile alone: after the sync one entry must remain here and none may
  // reach the main list.
  ensure_battery_profile(s).process_priority.exclusions.push_back(exclusion(R"(C:\b.exe)"));
  s.general.enabled = false;
  s.general.navigation_collapsed = true;
  s.general.accent.custom_colors = {1, 2};
  s.advanced.action_log_mode = ActionLogMode::Error;
  AdaptiveEnginePreset preset;
  preset.name = "Shared";
  s.adaptive_engine_presets.push_back(preset);
  s.cpu_allocation_presets.push_back({"Mask", 6});
  s.advanced_power_plan_tuning_presets.push_back({"Tune", {}});
  s.timer_resolution.enabled = true;
  // Planted one level too deep, so the later has_value check shows that the sync clears it.
  s.on_battery->on_battery.emplace(default_settings());

  Settings* battery = sync_battery_profile_shared_sections(s);
  ASSERT_EQ(battery, s.on_battery.get());
  EXPECT_EQ(battery->general, s.general);
  EXPECT_FALSE(battery->general.enabled);
  EXPECT_EQ(battery->advanced, s.advanced);
  EXPECT_EQ(battery->adaptive_engine_presets, s.adaptive_engine_presets);
  EXPECT_EQ(battery->cpu_allocation_presets, s.cpu_allocation_presets);
  EXPECT_EQ(battery->advanced_power_plan_tuning_presets, s.advanced_power_plan_tuning_presets);
  EXPECT_FALSE(battery->on_battery.has_value());
  // Per-profile sections keep their own values.
  EXPECT_FALSE(battery->timer_resolution.enabled);
  ASSERT_EQ(battery->process_priority.exclusions.size(), 1u);
  EXPECT_TRUE(s.process_priority.exclusions.empty());
}

TEST(SettingsBatteryProfile, SyncWithoutABatteryProfileChangesNothing) {
  Settings s = default_settings();
  s.general.theme_mode = ThemeMode::Dark;
  const Settings before = clone_settings(s);
  EXPECT_EQ(sync_battery_profile_shared_sections(s), nullptr);
  EXPECT_TRUE(settings_eq(s, before));
  EXPECT_FALSE(s.on_battery.has_value());
}

}  // namespace
}  // namespace quellmark
