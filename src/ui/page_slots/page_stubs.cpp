// The small page functions the shell calls before the pages bring their own.

#include "ui/page_slots/home.h"

namespace quellmark {

void push_dashboard_sample(HomeMetrics& metrics, SystemMetricsSample sample) {
  metrics.latest = sample;
  metrics.history.push_back(sample);
  while (metrics.history.size() > kHomeMetricsHistory)
    metrics.history.pop_front();
}

}  // namespace quellmark
