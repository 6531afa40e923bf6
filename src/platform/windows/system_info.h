#pragma once

// Machine-wide figures and performance counters on Win32.

#include "platform/system_info.h"

namespace quellmark::platform::windows {

class WindowsSystemInfo final : public SystemInfo {
 public:
  std::uint32_t logical_processor_count() override;
  std::uint32_t active_processor_group_count() override;
  OsResult<SystemTimes> system_times() override;
  OsResult<std::vector<ProcessorPowerInfo>> processor_power(std::uint32_t count) override;
  OsResult<std::vector<ProcessorPerformance>> processor_performance(std::uint32_t count) override;
  std::vector<std::uint8_t> processor_core_records() override;
  OsResult<std::vector<std::uint8_t>> system_cpu_set_information() override;
};

// The pdh functions are resolved at run time; a missing one fails the query with
// ERROR_PROC_NOT_FOUND.
class WindowsPerformanceCounters final : public PerformanceCounters {
 public:
  OsResult<std::unique_ptr<CounterQuery>> open_query() override;
};

}  // namespace quellmark::platform::windows
