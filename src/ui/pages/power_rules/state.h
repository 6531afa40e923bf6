#pragma once

// The power plan pages' states and messages as the shell routes them, and the page functions the
// shell calls: By Time and By CPU Load with their rule editor, By Foreground and By Running App,
// Advanced Power Plan Tuning with its presets, and By Activity's drafts. The pages themselves live
// under src/ui/pages/.

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "observation/running_apps.h"
#include "platform/path_resolver.h"
#include "power/power_plan_records.h"
#include "recovery/power_plans.h"
#include "settings/settings.h"
#include "toolkit/widget.h"
#include "ui/widgets/field_drafts.h"

namespace quellmark {

class SettingsStore;

// --- By CPU Load (page 8) and By Time (page 26)

enum class PowerRuleDraftField : std::uint8_t {
  StartTime = 0,
  EndTime = 1,
  Threshold = 2,
  UpperThreshold = 3,
  Duration = 4,
};

struct PowerRulesPageState {
  // One key per rule of the page's list, so a row's widget state stays with its rule.
  std::vector<std::uint64_t> row_keys;
  // The editor's working copy of the whole edited settings; present while the editor is open.
  std::optional<Settings> editor;
  std::uint64_t next_row_key = 0;
  // Texts typed into the rule editor, valid or not, under the rule's row key
  // (power_rule_draft_field).
  ui::FieldDrafts drafts;
  std::size_t editing_index = 0;
  // Save appends the edited rule instead of replacing the one at `editing_index`.
  bool editing_new_rule = false;
};

struct PowerRulesMessage {
  enum class Kind : std::uint8_t {
    SetEnabled = 0,
    AddRule = 1,
    SetRuleEnabled = 2,
    RuleNameChanged = 3,
    SelectPowerPlan = 4,
    RemoveRule = 5,
    EditRule = 6,
    SaveRule = 7,
    CancelRule = 8,
    SetDay = 9,
    StartTimeChanged = 10,
    EndTimeChanged = 11,
    SelectComparison = 12,
    ThresholdChanged = 13,
    UpperThresholdChanged = 14,
    DurationChanged = 15,
    SetElseEnabled = 16,
    SelectElsePowerPlan = 17,
  };
  Kind kind = Kind::AddRule;
  std::size_t index = 0;
  bool value = false;
  std::string text{};
  std::optional<std::string> guid{};
  Weekday day = Weekday::Mon;
  CpuLoadComparison comparison = CpuLoadComparison::AtOrAbove;
};

// Applies one message to the page (`by_cpu_load` picks By CPU Load, else By Time) and the edited
// profile's settings; the editor's messages work on its copy until SaveRule.
void update_power_rules(PowerRulesPageState& page, bool by_cpu_load, Settings& settings,
                        std::span<const PowerPlanInfo> plans, const PowerRulesMessage& message);
// Every message but EditRule, SaveRule and CancelRule, applied to `settings` (the working copy
// or the edited profile).
void apply_power_rule_edit(PowerRulesPageState& page, bool by_cpu_load, Settings& settings,
                           std::span<const PowerPlanInfo> plans, const PowerRulesMessage& message);
bool power_rule_draft_is_valid(PowerRuleDraftField field, std::string_view text);
// A typed field of the rule under `row_key`: a percentage up to 100, a duration up to a day in
// seconds, or a time of day "HH:MM" (read as its seconds after midnight).
ui::DraftField power_rule_draft_field(std::uint64_t row_key, PowerRuleDraftField field);
bool power_rule_drafts_are_valid(const PowerRulesPageState& page);

// The translation key of a rule's status badge: "common.inactive", "common.unknown",
// "common.error", "common.applied" or "common.waiting".
std::string_view power_rule_status_label(bool live, bool well_formed, bool current,
                                         std::uint8_t source,
                                         const std::optional<std::string>& first_plan,
                                         const std::optional<std::string>& second_plan,
                                         const PowerPlanStatus& status);

toolkit::Element power_rules_page_view(const PowerRulesPageState& page, bool by_cpu_load,
                                       const Settings& settings, const PowerPlanStatus& status);
// The editor's card; none while the editor is closed or its rule is gone.
std::optional<toolkit::Element> power_rule_editor_view(const PowerRulesPageState& page,
                                                       bool by_cpu_load,
                                                       std::span<const PowerPlanInfo> plans);

// Containers of the editor that tests and the window flows find: "power_rules.editor." and the
// field's name ("name", "threshold", "upper_threshold", "duration", "start", "end", "save",
// "cancel").
std::string power_rule_editor_id(std::string_view part);
// A rule row's container, by position.
std::string power_rule_row_id(std::size_t index);

// --- By Running App (page 19) and By Foreground (page 25)

struct AppPowerRulesPage {
  // The running-app search and the path that Add turns into a rule.
  std::string search;
};

struct AppPowerRulesMessage {
  enum class Kind : std::uint8_t {
    SetEnabled = 0,
    SearchChanged = 1,
    PickExecutable = 2,
    AddRule = 3,
    SetRuleEnabled = 4,
    SetRulePowerPlan = 5,
    RemoveRule = 6,
  };
  Kind kind = Kind::SetEnabled;
  std::string text{};
  std::size_t index = 0;
  bool value = false;
  std::optional<std::string> guid{};
};

// The page's search field and Add button, for finding them on screen.
inline constexpr const char* kAppPowerRulesSearchId = "app_power_rules.search";
inline constexpr const char* kAppPowerRulesAddId = "app_power_rules.add";

void update_process_power_plans(AppPowerRulesPage& page, bool by_running_app, Settings& settings,
                                std::span<const PowerPlanInfo> plans,
                                const AppPowerRulesMessage& message, platform::PathResolver& paths);
// Reads its arguments for as long as the element lives; `paths` answers the path comparisons
// (the application's caching resolver).
toolkit::Element process_power_plans_page_view(const AppPowerRulesPage& page, bool by_running_app,
                                               const Settings& settings,
                                               const PowerPlanStatus& status,
                                               std::span<const PowerPlanInfo> plans,
                                               std::span<const RunningApp> running_apps,
                                               platform::PathResolver& paths);

// --- Advanced Power Plan Tuning (page 9)

enum class PresetEditorKind : std::uint8_t { New = 0, EditCustom = 1, ViewBuiltIn = 2 };

enum class ProcessorPowerField : std::uint8_t {
  CoreParkingMin = 0,
  PerformanceMin = 1,
  PerformanceMax = 2,
  BoostPolicy = 3,
};

// The value a field names, read through a const copy or edited through a working one.
template <class Values>
auto& processor_power_field(Values& values, ProcessorPowerField field) {
  switch (field) {
    case ProcessorPowerField::PerformanceMin:
      return values.performance_min;
    case ProcessorPowerField::PerformanceMax:
      return values.performance_max;
    case ProcessorPowerField::BoostPolicy:
      return values.boost_policy;
    case ProcessorPowerField::CoreParkingMin:
      break;
  }
  return values.core_parking_min;
}

// The preset editor's working copy.
struct ProcessorPresetEditor {
  PresetEditorKind kind = PresetEditorKind::New;
  // The custom preset's position for EditCustom, the built-in number for ViewBuiltIn.
  std::size_t index = 0;
  std::string name;
  ProcessorPowerValues values;
};

struct PlanTuningState {
  std::optional<ProcessorPresetEditor> preset_editor;
  std::string status;
  std::optional<std::string> target_plan;
  // The presets last picked on each side, as picked.
  std::optional<AdvancedPowerPlanTuningPreset> ac_preset;
  std::optional<AdvancedPowerPlanTuningPreset> battery_preset;
  // The edited values; none until a read of the target plan succeeds.
  std::optional<ProcessorPowerPair> values;
  std::shared_ptr<PowerPlanBackend> backend;
  std::array<bool, 2> expanded{};  // A/C, battery
  bool has_pending_edits = false;
  std::optional<std::uint8_t> personality;
  // The typed percentages of both sides and of the preset editor.
  ui::FieldDrafts drafts;
};

// A percentage field: of a side (`editor` false) or of the preset editor.
ui::DraftField processor_power_draft_field(bool editor, bool battery, ProcessorPowerField field);
// The preset editor's Save waits while one of its values is typed out of range.
bool preset_editor_has_invalid_draft(const PlanTuningState& page);

struct PlanTuningMessage {
  enum class Kind : std::uint8_t {
    TargetPlanSelected = 0,
    ToggleSection = 1,
    RefreshValues = 2,
    ApplyValues = 3,
    SetValue = 4,
    ValueTextChanged = 5,
    SetBoostMode = 6,
    PresetPicked = 7,
    OpenPresetEditor = 8,
    PresetNameChanged = 9,
    PresetEditorSetValue = 10,
    PresetEditorValueTextChanged = 11,
    PresetEditorBoostModeChanged = 12,
    SavePreset = 13,
    ClosePresetEditor = 14,
    RemovePreset = 15,
  };
  Kind kind = Kind::RefreshValues;
  std::string text{};  // a GUID, a typed value or a preset name
  std::uint8_t side = 0;
  std::uint32_t value = 0;
  ProcessorPowerField field = ProcessorPowerField::CoreParkingMin;
  bool battery = false;
  BoostMode mode = BoostMode::Disabled;
  AdvancedPowerPlanTuningPreset preset{};
  PresetEditorKind editor_kind = PresetEditorKind::New;
  std::size_t index = 0;
};

struct BuiltinTuningPreset {
  std::string_view label_key;
  ProcessorPowerValues values;
};
inline constexpr std::array<BuiltinTuningPreset, 3> BUILTIN_TUNING_PRESETS = {{
    {"processor_power.performance", {100, 100, 100, 100, BoostMode::Aggressive}},
    {"processor_power.balanced", {50, 5, 100, 60, BoostMode::Enabled}},
    {"processor_power.saver", {0, 5, 60, 0, BoostMode::Disabled}},
}};

// Counts one draft edit and runs the update on the edited profile's preset list; the lists stay
// the same in both profiles.
void apply_plan_tuning_message(SettingsStore& store, const PlanTuningMessage& message,
                               PlanTuningState& page, std::span<const PowerPlanInfo> plans);
void update_advanced_power_plan_tuning(PlanTuningState& page,
                                       std::vector<AdvancedPowerPlanTuningPreset>& presets,
                                       std::span<const PowerPlanInfo> plans,
                                       const PlanTuningMessage& message);
// On opening the page and on a new plan list while it shows.
void select_tuning_target_plan(PlanTuningState& page, std::span<const PowerPlanInfo> plans);
void set_tuning_target_plan(PlanTuningState& page, std::string guid);
void load_processor_tuning_values(PlanTuningState& page);
// True only when the values were written and read back.
bool apply_processor_tuning(PlanTuningState& page);
bool preset_name_is_available(std::span<const AdvancedPowerPlanTuningPreset> presets,
                              PresetEditorKind kind, std::size_t index, std::string_view name);
std::string builtin_tuning_preset_label(std::size_t number);
// A New or EditCustom preset editor holds Save, import, export and the profile switch back; a
// built-in preset on show does not.
bool tuning_preset_editor_blocks(const PlanTuningState& page);

// The page's warning line, if any; `power_mode` is the index 0 (unknown) to 7.
std::optional<std::string> plan_tuning_notice(const PlanTuningState& page,
                                              std::span<const PowerPlanInfo> plans,
                                              std::uint8_t power_mode);
// What a side's preset picker shows: an entry of `options`, or none for "Custom".
std::optional<AdvancedPowerPlanTuningPreset> matching_tuning_preset(
    std::span<const AdvancedPowerPlanTuningPreset> options,
    const std::optional<AdvancedPowerPlanTuningPreset>& picked, const ProcessorPowerValues& values);
// The built-in presets, then the custom ones with their values clamped.
std::vector<AdvancedPowerPlanTuningPreset> tuning_preset_options(
    std::span<const AdvancedPowerPlanTuningPreset> presets);

toolkit::Element advanced_power_plan_tuning_page_view(
    const PlanTuningState& page, std::span<const AdvancedPowerPlanTuningPreset> presets,
    std::span<const PowerPlanInfo> plans, std::uint8_t power_mode);
// The side panel of the page.
toolkit::Element processor_power_presets_view(
    std::span<const AdvancedPowerPlanTuningPreset> presets);
std::optional<toolkit::Element> processor_power_preset_editor_view(
    const PlanTuningState& page, std::span<const AdvancedPowerPlanTuningPreset> presets);

// Containers the tests and the window flows find.
inline constexpr const char* kTuningAddPresetId = "processor_power.add_preset";
inline constexpr const char* kTuningPresetNameId = "processor_power.preset_name";
inline constexpr const char* kTuningPresetSaveId = "processor_power.save_preset";
inline constexpr const char* kTuningStatusId = "processor_power.status";

// --- By Activity (page 7)

struct ByActivityMessage {
  enum class Kind : std::uint8_t {
    SetEnabled = 0,
    SetKeyboardInput = 1,
    SetMouseInput = 2,
    SetControllerInput = 3,
    IdleTimeoutChanged = 4,
    CheckIntervalChanged = 5,
    IdlePlanSelected = 6,
    ActivePlanSelected = 7,
  };
  Kind kind = Kind::SetEnabled;
  bool value = false;
  std::string text;
  std::optional<std::string> plan_guid;
};

// The By Activity page's two number fields as typed.
using ByActivityTimingDrafts = ui::FieldDrafts;
// The idle timeout in seconds (1..3600) or the check interval in milliseconds (250..60000).
const ui::DraftField& by_activity_timing_field(bool check_interval);

bool by_activity_timing_is_valid(const ByActivityTimingDrafts& drafts);

}  // namespace quellmark
