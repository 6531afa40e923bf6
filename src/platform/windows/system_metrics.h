#pragma once

// Memory figures and the network interface table on Win32. GetPerformanceInfo and the iphlpapi
// table calls are resolved at run time.

#include "platform/system_metrics.h"

namespace quellmark::platform::windows {

class WindowsMemoryInformation final : public MemoryInformation {
 public:
  std::optional<MemoryStatus> memory_status() override;
  std::optional<PerformanceInformation> performance_information() override;
};

class WindowsNetworkInterfaces final : public NetworkInterfaces {
 public:
  std::optional<std::vector<NetworkInterfaceRow>> interface_table() override;
  std::optional<NetworkInterfaceRow> interface_entry(std::uint64_t luid) override;
};

}  // namespace quellmark::platform::windows
