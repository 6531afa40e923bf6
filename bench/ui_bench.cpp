// Costs of the interface's shared controls, as a page that shows dozens of them pays them on every
// view pass; goals in the labels. A drop-down field that measures, a menu that rebuilds its list,
// or a running-app search that asks the file system after its first pass fails the run.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "bench_checks.h"
#include "support/fake_system.h"
#include "support/toolkit/harness.h"
#include "toolkit/user_interface.h"
#include "toolkit/widgets.h"
#include "ui/widgets/app_candidates.h"
#include "ui/widgets/motion.h"
#include "ui/widgets/path_cache.h"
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

// The priority pages' running-app search and sort over 300 running apps against 200 exclusions
// (some written in another letter case, so the comparison needs the file system), through the
// application's path cache; with an empty search and with a typed one.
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
  state.SetLabel(std::string(search.empty() ? "empty search" : "typed search") +
                 "; goal: 0 file calls after warm-up, <= 2 ms");
  if (after_warm_up != 0) bench::fail_check("the search asked the file system after warm-up");
}
BENCHMARK(BM_AppCandidateSearch)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace quellmark
