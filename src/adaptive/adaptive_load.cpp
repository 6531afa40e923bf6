/*
 * Turns raw CPU, GPU and I/O readings into load figures and a bottleneck class.
 * evaluate_adaptive_load gathers the total CPU load, the busiest core and the busiest GPU engine,
 * classifies them and passes the class through a hysteresis before publishing it. core_load_maxima
 * and sample_system_io_rate are separate entry points on the same AdaptiveLoadSampler, which
 * carries baselines, cached results and the open GPU query from one call to the next. Since
 * results depend on that stored state, a caller must pass the same sampler each time.
 */
#include "adaptive/adaptive_load.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "observation/process_snapshot.h"

namespace quellmark {

namespace {

// Shared by the cached CPU sample and the I/O rate; a call that comes sooner gets the stored
// result.
constexpr std::chrono::seconds kSampleInterval{1};

// With its eight hex digits the text is 51 characters, which fits the buffer; snprintf would cut a
// longer one short.
std::string gpu_query_error(std::uint32_t status) {
  char text[64];
  std::snprintf(text, sizeof text, "PDH GPU Engine query failed with status 0x%08X.",
                static_cast<unsigned>(status));
  return text;
}

// The largest value that is a number.
std::optional<float> largest(std::span<const float> values) {
  std::optional<float> best;
  for (const float v : values) {
    // Comparisons with NaN are false, so a NaN taken first would stay as the best.
    if (std::isnan(v)) continue;
    if (!best || v > *best) best = v;
  }
  return best;
}

// Compares a with the room left above b, because a + b itself would wrap before it could be
// tested.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max()
                                                           : a + b;
}

// The I/O counts of every process that can be opened and read; none when the walk fails.
std::optional<IoSnapshot> take_io_snapshot(LoadServices& services) {
  platform::Processes& processes = services.processes;
  const platform::ToolhelpWalk walk = processes.walk_processes();
  if (!walk.created) return std::nullopt;
  IoSnapshot snapshot;
  for (const platform::ToolhelpProcess& entry : walk.entries) {
    // Pid 0 is the idle process, which cannot be opened.
    if (entry.pid == 0) continue;
    auto handle =
        processes.open_process(entry.pid, platform::process_access::kQueryLimitedInformation);
    if (!handle || !*handle) continue;
    auto times = processes.times(**handle);
    if (!times) continue;
    auto counts = processes.io_transfer_counts(**handle);
    if (!counts) continue;
    snapshot.counts[{entry.pid, times->creation}] = *counts;
  }
  // A walk that broke off lists only some of the processes, so the counts read so far are dropped.
  if (toolhelp_walk_error(walk.error)) return std::nullopt;
  snapshot.taken = services.clock.now();
  if (snapshot.counts.empty()) return std::nullopt;
  return snapshot;
}

}  // namespace

// The reference points into the sampler, so the next refresh changes what the caller sees through
// it.
const CpuLoadSample& cached_cpu_load_sample(AdaptiveLoadSampler& sampler, LoadServices& services) {
  if (!sampler.next_cpu_sample || services.clock.now() >= *sampler.next_cpu_sample) {
    sampler.cpu_sample = sample_cpu_load(sampler.cpu, false, services.system, services.counters);
    sampler.next_cpu_sample = services.clock.now() + kSampleInterval;
  }
  return sampler.cpu_sample;
}

std::optional<std::uint16_t> tenths_of_percent(std::optional<double> percent) {
  // NaN would pass through the clamp and has no integer to convert to. For finite input the clamp
  // bounds the result to 0 to 1000: 45.67 gives 457, 130 gives 1000.
  if (!percent || !std::isfinite(*percent)) return std::nullopt;
  return static_cast<std::uint16_t>(std::round(std::clamp(*percent, 0.0, 100.0) * 10.0));
}

