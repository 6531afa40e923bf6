#pragma once

// The Advanced Power Plan Tuning page as the shell holds it: the target plan, the edited values
// of both sides, the preset editor, the message, and the calls the shell makes.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "power/power_plan_records.h"
#include "recovery/power_plans.h"
#include "settings/settings.h"
#include "settings/settings_store.h"
#include "toolkit/widget.h"
#include "ui/page_outcome.h"
#include "ui/widgets/field_drafts.h"

namespace quellmark {

class SettingsStore;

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

struct AdvancedPowerPlanTuningPageState {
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
bool preset_editor_has_invalid_draft(const AdvancedPowerPlanTuningPageState& page);

struct AdvancedPowerPlanTuningMessage {
  struct TargetPlanSelected {
    std::string guid;
  };
  // Side 0 is the plugged-in section, 1 the battery one.
  struct ToggleSection {
    std::uint8_t side = 0;
  };
  struct RefreshValues {};
  struct ApplyValues {};
  struct SetValue {
    bool battery = false;
    ProcessorPowerField field = ProcessorPowerField::CoreParkingMin;
    std::uint32_t value = 0;
  };
  struct ValueTextChanged {
    bool battery = false;
    ProcessorPowerField field = ProcessorPowerField::CoreParkingMin;
    std::string text;
  };
  struct SetBoostMode {
    bool battery = false;
    BoostMode mode = BoostMode::Disabled;
  };
  struct PresetPicked {
    bool battery = false;
    AdvancedPowerPlanTuningPreset preset{};
  };
  // `index` is the built-in or custom preset's place in its list; unused for a new one.
  struct OpenPresetEditor {
    PresetEditorKind kind = PresetEditorKind::New;
    std::size_t index = 0;
  };
  struct PresetNameChanged {
    std::string text;
  };
  struct PresetEditorSetValue {
    ProcessorPowerField field = ProcessorPowerField::CoreParkingMin;
    std::uint32_t value = 0;
  };
  struct PresetEditorValueTextChanged {
    ProcessorPowerField field = ProcessorPowerField::CoreParkingMin;
    std::string text;
  };
  struct PresetEditorBoostModeChanged {
    BoostMode mode = BoostMode::Disabled;
  };
  struct SavePreset {};
  struct ClosePresetEditor {};
  struct RemovePreset {
    std::size_t index = 0;
  };
  std::variant<TargetPlanSelected, ToggleSection, RefreshValues, ApplyValues, SetValue,
               ValueTextChanged, SetBoostMode, PresetPicked, OpenPresetEditor, PresetNameChanged,
               PresetEditorSetValue, PresetEditorValueTextChanged, PresetEditorBoostModeChanged,
               SavePreset, ClosePresetEditor, RemovePreset>
      value;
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

// The page's update: counts one draft edit and runs the update on the edited profile's preset
// list; the lists stay the same in both profiles.
PageOutcome update_advanced_power_plan_tuning(AdvancedPowerPlanTuningPageState& page,
                                              SettingsStore& store,
                                              std::span<const PowerPlanInfo> plans,
                                              const AdvancedPowerPlanTuningMessage& message);
void update_advanced_power_plan_tuning(AdvancedPowerPlanTuningPageState& page,
                                       std::vector<AdvancedPowerPlanTuningPreset>& presets,
                                       std::span<const PowerPlanInfo> plans,
                                       const AdvancedPowerPlanTuningMessage& message);
// On opening the page and on a new plan list while it shows.
void select_tuning_target_plan(AdvancedPowerPlanTuningPageState& page,
                               std::span<const PowerPlanInfo> plans);
void set_tuning_target_plan(AdvancedPowerPlanTuningPageState& page, std::string guid);
void load_processor_tuning_values(AdvancedPowerPlanTuningPageState& page);
// True only when the values were written and read back.
bool apply_processor_tuning(AdvancedPowerPlanTuningPageState& page);
bool preset_name_is_available(std::span<const AdvancedPowerPlanTuningPreset> presets,
                              PresetEditorKind kind, std::size_t index, std::string_view name);
std::string builtin_tuning_preset_label(std::size_t number);
// A New or EditCustom preset editor holds Save, import, export and the profile switch back; a
// built-in preset on show does not.
bool tuning_preset_editor_blocks(const AdvancedPowerPlanTuningPageState& page);

// The page's warning line, if any; `power_mode` is the index 0 (unknown) to 7.
std::optional<std::string> plan_tuning_notice(const AdvancedPowerPlanTuningPageState& page,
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
    const AdvancedPowerPlanTuningPageState& page,
    std::span<const AdvancedPowerPlanTuningPreset> presets, std::span<const PowerPlanInfo> plans,
    std::uint8_t power_mode);
// The side panel of the page.
toolkit::Element processor_power_presets_view(
    std::span<const AdvancedPowerPlanTuningPreset> presets);
std::optional<toolkit::Element> processor_power_preset_editor_view(
    const AdvancedPowerPlanTuningPageState& page,
    std::span<const AdvancedPowerPlanTuningPreset> presets);

// Containers the tests and the window flows find.
inline constexpr const char* kTuningAddPresetId = "processor_power.add_preset";
inline constexpr const char* kTuningPresetNameId = "processor_power.preset_name";
inline constexpr const char* kTuningPresetSaveId = "processor_power.save_preset";
inline constexpr const char* kTuningStatusId = "processor_power.status";

}  // namespace quellmark
