#pragma once

// The Adaptive Engine page's state and message as the shell holds and routes them, and the
// page's update and views, which live with the page under src/ui/pages/adaptive_engine/.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "observation/processor_topology.h"
#include "observation/running_apps.h"
#include "platform/path_resolver.h"
#include "settings/settings.h"
#include "settings/settings_store.h"
#include "toolkit/widget.h"
#include "ui/page_outcome.h"
#include "ui/widgets/field_drafts.h"

namespace quellmark {

// The setters a control's message carries: plain functions of the settings and one value, so a
// message is a plain value the toolkit may copy and queue.
using FlagSetter = void (*)(Settings&, bool);
using OptionSetter = void (*)(Settings&, std::uint64_t);
using NumberSetter = std::variant<void (*)(Settings&, std::uint8_t),
                                  void (*)(Settings&, std::uint32_t),
                                  void (*)(Settings&, std::uint64_t)>;

using NumberGetter = std::uint64_t (*)(const Settings&);

// A numeric row: its setter, the key path of its setting (which also keys its typed text), the
// key of its label, the inclusive range it accepts, and what the setting holds now.
struct NumberField {
  NumberSetter setter;
  std::string_view key;
  std::string_view label_key;
  std::uint64_t min = 0;
  std::uint64_t max = 0;
  NumberGetter stored = nullptr;
};

// The typed field of a numeric row, keyed by its setting's key path and ".field" (the id of its
// input; the row has the key path itself).
ui::DraftField number_draft_field(const NumberField& field);

struct AdaptiveEngineMessage {
  // SetFlag, NumberEdited, SelectOption and the two processor masks change a setting: of the
  // edited profile, or of the preset editor's copy while it is open (and nothing while it shows
  // a built-in preset).
  struct SetFlag {
    FlagSetter setter = nullptr;
    bool on = false;
  };
  // 0 the side panel shows the status, 1 the presets.
  struct SetSidePanelView {
    std::uint64_t view = 0;
  };
  struct SelectTab {
    std::uint64_t tab = 0;
  };
  struct ToggleCpuSection {
    std::uint64_t section = 0;
  };
  struct TogglePrioritySection {
    std::uint64_t section = 0;
  };
  struct RelaunchAsAdministrator {};
  struct NumberEdited {
    NumberField field;
    std::string text;
  };
  struct SelectOption {
    OptionSetter setter = nullptr;
    std::uint64_t option = 0;
  };
  struct SetSpecificProcessors {
    std::uint64_t mask = 0;
  };
  struct SetZoneProcessors {
    std::uint64_t mask = 0;
  };
  // 0 to 3, as BuiltinAdaptivePreset numbers them.
  struct ApplyBuiltinPreset {
    std::uint64_t preset = 0;
  };
  struct ViewBuiltinPreset {
    std::uint64_t preset = 0;
  };
  struct ApplyCustomPreset {
    std::uint64_t index = 0;
  };
  struct EditCustomPreset {
    std::uint64_t index = 0;
  };
  struct AddPreset {};
  struct PresetNameChanged {
    std::string text;
  };
  struct SavePreset {};
  struct DeletePreset {
    std::uint64_t index = 0;
  };
  struct ClosePresetEditor {};
  struct UseCurrentSettings {};
  struct CustomRulePathChanged {
    std::string text;
  };
  struct PickExecutable {};
  struct AddCustomRule {};
  struct RemoveCustomRule {
    std::uint64_t index = 0;
  };
  struct SetCustomRuleEnabled {
    std::uint64_t index = 0;
    bool on = false;
  };
  std::variant<SetFlag, SetSidePanelView, SelectTab, ToggleCpuSection, TogglePrioritySection,
               RelaunchAsAdministrator, NumberEdited, SelectOption, SetSpecificProcessors,
               SetZoneProcessors, ApplyBuiltinPreset, ViewBuiltinPreset, ApplyCustomPreset,
               EditCustomPreset, AddPreset, PresetNameChanged, SavePreset, DeletePreset,
               ClosePresetEditor, UseCurrentSettings, CustomRulePathChanged, PickExecutable,
               AddCustomRule, RemoveCustomRule, SetCustomRuleEnabled>
      value;
};

// An option of the preset selector: 0 to 3 the built-in presets, 4 + j custom preset j.
struct PresetChoice {
  std::string label;
  std::uint64_t value = 0;
  friend bool operator==(const PresetChoice&, const PresetChoice&) = default;
};

// What the recognised preset was worked out from: the store's copies and the edited profile.
struct PresetRecognitionKey {
  std::uint64_t persisted_revision = 0;
  std::uint64_t draft_edit_count = 0;
  PowerProfile profile = PowerProfile::PluggedIn;
  friend bool operator==(const PresetRecognitionKey&, const PresetRecognitionKey&) = default;
};

// The context of the tab and section flags: the page, or the preset editor.
inline constexpr std::size_t kPageContext = 0;
inline constexpr std::size_t kEditorContext = 1;

struct AdaptiveEnginePageState {
  // The preset the open editor writes on Save: none for a new one.
  std::optional<std::uint64_t> editor_target;
  std::string editor_name;
  std::string custom_rule_path;
  std::string editor_error;
  // The preset the user applied last; kept when the page state is reset.
  std::optional<PresetChoice> selected_preset;
  // The preset editor's own copy of the settings; present exactly while the editor is open.
  std::optional<Settings> editor_settings;
  // The texts typed into numeric fields, valid or not; ordered by field key, so the field the
  // notice names does not change from run to run.
  ui::FieldDrafts number_drafts;
  std::array<std::array<bool, 3>, 2> cpu_sections_expanded{};
  std::array<std::array<bool, 7>, 2> priority_sections_expanded{};
  std::array<std::uint8_t, 2> selected_tab{};
  bool editor_read_only = false;
  // 0 the side panel shows the status, 1 the presets.
  std::uint8_t side_panel_mode = 0;

