// The costs of watching the user: one dashboard sample on the simulated machine (microseconds per
// sample), and the input hook's callback per event (nanoseconds). "runner_wakes" counts the runner wakes over 100 cycles of steady
// mouse moves every 8 ms after one idle gap; it must stay at 1 or below.

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include "observation/dashboard_metrics.h"
#include "runtime/event_callbacks.h"
#include "runtime/runner.h"
#include "runtime/runtime_fixture.h"
#include "support/fake_activity.h"
#include "support/fake_system.h"
#include "support/test_clock.h"

namespace quellmark {
namespace {

using namespace std::chrono_literals;

// Samples go through one sampler object, so its state carries over from pass to pass. The lines
// that feed the simulated machine run inside the timed loop and are part of the reported time.
void BM_DashboardSample(benchmark::State& state) {
  testing::FakeSystem machine;
  testing::FakeMemoryInformation memory;
  testing::FakeNetworkInterfaces network;
  testing::FakeLastInput input;
  testing::FakeGameControllers controllers;
  testing::TestClock clock;
  machine.counters.set_reading(kProcessorFrequencyCounter, {true, 2400});
  machine.counters.set_reading(kProcessorPerformanceCounter, {true, 110});
  machine.counters.set_reading(kDiskReadCounter, {true, 1e6});
  machine.counters.set_reading(kDiskWriteCounter, {true, 2e5});
  controllers.connected[0] = platform::GamepadState{};
  std::vector<platform::NetworkInterfaceRow> rows;
  for (std::uint64_t luid = 1; luid <= 6; ++luid)
    rows.push_back(testing::FakeNetworkInterfaces::connected(luid, 0, 0));
  network.table = rows;
  MetricsSources sources{machine.system, machine.counters, memory, network,
                         input,          controllers,      clock};
  MetricsSamplerState sampler;
  std::uint64_t tick = 0;
  for (auto _ : state) {
    ++tick;
    // The three totals only ever grow: 50, 100, 100 at tick 1 and 100, 200, 200 at tick 2.
    // Successive entries therefore always differ by 50, 100 and 100, and no sample sees time stand
    // still.
    machine.system.times_sequence.push_back(
        platform::SystemTimes{tick * 50, tick * 100, tick * 100});
    for (auto& row : *network.table) {
      row.received_octets += 1500;
      row.sent_octets += 300;
    }
    // Emptied every pass so that it cannot grow with the iteration count.
    controllers.polled.clear();
    // One simulated second goes with one round of increments, so the six interfaces together gain
    // 9000 received and 1800 sent octets per second.
    clock.advance(1s);
    SystemMetricsSample sample = build_metrics_sample(sampler, sources);
    benchmark::DoNotOptimize(sample);
  }
}
BENCHMARK(BM_DashboardSample)->Unit(benchmark::kMicrosecond);

Settings watched_settings() {
  Settings settings = default_settings();
  settings.by_activity.enabled = true;
  settings.by_activity.power_plans.power_save_guid = "381b4222-f694-41f0-9685-ff5bb260df2e";
  settings.app_suspension.enabled = true;
  return settings;
}

// Wakes of the runner over 100 cycles of 12 moves each, 8 ms apart, after one idle gap.
std::uint64_t steady_move_wakes(RuntimeShared& shared, testing::TestClock& clock) {
  // The lock is released when the lambda returns, so it is not held while moves are recorded or
  // cycle inputs are taken.
  auto changes = [&shared] {
    std::lock_guard lock(shared.mutex);
    return shared.state.change_counter;
  };
  clock.advance(std::chrono::seconds(watched_settings().by_activity.idle_timeout_seconds));
  // Read after the idle gap but before the first move, so a change made by the return from idle is
  // part of the result. The loop then spans 1200 moves and 9.6 simulated seconds.
  const std::uint64_t before = changes();
  for (int cycle = 0; cycle < 100; ++cycle) {
    (void)take_cycle_inputs(shared);
    for (int move = 0; move < 12; ++move) {
      clock.advance(8ms);
      record_input_activity(shared, kMouseInput);
    }
  }
  return changes() - before;
}

void BM_RecordInputActivity(benchmark::State& state) {
  testing::RecordingWakeWords words;
  testing::TestClock clock;
  // words and clock are declared first and so are destroyed after shared, which is built on them.
  RuntimeShared shared(RuntimeSharedStart{std::make_shared<const Settings>(watched_settings()), 1, 1},
                       words, clock);
  shared.reset_input_activity(true, true);
  (void)take_cycle_inputs(shared);
  // Measured once, before the timed loop, so the counter does not vary with the number of
  // iterations the library picks.
  const std::uint64_t wakes = steady_move_wakes(shared, clock);
  for (auto _ : state) {
    clock.advance(8ms);
    record_input_activity(shared, kMouseInput);
  }
  state.counters["runner_wakes"] = static_cast<double>(wakes);
}
BENCHMARK(BM_RecordInputActivity)->Unit(benchmark::kNanosecond);

}  // namespace
}  // namespace quellmark
