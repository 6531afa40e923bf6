#include "settings/battery_profile.h"

#include "settings/settings_compare.h"

namespace quellmark {

Settings& ensure_battery_profile(Settings& settings) {
  if (settings.on_battery) return *settings.on_battery;
  Settings copy = clone_settings(settings);
  copy.on_battery.reset();
  return settings.on_battery.emplace(std::move(copy));
}

Settings* sync_battery_profile_shared_sections(Settings& settings) {
  if (!settings.on_battery) return nullptr;
  Settings& battery = *settings.on_battery;
  battery.general = settings.general;
  battery.advanced = settings.advanced;
  clone_adaptive_engine_presets_from(battery.adaptive_engine_presets,
                                     settings.adaptive_engine_presets);
  clone_cpu_allocation_presets_from(battery.cpu_allocation_presets,
                                    settings.cpu_allocation_presets);
  clone_tuning_presets_from(battery.advanced_power_plan_tuning_presets,
                            settings.advanced_power_plan_tuning_presets);
  battery.on_battery.reset();
  return &battery;
}

}  // namespace quellmark
