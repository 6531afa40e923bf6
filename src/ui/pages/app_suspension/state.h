#pragma once

// The App Suspension page: the feature switch, its timings, the three detection groups, and the
// suspendable apps with their wake switches and network thresholds. A listed app can be frozen or
// thawed at once; that request goes to the runtime, never into the settings.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "features/app_suspension.h"
#include "observation/running_apps.h"
#include "platform/path_resolver.h"
#include "settings/settings.h"
#include "settings/settings_store.h"
#include "toolkit/task.h"
#include "toolkit/widget.h"
#include "ui/page_outcome.h"
#include "ui/widgets/field_drafts.h"

namespace quellmark {

struct AppSuspensionPageState {
  std::string search_text;
  // Temporary thaw fallback, audio playback detection, network intent detection.
  std::array<bool, 3> expanded_groups{};
  ui::FieldDrafts drafts;
};

// Timing field 0 to 4 (the fields of TimingChanged).
const ui::DraftField& app_suspension_timing_field(std::uint8_t field);
// A rule's download or upload threshold typed in its unit; stores whole bytes.
ui::DraftField app_suspension_threshold_field(std::size_t index, bool upload,
                                              NetworkThresholdUnit unit);

struct AppSuspensionMessage {
  struct SetEnabled {
    bool on = false;
  };
  struct ToggleSection {
    std::uint8_t group = 0;
  };
  struct SearchChanged {
    std::string text;
  };
  struct AddApp {};
  struct PickExecutable {};
  // Field 0 background delay, 1 thaw interval, 2 thaw duration, 3 audio and 4 network refreeze.
  struct TimingChanged {
    std::uint8_t field = 0;
    std::string text;
  };
  struct SetTemporaryThawEnabled {
    bool on = false;
  };
  struct SetAudioWakeEnabled {
    bool on = false;
  };
  struct SetNetworkWakeEnabled {
    bool on = false;
  };
  struct SetRuleEnabled {
    std::size_t index = 0;
    bool on = false;
  };
  struct SetRuleAudioWake {
    std::size_t index = 0;
    bool on = false;
  };
  struct SetRuleNetworkWake {
    std::size_t index = 0;
    bool on = false;
  };
  struct ThresholdChanged {
    std::string text;
    std::size_t index = 0;
    bool upload = false;
  };
  struct SetThresholdUnit {
    std::size_t index = 0;
    NetworkThresholdUnit unit = NetworkThresholdUnit::Bytes;
    bool upload = false;
  };
  struct FreezeOrThaw {
    std::size_t index = 0;
  };
  struct RemoveRule {
    std::size_t index = 0;
  };
  std::variant<SetEnabled, ToggleSection, SearchChanged, AddApp, PickExecutable, TimingChanged,
               SetTemporaryThawEnabled, SetAudioWakeEnabled, SetNetworkWakeEnabled, SetRuleEnabled,
               SetRuleAudioWake, SetRuleNetworkWake, ThresholdChanged, SetThresholdUnit,
               FreezeOrThaw, RemoveRule>
      value;

};

// A manual freeze or thaw the page asks the runner for.
struct AppSuspensionRequest {
  std::string executable_path;
  bool freeze = true;
};

// What the page reads of the runtime's App Suspension block.
struct AppSuspensionIndicators {
  std::span<const std::string> waiting_apps;
  std::span<const std::string> frozen_apps;
  std::span<const std::string> thawed_apps;
  std::span<const std::string> network_wake_apps;
  std::span<const std::string> audio_wake_apps;
  std::span<const std::string> running_rule_apps;
  // Running processes of these the gate refused, with its reason.
  std::span<const RefusedExecutable> refused_apps;
  // The pass runs: neither automation nor the feature is off.
  bool active = false;
  // The shared suspension state could not be read.
  bool state_unavailable = false;
  std::optional<std::string> notice;
};
AppSuspensionIndicators app_suspension_indicators(const AppSuspensionStatus& status);

// A rate typed in `unit` as whole bytes, rounded up; 0 for what is not a positive finite number,
// the largest count for what does not fit.
std::uint64_t rate_to_integer(NetworkThresholdUnit unit, double value);
// A byte count in the unit, as the shortest decimal that reads back the same.
std::string threshold_text(std::uint64_t bytes, NetworkThresholdUnit unit);
// "B", "KB", "MB", "GB", "b", "kb", "mb", "gb".
std::string_view network_threshold_unit_symbol(NetworkThresholdUnit unit);

// Edits `section`; a request only for FreezeOrThaw, and PickExecutable changes nothing here.
std::optional<AppSuspensionRequest> update_app_suspension(
    AppSuspensionPageState& page, AppSuspensionSettings& section, const AppSuspensionStatus& status,
    std::span<const std::string> non_interactive_app_paths, const AppSuspensionMessage& message,
    platform::PathResolver& paths);
// The page's update: Browse asks for the file picker, the rest edits the edited profile, and a
// rule's Freeze or Thaw asks the runner, whose reply shows in the status line.
PageOutcome update_app_suspension(AppSuspensionPageState& page, SettingsStore& store,
                                  const AppSuspensionStatus& status,
                                  std::span<const std::string> non_interactive_app_paths,
                                  const AppSuspensionMessage& message,
                                  platform::PathResolver& paths);

// The indicator key of a rule: "app_suspension.indicator." and the state word, or the gate's
// reason in place of "running" when it refused the rule's running process.
std::string app_suspension_indicator_key(platform::PathResolver& paths,
                                         const AppSuspensionRule& rule,
                                         const AppSuspensionIndicators& indicators,
                                         std::span<const std::string> non_interactive_app_paths);
// Whether the rule's Freeze or Thaw button acts; it acts exactly when the update would ask.
bool app_suspension_request_allowed(platform::PathResolver& paths, const AppSuspensionRule& rule,
                                    const AppSuspensionIndicators& indicators,
                                    std::span<const std::string> non_interactive_app_paths);

toolkit::Element app_suspension_page_view(const AppSuspensionPageState& page,
                                          const AppSuspensionSettings& section,
                                          const AppSuspensionStatus& status,
                                          std::span<const std::string> non_interactive_app_paths,
                                          std::span<const RunningApp> running_apps,
                                          platform::PathResolver& paths);

inline constexpr const char* kAppSuspensionSearchId = "app_suspension.search";
inline constexpr const char* kAppSuspensionAddId = "app_suspension.add";
// The background delay's number field.
inline constexpr const char* kAppSuspensionDelayId = "app_suspension.delay";
// The Freeze or Thaw button of the rule row at this index.
std::string app_suspension_freeze_id(std::size_t index);
// A detection group's section: 0 temporary thaw fallback, 1 audio, 2 network.
std::string app_suspension_section_id(std::uint8_t group);

}  // namespace quellmark
