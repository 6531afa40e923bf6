/*
 * Writes the short status text of each automation feature and of the By Time schedule. Both public
 * builders go through one template, which holds the fixed row order and asks a predicate which
 * rows to keep. The texts come from the settings, the runtime status and the latest sample. Only
 * the By Time line needs a clock and a time zone, so by_time_summary_text makes it separately and
 * the builders receive it finished.
 */
#include "ui/pages/home/feature_summaries.h"

#include <algorithm>
#include <chrono>

#include "power/by_time.h"
#include "toolkit/unicode.h"
#include "ui/pages/home/state.h"
#include "ui/pages/home/dashboard.h"
#include "ui/strings/strings.h"

namespace quellmark {

namespace {

std::string count_text(std::string_view key, std::uint64_t count) {
  // Filled from the table's own text: a copy of the pattern first would be one more allocation
  // per line and view.
  const std::shared_ptr<const std::string> locale = current_locale();
  // A key without a translation serves as its own pattern. `locale` is held in a local so that the
  // table's language stays alive during the call.
  return fill_placeholders(translate(*locale, key).value_or(key), {"count"},
                           {std::to_string(count)});
}

// The shortest idle time decides. With a timeout of 300 seconds, input idle for 400 and a
// controller idle for 20, the result is active; with controller detection off, the same sample is
// idle. If neither time is known, the text says so.
std::string activity_text(const ByActivitySettings& by_activity,
                          const SystemMetricsSample& sample) {
  std::optional<std::chrono::nanoseconds> idle;
  if (sample.input_idle) idle = *sample.input_idle;
  // The keyboard and mouse switches do not narrow this: the last input covers both.
  if (by_activity.input_detection.controller && sample.controller_idle)
    idle = idle ? std::min(*idle, *sample.controller_idle) : *sample.controller_idle;
  if (!idle) return translate_or_key("home.activity_unknown");
  // Part seconds are dropped, so 299.9 seconds do not yet reach a timeout of 300.
  const auto whole_seconds = std::chrono::duration_cast<std::chrono::seconds>(*idle).count();
  // The sign is tested before the cast, because a negative count would turn into a huge unsigned
  // one and pass as idle.
  const bool idle_now = whole_seconds >= 0 && static_cast<std::uint64_t>(whole_seconds) >=
                                                  by_activity.idle_timeout_seconds;
  return translate_or_key(idle_now ? "home.activity_idle" : "home.activity_active");
}

// The order sets the precedence: a nonzero focus hides everything else, and the adjusted count
// appears only if at least one of the three process options is on.
std::string adaptive_engine_text(const Settings& settings, const AdaptiveEngineStatus& status) {
  if (status.focus != 0) return translate_or_key("home.focus_and_launch_profile");
  const AdaptiveEngineProcessSettings& process = settings.adaptive_engine_process;
  if (!process.cpu_pressure_restraint_enabled && !process.limit_background_processors_enabled &&
      !process.dynamic_resource_zones_enabled) {
    return translate_or_key("common.enabled");
  }
  return count_text("home.adjusted_count", status.adjusted);
}

std::string rule_display_name(const ByTimeRule& rule) {
  // Trimming first means that a name made only of white space counts as unnamed too. The view
  // points into the rule, so a copy is returned.
  const std::string_view name = toolkit::trim_white_space(rule.name);
  return name.empty() ? std::string("Unnamed rule") : std::string(name);
}

}  // namespace

// Shared with refresh_home_schedule, so that its shortcut and by_time_summary_text agree on when
// there is nothing to schedule.
bool by_time_schedule_in_use(const ByTimeSettings& by_time) {
  return by_time.enabled && !by_time.rules.empty();
}

std::string by_time_summary_text(const ByTimeSettings& by_time,
                                 const platform::LocalTimeZone& zone, WallTime now) {
  // Fixed English, as the schedule's other words ("tomorrow", "Mon") are.
  if (!by_time_schedule_in_use(by_time)) return std::string(kNoActiveByTimeRules);
  const platform::LocalMoment local = platform::to_local_moment(zone, now);
  // The first active rule in list order is the one named; further active rules are not mentioned.
  for (const ByTimeRule& rule : by_time.rules) {
    if (!by_time_rule_is_active(rule, local)) continue;
    const std::string name = rule_display_name(rule);
    // A window without a known end still counts as active and gets the shorter sentence.
    if (const auto end = by_time_window_end(rule, zone, now))
      return "By Time '" + name + "' active until " + format_next_start_time(*end, zone, now) + ".";
    return "By Time '" + name + "' active.";
  }
  // `next->rule` is an index into the same list that was passed in.
  if (const auto next = next_by_time_start(by_time.rules, zone, now)) {
    return "Next By Time rule '" + rule_display_name(by_time.rules[next->rule]) + "' at " +
           format_next_start_time(next->at, zone, now) + ".";
  }
  // Reached when rules exist but none is active and no next start is found, which is a different
  // text from kNoActiveByTimeRules.
  return "No upcoming By Time rules";
}

namespace {

// The rows in their fixed order. A row that `keep` leaves out costs nothing: its text, which
// may be a filled pattern, is not written.
template <class Keep>
std::vector<FeatureSummaryRow> summaries(const Settings& s, const RuntimeStatus& status,
                                         const SystemMetricsSample& latest_sample,
                                         std::string_view by_time_text, Keep keep) {
  std::vector<FeatureSummaryRow> rows;
  // `text` is a callable, run only after `keep` has accepted the row. The first accepted row
  // reserves room for all 19, so later rows cause no regrowth and an empty result allocates
  // nothing. A feature added below needs kFeatureSummaryCount raised with it.
  const auto add = [&](bool enabled, Page page, const auto& text) {
    if (!keep(enabled)) return;
    if (rows.empty()) rows.reserve(kFeatureSummaryCount);
    rows.push_back(FeatureSummaryRow{enabled, page, text()});
  };
  // The inner lambda copies `count`, since the parameter is gone by the time `add` calls it.
  const auto adjusted = [](std::uint64_t count) {
    return [count] { return count_text("home.adjusted_count", count); };
  };
  // `enabled` is the feature's own switch; the general switch is not consulted here, so rows stay
  // listed while that one is off.
  add(s.by_foreground.enabled, Page::ByForeground,
      [&] { return count_text("common.rule_count", s.by_foreground.rules.size()); });
  // Names the matched process while the status has one and falls back to the number of rules.
  add(s.by_running_app.enabled, Page::ByRunningApp, [&] {
    return status.by_running_app.process_name
               ? *status.by_running_app.process_name
               : count_text("common.rule_count", s.by_running_app.rules.size());
  });
  // Follows the latest sample, so this text can change with each one while the feature is on.
  add(s.by_cpu_load.enabled, Page::ByCpuLoad,
      [&] { return format_percent(latest_sample.cpu.usage_percent); });
  add(s.by_activity.enabled, Page::ByActivity,
      [&] { return activity_text(s.by_activity, latest_sample); });
  add(s.by_time.enabled, Page::ByTime, [&] { return std::string(by_time_text); });
  add(s.cpu_limiter.enabled, Page::CpuLimiter,
      [&] { return count_text("home.limited_count", status.cpu_limiter.limited_processes); });
  add(s.cpu_sets_soft.enabled, Page::CpuSetsSoft,
      adjusted(status.cpu_sets_soft.applied_processes));
  add(s.processor_affinity_hard.enabled, Page::ProcessorAffinityHard,
      adjusted(status.processor_affinity_hard.applied_processes));
  add(s.background_efficiency.enabled, Page::BackgroundEfficiency, [&] {
    return count_text("home.throttled_count", status.background_efficiency.throttled_processes);
  });
  add(s.app_suspension.enabled, Page::AppSuspension, [&] {
    return count_text("home.suspended_count", status.app_suspension.suspended_count);
  });
  add(s.adaptive_engine.enabled, Page::AdaptiveEngine,
      [&] { return adaptive_engine_text(s, status.adaptive_engine); });
  add(s.process_priority.enabled, Page::ProcessPriority,
      adjusted(status.process_priority.adjusted_processes));
  add(s.thread_priority.enabled, Page::ThreadPriority,
      adjusted(status.thread_priority.adjusted_processes));
  add(s.dynamic_priority_boost.enabled, Page::DynamicPriorityBoost,
      adjusted(status.dynamic_priority_boost.adjusted_processes));
  add(s.io_priority.enabled, Page::IoPriority, adjusted(status.io_priority.adjusted_processes));
  add(s.gpu_priority.enabled, Page::GpuPriority,
      adjusted(status.gpu_priority.defaults.adjusted_processes));
  add(s.memory_priority.enabled, Page::MemoryPriority,
      adjusted(status.memory_priority.adjusted_processes));
  add(s.memory_trim.enabled, Page::MemoryTrim,
      [&] { return count_text("home.trimmed_count", status.memory_trim.trimmed_processes); });
  add(s.timer_resolution.enabled, Page::TimerResolution,
      [&] { return count_text("common.rule_count", s.timer_resolution.rules.size()); });
  return rows;
}

}  // namespace

std::vector<FeatureSummaryRow> build_feature_summaries(const Settings& s,
                                                       const RuntimeStatus& status,
                                                       const SystemMetricsSample& latest_sample,
                                                       std::string_view by_time_text) {
  // Accepts every row, so callers get the switched-off features too and must look at `enabled`
  // themselves.
  return summaries(s, status, latest_sample, by_time_text, [](bool) { return true; });
}

std::vector<FeatureSummaryRow> enabled_feature_summaries(const Settings& s,
                                                         const RuntimeStatus& status,
                                                         const SystemMetricsSample& latest_sample,
                                                         std::string_view by_time_text) {
  return summaries(s, status, latest_sample, by_time_text, [](bool enabled) { return enabled; });
}

}  // namespace quellmark
