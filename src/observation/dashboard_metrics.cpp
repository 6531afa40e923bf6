/*
 * Collects the dashboard's figures on a thread of its own, one sample for each request received
 * over a channel. Each sample passes through CPU, memory, disk, network and idle-time steps, which
 * leave a field absent when its source gives nothing. Rates need an earlier reading, so the
 * sampler state carries the open disk query, the last network snapshot and the CPU counters
 * between samples. Its sample count also serves as the clock for retries and for the reads not
 * made every time. Closing the request channel ends the loop, and the owner of the thread then
 * joins it.
 */
#include "observation/dashboard_metrics.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>

#include "core/diagnostics_log.h"
#include "observation/input_activity.h"
#include "platform/thread.h"

namespace quellmark {

namespace {

constexpr std::uint64_t kMax64 = std::numeric_limits<std::uint64_t>::max();

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  return a > kMax64 - b ? kMax64 : a + b;
}

std::uint64_t saturating_multiply(std::uint64_t a, std::uint64_t b) {
  // Dividing the limit finds the overflow before it happens; the test for 0 keeps the division
  // valid.
  if (a != 0 && b > kMax64 / a) return kMax64;
  return a * b;
}

// The system cache, read every kCacheEverySamples samples and given as last read in between; a
// failed read is tried again by the next sample.
std::optional<std::uint64_t> system_cache(MetricsSamplerState& state,
                                          platform::MemoryInformation& memory) {
  const bool due = !state.cache_bytes || state.samples - state.cache_read_at >= kCacheEverySamples;
  // A read that gave 0 marks the figure as unreported: it is not read again, and 0 is returned
  // from then on.
  if (!due || state.cache_unreported) return state.cache_bytes;
  // Emptied first, so a failed read returns nothing instead of an old figure and makes the next
  // sample due.
  state.cache_bytes.reset();
  if (auto performance = memory.performance_information()) {
    state.cache_bytes =
        saturating_multiply(performance->system_cache_pages, performance->page_size);
    state.cache_read_at = state.samples;
    state.cache_unreported = *state.cache_bytes == 0;
  }
  return state.cache_bytes;
}

void sample_memory(SystemMetricsSample& sample, MetricsSamplerState& state,
                   platform::MemoryInformation& memory) {
  const std::optional<platform::MemoryStatus> status = memory.memory_status();
  // Without the status every memory field stays absent, and the cache is not read either.
  if (!status) return;
  sample.memory_total_bytes = status->total_physical;
  // More available than total memory gives 0 used instead of an unsigned wrap.
  sample.memory_used_bytes = status->available_physical > status->total_physical
                                 ? 0
                                 : status->total_physical - status->available_physical;
  sample.memory_load_percent = static_cast<float>(std::min<std::uint32_t>(status->memory_load, 100));
  sample.memory_cache_bytes = system_cache(state, memory);
}

// A disk rate is a present value when the counter answered with valid data; 0 counts.
std::optional<double> disk_rate(platform::CounterQuery& query, platform::CounterId counter) {
  auto reading = query.formatted_double(counter);
  if (!reading) return std::nullopt;
  if (!reading->valid) return std::nullopt;
  if (!std::isfinite(reading->value) || reading->value < 0) return std::nullopt;
  return reading->value;
}

// Opens and primes the query; the first sample of a query never has rates.
std::optional<DiskCounterQuery> open_disk_query(platform::PerformanceCounters& counters) {
  auto opened = counters.open_query();
  if (!opened) return std::nullopt;
  DiskCounterQuery disk;
  disk.query = std::move(*opened);
  auto read = disk.query->add_english_counter(kDiskReadCounter);
  if (!read) return std::nullopt;
  auto write = disk.query->add_english_counter(kDiskWriteCounter);
  if (!write) return std::nullopt;
  // This first collection is the baseline for the rates. Any failure before the end gives up the
  // whole query, so a returned one has both counters.
  if (!disk.query->collect()) return std::nullopt;
  disk.read = *read;
  disk.write = *write;
  return disk;
}

void sample_disk(SystemMetricsSample& sample, MetricsSamplerState& state,
                 platform::PerformanceCounters& counters) {
  if (!state.disk_query) {
    // A set-up that fails is tried again from the start kDiskRetryEverySamples later; one whose
    // collection failed later is tried again by the next sample.
    if (state.samples < state.disk_retry_at) return;
    state.disk_query = open_disk_query(counters);
    if (!state.disk_query) state.disk_retry_at = state.samples + kDiskRetryEverySamples;
    // Even a successful opening ends here, because the query has only its baseline and the rates
    // come with the next sample.
    return;
  }
  platform::CounterQuery& query = *state.disk_query->query;
  if (!query.collect()) {
    // The retry mark is left alone. It was already reached when this query was opened, so the next
    // sample may open a new one at once.
    state.disk_query.reset();
    return;
  }
  sample.disk_read_bytes_per_sec = disk_rate(query, state.disk_query->read);
  sample.disk_write_bytes_per_sec = disk_rate(query, state.disk_query->write);
  // The total needs both rates; one alone would pass for the whole.
  if (sample.disk_read_bytes_per_sec && sample.disk_write_bytes_per_sec) {
    sample.disk_total_bytes_per_sec =
        *sample.disk_read_bytes_per_sec + *sample.disk_write_bytes_per_sec;
  }
}

// Used for the table and for single entries alike, so both ways of reading agree on which
// interfaces take part.
bool counts(const platform::NetworkInterfaceRow& row) {
  return !row.loopback && row.up && row.media_connected;
}

std::optional<NetworkSnapshot> read_interface_table(platform::NetworkInterfaces& network) {
  auto rows = network.interface_table();
  if (!rows) return std::nullopt;
  NetworkSnapshot snapshot;
  for (const platform::NetworkInterfaceRow& row : *rows) {
    if (!counts(row)) continue;
    snapshot.interfaces.insert_or_assign(row.luid,
                                         std::pair(row.received_octets, row.sent_octets));
  }
  return snapshot;
}

// The interfaces of the last snapshot, each read on its own; absent when any of them failed or
// no longer counts, so the table is read again.
std::optional<NetworkSnapshot> read_known_interfaces(platform::NetworkInterfaces& network,
                                                     const NetworkSnapshot& previous) {
  NetworkSnapshot snapshot;
  for (const auto& [luid, octets] : previous.interfaces) {
    const std::optional<platform::NetworkInterfaceRow> row = network.interface_entry(luid);
    // An interface that went down or vanished forces a fresh table read. A newly added one is not
    // noticed here and waits for the next table read.
    if (!row || row->luid != luid || !counts(*row)) return std::nullopt;
    snapshot.interfaces.insert_or_assign(luid, std::pair(row->received_octets, row->sent_octets));
  }
  return snapshot;
}

std::optional<NetworkSnapshot> read_network(MetricsSamplerState& state,
                                            platform::NetworkInterfaces& network,
                                            const Clock& clock) {
  std::optional<NetworkSnapshot> snapshot;
  const bool table_due = !state.previous_network ||
                         state.samples - state.interface_table_at >= kInterfaceTableEverySamples;
  // The earlier snapshot can be dereferenced because its absence makes the table due.
  if (!table_due) snapshot = read_known_interfaces(network, *state.previous_network);
  if (!snapshot) {
    snapshot = read_interface_table(network);
    state.interface_table_at = state.samples;
  }
  if (!snapshot || snapshot->interfaces.empty()) return std::nullopt;
  // Taken after the counters are read, in the same place for each snapshot, so the difference of
  // two times fits the difference of their counters.
  snapshot->taken = clock.now();
  return snapshot;
}

// Only interfaces present in both snapshots whose counters did not go down contribute.
void network_rates(SystemMetricsSample& sample, const NetworkSnapshot& previous,
                   const NetworkSnapshot& current) {
  // A clock that went backwards gives an elapsed time of 0, and the check below then leaves the
  // rates absent instead of dividing by it.
  const auto elapsed = std::max(current.taken - previous.taken, Instant::duration::zero());
  const double seconds = std::chrono::duration<double>(elapsed).count();
  if (!(seconds > 0)) return;
  std::uint64_t received = 0;
  std::uint64_t sent = 0;
  bool counted = false;
  for (const auto& [luid, octets] : current.interfaces) {
    auto before = previous.interfaces.find(luid);
    // An interface without an earlier count is skipped, since its whole total so far would show up
    // as a burst.
    if (before == previous.interfaces.end()) continue;
    // If either direction went down, both are skipped for this interval.
    if (octets.first < before->second.first || octets.second < before->second.second) continue;
    received = saturating_add(received, octets.first - before->second.first);
    sent = saturating_add(sent, octets.second - before->second.second);
    counted = true;
  }
  // Tells "nothing to compare" from "no traffic": an idle interface present in both snapshots
  // gives rates of 0, none in common leaves them absent.
  if (!counted) return;
  // 3,000,000 bytes received over 1.5 seconds give 2,000,000 bytes per second.
  sample.network_download_bytes_per_sec = static_cast<double>(received) / seconds;
  sample.network_upload_bytes_per_sec = static_cast<double>(sent) / seconds;
  sample.network_total_bytes_per_sec =
      *sample.network_download_bytes_per_sec + *sample.network_upload_bytes_per_sec;
}

void sample_network(SystemMetricsSample& sample, MetricsSamplerState& state,
                    MetricsSources& sources) {
  std::optional<NetworkSnapshot> current = read_network(state, sources.network, sources.clock);
  // Must come before the move below, which replaces the earlier snapshot.
  if (current && state.previous_network) network_rates(sample, *state.previous_network, *current);
  // A sample without a usable table breaks the chain.
  state.previous_network = std::move(current);
}

}  // namespace

