#pragma once

// The home dashboard's metrics: one sample of CPU load and frequency, memory, disk and network
// rates, input idle time and controller idle time per request. The "quellmark-dashboard" thread
// owns every baseline and works only when asked; every rate is measured over the real time
// between two consecutive samples of that thread, never shared with the runner.

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <thread>
#include <utility>

#include "core/channel.h"
#include "core/clock.h"
#include "observation/cpu_load.h"
#include "platform/input_devices.h"
#include "platform/system_info.h"
#include "platform/system_metrics.h"

namespace quellmark {

inline constexpr const char* kDiskReadCounter = "\\PhysicalDisk(_Total)\\Disk Read Bytes/sec";
inline constexpr const char* kDiskWriteCounter = "\\PhysicalDisk(_Total)\\Disk Write Bytes/sec";
inline constexpr const char* kDashboardThreadName = "quellmark-dashboard";

// One reply. An optional field is absent when its source failed or has no baseline yet; the
// three memory fields (used, total, load) and the three network fields come together.
struct SystemMetricsSample {
  std::optional<std::uint64_t> memory_used_bytes;
  std::optional<std::uint64_t> memory_total_bytes;
  std::optional<std::uint64_t> memory_cache_bytes;
  std::optional<float> memory_load_percent;
  std::optional<double> disk_total_bytes_per_sec;
  std::optional<double> disk_read_bytes_per_sec;
  std::optional<double> disk_write_bytes_per_sec;
  std::optional<double> network_total_bytes_per_sec;
  std::optional<double> network_download_bytes_per_sec;
  std::optional<double> network_upload_bytes_per_sec;
  CpuLoadSample cpu;
  std::optional<std::chrono::milliseconds> input_idle;
  std::optional<std::chrono::nanoseconds> controller_idle;
  friend bool operator==(const SystemMetricsSample&, const SystemMetricsSample&) = default;
};

// What a sample reads; every reference outlives the sampler.
struct MetricsSources {
  platform::SystemInfo& system;
  platform::PerformanceCounters& counters;
  platform::MemoryInformation& memory;
  platform::NetworkInterfaces& network;
  platform::LastInput& last_input;
  platform::GameControllers& controllers;
  const Clock& clock;
};

struct DiskCounterQuery {
  std::unique_ptr<platform::CounterQuery> query;
  platform::CounterId read = 0;
  platform::CounterId write = 0;
};

// How often a sample reads what changes slowly or is costly to read, in samples (a second each
// on Home). The system cache comes with a walk of every process (GetPerformanceInfo); under Wine
// that walk costs more than the rest of a sample.
inline constexpr std::uint64_t kCacheEverySamples = 5;
// A disk counter that could not be set up is tried again this seldom.
inline constexpr std::uint64_t kDiskRetryEverySamples = 30;
// The whole interface table is read this often, and whenever an interface read fails; in
// between only the interfaces it listed as connected are read, one by one.
inline constexpr std::uint64_t kInterfaceTableEverySamples = 30;

// Received and sent octets per interface LUID, and when they were read.
struct NetworkSnapshot {
  std::map<std::uint64_t, std::pair<std::uint64_t, std::uint64_t>> interfaces;
  Instant taken{};
};

// The thread's state between requests, all empty at its start.
struct MetricsSamplerState {
  CpuLoadSampler cpu_sampler;
  std::optional<Instant> last_controller_input;
  std::optional<DiskCounterQuery> disk_query;
  std::optional<NetworkSnapshot> previous_network;
  std::uint64_t samples = 0;  // taken so far
  // The last system cache read, and when (in samples). A system that reports no cache at all
  // (Wine) is not asked again: the figure stays 0.
  std::optional<std::uint64_t> cache_bytes;
  std::uint64_t cache_read_at = 0;
  bool cache_unreported = false;
  std::uint64_t disk_retry_at = 0;
  std::uint64_t interface_table_at = 0;
};

// One sample, advancing every baseline in `state`.
SystemMetricsSample build_metrics_sample(MetricsSamplerState& state, MetricsSources& sources);

// A request carries nothing: each one asks for one sample.
struct MetricsRequest {};

// The thread body: one reply per request, in request order, until either channel closes.
void run_metrics_sampler(ChannelReceiver<MetricsRequest> requests,
                         ChannelSender<SystemMetricsSample> replies, MetricsSources sources);

// The running "quellmark-dashboard" thread. Destroying the handle closes the request channel, so
// the thread ends after the sample in progress, and joins it.
class MetricsSamplerThread {
 public:
  MetricsSamplerThread(ChannelSender<MetricsRequest> closer, std::thread thread);
  ~MetricsSamplerThread();

  MetricsSamplerThread(const MetricsSamplerThread&) = delete;
  MetricsSamplerThread& operator=(const MetricsSamplerThread&) = delete;

 private:
  ChannelSender<MetricsRequest> closer_;
  std::thread thread_;
};

// The interface's ends of the two channels, and the thread. Declared so that the thread goes
// first when the record is destroyed.
struct MetricsSampler {
  ChannelSender<MetricsRequest> requests;
  ChannelReceiver<SystemMetricsSample> replies;
  std::unique_ptr<MetricsSamplerThread> thread;
};

// Creates both channels and starts the thread on them; the interface calls it once at start-up.
MetricsSampler start_metrics_sampler(MetricsSources sources);

}  // namespace quellmark
