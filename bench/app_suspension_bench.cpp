// One network sample of App Suspension on the simulated machine: four tables of which a few rows
// belong to the held apps. Printed per sample and per table row; "statistics_calls" per sample
// must equal the watched apps' live TCP connections (8), whatever the size of the tables.

#include <benchmark/benchmark.h>

#include "features/app_suspension_activity.h"
#include "support/fake_connection_tables.h"

namespace quellmark {
namespace {

void BM_NetworkSample(benchmark::State& state) {
  const auto rows = static_cast<std::uint32_t>(state.range(0));
  testing::FakeConnectionTables tables;
  WatchedProcesses watched;
  for (std::uint32_t pid : {4000u, 4001u, 5000u})
    watched.emplace(
        pid, WatchedProcess{"app.exe", "C:\\Apps\\app" + std::to_string(pid / 1000) + ".exe"});
  for (std::uint32_t i = 0; i < rows; ++i) {
    // One row in 25 of the TCP tables belongs to a watched process, at most 8 of them live.
    const bool watched_row = i % 25 == 0 && i / 25 < 8;
    const std::uint32_t pid = watched_row ? 4000 + (i / 25) % 2 : 100 + i % 300;
    tables.tcp4.push_back({5, 0x0100007F, i, 0x0200000A, 443, pid});
    tables.set_counters(tables.tcp4.back(), {i * 10ull, i * 5ull});
    if (i % 4 == 0) tables.udp4.push_back({0, i, 100 + i % 300});
    if (i % 8 == 0) tables.udp6.push_back({{}, 0, i, 100 + i % 300});
  }
  AppNetworkSample previous;
  const NetworkThresholdMap thresholds{{"C:\\Apps\\app4.exe", {1, 0}}};
  tables.statistics_calls = 0;
  for (auto _ : state) {
    auto sample = collect_app_network_sample(tables, watched);
    AppKeySet active = apps_with_network_activity(previous, *sample, thresholds);
    benchmark::DoNotOptimize(active);
    previous = std::move(*sample);
  }
  const auto samples = static_cast<double>(state.iterations());
  state.counters["statistics_calls"] = tables.statistics_calls / samples;
  state.counters["per_row_ns"] =
      benchmark::Counter(static_cast<double>(rows + rows / 4 + rows / 8) * samples,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_NetworkSample)->Arg(300)->Arg(3000)->Arg(30000)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace quellmark