std::optional<float> busiest_gpu_engine(std::span<const platform::CounterArrayItem> items) {
  // One engine appears once per process using it; its load is their sum.
  std::map<std::string, double> engines;
  for (const platform::CounterArrayItem& item : items) {
    if (!item.valid) continue;
    if (!std::isfinite(item.value) || item.value < 0) continue;
    std::string key = item.name;
    // Drops the process part of the name so that instances of one engine share a key: "pid_12_x"
    // at 30 and "pid_40_x" at 25 both add to "x", which ends at 55. The search starts at 4 to pass
    // the underscore of "pid_" itself.
    if (item.name.size() >= 4 && item.name.starts_with("pid_")) {
      const std::size_t separator = item.name.find('_', 4);
      if (separator != std::string::npos) key = item.name.substr(separator + 1);
    }
    engines[key] += item.value;
  }
  if (engines.empty()) return std::nullopt;
  double busiest = 0;
  // Clamped after summing, so an engine whose processes add up to 120 counts as 100.
  for (const auto& [key, sum] : engines)
    busiest = std::max(busiest, std::clamp(sum, 0.0, 100.0));
  return static_cast<float>(busiest);
}

GpuMeasurement measure_gpu_engines(GpuEngineQuery& query, platform::PerformanceCounters& counters) {
  if (!query.open) {
    auto opened = counters.open_query();
    if (!opened) return {std::nullopt, gpu_query_error(opened.error().code)};
    auto counter = (*opened)->add_english_counter(kGpuEngineCounter);
    if (!counter) return {std::nullopt, gpu_query_error(counter.error().code)};
    // Stored only once the counter has been added, so a failure above leaves the query closed and
    // the next call starts over.
    query.query = std::move(*opened);
    query.counter = *counter;
    query.open = true;
  }
  // Any failure but the missing first sample closes the query; the next evaluation reopens it.
  const auto failed = [&query](const platform::OsError& error) -> GpuMeasurement {
    // A utilisation rate needs two collections. Closing here would throw away the first one, and
    // no call would ever get a value.
    if (error.kind == platform::OsErrorKind::NoDataYet) return {};
    close_gpu_engine_query(query);
    return {std::nullopt, gpu_query_error(error.code)};
  };
  if (auto collected = query.query->collect(); !collected) return failed(collected.error());
  auto items = query.query->formatted_double_array(query.counter);
  if (!items) return failed(items.error());
  return {busiest_gpu_engine(*items), std::nullopt};
}

// Total CPU at 90 with GPU at 80 gives Mixed; 90 with 40 gives CpuBound; 50 with 80 gives
// GpuBound.
BottleneckClass classify_bottleneck(std::optional<float> total_cpu,
                                    std::optional<float> busiest_gpu,
                                    std::optional<float> busiest_cpu) {
  if (!total_cpu || !busiest_gpu) return BottleneckClass::Unknown;
  const float c = *total_cpu;
  const float g = *busiest_gpu;
  if (c >= 85) return g >= 75 ? BottleneckClass::Mixed : BottleneckClass::CpuBound;
  if (g >= 75) return BottleneckClass::GpuBound;
  // One saturated core can hold the machine back while the total looks low: total 20, GPU 30 and a
  // core at 95 is CpuBound. Without a per-core figure this test is skipped.
  if (busiest_cpu && *busiest_cpu >= 90) return BottleneckClass::CpuBound;
  return BottleneckClass::Headroom;
}

// With Headroom published, CpuBound found three times returns Headroom, Headroom, CpuBound. A
// different class in between restarts the count at 1.
BottleneckClass advance_bottleneck(BottleneckHysteresis& h, BottleneckClass found) {
  if (found != h.candidate) {
    h.candidate = found;
    h.count = 1;
    return h.current;
  }
  // Stops at 255 so that the 8-bit count does not wrap to 0.
  if (h.count < 255) ++h.count;
  if (h.count > 2) h.current = h.candidate;
  return h.current;
}

AdaptiveLoadStatus evaluate_adaptive_load(AdaptiveLoadSampler& sampler, bool engine_enabled,
                                          LoadServices& services) {
  if (!engine_enabled) {
    close_gpu_engine_query(sampler.gpu);
    sampler.classification = {};
    return {};
  }
  const std::optional<float> total = cached_cpu_load_sample(sampler, services).usage_percent;
  std::optional<float> busiest_cpu;
  if (auto cores = sample_per_core_load(sampler.classification_cores, services.system))
    busiest_cpu = largest(*cores);
  GpuMeasurement gpu = measure_gpu_engines(sampler.gpu, services.counters);

  AdaptiveLoadStatus status;
  status.error = std::move(gpu.error);
  status.total_cpu = tenths_of_percent(total);
  status.busiest_cpu = tenths_of_percent(busiest_cpu);
  status.busiest_gpu_engine = tenths_of_percent(gpu.busiest);
  status.active = true;
  // Classifies the unrounded figures. A missing total or GPU value is fed in as Unknown, which
  // also needs three evaluations in a row to be published.
  status.bottleneck = advance_bottleneck(sampler.classification,
                                         classify_bottleneck(total, gpu.busiest, busiest_cpu));
  return status;
}

