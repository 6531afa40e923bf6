// The small page functions the shell calls before the pages bring their own.

#include "ui/page_slots/adaptive_engine.h"
#include "ui/page_slots/home.h"

namespace quellmark {

std::optional<std::string> first_invalid_field_message(const AdaptiveEnginePage& page) {
  return page.invalid_field_message;
}

void push_dashboard_sample(HomeMetrics& metrics, SystemMetricsSample sample) {
  metrics.latest = sample;
  metrics.history.push_back(sample);
  while (metrics.history.size() > kHomeMetricsHistory)
    metrics.history.pop_front();
}

}  // namespace quellmark
