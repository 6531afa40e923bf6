// Costs of the interface's shared controls, as a page that shows dozens of them pays them on every
// view pass; goals in the labels. A drop-down field that measures, or a menu that rebuilds its
// list, when it should not fails the run.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "bench_checks.h"
#include "support/toolkit/harness.h"
#include "toolkit/user_interface.h"
#include "toolkit/widgets.h"
#include "ui/widgets/motion.h"
#include "ui/widgets/select.h"

namespace quellmark {
namespace {

using namespace toolkit;
using Choice = ui::LabeledChoice<std::uint8_t>;

// Keeps what a frame draws, as a back end would take it.
using Drawn = toolkit::testing::CapturingRenderer;

struct Picked {
  std::uint8_t value;
};

std::vector<Choice> options(int count, int field) {
  std::vector<Choice> out;
  for (int i = 0; i < count; ++i) {
    out.push_back(Choice{"Field " + std::to_string(field) + " option " + std::to_string(i),
                         static_cast<std::uint8_t>(i)});
  }
  return out;
}

ui::Select<Choice> field(int index, int count, Length width) {
  auto opts = options(count, index);
  Choice selected = opts[static_cast<std::size_t>(index % count)];
  return ui::Select<Choice>(std::move(opts), selected,
                            [](Choice c) { return AnyMessage(Picked{c.value}); })
      .width(width);
}

Element fields(int count, Length width) {
  Column column;
  for (int i = 0; i < count; ++i) column.add(field(i, 5, width));
  return Container(std::move(column).spacing(6).width(Length::fill())).padding(Padding::all(16));
}

double seconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

// The layout of a view pass that rebuilt 30 shrinking fields with the labels of the last pass:
// every label's width is kept in the tree, so none is measured again.
void BM_SelectShrinkRelayout(benchmark::State& state) {
  toolkit::testing::FixedTextMeasurer text;
  Tree cache;
  {
    UserInterface first(fields(30, Length::shrink()), {1120, 1400}, std::move(cache), text);
    cache = std::move(first).into_cache();
  }
  text.calls = 0;
  for (auto _ : state) {
    Element view = fields(30, Length::shrink());
    const auto start = std::chrono::steady_clock::now();
    UserInterface ui(std::move(view), {1120, 1400}, std::move(cache), text);
    const auto end = std::chrono::steady_clock::now();
    cache = std::move(ui).into_cache();
    state.SetIterationTime(seconds(end - start));
  }
  const double per_pass = static_cast<double>(text.calls) / static_cast<double>(state.iterations());
  state.counters["labels_measured"] = per_pass;
  state.SetLabel("goal: 0 measured, <= 20 us");
  if (text.calls != 0) {
    bench::fail_check("a second layout measured " + std::to_string(text.calls) + " labels");
  }
}
BENCHMARK(BM_SelectShrinkRelayout)->UseManualTime()->Unit(benchmark::kMicrosecond);

// A whole frame of 30 filling fields: view, layout and draw; none of them measures.
void BM_SelectFillFrame(benchmark::State& state) {
  toolkit::testing::FixedTextMeasurer text;
  Drawn renderer;
  Tree cache;
  for (auto _ : state) {
    renderer.clear();
    UserInterface ui(fields(30, Length::fill()), {1120, 1400}, std::move(cache), text);
    ui.draw(renderer, Cursor::unavailable());
    cache = std::move(ui).into_cache();
  }
  state.counters["measurements"] =
      static_cast<double>(text.calls) / static_cast<double>(state.iterations());
  state.SetLabel("goal: 0 measurements, <= 0.3 ms");
  if (text.calls != 0) {
    bench::fail_check("filling fields measured " + std::to_string(text.calls) + " texts");
  }
}
BENCHMARK(BM_SelectFillFrame)->Unit(benchmark::kMillisecond);

// Further passes over an open menu of 200 options within one view, the highlight unchanged: the
// list built by the view's first pass serves every later event and frame.
void BM_SelectMenuPass(benchmark::State& state) {
  ui::set_animations_enabled(false);
  toolkit::testing::FixedTextMeasurer measurer;
  CachedTextMeasurer text(measurer);
  Drawn renderer;
  const Size window{1120, 800};
  auto view = [](const ui::SelectBase*& select) {
    Element e = field(3, 200, Length::fixed(300));
    select = &static_cast<const ui::SelectBase&>(e.widget());
    return Container(std::move(e)).padding(Padding{100, 0, 0, 100});
  };
  const ui::SelectBase* select = nullptr;
  std::vector<AnyMessage> messages;
  UserInterface ui(view(select), window, Tree(), text);
  const Point on_field{150, 110};
  const Event press[] = {CursorMoved{on_field}, ButtonPressed{MouseButton::Left},
                         ButtonReleased{MouseButton::Left}};
  ui.update(press, Cursor::available(on_field), Instant{}, messages);
  ui.draw(renderer, Cursor::available(on_field));
  const int first_builds = select->list_builds();

  // Over a row of the menu: every pass lays the overlay out and draws it.
  const Point on_menu{250, 300};
  int moves = 0;
  for (auto _ : state) {
    const Event move[] = {CursorMoved{{on_menu.x, on_menu.y + static_cast<float>(moves++ % 2)}}};
    ui.update(move, Cursor::available(on_menu), Instant{}, messages);
    renderer.clear();
    ui.draw(renderer, Cursor::available(on_menu));
  }
  const int later_builds = select->list_builds() - first_builds;

  // A new view pass: its field builds its list once.
  Tree cache = std::move(ui).into_cache();
  UserInterface next(view(select), window, std::move(cache), text);
  for (int i = 0; i < 3; ++i) next.draw(renderer, Cursor::available(on_menu));
  const int next_builds = select->list_builds();

  state.counters["list_builds_later"] = later_builds;
  state.counters["list_builds_new_view"] = next_builds;
  state.SetLabel("goal: 0 builds, 1 per new view, <= 0.2 ms a pass");
  if (first_builds != 1 || later_builds != 0 || next_builds != 1 || !messages.empty()) {
    bench::fail_check("menu list builds: first " + std::to_string(first_builds) + ", later " +
                      std::to_string(later_builds) + ", new view " + std::to_string(next_builds));
  }
}
BENCHMARK(BM_SelectMenuPass)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quellmark
