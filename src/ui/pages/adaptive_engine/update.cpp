// The Adaptive Engine page's update: every message counts as one edit of the edited profile;
// setting messages go to the preset editor's copy while it is open (and nowhere while it shows a
// built-in preset), everything else to the edited profile.

#include <algorithm>
#include <utility>
#include <variant>

#include "adaptive/adaptive_presets.h"
#include "core/overloaded.h"
#include "core/text.h"
#include "core/windows_path.h"
#include "observation/processor_topology.h"
#include "settings/settings_compare.h"
#include "settings/validation.h"
#include "ui/pages/adaptive_engine/model.h"
#include "ui/strings/strings.h"
#include "ui/widgets/field_drafts.h"

namespace quellmark {

namespace {

using M = AdaptiveEngineMessage;

void clear_drafts(AdaptiveEnginePageState& page) {
  page.editor_error.clear();
  page.number_drafts.clear();
}

void close_editor(AdaptiveEnginePageState& page) {
  page.editor_settings.reset();
  clear_drafts(page);
}

void open_editor(AdaptiveEnginePageState& page, Settings copy, std::string name, bool read_only) {
  page.editor_settings = std::move(copy);
  page.editor_name = std::move(name);
  page.editor_read_only = read_only;
  page.side_panel_mode = 1;
}

// Each setter takes its field's width; the range check has already bounded the value.
struct CallSetter {
  Settings& target;
  std::uint64_t value;
  void operator()(void (*set)(Settings&, std::uint8_t)) const {
    if (set) set(target, static_cast<std::uint8_t>(value));
  }
  void operator()(void (*set)(Settings&, std::uint32_t)) const {
    if (set) set(target, static_cast<std::uint32_t>(value));
  }
  void operator()(void (*set)(Settings&, std::uint64_t)) const {
    if (set) set(target, value);
  }
};

void number_edited(AdaptiveEnginePageState& page, Settings& target, const std::string& text,
                   const NumberField& field) {
  const ui::DraftField draft = number_draft_field(field);
  const std::uint64_t stored = field.stored ? field.stored(target) : 0;
  const std::uint64_t number = page.number_drafts.edit(draft, text, stored);
  // A refused text leaves the setting alone, unless a keystroke of the same draft had stored a
  // value on the way: that goes back to what the field held before the draft began.
  if (page.number_drafts.invalid(draft.key) && number == stored) return;
  ProcessorPowerValues& base = target.adaptive_engine.base_processor_policy;
  const std::uint32_t min_before = base.performance_min;
  const std::uint32_t max_before = base.performance_max;
  std::visit(CallSetter{target, number}, field.setter);
  // The base policy reads as percentages with the maximum never under the minimum.
  for (std::uint32_t* percent :
       {&base.core_parking_min, &base.performance_min, &base.performance_max, &base.boost_policy})
    *percent = std::min<std::uint32_t>(*percent, 100);
  base.performance_max = std::max(base.performance_max, base.performance_min);
  // A bound the normalisation moved shows its new value rather than an older draft.
  auto drop_moved = [&](const adaptive_page::StepperRow& row, std::uint32_t before,
                        std::uint32_t now) {
    if (now == before || row.field.key == field.key) return;
    page.number_drafts.forget(number_draft_field(row.field).key);
  };
  drop_moved(adaptive_page::kProcessorMin, min_before, base.performance_min);
  drop_moved(adaptive_page::kProcessorMax, max_before, base.performance_max);
}

void save_preset(AdaptiveEnginePageState& page, Settings& profile) {
  if (!page.editor_settings) return;
  const Settings& copy = *page.editor_settings;
  const AdaptiveEngineProcessSettings& process = copy.adaptive_engine_process;
  if (auto zones = validate_dynamic_resource_zones(process.dynamic_resource_zone_settings,
                                                   process.dynamic_resource_zones_enabled);
      !zones) {
    page.editor_error = zones.error().message;
    return;
  }
  const std::string name(trim_unicode_white_space(page.editor_name));
  std::vector<AdaptiveEnginePreset>& presets = profile.adaptive_engine_presets;
  bool taken = false;
  for (std::size_t i = 0; i < presets.size(); ++i) {
    if (page.editor_target && *page.editor_target == i) continue;
    if (ascii_lowercase(trim_unicode_white_space(presets[i].name)) == ascii_lowercase(name))
      taken = true;
  }
  if (page.number_drafts.any_invalid() || page.editor_read_only || name.empty() || taken) {
    page.editor_error = translate_or_key("adaptive_engine.duplicate_preset_name");
    return;
  }
  AdaptiveEnginePreset preset = preset_from_adaptive_settings(copy, name);
  if (!page.editor_target) {
    presets.push_back(std::move(preset));
  } else if (*page.editor_target < presets.size()) {
    presets[*page.editor_target] = std::move(preset);
  }
  close_editor(page);
}

bool add_custom_rule(AdaptiveEnginePageState& page, Settings& profile,
                     platform::PathResolver& paths) {
  std::vector<ProcessExclusionRule>& rules = profile.adaptive_engine_process.custom_rules;
  if (!adaptive_page::can_add_custom_rule(paths, page.custom_rule_path, rules)) return false;
  ProcessExclusionRule rule;
  rule.enabled = true;
  rule.executable_path = normalize_process_path(page.custom_rule_path);
  rules.push_back(std::move(rule));
  page.custom_rule_path.clear();
  return true;
}

void apply(AdaptiveEnginePageState& page, Settings& profile, const AdaptiveEngineMessage& message,
           platform::PathResolver& paths) {
  const std::size_t context = page.editor_settings ? kEditorContext : kPageContext;
  std::vector<AdaptiveEnginePreset>& presets = profile.adaptive_engine_presets;
  std::vector<ProcessExclusionRule>& rules = profile.adaptive_engine_process.custom_rules;
  // A setting message goes to the profile, or to the editor's copy while it is open.
  auto setting = [&](auto change) {
    if (!page.editor_settings) return change(profile);
    if (!page.editor_read_only) change(*page.editor_settings);
  };
  std::visit(
      Overloaded{
          [&](const M::SetFlag& m) {
            setting([&](Settings& target) {
              if (m.setter) m.setter(target, m.on);
            });
          },
          [&](const M::SelectOption& m) {
            setting([&](Settings& target) {
              if (m.setter) m.setter(target, m.option);
            });
          },
          [&](const M::NumberEdited& m) {
            setting([&](Settings& target) { number_edited(page, target, m.text, m.field); });
          },
          [&](const M::SetSpecificProcessors& m) {
            setting([&](Settings& target) {
              target.adaptive_engine_process.specific_processors =
                  adaptive_page::processors_of_mask(m.mask);
            });
          },
          [&](const M::SetZoneProcessors& m) {
            setting([&](Settings& target) {
              target.adaptive_engine_process.dynamic_resource_zone_settings.specific_processors =
                  adaptive_page::processors_of_mask(m.mask);
            });
          },
          [&](const M::SetSidePanelView& m) {
            page.side_panel_mode = static_cast<std::uint8_t>(m.view);
          },
          [&](const M::SelectTab& m) {
            if (page.editor_settings && m.tab == 3) return;
            page.selected_tab[context] = static_cast<std::uint8_t>(m.tab);
          },
          [&](const M::ToggleCpuSection& m) {
            if (m.section < 3) page.cpu_sections_expanded[context][m.section] ^= true;
          },
          [&](const M::TogglePrioritySection& m) {
            if (m.section < 7) page.priority_sections_expanded[context][m.section] ^= true;
          },
          [&](const M::ApplyBuiltinPreset& m) {
            clear_drafts(page);
            if (m.preset > 3) return;
            page.selected_preset =
                PresetChoice{adaptive_page::builtin_preset_label(m.preset), m.preset};
            // The same path as a custom preset, so the profile keeps its own rules and exclusions.
            Settings applied = clone_settings(profile);
            apply_builtin_adaptive_preset(applied, static_cast<BuiltinAdaptivePreset>(m.preset));
            apply_adaptive_engine_preset(profile,
                                         preset_from_adaptive_settings(applied, std::string()));
          },
          [&](const M::ViewBuiltinPreset& m) {
            clear_drafts(page);
            if (m.preset > 3) return;
            Settings copy = clone_settings(profile);
            apply_builtin_adaptive_preset(copy, static_cast<BuiltinAdaptivePreset>(m.preset));
            open_editor(page, std::move(copy), adaptive_page::builtin_preset_label(m.preset), true);
          },
          [&](const M::ApplyCustomPreset& m) {
            clear_drafts(page);
            if (m.index >= presets.size()) return;
            const AdaptiveEnginePreset preset = presets[m.index];
            page.selected_preset = PresetChoice{preset.name, m.index + 4};
            apply_adaptive_engine_preset(profile, preset);
          },
          [&](const M::EditCustomPreset& m) {
            clear_drafts(page);
            if (m.index >= presets.size()) return;
            Settings copy = clone_settings(profile);
            apply_adaptive_engine_preset(copy, presets[m.index]);
            page.editor_target = m.index;
            open_editor(page, std::move(copy), presets[m.index].name, false);
          },
          [&](const M::AddPreset&) {
            clear_drafts(page);
            page.editor_target.reset();
            open_editor(page, clone_settings(profile), std::string(), false);
          },
          [&](const M::PresetNameChanged& m) { page.editor_name = m.text; },
          [&](const M::SavePreset&) { save_preset(page, profile); },
          [&](const M::DeletePreset& m) {
            if (m.index < presets.size())
              presets.erase(presets.begin() + static_cast<long>(m.index));
            if (page.editor_settings) close_editor(page);
          },
          [&](const M::ClosePresetEditor&) {
            clear_drafts(page);
            page.editor_settings.reset();
          },
          [&](const M::UseCurrentSettings&) {
            clear_drafts(page);
            if (page.editor_settings && !page.editor_read_only)
              page.editor_settings = clone_settings(profile);
          },
          [&](const M::CustomRulePathChanged& m) { page.custom_rule_path = m.text; },
          [&](const M::AddCustomRule&) { add_custom_rule(page, profile, paths); },
          [&](const M::RemoveCustomRule& m) {
            if (m.index < rules.size()) rules.erase(rules.begin() + static_cast<long>(m.index));
          },
          [&](const M::SetCustomRuleEnabled& m) {
            if (m.index < rules.size()) rules[m.index].enabled = m.on;
          },
          // The shell answers these itself; the page has nothing to change.
          [](const M::RelaunchAsAdministrator&) {},
          [](const M::PickExecutable&) {},
      },
      message.value);
}

}  // namespace

PageOutcome update_adaptive_engine(AdaptiveEnginePageState& page, SettingsStore& store,
                                   const AdaptiveEngineMessage& message,
                                   platform::PathResolver& paths) {
  if (std::holds_alternative<AdaptiveEngineMessage::RelaunchAsAdministrator>(message.value))
    return PageOutcome::ask(shell_request::RelaunchAsAdministrator{});
  if (std::holds_alternative<AdaptiveEngineMessage::PickExecutable>(message.value))
    return PageOutcome::ask(shell_request::PickExecutable{Page::AdaptiveEngine});
  // One edit of the edited profile, whatever the message; the store keeps the shared sections
  // and the preset lists of both profiles equal before and after it.
  store.edit_profile([&](Settings& profile) { apply(page, profile, message, paths); });
  return PageOutcome::none();
}

void refresh_adaptive_engine_page(AdaptiveEnginePageState& page, const SettingsStore& store,
                                  platform::SystemInfo* system) {
  const Settings& draft = store.draft();
  const Settings& shown = store.edited_profile() == PowerProfile::OnBattery && draft.on_battery
                              ? *draft.on_battery
                              : draft;
  const PresetRecognitionKey key{store.persisted_revision(), store.draft_edit_count(),
                                 store.edited_profile()};
  if (page.recognised_at != key) {
    page.recognised_preset = adaptive_page::recognise_preset(shown, page.selected_preset);
    page.recognised_at = key;
  }
  // Read again for every pass that builds a picker, so it shows the processors Windows reports
  // now; one cheap system query, made here because views make none.
  const bool picker =
      adaptive_page::builds_processor_picker(page, shown, kPageContext) ||
      (page.editor_settings &&
       adaptive_page::builds_processor_picker(page, *page.editor_settings, kEditorContext));
  if (!picker) {
    page.processors.clear();
  } else if (system != nullptr) {
    page.processors = list_logical_processors(*system);
  } else {
    page.processors.assign(1, LogicalProcessor{});
  }
}

}  // namespace quellmark
