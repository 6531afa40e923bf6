// The CPU allocation pages' edits: the two sections' switches and rules, the presets both share,
// and each page's own search, remembered choices and preset editor.

#include <algorithm>

#include "core/text.h"
#include "core/windows_path.h"
#include "observation/rule_candidates.h"
#include "observation/settings_candidates.h"
#include "ui/pages/cpu_allocation/state.h"
#include "ui/widgets/core_choices.h"

namespace quellmark {

namespace {

using Message = CpuAllocationMessage;

std::uint64_t& mask_of(CpuAllocationRule& rule, std::uint8_t tier) {
  if (tier == 0) return rule.focus_core_mask;
  if (tier == 1) return rule.visible_window_core_mask;
  return rule.background_core_mask;
}

void save_preset(CpuAllocationPageState& page, std::vector<CpuAllocationPreset>& presets) {
  const std::string name(trim_unicode_white_space(page.preset_name_input));
  if (page.preset_dialog_read_only || page.preset_core_mask == 0) return;
  if (!cpu_allocation_preset_name_valid(presets, name, page.editing_preset)) return;
  if (page.editing_preset) {
    if (*page.editing_preset < presets.size())
      presets[*page.editing_preset] = CpuAllocationPreset{name, page.preset_core_mask};
  } else {
    presets.push_back(CpuAllocationPreset{name, page.preset_core_mask});
  }
  page.preset_dialog_open = false;
}

void apply(CpuAllocationPageState& page, Settings& edited, bool hard, std::uint64_t all,
           const Message& message, platform::PathResolver& paths) {
  CpuAllocationSettings& section = hard ? edited.processor_affinity_hard : edited.cpu_sets_soft;
  std::vector<CpuAllocationPreset>& presets = edited.cpu_allocation_presets;
  std::visit(
      [&](const auto& m) {
        using M = std::decay_t<decltype(m)>;
        if constexpr (std::is_same_v<M, Message::SetEnabled>) {
          section.enabled = m.on;
        } else if constexpr (std::is_same_v<M, Message::ShowPresets>) {
          page.show_presets = m.on;
        } else if constexpr (std::is_same_v<M, Message::ExecutablePathChanged>) {
          page.executable_path_input = m.text;
        } else if constexpr (std::is_same_v<M, Message::AddRule>) {
          if (!can_add_cpu_allocation_rule(paths, page.executable_path_input, edited)) return;
          section.rules.push_back(CpuAllocationRule{
              true, normalize_process_path(page.executable_path_input), all, all, all});
          page.executable_path_input.clear();
        } else if constexpr (std::is_same_v<M, Message::SetRuleEnabled>) {
          if (m.index < section.rules.size()) section.rules[m.index].enabled = m.on;
        } else if constexpr (std::is_same_v<M, Message::SelectRuleCores>) {
          if (m.index >= section.rules.size() || m.tier > 2) return;
          CpuAllocationRule& rule = section.rules[m.index];
          mask_of(rule, m.tier) = m.mask & all;
          // The mask as picked: a choice naming processors the machine lacks stays told apart.
          page.rule_core_choices[{rule.executable_path, m.tier}] = {m.label, m.mask};
        } else if constexpr (std::is_same_v<M, Message::RemoveRule>) {
          if (m.index >= section.rules.size()) return;
          const std::string path = section.rules[m.index].executable_path;
          section.rules.erase(section.rules.begin() + static_cast<std::ptrdiff_t>(m.index));
          std::erase_if(page.rule_core_choices,
                        [&](const auto& entry) { return entry.first.first == path; });
        } else if constexpr (std::is_same_v<M, Message::NewPreset>) {
          page.preset_dialog_open = true;
          page.preset_dialog_read_only = false;
          page.show_presets = true;
          page.editing_preset.reset();
          page.preset_name_input.clear();
          page.preset_core_mask = all;
        } else if constexpr (std::is_same_v<M, Message::ViewCorePreset>) {
          page.preset_dialog_open = true;
          page.preset_dialog_read_only = true;
          page.preset_name_input = m.label;
          page.preset_core_mask = all & m.mask;
        } else if constexpr (std::is_same_v<M, Message::EditPreset>) {
          page.preset_dialog_read_only = false;
          if (m.index >= presets.size()) return;
          page.preset_dialog_open = true;
          page.show_presets = true;
          page.editing_preset = m.index;
          page.preset_name_input = presets[m.index].name;
          page.preset_core_mask = all & presets[m.index].core_mask;
        } else if constexpr (std::is_same_v<M, Message::PresetNameChanged>) {
          if (!page.preset_dialog_read_only) page.preset_name_input = m.text;
        } else if constexpr (std::is_same_v<M, Message::PresetCoresChanged>) {
          if (!page.preset_dialog_read_only) page.preset_core_mask = all & m.mask;
        } else if constexpr (std::is_same_v<M, Message::SavePreset>) {
          save_preset(page, presets);
        } else if constexpr (std::is_same_v<M, Message::RemovePreset>) {
          if (m.index >= presets.size()) return;
          // Rules keep the masks they took from it.
          presets.erase(presets.begin() + static_cast<std::ptrdiff_t>(m.index));
          page.preset_dialog_open = false;
        } else if constexpr (std::is_same_v<M, Message::ClosePresetDialog>) {
          page.preset_dialog_open = false;
        }
      },
      message.value);
}

}  // namespace

bool cpu_allocation_preset_name_valid(const std::vector<CpuAllocationPreset>& presets,
                                      std::string_view name, std::optional<std::size_t> editing) {
  name = trim_unicode_white_space(name);
  if (name.empty()) return false;
  for (std::size_t i = 0; i < presets.size(); ++i) {
    if (editing && *editing == i) continue;
    if (ascii_iequals(trim_unicode_white_space(presets[i].name), name)) return false;
  }
  return true;
}

std::vector<LogicalProcessor> cpu_allocation_processors(platform::SystemInfo* system) {
  if (system == nullptr) return {LogicalProcessor{0, 0, 0, CoreKind::Uniform}};
  return list_logical_processors(*system);
}

PageOutcome update_cpu_allocation(SettingsStore& store, const CpuAllocationMessage& message,
                                  bool hard, CpuAllocationPageState& soft_page,
                                  CpuAllocationPageState& hard_page,
                                  std::span<const LogicalProcessor> processors,
                                  platform::PathResolver& paths) {
  if (std::holds_alternative<CpuAllocationMessage::RelaunchAsAdmin>(message.value))
    return PageOutcome::ask(shell_request::RelaunchAsAdministrator{});
  if (std::holds_alternative<CpuAllocationMessage::PickExecutable>(message.value)) {
    return PageOutcome::ask(
        shell_request::PickExecutable{hard ? Page::ProcessorAffinityHard : Page::CpuSetsSoft});
  }
  const std::uint64_t all = ui::all_processors_mask(processors);
  CpuAllocationPageState& page = hard ? hard_page : soft_page;
  // Every message counts as an edit of the edited profile, page-only ones too; the store keeps
  // the preset list one for both profiles.
  store.edit_profile([&](Settings& edited) { apply(page, edited, hard, all, message, paths); });
  return PageOutcome::none();
}

}  // namespace quellmark
