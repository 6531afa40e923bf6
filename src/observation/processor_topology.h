#pragma once

// The logical processors of processor group 0: their numbers, which share a physical core, and
// on hybrid processors which are performance and which are efficiency cores.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/system_info.h"

namespace quellmark {

enum class CoreKind : std::uint8_t { Performance, Efficiency, Uniform };

struct LogicalProcessor {
  std::uint64_t index = 0;  // bit position in group 0's affinity mask
  std::uint64_t core = 0;   // ordinal of the core record, in the order Windows lists them
  std::uint8_t efficiency_class = 0;
  CoreKind kind = CoreKind::Uniform;

  friend bool operator==(const LogicalProcessor&, const LogicalProcessor&) = default;
};

// Parses a GetLogicalProcessorInformationEx(RelationProcessorCore) buffer; absent when it holds
// no group-0 processor.
std::optional<std::vector<LogicalProcessor>> parse_processor_core_records(
    std::span<const std::uint8_t> records);

std::optional<std::vector<LogicalProcessor>> query_processor_topology(platform::SystemInfo& system);

// The topology, or a plain list from the processor count (1 to 64 entries); never empty.
std::vector<LogicalProcessor> list_logical_processors(platform::SystemInfo& system);

// The topology only on a machine with one processor group and 2 to 64 logical processors.
std::optional<std::vector<LogicalProcessor>> single_group_processor_list(
    platform::SystemInfo& system);

// One logical processor of each core (the first listed), as a mask of indices below 64.
std::uint64_t one_thread_per_core_mask(std::span<const LogicalProcessor> processors);

}  // namespace quellmark
