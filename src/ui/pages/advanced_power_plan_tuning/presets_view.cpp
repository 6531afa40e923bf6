// The tuning page's presets: the side panel's list of built-in and custom presets, and the
// editor that adds or edits a custom one and shows a built-in one read-only.

#include "core/text.h"
#include "settings/reader_values.h"
#include "toolkit/controls.h"
#include "toolkit/widgets.h"
#include "ui/pages/advanced_power_plan_tuning/tuning_views.h"
#include "ui/strings/strings.h"
#include "ui/widgets/blocks.h"
#include "ui/widgets/editor_card.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/steppers.h"
#include "ui/widgets/styles.h"

namespace quellmark {

using namespace toolkit;

namespace {

using M = AdvancedPowerPlanTuningMessage;

constexpr float kEditorMaxWidth = 800;
constexpr float kEditorMaxHeight = 680;

// The index counts within the list that the kind names: built-in presets for ViewBuiltIn, custom
// ones for EditCustom.
ui::MessageFn open_editor(PresetEditorKind kind, std::size_t index) {
  return ui::send(M{M::OpenPresetEditor{kind, index}});
}

Element heading(std::string_view key, float size) {
  return Text(translate_or_key(key)).size(size).family("Segoe UI").weight(600);
}

// The label stays on one line and is clipped at the button's edge, so a long preset name cannot
// make its row taller.
Element preset_button(std::string label, ui::MessageFn press) {
  return ui::AnimatedButton(Text(std::move(label)).wrap(TextWrap::None))
      .width(Length::fill())
      .clip(true)
      .on_press(std::move(press))
      .into_element();
}

Element row_of(std::vector<Element> parts) {
  return Row(std::move(parts)).spacing(4).align_items(Alignment::Center).width(Length::fill());
}

}  // namespace

Element processor_power_presets_view(std::span<const AdvancedPowerPlanTuningPreset> presets) {
  Column list;
  list.add(heading("processor_power.built_in_presets", 13));
  for (std::size_t i = 0; i < BUILTIN_TUNING_PRESETS.size(); ++i) {
    // The name and the info icon open the same read-only editor. The icon's tip key is the label
    // key plus "_help", so "processor_power.saver" needs a "processor_power.saver_help" string
    // beside it.
    list.add(row_of(elements(
        preset_button(builtin_tuning_preset_label(i), open_editor(PresetEditorKind::ViewBuiltIn, i)),
        ui::tip_icon_button("icons/info.svg", 18,
                            std::string(BUILTIN_TUNING_PRESETS[i].label_key) + "_help",
                            open_editor(PresetEditorKind::ViewBuiltIn, i)))));
  }
  list.add(heading("processor_power.custom_presets", 13));
  // Edit and remove carry the preset's position, not its name, so the messages fit only the list
  // this view was built from. Removing preset 1 of three moves the old preset 2 to position 1, and
  // the view must be rebuilt before its buttons are used again.
  for (std::size_t i = 0; i < presets.size(); ++i) {
    list.add(row_of(elements(
        preset_button(presets[i].name, open_editor(PresetEditorKind::EditCustom, i)),
        ui::tip_icon_button("icons/pencil.svg", 18, "common.edit",
                            open_editor(PresetEditorKind::EditCustom, i)),
        ui::remove_button(ui::send(M{M::RemovePreset{i}})))));
  }
  Element add = ui::AnimatedButton(Row(elements(ui::ui_icon("icons/plus.svg"),
                                                Text(translate_or_key("processor_power.add_preset"))))
                                       .spacing(8)
                                       .align_items(Alignment::Center))
                    .on_press(open_editor(PresetEditorKind::New, 0))
                    .into_element();
  // The list takes the height that is left and scrolls inside it, which keeps the rule and the add
  // button in view below it however many presets there are.
  return Column(elements(heading("processor_power.presets", 18),
                         Container(ui::scrollable_column(std::move(list).spacing(12).width(Length::fill())))
                             .width(Length::fill())
                             .height(Length::fill()),
                         ui::strong_rule(),
                         Container(std::move(add)).id(WidgetId{kTuningAddPresetId})))
      .spacing(12)
      .width(Length::fill())
      .height(Length::fill());
}

std::optional<Element> processor_power_preset_editor_view(
    const AdvancedPowerPlanTuningPageState& page,
    std::span<const AdvancedPowerPlanTuningPreset> presets) {
  // No editor means no card. Past this test the editor can be dereferenced freely.
  if (!page.preset_editor) return std::nullopt;
  const ProcessorPresetEditor& editor = *page.preset_editor;
  const bool read_only = editor.kind == PresetEditorKind::ViewBuiltIn;

  TextInput name =
      ui::text_field(translate_or_key("processor_power.preset_name_placeholder"), editor.name)
          .max_characters(kMaxNameCharacters);
  // A built-in preset's name field gets no input handler, so typing there sends no message. The
  // move only selects the builder call; the field stays in `name` and is placed in the body below.
  if (!read_only) {
    std::move(name).on_input(
        [](std::string text) { return AnyMessage(M{M::PresetNameChanged{std::move(text)}}); });
  }
  Column body;
  body.add(Column(elements(Text(translate_or_key("processor_power.preset_name")),
                           Container(std::move(name)).id(WidgetId{kTuningPresetNameId}).width(Length::fill()),
                           Text(translate_or_key("processor_power.preset_name_help"))))
               .spacing(8)
               .width(Length::fill()));
  for (ProcessorPowerField field : kProcessorPowerFields) {
    // Left empty for a built-in preset, so its steppers are handed no function to report a change
    // with.
    ui::ValueMessageFn<std::string> on_text;
    if (!read_only) {
      on_text = [field](std::string text) {
        return AnyMessage(M{M::PresetEditorValueTextChanged{field, std::move(text)}});
      };
    }
    // The leading true marks a draft of the editor, keeping it apart from the page's own rows in
    // the same FieldDrafts. The battery argument is a fixed false because a preset has one set of
    // values for either side.
    Element stepper = ui::draft_stepper_controls(page.drafts,
                                                 processor_power_draft_field(true, false, field),
                                                 processor_power_field(editor.values, field), 1,
                                                 std::move(on_text));
    body.add(ui::labeled_row(processor_power_field_key(field), std::move(stepper)));
  }
  // Called on the spot, so that one Element comes from two different widgets: plain text for a
  // built-in preset, a select for one that can be edited.
  Element mode = [&]() -> Element {
    if (read_only) return Text(boost_mode_label(editor.values.boost_mode));
    return ui::Select<BoostModeChoice>(
               boost_mode_choices(),
               BoostModeChoice{boost_mode_label(editor.values.boost_mode), editor.values.boost_mode},
               [](BoostModeChoice choice) {
                 return AnyMessage(M{M::PresetEditorBoostModeChanged{choice.value}});
               })
        .width(Length::fixed(240));
  }();
  body.add(ui::labeled_row("processor_power.boost_mode", std::move(mode)));

  const bool available = preset_name_is_available(presets, editor.kind, editor.index, editor.name);
  // The trimmed name is tested so that an empty field, or one with only white space, is not
  // reported as a duplicate. The warning does not decide saving; the Save button checks
  // `available` for itself.
  if (!read_only && !available && !trim_unicode_white_space(editor.name).empty()) {
    body.add(Text(translate_or_key("processor_power.duplicate_preset_name"))
                 .themed([](const Theme& t) -> std::optional<Color> { return t.palette.danger; }));
  }

  std::vector<Element> buttons;
  buttons.push_back(ui::dialog_button("common.cancel", false, ui::send(M{M::ClosePresetEditor{}})));
  if (!read_only) {
    // Save stays in place but gets an empty function while the name is not available or a typed
    // value is invalid, so SavePreset is sent only from an editor that passed both checks. A
    // built-in preset has just the cancel button.
    buttons.push_back(Container(ui::dialog_button("common.save", true,
                                                  available && !preset_editor_has_invalid_draft(page)
                                                      ? ui::send(M{M::SavePreset{}})
                                                            : ui::MessageFn()))
                          .id(WidgetId{kTuningPresetSaveId}));
  }
  // A built-in preset is titled with its own name, since nothing is being added or edited.
  std::string title = editor.kind == PresetEditorKind::New        ? translate_or_key("processor_power.add_preset")
                      : editor.kind == PresetEditorKind::EditCustom ? translate_or_key("common.edit")
                                                                     : editor.name;
  // The card's close action and the cancel button send the same ClosePresetEditor message, so both
  // ways out are handled alike.
  return ui::editor_card(std::move(title), ui::send(M{M::ClosePresetEditor{}}),
                         ui::scrollable_column(std::move(body).spacing(12).width(Length::fill())),
                         std::move(buttons), kEditorMaxWidth, kEditorMaxHeight);
}

}  // namespace quellmark
