/*
 * Turns system samples into the home page's metric cards. push_dashboard_sample stores the newest
 * sample and adds its readings to four histories, each paired with a list of captions written in
 * advance. kept_metric_card cuts out the part of the state one card needs and hands it to Lazy
 * together with the language; from that input metric_chart_series makes the chart's points and
 * metric_card lays out texts and chart. A history and its captions must grow together, because a
 * caption is looked up by its entry's index.
 */
#include "ui/pages/home/dashboard.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "toolkit/controls.h"
#include "toolkit/lazy.h"
#include "toolkit/widgets.h"
#include "ui/strings/strings.h"
#include "ui/widgets/styles.h"

namespace quellmark {

using namespace toolkit;

namespace {

// Each step is 1024 times the one before, so 1536 bytes count as 1.5 KB.
constexpr double kKiB = 1024.0;
constexpr double kMiB = 1048576.0;
constexpr double kGiB = 1073741824.0;
constexpr double kTiB = 1099511627776.0;
// Used by the card's container and by the size kept_metric_card gives to Lazy; the two have to
// agree.
constexpr float kCardHeight = 196;

// The unit is an argument and not part of the format, so a percent sign in it is printed as it is.
// snprintf cuts the text at 63 characters and does not write past the buffer.
std::string with_decimals(double value, int decimals, const char* unit) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f%s", decimals, value, unit);
  return text;
}

// The unit of a byte count, the same steps as format_byte_size: divisor and name, none below KB.
struct ByteUnit {
  double divisor = 1;
  const char* name = nullptr;
};
// Tests from the largest unit down, so the first match is the right one: 1048576 bytes give MB,
// one byte less gives KB. Below 1024 the name stays null, which callers must check before they
// print it.
ByteUnit byte_unit(std::uint64_t bytes) {
  const double n = static_cast<double>(bytes);
  if (n >= kTiB) return {kTiB, "TB"};
  if (n >= kGiB) return {kGiB, "GB"};
  if (n >= kMiB) return {kMiB, "MB"};
  if (n >= kKiB) return {kKiB, "KB"};
  return {};
}

MemoryMetrics memory_of(const SystemMetricsSample& s) {
  return {s.memory_used_bytes, s.memory_total_bytes, s.memory_cache_bytes, s.memory_load_percent};
}
// The total is not drawn in the chart; push_dashboard_sample uses it to decide whether the sample
// makes an entry at all.
DiskIoMetrics disk_of(const SystemMetricsSample& s) {
  return {s.disk_total_bytes_per_sec, s.disk_read_bytes_per_sec, s.disk_write_bytes_per_sec};
}
NetworkMetrics network_of(const SystemMetricsSample& s) {
  return {s.network_total_bytes_per_sec, s.network_download_bytes_per_sec,
          s.network_upload_bytes_per_sec};
}

// Where an entry's frequency lies between the baseline and the history's peak, 0 to 100.
class RelativeFrequency {
 public:
  // Goes through the whole history once, since the peak and the fallback baseline depend on all of
  // it. Entries without a frequency are skipped; if none has one, the peak stays empty and every
  // position is 0.
  explicit RelativeFrequency(const DashboardState& state) {
    std::optional<std::uint32_t> lowest;
    for (const CpuLoadSample& entry : state.cpu_history) {
      if (!entry.frequency_mhz) continue;
      // value_or seeds the first comparison with the entry's own frequency, so no invented start
      // value can win.
      lowest = std::min(lowest.value_or(*entry.frequency_mhz), *entry.frequency_mhz);
      peak_ = std::max(peak_.value_or(*entry.frequency_mhz), *entry.frequency_mhz);
    }
    // The latest sample's max_frequency_mhz is the baseline when present, and the line then leaves
    // 0 only above it. Otherwise the lowest frequency seen serves: readings of 2000 and 3000 give
    // a baseline of 2000.
    base_ = state.latest_sample.cpu.max_frequency_mhz.value_or(lowest.value_or(0));
  }
  float operator()(const CpuLoadSample& entry) const {
    // These checks come before the unsigned subtractions, which would wrap for a frequency under
    // the baseline, and they rule out a division by zero when the peak equals the baseline.
    if (!peak_ || *peak_ <= base_ || !entry.frequency_mhz || *entry.frequency_mhz <= base_)
      return 0;
    // With baseline 3000, peak 4500 and an entry of 3600 this is 600 / 1500 * 100 = 40.
    return std::min(static_cast<float>(*entry.frequency_mhz - base_) /
                        static_cast<float>(*peak_ - base_) * 100.0f,
                    100.0f);
  }

