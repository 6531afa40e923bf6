#pragma once

// Machine-wide figures: processor count and times, power information, the processor core
// records, and performance counter queries.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/os_error.h"

namespace quellmark::platform {

// GetSystemTimes, each a FILETIME as one count of 100 ns.
struct SystemTimes {
  std::uint64_t idle = 0;
  std::uint64_t kernel = 0;
  std::uint64_t user = 0;
};

// One PROCESSOR_POWER_INFORMATION record.
struct ProcessorPowerInfo {
  std::uint32_t number = 0;
  std::uint32_t max_mhz = 0;
  std::uint32_t current_mhz = 0;
};

// One SYSTEM_PROCESSOR_PERFORMANCE_INFORMATION record; the system reports signed counts.
struct ProcessorPerformance {
  std::int64_t idle = 0;
  std::int64_t kernel = 0;
  std::int64_t user = 0;
};

class SystemInfo {
 public:
  virtual ~SystemInfo() = default;

  // dwNumberOfProcessors of GetSystemInfo, as reported (may be 0 or above 64).
  virtual std::uint32_t logical_processor_count() = 0;
  virtual std::uint32_t active_processor_group_count() = 0;
  virtual OsResult<SystemTimes> system_times() = 0;
  // CallNtPowerInformation(ProcessorInformation) with room for `count` records.
  virtual OsResult<std::vector<ProcessorPowerInfo>> processor_power(std::uint32_t count) = 0;
  // NtQuerySystemInformation(SystemProcessorPerformanceInformation) for `count` processors.
  virtual OsResult<std::vector<ProcessorPerformance>> processor_performance(
      std::uint32_t count) = 0;
  // The raw GetLogicalProcessorInformationEx(RelationProcessorCore) buffer, its length being the
  // returned length; empty when the call gives nothing.
  virtual std::vector<std::uint8_t> processor_core_records() = 0;
  // GetSystemCpuSetInformation (no process), resolved at run time: the size query, then the
  // records as the call wrote them, up to the length it returned.
  virtual OsResult<std::vector<std::uint8_t>> system_cpu_set_information() = 0;
};

// A performance counter reading as PdhGetFormattedCounterValue(PDH_FMT_DOUBLE) gives it; `valid`
// when its counter status says the value holds data.
struct CounterReading {
  bool valid = false;
  double value = 0;
};

using CounterId = std::uint32_t;

// One instance of a wildcard counter as PdhGetFormattedCounterArrayW(PDH_FMT_DOUBLE) gives it;
// only instances whose name is a valid text within the returned buffer are passed on.
struct CounterArrayItem {
  std::string name;
  bool valid = false;  // as CounterReading::valid
  double value = 0;

  friend bool operator==(const CounterArrayItem&, const CounterArrayItem&) = default;
};

// An open performance counter query, closed by the destructor.
class CounterQuery {
 public:
  virtual ~CounterQuery() = default;
  // PdhAddEnglishCounterW.
  virtual OsResult<CounterId> add_english_counter(std::string_view path) = 0;
  virtual OsResult<void> collect() = 0;
  virtual OsResult<CounterReading> formatted_double(CounterId counter) = 0;
  // PdhGetFormattedCounterArrayW: the size query, then the read into a zeroed buffer. A failure's
  // code is the PDH status; collect and the reads fail with NoDataYet before a rate counter has two
  // samples.
  virtual OsResult<std::vector<CounterArrayItem>> formatted_double_array(CounterId counter) = 0;
};

// Whether a counter value's status is PDH_CSTATUS_VALID_DATA or PDH_CSTATUS_NEW_DATA.
bool counter_status_valid(std::uint32_t status);
// The kind of a failed PDH call's status: NoDataYet for PDH_CSTATUS_INVALID_DATA, else Failed.
OsErrorKind pdh_status_kind(std::uint32_t status);

class PerformanceCounters {
 public:
  virtual ~PerformanceCounters() = default;
  // PdhOpenQueryW.
  virtual OsResult<std::unique_ptr<CounterQuery>> open_query() = 0;
};

}  // namespace quellmark::platform
