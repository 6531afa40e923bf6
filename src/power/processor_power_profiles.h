#pragma once

// The four demand profiles of the adaptive engine's processor power policy and the processor
// values each one asks of the managed plan. The base policy is the floor of the quiet profile;
// busier profiles raise it to their own floors.

#include <cstdint>
#include <string_view>

#include "recovery/power_plans.h"
#include "settings/adaptive_engine_settings.h"

namespace quellmark {

// Ordered by demand: a larger value is a more performant profile.
enum class AdaptiveProfileKind : std::uint8_t { Idle, Responsive, BackgroundPressure, FocusAndLaunch };

// "Idle", "Responsive", "Background Pressure", "Focus and Launch".
std::string_view adaptive_profile_name(AdaptiveProfileKind kind);

ProcessorPowerPair adaptive_profile_power_values(AdaptiveProfileKind kind,
                                                 const ProcessorPowerValues& base,
                                                 bool has_efficiency_cores,
                                                 const AdaptivePowerBoostValues& background_pressure,
                                                 const AdaptivePowerBoostValues& focus_and_launch);

}  // namespace quellmark
