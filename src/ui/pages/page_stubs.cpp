// The small page functions the shell calls before the pages bring their own.

#include "ui/pages/adaptive_engine.h"
#include "ui/pages/home.h"

namespace quellmark {

std::optional<std::string> first_invalid_field_message(const AdaptiveEnginePage& page) {
  return page.invalid_field_message;
}

void push_dashboard_sample(HomeMetrics& metrics, DashboardSample sample) {
  metrics.latest = sample;
  metrics.history.push_back(sample);
  while (metrics.history.size() > kHomeMetricsHistory)
    metrics.history.pop_front();
}

}  // namespace quellmark
