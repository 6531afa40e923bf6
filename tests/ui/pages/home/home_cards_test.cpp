// The metric cards across samples: a card is built again exactly when what it shows changed,
// and a kept card draws as one built afresh from the same state.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "support/toolkit/harness.h"
#include "support/toolkit/regions.h"
#include "toolkit/user_interface.h"
#include "ui/pages/home/dashboard.h"
#include "ui/pages/home/state.h"
#include "ui/strings/strings.h"
#include "ui/ui_fixture.h"

namespace quellmark {
namespace {

using namespace toolkit;


// The CPU moves with every sample; memory, disk and network hold still. No frequency, so the
// CPU chart's second caption is the collecting text.
SystemMetricsSample sample(int cpu) {
  SystemMetricsSample s;
  s.cpu.usage_percent = static_cast<float>(cpu);
  s.memory_used_bytes = 4ull << 30;
  s.memory_total_bytes = 16ull << 30;
  s.memory_cache_bytes = 1ull << 30;
  s.memory_load_percent = 25;
  s.disk_total_bytes_per_sec = 3000;
  s.disk_read_bytes_per_sec = 2000;
  s.disk_write_bytes_per_sec = 1000;
  s.network_total_bytes_per_sec = 500;
  s.network_download_bytes_per_sec = 400;
  s.network_upload_bytes_per_sec = 100;
  return s;
}

constexpr std::array<const char*, 4> kTitleKeys = {"home.by_cpu_load", "home.memory_usage",
                                                   "home.io_usage", "home.network_usage"};

const Size kWindow{1000, 900};

Element view(const DashboardState& dashboard) {
  static const Settings settings = default_settings();
  static const RuntimeStatus status;
  return home_page_view(HomeView{dashboard, false, ""}, settings, status, kWindow.width);
}

// Draws with the pointer over the middle of the CPU chart, so its caption shows.
std::vector<std::string> drawn_hovering_the_cpu_chart(UserInterface& ui) {
  quellmark::testing::Regions regions;
  ui.operate(regions);
  const Rectangle card = regions.found.at("home.card.0");
  // Below the title and detail lines, above the chart's caption band.
  const Point at{card.x + card.width / 2, card.y + card.height - 14 - 48};
  std::vector<AnyMessage> messages;
  const Event moved = CursorMoved{at};
  ui.update(std::span(&moved, 1), Cursor::available(at), Instant{}, messages);
  toolkit::testing::RecordingRenderer renderer;
  ui.draw(renderer, Cursor::available(at));
  return renderer.calls;
}

bool ends_with(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

TEST(HomeCards, ACardIsBuiltAgainExactlyWhenWhatItShowsChanged) {
  set_current_locale("en");
  DashboardState dashboard;
  int next = 1;
  for (; next <= 30; ++next) push_dashboard_sample(dashboard, sample(next));

  struct Step {
    const char* what;
    std::function<void()> change;
    std::array<bool, 4> rebuilt;  // CPU, memory, disk, network
  };
  const Step steps[] = {
      {"the first view", [] {}, {true, true, true, true}},
      {"the same state again", [] {}, {false, false, false, false}},
      // Memory, disk and network gain an entry equal to the thirty they hold.
      {"only the CPU moves", [&] { push_dashboard_sample(dashboard, sample(next++)); },
       {true, false, false, false}},
      {"the disk moves too",
       [&] {
         SystemMetricsSample s = sample(next++);
         s.disk_read_bytes_per_sec = 2500;
         push_dashboard_sample(dashboard, s);
       },
       {true, false, true, false}},
      // The network history stays as it was, but its card's values read "Collecting" now.
      {"the network drops out of a sample",
       [&] {
         SystemMetricsSample s = sample(next++);
         s.network_total_bytes_per_sec.reset();
         s.network_download_bytes_per_sec.reset();
         s.network_upload_bytes_per_sec.reset();
         push_dashboard_sample(dashboard, s);
       },
       {true, false, true, true}},
      {"another language", [] { set_current_locale("zh-TW"); }, {true, true, true, true}},
      {"the same state in that language", [] {}, {false, false, false, false}},
  };
  toolkit::testing::RecordingMeasurer text;
  Tree cache;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.change();
    text.measured.clear();
    UserInterface ui(view(dashboard), kWindow, std::move(cache), text);
    for (std::size_t card = 0; card < kTitleKeys.size(); ++card) {
      const std::string title = translate_or_key(kTitleKeys[card]);
      const bool laid_out = text.saw(title);
      EXPECT_EQ(laid_out, step.rebuilt[card]) << "card " << card << " (" << title << ")";
    }
    const std::vector<std::string> shown = drawn_hovering_the_cpu_chart(ui);
    toolkit::testing::RecordingMeasurer fresh_text;
    UserInterface fresh(view(dashboard), kWindow, Tree(), fresh_text);
    EXPECT_EQ(shown, drawn_hovering_the_cpu_chart(fresh));

    // The hovered slot's caption, in the language of the moment.
    const std::vector<std::string> texts = quellmark::testing::drawn_texts(shown);
    const std::string collecting = " / " + collecting_text();
    EXPECT_EQ(std::count_if(texts.begin(), texts.end(),
                            [&](const std::string& t) { return ends_with(t, collecting); }),
              1);
    cache = std::move(ui).into_cache();
  }
  EXPECT_NE(collecting_text(), "Collecting");
  set_current_locale("en");
}

// A sample a second for longer than the charts hold: thirty entries, the oldest first, and the
// card shows the latest.
TEST(HomeCards, TheHistoriesHoldThirtyOldestFirstAsSamplesGoOn) {
  set_current_locale("en");
  DashboardState dashboard;
  for (int i = 1; i <= 75; ++i) {
    push_dashboard_sample(dashboard, sample(i));
    const std::size_t held = std::min<std::size_t>(i, DASHBOARD_HISTORY_LEN);
    ASSERT_EQ(dashboard.cpu_history.size(), held);
    ASSERT_EQ(dashboard.cpu_captions.size(), held);
    ASSERT_EQ(dashboard.memory_history.size(), held);
    const HistoryChartSeries cpu = metric_chart_series(dashboard, DashboardMetric::Cpu);
    ASSERT_EQ(cpu.points.size(), held);
    for (std::size_t k = 0; k < held; ++k) {
      const int value = i - static_cast<int>(held - 1 - k);
      ASSERT_EQ(cpu.points[k].first_value, value) << i << " " << k;
      ASSERT_EQ(cpu.points[k].first_label, format_percent(static_cast<float>(value)));
    }
  }
}

}  // namespace
}  // namespace quellmark
