/*
 * Splits the processors of a single-group machine into two disjoint masks, one for the foreground
 * app and one for the background, and turns the planner's answer into a state with a status key.
 * The background mask is chosen first, through build_processor_mask and the memory of the
 * DynamicResourceZones slot, and the foreground gets the rest. Before a planner answer exists the
 * status comes from the switch and the launch flag alone; afterwards it follows the planner's
 * result and its retry time.
 */
#include "adaptive/dynamic_zones.h"

#include <cstdio>

#include "observation/processor_topology.h"
#include "observation/process_snapshot.h"
#include "settings/validation.h"

namespace quellmark {

namespace {

bool least_used(ProcessorSelection selection) {
  return selection == ProcessorSelection::LeastUsed ||
         selection == ProcessorSelection::LeastUsedPerformanceCores ||
         selection == ProcessorSelection::LeastUsedEfficiencyCores;
}

std::string hex_mask(std::uint64_t mask) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(mask));
  return text;
}

}  // namespace

ZoneStatus initial_zone_status(bool zones_enabled, bool launch) {
  if (!zones_enabled) return {ZoneState::Off, ""};
  return {ZoneState::Waiting, launch ? "zone_grace" : "zone_waiting"};
}

std::optional<ZoneMasks> zone_processor_masks(
    const DynamicResourceZoneSettings& zone, ProcessorSelectionMemories& memories,
    platform::SystemInfo& system, const std::function<std::optional<std::vector<float>>()>& loads,
    Instant now) {
  if (!validate_dynamic_resource_zones(zone, true)) return std::nullopt;
  const auto processors = single_group_processor_list(system);
  if (!processors) return std::nullopt;
  std::uint64_t all = 0;
  for (const LogicalProcessor& processor : *processors)
    if (processor.index < 64) all |= std::uint64_t{1} << processor.index;
  const std::optional<std::vector<float>> per_core =
      least_used(zone.background_processor_selection) ? loads() : std::nullopt;
  // The settings hold the foreground's share, so it is inverted first: a share of 75 asks for 25
  // percent, which a least-used selection on 8 processors rounds to 2, leaving 6 for the
  // foreground. A missing load sample makes the choice unusable, and no masks come back.
  const ProcessorMaskChoice choice =
      build_processor_mask(memories, zone.background_processor_selection, zone.specific_processors,
                           zone_background_percent(zone.foreground_share_percent),
                           SelectionSlot::DynamicResourceZones, *processors, per_core, now);
  const std::uint64_t background = choice.mask & all;
  // Both zones need at least one processor. With all = 0xFF and a background of 0xC0 the
  // foreground becomes 0x3F; a background of 0xFF would leave it 0.
  if (!choice.usable || background == 0 || background == all) return std::nullopt;
  return ZoneMasks{all & ~background, background};
}

ZoneStatus zone_status_after_planner(const PlannerResult& result,
                                     const CpuAllocationPlannerState& planner, Instant now) {
  if (result.zones_in_effect) return {ZoneState::Active, "zone_active"};
  switch (result.zone_outcome) {
    case ZoneOutcome::HeldByHigherOwner:
      return {ZoneState::ForegroundUnavailable, "zone_foreground_unavailable"};
    case ZoneOutcome::NotApplicable:
      return {ZoneState::Unavailable, "zone_unavailable"};
    case ZoneOutcome::Failed:
      return {ZoneState::Retry, "zone_retry"};
    case ZoneOutcome::None:
      break;
  }
  // The planner made no attempt in this call, but an earlier one set a retry time still ahead, so
  // the state stays Retry until that instant.
  if (planner.zone_retry_at && now < *planner.zone_retry_at)
    return {ZoneState::Retry, "zone_retry"};
  return {ZoneState::Waiting, "zone_waiting"};
}

// The result views a string literal, not the caller's key, so it stays valid after the key's
// string is gone.
std::string_view zone_status_word(std::string_view key) {
  static constexpr std::string_view kWords[] = {
      "zone_active", "zone_waiting",     "zone_grace",     "zone_retry",
      "zone_observations", "zone_unavailable", "zone_foreground_unavailable"};
  for (std::string_view word : kWords)
    if (word == key) return word;
  return {};
}

std::string zone_placement_summary(const PlannerResult& result, const ZoneMasks& masks) {
  return "Foreground zone " + hex_mask(masks.foreground) + ": " +
         format_process_count(result.foreground_zone_held) + "; background zone " +
         hex_mask(masks.background) + ": " + format_process_count(result.background_zone_held) +
         ".";
}

}  // namespace quellmark