 private:
  std::optional<std::uint32_t> peak_;
  std::uint32_t base_ = 0;
};

// Cache as a percentage of total memory, 25 for 4 GB of 16 GB, held to at most 100. A total of
// zero counts as unknown, so nothing is divided by it.
std::optional<float> cache_share(const MemoryMetrics& entry) {
  if (!entry.cache_bytes || !entry.total_bytes || *entry.total_bytes == 0) return std::nullopt;
  return static_cast<float>(std::min(static_cast<double>(*entry.cache_bytes) /
                                         static_cast<double>(*entry.total_bytes) * 100.0,
                                     100.0));
}

ui::HistoryChartPoint point(std::string first_label, std::string second_label, double first,
                            double second) {
  return ui::HistoryChartPoint{std::move(first_label), std::move(second_label), first, second};
}

// The rate charts rise to their largest value, at least 1.
double rate_scale(const std::vector<ui::HistoryChartPoint>& points) {
  // Starting at 1 keeps the scale above zero for an empty or idle history. Points of (2048, 512)
  // and (300, 4096) give 4096, one scale for both values.
  double scale = 1.0;
  for (const ui::HistoryChartPoint& p : points)
    scale = std::max({scale, p.first_value, p.second_value});
  return scale;
}

// The keys are still to be translated, which metric_card does, while the values are finished text.
// The key pointers own nothing and need text that outlives the struct, as the literals in
// card_texts do.
struct CardTexts {
  const char* title_key;
  std::string value;
  const char* first_key;
  std::string first;
  const char* second_key;
  std::string second;
};

// Reads the latest sample only, so a missing reading shows the collecting text even while the
// chart still has older entries.
CardTexts card_texts(const SystemMetricsSample& s, DashboardMetric metric) {
  switch (metric) {
    case DashboardMetric::Cpu:
      return {"home.by_cpu_load", format_percent(s.cpu.usage_percent), "home.cpu_load",
              format_percent(s.cpu.usage_percent), "home.cpu_frequency",
              format_frequency(s.cpu.frequency_mhz)};
    // The cache appears here as an amount; the chart's captions give it as a share of the total.
    case DashboardMetric::Memory:
      return {"home.memory_usage", format_percent(s.memory_load_percent), "home.memory_used",
              memory_usage_text(s.memory_used_bytes, s.memory_total_bytes), "home.memory_cache",
              s.memory_cache_bytes ? format_byte_size(*s.memory_cache_bytes) : collecting_text()};
    case DashboardMetric::DiskIo:
      return {"home.io_usage", format_byte_rate(s.disk_total_bytes_per_sec), "home.io_read",
              format_byte_rate(s.disk_read_bytes_per_sec), "home.io_write",
              format_byte_rate(s.disk_write_bytes_per_sec)};
    // Network is handled by the return after the switch, so every path through the function
    // returns a value.
    case DashboardMetric::Network:
      break;
  }
  return {"home.network_usage", format_byte_rate(s.network_total_bytes_per_sec),
          "home.network_download", format_byte_rate(s.network_download_bytes_per_sec),
          "home.network_upload", format_byte_rate(s.network_upload_bytes_per_sec)};
}

// The locale is stored with the texts so that push_entry and caption_at can tell later whether
// they were written in the language now in use.
ChartCaptions captions(std::string first, std::string second) {
  return ChartCaptions{current_locale(), std::move(first), std::move(second)};
}

}  // namespace

