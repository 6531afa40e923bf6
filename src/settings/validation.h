#pragma once

// Checks that keep a configuration usable, and the rewrite that keeps stored priority levels
// within the values the pickers offer.

#include <string_view>

#include "core/result.h"
#include "settings/settings.h"

namespace quellmark {

inline constexpr std::string_view kZoneBlockMissingMessage =
    "Dynamic Resource Zones requires an explicit dynamic_resource_zone_settings block. Disable "
    "dynamic_resource_zones_enabled or provide foreground_share_percent, "
    "background_processor_selection and specific_processors.";
inline constexpr std::string_view kZoneShareMessage =
    "Dynamic Resource Zones foreground share must be between 1 and 99 percent.";
inline constexpr std::string_view kZoneProcessorIndexMessage =
    "Dynamic Resource Zones supports logical processor indices 0 through 63 only.";
inline constexpr std::string_view kZoneEmptyCustomMessage =
    "Dynamic Resource Zones requires a nonempty custom background selection.";

// The share must be 1 to 99 and every index at most 63, whether the zones are on or not; with
// `require_custom_selection` a custom selection must name at least one processor.
Result<void> validate_dynamic_resource_zones(const DynamicResourceZoneSettings& zone,
                                             bool require_custom_selection);

// The in-memory record of a read `adaptive_engine_process`: the default zone block when the
// document has none and the zones are off; a message when the block is missing or invalid.
Result<AdaptiveEngineProcessSettings> adaptive_engine_process_settings_from_wire(
    AdaptiveEngineProcessSettingsWire wire);

// Checks the zone block of the main profile, of every Adaptive Engine preset ("Preset '{}': {}")
// and of the battery profile, in that order; the first failure is returned.
Result<void> validate_dynamic_resource_zones_in_settings(const Settings& settings);

// Moves every level that only the full value set offers to the highest basic value, in both
// profiles: the tiers of process, thread, I/O and GPU priority and their exclusion rules, and
// the adaptive engine's tiers.
void restrict_priorities_to_basic_values(Settings& settings);

PriorityClass basic_priority_class(PriorityClass value);
ThreadPriorityLevel basic_thread_priority(ThreadPriorityLevel value);
IoPriorityLevel basic_io_priority(IoPriorityLevel value);

}  // namespace quellmark
