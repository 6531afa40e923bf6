/*
 * Measures CPU load as the difference between two readings of running time counters, and finds the
 * processor frequency from one of two sources. The caller's sampler carries the last counters and
 * the frequency state from call to call, so a first call yields no load. Frequencies come from the
 * performance counters when these give a nominal value, otherwise from the power information,
 * which is read less often while its figures stand still. The per-processor load uses the same
 * busy calculation but keeps its earlier counts in a vector the caller passes in.
 */
#include "observation/cpu_load.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quellmark {

namespace {

// Checked before a double is converted to 32 bits, because converting a value out of range is
// undefined.
constexpr double kU32Max = 4294967295.0;

// Zero counts as no reading here, since neither a frequency nor a performance percentage of 0 is
// of use.
std::optional<double> usable_reading(platform::CounterQuery& query, platform::CounterId counter) {
  auto reading = query.formatted_double(counter);
  if (!reading) return std::nullopt;
  if (!reading->valid) return std::nullopt;
  if (!std::isfinite(reading->value) || reading->value <= 0) return std::nullopt;
  return reading->value;
}

// Runs once per sampler: each path leaves NotTried and nothing sets it again, so a failed set-up
// is not repeated and the power information serves from then on.
void open_frequency_query(CpuLoadSampler& sampler, platform::PerformanceCounters& counters) {
  auto query = counters.open_query();
  if (!query || !*query) {
    sampler.frequency_query_state = FrequencyQueryState::Failed;
    return;
  }
  auto frequency = (*query)->add_english_counter(kProcessorFrequencyCounter);
  if (!frequency) {
    sampler.frequency_query_state = FrequencyQueryState::Failed;
    return;  // the query closes as it goes out of scope
  }
  sampler.frequency_counter = *frequency;
  auto performance = (*query)->add_english_counter(kProcessorPerformanceCounter);
  // This counter may be missing. The query is then still used, and the current frequency equals
  // the nominal one.
  if (performance) sampler.performance_counter = *performance;
  // Rates need a first collection to compare with.
  (void)(*query)->collect();
  sampler.query = std::move(*query);
  sampler.frequency_query_state =
      performance ? FrequencyQueryState::OpenBoth : FrequencyQueryState::OpenFrequencyOnly;
}

// Frequencies from the performance counters; false when they give no nominal frequency.
bool counter_frequencies(CpuLoadSampler& sampler, CpuLoadSample& sample) {
  if (sampler.frequency_query_state != FrequencyQueryState::OpenBoth &&
      sampler.frequency_query_state != FrequencyQueryState::OpenFrequencyOnly) {
    return false;
  }
  // One collection refreshes both counters, so the two values read below belong to the same
  // moment.
  if (!sampler.query->collect()) return false;
  auto nominal = usable_reading(*sampler.query, sampler.frequency_counter);
  if (!nominal || *nominal > kU32Max) return false;
  const double n = std::round(*nominal);
  sample.max_frequency_mhz = static_cast<std::uint32_t>(n);
  sample.frequency_mhz = static_cast<std::uint32_t>(n);
  if (sampler.frequency_query_state == FrequencyQueryState::OpenBoth) {
    if (auto percent = usable_reading(*sampler.query, sampler.performance_counter)) {
      // The percentage is relative to the nominal frequency and may exceed 100: 3600 MHz at 125 %
      // gives 4500 MHz. An unusable result leaves the nominal figure set above.
      const double current = n * *percent / 100.0;
      if (current != 0 && std::isfinite(current) && current <= kU32Max) {
        sample.frequency_mhz =
            static_cast<std::uint32_t>(std::clamp(std::round(current), 0.0, kU32Max));
      }
    }
  }
  return true;
}

// Zeros are left out rather than pulling the average down: 0, 3000 and 3600 give 3300. Absent when
// there is no value other than zero. The sum saturates instead of wrapping.
std::optional<std::uint32_t> average_non_zero(const std::vector<std::uint64_t>& values) {
  std::uint64_t sum = 0;
  std::uint64_t count = 0;
  for (std::uint64_t value : values) {
    if (value == 0) continue;
    sum = value > std::numeric_limits<std::uint64_t>::max() - sum
              ? std::numeric_limits<std::uint64_t>::max()
              : sum + value;
    ++count;
  }
  if (count == 0) return std::nullopt;
  return static_cast<std::uint32_t>(sum / count);
}

void power_information_frequencies(platform::SystemInfo& system, CpuLoadSample& sample) {
  std::uint32_t count = system.logical_processor_count();
  if (count == 0) count = 1;
  auto records = system.processor_power(count);
  if (!records) return;
  std::vector<std::uint64_t> current, maximum;
  for (const platform::ProcessorPowerInfo& record : *records) {
    current.push_back(record.current_mhz);
    maximum.push_back(record.max_mhz);
  }
  auto current_average = average_non_zero(current);
  // Without a current frequency the sample stays untouched, which the caller takes as a failed
  // read. A missing maximum alone does not discard the current one.
  if (!current_average) return;
  sample.frequency_mhz = current_average;
  sample.max_frequency_mhz = average_non_zero(maximum);
}

// Busy share of an interval; absent when a counter went backwards or the interval is empty.
std::optional<float> busy_percent(std::uint64_t idle0, std::uint64_t kernel0, std::uint64_t user0,
                                  std::uint64_t idle1, std::uint64_t kernel1, std::uint64_t user1) {
  // Checked before subtracting, as the unsigned differences would wrap to huge values.
  if (idle1 < idle0 || kernel1 < kernel0 || user1 < user0) return std::nullopt;
  const std::uint64_t d_idle = idle1 - idle0;
  const std::uint64_t d_kernel = kernel1 - kernel0;
  const std::uint64_t d_user = user1 - user0;
  if (d_kernel > std::numeric_limits<std::uint64_t>::max() - d_user) return std::nullopt;
  const std::uint64_t total = d_kernel + d_user;  // kernel time includes idle time
  if (total == 0 || d_idle > total) return std::nullopt;
  // With idle up by 60, kernel by 80 and user by 20, the total is 100 and the busy share 40 %.
  const float busy = static_cast<float>(total - d_idle) / static_cast<float>(total) * 100.0f;
  return busy > 100.0f ? 100.0f : busy;
}

// The power information's frequencies, read again only as often as they move.
void steady_power_frequencies(CpuLoadSampler& sampler, platform::SystemInfo& system,
                              CpuLoadSample& sample) {
  // With the limits of 10 and 5, ten equal reads in a row let the next four samples reuse the
  // stored figures, and the fifth reads again.
  const bool steady = sampler.power_same_reads >= kSteadyFrequencyReads;
  if (steady && sampler.power_reads_skipped + 1 < kSteadyFrequencyEvery) {
    ++sampler.power_reads_skipped;
    sample.frequency_mhz = sampler.power_frequency_mhz;
    sample.max_frequency_mhz = sampler.power_max_frequency_mhz;
    return;
  }
  sampler.power_reads_skipped = 0;
  power_information_frequencies(system, sample);
  const bool same = sample.frequency_mhz && sample.frequency_mhz == sampler.power_frequency_mhz &&
                    sample.max_frequency_mhz == sampler.power_max_frequency_mhz;
  // A new figure counts as the first of its own row, hence 1 and not 0.
  sampler.power_same_reads = same ? sampler.power_same_reads + 1 : 1;
  // A failed read never builds up a steady row, so the next sample reads again.
  if (!sample.frequency_mhz) sampler.power_same_reads = 0;
  sampler.power_frequency_mhz = sample.frequency_mhz;
  sampler.power_max_frequency_mhz = sample.max_frequency_mhz;
}

}  // namespace

