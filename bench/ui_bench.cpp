// Costs of the interface's shared controls, as a page that shows dozens of them pays them on every
// view pass, and of the Adaptive Engine page's update, frames and preset recognition; goals in
// the labels. A drop-down field that measures, a menu that rebuilds its list, a running-app
// search that asks the file system after its first pass, or an Adaptive Engine view pass that
// copies the settings fails the run.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "adaptive/adaptive_presets.h"
#include "bench_checks.h"
#include "settings/settings_compare.h"
#include "support/fake_settings_store.h"
#include "support/fake_system.h"
#include "support/toolkit/harness.h"
#include "toolkit/user_interface.h"
#include "toolkit/widgets.h"
#include "ui/pages/adaptive_engine/state.h"
#include "ui/pages/adaptive_engine/model.h"
#include "ui/widgets/app_candidates.h"
#include "ui/widgets/motion.h"
#include "ui/widgets/path_cache.h"
#include "ui/widgets/select.h"
#include "platform/time_zone.h"
#include "toolkit/operation.h"
#include "ui/pages/action_log/state.h"
#include "ui/pages/home/state.h"
#include "ui/widgets/page_nav.h"
#include "counted_seams.h"
#include "support/fake_activity.h"
#include "support/fake_platform.h"
#include "support/fake_power_api.h"
#include "support/fake_registry.h"
#include "support/fake_tray_shell.h"
#include "support/fake_ui_platform.h"
#include "support/widgets/sample_rules.h"
#include "ui/app/app.h"
#include "ui/app/app_message.h"
#include "ui/app/app_state.h"
#include "ui/shell/frame.h"
#include "ui/pages/app_suspension/state.h"
#include "ui/pages/cpu_allocation/state.h"
#include "ui/pages/advanced_power_plan_tuning/state.h"
#include "ui/pages/by_activity/state.h"
#include "ui/pages/power_rules/state.h"
#include "ui/pages/process_power_plans/state.h"
#include "ui/widgets/steppers.h"

namespace quellmark {
namespace {

using namespace toolkit;
using Choice = ui::LabeledChoice<std::uint8_t>;

// Keeps what a frame draws, as a back end would take it.
using Drawn = toolkit::testing::CapturingRenderer;

// What a benchmark of a page's whole frames keeps from pass to pass: the paths the view
// resolves, the text measurer, the renderer and the last pass's tree.
struct PageFrames {
  quellmark::testing::FakePathResolver files;
  ui::CachedPathResolver paths{files};
  toolkit::testing::FixedTextMeasurer measurer;
  CachedTextMeasurer text{measurer};
  Drawn renderer;
  Tree cache;