// The captions each chart shows for an entry of its history.
ChartCaptions captions_of(const CpuLoadSample& entry) {
  return captions(format_percent(entry.usage_percent), format_frequency(entry.frequency_mhz));
}
// The second caption is the same share that metric_chart_series plots. When it can't be worked
// out, the caption says collecting and the point lies at 0.
ChartCaptions captions_of(const MemoryMetrics& entry) {
  return captions(format_percent(entry.load_percent), format_percent(cache_share(entry)));
}
ChartCaptions captions_of(const DiskIoMetrics& entry) {
  return captions(format_byte_rate(entry.read_bytes_per_sec),
                  format_byte_rate(entry.write_bytes_per_sec));
}
ChartCaptions captions_of(const NetworkMetrics& entry) {
  return captions(format_byte_rate(entry.download_bytes_per_sec),
                  format_byte_rate(entry.upload_bytes_per_sec));
}

namespace {

// The captions kept beside a history, written again where they are missing or in another
// language.
template <class Entry>
ChartCaptions caption_at(const DashboardHistory<Entry>& history,
                         const DashboardHistory<ChartCaptions>& captions, std::size_t i,
                         const std::shared_ptr<const std::string>& locale) {
  // An index means the same reading in both lists only while their sizes match. The locales are
  // shared pointers and are compared by address, not by text.
  if (captions.size() == history.size() && captions[i].locale == locale) return captions[i];
  return captions_of(history[i]);
}

Element heading(std::string text) {
  return Text(std::move(text)).family("Segoe UI").weight(600).size(14);
}

// `first` picks the theme colour named for the first or the second series, which ties the line to
// its values in the chart.
Element detail_line(const char* key, const std::string& value, bool first) {
  return Text(translate_or_key(key) + ": " + value)
      .themed([first](const Theme& theme) -> std::optional<Color> {
        return first ? ui::series_primary_color(theme) : ui::series_secondary_color(theme);
      })
      .width(Length::fill());
}

}  // namespace

namespace {

// A reading equal to the last one shares its captions instead of writing them again; a full
// history of nothing but that reading stays the block it was, so its card sees it unchanged
// by address.
template <class Entry>
void push_entry(DashboardHistory<Entry>& history, DashboardHistory<ChartCaptions>& captions,
                const Entry& entry) {
  // The empty test has to come first, because back() is read right after it. The size test makes
  // sure the last caption belongs to the last reading, and the locale test forces new captions
  // after a language change. The whole entry is compared: the same CPU load at another frequency
  // is not a repeat.
  const bool repeated = !history.empty() && history.back() == entry &&
                        captions.size() == history.size() &&
                        captions.back().locale == current_locale();
  // Both lists have to be uniform before the push can be skipped. After a language change the
  // captions are not, so pushing goes on.
  if (repeated && history.full_of(entry) && captions.full_of(captions.back())) return;
  // One caption follows this push on either path below, which keeps the two sizes equal.
  history.push(entry);
  if (repeated) {
    captions.push_back_again();
  } else {
    captions.push(captions_of(entry));
  }
}

}  // namespace

// Stores the whole sample first, so the card's texts follow it even where a reading is absent. A
// history gets an entry only when its main reading is there, so the four can differ in length: a
// sample without a network total adds nothing to the network history.
void push_dashboard_sample(DashboardState& state, const SystemMetricsSample& sample) {
  state.latest_sample = sample;
  if (sample.cpu.usage_percent) push_entry(state.cpu_history, state.cpu_captions, sample.cpu);
  if (sample.memory_load_percent)
    push_entry(state.memory_history, state.memory_captions, memory_of(sample));
  if (sample.disk_total_bytes_per_sec)
    push_entry(state.disk_history, state.disk_captions, disk_of(sample));
  if (sample.network_total_bytes_per_sec)
    push_entry(state.network_history, state.network_captions, network_of(sample));
}

std::string collecting_text() { return translate_or_key("home.collecting"); }

std::string format_percent(std::optional<float> value) {
  if (!value) return collecting_text();
  return with_decimals(*value, 1, "%");
}

// 999 reads as "999 MHz" and 3600 as "3.60 GHz"; the step is at 1000, not 1024.
std::string format_frequency(std::optional<std::uint32_t> mhz) {
  if (!mhz) return collecting_text();
  if (*mhz < 1000) return std::to_string(*mhz) + " MHz";
  return with_decimals(static_cast<double>(*mhz) / 1000.0, 2, " GHz");
}

