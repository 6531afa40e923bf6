#pragma once

// Program-wide switches and interface preferences. Shared by the main and the battery profile.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "settings/enums.h"

namespace quellmark {

// The most colours the saved palette keeps: a few rows of swatches, well past the colour
// dialog's sixteen custom slots. The reader refuses a longer list; saving one more colour to a
// full palette lets the oldest go.
inline constexpr std::size_t kMaxCustomColors = 64;

struct AccentSettings {
  AccentSource source = AccentSource::Windows;
  // 0xRRGGBB; 5030655 is 4CC2FF.
  std::uint32_t custom_color = 5030655;
  std::vector<std::uint32_t> custom_colors;

  friend bool operator==(const AccentSettings&, const AccentSettings&) = default;
};

struct GeneralSettings {
  bool enabled = true;
  bool startup_with_windows = false;
  bool start_minimized = false;
  bool hide_to_tray = false;
  bool allow_cross_session_process_control = true;
  bool check_for_updates = true;
  UpdateChannel update_channel = UpdateChannel::PreRelease;
  ThemeMode theme_mode = ThemeMode::System;
  AccentSettings accent;
  Language language = Language::English;
  bool navigation_collapsed = false;
  bool show_enabled_feature_counts_in_sidebar = true;
  bool show_feature_status_on_cards = true;
  AnimationMode animation_mode = AnimationMode::System;
  bool pause_power_plan_switching_while_plugged_in = false;
  std::uint64_t check_interval_ms = 1000;

  friend bool operator==(const GeneralSettings&, const GeneralSettings&) = default;
};

struct AdvancedSettings {
  ActionLogMode action_log_mode = ActionLogMode::Full;
  std::uint8_t execution_failure_suppression_threshold = 3;
  bool expose_all_priority_values = false;
  bool show_advanced_controls = false;

  friend bool operator==(const AdvancedSettings&, const AdvancedSettings&) = default;
};

}  // namespace quellmark
