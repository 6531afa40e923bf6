// Cost of the interface text lookup as every view pays it: ns per `translate` (a hit in zh-TW,
// a fallback to English, a miss) and per `translate_or_key`, and the allocations per `translate`,
// which must be none.

#include <benchmark/benchmark.h>

#include <string>
#include <string_view>

#include "allocation_counter.h"
#include "ui/strings/strings.h"

namespace quellmark {
namespace {

constexpr std::string_view kKeys[] = {
    "common.none", "tray.exit", "exit_prompt.title", "process_list.selected_summary",
    "adaptive_engine_process.dynamic_resource_zones_help", "nav.win32_priority_separation",
    "settings.win32_priority_separation_desc_short_variable_high", "about.update_check_failed"};

void run_translate(benchmark::State& state, std::string_view locale, std::string_view suffix) {
  (void)translate("en", "common.none");  // the tables are built before the timing starts
  std::string keys[std::size(kKeys)];
  for (std::size_t k = 0; k < std::size(kKeys); ++k)
    keys[k] = std::string(kKeys[k]) + std::string(suffix);
  std::size_t i = 0;
  long allocations = 0;
  {
    bench::CountedAllocations counted;
    for (auto _ : state) {
      benchmark::DoNotOptimize(translate(locale, keys[i]));
      i = (i + 1) % std::size(keys);
    }
    allocations = counted.count();
  }
  state.counters["allocs_per_translate"] =
      static_cast<double>(allocations) / static_cast<double>(state.iterations());
  if (allocations != 0) state.SkipWithError("translate allocated");
}

void BM_TranslateChinese(benchmark::State& state) { run_translate(state, "zh-TW", ""); }
BENCHMARK(BM_TranslateChinese);

// zh-TW-x-abc: three tables tried before the hit in zh-TW.
void BM_TranslateFallback(benchmark::State& state) { run_translate(state, "zh-TW-x-abc", ""); }
BENCHMARK(BM_TranslateFallback);

// A key no table holds: the whole chain, then nothing.
void BM_TranslateMissing(benchmark::State& state) { run_translate(state, "zh-TW", "_missing"); }
BENCHMARK(BM_TranslateMissing);

// The copy of the text is this call's one allocation (none for texts short enough to sit inside
// the string), which also shows the counter above counts.
void BM_TranslateOrKey(benchmark::State& state) {
  set_current_locale("zh-TW");
  std::size_t i = 0;
  long allocations = 0;
  {
    bench::CountedAllocations counted;
    for (auto _ : state) {
      benchmark::DoNotOptimize(translate_or_key(kKeys[i]));
      i = (i + 1) % std::size(kKeys);
    }
    allocations = counted.count();
  }
  state.counters["allocs_per_call"] =
      static_cast<double>(allocations) / static_cast<double>(state.iterations());
  set_current_locale("en");
}
BENCHMARK(BM_TranslateOrKey);

}  // namespace
}  // namespace quellmark
