#pragma once

// Dynamic Resource Zones inside the adaptive engine: whether the zones apply, the foreground and
// background processor masks, and the zone state with its status key after the planner's answer.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "adaptive/adaptive_engine.h"
#include "adaptive/processor_selection.h"
#include "features/cpu_allocation_planner.h"
#include "platform/system_info.h"
#include "settings/adaptive_engine_settings.h"

namespace quellmark {

struct ZoneStatus {
  ZoneState state = ZoneState::Off;
  std::string key;

  friend bool operator==(const ZoneStatus&, const ZoneStatus&) = default;
};

// 1 (or 0 with the zones off) with "zone_grace" while the foreground app launches, else
// "zone_waiting"; the zones off give no key.
ZoneStatus initial_zone_status(bool zones_enabled, bool launch);

struct ZoneMasks {
  std::uint64_t foreground = 0;
  std::uint64_t background = 0;
};

// None when the settings are invalid, the machine is not one group of 2 to 64 processors, or the
// background set is empty or every processor. `loads` is asked only by a least-used selection.
std::optional<ZoneMasks> zone_processor_masks(
    const DynamicResourceZoneSettings& zone, ProcessorSelectionMemories& memories,
    platform::SystemInfo& system, const std::function<std::optional<std::vector<float>>()>& loads,
    Instant now);

// The state after a planner call that was asked for zones: in effect 3; held by a higher owner
// 4; not applicable 6; failed, or waiting for the retry after an attempt, 5; not attempted 1.
ZoneStatus zone_status_after_planner(const PlannerResult& result,
                                     const CpuAllocationPlannerState& planner, Instant now);

// The constant of a zone status key for the published status; empty for an unknown key.
std::string_view zone_status_word(std::string_view key);

// What the zones hold, for the engine's page.
std::string zone_placement_summary(const PlannerResult& result, const ZoneMasks& masks);

}  // namespace quellmark
