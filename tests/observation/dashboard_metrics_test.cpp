// The dashboard sampler on the simulated machine: what the first and later samples hold, how each
// rate is measured over the sampler's own interval, and how failing sources leave only their own
// fields absent.

#include "observation/dashboard_metrics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <future>
#include <limits>

#include "support/fake_activity.h"
#include "support/fake_system.h"
#include "support/test_clock.h"

namespace quellmark {
namespace {

using namespace std::chrono_literals;
using platform::NetworkInterfaceRow;
using testing::FakeNetworkInterfaces;

// A simulated machine with its sampler state. The sources refer to the fakes beside them, so a
// test changes a fake and the next sample sees it. For the same reason a Dashboard has to stay in
// place and outlive any thread that was given its sources.
struct Dashboard {
  Dashboard() {
    // Each reading adds 50 idle and 200 in total, so the second, third and fourth samples each
    // show 75 % CPU usage.
    machine.system.times_sequence = {platform::SystemTimes{100, 200, 100},
                                     platform::SystemTimes{150, 300, 200},
                                     platform::SystemTimes{200, 400, 300},
                                     platform::SystemTimes{250, 500, 400}};
    machine.counters.set_reading(kProcessorFrequencyCounter, {true, 2000});
    machine.counters.set_reading(kProcessorPerformanceCounter, {true, 150});
    machine.counters.set_reading(kDiskReadCounter, {true, 1000});
    machine.counters.set_reading(kDiskWriteCounter, {true, 500});
    network.table = std::vector{FakeNetworkInterfaces::connected(1, 1000, 2000)};
  }

  // Runs one sample on the calling thread. The state carries the baselines and open queries on to
  // the next call.
  SystemMetricsSample sample() { return build_metrics_sample(state, sources); }

