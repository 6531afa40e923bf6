// The whole window on Home, rebuilt once a second as the live dashboard does it: a new sample
// moves every card, the application's view (sidebar, header, page, side panel) is built and
// reconciled with the last pass's tree, then laid out. Only the layout is timed (median,
// microseconds) and its heap allocations counted. The window builds its view inside the layout
// (the frame follows the offered width), so both are in the count. The kept parts (sidebar, side
// panel, the page's unchanged blocks) must cost nothing: handing back a copy of their layout
// trees put a rebuild near 1600 allocations, so more than 1000 fail the run.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "allocation_counter.h"
#include "bench_checks.h"
#include "moving_samples.h"
#include "settings/settings_store.h"
#include "support/fake_activity.h"
#include "support/fake_platform.h"
#include "support/fake_power_api.h"
#include "support/fake_registry.h"
#include "support/fake_system.h"
#include "support/fake_tray_shell.h"
#include "support/fake_ui_platform.h"
#include "support/test_clock.h"
#include "support/toolkit/harness.h"
#include "toolkit/theme.h"
#include "ui/app/app.h"
#include "ui/app/app_state.h"
#include "ui/app/app_theme.h"
#include "ui/strings/strings.h"

namespace quellmark {
namespace {

using namespace toolkit;

struct FakeServices {
  quellmark::testing::FakeThreadStarter threads;
  quellmark::testing::FakeHttpsClient https;
  quellmark::testing::FakeShellServices shell;
  quellmark::testing::FakeWindowControl windows;
  quellmark::testing::FakeEffectivePowerModes power_modes;
  quellmark::testing::FakeMemoryInformation memory;
  quellmark::testing::FakeLocalTime local_time;
  quellmark::testing::FakeSystem system;
  quellmark::testing::FakePowerApi power;
  quellmark::testing::FakeSelfProcess self;
  quellmark::testing::TestClock clock;
  quellmark::testing::FakeTrayShell tray;
  quellmark::testing::FakeAppearance appearance;
  quellmark::testing::FakeRegistry registry;
  UiServices services{threads, https,      shell, windows, power_modes, memory,
                      local_time, system.processes, power, system.paths, self, clock,
                      nullptr, nullptr, tray, appearance, registry};
};

// Home open with 60 samples behind it, so every history is full; the next sample's number.
int open_home(AppState& app, SystemMetricsSample (*sample)(int)) {
  app.current_page = Page::Home;
  app.nav_path = page_nav_path(Page::Home);
  app.expanded_group = page_nav_group(Page::Home);
  int next = 0;
  for (; next < 60; ++next)
    push_dashboard_sample(app.home_page.dashboard, sample(next));
  return next;
}

void BM_AppLayoutOnHome(benchmark::State& state) {
  set_current_locale("en");
  FakeServices fakes;
  AppState app(fakes.services,
               SettingsStore(default_settings(), std::nullopt, nullptr, nullptr, {}));
  int next = open_home(app, bench::moving_sample);

  const auto theme = build_app_theme(app.settings.draft().general, std::nullopt);
  ThemeScope scope(theme);
  toolkit::testing::FixedTextMeasurer fixed;
  CachedTextMeasurer text(fixed);
  const Size window{1120, 760};
  const Limits limits{{0, 0}, window};
  Tree tree;
  std::vector<double> layout_us;
  std::vector<long> allocations;
  long first_allocations = 0;
  std::size_t nodes = 0;
  bool first = true;
  for (auto _ : state) {
    push_dashboard_sample(app.home_page.dashboard, bench::moving_sample(next++));
    Element root = root_view(app);
    tree.diff(root);
    long counted = 0;
    const auto t0 = std::chrono::steady_clock::now();
    Node node;
    {
      bench::CountedAllocations count;
      node = root.widget().layout(tree, text, limits);
      counted = count.count();
    }
    const auto t1 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(node.bounds);
    if (first) {
      first = false;  // the first pass measures every text and lays out everything
      first_allocations = counted;
      std::vector<const Node*> open{&node};
      while (!open.empty()) {
        const Node* n = open.back();
        open.pop_back();
        ++nodes;
        for (const Node& c : n->children) open.push_back(&c);
      }
      continue;
    }
    layout_us.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
    allocations.push_back(counted);
  }
  std::sort(layout_us.begin(), layout_us.end());
  const long worst = allocations.empty() ? 0 : *std::max_element(allocations.begin(),
                                                                  allocations.end());
  state.counters["layout_us"] = layout_us.empty() ? 0 : layout_us[layout_us.size() / 2];
  state.counters["allocations"] = static_cast<double>(worst);
  state.counters["first_allocations"] = static_cast<double>(first_allocations);
  state.counters["nodes"] = static_cast<double>(nodes);
  state.SetLabel("a sample a second on Home; kept parts must not be laid out again");
  if (worst > 1000)
    bench::fail_check(std::to_string(worst) + " allocations in one rebuild's layout");
}
BENCHMARK(BM_AppLayoutOnHome)->Iterations(200)->Unit(benchmark::kMicrosecond);

// The CPU card's figures move; the other cards read the same every second, as on an idle
// machine. Its history still gains an entry each second, the others' equal ones.
SystemMetricsSample cpu_only_sample(int i) {
  SystemMetricsSample s = bench::moving_sample(0);
  s.cpu = bench::moving_sample(i).cpu;
  return s;
}

// A whole rebuild on Home for a sample that moves one card, phase by phase as the window pays
// it: the update that pushes the sample, the view built and reconciled, its layout, and the
// last pass's view and layout dropped. Medians in microseconds; the allocations are the worst
// pass's, over the update, the view and the layout together.
void BM_AppRebuildOnHomeOneCard(benchmark::State& state) {
  set_current_locale("en");
  FakeServices fakes;
  AppState app(fakes.services,
               SettingsStore(default_settings(), std::nullopt, nullptr, nullptr, {}));
  int next = open_home(app, cpu_only_sample);

  const auto theme = build_app_theme(app.settings.draft().general, std::nullopt);
  ThemeScope scope(theme);
  toolkit::testing::FixedTextMeasurer fixed;
  CachedTextMeasurer text(fixed);
  const Size window{1120, 760};
  const Limits limits{{0, 0}, window};
  Tree tree;
  std::optional<Element> last_root;
  Node last_node;
  std::vector<double> update_us, view_us, layout_us, drop_us;
  std::vector<long> update_allocations, view_allocations, layout_allocations;
  bool first = true;
  const auto micros = [](auto d) { return std::chrono::duration<double, std::micro>(d).count(); };
  for (auto _ : state) {
    const SystemMetricsSample sample = cpu_only_sample(next++);
    long counted[3] = {};
    const auto t0 = std::chrono::steady_clock::now();
    {
      bench::CountedAllocations count;
      push_dashboard_sample(app.home_page.dashboard, sample);
      counted[0] = count.count();
    }
    const auto t1 = std::chrono::steady_clock::now();
    std::optional<Element> root;
    {
      bench::CountedAllocations count;
      root.emplace(root_view(app));
      tree.diff(*root);
      counted[1] = count.count();
    }
    const auto t2 = std::chrono::steady_clock::now();
    Node node;
    {
      bench::CountedAllocations count;
      node = root->widget().layout(tree, text, limits);
      counted[2] = count.count();
    }
    const auto t3 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(node.bounds);
    last_root.reset();
    last_node = Node();
    const auto t4 = std::chrono::steady_clock::now();
    last_root = std::move(root);
    last_node = std::move(node);
    if (first) {
      first = false;
      continue;
    }
    update_us.push_back(micros(t1 - t0));
    view_us.push_back(micros(t2 - t1));
    layout_us.push_back(micros(t3 - t2));
    drop_us.push_back(micros(t4 - t3));
    update_allocations.push_back(counted[0]);
    view_allocations.push_back(counted[1]);
    layout_allocations.push_back(counted[2]);
  }
  const auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
  };
  const auto worst = [](const std::vector<long>& v) {
    return v.empty() ? 0.0 : static_cast<double>(*std::max_element(v.begin(), v.end()));
  };
  state.counters["update_us"] = median(update_us);
  state.counters["view_us"] = median(view_us);
  state.counters["layout_us"] = median(layout_us);
  state.counters["drop_us"] = median(drop_us);
  state.counters["update_allocations"] = worst(update_allocations);
  state.counters["view_allocations"] = worst(view_allocations);
  state.counters["layout_allocations"] = worst(layout_allocations);
  state.SetLabel("one card moves; the rest of the window is kept");
}
BENCHMARK(BM_AppRebuildOnHomeOneCard)->Iterations(200)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace quellmark
