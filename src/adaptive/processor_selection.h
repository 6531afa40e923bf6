#pragma once

// The processors that Limit Background Processors and the background zone keep background work
// on: a selection of the settings turned into a logical-processor mask of processor group 0. A
// least-used choice follows the per-processor load, damped by a short memory per feature so it
// does not jump between processors from one evaluation to the next.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/clock.h"
#include "observation/processor_topology.h"
#include "settings/enums.h"

namespace quellmark {

// The features that keep a least-used memory, one slot each.
enum class SelectionSlot : std::uint8_t { LimitBackgroundProcessors = 0, DynamicResourceZones = 1 };

// A least-used choice and what it was made for.
struct ProcessorSelectionMemory {
  Instant chosen_at{};
  std::uint64_t mask = 0;
  std::uint64_t eligible = 0;  // every processor that passed the kind filter
  std::optional<CoreKind> kind_filter;  // none: any kind
  std::uint8_t percent = 0;

  friend bool operator==(const ProcessorSelectionMemory&,
                         const ProcessorSelectionMemory&) = default;
};

using ProcessorSelectionMemories = std::array<std::optional<ProcessorSelectionMemory>, 2>;

// A mask and whether it limits anything: one that comes to no processor or to every processor
// does not, and then the mask means nothing.
struct ProcessorMaskChoice {
  bool usable = false;
  std::uint64_t mask = 0;

  friend bool operator==(const ProcessorMaskChoice&, const ProcessorMaskChoice&) = default;
};

// A new least-used choice of the same size replaces the remembered one within this time only
// when it is clearly less loaded.
inline constexpr std::chrono::seconds kLeastUsedHoldTime{3};
inline constexpr double kLeastUsedGainPoints = 15.0;


// `loads`: busy percentage per logical processor index, absent when not sampled.
ProcessorMaskChoice build_processor_mask(ProcessorSelectionMemories& memories,
                                         ProcessorSelection selection,
                                         std::span<const std::uint8_t> custom_processors,
                                         std::uint8_t percent, SelectionSlot slot,
                                         std::span<const LogicalProcessor> processors,
                                         const std::optional<std::vector<float>>& loads,
                                         Instant now);

ProcessorMaskChoice select_least_used_processors(ProcessorSelectionMemories& memories,
                                                 std::uint8_t percent, SelectionSlot slot,
                                                 std::span<const LogicalProcessor> processors,
                                                 std::span<const float> loads, Instant now,
                                                 std::optional<CoreKind> kind_filter);

// The background zone gets what the foreground share leaves, at least 1 %.
std::uint8_t zone_background_percent(std::uint8_t foreground_share_percent);

}  // namespace quellmark