  // One frame at 1120 x 760: `view` builds the view, which is laid out over the last pass's
  // tree and drawn; its milliseconds.
  template <class View>
  double frame(View&& view) {
    const auto start = std::chrono::steady_clock::now();
    UserInterface ui(view(), {1120, 760}, std::move(cache), text);
    renderer.clear();
    ui.draw(renderer, Cursor::unavailable());
    cache = std::move(ui).into_cache();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
  }
};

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
                          .rows.size();
  const std::size_t warm = files.resolved.size();
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    auto candidates =
        ui::priority_candidates(paths, apps, search, PriorityFeature::process_priority, settings);
    benchmark::DoNotOptimize(candidates.rows.data());
    found = candidates.rows.size();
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

// --- The Adaptive Engine page, with 0, 10 or 50 custom presets and 500 custom rules.

namespace adaptive {

Settings page_settings(int presets) {
  Settings s = default_settings();
  for (int i = 0; i < presets; ++i) {
    AdaptiveEnginePreset preset = preset_from_adaptive_settings(s, "Preset " + std::to_string(i));
    preset.adaptive_engine_process.reaction_time_ms = 300 + static_cast<std::uint64_t>(i);
    s.adaptive_engine_presets.push_back(std::move(preset));
  }
  for (int i = 0; i < 500; ++i) {
    ProcessExclusionRule rule;
    rule.enabled = i % 3 != 0;
    rule.executable_path = "C:\\Tools\\Rule " + std::to_string(i) + "\\tool.exe";
    s.adaptive_engine_process.custom_rules.push_back(std::move(rule));
  }
  s.adaptive_engine_process.background_processor_selection = ProcessorSelection::Custom;
  s.adaptive_engine_process.specific_processors = {1, 3};
  return s;
}

std::vector<RunningApp> running_apps() {
  std::vector<RunningApp> apps;
  for (int i = 0; i < 50; ++i) {
    const std::string path = "C:\\Program Files\\App " + std::to_string(i) + "\\app.exe";
    apps.push_back(RunningApp{"app" + std::to_string(i) + ".exe", {path, true, {}}, true, nullptr});
  }
  return apps;
}

// The page state as a user leaves it: every section open, eight processors read.
AdaptiveEnginePageState open_page(std::uint8_t tab) {
  AdaptiveEnginePageState page;
  page.selected_tab[kPageContext] = tab;
  page.cpu_sections_expanded[kPageContext].fill(true);
  page.priority_sections_expanded[kPageContext].fill(true);
  for (std::uint64_t i = 0; i < 8; ++i)
    page.processors.push_back(LogicalProcessor{i, i / 2, 0, CoreKind::Uniform});
  return page;
}

}  // namespace adaptive

// One typed number through the page's update, the store counting the edit.
void BM_AdaptiveNumberEdited(benchmark::State& state) {
  quellmark::testing::StoreFixture store(adaptive::page_settings(static_cast<int>(state.range(0))));
  quellmark::testing::FakePathResolver files;
  ui::CachedPathResolver paths(files);
  AdaptiveEnginePageState page = adaptive::open_page(0);
  const NumberField& field = adaptive_page::kReactionTime.field;
  int i = 0;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    update_adaptive_engine(page, *store,
                           AdaptiveEngineMessage{AdaptiveEngineMessage::NumberEdited{
                               field, i++ % 2 ? "300" : "0301"}},
                           paths);
  }
  const double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() -
                                                              start)
                        .count() /
                    static_cast<double>(state.iterations());
  state.counters["us_per_update"] = us;
  state.SetLabel("goal: <= 20 us");
  if (store->draft().adaptive_engine_process.reaction_time_ms < 300)
    bench::fail_check("the typed number did not reach the settings");
}
BENCHMARK(BM_AdaptiveNumberEdited)->Arg(0)->Arg(10)->Arg(50)->Unit(benchmark::kMicrosecond);

// A whole frame of one tab at 1120 x 760: the view, its layout over the last pass's tree, the
// draw; and the settings records the pass copied.
void BM_AdaptiveTabFrame(benchmark::State& state) {
  const auto tab = static_cast<std::uint8_t>(state.range(0));
  const Settings settings = adaptive::page_settings(static_cast<int>(state.range(1)));
  const std::vector<RunningApp> apps = adaptive::running_apps();
  AdaptiveEnginePageState page = adaptive::open_page(tab);
  page.recognised_preset = adaptive_page::recognise_preset(settings, std::nullopt);
  PageFrames frames;
  const std::uint64_t clones_before = settings_clone_count();
  double worst_ms = 0;
  for (auto _ : state) {
    worst_ms = std::max(worst_ms, frames.frame([&] {
      return adaptive_engine_page_view(page, settings, false, apps, frames.paths);
    }));
  }
  const auto clones = static_cast<double>(settings_clone_count() - clones_before) /
                      static_cast<double>(state.iterations());
  state.counters["clones_per_view"] = clones;
  state.counters["worst_ms"] = worst_ms;
  state.SetLabel("tab " + std::to_string(tab) + "; goal: <= 2 ms, 0 clones");
  if (clones != 0) bench::fail_check("a view pass copied the settings");
}
BENCHMARK(BM_AdaptiveTabFrame)
    ->ArgsProduct({{0, 1, 2, 3}, {0, 10, 50}})
    ->Unit(benchmark::kMillisecond);

// The pointer moving over the page and the frames it draws, with what the shell works out after
// a message whose recognition key did not move (a Tick): nothing is copied.
void BM_AdaptiveCursorAndTick(benchmark::State& state) {
  quellmark::testing::StoreFixture store(adaptive::page_settings(50));
  const std::vector<RunningApp> apps = adaptive::running_apps();
  AdaptiveEnginePageState page = adaptive::open_page(0);
  quellmark::testing::FakePathResolver files;
  ui::CachedPathResolver paths(files);
  refresh_adaptive_engine_page(page, *store, nullptr);
  toolkit::testing::FixedTextMeasurer measurer;
  CachedTextMeasurer text(measurer);
  Drawn renderer;
  UserInterface ui(adaptive_engine_page_view(page, store->draft(), false, apps, paths),
                   {1120, 760}, Tree(), text);
  std::vector<AnyMessage> messages;
  const std::uint64_t clones_before = settings_clone_count();
  float y = 100;
  for (auto _ : state) {
    const Event move[] = {CursorMoved{{500, y}}};
    y = y > 700 ? 100 : y + 7;
    ui.update(move, Cursor::available({500, y}), Instant{}, messages);
    renderer.clear();
    ui.draw(renderer, Cursor::available({500, y}));
    refresh_adaptive_engine_page(page, *store, nullptr);
  }
  const auto clones = static_cast<double>(settings_clone_count() - clones_before);
  state.counters["clones"] = clones;
  state.SetLabel("goal: 0 clones");
  if (clones != 0 || !messages.empty())
    bench::fail_check("moving the pointer copied the settings or sent a message");
}
BENCHMARK(BM_AdaptiveCursorAndTick)->Unit(benchmark::kMicrosecond);

