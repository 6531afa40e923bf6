#pragma once

// The adaptive engine's presets: the four built-in ones, user presets copied into the settings,
// presets built from the settings, and the label keys the adaptive engine page shows for them
// and for the processor selections.

#include <cstdint>
#include <string>
#include <string_view>

#include "settings/settings.h"

namespace quellmark {

enum class BuiltinAdaptivePreset : std::uint8_t { PowerSave, Balanced, Performance, Speed };

// Writes the preset's values into the `adaptive_engine` and `adaptive_engine_process` sections;
// the switch, CPU pressure restraint, the allocation method, the processor list and the custom
// rules stay as they are.
void apply_builtin_adaptive_preset(Settings& settings, BuiltinAdaptivePreset preset);

// Copies a user preset into the settings. The settings keep their own custom rules and the
// exclusions of the four embedded priority sections.
void apply_adaptive_engine_preset(Settings& settings, const AdaptiveEnginePreset& preset);

// A preset of the current settings, without their custom rules and exclusions.
AdaptiveEnginePreset preset_from_adaptive_settings(const Settings& settings, std::string name);

// Translation keys; the page shows the key itself where no table holds it.
std::string_view builtin_preset_label_key(BuiltinAdaptivePreset preset);
std::string_view processor_selection_label_key(ProcessorSelection selection);

}  // namespace quellmark