// Runs the steps one after another on the calling thread. The same state must be passed each time,
// as it holds what the next sample is compared with.
SystemMetricsSample build_metrics_sample(MetricsSamplerState& state, MetricsSources& sources) {
  SystemMetricsSample sample;
  // Read once, so the controller poll and the controller idle time below use the same moment.
  const Instant now = sources.clock.now();
  poll_controller_activity(sources.controllers, state.last_controller_input, now);
  sample.cpu = sample_cpu_load(state.cpu_sampler, true, sources.system, sources.counters);
  sample_memory(sample, state, sources.memory);
  sample_disk(sample, state, sources.counters);
  sample_network(sample, state, sources);
  if (auto last = sources.last_input.last_input_tick()) {
    // Unsigned 32-bit arithmetic keeps the idle time right across the tick count's wrap.
    const std::uint32_t idle = sources.last_input.tick_count() - *last;
    // With the last input at tick 4294967290 and the count now at 10, the subtraction gives 16 ms.
    sample.input_idle = std::chrono::milliseconds(idle);
  }
  if (state.last_controller_input) {
    sample.controller_idle =
        std::max(now - *state.last_controller_input, Instant::duration::zero());
  }
  // Raised last, so all steps of one sample see the same count.
  ++state.samples;
  return sample;
}