// Rates stop at GB/s, while format_byte_size goes on to TB. A rate of 1536 gives "1.5 KB/s".
std::string format_byte_rate(std::optional<double> bytes_per_sec) {
  if (!bytes_per_sec) return collecting_text();
  const double x = *bytes_per_sec;
  if (x >= kGiB) return with_decimals(x / kGiB, 1, " GB/s");
  if (x >= kMiB) return with_decimals(x / kMiB, 1, " MB/s");
  if (x >= kKiB) return with_decimals(x / kKiB, 1, " KB/s");
  // Rounded beforehand with halves going away from zero, so 2.5 becomes "3 B/s". A rate of 1023.6
  // is still below the KB step and reads "1024 B/s".
  return with_decimals(std::round(x), 0, " B/s");
}

std::string format_byte_size(std::uint64_t bytes) {
  const ByteUnit unit = byte_unit(bytes);
  if (!unit.name) return std::to_string(bytes) + " B";
  return with_decimals(static_cast<double>(bytes) / unit.divisor, 1, "") + " " + unit.name;
}

// 8 GB of 16 GB reads "8.0 / 16.0 GB", and 512 MB of 16 GB reads "512.0 MB / 16.0 GB". One missing
// amount is enough for the collecting text.
std::string memory_usage_text(std::optional<std::uint64_t> used,
                              std::optional<std::uint64_t> total) {
  if (!used || !total) return collecting_text();
  const ByteUnit used_unit = byte_unit(*used);
  const ByteUnit total_unit = byte_unit(*total);
  // Two amounts under 1024 bytes both have a null name, which would compare equal; the first test
  // keeps them out of this branch, where the name is appended to a string.
  if (used_unit.name && used_unit.name == total_unit.name) {
    return with_decimals(static_cast<double>(*used) / used_unit.divisor, 1, " / ") +
           with_decimals(static_cast<double>(*total) / total_unit.divisor, 1, " ") +
           used_unit.name;
  }
  return format_byte_size(*used) + " / " + format_byte_size(*total);
}

// Makes one point per history entry, in the history's order. A missing reading is plotted as 0
// while its caption says collecting.
HistoryChartSeries metric_chart_series(const DashboardState& state, DashboardMetric metric) {
  HistoryChartSeries series;
  series.points.reserve(DASHBOARD_HISTORY_LEN);
  const std::shared_ptr<const std::string> locale = current_locale();
  // Each point: the entry's kept captions and its two values.
  const auto add = [&](const auto& history, const DashboardHistory<ChartCaptions>& captions,
                       std::size_t i, double first, double second) {
    ChartCaptions c = caption_at(history, captions, i, locale);
    series.points.push_back(point(std::move(c.first), std::move(c.second), first, second));
  };
  switch (metric) {
    case DashboardMetric::Cpu: {
      // Built before the loop because it needs the whole history. A new peak moves the older
      // points too, so their positions are worked out again for each series.
      const RelativeFrequency relative(state);
      for (std::size_t i = 0; i < state.cpu_history.size(); ++i) {
        const CpuLoadSample& entry = state.cpu_history[i];
        add(state.cpu_history, state.cpu_captions, i, entry.usage_percent.value_or(0),
            relative(entry));
      }
      series.scale_max = 100;
      break;
    }
    case DashboardMetric::Memory:
      for (std::size_t i = 0; i < state.memory_history.size(); ++i) {
        const MemoryMetrics& entry = state.memory_history[i];
        add(state.memory_history, state.memory_captions, i, entry.load_percent.value_or(0),
            cache_share(entry).value_or(0));
      }
      series.scale_max = 100;
      break;
    case DashboardMetric::DiskIo:
      for (std::size_t i = 0; i < state.disk_history.size(); ++i) {
        const DiskIoMetrics& entry = state.disk_history[i];
        add(state.disk_history, state.disk_captions, i, entry.read_bytes_per_sec.value_or(0),
            entry.write_bytes_per_sec.value_or(0));
      }
      // Has to follow the loop, since it looks through the finished points.
      series.scale_max = rate_scale(series.points);
      break;
    case DashboardMetric::Network:
      for (std::size_t i = 0; i < state.network_history.size(); ++i) {
        const NetworkMetrics& entry = state.network_history[i];
        add(state.network_history, state.network_captions, i,
            entry.download_bytes_per_sec.value_or(0), entry.upload_bytes_per_sec.value_or(0));
      }
      series.scale_max = rate_scale(series.points);
      break;
  }
  return series;
}