// The recognised preset worked out again because its key moved, over 50 custom presets that all
// differ from the settings: every option is tried.
void BM_AdaptiveRecognition(benchmark::State& state) {
  quellmark::testing::StoreFixture store(adaptive::page_settings(50));
  AdaptiveEnginePageState page = adaptive::open_page(0);
  double worst_ms = 0;
  for (auto _ : state) {
    store->edit_draft([](Settings&) {});  // moves the key
    const auto start = std::chrono::steady_clock::now();
    refresh_adaptive_engine_page(page, *store, nullptr);
    worst_ms = std::max(
        worst_ms,
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  state.counters["worst_ms"] = worst_ms;
  state.SetLabel("50 presets; goal: <= 2 ms");
  if (page.recognised_preset) bench::fail_check("settings matching nothing were recognised");
}
BENCHMARK(BM_AdaptiveRecognition)->Unit(benchmark::kMillisecond);
// --- Home, the action log and the page search

// The median of per-iteration times, in milliseconds.
double median_ms(std::vector<double> samples) {
  if (samples.empty()) return 0;
  std::sort(samples.begin(), samples.end());
  return samples[samples.size() / 2];
}

// Row containers a laid-out action log holds.
class RowCount final : public CollectingOperation {
 public:
  void container(const WidgetId* id, const Rectangle&) override {
    if (id != nullptr && id->name.rfind("action_log.row.", 0) == 0) ++rows;
  }
  void finish() override {}
  int rows = 0;
};

std::vector<ActionLogEntry> log_entries(bool one_batch) {
  std::vector<ActionLogEntry> log;
  for (std::uint64_t i = 1; i <= 512; ++i) {
    ActionLogEntry e;
    e.sequence = i;
    e.batch = one_batch ? 1 : i;
    e.timestamp_ms = 1'741'327'509'026 + i * 1000;
    e.process_id = static_cast<std::uint32_t>(1000 + i);
    e.process_name = "process" + std::to_string(i % 40) + ".exe";
    e.feature = one_batch ? ActionLogFeature::process_priority
                          : static_cast<ActionLogFeature>(i % 19);
    e.result = one_batch ? ActionResult::Apply : static_cast<ActionResult>(i % 4);
    e.reason = one_batch ? "Background tier" : "Reason number " + std::to_string(i % 9);
    log.push_back(std::move(e));
  }
  return log;
}

// One frame of the log, view, layout and draw, at 720 px of list, scrolled to the middle; as 512
// cycles of one entry and as one cycle of 512 (one merged row).
void BM_ActionLogFrame(benchmark::State& state) {
  const bool one_batch = state.range(0) == 1;
  const std::vector<ActionLogEntry> log = log_entries(one_batch);
  toolkit::testing::FixedTextMeasurer measurer;
  CachedTextMeasurer text(measurer);
  quellmark::testing::FakePathResolver paths;
  const platform::RuleBasedTimeZone zone(std::chrono::hours(8));
  Drawn renderer;
  ActionLogPageState page;
  page.scroll_offset.set(one_batch ? 0 : 256 * 36);
  const Size window{1000, 753};  // the header and its rule take 33
  Tree cache;
  std::vector<double> samples;
  int rows = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    Element view = action_log_page_view(page, log, {}, paths, zone, text, window.width,
                                        window.height);
    UserInterface ui(std::move(view), window, std::move(cache), text);
    renderer.clear();
    ui.draw(renderer, Cursor::unavailable());
    samples.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
            .count());
    RowCount counted;
    ui.operate(counted);
    rows = counted.rows;
    cache = std::move(ui).into_cache();
  }
  state.counters["median_ms"] = median_ms(samples);
  state.counters["rows_built"] = rows;
  state.SetLabel(std::string(one_batch ? "one cycle" : "512 cycles") +
                 "; goal: <= 2 ms median, <= 36 rows");
  if (rows > 36) bench::fail_check(std::to_string(rows) + " rows built at 720 px");
}
BENCHMARK(BM_ActionLogFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// One frame of the home page, wide, with all four histories full.
void BM_HomeFrame(benchmark::State& state) {
  DashboardState dashboard;
  for (int i = 0; i < 40; ++i) {
    SystemMetricsSample s;
    s.cpu.usage_percent = static_cast<float>(i % 100);
    s.cpu.frequency_mhz = 2000u + static_cast<std::uint32_t>(i * 37 % 1500);
    s.memory_used_bytes = (4ull + i % 3) << 30;
    s.memory_total_bytes = 16ull << 30;
    s.memory_cache_bytes = 2ull << 30;
    s.memory_load_percent = 40.0f + static_cast<float>(i % 9);
    s.disk_total_bytes_per_sec = 3e6 + i * 1e4;
    s.disk_read_bytes_per_sec = 2e6 + i * 1e4;
    s.disk_write_bytes_per_sec = 1e6;
    s.network_total_bytes_per_sec = 5e5 + i * 1e3;
    s.network_download_bytes_per_sec = 4e5 + i * 1e3;
    s.network_upload_bytes_per_sec = 1e5;
    push_dashboard_sample(dashboard, s);
  }
  Settings settings = default_settings();
  settings.process_priority.enabled = true;
  settings.memory_trim.enabled = true;
  settings.by_time.enabled = true;
  const HomeView home{dashboard, false, "Next By Time rule 'Night' at 22:00."};
  const RuntimeStatus status;
  toolkit::testing::FixedTextMeasurer measurer;
  CachedTextMeasurer text(measurer);
  Drawn renderer;
  const Size window{1000, 760};
  Tree cache;
  std::vector<double> samples;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    UserInterface ui(home_page_view(home, settings, status, window.width), window, std::move(cache),
                     text);
    renderer.clear();
    ui.draw(renderer, Cursor::available({200, 150}));
    samples.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
            .count());
    cache = std::move(ui).into_cache();
  }
  state.counters["median_ms"] = median_ms(samples);
  state.SetLabel("full rings; goal: <= 2 ms median");
}
BENCHMARK(BM_HomeFrame)->Unit(benchmark::kMillisecond);

