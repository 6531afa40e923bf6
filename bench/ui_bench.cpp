// Costs of the interface's shared pickers as every view pass pays them.
//
// App candidate search: the priority pages' running-app search and sort over 300 running apps
// against 200 exclusions (some written in another letter case, so the comparison needs the file
// system), through the application's path cache; with an empty search and with a typed one. Each
// search must take at most 2 ms, and after the first pass ask the file system nothing.

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "bench_checks.h"
#include "support/fake_system.h"
#include "ui/widgets/app_candidates.h"
#include "ui/widgets/path_cache.h"

namespace quellmark {
namespace {

constexpr double kSearchBudgetMs = 2.0;

std::string lowered(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

void BM_AppCandidateSearch(benchmark::State& state) {
  const std::string search = state.range(0) == 0 ? "" : "  App1 ";
  quellmark::testing::FakePathResolver files;
  std::vector<RunningApp> apps;
  for (int i = 0; i < 300; ++i) {
    const std::string path = "C:\\Program Files\\Vendor " + std::to_string(i % 17) + "\\App" +
                             std::to_string(i) + ".exe";
    apps.push_back(
        RunningApp{"App" + std::to_string(i) + ".exe", {path, true, {}}, true, nullptr});
    files.existing[path] = path;
  }
  Settings settings;
  for (int i = 0; i < 200; ++i) {
    // Every fourth names a running app in another letter case; the others tools that are not
    // running, or running apps as written.
    std::string path = i % 2 == 0 ? apps[static_cast<std::size_t>(i)].executable_path.text
                                  : "D:\\Tools\\Tool" + std::to_string(i) + ".exe";
    if (i % 4 == 0) path = lowered(path);
    files.existing[path] = apps[static_cast<std::size_t>(i)].executable_path.text;
    ProcessExclusionRule rule;
    rule.executable_path = path;
    settings.process_priority.exclusions.push_back(std::move(rule));
  }
  ui::CachedPathResolver paths(files);
  // The first pass after a new running-app list fills the cache.
  std::size_t found = ui::priority_candidates(paths, apps, search, PriorityFeature::process_priority,
                                              settings)
                          .size();
  const std::size_t warm = files.resolved.size();
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    auto candidates =
        ui::priority_candidates(paths, apps, search, PriorityFeature::process_priority, settings);
    benchmark::DoNotOptimize(candidates.data());
    found = candidates.size();
  }
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() -
                                                              start)
                        .count() /
                    static_cast<double>(state.iterations());
  const auto after_warm_up = static_cast<double>(files.resolved.size() - warm);
  state.counters["candidates"] = static_cast<double>(found);
  state.counters["ms_per_search"] = ms;
  state.counters["file_calls_warm_up"] = static_cast<double>(warm);
  state.counters["file_calls_after_warm_up"] = after_warm_up;
  state.SetLabel(search.empty() ? "empty search" : "typed search");
  if (after_warm_up != 0) bench::fail_check("the search asked the file system after warm-up");
  if (ms > kSearchBudgetMs) bench::fail_check("a search took more than 2 ms");
}
BENCHMARK(BM_AppCandidateSearch)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace quellmark
