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
  std::string label;  // translated, or a preset's name
  std::uint64_t mask = 0;
  friend bool operator==(const CoreChoice&, const CoreChoice&) = default;
};

// All, P-cores, E-cores, all cores without SMT, P-cores without SMT, E-cores without SMT: always
// six in this order; a choice no processor qualifies for has mask 0, and users leave those out.
std::vector<CoreChoice> build_core_choices(std::span<const LogicalProcessor> processors);

// Every processor below index 64.
std::uint64_t all_processors_mask(std::span<const LogicalProcessor> processors);

// "P-core", "E-core" or "Core", translated.
std::string core_kind_label(CoreKind kind);

// A processor checkbox's label: "5 (P-core 2)".
std::string processor_label(const LogicalProcessor& processor);

}  // namespace quellmark::ui