namespace {

// What one card shows of the dashboard: its part of the latest sample and its history. The
// histories are shared, not copied, and an unchanged one compares by address.
DashboardState card_part(const DashboardState& state, DashboardMetric metric) {
  // The other metrics' readings stay at their defaults, so a change in them can't make this card's
  // input differ. Whatever card_texts or metric_chart_series reads for a metric must be copied
  // here as well, or the card shows it as missing.
  DashboardState part;
  const SystemMetricsSample& s = state.latest_sample;
  SystemMetricsSample& p = part.latest_sample;
  switch (metric) {
    case DashboardMetric::Cpu:
      // Taken whole, because RelativeFrequency also reads the maximum frequency from the latest
      // sample.
      p.cpu = s.cpu;
      part.cpu_history = state.cpu_history;
      part.cpu_captions = state.cpu_captions;
      break;
    case DashboardMetric::Memory:
      p.memory_used_bytes = s.memory_used_bytes;
      p.memory_total_bytes = s.memory_total_bytes;
      p.memory_cache_bytes = s.memory_cache_bytes;
      p.memory_load_percent = s.memory_load_percent;
      part.memory_history = state.memory_history;
      part.memory_captions = state.memory_captions;
      break;
    case DashboardMetric::DiskIo:
      p.disk_total_bytes_per_sec = s.disk_total_bytes_per_sec;
      p.disk_read_bytes_per_sec = s.disk_read_bytes_per_sec;
      p.disk_write_bytes_per_sec = s.disk_write_bytes_per_sec;
      part.disk_history = state.disk_history;
      part.disk_captions = state.disk_captions;
      break;
    case DashboardMetric::Network:
      p.network_total_bytes_per_sec = s.network_total_bytes_per_sec;
      p.network_download_bytes_per_sec = s.network_download_bytes_per_sec;
      p.network_upload_bytes_per_sec = s.network_upload_bytes_per_sec;
      part.network_history = state.network_history;
      part.network_captions = state.network_captions;
      break;
  }
  return part;
}

}  // namespace

// The builder reads only its argument and the captured metric. It holds no reference to `state`,
// so it can run after this call has returned.
Element kept_metric_card(const DashboardState& state, DashboardMetric metric) {
  // The strings' language is an input too: its texts are in the card.
  std::pair<std::string, DashboardState> inputs{*current_locale(), card_part(state, metric)};
  return Lazy({Length::fill(), Length::fixed(kCardHeight)}, std::move(inputs),
              [metric](const std::pair<std::string, DashboardState>& in) {
                return metric_card(in.second, metric, metric_chart_series(in.second, metric));
              });
}

// Of the card's height of 196 the padding takes 28, the chart 110 and the two gaps 16, which
// leaves 42 for the title row and the details. The id ends in the enumerator's number,
// "home.card.0" for Cpu, so renumbering DashboardMetric changes the ids.
Element metric_card(const DashboardState& state, DashboardMetric metric, HistoryChartSeries series) {
  const CardTexts texts = card_texts(state.latest_sample, metric);
  Element title_row = Row(elements(Container(heading(translate_or_key(texts.title_key)))
                                       .width(Length::fill()),
                                   heading(texts.value)))
                          .spacing(8)
                          .width(Length::fill());
  Element details = Row(elements(detail_line(texts.first_key, texts.first, true),
                                 detail_line(texts.second_key, texts.second, false)))
                        .spacing(8)
                        .width(Length::fill());
  Element chart = ui::HistoryChart(std::move(series.points), series.scale_max)
                      .width(Length::fill())
                      .height(Length::fixed(110));
  return Container(Column(elements(std::move(title_row), std::move(details), std::move(chart)))
                       .spacing(8)
                       .width(Length::fill()))
      .id(WidgetId{"home.card." + std::to_string(static_cast<int>(metric))})
      .width(Length::fill())
      .height(Length::fixed(kCardHeight))
      .padding(Padding::all(14))
      .themed(ui::panel_style);
}

}  // namespace quellmark
