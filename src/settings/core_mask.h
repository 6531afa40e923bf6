#pragma once

// Logical-processor masks that the program builds itself. Bit n selects processor n, but a
// settings document cannot hold bit 63 (TOML integers are signed 64-bit), so built masks never
// set it: otherwise every later save would fail on a machine with 64 logical processors.

#include <cstddef>
#include <cstdint>

namespace quellmark {

inline constexpr std::uint64_t kBuiltCoreMaskLimit = 0x7FFF'FFFF'FFFF'FFFFull;

// `mask` without bit 63.
constexpr std::uint64_t cap_built_core_mask(std::uint64_t mask) {
  return mask & kBuiltCoreMaskLimit;
}

// Processors 0 to count - 1, count held to 1..63: the fallback when no topology is known.
constexpr std::uint64_t core_mask_for_processor_count(std::size_t count) {
  if (count < 1) count = 1;
  if (count >= 63) return kBuiltCoreMaskLimit;
  return (std::uint64_t{1} << count) - 1;
}

}  // namespace quellmark
