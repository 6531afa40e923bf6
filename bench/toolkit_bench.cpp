// Cost of the widget tree for a 1,000-row keyed table of four columns inside a scrollable: the
// layout of a frame, the draw of a frame, and a view rebuild reconciled with the kept tree. Times
// are per frame, in microseconds. The settled case runs the whole loop with nothing to do and
// shows that a tree nobody changed draws nothing and costs next to nothing per frame.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <span>

#include "support/toolkit/harness.h"
#include "support/toolkit/headless.h"
#include "toolkit/runtime.h"
#include "toolkit/scrollable.h"
#include "toolkit/user_interface.h"
#include "toolkit/widgets.h"

namespace quellmark::toolkit {
namespace {

using testing::FixedTextMeasurer;
using testing::Headless;
using testing::Probe;

constexpr int kRows = 1000;
constexpr Size kWindow{1000, 700};

// Counts what it is asked to draw and keeps nothing, so the numbers are the tree's own cost.
class CountingRenderer final : public Renderer {
 public:
  void fill_quad(const Quad&) override { ++calls; }
  void draw_text(const TextRun&) override { ++calls; }
  void draw_image(const Image&, const Rectangle&) override { ++calls; }
  void draw_line(Point, Point, Color, float) override { ++calls; }
  void draw_polyline(std::span<const Point>, Color, float) override { ++calls; }
  void push_clip(const Rectangle&) override { ++calls; }
  void pop_clip() override { ++calls; }
  void push_translation(Vector) override { ++calls; }
  void pop_translation() override { ++calls; }
  void push_opacity(float) override { ++calls; }
  void pop_opacity() override { ++calls; }
  std::int64_t calls = 0;
};

Element cell(Length width, int row) {
  ContainerStyle style;
  style.background = Color{0.1f, 0.1f, 0.12f + 0.0001f * static_cast<float>(row % 7), 1};
  return Container(Probe({Length::fill(), Length::fixed(20)}, {40, 20}))
      .width(width)
      .padding(Padding::symmetric(4, 8))
      .style(style);
}

// `shift` rotates the keys, as a sort of the table would.
Element table(int shift = 0) {
  KeyedColumn rows = KeyedColumn().spacing(2).width(Length::fill());
  for (int i = 0; i < kRows; ++i) {
    const int row = (i + shift) % kRows;
    rows.add(static_cast<std::uint64_t>(row),
             Row(elements(cell(Length::fill_portion(2), row), cell(Length::fill_portion(1), row),
                          cell(Length::fill_portion(1), row), cell(Length::fixed(80), row)))
                 .spacing(12)
                 .width(Length::fill()));
  }
  return Scrollable(std::move(rows)).id(WidgetId{"table"}).height(Length::fill());
}

void BM_TableLayout(benchmark::State& state) {
  FixedTextMeasurer text;
  UserInterface ui(table(), kWindow, Tree(), text);
  for (auto _ : state) {
    ui.relayout(kWindow);
    benchmark::DoNotOptimize(ui.layout());
  }
  state.counters["rows"] = kRows;
}
BENCHMARK(BM_TableLayout)->Unit(benchmark::kMicrosecond);

void BM_TableDraw(benchmark::State& state) {
  FixedTextMeasurer text;
  UserInterface ui(table(), kWindow, Tree(), text);
  CountingRenderer renderer;
  for (auto _ : state) {
    renderer.calls = 0;
    benchmark::DoNotOptimize(ui.draw(renderer, Cursor::available({300, 200})));
  }
  state.counters["draw_calls"] = static_cast<double>(renderer.calls);
}
BENCHMARK(BM_TableDraw)->Unit(benchmark::kMicrosecond);

// What every view pass costs: build the elements afresh and reconcile them with the kept tree.
// Odd passes rotate the rows, so the keyed column moves every row's state.
void BM_TableRebuildAndDiff(benchmark::State& state) {
  Tree tree(table());
  int pass = 0;
  for (auto _ : state) {
    Element view = table(state.range(0) ? (++pass % 2) * 17 : 0);
    tree.diff(view);
    benchmark::DoNotOptimize(tree.children.size());
  }
}
BENCHMARK(BM_TableRebuildAndDiff)
    ->Arg(0)
    ->Arg(1)
    ->ArgNames({"reordered"})
    ->Unit(benchmark::kMicrosecond);

// Rebuild, diff and layout together, as the runtime does after a message.
void BM_TableRebuildDiffAndLayout(benchmark::State& state) {
  FixedTextMeasurer text;
  Tree cache = UserInterface(table(), kWindow, Tree(), text).into_cache();
  for (auto _ : state) {
    UserInterface ui(table(), kWindow, std::move(cache), text);
    cache = std::move(ui).into_cache();
  }
}
BENCHMARK(BM_TableRebuildDiffAndLayout)->Unit(benchmark::kMicrosecond);

// A settled interface: the loop is asked for a frame every iteration and has none to give.
void BM_SettledTableFrame(benchmark::State& state) {
  struct State {};
  struct Message {};
  auto app = std::make_unique<Program<State, Message>>(
      [] { return std::pair<State, Task>(State{}, Task::none()); },
      [](State&, Message) { return Task::none(); }, [](const State&) { return table(); },
      [](const State&) { return Subscription::none(); });
  Headless headless(std::move(app), kWindow);
  int settle = 0;
  while (headless.frame() && settle < 10)
    ++settle;
  headless.renderer.clear();
  std::int64_t frames = 0;
  for (auto _ : state) {
    headless.process();
    frames += headless.frame();
  }
  if (frames != 0 || !headless.renderer.calls.empty()) state.SkipWithError("a settled tree drew");
  state.counters["frames_drawn"] = static_cast<double>(frames);
  state.counters["draw_calls"] = static_cast<double>(headless.renderer.calls.size());
}
BENCHMARK(BM_SettledTableFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace quellmark::toolkit