// The sidebar's search of a three-word query over every page, Advanced Controls shown.
void BM_PageSearch(benchmark::State& state) {
  std::vector<double> samples;
  std::size_t found = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const std::vector<Page> pages = ui::search_matching_pages("power background priority", true);
    benchmark::DoNotOptimize(pages.data());
    found = pages.size();
    samples.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
            .count());
  }
  state.counters["median_ms"] = median_ms(samples);
  state.counters["pages_found"] = static_cast<double>(found);
  state.SetLabel("3 words; goal: <= 0.5 ms median");
}
BENCHMARK(BM_PageSearch)->Unit(benchmark::kMicrosecond);

// The whole log as CSV.
void BM_ActionLogCsv(benchmark::State& state) {
  const std::vector<ActionLogEntry> log = log_entries(false);
  const platform::RuleBasedTimeZone zone(std::chrono::hours(8));
  std::vector<double> samples;
  std::size_t bytes = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const std::string csv = export_action_log_csv(log, zone);
    benchmark::DoNotOptimize(csv.data());
    bytes = csv.size();
    samples.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
            .count());
  }
  state.counters["median_ms"] = median_ms(samples);
  state.counters["bytes"] = static_cast<double>(bytes);
  state.SetLabel("512 entries; goal: <= 1 ms median");
}
BENCHMARK(BM_ActionLogCsv)->Unit(benchmark::kMicrosecond);

// --- The power plan pages: a By Running App frame and a keystroke in By CPU Load's editor

namespace plan_pages {

// Wall and thread CPU time of each pass. The goal is held against the CPU median: on a shared
// machine the wall clock also counts the time other processes had the core.
class PassTimes {
 public:
  template <class Work>
  void time(Work&& work) {
    const auto wall = std::chrono::steady_clock::now();
    const double cpu = cpu_ms();
    work();
    cpu_.push_back(cpu_ms() - cpu);
    wall_.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wall).count());
  }
  double cpu_median() const { return median_ms(cpu_); }
  double wall_median() const { return median_ms(wall_); }
  std::size_t passes() const { return cpu_.size(); }

 private:
  static double cpu_ms() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
  }
  std::vector<double> cpu_, wall_;
};

