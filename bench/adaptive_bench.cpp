// Least-used processor selection on a 64-processor machine: a fresh choice each call (loads that
// move so the memory keeps being consulted), and the steady case where the remembered choice
// holds. "calls_per_second" is the figure to watch.

#include <benchmark/benchmark.h>

#include <vector>

#include "adaptive/processor_selection.h"

namespace quellmark {
namespace {

// 32 performance cores with two threads each.
std::vector<LogicalProcessor> machine() {
  std::vector<LogicalProcessor> list;
  for (std::uint64_t i = 0; i < 64; ++i)
    list.push_back({i, i / 2, 1, CoreKind::Performance});
  return list;
}

void report(benchmark::State& state) {
  state.counters["calls_per_second"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_LeastUsedSelectionMovingLoads(benchmark::State& state) {
  const auto processors = machine();
  std::vector<std::vector<float>> samples;
  for (int s = 0; s < 16; ++s) {
    std::vector<float> loads;
    for (int i = 0; i < 64; ++i)
      loads.push_back(static_cast<float>((i * 37 + s * 11) % 100));
    samples.push_back(std::move(loads));
  }
  ProcessorSelectionMemories memories;
  Instant now{};
  std::size_t next = 0;
  for (auto _ : state) {
    now += std::chrono::seconds(4);  // past the hold, so every call may move the choice
    const auto choice = select_least_used_processors(memories, 25, SelectionSlot::LimitBackgroundProcessors,
                                                     processors, samples[next], now, {});
    benchmark::DoNotOptimize(choice);
    next = (next + 1) % samples.size();
  }
  report(state);
}
BENCHMARK(BM_LeastUsedSelectionMovingLoads);

void BM_LeastUsedSelectionHeld(benchmark::State& state) {
  const auto processors = machine();
  std::vector<float> loads;
  for (int i = 0; i < 64; ++i)
    loads.push_back(static_cast<float>((i * 37) % 100));
  const std::optional<std::vector<float>> sample = loads;
  ProcessorSelectionMemories memories;
  const Instant now{};
  for (auto _ : state) {
    const auto choice = build_processor_mask(memories, ProcessorSelection::LeastUsed, {}, 25,
                                             SelectionSlot::DynamicResourceZones, processors,
                                             sample, now);
    benchmark::DoNotOptimize(choice);
  }
  report(state);
}
BENCHMARK(BM_LeastUsedSelectionHeld);

}  // namespace
}  // namespace quellmark
