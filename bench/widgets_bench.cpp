// Frame cost of the By Running App rule table with 1,000 rules in a 1120 by 760 window: view,
// layout and draw into the recording renderer, at the top and scrolled to the middle, and how
// many rows each frame builds (about the visible count, since only those are built).

#include <benchmark/benchmark.h>

#include "support/fake_system.h"
#include "support/toolkit/harness.h"
#include "support/widgets/sample_rules.h"
#include "toolkit/operation.h"
#include "toolkit/scrollable.h"
#include "toolkit/user_interface.h"
#include "toolkit/widgets.h"
#include "ui/widgets/path_cache.h"

namespace quellmark {
namespace {

using namespace toolkit;

struct ToMiddle final : CollectingOperation {
  void scrollable(ScrollableState& s, const WidgetId* id, const Rectangle&,
                  const Rectangle& content) override {
    if (id != nullptr && id->name == "rules") s.scroll_to({0, content.height / 2});
  }
  void finish() override {}
};

void RuleTableFrame(benchmark::State& state) {
  const bool middle = state.range(0) == 1;
  quellmark::testing::FakePathResolver files;
  ui::CachedPathResolver paths(files);
  const auto apps = quellmark::testing::sample_running_apps(300);
  toolkit::testing::FixedTextMeasurer measurer;
  CachedTextMeasurer text(measurer);
  toolkit::testing::RecordingRenderer renderer;
  int built = 0;
  auto view = [&] {
    return Scrollable(Container(quellmark::testing::sample_rule_table(1000, apps, paths, &built))
                          .padding(Padding::all(16))
                          .width(Length::fill()))
        .width(Length::fill())
        .height(Length::fill())
        .id(WidgetId{"rules"});
  };
  Tree cache;
  {
    UserInterface first(view(), {1120, 760}, std::move(cache), text);
    if (middle) {
      ToMiddle to_middle;
      first.operate(to_middle);
    }
    first.draw(renderer, Cursor::unavailable());
    cache = std::move(first).into_cache();
  }
  built = 0;
  std::int64_t frames = 0;
  for (auto _ : state) {
    renderer.clear();
    UserInterface ui(view(), {1120, 760}, std::move(cache), text);
    ui.draw(renderer, Cursor::unavailable());
    cache = std::move(ui).into_cache();
    ++frames;
  }
  state.counters["rows_built_per_frame"] =
      benchmark::Counter(static_cast<double>(built) / static_cast<double>(frames));
  state.SetLabel(middle ? "scrolled to the middle" : "at the top");
}
BENCHMARK(RuleTableFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quellmark