std::vector<PowerPlanInfo> plans(int count) {
  std::vector<PowerPlanInfo> out;
  for (int i = 0; i < count; ++i) {
    char guid[37];
    std::snprintf(guid, sizeof guid, "%08x-0000-4000-8000-%012x", 0x1000 + i, i);
    out.push_back(PowerPlanInfo{guid, "Plan " + std::to_string(i), i == 0});
  }
  return out;
}

}  // namespace plan_pages

// By Running App with 100 rules over 300 running apps and 20 plans at 1120 x 760: the view, its
// layout over the last pass's tree and the draw. Half the rules name running apps (some in
// another letter case, so the comparison asks the file system), the rest tools that do not run;
// some plans are stored braced or upper case.
void BM_ByRunningAppFrame(benchmark::State& state) {
  const std::vector<RunningApp> apps = quellmark::testing::sample_running_apps(300);
  const std::vector<PowerPlanInfo> plans = plan_pages::plans(20);
  quellmark::testing::FakePathResolver files;
  for (const RunningApp& app : apps)
    files.existing[app.executable_path.text] = app.executable_path.text;
  Settings settings = default_settings();
  settings.by_running_app.enabled = true;
  for (int i = 0; i < 100; ++i) {
    ByRunningAppRule rule;
    rule.enabled = i % 5 != 0;
    std::string path = i % 2 == 0 ? apps[static_cast<std::size_t>(i * 3)].executable_path.text
                                  : "D:\\Tools\\Tool" + std::to_string(i) + ".exe";
    if (i % 4 == 0) {
      path = lowered(path);
      files.existing[path] = apps[static_cast<std::size_t>(i * 3)].executable_path.text;
    }
    rule.name = "Rule " + std::to_string(i);
    rule.executable_path = std::move(path);
    std::string guid = plans[static_cast<std::size_t>(i % 20)].guid;
    if (i % 7 == 0) {
      std::transform(guid.begin(), guid.end(), guid.begin(), [](char c) {
        return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      });
      guid = "{" + guid + "}";
    }
    rule.power_plan_guid = std::move(guid);
    settings.by_running_app.rules.push_back(std::move(rule));
  }
  PowerPlanStatus status;
  status.rule_index = 2;
  status.source = 3;
  status.active_plan_guid = plans[2].guid;
  status.target_plan_guid = plans[2].guid;
  const ProcessPowerPlansPageState page;

  bench::SeamCounts counts;
  bench::CountedPaths counted(files, counts);
  ui::CachedPathResolver paths(counted);
  toolkit::testing::FixedTextMeasurer measurer;
  CachedTextMeasurer text(measurer);
  toolkit::testing::RecordingRenderer renderer;
  const Size window{1120, 760};
  auto frame = [&](Tree cache) {
    UserInterface ui(
        process_power_plans_page_view(page, true, settings, status, plans, apps, paths), window,
        std::move(cache), text);
    renderer.clear();
    ui.draw(renderer, Cursor::unavailable());
    return std::move(ui).into_cache();
  };
  // The first frame after a new running-app list fills the path cache.
  Tree cache = frame(Tree());
  const long first_calls = counts.calls;
  const std::uint64_t lists_before = ui::power_plan_choice_lists_built();
  plan_pages::PassTimes times;
  for (auto _ : state)
    times.time([&] { cache = frame(std::move(cache)); });
  const double lists = static_cast<double>(ui::power_plan_choice_lists_built() - lists_before) /
                       static_cast<double>(times.passes());
  const long later_calls = counts.calls - first_calls;
  const double median = times.cpu_median();
  state.counters["median_cpu_ms"] = median;
  state.counters["median_wall_ms"] = times.wall_median();
  state.counters["plan_lists_per_frame"] = lists;
  state.counters["path_calls_first_frame"] = static_cast<double>(first_calls);
  state.counters["path_calls_later"] = static_cast<double>(later_calls);
  state.SetLabel(
      "100 rules, 20 plans, 300 apps; goal: <= 2 ms CPU median, 1 plan list, 0 path calls");
  if (median > 2.0)
    bench::fail_check("a frame took " + std::to_string(median) + " ms of CPU, median");
  if (lists != 1.0)
    bench::fail_check("a frame built " + std::to_string(lists) + " plan option lists");
  if (later_calls != 0)
    bench::fail_check("later frames asked the file system " + std::to_string(later_calls) +
                      " times");
}
BENCHMARK(BM_ByRunningAppFrame)->Unit(benchmark::kMillisecond);

