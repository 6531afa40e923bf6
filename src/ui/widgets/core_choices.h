#pragma once

// The six processor choices the processor pickers offer, each a label and a mask of logical
// processors (bit i for index i; indices from 64 on are left out).

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "observation/processor_topology.h"

namespace quellmark::ui {

struct CoreChoice {
  std::string label;
  std::uint64_t mask = 0;
  friend bool operator==(const CoreChoice&, const CoreChoice&) = default;
};

// All, P-cores, E-cores, all cores without SMT, P-cores without SMT, E-cores without SMT.
std::vector<CoreChoice> build_core_choices(std::span<const LogicalProcessor> processors);

}  // namespace quellmark::ui
