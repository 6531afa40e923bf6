#pragma once

// The machine's memory figures that the process list shows beside its rows.

#include <cstdint>
#include <optional>

namespace quellmark::platform {

class MemoryStatus {
 public:
  virtual ~MemoryStatus() = default;
  // GlobalMemoryStatusEx's total physical memory; none when the call fails.
  virtual std::optional<std::uint64_t> total_physical_memory() = 0;
};

}  // namespace quellmark::platform