// One keystroke in the threshold field of By CPU Load's open editor for a new rule: the page's
// update, then the page with the editor over it viewed and laid out over the last pass's tree.
void BM_ByCpuLoadThresholdKeystroke(benchmark::State& state) {
  const std::vector<PowerPlanInfo> plans = plan_pages::plans(20);
  Settings settings = default_settings();
  PowerRulesPageState page;
  update_power_rules(page, true, settings, plans, {PowerRulesMessage::AddRule{}});
  if (!page.editor) {
    state.SkipWithError("the editor did not open");
    return;
  }
  PowerPlanStatus status;
  toolkit::testing::FixedTextMeasurer measurer;
  CachedTextMeasurer text(measurer);
  const Size window{1120, 760};
  auto view = [&] {
    auto card = power_rule_editor_view(page, true, plans);
    return Stack(elements(power_rules_page_view(page, true, settings, status),
                          Container(std::move(*card))
                              .width(Length::fill())
                              .height(Length::fill())
                              .center()))
        .width(Length::fill())
        .height(Length::fill());
  };
  Tree cache = UserInterface(view(), window, Tree(), text).into_cache();
  PowerRulesMessage::FieldTextChanged key{PowerRuleDraftField::Threshold, page.editing_index, {}};
  plan_pages::PassTimes times;
  int typed = 0;
  for (auto _ : state) {
    // "3", then "35": the field's text as the keys go in.
    key.text = typed++ % 2 == 0 ? "3" : "35";
    times.time([&] {
      update_power_rules(page, true, settings, plans, {key});
      UserInterface ui(view(), window, std::move(cache), text);
      cache = std::move(ui).into_cache();
    });
  }
  const double median = times.cpu_median();
  state.counters["median_cpu_ms"] = median;
  state.counters["median_wall_ms"] = times.wall_median();
  state.SetLabel("goal: <= 0.5 ms CPU median");
  const auto& rules = page.editor->by_cpu_load.rules;
  if (rules.size() <= page.editing_index ||
      rules[page.editing_index].threshold_percent != (typed % 2 == 0 ? 35u : 3u))
    bench::fail_check("the typed threshold did not reach the editor's rule");
  if (median > 0.5)
    bench::fail_check("a keystroke took " + std::to_string(median) + " ms of CPU, median");
}
BENCHMARK(BM_ByCpuLoadThresholdKeystroke)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace quellmark

// --- The CPU allocation and App Suspension pages
//
// One frame of the CPU Sets page at 64 processors and 50 rules; a keystroke in its search through
// the shell's own update, which must not read the machine's topology again; and one frame of the
// App Suspension page whose rules name running apps in another letter case, which asks the file
// system only in its first frame.

namespace quellmark {
namespace {

namespace feature_bench {

// The machine's processor queries, counted.
class CountedSystemInfo final : public platform::SystemInfo {
 public:
  explicit CountedSystemInfo(platform::SystemInfo& inner) : inner_(inner) {}
  std::uint32_t logical_processor_count() override {
    ++reads;
    return inner_.logical_processor_count();
  }
  std::uint32_t active_processor_group_count() override {
    ++reads;
    return inner_.active_processor_group_count();
  }
  platform::OsResult<platform::SystemTimes> system_times() override {
    return inner_.system_times();
  }
  platform::OsResult<std::vector<platform::ProcessorPowerInfo>> processor_power(
      std::uint32_t count) override {
    return inner_.processor_power(count);
  }
  platform::OsResult<std::vector<platform::ProcessorPerformance>> processor_performance(
      std::uint32_t count) override {
    return inner_.processor_performance(count);
  }
  std::vector<std::uint8_t> processor_core_records() override {
    ++reads;
    return inner_.processor_core_records();
  }
  platform::OsResult<std::vector<std::uint8_t>> system_cpu_set_information() override {
    ++reads;
    return inner_.system_cpu_set_information();
  }
  int reads = 0;

