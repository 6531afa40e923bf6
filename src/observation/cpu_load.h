#pragma once

// System-wide and per-processor CPU load. Every caller keeps its own sampler, so a load is always
// measured between two consecutive calls of the same caller.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/system_info.h"

namespace quellmark {

struct CpuLoadSample {
  std::optional<float> usage_percent;
  std::optional<std::uint32_t> frequency_mhz;
  std::optional<std::uint32_t> max_frequency_mhz;
  friend bool operator==(const CpuLoadSample&, const CpuLoadSample&) = default;
};

enum class FrequencyQueryState { NotTried, OpenFrequencyOnly, OpenBoth, Failed };

inline constexpr const char* kProcessorFrequencyCounter =
    "\\Processor Information(_Total)\\Processor Frequency";
inline constexpr const char* kProcessorPerformanceCounter =
    "\\Processor Information(_Total)\\% Processor Performance";

// Where the frequency comes from the power information (no counters), a frequency that gave the
// same figures this many reads in a row is read only every kSteadyFrequencyEvery samples, the
// figures last read standing in between; once it moves it is read every sample again. Many
// systems report a fixed figure there, and under Wine each read parses /proc/cpuinfo.
inline constexpr std::uint32_t kSteadyFrequencyReads = 10;
inline constexpr std::uint32_t kSteadyFrequencyEvery = 5;

// The state one caller keeps between samples. Dropping it closes an open counter query.
struct CpuLoadSampler {
  bool previous_valid = false;
  std::uint64_t previous_idle = 0;
  std::uint64_t previous_kernel = 0;
  std::uint64_t previous_user = 0;
  FrequencyQueryState frequency_query_state = FrequencyQueryState::NotTried;
  std::unique_ptr<platform::CounterQuery> query;
  platform::CounterId frequency_counter = 0;
  platform::CounterId performance_counter = 0;
  // The power information's last figures, the reads in a row that gave them, and the samples
  // that take them as they are before the next read.
  std::optional<std::uint32_t> power_frequency_mhz;
  std::optional<std::uint32_t> power_max_frequency_mhz;
  std::uint32_t power_same_reads = 0;
  std::uint32_t power_reads_skipped = 0;
};

// Never fails; parts that cannot be read are absent. Without `with_frequency` no frequency source
// is touched.
CpuLoadSample sample_cpu_load(CpuLoadSampler& sampler, bool with_frequency,
                              platform::SystemInfo& system,
                              platform::PerformanceCounters& counters);

// Idle, kernel (including idle) and user time of one logical processor, in 100 ns.
struct ProcessorTimes {
  std::uint64_t idle = 0;
  std::uint64_t kernel = 0;
  std::uint64_t user = 0;
};

// Busy percentage per logical processor since `previous`, which is replaced by the current counts
// (cleared when the query fails). Absent on the first call, when the processor count changed, or
// when any processor gives no valid interval.
std::optional<std::vector<float>> sample_per_core_load(
    std::optional<std::vector<ProcessorTimes>>& previous, platform::SystemInfo& system);

// The runner's GPU engine utilisation query.
struct GpuEngineQuery {
  bool open = false;
  std::unique_ptr<platform::CounterQuery> query;
  platform::CounterId counter = 0;
  std::vector<std::uint8_t> buffer;
};

void close_gpu_engine_query(GpuEngineQuery& query);

}  // namespace quellmark
