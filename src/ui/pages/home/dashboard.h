#pragma once

// The home page's four metric cards: the value formats, each card's chart series from its
// history, and the card around the chart.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "toolkit/widget.h"
#include "ui/pages/home/state.h"
#include "ui/widgets/history_chart.h"

namespace quellmark {

enum class DashboardMetric : std::uint8_t { Cpu = 0, Memory = 1, DiskIo = 2, Network = 3 };

struct HistoryChartSeries {
  std::vector<ui::HistoryChartPoint> points;  // oldest first
  double scale_max = 100;
};

// The text an absent value shows: "Collecting".
std::string collecting_text();

std::string format_percent(std::optional<float> value);
std::string format_frequency(std::optional<std::uint32_t> mhz);
std::string format_byte_rate(std::optional<double> bytes_per_sec);
std::string format_byte_size(std::uint64_t bytes);
// Used and total memory, in one unit when both amounts take the same one above bytes.
std::string memory_usage_text(std::optional<std::uint64_t> used, std::optional<std::uint64_t> total);

// The two captions a chart shows for an entry of its history, in the current language.
ChartCaptions captions_of(const CpuLoadSample& entry);
ChartCaptions captions_of(const MemoryMetrics& entry);
ChartCaptions captions_of(const DiskIoMetrics& entry);
ChartCaptions captions_of(const NetworkMetrics& entry);

HistoryChartSeries metric_chart_series(const DashboardState& state, DashboardMetric metric);
toolkit::Element metric_card(const DashboardState& state, DashboardMetric metric,
                             HistoryChartSeries series);
// The card built again only when what it shows changed: a tick that moves one card's values
// leaves the other cards as they were.
toolkit::Element kept_metric_card(const DashboardState& state, DashboardMetric metric);

}  // namespace quellmark
