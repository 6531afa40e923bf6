#pragma once

// Power plan automation: switching plans by activity, focused app, time, CPU load and running
// apps, and the processor power values that tuning presets carry. A plan is named by its GUID
// text; an absent identifier means the rule names no plan.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "settings/enums.h"

namespace quellmark {

struct InputDetectionSettings {
  bool keyboard = true;
  bool mouse = true;
  bool controller = true;

  friend bool operator==(const InputDetectionSettings&, const InputDetectionSettings&) = default;
};

struct PowerPlanSettings {
  std::optional<std::string> power_save_guid;
  std::optional<std::string> performance_guid;

  friend bool operator==(const PowerPlanSettings&, const PowerPlanSettings&) = default;
};

struct ByActivitySettings {
  bool enabled = false;
  std::uint64_t idle_timeout_seconds = 300;
  bool switch_to_performance_on_resume = true;
  InputDetectionSettings input_detection;
  PowerPlanSettings power_plans;

  friend bool operator==(const ByActivitySettings&, const ByActivitySettings&) = default;
};

struct ByForegroundRule {
  bool enabled = false;
  std::string name;
  std::string executable_path;
  std::optional<std::string> power_plan_guid;

  friend bool operator==(const ByForegroundRule&, const ByForegroundRule&) = default;
};

struct ByForegroundSettings {
  bool enabled = false;
  std::vector<ByForegroundRule> rules;

  friend bool operator==(const ByForegroundSettings&, const ByForegroundSettings&) = default;
};

struct ByRunningAppRule {
  bool enabled = false;
  std::string name;
  std::string executable_path;
  std::optional<std::string> power_plan_guid;

  friend bool operator==(const ByRunningAppRule&, const ByRunningAppRule&) = default;
};

struct ByRunningAppSettings {
  bool enabled = false;
  std::vector<ByRunningAppRule> rules;

  friend bool operator==(const ByRunningAppSettings&, const ByRunningAppSettings&) = default;
};

struct ByTimeRule {
  bool enabled = false;
  std::string name;
  std::vector<Weekday> days;
  // 24-hour "HH:MM"; an end before the start spans midnight.
  std::string start_time;
  std::string end_time;
  std::optional<std::string> power_plan_guid;

  friend bool operator==(const ByTimeRule&, const ByTimeRule&) = default;
};

struct ByTimeSettings {
  bool enabled = false;
  std::vector<ByTimeRule> rules;

  friend bool operator==(const ByTimeSettings&, const ByTimeSettings&) = default;
};

struct ByCpuLoadRule {
  bool enabled = false;
  std::string name;
  CpuLoadComparison comparison = CpuLoadComparison::AtOrAbove;
  std::uint8_t threshold_percent = 0;
  std::optional<std::uint8_t> upper_threshold_percent;
  std::uint64_t duration_seconds = 0;
  std::optional<std::string> power_plan_guid;
  bool else_enabled = false;
  std::optional<std::string> else_power_plan_guid;

  friend bool operator==(const ByCpuLoadRule&, const ByCpuLoadRule&) = default;
};

struct ByCpuLoadSettings {
  bool enabled = false;
  std::vector<ByCpuLoadRule> rules;

  friend bool operator==(const ByCpuLoadSettings&, const ByCpuLoadSettings&) = default;
};

struct ProcessorPowerValues {
  std::uint32_t core_parking_min = 0;
  std::uint32_t performance_min = 0;
  std::uint32_t performance_max = 0;
  std::uint32_t boost_policy = 0;
  BoostMode boost_mode = BoostMode::Disabled;

  friend bool operator==(const ProcessorPowerValues&, const ProcessorPowerValues&) = default;
};

struct AdvancedPowerPlanTuningPreset {
  std::string name;
  ProcessorPowerValues values;

  friend bool operator==(const AdvancedPowerPlanTuningPreset&,
                         const AdvancedPowerPlanTuningPreset&) = default;
};

// The one default By Time rule: every day from 22:00 to 08:00, no plan.
ByTimeSettings default_by_time_settings();

// The two default By CPU Load rules (low load idle, high load active), no plans.
ByCpuLoadSettings default_by_cpu_load_settings();

}  // namespace quellmark
