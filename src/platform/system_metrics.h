#pragma once

// The home dashboard's sources besides the processor: physical memory and the system cache, and
// the network interface table.

#include <cstdint>
#include <optional>
#include <vector>

namespace quellmark::platform {

// GlobalMemoryStatusEx.
struct MemoryStatus {
  std::uint32_t memory_load = 0;  // percent
  std::uint64_t total_physical = 0;
  std::uint64_t available_physical = 0;
};

// GetPerformanceInfo.
struct PerformanceInformation {
  std::uint64_t system_cache_pages = 0;
  std::uint64_t page_size = 0;
};

class MemoryInformation {
 public:
  virtual ~MemoryInformation() = default;
  virtual std::optional<MemoryStatus> memory_status() = 0;
  virtual std::optional<PerformanceInformation> performance_information() = 0;
};

// What the dashboard reads of one interface, its type and states decided here.
struct NetworkInterfaceRow {
  std::uint64_t luid = 0;
  bool loopback = false;
  bool up = false;               // operationally up
  bool media_connected = false;  // its medium connected
  std::uint64_t received_octets = 0;
  std::uint64_t sent_octets = 0;
};

class NetworkInterfaces {
 public:
  virtual ~NetworkInterfaces() = default;
  // GetIfTable2; absent when the call fails or gives no table.
  virtual std::optional<std::vector<NetworkInterfaceRow>> interface_table() = 0;
  // GetIfEntry2 for one interface; absent when the call fails (the interface went away).
  virtual std::optional<NetworkInterfaceRow> interface_entry(std::uint64_t luid) = 0;
};

}  // namespace quellmark::platform
