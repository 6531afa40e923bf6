#pragma once

// The built-in core choices that CPU allocation masks are picked from: all processors, the
// performance and the efficiency cores, and the same with one logical processor per core.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "observation/processor_topology.h"

namespace quellmark {

struct CoreChoice {
  std::string label;  // translated, or a preset's name
  std::uint64_t mask = 0;
  friend bool operator==(const CoreChoice&, const CoreChoice&) = default;
};

// Always six, in a fixed order; a choice no processor qualifies for has mask 0, and users leave
// those out. Only processors below index 64 become bits.
std::vector<CoreChoice> build_core_choices(std::span<const LogicalProcessor> processors);

// Every processor below index 64.
std::uint64_t all_processors_mask(std::span<const LogicalProcessor> processors);

}  // namespace quellmark
