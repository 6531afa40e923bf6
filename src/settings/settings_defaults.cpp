/*
 * Builds ready-made settings values: starter rules for the time and CPU load sections, tiered
 * sections with weaker levels behind the foreground, and the plain default Settings. The section
 * builders start from the model's own defaults and overwrite a few fields, so whatever they do not
 * name follows the model.
 */
#include "settings/adaptive_engine_settings.h"
#include "settings/power_plan_settings.h"
#include "settings/settings.h"

namespace quellmark {

ByTimeSettings default_by_time_settings() {
  ByTimeSettings section;
  ByTimeRule rule;
  rule.enabled = true;
  rule.name = "Night Idle Plan";
  rule.days = {Weekday::Mon, Weekday::Tue, Weekday::Wed, Weekday::Thu,
               Weekday::Fri, Weekday::Sat, Weekday::Sun};
  rule.start_time = "22:00";
  // The end is earlier on the clock than the start, so the rule spans midnight and code that reads
  // it cannot assume start_time < end_time.
  rule.end_time = "08:00";
  section.rules.push_back(std::move(rule));
  return section;
}

ByCpuLoadSettings default_by_cpu_load_settings() {
  ByCpuLoadSettings section;
  ByCpuLoadRule low;
  low.enabled = true;
  low.name = "Low CPU Idle";
  low.comparison = CpuLoadComparison::AtOrBelow;
  low.threshold_percent = 15;
  low.duration_seconds = 60;
  ByCpuLoadRule high;
  high.enabled = true;
  high.name = "High CPU Active";
  high.comparison = CpuLoadComparison::AtOrAbove;
  // The two thresholds leave a gap: a load of 30 percent is above 15 and below 50, so it matches
  // neither rule.
  high.threshold_percent = 50;
  high.duration_seconds = 10;
  section.rules.push_back(std::move(low));
  section.rules.push_back(std::move(high));
  return section;
}

IoPrioritySettings default_adaptive_io_priority() {
  IoPrioritySettings section;
  // Unlike the thread, boost and GPU sections below, this one starts switched off, with its levels
  // already filled in.
  section.enabled = false;
  section.visible_window_detection_enabled = true;
  section.foreground_priority = IoPriorityLevel::Normal;
  section.visible_window_priority = IoPriorityLevel::VeryLow;
  section.background_priority = IoPriorityLevel::VeryLow;
  return section;
}

ThreadPrioritySettings default_adaptive_thread_priority() {
  ThreadPrioritySettings section;
  section.enabled = true;
  section.visible_window_detection_enabled = true;
  section.foreground_priority = ThreadPriorityLevel::Default;
  section.visible_window_priority = ThreadPriorityLevel::BelowNormal;
  section.background_priority = ThreadPriorityLevel::BelowNormal;
  return section;
}

DynamicPriorityBoostSettings default_adaptive_dynamic_priority_boost() {
  DynamicPriorityBoostSettings section;
  section.enabled = true;
  section.visible_window_detection_enabled = true;
  section.foreground_boost = TriState::Enabled;
  section.visible_window_boost = TriState::Disabled;
  section.background_boost = TriState::Disabled;
  return section;
}

GpuPrioritySettings default_adaptive_gpu_priority() {
  GpuPrioritySettings section;
  section.enabled = true;
  section.visible_window_detection_enabled = true;
  section.foreground_priority = PriorityClass::Default;
  section.visible_window_priority = PriorityClass::BelowNormal;
  section.background_priority = PriorityClass::BelowNormal;
  return section;
}

// Nothing is overridden here, so the defaults are exactly what the model's own initialisers give.
Settings default_settings() { return Settings{}; }

}  // namespace quellmark