CpuLoadSample sample_cpu_load(CpuLoadSampler& sampler, bool with_frequency,
                              platform::SystemInfo& system,
                              platform::PerformanceCounters& counters) {
  CpuLoadSample sample;
  if (with_frequency) {
    if (sampler.frequency_query_state == FrequencyQueryState::NotTried) {
      open_frequency_query(sampler, counters);
    }
    if (!counter_frequencies(sampler, sample)) {
      // The sample must go in empty, because the fallback takes an absent frequency as a failed
      // read.
      sample.frequency_mhz.reset();
      sample.max_frequency_mhz.reset();
      steady_power_frequencies(sampler, system, sample);
    }
  }

  auto times = system.system_times();
  // The frequencies found so far are still returned. The earlier counters stay, so the next load
  // covers the longer interval.
  if (!times) return sample;
  if (sampler.previous_valid) {
    sample.usage_percent =
        busy_percent(sampler.previous_idle, sampler.previous_kernel, sampler.previous_user,
                     times->idle, times->kernel, times->user);
  }
  // Replaced even when the interval was invalid, so a counter that went backwards costs one sample
  // and not the following ones.
  sampler.previous_idle = times->idle;
  sampler.previous_kernel = times->kernel;
  sampler.previous_user = times->user;
  sampler.previous_valid = true;
  return sample;
}

std::optional<std::vector<float>> sample_per_core_load(
    std::optional<std::vector<ProcessorTimes>>& previous, platform::SystemInfo& system) {
  std::uint32_t count = system.logical_processor_count();
  if (count == 0) count = 1;
  auto records = system.processor_performance(count);
  if (!records) {
    previous.reset();
    return std::nullopt;
  }
  std::vector<ProcessorTimes> current;
  current.reserve(records->size());
  // A negative count would turn into a huge unsigned number, so it is taken as 0.
  const auto non_negative = [](std::int64_t value) {
    return value < 0 ? std::uint64_t{0} : static_cast<std::uint64_t>(value);
  };
  for (const platform::ProcessorPerformance& record : *records) {
    current.push_back(
        {non_negative(record.idle), non_negative(record.kernel), non_negative(record.user)});
  }

  std::optional<std::vector<float>> result;
  if (previous && previous->size() == current.size()) {
    std::vector<float> busy;
    busy.reserve(current.size());
    for (std::size_t i = 0; i < current.size(); ++i) {
      const ProcessorTimes& a = (*previous)[i];
      const ProcessorTimes& b = current[i];
      auto percent = busy_percent(a.idle, a.kernel, a.user, b.idle, b.kernel, b.user);
      if (!percent) {
        // One invalid processor discards the whole list, because a shorter one would no longer
        // match positions to processors.
        busy.clear();
        break;
      }
      busy.push_back(*percent);
    }
    if (busy.size() == current.size()) result = std::move(busy);
  }
  // Stored only after the comparison above, which still needs the old counts.
  previous = std::move(current);
  return result;
}

void close_gpu_engine_query(GpuEngineQuery& query) {
  query.buffer.clear();
  // Clearing alone would keep the buffer's capacity; this asks for the memory to be given back.
  query.buffer.shrink_to_fit();
  if (query.open) query.query.reset();
  query.open = false;
}

}  // namespace quellmark
