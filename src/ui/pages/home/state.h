#pragma once

// The home page as the shell holds it: its message, the dashboard's latest sample and histories,
// and the calls the shell makes. The page's own code lives in src/ui/pages/home/.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/clock.h"
#include "observation/dashboard_metrics.h"
#include "platform/time_zone.h"
#include "runtime/runtime_status.h"
#include "settings/settings.h"
#include "toolkit/widget.h"
#include "ui/page.h"

namespace quellmark {

struct AppState;

struct HomeMessage {
  enum class Kind : std::uint8_t { OpenPage = 0, SetMetricsPaused = 1 };
  Kind kind = Kind::OpenPage;
  Page page = Page::Home;
  bool paused = false;
};

inline constexpr std::size_t DASHBOARD_HISTORY_LEN = 30;

// The groups of a sample that the memory, disk and network histories keep.
struct MemoryMetrics {
  std::optional<std::uint64_t> used_bytes;
  std::optional<std::uint64_t> total_bytes;
  std::optional<std::uint64_t> cache_bytes;
  std::optional<float> load_percent;
  friend bool operator==(const MemoryMetrics&, const MemoryMetrics&) = default;
};
struct DiskIoMetrics {
  std::optional<double> total_bytes_per_sec;
  std::optional<double> read_bytes_per_sec;
  std::optional<double> write_bytes_per_sec;
  friend bool operator==(const DiskIoMetrics&, const DiskIoMetrics&) = default;
};
struct NetworkMetrics {
  std::optional<double> total_bytes_per_sec;
  std::optional<double> download_bytes_per_sec;
  std::optional<double> upload_bytes_per_sec;
  friend bool operator==(const NetworkMetrics&, const NetworkMetrics&) = default;
};

// An entry's two chart captions, written once as the entry joins its history: a chart keeps 30
// entries, and writing all of them again for every sample was most of a card's rebuild. The
// language they were written in goes with them, since an absent value reads "Collecting".
struct ChartCaptions {
  std::shared_ptr<const std::string> locale;
  std::string first;
  std::string second;
  friend bool operator==(const ChartCaptions&, const ChartCaptions&) = default;
};

// The last sample stored and, per card, at most 30 entries, oldest first. An entry joins its
// history only when the card's key value is in the sample; its captions join beside it.
struct DashboardState {
  SystemMetricsSample latest_sample;
  std::deque<CpuLoadSample> cpu_history;
  std::deque<MemoryMetrics> memory_history;
  std::deque<DiskIoMetrics> disk_history;
  std::deque<NetworkMetrics> network_history;
  std::deque<ChartCaptions> cpu_captions;
  std::deque<ChartCaptions> memory_captions;
  std::deque<ChartCaptions> disk_captions;
  std::deque<ChartCaptions> network_captions;
  friend bool operator==(const DashboardState&, const DashboardState&) = default;
};

void push_dashboard_sample(DashboardState& state, const SystemMetricsSample& sample);

// The Enabled Features line of By Time, from the schedule and the clock: worked out by the update
// (it asks the time zone), so the view only reads it.
std::string by_time_summary_text(const ByTimeSettings& by_time,
                                 const platform::LocalTimeZone& zone, WallTime now);

// Works the By Time line out again while Home shows; true when it changed.
bool refresh_home_schedule(AppState& state);

// What the page shows of the application state.
struct HomeView {
  const DashboardState& dashboard;
  bool metrics_paused = false;
  std::string_view by_time_text;
};
HomeView home_view_of(const AppState& state);

// The page for the width offered, over the settings in view and the last runtime status.
toolkit::Element home_page_view(const HomeView& home, const Settings& settings,
                                const RuntimeStatus& status, float width);

}  // namespace quellmark
