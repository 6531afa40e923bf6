// The Advanced Power Plan Tuning page's update: a Windows plan's processor values read into an
// editable copy and written back with a read-back, and the custom presets kept in the settings.
// The plan is read and written here, on the interface thread, through the page's backend.

#include <algorithm>
#include <variant>

#include "core/overloaded.h"
#include "core/text.h"
#include "settings/settings_store.h"
#include "ui/pages/advanced_power_plan_tuning/state.h"
#include "ui/pages/advanced_power_plan_tuning/tuning_views.h"
#include "ui/strings/strings.h"

namespace quellmark {

namespace {

constexpr ProcessorPowerValues kNewPresetValues = BUILTIN_TUNING_PRESETS[1].values;

ProcessorPowerPair clamped(ProcessorPowerPair pair) {
  return {normalized_processor_power_values(pair.ac),
          normalized_processor_power_values(pair.battery)};
}

constexpr std::string_view kEditorDrafts = "tuning.editor.";
constexpr std::string_view kAcDrafts = "tuning.ac.";
constexpr std::string_view kBatteryDrafts = "tuning.battery.";

std::uint32_t typed_percent(AdvancedPowerPlanTuningPageState& page, bool editor, bool battery,
                            ProcessorPowerField field, std::string text, std::uint32_t stored) {
  return static_cast<std::uint32_t>(
      page.drafts.edit(processor_power_draft_field(editor, battery, field), std::move(text), stored));
}

// The values just came from the plan: what the sides' fields showed typed is gone.
void forget_side_drafts(AdvancedPowerPlanTuningPageState& page) {
  page.drafts.forget_prefix(kAcDrafts);
  page.drafts.forget_prefix(kBatteryDrafts);
}

std::string plan_text(std::string_view key, const std::string& guid) {
  return fill_placeholders(translate_or_key(key), {"plan"}, {guid});
}

void set_value(AdvancedPowerPlanTuningPageState& page, bool battery, ProcessorPowerField field,
               std::uint32_t value) {
  if (!page.values) return;
  ProcessorPowerValues& side = battery ? page.values->battery : page.values->ac;
  processor_power_field(side, field) = std::min(value, 100u);
  page.has_pending_edits = true;
}

void open_preset_editor(AdvancedPowerPlanTuningPageState& page,
                        const std::vector<AdvancedPowerPlanTuningPreset>& presets,
                        PresetEditorKind kind, std::size_t index) {
  page.drafts.forget_prefix(kEditorDrafts);
  ProcessorPresetEditor editor{kind, index, {}, {}};
  switch (kind) {
    case PresetEditorKind::New:
      editor.values = page.values ? page.values->ac : kNewPresetValues;
      break;
    case PresetEditorKind::EditCustom:
      if (index >= presets.size()) return;
      editor.name = presets[index].name;
      editor.values = normalized_processor_power_values(presets[index].values);
      break;
    case PresetEditorKind::ViewBuiltIn:
      if (index >= BUILTIN_TUNING_PRESETS.size()) return;
      editor.name = builtin_tuning_preset_label(index);
      editor.values = BUILTIN_TUNING_PRESETS[index].values;
      break;
  }
  page.preset_editor = std::move(editor);
}

ProcessorPresetEditor* writable_editor(AdvancedPowerPlanTuningPageState& page) {
  if (!page.preset_editor || page.preset_editor->kind == PresetEditorKind::ViewBuiltIn)
    return nullptr;
  return &*page.preset_editor;
}

void save_preset(AdvancedPowerPlanTuningPageState& page,
                 std::vector<AdvancedPowerPlanTuningPreset>& presets) {
  ProcessorPresetEditor* editor = writable_editor(page);
  if (editor == nullptr ||
      !preset_name_is_available(presets, editor->kind, editor->index, editor->name))
    return;
  // A half-typed value would save the preset with the number before it.
  if (preset_editor_has_invalid_draft(page)) return;
  AdvancedPowerPlanTuningPreset preset{std::string(trim_unicode_white_space(editor->name)),
                                       normalized_processor_power_values(editor->values)};
  if (editor->kind == PresetEditorKind::EditCustom) {
    // The list shrank meanwhile: nothing to replace, and the editor stays.
    if (editor->index >= presets.size()) return;
    presets[editor->index] = std::move(preset);
  } else {
    presets.push_back(std::move(preset));
  }
  page.preset_editor.reset();
  page.drafts.forget_prefix(kEditorDrafts);
}

}  // namespace

std::string builtin_tuning_preset_label(std::size_t number) {
  if (number >= BUILTIN_TUNING_PRESETS.size()) return {};
  return translate_or_key(BUILTIN_TUNING_PRESETS[number].label_key);
}

ui::DraftField processor_power_draft_field(bool editor, bool battery, ProcessorPowerField field) {
  const std::string_view label = processor_power_field_key(field);
  std::string key(editor ? kEditorDrafts : battery ? kBatteryDrafts : kAcDrafts);
  key += label;
  return {std::move(key), label, 0, 100};
}

bool preset_editor_has_invalid_draft(const AdvancedPowerPlanTuningPageState& page) {
  for (ProcessorPowerField field : kProcessorPowerFields) {
    if (page.drafts.invalid(processor_power_draft_field(true, false, field).key)) return true;
  }
  return false;
}

bool tuning_preset_editor_blocks(const AdvancedPowerPlanTuningPageState& page) {
  return page.preset_editor && page.preset_editor->kind != PresetEditorKind::ViewBuiltIn;
}

bool preset_name_is_available(std::span<const AdvancedPowerPlanTuningPreset> presets,
                              PresetEditorKind kind, std::size_t index, std::string_view name) {
  const std::string_view trimmed = trim_unicode_white_space(name);
  if (trimmed.empty()) return false;
  for (std::size_t i = 0; i < presets.size(); ++i) {
    if (kind == PresetEditorKind::EditCustom && i == index) continue;
    const std::string_view other = trim_unicode_white_space(presets[i].name);
    if (other.size() == trimmed.size() && ascii_iequals(other, trimmed)) return false;
  }
  return true;
}

void load_processor_tuning_values(AdvancedPowerPlanTuningPageState& page) {
  if (!page.target_plan || !page.backend) {
    forget_side_drafts(page);
    page.values.reset();
    page.status = translate_or_key("processor_power.no_active_plan");
    return;
  }
  const std::string& plan = *page.target_plan;
  auto personality = page.backend->read_plan_personality(plan);
  page.personality = personality ? std::optional<std::uint8_t>(static_cast<std::uint8_t>(*personality))
                                 : std::nullopt;
  auto read = page.backend->read_processor_power_values(plan);
  if (!read) {
    page.status = read.error().display();
    return;
  }
  page.values = clamped(*read);
  forget_side_drafts(page);
  page.has_pending_edits = false;
  page.status = plan_text("processor_power.loaded_values", plan);
}

bool apply_processor_tuning(AdvancedPowerPlanTuningPageState& page) {
  if (!page.target_plan || !page.values || !page.backend) {
    page.status = translate_or_key("processor_power.no_active_plan");
    return false;
  }
  const std::string& plan = *page.target_plan;
  auto written = page.backend->write_plan_power_values(plan, clamped(*page.values));
  // Read back whatever the write did: a partial write leaves the plan between both.
  auto read = page.backend->read_processor_power_values(plan);
  if (read) {
    page.values = clamped(*read);
    forget_side_drafts(page);
    if (written) {
      page.has_pending_edits = false;
      page.status = plan_text("processor_power.applied_custom", plan);
      return true;
    }
    page.has_pending_edits = true;
    page.status = written.error().display();
    return false;
  }
  if (written) {
    page.status = "Processor power values were written, but readback failed: " + read.error().display();
  } else {
    page.status = written.error().display() +
                  " Reading the actual values after the partial apply also failed: " +
                  read.error().display();
  }
  return false;
}

void set_tuning_target_plan(AdvancedPowerPlanTuningPageState& page, std::string guid) {
  page.target_plan = std::move(guid);
  page.values.reset();
  page.personality.reset();
  page.ac_preset.reset();
  page.battery_preset.reset();
  load_processor_tuning_values(page);
}

void select_tuning_target_plan(AdvancedPowerPlanTuningPageState& page,
                               std::span<const PowerPlanInfo> plans) {
  if (page.has_pending_edits) return;
  if (page.target_plan) {
    const bool listed = std::any_of(plans.begin(), plans.end(), [&](const PowerPlanInfo& plan) {
      return plan.guid == *page.target_plan;
    });
    if (listed) {
      if (!page.values) load_processor_tuning_values(page);
      return;
    }
  }
  page.target_plan.reset();
  for (const PowerPlanInfo& plan : plans) {
    if (plan.active) {
      page.target_plan = plan.guid;
      break;
    }
  }
  if (!page.target_plan && !plans.empty()) page.target_plan = plans.front().guid;
  page.values.reset();
  page.personality.reset();
  page.ac_preset.reset();
  page.battery_preset.reset();
  load_processor_tuning_values(page);
}

void update_advanced_power_plan_tuning(AdvancedPowerPlanTuningPageState& page,
                                       std::vector<AdvancedPowerPlanTuningPreset>& presets,
                                       std::span<const PowerPlanInfo> plans,
                                       const AdvancedPowerPlanTuningMessage& message) {
  using M = AdvancedPowerPlanTuningMessage;
  auto forget_editor = [&] {
    page.preset_editor.reset();
    page.drafts.forget_prefix(kEditorDrafts);
  };
  std::visit(
      Overloaded{
          [&](const M::TargetPlanSelected& m) {
            // The current target counts only as written; the list is searched ignoring case.
            if (page.target_plan && *page.target_plan == m.guid) return;
            if (page.has_pending_edits) {
              page.status = translate_or_key("processor_power.save_before_changing_plan");
              return;
            }
            const bool listed =
                std::any_of(plans.begin(), plans.end(), [&](const PowerPlanInfo& plan) {
                  return ascii_iequals(plan.guid, m.guid);
                });
            if (listed) set_tuning_target_plan(page, m.guid);
          },
          [&](const M::ToggleSection& m) {
            if (m.side < page.expanded.size()) page.expanded[m.side] = !page.expanded[m.side];
          },
          [&](const M::RefreshValues&) { load_processor_tuning_values(page); },
          [&](const M::ApplyValues&) { (void)apply_processor_tuning(page); },
          [&](const M::SetValue& m) {
            page.drafts.forget(processor_power_draft_field(false, m.battery, m.field).key);
            set_value(page, m.battery, m.field, m.value);
          },
          [&](const M::ValueTextChanged& m) {
            if (!page.values) return;
            const std::uint32_t stored =
                processor_power_field(m.battery ? page.values->battery : page.values->ac, m.field);
            const std::uint32_t value =
                typed_percent(page, false, m.battery, m.field, m.text, stored);
            if (value != stored) set_value(page, m.battery, m.field, value);
          },
          [&](const M::SetBoostMode& m) {
            if (!page.values) return;
            (m.battery ? page.values->battery : page.values->ac).boost_mode = m.mode;
            page.has_pending_edits = true;
          },
          [&](const M::PresetPicked& m) {
            if (!page.values) return;
            (m.battery ? page.values->battery : page.values->ac) =
                normalized_processor_power_values(m.preset.values);
            (m.battery ? page.battery_preset : page.ac_preset) = m.preset;
            page.drafts.forget_prefix(m.battery ? kBatteryDrafts : kAcDrafts);
            page.has_pending_edits = true;
          },
          [&](const M::OpenPresetEditor& m) { open_preset_editor(page, presets, m.kind, m.index); },
          [&](const M::PresetNameChanged& m) {
            if (ProcessorPresetEditor* editor = writable_editor(page)) editor->name = m.text;
          },
          [&](const M::PresetEditorSetValue& m) {
            if (ProcessorPresetEditor* editor = writable_editor(page)) {
              page.drafts.forget(processor_power_draft_field(true, false, m.field).key);
              processor_power_field(editor->values, m.field) = std::min(m.value, 100u);
            }
          },
          [&](const M::PresetEditorValueTextChanged& m) {
            if (ProcessorPresetEditor* editor = writable_editor(page)) {
              std::uint32_t& value = processor_power_field(editor->values, m.field);
              value = typed_percent(page, true, false, m.field, m.text, value);
            }
          },
          [&](const M::PresetEditorBoostModeChanged& m) {
            if (ProcessorPresetEditor* editor = writable_editor(page))
              editor->values.boost_mode = m.mode;
          },
          [&](const M::SavePreset&) { save_preset(page, presets); },
          [&](const M::ClosePresetEditor&) { forget_editor(); },
          [&](const M::RemovePreset& m) {
            if (m.index >= presets.size()) return;
            presets.erase(presets.begin() + static_cast<std::ptrdiff_t>(m.index));
            forget_editor();
          },
      },
      message.value);
}

PageOutcome update_advanced_power_plan_tuning(AdvancedPowerPlanTuningPageState& page,
                                              SettingsStore& store,
                                              std::span<const PowerPlanInfo> plans,
                                              const AdvancedPowerPlanTuningMessage& message) {
  // Every message counts as an edit, also one that changes only the page; the store carries the
  // preset list into both profiles.
  store.edit_profile([&](Settings& edited) {
    update_advanced_power_plan_tuning(page, edited.advanced_power_plan_tuning_presets, plans,
                                      message);
  });
  return PageOutcome::none();
}

std::optional<std::string> plan_tuning_notice(const AdvancedPowerPlanTuningPageState& page,
                                              std::span<const PowerPlanInfo> plans,
                                              std::uint8_t power_mode) {
  if (plans.empty() || !page.target_plan) return std::nullopt;
  const auto target = std::find_if(plans.begin(), plans.end(), [&](const PowerPlanInfo& plan) {
    return plan.guid == *page.target_plan;
  });
  if (target == plans.end()) return std::nullopt;
  constexpr std::uint8_t kBalancedPersonality = 2;
  constexpr std::uint8_t kBalancedMode = 3;
  if (target->active) {
    if (page.personality == kBalancedPersonality && power_mode != 0 && power_mode != kBalancedMode)
      return translate_or_key("processor_power.overlay_warning");
    return std::nullopt;
  }
  for (const PowerPlanInfo& plan : plans) {
    if (plan.active)
      return plan_text("processor_power.target_plan_inactive", plan.name + " (active)");
  }
  return translate_or_key("processor_power.no_active_plan");
}

std::vector<AdvancedPowerPlanTuningPreset> tuning_preset_options(
    std::span<const AdvancedPowerPlanTuningPreset> presets) {
  std::vector<AdvancedPowerPlanTuningPreset> options;
  options.reserve(BUILTIN_TUNING_PRESETS.size() + presets.size());
  for (std::size_t i = 0; i < BUILTIN_TUNING_PRESETS.size(); ++i)
    options.push_back({builtin_tuning_preset_label(i), BUILTIN_TUNING_PRESETS[i].values});
  for (const AdvancedPowerPlanTuningPreset& preset : presets)
    options.push_back({preset.name, normalized_processor_power_values(preset.values)});
  return options;
}

std::optional<AdvancedPowerPlanTuningPreset> matching_tuning_preset(
    std::span<const AdvancedPowerPlanTuningPreset> options,
    const std::optional<AdvancedPowerPlanTuningPreset>& picked, const ProcessorPowerValues& values) {
  const ProcessorPowerValues shown = normalized_processor_power_values(values);
  // A picked preset stays shown while the values are still its own.
  if (picked && picked->values == shown) {
    for (const AdvancedPowerPlanTuningPreset& option : options)
      if (option.name == picked->name && option.values == shown) return picked;
  }
  // Otherwise the last listed match: a custom preset over a built-in one.
  for (auto it = options.rbegin(); it != options.rend(); ++it)
    if (it->values == shown) return *it;
  return std::nullopt;
}

}  // namespace quellmark
