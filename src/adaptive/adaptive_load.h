#pragma once

// How loaded the machine is, for the adaptive engine: the system CPU load (one sample per second
// whoever asks), the busiest logical processor, the busiest GPU engine, their classification
// into headroom, CPU bound, GPU bound or both (with hysteresis), the busiest core of each kind
// and the I/O rate of all processes together. The runner keeps one sampler for its life.

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/clock.h"
#include "observation/cpu_load.h"
#include "observation/processor_topology.h"
#include "platform/processes.h"
#include "platform/system_info.h"

namespace quellmark {

enum class BottleneckClass : std::uint8_t { Unknown, Headroom, CpuBound, GpuBound, Mixed };

// What the adaptive engine page shows of the load; the figures in tenths of a percent.
struct AdaptiveLoadStatus {
  std::optional<std::string> error;  // the GPU query's failure in the last evaluation
  std::optional<std::uint16_t> total_cpu;
  std::optional<std::uint16_t> busiest_cpu;
  std::optional<std::uint16_t> busiest_gpu_engine;
  bool active = false;
  BottleneckClass bottleneck = BottleneckClass::Unknown;

  friend bool operator==(const AdaptiveLoadStatus&, const AdaptiveLoadStatus&) = default;
};

inline constexpr const char* kGpuEngineCounter = "\\GPU Engine(*)\\Utilization Percentage";
// Read plus write, in bytes per second, at which the I/O rate counts as busy.
inline constexpr double kBusyIoBytesPerSecond = 8388608.0;

// A new class is published on the third evaluation in a row that finds it.
struct BottleneckHysteresis {
  BottleneckClass candidate = BottleneckClass::Unknown;
  std::uint8_t count = 0;
  BottleneckClass current = BottleneckClass::Unknown;
};

// Bytes per second, each absent when it could not be measured.
struct IoRates {
  std::optional<double> total;
  std::optional<double> read;
  std::optional<double> write;

  friend bool operator==(const IoRates&, const IoRates&) = default;
};

// Transfer counts of every process that could be read, keyed by pid and creation time so a
// reused pid is not taken for the process that had it before.
struct IoSnapshot {
  Instant taken{};
  std::map<std::pair<std::uint32_t, std::uint64_t>, platform::IoTransferCounts> counts;
};

struct IoSampler {
  std::optional<IoSnapshot> last;
  IoRates rates;
  std::optional<Instant> next_sample;
};

// The busiest logical processor of each kind, in percent.
struct CoreLoadMaxima {
  std::optional<float> performance;
  std::optional<float> efficiency;
  std::optional<float> other;

  friend bool operator==(const CoreLoadMaxima&, const CoreLoadMaxima&) = default;
};

struct AdaptiveLoadSampler {
  CpuLoadSampler cpu;
  CpuLoadSample cpu_sample;
  std::optional<Instant> next_cpu_sample;
  // Each step measures per-processor load since its own previous run.
  std::optional<std::vector<ProcessorTimes>> classification_cores;
  std::optional<std::vector<ProcessorTimes>> upkeep_cores;
  std::vector<LogicalProcessor> topology;  // empty until first needed
  GpuEngineQuery gpu;
  BottleneckHysteresis classification;
  IoSampler io;
};

struct LoadServices {
  const Clock& clock;
  platform::SystemInfo& system;
  platform::PerformanceCounters& counters;
  platform::Processes& processes;
};

// The GPU engines' state in one evaluation: a value, an error, or neither (no data yet, or no
// engine at all).
struct GpuMeasurement {
  std::optional<float> busiest;
  std::optional<std::string> error;
};

// The cached system sample, refreshed when a second has passed since the last one.
const CpuLoadSample& cached_cpu_load_sample(AdaptiveLoadSampler& sampler, LoadServices& services);

// The load sampling step. `engine_enabled`: the master switch and the adaptive engine are on;
// otherwise the GPU query is closed, the class forgotten and an inactive block returned.
AdaptiveLoadStatus evaluate_adaptive_load(AdaptiveLoadSampler& sampler, bool engine_enabled,
                                          LoadServices& services);

GpuMeasurement measure_gpu_engines(GpuEngineQuery& query, platform::PerformanceCounters& counters);
// The busiest engine's utilisation summed over the processes using it; none without instances.
std::optional<float> busiest_gpu_engine(std::span<const platform::CounterArrayItem> items);

BottleneckClass classify_bottleneck(std::optional<float> total_cpu,
                                    std::optional<float> busiest_gpu,
                                    std::optional<float> busiest_cpu);
// Feeds one evaluation's class; returns the class to publish.
BottleneckClass advance_bottleneck(BottleneckHysteresis& hysteresis, BottleneckClass found);

// min(max(v, 0), 100) in tenths, rounded half away from zero; none for an absent or non-finite v.
std::optional<std::uint16_t> tenths_of_percent(std::optional<double> percent);

CoreLoadMaxima core_load_maxima(AdaptiveLoadSampler& sampler, LoadServices& services);

// Measured at most once per second, across two consecutive snapshots.
IoRates sample_system_io_rate(AdaptiveLoadSampler& sampler, LoadServices& services);
// The next rate is then measured across a fresh pair of snapshots.
void reset_system_io_sampler(AdaptiveLoadSampler& sampler);

}  // namespace quellmark
