#pragma once

// The side panel's account of what the runtime does for the feature on screen: a status badge
// with its explanation, the process counts or the current power plan, the latest successful
// and failed actions and, for some features, more sections. Rebuilt from the saved settings and
// the runtime's published records on every view; it keeps nothing.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/local_time.h"
#include "platform/power_source.h"
#include "platform/self_process.h"
#include "recovery/power_plans.h"
#include "runtime/automation_runtime.h"
#include "settings/settings.h"
#include "toolkit/widget.h"
#include "ui/page.h"
#include "ui/widgets/animated.h"

namespace quellmark::ui {

// Running to Error are also addressed as 0 to 4.
enum class FeatureStatus : std::uint8_t { Inactive, Unknown, Running, Waiting, Paused, Blocked, Error };

std::string_view feature_status_badge_key(FeatureStatus status);
std::string_view feature_status_help_key(FeatureStatus status);
// Chooses the badge's colours only.
std::string_view feature_status_tone(FeatureStatus status);

// What the panel asks of the system while it is built.
struct StatusPanelSystem {
  platform::PowerSource& power;
  const platform::SelfProcess& self;
  const platform::LocalTime& local_time;
};

// The latest log timestamp read as a date: 23:59:59.999 UTC of the last day the calendar of the
// log's texts reaches.
inline constexpr std::uint64_t kLastDatedLogTimestamp = 185'480'451'503'999'999;

// A log timestamp (milliseconds since 1970 UTC) on the local clock, with the offset in force
// then; none beyond the calendar's reach or beyond the clock's own range (the year 2262), where
// the time zone cannot be asked.
struct LogLocalTime {
  CivilTime local;
  std::chrono::seconds utc_offset{0};
};
std::optional<LogLocalTime> log_local_time(std::uint64_t timestamp_ms,
                                           const platform::LocalTimeZone& zone);

// The local time of a log entry as "HH:MM:SS", "--:--:--" beyond the calendar.
std::string format_log_time(std::uint64_t timestamp_ms, const platform::LocalTimeZone& zone);
// The text, or the translated "common.none" when it is empty or only white space.
std::string text_or_none_label(std::string_view text);

// Whether a page has a status panel (19 feature pages do).
bool has_status_panel(Page page);

// The decision alone, over the profile in force.
FeatureStatus decide_feature_status(Page page, const Settings& profile,
                                    const RuntimeSnapshot& snapshot);

// The panel's content as values, for the view to draw and the tests to read.
struct StatusBadge {
  std::string text;
  std::string tone;
};
struct StatusRow {
  std::string label;
  std::string value;
  bool action_entry = false;  // a latest-action line: label and value side by side
};
struct StatusSection {
  std::string title;
  std::optional<StatusBadge> badge;
  std::vector<StatusRow> rows;
  std::optional<std::string> text;  // a section holding one text instead of rows
};
struct StatusPanelModel {
  FeatureStatus status = FeatureStatus::Unknown;
  StatusBadge badge;
  std::string explanation;
  // Said on every process page while the system cannot tell which processes may be changed.
  std::optional<std::string> notice;
  std::vector<StatusSection> sections;
  bool relaunch = false;
  bool titled = true;
};

// None for a page without a panel.
std::optional<StatusPanelModel> status_panel_model(Page page, const Settings& saved,
                                                   const RuntimeSnapshot& snapshot,
                                                   std::span<const PowerPlanInfo> plans,
                                                   StatusPanelSystem system);

// The containers of the panel's badge with its explanation, and of its notice.
inline constexpr const char* kStatusPanelSummaryId = "status_panel.summary";
inline constexpr const char* kStatusPanelNoticeId = "status_panel.notice";

// The panel; `on_relaunch` is what the relaunch button sends. None for a page without a panel.
std::optional<toolkit::Element> sidebar_status_panel(Page page, const Settings& saved,
                                                     const RuntimeSnapshot& snapshot,
                                                     std::span<const PowerPlanInfo> plans,
                                                     StatusPanelSystem system,
                                                     MessageFn on_relaunch);

}  // namespace quellmark::ui
