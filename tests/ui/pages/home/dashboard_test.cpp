/*
 * Feeds samples with known numbers to push_dashboard_sample, which adds them to the per-metric
 * histories and the captions beside them. The outcome is read either straight from the
 * DashboardState or through metric_chart_series, which turns a history into points, labels and a
 * scale. The text formatters are checked on single values without any state. Expected texts depend
 * on the current locale, which the tests share: the fixture sets English before each one, and two
 * tests switch it midway.
 */
#include "ui/pages/home/dashboard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "ui/strings/strings.h"

namespace quellmark {
namespace {

constexpr std::uint64_t kMiB = 1048576;
constexpr std::uint64_t kGiB = 1073741824;

// Most fields are derived from i, so a history entry tells which push it came from: i = 31 gives
// 31% usage, 1031 MHz, 31 MiB used and a disk read of 31 B/s with a total of 62. The memory total
// and cache are the same for every i, and max_frequency_mhz is left unset.
SystemMetricsSample full_sample(int i) {
  SystemMetricsSample s;
  s.cpu.usage_percent = static_cast<float>(i);
  s.cpu.frequency_mhz = 1000u + static_cast<std::uint32_t>(i);
  s.memory_used_bytes = static_cast<std::uint64_t>(i) * kMiB;
  s.memory_total_bytes = 16 * kGiB;
  s.memory_cache_bytes = kGiB;
  s.memory_load_percent = static_cast<float>(i);
  s.disk_total_bytes_per_sec = 2.0 * i;
  s.disk_read_bytes_per_sec = i;
  s.disk_write_bytes_per_sec = i;
  s.network_total_bytes_per_sec = 2.0 * i;
  s.network_download_bytes_per_sec = i;
  s.network_upload_bytes_per_sec = i;
  return s;
}

class Dashboard : public ::testing::Test {
 protected:
  // The expected strings below are English, and a test that switches to zh-TW may end there, so
  // each test must start by setting the locale.
  void SetUp() override { set_current_locale("en"); }
};

TEST_F(Dashboard, RingsKeepTheLastThirtyOldestFirst) {
  DashboardState state;
  // One push more than the history holds: sample 1 drops off the front, leaving 2 to 31 in order.
  for (int i = 1; i <= 31; ++i) push_dashboard_sample(state, full_sample(i));
  ASSERT_EQ(state.cpu_history.size(), DASHBOARD_HISTORY_LEN);
  ASSERT_EQ(state.memory_history.size(), DASHBOARD_HISTORY_LEN);
  ASSERT_EQ(state.disk_history.size(), DASHBOARD_HISTORY_LEN);
  ASSERT_EQ(state.network_history.size(), DASHBOARD_HISTORY_LEN);
  EXPECT_EQ(state.cpu_history.front().usage_percent, 2.0f);
  EXPECT_EQ(state.cpu_history.back().usage_percent, 31.0f);
  EXPECT_EQ(state.memory_history.front().load_percent, 2.0f);
  EXPECT_EQ(state.disk_history.back().read_bytes_per_sec, 31.0);
  EXPECT_EQ(state.network_history.front().download_bytes_per_sec, 2.0);
  EXPECT_EQ(state.latest_sample.cpu.usage_percent, 31.0f);
}

TEST_F(Dashboard, AnEntryJoinsItsRingOnlyWithItsKeyValue) {
  // The sampler's first reading has no differences yet: memory only.
  DashboardState state;
  // Fields not set here stay empty, which differs from a reading of 0: an empty key value keeps
  // the entry out of its history, while a disk total of 0 still makes an entry.
  SystemMetricsSample first;
  first.memory_used_bytes = kGiB;
  first.memory_total_bytes = 2 * kGiB;
  first.memory_load_percent = 50;
  first.cpu.frequency_mhz = 3000;  // a frequency without a usage adds no CPU entry
  first.disk_read_bytes_per_sec = 10;  // a read rate without the total adds no disk entry
  push_dashboard_sample(state, first);
  EXPECT_TRUE(state.cpu_history.empty());
  EXPECT_EQ(state.memory_history.size(), 1u);
  EXPECT_TRUE(state.disk_history.empty());
  EXPECT_TRUE(state.network_history.empty());
  // The card shows the frequency from the latest sample all the same.
  EXPECT_EQ(state.latest_sample.cpu.frequency_mhz, 3000u);
}

TEST_F(Dashboard, ValueFormats) {
  struct Case {
    std::string got;
    const char* want;
  };
  // Frequencies change unit at 1000 and bytes at 1024. 3456 MHz becomes 3.456 and is rounded to
  // 3.46 GHz; 1023.6 is below 1024, so it stays in B/s and only then rounds up to 1024. A memory
  // pair in one unit above bytes names it once, as in 7.5 / 16.0 GB, while a pair in different
  // units or in plain bytes names the unit on both sides.
  const Case cases[] = {
      {format_percent(std::nullopt), "Collecting"},
      {format_percent(12.34f), "12.3%"},
      {format_percent(100.0f), "100.0%"},
      {format_frequency(std::nullopt), "Collecting"},
      {format_frequency(999), "999 MHz"},
      {format_frequency(1000), "1.00 GHz"},
      {format_frequency(3456), "3.46 GHz"},
      {format_byte_rate(std::nullopt), "Collecting"},
      {format_byte_rate(1023.4), "1023 B/s"},
      {format_byte_rate(1023.6), "1024 B/s"},  // the unit is chosen before rounding
      {format_byte_rate(1536), "1.5 KB/s"},
      {format_byte_rate(5.0 * kGiB), "5.0 GB/s"},
      {format_byte_rate(2.5 * kMiB), "2.5 MB/s"},
      {format_byte_size(1023), "1023 B"},
      {format_byte_size(1024), "1.0 KB"},
      {format_byte_size(3298534883328), "3.0 TB"},
      {memory_usage_text(7 * kGiB + kGiB / 2, 16 * kGiB), "7.5 / 16.0 GB"},
      {memory_usage_text(900 * kMiB, kGiB), "900.0 MB / 1.0 GB"},
      {memory_usage_text(500, 1000), "500 B / 1000 B"},
      {memory_usage_text(std::nullopt, kGiB), "Collecting"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
}

// The second line of a chart: relative frequency for the CPU, the cache share for memory.
std::vector<double> second_values(const HistoryChartSeries& series) {
  std::vector<double> values;
  for (const auto& p : series.points)
    values.push_back(p.second_value);
  return values;
}

// The captions kept beside each history read as the ones written afresh from its entries, and
// a change of language writes them again.
TEST_F(Dashboard, KeptCaptionsReadAsFreshOnesAndFollowTheLanguage) {
  DashboardState state;
  // Forty pushes leave samples 11 to 40. The factor 997 makes neighbouring readings differ, so no
  // entry here can pass by sharing the captions of the one before it.
  for (int i = 1; i <= 40; ++i) {
    SystemMetricsSample s = full_sample(i * 997);
    if (i % 3 == 0) s.cpu.frequency_mhz.reset();  // "Collecting" in the caption
    if (i % 4 == 0) s.memory_cache_bytes.reset();
    if (i % 5 == 0) s.disk_write_bytes_per_sec.reset();
    push_dashboard_sample(state, s);
  }
  ASSERT_EQ(state.cpu_captions.size(), state.cpu_history.size());
  // With its captions cleared, the copy makes metric_chart_series write the labels from the
  // entries, which gives the fresh side of the comparison.
  DashboardState bare = state;  // the same histories without captions
  bare.cpu_captions.clear();
  bare.memory_captions.clear();
  bare.disk_captions.clear();
  bare.network_captions.clear();
  // Flattens the labels in point order, first then second, so one comparison covers both texts of
  // every point.
  const auto captions = [](const HistoryChartSeries& series) {
    std::vector<std::string> all;
    for (const auto& p : series.points) {
      all.push_back(p.first_label);
      all.push_back(p.second_label);
    }
    return all;
  };
  const DashboardMetric metrics[] = {DashboardMetric::Cpu, DashboardMetric::Memory,
                                     DashboardMetric::DiskIo, DashboardMetric::Network};
  for (DashboardMetric metric : metrics) {
    SCOPED_TRACE(static_cast<int>(metric));
    const HistoryChartSeries kept = metric_chart_series(state, metric);
    const HistoryChartSeries fresh = metric_chart_series(bare, metric);
    ASSERT_EQ(kept.points.size(), DASHBOARD_HISTORY_LEN);
    EXPECT_EQ(captions(kept), captions(fresh));
    EXPECT_EQ(second_values(kept), second_values(fresh));
    EXPECT_EQ(kept.scale_max, fresh.scale_max);
  }
  // Point 0 is sample 11, so point 1 is sample 12, a multiple of 3 whose frequency was reset.
  EXPECT_EQ(metric_chart_series(state, DashboardMetric::Cpu).points[1].second_label, "Collecting");
  // Nothing is pushed after the switch, so the stored captions are still the English ones; reading
  // the chart must notice the new language by itself.
  set_current_locale("zh-TW");
  const std::string collecting = collecting_text();
  // If both languages had the same word, the next check would pass even with stale captions.
  ASSERT_NE(collecting, "Collecting");
  EXPECT_EQ(metric_chart_series(state, DashboardMetric::Cpu).points[1].second_label, collecting);
  EXPECT_EQ(captions(metric_chart_series(state, DashboardMetric::Memory)),
            captions(metric_chart_series(bare, DashboardMetric::Memory)));
}


// A reading equal to the last one shares its captions, and a full history of one steady
// reading stays as it was; either way the histories and captions read as if every reading had
// been pushed and written out anew, in the language of its moment.
TEST_F(Dashboard, RepeatedReadingsReadAsFreshOnesAndASteadyFullHistoryStays) {
  struct Step {
    int cpu;
    int memory;
    const char* locale;
  };
  // CPU and memory values move separately, so one history can be steady while the other changes.
  // The values are raised by one when the samples are built: a step of 9 gives 10% and 1010 MHz.
  std::vector<Step> steps;
  for (int i = 0; i < 5; ++i) steps.push_back({i, 7, "en"});       // memory steady from the start
  for (int i = 0; i < 40; ++i) steps.push_back({9, 7, "en"});      // both steady past full
  for (int i = 0; i < 3; ++i) steps.push_back({9, 7, "zh-TW"});    // the same, another language
  for (int i = 0; i < 35; ++i) steps.push_back({9, 7, "zh-TW"});   // steady again past full
  steps.push_back({9, 8, "zh-TW"});                                 // memory moves once
  for (int i = 0; i < 4; ++i) steps.push_back({10 + i, 8, "en"});

  // Builds the entry that a push should add to the memory history, from the same four fields of
  // the sample.
  const auto memory_of = [](const SystemMetricsSample& s) {
    return MemoryMetrics{s.memory_used_bytes, s.memory_total_bytes, s.memory_cache_bytes,
                         s.memory_load_percent};
  };
  // The vectors are a plain model of the histories: each step appends to them, writes its captions
  // anew and trims the front, with no sharing. The state must read the same after every push.
  DashboardState state;
  std::vector<CpuLoadSample> cpu_want;
  std::vector<ChartCaptions> cpu_captions_want;
  std::vector<MemoryMetrics> memory_want;
  std::vector<ChartCaptions> memory_captions_want;
  // Runs after each single push, so a list is at most one over the limit and one erase is enough.
  const auto keep_last = [](auto& v) {
    if (v.size() > DASHBOARD_HISTORY_LEN) v.erase(v.begin());
  };
  // Traced by step index: the nines start at 5 and fill the history at 34, so 35 to 44 are steady.
  // The language changes at 45, the captions are all rewritten by 74, and 75 to 82 are steady
  // again; 83 moves only the memory. The count also shows that captions of one reading in two
  // languages compare unequal, or the steady run would not break at 45.
  int steady_full_pushes = 0;
  for (std::size_t k = 0; k < steps.size(); ++k) {
    SCOPED_TRACE(k);
    if (*current_locale() != steps[k].locale) set_current_locale(steps[k].locale);
    // CPU comes from one sample and memory from another. Copying used bytes and load is enough,
    // since full_sample gives the same total and cache for every i.
    SystemMetricsSample s = full_sample(steps[k].cpu + 1);
    const SystemMetricsSample m = full_sample(steps[k].memory + 1);
    s.memory_used_bytes = m.memory_used_bytes;
    s.memory_load_percent = m.memory_load_percent;
    // The history held thirty of this very reading, its captions written in this language.
    const bool steady_full =
        cpu_want.size() == DASHBOARD_HISTORY_LEN &&
        std::all_of(cpu_want.begin(), cpu_want.end(), [&](auto& e) { return e == s.cpu; }) &&
        std::all_of(cpu_captions_want.begin(), cpu_captions_want.end(),
                    [&](auto& c) { return c == captions_of(s.cpu); });
    // Must be copied before the push: whether the two states still share a block afterwards tells
    // whether the push left the history untouched.
    const DashboardState before = state;
    push_dashboard_sample(state, s);

    cpu_want.push_back(s.cpu);
    cpu_captions_want.push_back(captions_of(s.cpu));
    memory_want.push_back(memory_of(s));
    memory_captions_want.push_back(captions_of(memory_of(s)));
    for (auto* v : {&cpu_captions_want, &memory_captions_want}) keep_last(*v);
    keep_last(cpu_want);
    keep_last(memory_want);

    ASSERT_EQ(std::vector<CpuLoadSample>(state.cpu_history.begin(), state.cpu_history.end()),
              cpu_want);
    ASSERT_EQ(std::vector<ChartCaptions>(state.cpu_captions.begin(), state.cpu_captions.end()),
              cpu_captions_want);
    ASSERT_EQ(
        std::vector<MemoryMetrics>(state.memory_history.begin(), state.memory_history.end()),
        memory_want);
    ASSERT_EQ(
        std::vector<ChartCaptions>(state.memory_captions.begin(), state.memory_captions.end()),
        memory_captions_want);
    // Checked both ways. A steady full history must keep its block, and any other push must move
    // to a new one, so that the earlier copy does not change with it.
    EXPECT_EQ(state.cpu_history.shares_block_with(before.cpu_history), steady_full);
    EXPECT_EQ(state.cpu_captions.shares_block_with(before.cpu_captions), steady_full);
    steady_full_pushes += steady_full;
  }
  // Ten in English after thirty nines, eight in the other language after thirty written in
  // it, and one more as the memory moves.
  EXPECT_EQ(steady_full_pushes, 19);
  set_current_locale("en");
}

TEST_F(Dashboard, RelativeFrequencyBetweenTheBaselineAndThePeak) {
  struct Case {
    std::optional<std::uint32_t> latest_max;
    std::vector<std::optional<std::uint32_t>> frequencies;
    std::vector<double> want;
  };
  // A value is its place between baseline and peak. With a reported maximum of 3000 and a peak of
  // 4200, 3600 gives 600 / 1200 = 50 and 2800 is held at 0. Without a maximum the lowest reading
  // is the baseline, so 3600 gives 800 / 1400 = 57.142857. A missing reading, or a peak not above
  // the baseline, gives 0.
  const Case cases[] = {
      {3000, {2800, 3600, 4200}, {0, 50, 100}},
      {std::nullopt, {2800, 3600, 4200}, {0, 57.142857, 100}},
      {std::nullopt, {3000, 3000}, {0, 0}},
      {std::nullopt, {std::nullopt, 2000}, {0, 0}},  // one reading is its own baseline
      {5000, {2800, 3600}, {0, 0}},                  // nothing above the baseline
  };
  for (const Case& c : cases) {
    DashboardState state;
    for (auto f : c.frequencies) {
      SystemMetricsSample s;
      // Without a usage the sample would not join the CPU history, and there would be fewer points
      // than frequencies.
      s.cpu.usage_percent = 10;
      s.cpu.frequency_mhz = f;
      s.cpu.max_frequency_mhz = c.latest_max;
      push_dashboard_sample(state, s);
    }
    const std::vector<double> got = second_values(metric_chart_series(state, DashboardMetric::Cpu));
    // Stops the test on a length mismatch, since the loop below indexes both lists by the length
    // of one.
    ASSERT_EQ(got.size(), c.want.size());
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], c.want[i], 1e-4) << i;
  }
}

TEST_F(Dashboard, ChartScalesAndLabels) {
  DashboardState empty;
  // An empty history still has a usable scale: 100 for the memory percentages, and 1.0 rather than
  // 0 for the rates.
  EXPECT_TRUE(metric_chart_series(empty, DashboardMetric::Cpu).points.empty());
  EXPECT_EQ(metric_chart_series(empty, DashboardMetric::Memory).scale_max, 100);
  EXPECT_EQ(metric_chart_series(empty, DashboardMetric::DiskIo).scale_max, 1.0);
  EXPECT_EQ(metric_chart_series(empty, DashboardMetric::Network).scale_max, 1.0);

  DashboardState state;
  SystemMetricsSample s;
  s.disk_total_bytes_per_sec = 0;
  s.disk_read_bytes_per_sec = 0;
  s.disk_write_bytes_per_sec = 0;
  push_dashboard_sample(state, s);  // all zero: flat at the bottom of a 1.0 scale
  EXPECT_EQ(metric_chart_series(state, DashboardMetric::DiskIo).scale_max, 1.0);
  // The total stays at 0 from the push above: its presence lets the entry join, but the scale
  // comes from the larger single rate, 4096, and not from the total or from the sum of 4396.
  s.disk_read_bytes_per_sec = 300;
  s.disk_write_bytes_per_sec = 4096;
  push_dashboard_sample(state, s);
  const HistoryChartSeries disk = metric_chart_series(state, DashboardMetric::DiskIo);
  EXPECT_EQ(disk.scale_max, 4096);
  EXPECT_EQ(disk.points.back().first_label, "300 B/s");
  EXPECT_EQ(disk.points.back().second_label, "4.0 KB/s");

  // The cache share needs a total above 0; without one its label is the collecting text.
  DashboardState memory;
  SystemMetricsSample m;
  // The load lets both entries join. They differ only in the total: with 0 there is no share to
  // work out, and with 4 GiB the 1 GiB cache is 25%.
  m.memory_load_percent = 40;
  m.memory_total_bytes = 0;
  m.memory_cache_bytes = kGiB;
  push_dashboard_sample(memory, m);
  m.memory_total_bytes = 4 * kGiB;
  push_dashboard_sample(memory, m);
  const HistoryChartSeries shares = metric_chart_series(memory, DashboardMetric::Memory);
  ASSERT_EQ(shares.points.size(), 2u);
  EXPECT_EQ(shares.points[0].second_value, 0);
  EXPECT_EQ(shares.points[0].second_label, "Collecting");
  EXPECT_EQ(shares.points[1].second_value, 25.0);
  EXPECT_EQ(shares.points[1].second_label, "25.0%");
}

}  // namespace
}  // namespace quellmark
