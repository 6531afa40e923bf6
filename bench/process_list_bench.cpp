// Costs of the process list page, which redraws every second over thousands of rows; goals in
// the labels. A frame that builds rows outside its window, asks the file system, or grows with
// the list fails the run.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "bench_checks.h"
#include "platform/path_resolver.h"
#include "runtime/runtime_status.h"
#include "settings/settings.h"
#include "support/many_processes.h"
#include "support/toolkit/harness.h"
#include "toolkit/user_interface.h"
#include "ui/pages/process_list/process_rows.h"
#include "ui/pages/process_list/process_list_views.h"

namespace quellmark {
namespace {

using namespace toolkit;

// Counts every question the view puts to the file system.
class CountingPaths final : public platform::PathResolver {
 public:
  platform::OsResult<std::string> final_path(std::string_view path) override {
    ++calls;
    return std::string(path);
  }
  platform::PathKind path_kind(std::string_view) override {
    ++calls;
    return platform::PathKind::File;
  }
  std::size_t calls = 0;
};

// The height of the table's rows as laid out: the scrollable under its header.
class RowsViewport final : public CollectingOperation {
 public:
  void scrollable(ScrollableState&, const WidgetId* id, const Rectangle& bounds,
                  const Rectangle&) override {
    if (id != nullptr && id->name == "process-list") height = bounds.height;
  }
  void finish() override {}
  float height = 0;
};

double milliseconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// The 1,000-row frame's median, which the 10,000-row frame is held to.
double& thousand_row_frame_ms() {
  static double ms = 0;
  return ms;
}

// One frame of the page in the 1120 by 760 window scrolled to the middle of the list: view,
// layout and draw into the recording renderer. The second argument moves the cursor over the
// table first, which is all `CursorMoved` changes.
void BM_ProcessListFrame(benchmark::State& state) {
  const auto count = static_cast<std::size_t>(state.range(0));
  const bool cursor_moved = state.range(1) != 0;
  ProcessListPageState page = quellmark::testing::many_processes(count);
  rebuild_process_rows(page, nullptr);
  page.scroll_offset.set(page.row_offsets.back() / 2);
  const Settings settings = default_settings();
  const RuntimeStatus status;
  CountingPaths paths;
  toolkit::testing::FixedTextMeasurer text;
  toolkit::testing::CapturingRenderer renderer;
  Tree cache;
  std::vector<double> frames;
  std::size_t built = 0;
  float y = 300;
  for (auto _ : state) {
    if (cursor_moved) page.cursor_position = Point{400, y += 1};
    renderer.clear();
    process_table_rows_built() = 0;
    const auto start = std::chrono::steady_clock::now();
    const ProcessListViewInputs inputs{settings, status, PowerPlanListView{}, paths};
    UserInterface ui(process_list_page_view(page, inputs), {1120, 760}, std::move(cache), text);
    ui.draw(renderer, Cursor::available({400, y}));
    cache = std::move(ui).into_cache();
    const auto end = std::chrono::steady_clock::now();
    frames.push_back(milliseconds(end - start));
    built = process_table_rows_built();
    state.SetIterationTime(milliseconds(end - start) / 1000.0);
  }
  // The window: the visible rows, 8 above and 9 below, whatever the list's length.
  RowsViewport viewport;
  {
    const ProcessListViewInputs inputs{settings, status, PowerPlanListView{}, paths};
    UserInterface ui(process_list_page_view(page, inputs), {1120, 760}, std::move(cache), text);
    ui.operate(viewport);
  }
  const auto [first, last] =
      process_row_window(page.row_offsets, page.scroll_offset.get(), viewport.height + 32);
  const std::size_t window = last - first;
  const double ms = median(frames);
  state.counters["median_ms"] = ms;
  state.counters["rows_built"] = static_cast<double>(built);
  state.counters["rows_visible"] = viewport.height / kProcessRowHeight;
  state.counters["fs_calls"] = static_cast<double>(paths.calls);
  state.SetLabel("goal: <= 3 ms, 10,000 rows within 10 % of 1,000, rows 34, fs 0");
  if (built != window) {
    bench::fail_check("a frame built " + std::to_string(built) + " rows, its window " +
                      std::to_string(window));
  }
  if (ms > 3) bench::fail_check("the median frame took " + std::to_string(ms) + " ms");
  if (paths.calls != 0)
    bench::fail_check("the view asked the file system " + std::to_string(paths.calls) + " times");
  if (count == 1000 && !cursor_moved) thousand_row_frame_ms() = ms;
  if (count == 10000 && !cursor_moved && thousand_row_frame_ms() > 0 &&
      ms > thousand_row_frame_ms() * 1.1) {
    bench::fail_check("10,000 rows took " + std::to_string(ms) + " ms against " +
                      std::to_string(thousand_row_frame_ms()) + " ms for 1,000");
  }
}
BENCHMARK(BM_ProcessListFrame)
    ->Args({1000, 0})
    ->Args({10000, 0})
    ->Args({1000, 1})
    ->Args({10000, 1})
    ->Iterations(20)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Runs `work` once per iteration, timing each run; the median in microseconds. The benchmarks
// using it run a fixed count, so the library's trial runs of few iterations, which time the
// first, cold run, are never what the check sees.
template <class Work>
double median_us(benchmark::State& state, Work work) {
  std::vector<double> runs;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    work();
    const auto end = std::chrono::steady_clock::now();
    runs.push_back(milliseconds(end - start) * 1000.0);
    state.SetIterationTime(runs.back() / 1e6);
  }
  const double us = median(std::move(runs));
  state.counters["median_us"] = us;
  return us;
}

// The rows of 1,000 processes rebuilt: grouped or not, with no search or a 3-letter one, sorted
// by each column.
void BM_RebuildProcessRows(benchmark::State& state) {
  ProcessListPageState page = quellmark::testing::many_processes(1000);
  page.group_by_app = state.range(0) != 0;
  page.search_text = state.range(1) != 0 ? "ol1" : "";
  page.sort_column = static_cast<std::uint8_t>(state.range(2));
  const double us = median_us(state, [&] {
    rebuild_process_rows(page, nullptr);
    benchmark::DoNotOptimize(page.display_rows.data());
  });
  state.counters["display_rows"] = static_cast<double>(page.display_rows.size());
  state.SetLabel("goal: <= 1 ms");
  if (us > 1000) bench::fail_check("the median rebuild took " + std::to_string(us) + " us");
}
BENCHMARK(BM_RebuildProcessRows)
    ->ArgsProduct({{0, 1}, {0, 1}, {0, 1, 2, 3, 4, 5}})
    ->Iterations(500)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// The CPU figures of 1,000 processes from two samples each, refilled into the map the page
// keeps, as every refresh does.
void BM_ComputeCpuPercentages(benchmark::State& state) {
  const ProcessListPageState page = quellmark::testing::many_processes(1000);
  std::map<std::uint32_t, ProcessUsageSample> previous = page.usage_samples;
  std::map<std::uint32_t, ProcessUsageSample> samples = page.usage_samples;
  for (auto& [pid, sample] : samples) {
    sample.cpu_time += 50000;
    sample.sampled_at += std::chrono::seconds(1);
  }
  ProcessCpuPercent cpu;
  const double us = median_us(state, [&] {
    compute_cpu_percentages(samples, previous, 8, cpu);
    benchmark::DoNotOptimize(cpu.size());
  });
  const std::size_t figures = cpu.size();
  state.counters["figures"] = static_cast<double>(figures);
  state.SetLabel("goal: <= 50 us");
  if (figures != 1000) bench::fail_check(std::to_string(figures) + " figures of 1,000");
  if (us > 50) bench::fail_check("the median took " + std::to_string(us) + " us");
}
BENCHMARK(BM_ComputeCpuPercentages)->Iterations(5000)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace quellmark
