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
  return fill_placeholders(translate_or_key(key), {"count"}, {std::to_string(count)});
}

std::string activity_text(const ByActivitySettings& by_activity,
                          const SystemMetricsSample& sample) {
  std::optional<std::chrono::nanoseconds> idle;
  if (sample.input_idle) idle = *sample.input_idle;
  // The keyboard and mouse switches do not narrow this: the last input covers both.
  if (by_activity.input_detection.controller && sample.controller_idle)
    idle = idle ? std::min(*idle, *sample.controller_idle) : *sample.controller_idle;
  if (!idle) return translate_or_key("home.activity_unknown");
  const auto whole_seconds = std::chrono::duration_cast<std::chrono::seconds>(*idle).count();
  const bool idle_now = whole_seconds >= 0 && static_cast<std::uint64_t>(whole_seconds) >=
                                                  by_activity.idle_timeout_seconds;
  return translate_or_key(idle_now ? "home.activity_idle" : "home.activity_active");
}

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
  const std::string_view name = toolkit::trim_white_space(rule.name);
  return name.empty() ? std::string("Unnamed rule") : std::string(name);
}

}  // namespace

std::string by_time_summary_text(const ByTimeSettings& by_time,
                                 const platform::LocalTimeZone& zone, WallTime now) {
  // Fixed English, as the schedule's other words ("tomorrow", "Mon") are.
  if (!by_time.enabled || by_time.rules.empty()) return "No active By Time rules";
  const platform::LocalMoment local = platform::to_local_moment(zone, now);
  for (const ByTimeRule& rule : by_time.rules) {
    if (!by_time_rule_is_active(rule, local)) continue;
    const std::string name = rule_display_name(rule);
    if (const auto end = by_time_window_end(rule, zone, now))
      return "By Time '" + name + "' active until " + format_next_start_time(*end, zone, now) + ".";
    return "By Time '" + name + "' active.";
  }
  if (const auto next = next_by_time_start(by_time.rules, zone, now)) {
    return "Next By Time rule '" + rule_display_name(by_time.rules[next->rule]) + "' at " +
           format_next_start_time(next->at, zone, now) + ".";
  }
  return "No upcoming By Time rules";
}

std::vector<FeatureSummaryRow> build_feature_summaries(const Settings& s,
                                                       const RuntimeStatus& status,
                                                       const SystemMetricsSample& latest_sample,
                                                       std::string_view by_time_text) {
  const std::string by_running_app =
      status.by_running_app.process_name
          ? *status.by_running_app.process_name
          : count_text("common.rule_count", s.by_running_app.rules.size());
  std::vector<FeatureSummaryRow> rows = {
      {s.by_foreground.enabled, Page::ByForeground,
       count_text("common.rule_count", s.by_foreground.rules.size())},
      {s.by_running_app.enabled, Page::ByRunningApp, by_running_app},
      {s.by_cpu_load.enabled, Page::ByCpuLoad, format_percent(latest_sample.cpu.usage_percent)},
      {s.by_activity.enabled, Page::ByActivity, activity_text(s.by_activity, latest_sample)},
      {s.by_time.enabled, Page::ByTime, std::string(by_time_text)},
      {s.cpu_limiter.enabled, Page::CpuLimiter,
       count_text("home.limited_count", status.cpu_limiter.limited_processes)},
      {s.cpu_sets_soft.enabled, Page::CpuSetsSoft,
       count_text("home.adjusted_count", status.cpu_sets_soft.applied_processes)},
      {s.processor_affinity_hard.enabled, Page::ProcessorAffinityHard,
       count_text("home.adjusted_count", status.processor_affinity_hard.applied_processes)},
      {s.background_efficiency.enabled, Page::BackgroundEfficiency,
       count_text("home.throttled_count", status.background_efficiency.throttled_processes)},
      {s.app_suspension.enabled, Page::AppSuspension,
       count_text("home.suspended_count", status.app_suspension.suspended_count)},
      {s.adaptive_engine.enabled, Page::AdaptiveEngine,
       adaptive_engine_text(s, status.adaptive_engine)},
      {s.process_priority.enabled, Page::ProcessPriority,
       count_text("home.adjusted_count", status.process_priority.adjusted_processes)},
      {s.thread_priority.enabled, Page::ThreadPriority,
       count_text("home.adjusted_count", status.thread_priority.adjusted_processes)},
      {s.dynamic_priority_boost.enabled, Page::DynamicPriorityBoost,
       count_text("home.adjusted_count", status.dynamic_priority_boost.adjusted_processes)},
      {s.io_priority.enabled, Page::IoPriority,
       count_text("home.adjusted_count", status.io_priority.adjusted_processes)},
      {s.gpu_priority.enabled, Page::GpuPriority,
       count_text("home.adjusted_count", status.gpu_priority.adjusted_processes)},
      {s.memory_priority.enabled, Page::MemoryPriority,
       count_text("home.adjusted_count", status.memory_priority.adjusted_processes)},
      {s.memory_trim.enabled, Page::MemoryTrim,
       count_text("home.trimmed_count", status.memory_trim.trimmed_processes)},
      {s.timer_resolution.enabled, Page::TimerResolution,
       count_text("common.rule_count", s.timer_resolution.rules.size())},
  };
  return rows;
}

}  // namespace quellmark
