#pragma once

// The home page's message and the metrics it keeps.

#include <cstdint>
#include <deque>
#include <optional>

#include "ui/page.h"
#include "observation/dashboard_metrics.h"

namespace quellmark {

struct HomeMessage {
  enum class Kind : std::uint8_t { OpenPage = 0, SetMetricsPaused = 1 };
  Kind kind = Kind::OpenPage;
  Page page = Page::Home;
  bool paused = false;
};

inline constexpr std::size_t kHomeMetricsHistory = 30;

struct HomeMetrics {
  std::optional<SystemMetricsSample> latest;
  std::deque<SystemMetricsSample> history;
};

// Keeps the sample as the latest and in the 30-entry history.
void push_dashboard_sample(HomeMetrics& metrics, SystemMetricsSample sample);

}  // namespace quellmark
