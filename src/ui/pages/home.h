#pragma once

// The home page's message and the metrics it keeps.

#include <cstdint>
#include <deque>
#include <optional>

#include "ui/page.h"
#include "ui/tasks/dashboard.h"

namespace quellmark {

struct HomeMessage {
  enum class Kind : std::uint8_t { OpenPage = 0, SetMetricsPaused = 1 };
  Kind kind = Kind::OpenPage;
  Page page = Page::Home;
  bool paused = false;
};

inline constexpr std::size_t kHomeMetricsHistory = 30;

struct HomeMetrics {
  std::optional<DashboardSample> latest;
  std::deque<DashboardSample> history;
};

// Keeps the sample as the latest and in the 30-entry history.
void push_dashboard_sample(HomeMetrics& metrics, DashboardSample sample);

}  // namespace quellmark
