/*
 * Checks the zone blocks of a configuration and lowers its priority levels to the basic set.
 * Validation takes a profile's main block, then its presets, then follows the `on_battery` chain;
 * one shared check judges each block and the first failure ends the walk. A block read from a
 * document passes the same check while it is turned into the in-memory record. The rewrite covers
 * the same chain of profiles and sends each section's tiers and exclusion rules through the
 * mapping function for their level type.
 */
#include "settings/validation.h"

#include <optional>
#include <string>
#include <vector>

namespace quellmark {

namespace {

// Covers a single profile; the caller follows `on_battery`. Each block is paired with the enabled
// flag of its own process record, so a preset with its zones off may hold an empty custom
// selection even when the main settings have them on.
Result<void> validate_profile(const Settings& profile) {
  const AdaptiveEngineProcessSettings& process = profile.adaptive_engine_process;
  Result<void> main = validate_dynamic_resource_zones(process.dynamic_resource_zone_settings,
                                                      process.dynamic_resource_zones_enabled);
  if (!main) return main;
  for (const AdaptiveEnginePreset& preset : profile.adaptive_engine_presets) {
    const AdaptiveEngineProcessSettings& p = preset.adaptive_engine_process;
    Result<void> checked = validate_dynamic_resource_zones(p.dynamic_resource_zone_settings,
                                                           p.dynamic_resource_zones_enabled);
    // The shared messages don't say which block failed, so the preset's name goes in front. A
    // failure in the main block is returned without a prefix.
    if (!checked) return fail("Preset '" + preset.name + "': " + checked.error().message);
  }
  return {};
}

// All three tiers must have the same level type. Each is mapped from its own value alone, so the
// order of the assignments doesn't matter.
template <class Level, class Map>
void map_tier_levels(Level& foreground, Level& visible_window, Level& background, Map map) {
  foreground = map(foreground);
  visible_window = map(visible_window);
  background = map(background);
}

template <class Section, class Map>
void map_section_tiers(Section& section, Map map) {
  map_tier_levels(section.foreground_priority, section.visible_window_priority,
                  section.background_priority, map);
}

// An unset foreground or background value counts as `default`, and a mapped `default` is stored
// unset. The visible window value falls back on the background value and is always stored.
template <class Level, class Map>
void map_rule_tiers(std::optional<Level>& foreground, std::optional<Level>& visible_window,
                    std::optional<Level>& background, Map map) {
  // Copied before `background` is overwritten, so the visible window fallback starts from the
  // value as it was stored.
  const std::optional<Level> original_background = background;
  auto map_unset_default = [&](std::optional<Level>& value) {
    const Level mapped = map(value.value_or(Level::Default));
    value = mapped == Level::Default ? std::nullopt : std::optional<Level>(mapped);
  };
  map_unset_default(foreground);
  map_unset_default(background);
  // With a background of High and no visible window value, `basic_io_priority` gives Normal for
  // both. With neither set, the visible window is stored as Default while the background stays
  // unset.
  visible_window = map(visible_window.value_or(original_background.value_or(Level::Default)));
}

void restrict_profile(Settings& s) {
  map_section_tiers(s.process_priority, basic_priority_class);
  map_section_tiers(s.thread_priority, basic_thread_priority);
  map_section_tiers(s.io_priority, basic_io_priority);
  map_section_tiers(s.gpu_priority, basic_priority_class);

  AdaptiveEngineProcessSettings& a = s.adaptive_engine_process;
  // The foreground tier is called `focus_process_priority` here, so `map_section_tiers` does not
  // fit and the fields are passed one by one.
  map_tier_levels(a.focus_process_priority, a.visible_window_priority, a.background_priority,
                  basic_priority_class);
  map_section_tiers(a.io_priority, basic_io_priority);
  map_section_tiers(a.thread_priority, basic_thread_priority);
  map_section_tiers(a.gpu_priority, basic_priority_class);

  // The four lists share one rule type; each loop rewrites just the fields that belong to its own
  // section.
  for (ProcessExclusionRule& r : s.process_priority.exclusions) {
    map_rule_tiers(r.process_foreground_priority, r.process_visible_window_priority,
                   r.process_background_priority, basic_priority_class);
  }
  for (ProcessExclusionRule& r : s.thread_priority.exclusions) {
    map_rule_tiers(r.thread_foreground_priority, r.thread_visible_window_priority,
                   r.thread_background_priority, basic_thread_priority);
  }
  for (ProcessExclusionRule& r : s.io_priority.exclusions) {
    map_rule_tiers(r.io_foreground_priority, r.io_visible_window_priority, r.io_background_priority,
                   basic_io_priority);
  }
  for (ProcessExclusionRule& r : s.gpu_priority.exclusions) {
    map_rule_tiers(r.gpu_foreground_priority, r.gpu_visible_window_priority,
                   r.gpu_background_priority, basic_priority_class);
  }
}

}  // namespace

// Levels other than Realtime and High, Default included, pass through. AboveNormal maps to itself,
// so a second pass changes nothing.
PriorityClass basic_priority_class(PriorityClass value) {
  return value == PriorityClass::Realtime || value == PriorityClass::High
             ? PriorityClass::AboveNormal
             : value;
}

ThreadPriorityLevel basic_thread_priority(ThreadPriorityLevel value) {
  return value == ThreadPriorityLevel::TimeCritical ? ThreadPriorityLevel::Highest : value;
}

IoPriorityLevel basic_io_priority(IoPriorityLevel value) {
  return value == IoPriorityLevel::Critical || value == IoPriorityLevel::High
             ? IoPriorityLevel::Normal
             : value;
}

Result<void> validate_dynamic_resource_zones(const DynamicResourceZoneSettings& zone,
                                             bool require_custom_selection) {
  if (zone.foreground_share_percent < 1 || zone.foreground_share_percent > 99) {
    return fail(std::string(kZoneShareMessage));
  }
  // The index is unsigned, so just the upper bound needs a test: 63 passes, 64 fails.
  for (std::uint8_t index : zone.specific_processors) {
    if (index > 63) return fail(std::string(kZoneProcessorIndexMessage));
  }
  // An empty custom selection is refused just when the caller asks for it, so a half-filled block
  // can be kept while its zones are off.
  if (require_custom_selection &&
      zone.background_processor_selection == ProcessorSelection::Custom &&
      zone.specific_processors.empty()) {
    return fail(std::string(kZoneEmptyCustomMessage));
  }
  return {};
}

// The zone block arrives beside the other fields as an optional, which lets an absent block be
// told apart from one holding default values. Absence is an error when the zones are on.
Result<AdaptiveEngineProcessSettings> adaptive_engine_process_settings_from_wire(
    AdaptiveEngineProcessSettingsWire wire) {
  AdaptiveEngineProcessSettings settings = std::move(wire.fields);
  if (wire.dynamic_resource_zone_settings) {
    settings.dynamic_resource_zone_settings = std::move(*wire.dynamic_resource_zone_settings);
  } else if (settings.dynamic_resource_zones_enabled) {
    return fail(std::string(kZoneBlockMissingMessage));
  } else {
    settings.dynamic_resource_zone_settings = DynamicResourceZoneSettings{};
  }
  // Runs with the zones off too, so an out-of-range share or index is refused at reading time.
  Result<void> checked = validate_dynamic_resource_zones(settings.dynamic_resource_zone_settings,
                                                         settings.dynamic_resource_zones_enabled);
  if (!checked) return fail(checked.error().message);
  return settings;
}

Result<void> validate_dynamic_resource_zones_in_settings(const Settings& settings) {
  // Iterative over the chain of battery profiles.
  for (const Settings* profile = &settings; profile != nullptr;
       profile = profile->on_battery.get()) {
    Result<void> checked = validate_profile(*profile);
    if (!checked) return checked;
  }
  return {};
}

// Gathers plain pointers first because the chain can be followed in one direction only. They stay
// valid during the rewrite, since `restrict_profile` leaves `on_battery` alone.
void restrict_priorities_to_basic_values(Settings& settings) {
  std::vector<Settings*> chain;
  for (Settings* profile = &settings; profile != nullptr; profile = profile->on_battery.get()) {
    chain.push_back(profile);
  }
  // Battery profiles first.
  for (auto it = chain.rbegin(); it != chain.rend(); ++it)
    restrict_profile(**it);
}

}  // namespace quellmark
