#pragma once

// The two CPU allocation pages, CPU Sets (Soft) and Processor Affinity (Hard): one view and one
// update over either section, the custom CPU presets both share, and the preset editor with its
// processor tiles. Every mask written is limited to the processors the machine has.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "observation/processor_topology.h"
#include "observation/running_apps.h"
#include "platform/path_resolver.h"
#include "settings/settings.h"
#include "settings/settings_store.h"
#include "toolkit/widget.h"
#include "ui/page_outcome.h"

namespace quellmark {

struct CpuAllocationPageState {
  // The custom preset open in the editor; none while a new one is made.
  std::optional<std::size_t> editing_preset;
  std::string executable_path_input;
  std::string preset_name_input;
  // (rule path, tier) -> (label, mask) of the choice last picked in that tier's drop-down, the
  // mask as picked: among choices of equal masks the picked one stays shown.
  std::map<std::pair<std::string, std::uint8_t>, std::pair<std::string, std::uint64_t>>
      rule_core_choices;
  std::uint64_t preset_core_mask = 0;
  bool preset_dialog_open = false;
  // The editor shows a built-in choice: nothing in it can change.
  bool preset_dialog_read_only = false;
  // The side panel shows the Presets tab.
  bool show_presets = false;

  // Counts as an open editor for Save, import, export and the profile switch.
  bool editing() const { return preset_dialog_open && !preset_dialog_read_only; }
};

// Tiers: 0 focus, 1 visible window, 2 background.
struct CpuAllocationMessage {
  struct SetEnabled {
    bool on = false;
  };
  struct ShowPresets {
    bool on = false;
  };
  struct RelaunchAsAdmin {};
  struct ExecutablePathChanged {
    std::string text;
  };
  struct PickExecutable {};
  struct AddRule {};
  struct SetRuleEnabled {
    std::size_t index = 0;
    bool on = false;
  };
  struct SelectRuleCores {
    std::string label;
    std::uint64_t mask = 0;
    std::size_t index = 0;
    std::uint8_t tier = 0;
  };
  struct RemoveRule {
    std::size_t index = 0;
  };
  struct NewPreset {};
  struct ViewCorePreset {
    std::string label;
    std::uint64_t mask = 0;
  };
  struct EditPreset {
    std::size_t index = 0;
  };
  struct PresetNameChanged {
    std::string text;
  };
  struct PresetCoresChanged {
    std::uint64_t mask = 0;
  };
  struct SavePreset {};
  struct RemovePreset {
    std::size_t index = 0;
  };
  struct ClosePresetDialog {};
  std::variant<SetEnabled, ShowPresets, RelaunchAsAdmin, ExecutablePathChanged, PickExecutable,
               AddRule, SetRuleEnabled, SelectRuleCores, RemoveRule, NewPreset, ViewCorePreset,
               EditPreset, PresetNameChanged, PresetCoresChanged, SavePreset, RemovePreset,
               ClosePresetDialog>
      value;

};

// The machine's logical processors as the pages offer them, read when a page opens: the
// topology, or processors 0 to n - 1 for the reported count (1 to 64) when it cannot be read.
std::vector<LogicalProcessor> cpu_allocation_processors(platform::SystemInfo* system);

// A preset name Save takes: not blank once trimmed, and no other preset (the one at `editing`
// aside) has it, both trimmed and ASCII case ignored.
bool cpu_allocation_preset_name_valid(const std::vector<CpuAllocationPreset>& presets,
                                      std::string_view name, std::optional<std::size_t> editing);

// Counts one edit of the edited profile for every message but RelaunchAsAdmin and
// PickExecutable, which ask the shell. `hard` picks the section and the page state.
PageOutcome update_cpu_allocation(SettingsStore& store, const CpuAllocationMessage& message,
                                  bool hard, CpuAllocationPageState& soft_page,
                                  CpuAllocationPageState& hard_page,
                                  std::span<const LogicalProcessor> processors,
                                  platform::PathResolver& paths);

// The page of the section `hard` names, from the settings on show.
toolkit::Element cpu_allocation_page_view(const CpuAllocationPageState& page,
                                          const Settings& settings, bool hard,
                                          std::span<const RunningApp> running_apps,
                                          std::span<const LogicalProcessor> processors,
                                          platform::PathResolver& paths);

// The side panel: the Status tab shows `status`, the Presets tab the core choices and the custom
// presets of the settings on show.
toolkit::Element cpu_allocation_presets_view(bool show_presets, const Settings& settings,
                                             std::optional<toolkit::Element> status,
                                             std::span<const LogicalProcessor> processors);

// The preset editor's card while it is open.
std::optional<toolkit::Element> cpu_allocation_preset_editor_view(
    const CpuAllocationPageState& page, const std::vector<CpuAllocationPreset>& presets,
    std::span<const LogicalProcessor> processors);

inline constexpr const char* kCpuAllocationSearchId = "cpu_allocation.search";
inline constexpr const char* kCpuAllocationAddId = "cpu_allocation.add";
inline constexpr const char* kCpuAllocationAddPresetId = "cpu_allocation.add_preset";
inline constexpr const char* kCpuAllocationPresetNameId = "cpu_allocation.preset_name";
inline constexpr const char* kCpuAllocationPresetSaveId = "cpu_allocation.preset_save";
inline constexpr const char* kCpuAllocationPresetsTabId = "cpu_allocation.presets_tab";
// The tile of a logical processor in the preset editor.
std::string cpu_allocation_tile_id(std::uint64_t index);

}  // namespace quellmark