 private:
  platform::SystemInfo& inner_;
};

std::string app_path(int i) {
  return "C:\\Program Files\\Vendor " + std::to_string(i % 17) + "\\App" + std::to_string(i) +
         ".exe";
}

std::vector<RunningApp> running_apps(int count) {
  std::vector<RunningApp> apps;
  for (int i = 0; i < count; ++i)
    apps.push_back(
        RunningApp{"App" + std::to_string(i) + ".exe", {app_path(i), true, {}}, true, nullptr});
  return apps;
}

// 50 CPU Sets rules over 64 processors, each tier on its own part of the machine.
Settings cpu_sets_settings() {
  Settings s = default_settings();
  s.cpu_sets_soft.enabled = true;
  for (int i = 0; i < 50; ++i) {
    CpuAllocationRule rule;
    rule.enabled = i % 5 != 0;
    rule.executable_path = app_path(i);
    rule.focus_core_mask = ~0ull;
    rule.visible_window_core_mask = 0xFFFF'FFFFull << (i % 32);
    rule.background_core_mask = 0xFull << (i % 60);
    s.cpu_sets_soft.rules.push_back(std::move(rule));
  }
  return s;
}

// Sixteen performance cores with two threads each, then 32 efficiency cores.
std::vector<LogicalProcessor> hybrid_processors() {
  std::vector<LogicalProcessor> processors;
  for (std::uint64_t i = 0; i < 64; ++i) {
    const bool performance = i < 32;
    processors.push_back(LogicalProcessor{
        i, performance ? i / 2 : 16 + (i - 32), static_cast<std::uint8_t>(performance ? 1 : 0),
        performance ? CoreKind::Performance : CoreKind::Efficiency});
  }
  return processors;
}

// The interface's state over fakes, as the shell holds it with the CPU Sets page open.
struct Shell {
  explicit Shell(const Settings& settings) {
    machine.processor_count = 64;
    services.system_info = &system;
    quellmark::testing::StoreFixture store{Result<Settings>(clone_settings(settings))};
    state.emplace(services, std::move(*store.store));
    (void)app_update(*state, AppMessage(msg::NavigateTo{Page::CpuSetsSoft}));
  }
  quellmark::testing::FakeThreadStarter threads;
  quellmark::testing::FakeHttpsClient https;
  quellmark::testing::FakeShellServices shell;
  quellmark::testing::FakeWindowControl windows;
  quellmark::testing::FakeEffectivePowerModes power_modes;
  quellmark::testing::FakeMemoryInformation memory;
  quellmark::testing::FakeLocalTime local_time;
  quellmark::testing::FakeProcesses processes;
  quellmark::testing::FakePowerApi power;
  quellmark::testing::FakePathResolver files;
  quellmark::testing::FakeSelfProcess self;
  toolkit::testing::ManualClock clock;
  quellmark::testing::FakeTrayShell tray;
  quellmark::testing::FakeAppearance appearance;
  quellmark::testing::FakeSystemInfo machine;
  CountedSystemInfo system{machine};
  quellmark::testing::FakeRegistry registry;
  UiServices services{threads, https, shell,   windows, power_modes, memory,     local_time,
                      processes, power, files, self,    clock,       nullptr,    nullptr,
                      tray,      appearance, registry};
  std::optional<AppState> state;
};

}  // namespace feature_bench

// One frame of the CPU Sets page: view, layout and draw at 1120 x 760, over the last pass's tree.
void BM_CpuAllocationFrame(benchmark::State& state) {
  const Settings settings = feature_bench::cpu_sets_settings();
  const std::vector<RunningApp> apps = feature_bench::running_apps(50);
  const std::vector<LogicalProcessor> processors = feature_bench::hybrid_processors();
  CpuAllocationPageState page;
  PageFrames frames;
  auto frame = [&] {
    return frames.frame([&] {
      return cpu_allocation_page_view(page, settings, false, apps, processors, frames.paths);
    });
  };
  // The page's first frame builds every widget; the goal is for the frames that follow.
  const double first_ms = frame();
  std::vector<double> samples;
  for (auto _ : state)
    samples.push_back(frame());
  state.counters["first_frame_ms"] = first_ms;
  const double median = median_ms(samples);
  state.counters["median_ms"] = median;
  state.SetLabel("64 processors, 50 rules; goal: <= 3 ms median");
  if (median > 3) bench::fail_check("a CPU Sets frame took " + std::to_string(median) + " ms");
}
BENCHMARK(BM_CpuAllocationFrame)->Unit(benchmark::kMillisecond);

// A keystroke in the CPU Sets search: the shell's update with what it works out after every
// message, then the page's view laid out; the processors stay as the page read them on opening.
void BM_CpuAllocationSearchKeystroke(benchmark::State& state) {
  feature_bench::Shell shell(feature_bench::cpu_sets_settings());
  AppState& app = *shell.state;
  app.running_apps = feature_bench::running_apps(50);
  toolkit::testing::FixedTextMeasurer measurer;
  CachedTextMeasurer text(measurer);
  Tree cache;
  {
    UserInterface first(page_content_view(app), {1120, 760}, std::move(cache), text);
    cache = std::move(first).into_cache();
  }
  const int opened_with = shell.system.reads;
  const std::size_t processors = app.cpu_processors.size();
  const std::string typed = "App4";
  std::vector<double> samples;
  std::size_t i = 0;
  for (auto _ : state) {
    // Typing, then erasing again: every pass sees a new search text.
    const std::size_t length = 1 + i++ % typed.size();
    const auto start = std::chrono::steady_clock::now();
    (void)app_update(
        app, AppMessage(msg::CpuAllocation{
                 false, {CpuAllocationMessage::ExecutablePathChanged{typed.substr(0, length)}}}));
    refresh_unsaved_flag(app);
    refresh_page_caches(app);
    UserInterface ui(page_content_view(app), {1120, 760}, std::move(cache), text);
    samples.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
            .count());
    cache = std::move(ui).into_cache();
  }
  const int later_reads = shell.system.reads - opened_with;
  const double median = median_ms(samples);
  state.counters["median_ms"] = median;
  state.counters["topology_reads_on_open"] = opened_with;
  state.counters["topology_reads_typing"] = later_reads;
  state.counters["processors"] = static_cast<double>(processors);
  state.SetLabel("goal: <= 1 ms median, 0 topology reads");
  if (opened_with == 0 || processors != 64)
    bench::fail_check("the page did not read the 64 processors on opening");
  if (later_reads != 0)
    bench::fail_check("typing read the topology " + std::to_string(later_reads) + " times");
  if (median > 1) bench::fail_check("a keystroke took " + std::to_string(median) + " ms");
}
BENCHMARK(BM_CpuAllocationSearchKeystroke)->Unit(benchmark::kMicrosecond);

// One frame of the App Suspension page with 50 rules over 300 running apps, the rules of every
// other app written in another letter case, through the application's path cache.
void BM_AppSuspensionFrame(benchmark::State& state) {
  const std::vector<RunningApp> apps = feature_bench::running_apps(300);
  quellmark::testing::FakePathResolver files;
  AppSuspensionSettings section;
  section.enabled = true;
  for (int i = 0; i < 50; ++i) {
    const std::string path = apps[static_cast<std::size_t>(i * 6)].executable_path.text;
    AppSuspensionRule rule;
    rule.enabled = true;
    rule.executable_path = i % 2 == 0 ? path : lowered(path);
    rule.network_wake_enabled = i % 3 == 0;
    files.existing[rule.executable_path] = path;
    section.suspendable_apps.push_back(std::move(rule));
  }
  for (const RunningApp& app : apps)
    files.existing[app.executable_path.text] = app.executable_path.text;
  AppSuspensionStatus status;
  status.kind = AppSuspensionStatusKind::Active;
  for (int i = 0; i < 10; ++i)
    status.suspended_paths.push_back(apps[static_cast<std::size_t>(i * 12)].executable_path.text);
  for (int i = 0; i < 25; ++i)
    status.matched_paths.push_back(apps[static_cast<std::size_t>(i * 6)].executable_path.text);
  const std::vector<std::string> non_interactive = {apps[294].executable_path.text};
  bench::SeamCounts counts;
  bench::CountedPaths counted(files, counts);
  ui::CachedPathResolver paths(counted);
  AppSuspensionPageState page;
  page.expanded_groups.fill(true);
  toolkit::testing::FixedTextMeasurer measurer;
  CachedTextMeasurer text(measurer);
  Drawn renderer;
  Tree cache;
  auto frame = [&] {
    UserInterface ui(app_suspension_page_view(page, section, status, non_interactive, apps, paths),
                     {1120, 760}, std::move(cache), text);
    renderer.clear();
    ui.draw(renderer, Cursor::unavailable());
    cache = std::move(ui).into_cache();
  };
  frame();
  const long first_calls = counts.calls;
  std::vector<double> samples;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    frame();
    samples.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
            .count());
  }
  const long later = counts.calls - first_calls;
  const double median = median_ms(samples);
  state.counters["median_ms"] = median;
  state.counters["path_calls_first_frame"] = static_cast<double>(first_calls);
  state.counters["path_calls_later"] = static_cast<double>(later);
  state.SetLabel("50 rules, 300 apps; goal: <= 3 ms median, 0 path calls after the first frame");
  if (first_calls == 0) bench::fail_check("the first frame compared no paths");
  if (later != 0) bench::fail_check(std::to_string(later) + " path calls after the first frame");
  if (median > 3)
    bench::fail_check("an App Suspension frame took " + std::to_string(median) + " ms");
}
BENCHMARK(BM_AppSuspensionFrame)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quellmark
