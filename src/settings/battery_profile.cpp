/*
 * Keeps the sections shared by the main and battery profiles equal by copying them whole, in
 * whichever direction the caller picks.
 */
#include "settings/battery_profile.h"

#include "settings/settings_compare.h"

namespace quellmark {

Settings& ensure_battery_profile(Settings& settings) {
  if (settings.on_battery) return *settings.on_battery;
  Settings copy = clone_settings(settings);
  // The copy must hold no battery profile of its own, so that nesting stops at one level.
  copy.on_battery.reset();
  return settings.on_battery.emplace(std::move(copy));
}

namespace {

// Overwrites the target's values, so the argument order decides which profile's edits survive.
void copy_shared_sections(const Settings& from, Settings& to) {
  to.general = from.general;
  to.advanced = from.advanced;
  clone_adaptive_engine_presets_from(to.adaptive_engine_presets, from.adaptive_engine_presets);
  clone_cpu_allocation_presets_from(to.cpu_allocation_presets, from.cpu_allocation_presets);
  clone_tuning_presets_from(to.advanced_power_plan_tuning_presets,
                            from.advanced_power_plan_tuning_presets);
}

}  // namespace

Settings* sync_battery_profile_shared_sections(Settings& settings) {
  if (!settings.on_battery) return nullptr;
  Settings& battery = *settings.on_battery;
  copy_shared_sections(settings, battery);
  battery.on_battery.reset();
  return &battery;
}

void adopt_battery_profile_shared_sections(Settings& settings) {
  if (settings.on_battery) copy_shared_sections(*settings.on_battery, settings);
}

}  // namespace quellmark