  // Worked out by the shell after each message while the page is shown, so views only read it:
  // the preset option the selector shows, and what it was worked out from.
  std::optional<PresetChoice> recognised_preset;
  std::optional<PresetRecognitionKey> recognised_at;
  // The machine's logical processors, read after every message while a processor picker is
  // built; empty while none is.
  std::vector<LogicalProcessor> processors;

  bool editor_open() const { return editor_settings.has_value(); }
};

// Applies one message to the edited profile of the store, or to the open editor's copy; the
// relaunch as administrator and Browse ask the shell.
PageOutcome update_adaptive_engine(AdaptiveEnginePageState& page, SettingsStore& store,
                                   const AdaptiveEngineMessage& message,
                                   platform::PathResolver& paths);

// After every message while the page is shown: the recognised preset when what it depends on
// moved, and the processor list whenever a picker is built. `system` may be absent; the list is
// then one processor.
void refresh_adaptive_engine_page(AdaptiveEnginePageState& page, const SettingsStore& store,
                                  platform::SystemInfo* system);

// The page: header, tabs and the selected tab over `settings` (the edited profile), or in editor
// mode the tabs over the editor's copy. Its controls send AdaptiveEngineMessage.
toolkit::Element adaptive_engine_page_view(const AdaptiveEnginePageState& page,
                                           const Settings& settings, bool editor_mode,
                                           std::span<const RunningApp> running_apps,
                                           platform::PathResolver& paths);

// The preset editor's card, drawn by the frame as a modal while the editor is open.
toolkit::Element adaptive_engine_preset_editor_view(const AdaptiveEnginePageState& page,
                                                    const Settings& settings,
                                                    std::span<const RunningApp> running_apps,
                                                    platform::PathResolver& paths);

// The page's side panel: the status/presets switch over the status panel the shell built (whose
// relaunch sends RelaunchAsAdministrator) or the preset lists of `settings`.
toolkit::Element adaptive_engine_side_panel_view(const AdaptiveEnginePageState& page,
                                                 const Settings& settings,
                                                 std::optional<toolkit::Element> status);

}  // namespace quellmark