CoreLoadMaxima core_load_maxima(AdaptiveLoadSampler& sampler, LoadServices& services) {
  if (sampler.topology.empty()) sampler.topology = list_logical_processors(services.system);
  const auto loads = sample_per_core_load(sampler.upkeep_cores, services.system);
  if (!loads || loads->empty()) return {};

  const auto has = [&sampler](CoreKind kind) {
    return std::any_of(sampler.topology.begin(), sampler.topology.end(),
                       [kind](const LogicalProcessor& p) { return p.kind == kind; });
  };
  CoreLoadMaxima maxima;
  // Loads are matched to kinds by index, so both lists must have the same length. A machine
  // without both kinds of core reports one maximum, in other.
  if (loads->size() == sampler.topology.size() && has(CoreKind::Performance) &&
      has(CoreKind::Efficiency)) {
    // Both lists are in processor-index order.
    for (std::size_t i = 0; i < loads->size(); ++i) {
      const float load = (*loads)[i];
      if (std::isnan(load)) continue;
      std::optional<float>& slot = sampler.topology[i].kind == CoreKind::Performance ? maxima.performance
                                   : sampler.topology[i].kind == CoreKind::Efficiency
                                       ? maxima.efficiency
                                       : maxima.other;
      if (!slot || load > *slot) slot = load;
    }
    return maxima;
  }
  maxima.other = largest(*loads);
  return maxima;
}

IoRates sample_system_io_rate(AdaptiveLoadSampler& sampler, LoadServices& services) {
  IoSampler& io = sampler.io;
  const Instant now = services.clock.now();
  // Repeats the last rates, which may be empty, until the interval has passed.
  if (io.next_sample && now < *io.next_sample) return io.rates;

  std::optional<IoSnapshot> snapshot = take_io_snapshot(services);
  IoRates rates;
  if (snapshot && io.last) {
    const double elapsed =
        io.last->taken > snapshot->taken
            ? 0.0
            : std::chrono::duration<double>(snapshot->taken - io.last->taken).count();
    // Guards the division; a clock that stood still or went back yields no rates.
    if (elapsed > 0) {
      std::uint64_t read = 0;
      std::uint64_t write = 0;
      bool counted = false;
      for (const auto& [key, counts] : snapshot->counts) {
        auto previous = io.last->counts.find(key);
        // A process that started after the last snapshot has no baseline and waits for the next
        // one.
        if (previous == io.last->counts.end()) continue;
        // Counters that went backwards belong to nothing we can measure.
        if (counts.read < previous->second.read || counts.write < previous->second.write)
          continue;
        read = saturating_add(read, counts.read - previous->second.read);
        write = saturating_add(write, counts.write - previous->second.write);
        counted = true;
      }
      // With no process in both snapshots the rates stay absent, which differs from a measured 0.
      // A read count going from 1,000,000 to 3,000,000 over 2 seconds gives 1,000,000 per second.
      if (counted) {
        rates.read = static_cast<double>(read) / elapsed;
        rates.write = static_cast<double>(write) / elapsed;
        rates.total = *rates.read + *rates.write;
      }
    }
  }
  // A failed snapshot clears the baseline too, so the next successful one only sets a new baseline
  // and yields no rates.
  io.last = std::move(snapshot);
  io.rates = rates;
  io.next_sample = now + kSampleInterval;
  return rates;
}

// Clears the deadline as well, so the next call takes a snapshot at once, but returns empty rates
// because it has no baseline.
void reset_system_io_sampler(AdaptiveLoadSampler& sampler) { sampler.io = {}; }

}  // namespace quellmark
