// One second of a live dashboard on Home, as the window pays it: a new sample moves every card,
// then the view is built, reconciled with the last pass's tree, laid out, sent the frame's redraw
// event, drawn into a display list and compared with the frame before. prepare_allocs counts the
// allocations from the redraw event to the old frame dropped. The phases are timed apart
// (medians, microseconds), and the texts measured anew are counted: a tick may measure only the
// texts whose words changed (each card's value and its two detail lines), so more than 12 new
// measurements fail the run, as does a tick whose changed areas (joined where they overlap) reach
// beyond the two rows of cards. A second run moves only the CPU card, as a quiet machine does most
// seconds: the other cards are kept and should cost the redraw event and the drawing next to
// nothing.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "allocation_counter.h"
#include "bench_checks.h"
#include "moving_samples.h"
#include "support/toolkit/harness.h"
#include "toolkit/display_list.h"
#include "toolkit/user_interface.h"
#include "ui/pages/home/dashboard.h"
#include "ui/pages/home/state.h"
#include "settings/settings.h"
#include "runtime/runtime_status.h"

namespace quellmark {
namespace {

using namespace toolkit;

// Counts what reaches the measurer behind the cache: the texts measured for the first time.
class CountingMeasurer final : public TextMeasurer {
 public:
  TextMetrics measure(std::string_view text, const TextStyle& style, float max_width,
                      TextWrap wrap) override {
    ++measured;
    return inner.measure(text, style, max_width, wrap);
  }
  std::vector<float> cluster_positions(std::string_view text, const TextStyle& style,
                                       std::vector<std::size_t>* byte_offsets) override {
    return inner.cluster_positions(text, style, byte_offsets);
  }
  toolkit::testing::FixedTextMeasurer inner;
  int measured = 0;
};

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

double micros(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double, std::micro>(d).count();
}

// Only the CPU figures move; memory, disks and network stay as they were.
SystemMetricsSample cpu_only_sample(int i) {
  SystemMetricsSample s = bench::moving_sample(0);
  s.cpu = bench::moving_sample(i).cpu;
  return s;
}

void run_home_tick(benchmark::State& state, SystemMetricsSample (*sample)(int)) {
  DashboardState dashboard;
  int next = 0;
  for (; next < 60; ++next)
    push_dashboard_sample(dashboard, sample(next));
  Settings settings = default_settings();
  settings.process_priority.enabled = true;
  settings.memory_trim.enabled = true;
  const RuntimeStatus status;
  CountingMeasurer counting;
  CachedTextMeasurer text(counting);
  const Size window{1000, 760};
  const Limits limits{{0, 0}, window};
  Tree tree;
  DisplayList shown(window);
  std::vector<double> view_us, diff_us, layout_us, redraw_us, draw_us, compare_us, total_us;
  std::vector<double> prepare_allocs;
  std::vector<AnyMessage> published;
  Instant now{};
  int worst_measured = 0;
  float worst_area = 0;
  std::size_t items = 0;
  bool first = true;
  for (auto _ : state) {
    push_dashboard_sample(dashboard, sample(next++));
    const int measured_before = counting.measured;
    const auto t0 = std::chrono::steady_clock::now();
    const HomeView home{dashboard, false, ""};
    Element root = home_page_view(home, settings, status, window.width);
    const auto t1 = std::chrono::steady_clock::now();
    tree.diff(root);
    const auto t2 = std::chrono::steady_clock::now();
    Node node = root.widget().layout(tree, text, limits);
    const auto t3 = std::chrono::steady_clock::now();
    now += std::chrono::seconds(1);
    // As the window's frame does it: overlays looked for before the redraw event and before the
    // drawing, the pointer shape asked after it, the old frame dropped after the comparison.
    const Rectangle viewport{0, 0, window.width, window.height};
    std::optional<bench::CountedAllocations> counted;
    counted.emplace();
    Shell shell(published, now);
    benchmark::DoNotOptimize(root.widget().overlay(tree, Layout(node), text, viewport, {}));
    root.widget().update(tree, RedrawRequested{now}, Layout(node), Cursor::unavailable(), shell,
                         viewport);
    published.clear();
    const auto t3r = std::chrono::steady_clock::now();
    DisplayList drawn(window);
    drawn.reserve(shown.items().size(), shown.kept_runs().size());
    benchmark::DoNotOptimize(root.widget().overlay(tree, Layout(node), text, viewport, {}));
    root.widget().draw(tree, drawn, Layout(node), Cursor::unavailable(), viewport);
    benchmark::DoNotOptimize(
        root.widget().mouse_interaction(tree, Layout(node), Cursor::unavailable(), viewport));
    const auto t4 = std::chrono::steady_clock::now();
    const std::vector<Rectangle> changed = changed_areas(shown, drawn);
    benchmark::DoNotOptimize(changed.data());
    shown = std::move(drawn);
    const auto t5 = std::chrono::steady_clock::now();
    const long prepare_allocations = counted->count();
    counted.reset();
    items = shown.items().size();
    if (first) {
      first = false;  // the first pass measures and draws everything
      continue;
    }
    view_us.push_back(micros(t1 - t0));
    diff_us.push_back(micros(t2 - t1));
    layout_us.push_back(micros(t3 - t2));
    redraw_us.push_back(micros(t3r - t3));
    draw_us.push_back(micros(t4 - t3r));
    compare_us.push_back(micros(t5 - t4));
    total_us.push_back(micros(t5 - t0));
    prepare_allocs.push_back(static_cast<double>(prepare_allocations));
    worst_measured = std::max(worst_measured, counting.measured - measured_before);
    float area = 0;
    for (const Rectangle& r : changed)
      area += r.width * r.height;
    worst_area = std::max(worst_area, area);
  }
  state.counters["view_us"] = median(view_us);
  state.counters["diff_us"] = median(diff_us);
  state.counters["layout_us"] = median(layout_us);
  state.counters["redraw_us"] = median(redraw_us);
  state.counters["draw_us"] = median(draw_us);
  state.counters["compare_us"] = median(compare_us);
  state.counters["tick_us"] = median(total_us);
  state.counters["prepare_allocs"] = median(prepare_allocs);
  state.counters["measured"] = worst_measured;
  state.counters["items"] = static_cast<double>(items);
  state.counters["changed_px"] = worst_area;
  state.SetLabel(sample == bench::moving_sample
                     ? "every card moves; goal: <= 12 texts measured, the cards' rows repainted"
                     : "only the CPU card moves");
  if (worst_measured > 12)
    bench::fail_check(std::to_string(worst_measured) + " texts measured in one tick");
  // The two rows of cards, 196 px high with 8 between them, across the window at most.
  if (worst_area > window.width * (2 * 196.0f + 8 + 2))
    bench::fail_check("a tick changed " + std::to_string(worst_area) + " px");
}

void BM_HomeTick(benchmark::State& state) { run_home_tick(state, bench::moving_sample); }
BENCHMARK(BM_HomeTick)->Iterations(200)->Unit(benchmark::kMicrosecond);

void BM_HomeTickOneCard(benchmark::State& state) { run_home_tick(state, cpu_only_sample); }
BENCHMARK(BM_HomeTickOneCard)->Iterations(200)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace quellmark