void run_metrics_sampler(ChannelReceiver<MetricsRequest> requests,
                         ChannelSender<SystemMetricsSample> replies, MetricsSources sources) {
  // Lives on the sampler's own stack and is touched by no other thread.
  MetricsSamplerState state;
  while (requests.receive()) {
    // A reply that cannot be delivered ends the loop, as nobody is left to read the samples.
    if (!replies.send(build_metrics_sample(state, sources))) break;
  }
}

MetricsSamplerThread::MetricsSamplerThread(ChannelSender<MetricsRequest> closer,
                                           std::thread thread)
    : closer_(std::move(closer)), thread_(std::move(thread)) {}

MetricsSamplerThread::~MetricsSamplerThread() {
  // Closing must come before the join: the loop waits for requests, and joining first would wait
  // for a thread that nothing has told to stop. A sample in progress is finished first.
  closer_.close();
  if (thread_.joinable()) thread_.join();
}

// Returns the interface's ends of two channels together with the owner of the running thread. The
// thread's ends are moved into its body, so they go when it ends.
MetricsSampler start_metrics_sampler(MetricsSources sources) {
  auto [request_sender, request_receiver] = make_channel<MetricsRequest>();
  auto [reply_sender, reply_receiver] = make_channel<SystemMetricsSample>();
  std::thread thread([requests = std::move(request_receiver), replies = std::move(reply_sender),
                      sources]() mutable {
    platform::name_current_thread(kDashboardThreadName);
    // Nothing may leave a thread body; a fault ends the sampling, and the closed reply channel
    // tells the waiting interface.
    try {
      run_metrics_sampler(std::move(requests), std::move(replies), sources);
    } catch (const std::exception& fault) {
      write_diagnostics_line(log_level::error,
                             std::string("Dashboard metrics sampler failed: ") + fault.what());
    } catch (...) {
      write_diagnostics_line(log_level::error, "Dashboard metrics sampler failed.");
    }
  });
  MetricsSampler sampler;
  // A copy, because a second sender goes to the thread's owner below, which uses it to close the
  // channel.
  sampler.requests = request_sender;
  sampler.replies = std::move(reply_receiver);
  sampler.thread = std::make_unique<MetricsSamplerThread>(std::move(request_sender),
                                                          std::move(thread));
  return sampler;
}

}  // namespace quellmark
