#pragma once

// The lines of the home page's Enabled Features panel: one per automation feature, whether its
// own switch is on, the page that configures it, and what it is doing now.

#include <string>
#include <string_view>
#include <vector>

#include "observation/dashboard_metrics.h"
#include "runtime/runtime_status.h"
#include "settings/settings.h"
#include "ui/page.h"

namespace quellmark {

struct FeatureSummaryRow {
  bool enabled = false;
  Page page = Page::Home;
  std::string text;
  friend bool operator==(const FeatureSummaryRow&, const FeatureSummaryRow&) = default;
};

inline constexpr std::size_t kFeatureSummaryCount = 19;

// The 19 rows in their fixed order, whatever their switches. `by_time_text` is the By Time
// line the update worked out (by_time_summary_text); the rest is read from what is handed in.
std::vector<FeatureSummaryRow> build_feature_summaries(const Settings& settings,
                                                       const RuntimeStatus& status,
                                                       const SystemMetricsSample& latest_sample,
                                                       std::string_view by_time_text);
// Only the rows switched on, in the same order with the same texts: what the panel shows, and
// the others' texts are not written.
std::vector<FeatureSummaryRow> enabled_feature_summaries(const Settings& settings,
                                                         const RuntimeStatus& status,
                                                         const SystemMetricsSample& latest_sample,
                                                         std::string_view by_time_text);

}  // namespace quellmark