  testing::FakeSystem machine;
  testing::FakeMemoryInformation memory;
  FakeNetworkInterfaces network;
  testing::FakeLastInput input;
  testing::FakeGameControllers controllers;
  testing::TestClock clock;
  // Starts empty, which makes the first sample of a Dashboard the one without baselines.
  MetricsSamplerState state;
  MetricsSources sources{machine.system, machine.counters, memory, network,
                         input,          controllers,      clock};
};

// The queue, the clock and the counters are set so that each rate has a different expected value,
// which would show two fields being swapped.
TEST(DashboardSampler, FirstSampleHasNoRatesTheSecondHasAll) {
  Dashboard dashboard;
  const SystemMetricsSample first = dashboard.sample();
  EXPECT_FALSE(first.cpu.usage_percent.has_value());
  // The frequencies need no earlier sample, unlike CPU usage and the disk and network rates.
  EXPECT_EQ(first.cpu.max_frequency_mhz, 2000u);
  EXPECT_EQ(first.cpu.frequency_mhz, 3000u);
  EXPECT_FALSE(first.disk_read_bytes_per_sec.has_value());
  EXPECT_FALSE(first.disk_write_bytes_per_sec.has_value());
  EXPECT_FALSE(first.disk_total_bytes_per_sec.has_value());
  EXPECT_FALSE(first.network_total_bytes_per_sec.has_value());
  EXPECT_FALSE(first.network_download_bytes_per_sec.has_value());
  EXPECT_FALSE(first.network_upload_bytes_per_sec.has_value());
  // Memory and input idle need no baseline.
  EXPECT_EQ(first.memory_total_bytes, 16ull << 30);
  EXPECT_EQ(first.memory_used_bytes, 7ull << 30);
  // The load is the figure the system reports, not one worked out from the byte counts: 7 of 16
  // GiB would be 43.75.
  EXPECT_EQ(first.memory_load_percent, 42.0f);
  EXPECT_EQ(first.memory_cache_bytes, 1ull << 30);
  EXPECT_EQ(first.input_idle, 0ms);
  // Idle time is counted from an input the sampler has seen, and there has been none yet.
  EXPECT_FALSE(first.controller_idle.has_value());

  // Two seconds, so that a rate differs from a plain difference: 2000 bytes received become 1000
  // per second and 500 sent become 250.
  dashboard.clock.advance(2s);
  dashboard.network.table = std::vector{FakeNetworkInterfaces::connected(1, 3000, 2500)};
  // Input idle is a difference of system ticks and does not follow the test clock, which moved by
  // 2000 ms.
  dashboard.input.now += 1500;
  const SystemMetricsSample second = dashboard.sample();
  ASSERT_TRUE(second.cpu.usage_percent.has_value());
  EXPECT_FLOAT_EQ(*second.cpu.usage_percent, 75.0f);
  // The disk counters already hold bytes per second, so their values are passed on without
  // dividing by the two seconds.
  EXPECT_EQ(second.disk_read_bytes_per_sec, 1000.0);
  EXPECT_EQ(second.disk_write_bytes_per_sec, 500.0);
  EXPECT_EQ(second.disk_total_bytes_per_sec, 1500.0);
  EXPECT_EQ(second.network_download_bytes_per_sec, 1000.0);
  EXPECT_EQ(second.network_upload_bytes_per_sec, 250.0);
  EXPECT_EQ(second.network_total_bytes_per_sec, 1250.0);
  EXPECT_EQ(second.input_idle, 1500ms);
  // One collection per sample on the kept queries: nothing was opened again.
  EXPECT_EQ(dashboard.machine.counters.opens, 2);
}

// Rates are built from the interfaces present in both snapshots, matched by their index, then
// divided by the time between the samples. Download and upload stand or fall together: with no
// usable interface or no elapsed time both are absent, not 0.
TEST(DashboardSampler, NetworkRatesOverTheInterfacesBothSnapshotsShare) {
  using Rows = std::vector<NetworkInterfaceRow>;
  // Three rows that are each ruled out by a single property, so each filter is tested alone.
  NetworkInterfaceRow loopback = FakeNetworkInterfaces::connected(7, 0, 0);
  loopback.loopback = true;
  NetworkInterfaceRow down = FakeNetworkInterfaces::connected(8, 0, 0);
  down.up = false;
  NetworkInterfaceRow disconnected = FakeNetworkInterfaces::connected(9, 0, 0);
  disconnected.media_connected = false;
  // Works on a copy of the row, so the moved row keeps the property that rules it out and differs
  // only in its byte counts.
  auto moved = [](NetworkInterfaceRow row, std::uint64_t received, std::uint64_t sent) {
    row.received_octets = received;
    row.sent_octets = sent;
    return row;
  };
  struct Case {
    const char* name;
    Rows first;
    Rows second;
    std::chrono::nanoseconds elapsed;
    std::optional<std::pair<double, double>> rates;  // download, upload
  };
  // In the reset case the received count of interface 1 falls from 5000 to 100, and its upload
  // growth of 1000 is dropped with it, leaving 300 and 100 from interface 2. In the last case two
  // full counts are reported as one 64-bit limit, not as twice that.
  const Case cases[] = {
      {"one interface", Rows{FakeNetworkInterfaces::connected(1, 0, 0)},
       Rows{FakeNetworkInterfaces::connected(1, 4000, 1000)}, 2s, std::pair(2000.0, 500.0)},
      {"no time elapsed", Rows{FakeNetworkInterfaces::connected(1, 0, 0)},
       Rows{FakeNetworkInterfaces::connected(1, 4000, 1000)}, 0s, std::nullopt},
      {"an interface that appeared contributes nothing",
       Rows{FakeNetworkInterfaces::connected(1, 0, 0)},
       Rows{FakeNetworkInterfaces::connected(1, 1000, 1000),
            FakeNetworkInterfaces::connected(2, 90000, 90000)},
       1s, std::pair(1000.0, 1000.0)},
      {"a reset interface is skipped",
       Rows{FakeNetworkInterfaces::connected(1, 5000, 5000),
            FakeNetworkInterfaces::connected(2, 0, 0)},
       Rows{FakeNetworkInterfaces::connected(1, 100, 6000),
            FakeNetworkInterfaces::connected(2, 300, 100)},
       1s, std::pair(300.0, 100.0)},
      {"every interface skipped", Rows{FakeNetworkInterfaces::connected(1, 5000, 5000)},
       Rows{FakeNetworkInterfaces::connected(1, 6000, 10)}, 1s, std::nullopt},
      {"loopback, down and disconnected never count",
       Rows{loopback, down, disconnected, FakeNetworkInterfaces::connected(1, 0, 0)},
       Rows{moved(loopback, 9000, 9000), moved(down, 9000, 9000), moved(disconnected, 9000, 9000),
            FakeNetworkInterfaces::connected(1, 10, 20)},
       1s, std::pair(10.0, 20.0)},
      {"only loopback", Rows{loopback}, Rows{moved(loopback, 9000, 9000)}, 1s, std::nullopt},
      {"a later row of the same interface replaces the earlier",
       Rows{FakeNetworkInterfaces::connected(1, 0, 0)},
       Rows{FakeNetworkInterfaces::connected(1, 50000, 50000),
            FakeNetworkInterfaces::connected(1, 100, 200)},
       1s, std::pair(100.0, 200.0)},
      {"counters at the 64-bit limit",
       Rows{FakeNetworkInterfaces::connected(1, 0, 0), FakeNetworkInterfaces::connected(2, 0, 0)},
       Rows{FakeNetworkInterfaces::connected(1, ~0ull, 0),
            FakeNetworkInterfaces::connected(2, ~0ull, 0)},
       1s, std::pair(static_cast<double>(~0ull), 0.0)},
  };
  for (const Case& c : cases) {
    // A new Dashboard for each case, because the first table must meet a state without a snapshot.
    Dashboard dashboard;
    dashboard.network.table = c.first;
    (void)dashboard.sample();
    // The clock and the table both change before the second sample, which pairs the new counts
    // with the new time.
    dashboard.clock.advance(c.elapsed);
    dashboard.network.table = c.second;
    const SystemMetricsSample sample = dashboard.sample();
    if (!c.rates) {
      EXPECT_FALSE(sample.network_download_bytes_per_sec.has_value()) << c.name;
      EXPECT_FALSE(sample.network_upload_bytes_per_sec.has_value()) << c.name;
      EXPECT_FALSE(sample.network_total_bytes_per_sec.has_value()) << c.name;
      continue;
    }
    EXPECT_EQ(sample.network_download_bytes_per_sec, c.rates->first) << c.name;
    EXPECT_EQ(sample.network_upload_bytes_per_sec, c.rates->second) << c.name;
    EXPECT_EQ(sample.network_total_bytes_per_sec, c.rates->first + c.rates->second) << c.name;
  }
}

// A sample without a table leaves no snapshot behind, so the sample after it has nothing to
// measure from, even though the counts of two samples ago were good. Rates return one sample
// later: 9100 - 9000 over one second is 100.
TEST(DashboardSampler, AMissingInterfaceTableBreaksTheChain) {
  Dashboard dashboard;
  (void)dashboard.sample();
  dashboard.clock.advance(1s);
  dashboard.network.table.reset();
  EXPECT_FALSE(dashboard.sample().network_total_bytes_per_sec.has_value());
  dashboard.clock.advance(1s);
  dashboard.network.table = std::vector{FakeNetworkInterfaces::connected(1, 9000, 9000)};
  EXPECT_FALSE(dashboard.sample().network_total_bytes_per_sec.has_value());
  dashboard.clock.advance(1s);
  dashboard.network.table = std::vector{FakeNetworkInterfaces::connected(1, 9100, 9000)};
  EXPECT_EQ(dashboard.sample().network_download_bytes_per_sec, 100.0);
}

// Read and write are judged separately, so one bad reading leaves the other in place. The total
// needs both, because a sum with a missing part would look like a real but lower figure. Zero is a
// valid reading here, unlike for the processor performance counter.
TEST(DashboardSampler, DiskReadings) {
  struct Case {
    const char* name;
    platform::CounterReading read;
    platform::CounterReading write;
    std::optional<double> read_rate;
    std::optional<double> write_rate;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Case cases[] = {
      {"zero is a reading", {true, 0.0}, {true, 512.0}, 0.0, 512.0},
      {"invalid status", {false, 100.0}, {true, 20.0}, std::nullopt, 20.0},
      {"negative", {true, -1.0}, {true, 20.0}, std::nullopt, 20.0},
      {"not a number", {true, 10.0}, {true, nan}, 10.0, std::nullopt},
  };
  for (const Case& c : cases) {
    Dashboard dashboard;
    dashboard.machine.counters.set_reading(kDiskReadCounter, c.read);
    dashboard.machine.counters.set_reading(kDiskWriteCounter, c.write);
    (void)dashboard.sample();
    // The first sample only opens and primes the disk query, so the readings are judged on the
    // second.
    const SystemMetricsSample sample = dashboard.sample();
    EXPECT_EQ(sample.disk_read_bytes_per_sec, c.read_rate) << c.name;
    EXPECT_EQ(sample.disk_write_bytes_per_sec, c.write_rate) << c.name;
    if (c.read_rate && c.write_rate) {
      EXPECT_EQ(sample.disk_total_bytes_per_sec, *c.read_rate + *c.write_rate) << c.name;
    } else {
      EXPECT_FALSE(sample.disk_total_bytes_per_sec.has_value()) << c.name;
    }
  }
}

// The disk query is dropped after a failed collection, where the frequency query is kept. Recovery
// takes two samples: one to open and prime a new query, one to read a rate.
TEST(DashboardSampler, AFailedCollectionClosesTheDiskQueryAndTheNextRequestReopensIt) {
  Dashboard dashboard;
  testing::FakePerformanceCounters& counters = dashboard.machine.counters;
  (void)dashboard.sample();
  ASSERT_TRUE(dashboard.sample().disk_read_bytes_per_sec.has_value());
  // Taken after the set-up is complete, so later changes in the counts belong to the disk query
  // alone.
  const int opens = counters.opens;
  const int live = counters.live_queries;

  counters.collect_fails = true;
  EXPECT_FALSE(dashboard.sample().disk_read_bytes_per_sec.has_value());
  EXPECT_FALSE(dashboard.state.disk_query.has_value());
  // The failure hits the frequency query as well, but that one stays open, so the number falls by
  // one and not by two.
  EXPECT_EQ(counters.live_queries, live - 1);

  counters.collect_fails = false;
  EXPECT_FALSE(dashboard.sample().disk_read_bytes_per_sec.has_value());  // reopened and primed
  EXPECT_EQ(counters.opens, opens + 1);
  EXPECT_EQ(dashboard.sample().disk_read_bytes_per_sec, 1000.0);
}

// A disk counter that cannot be added is tried again only every kDiskRetryEverySamples samples,
// each failed attempt closing its query; once it can be added, rates follow a sample later.
TEST(DashboardSampler, WithoutTheDiskCounterTheSetUpIsTriedAgainSeldom) {
  Dashboard dashboard;
  testing::FakePerformanceCounters& counters = dashboard.machine.counters;
  // Only the write counter fails, yet the read rate is absent too: the disk query is set up with
  // both counters or not at all.
  counters.failing_counters = {kDiskWriteCounter};
  (void)dashboard.sample();
  // The first sample has made its one failed attempt by now, so the counts below start after it.
  const int opens = counters.opens;
  const int live = counters.live_queries;
  // One sample short of the retry interval. The counter is repaired only after the loop, and the
  // next sample is the one that tries again.
  for (std::uint64_t i = 1; i < kDiskRetryEverySamples; ++i) {
    const SystemMetricsSample sample = dashboard.sample();
    EXPECT_FALSE(sample.disk_read_bytes_per_sec.has_value());
    EXPECT_FALSE(sample.disk_total_bytes_per_sec.has_value());
  }
  EXPECT_EQ(counters.opens, opens);
  counters.failing_counters.clear();
  EXPECT_FALSE(dashboard.sample().disk_read_bytes_per_sec.has_value());  // set up and primed
  EXPECT_EQ(counters.opens, opens + 1);
  EXPECT_EQ(dashboard.sample().disk_read_bytes_per_sec, 1000.0);
  // The repaired disk query is the one addition; the failed attempt had left none open.
  EXPECT_EQ(counters.live_queries, live + 1);
}

// The system cache comes from a costly call: read on the first sample and every
// kCacheEverySamples after, the figure between reads being the last one read. A failed read is
// tried again by the next sample; a system that reports no cache is not asked again.
TEST(DashboardSampler, TheSystemCacheIsReadEveryFewSamples) {
  Dashboard dashboard;
  // The cache is given in pages with the page size beside it: 100 pages of 4096 bytes are 409600
  // bytes.
  dashboard.memory.performance = platform::PerformanceInformation{100, 4096};
  EXPECT_EQ(dashboard.sample().memory_cache_bytes, 100u * 4096);
  // Changed right after the first read, so a sample that read too early would show 200 pages.
  dashboard.memory.performance = platform::PerformanceInformation{200, 4096};
  for (std::uint64_t i = 1; i < kCacheEverySamples; ++i)
    EXPECT_EQ(dashboard.sample().memory_cache_bytes, 100u * 4096) << i;
  EXPECT_EQ(dashboard.memory.performance_calls, 1);
  EXPECT_EQ(dashboard.sample().memory_cache_bytes, 200u * 4096);
  EXPECT_EQ(dashboard.memory.performance_calls, 2);

  // The source fails from here on, but the held figure hides that until the next read is due. The
  // failed read then clears the figure instead of leaving the old one standing.
  dashboard.memory.performance.reset();
  for (std::uint64_t i = 1; i < kCacheEverySamples; ++i) (void)dashboard.sample();
  EXPECT_FALSE(dashboard.sample().memory_cache_bytes.has_value());
  EXPECT_FALSE(dashboard.sample().memory_cache_bytes.has_value());
  EXPECT_EQ(dashboard.memory.performance_calls, 4);  // failed, then tried again at once
  dashboard.memory.performance = platform::PerformanceInformation{0, 4096};
  // Zero pages is a successful answer and is shown as 0, not as absent. It also ends the reading:
  // three more intervals pass and the call count stays at 5.
  EXPECT_EQ(dashboard.sample().memory_cache_bytes, 0u);
  for (std::uint64_t i = 0; i < 3 * kCacheEverySamples; ++i)
    EXPECT_EQ(dashboard.sample().memory_cache_bytes, 0u);
  EXPECT_EQ(dashboard.memory.performance_calls, 5);
}

// Between two reads of the whole interface table only the interfaces it listed are read; an
// interface that fails or goes down sends the next sample back to the table, which then finds
// what else connected.
TEST(DashboardSampler, BetweenTableReadsOnlyTheListedInterfacesAreRead) {
  Dashboard dashboard;
  FakeNetworkInterfaces& network = dashboard.network;
  network.table = std::vector{FakeNetworkInterfaces::connected(1, 1000, 2000),
                              FakeNetworkInterfaces::connected(2, 0, 0)};
  (void)dashboard.sample();
  EXPECT_EQ(network.table_calls, 1);
  EXPECT_EQ(network.entry_calls, 0);
  // A new interface between the reads is not seen until the next table.
  network.table->push_back(FakeNetworkInterfaces::connected(3, 0, 0));
  // Interface 1 grows by 100 each second and the unseen interface 3 by 5000, so a sample that read
  // the whole table and took in interface 3 would stand out. The loop stops one sample before the
  // table is due.
  for (std::uint64_t i = 1; i < kInterfaceTableEverySamples; ++i) {
    (*network.table)[0].received_octets += 100;
    (*network.table)[2].received_octets += 5000;
    dashboard.clock.advance(1s);
    EXPECT_EQ(dashboard.sample().network_download_bytes_per_sec, 100.0) << i;
  }
  EXPECT_EQ(network.table_calls, 1);
  // Two listed interfaces for each sample between the table reads; interface 3 is never asked for.
  EXPECT_EQ(network.entry_calls, 2 * static_cast<int>(kInterfaceTableEverySamples - 1));
  (*network.table)[2].received_octets += 5000;
  dashboard.clock.advance(1s);
  (void)dashboard.sample();  // the table again: interface 3 joins, with no baseline yet
  EXPECT_EQ(network.table_calls, 2);
  (*network.table)[2].received_octets += 5000;
  dashboard.clock.advance(1s);
  // Only interface 3 has moved since the last sample, and the table read gave it a baseline.
  EXPECT_EQ(dashboard.sample().network_download_bytes_per_sec, 5000.0);

  // Interface 2 goes down: that sample reads the table at once and leaves it out.
  (*network.table)[1].up = false;
  (*network.table)[2].received_octets += 700;
  dashboard.clock.advance(1s);
  // The lost interface costs no rate: the other two are still compared with the sample before, and
  // 700 comes from interface 3.
  EXPECT_EQ(dashboard.sample().network_download_bytes_per_sec, 700.0);
  EXPECT_EQ(network.table_calls, 3);
}

// The ticks are 32-bit and wrap to 0, so the difference has to be taken in unsigned 32-bit
// arithmetic. From 0xFFFFFF00 it is 256 ticks to the wrap and 256 more to 0x100, which makes 512
// ms. A signed or wider subtraction would give a negative or huge value.
TEST(DashboardSampler, InputIdleAcrossTheTickWrap) {
  struct Case {
    const char* name;
    std::optional<std::uint32_t> last;
    std::uint32_t now;
    std::optional<std::chrono::milliseconds> idle;
  };
  const Case cases[] = {
      {"plain", 1000, 4500, 3500ms},
      {"across the wrap", 0xFFFFFF00u, 0x100u, 512ms},
      {"right at the wrap", 0xFFFFFFFFu, 0u, 1ms},
      {"no input information", std::nullopt, 5, std::nullopt},
  };
  for (const Case& c : cases) {
    Dashboard dashboard;
    dashboard.input.last = c.last;
    dashboard.input.now = c.now;
    EXPECT_EQ(dashboard.sample().input_idle, c.idle) << c.name;
  }
}

// A controller reports its state, not the time of its last input, so the sampler notes the time
// itself when it sees one. The idle time is therefore as exact as the samples are frequent.
TEST(DashboardSampler, ControllerIdleFromTheSamplersOwnLastInput) {
  Dashboard dashboard;
  EXPECT_FALSE(dashboard.sample().controller_idle.has_value());
  platform::GamepadState pressed;
  pressed.buttons = 0x1000;
  dashboard.controllers.connected[1] = pressed;
  EXPECT_EQ(dashboard.sample().controller_idle, 0ns);
  // Releasing the button is not an input of its own: the idle time still runs from the sample that
  // saw it pressed, 3 s ago. Had the release counted, this would be 0.
  dashboard.controllers.connected[1] = platform::GamepadState{};
  dashboard.clock.advance(3s);
  EXPECT_EQ(dashboard.sample().controller_idle, 3s);
}

// Figures that do not fit together are limited and not passed on. With 9 GiB available of 8 the
// used amount is 0 instead of wrapping around, a load of 150 becomes 100, and a cache size too
// large for 64 bits becomes the largest value.
TEST(DashboardSampler, MemoryFields) {
  Dashboard over;
  over.memory.status = platform::MemoryStatus{150, 8ull << 30, 9ull << 30};
  over.memory.performance = platform::PerformanceInformation{~0ull / 2, 4096};
  const SystemMetricsSample sample = over.sample();
  EXPECT_EQ(sample.memory_used_bytes, 0u);
  EXPECT_EQ(sample.memory_load_percent, 100.0f);
  EXPECT_EQ(sample.memory_cache_bytes, ~0ull);

  // The cache comes from a separate call, so losing it leaves the other memory fields in place.
  Dashboard no_cache;
  no_cache.memory.performance.reset();
  const SystemMetricsSample partial = no_cache.sample();
  EXPECT_TRUE(partial.memory_total_bytes.has_value());
  EXPECT_FALSE(partial.memory_cache_bytes.has_value());

  Dashboard none;
  none.memory.status.reset();
  const SystemMetricsSample absent = none.sample();
  EXPECT_FALSE(absent.memory_total_bytes.has_value());
  EXPECT_FALSE(absent.memory_used_bytes.has_value());
  EXPECT_FALSE(absent.memory_load_percent.has_value());
  EXPECT_FALSE(absent.memory_cache_bytes.has_value());
  // Without the memory status the costly cache call is not made at all.
  EXPECT_EQ(none.memory.performance_calls, 0);
}

// The thread is given the sources only and keeps a state of its own. The Dashboard is declared
// before the sampler, so the fakes are still there when the thread is joined. The test leaves them
// alone while the thread runs, since the thread reads them without a lock seen here.
TEST(DashboardSamplerThread, OneReplyPerRequestUntilTheChannelCloses) {
  Dashboard dashboard;
  MetricsSampler sampler = start_metrics_sampler(dashboard.sources);
  // The requests are sent before a reply is taken, so they may queue up; none is merged with
  // another.
  for (int i = 0; i < 3; ++i)
    ASSERT_TRUE(sampler.requests.send(MetricsRequest{}));
  std::vector<SystemMetricsSample> replies;
  for (int i = 0; i < 3; ++i) {
    auto reply = sampler.replies.receive();
    ASSERT_TRUE(reply.has_value());
    replies.push_back(*reply);
  }
  // In order: only the first lacks a CPU baseline.
  EXPECT_FALSE(replies[0].cpu.usage_percent.has_value());
  EXPECT_TRUE(replies[1].cpu.usage_percent.has_value());
  EXPECT_TRUE(replies[2].cpu.usage_percent.has_value());
  // The three replies have been taken by now, so the reply channel has nothing left to deliver and
  // both ends report that it is closed.
  sampler.thread.reset();  // closes the requests and joins
  EXPECT_FALSE(sampler.requests.send(MetricsRequest{}));
  EXPECT_FALSE(sampler.replies.receive().has_value());
}

// The loop has two ways to end: its requests close, as in the test above, or a reply cannot be
// delivered, as here.
TEST(DashboardSamplerThread, EndsWhenNobodyTakesTheReplies) {
  Dashboard dashboard;
  auto [requests, request_end] = make_channel<MetricsRequest>();
  // Declared outside the block because the future of std::async waits for its task when it is
  // destroyed. Inside, it would wait for a loop that is itself waiting for a request not yet sent.
  std::future<void> ended;
  {
    // The receiving end lives only in this block. It is gone before the request is sent, so the
    // first reply is certain to find nobody.
    auto [reply_end, replies] = make_channel<SystemMetricsSample>();
    ended = std::async(std::launch::async, run_metrics_sampler, std::move(request_end),
                       std::move(reply_end), dashboard.sources);
  }
  // The request channel stays open: the loop ends because its reply had nobody to take it.
  ASSERT_TRUE(requests.send(MetricsRequest{}));
  ASSERT_EQ(ended.wait_for(5s), std::future_status::ready);
  // The loop has returned and its end of the request channel went with it, so the sender is told.
  EXPECT_FALSE(requests.send(MetricsRequest{}));
}

}  // namespace
}  // namespace quellmark
