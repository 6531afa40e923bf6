/*
 * Turns a demand profile into a pair of processor values, the first for AC power and the second
 * for battery. The base policy is normalized once, then either returned unchanged for both or
 * passed through raised, which lifts each number to the profile's floor and never lowers it.
 * Everything is computed from the arguments, with no shared state.
 */
#include "power/processor_power_profiles.h"

#include <algorithm>

namespace quellmark {

namespace {

// One source's floors; a profile's boost policy and mode come from its settings.
struct Floors {
  // Filled by position in the braces below; the four numbers share a type, so two swapped values
  // would still compile.
  std::uint32_t core_parking, minimum, maximum, boost_policy;
  BoostMode boost_mode;
};

ProcessorPowerValues raised(const ProcessorPowerValues& base, const Floors& floor) {
  ProcessorPowerValues v;
  v.core_parking_min = std::max(floor.core_parking, base.core_parking_min);
  v.performance_min = std::max(floor.minimum, base.performance_min);
  // Needs performance_min set first, so the maximum cannot end below it: floor 85, base maximum 80
  // and a raised minimum of 90 give 90.
  v.performance_max =
      std::max(std::max(floor.maximum, base.performance_max), v.performance_min);
  // The cap of 100 applies to the floor alone, which may come from settings.
  v.boost_policy = std::max(std::min(floor.boost_policy, 100u), base.boost_policy);
  // The base mode belongs to the quiet profile only.
  v.boost_mode = floor.boost_mode;
  return v;
}

}  // namespace

std::string_view adaptive_profile_name(AdaptiveProfileKind kind) {
  switch (kind) {
    case AdaptiveProfileKind::Idle:
      return "Idle";
    case AdaptiveProfileKind::Responsive:
      return "Responsive";
    case AdaptiveProfileKind::BackgroundPressure:
      return "Background Pressure";
    case AdaptiveProfileKind::FocusAndLaunch:
      return "Focus and Launch";
  }
  return "Idle";
}

ProcessorPowerPair adaptive_profile_power_values(AdaptiveProfileKind kind,
                                                 const ProcessorPowerValues& base_policy,
                                                 bool has_efficiency_cores,
                                                 const AdaptivePowerBoostValues& background,
                                                 const AdaptivePowerBoostValues& focus) {
  const ProcessorPowerValues base = normalized_processor_power_values(base_policy);
  const bool e = has_efficiency_cores;
  switch (kind) {
    case AdaptiveProfileKind::Idle:
      return {base, base};
    case AdaptiveProfileKind::Responsive:
      return {raised(base, {25, 10, 85, 45, BoostMode::EfficientEnabled}),
              raised(base, {10, 5, 70, 30, BoostMode::EfficientEnabled})};
    case AdaptiveProfileKind::BackgroundPressure:
      // Efficiency cores lower the AC parking and minimum floors only; a base parking value of 70
      // stays 70 either way.
      return {raised(base, {e ? 40u : 60u, e ? 15u : 20u, 100, background.ac_policy,
                            background.ac_mode}),
              raised(base, {30, 10, 90, background.battery_policy, background.battery_mode})};
    case AdaptiveProfileKind::FocusAndLaunch:
      return {raised(base, {e ? 50u : 100u, e ? 20u : 35u, 100, focus.ac_policy, focus.ac_mode}),
              raised(base, {e ? 40u : 60u, e ? 15u : 20u, 100, focus.battery_policy,
                            focus.battery_mode})};
  }
  // A kind outside the enumerators gets the same values as Idle.
  return {base, base};
}

}  // namespace quellmark
