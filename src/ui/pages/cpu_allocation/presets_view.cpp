// The CPU allocation pages' side panel, with its Status and Presets tabs, and the preset editor
// that names a custom preset and picks its logical processors on a grid of tiles.

#include "core/text.h"
#include "settings/reader_values.h"
#include "toolkit/controls.h"
#include "toolkit/widgets.h"
#include "ui/pages/cpu_allocation/state.h"
#include "ui/pages/shared/page_blocks.h"
#include "ui/strings/strings.h"
#include "ui/widgets/animated.h"
#include "ui/widgets/blocks.h"
#include "ui/widgets/core_choices.h"
#include "ui/widgets/editor_card.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/motion.h"
#include "ui/widgets/refused_field.h"
#include "ui/widgets/rule_table.h"
#include "ui/widgets/styles.h"

namespace quellmark {

using namespace toolkit;
using Message = CpuAllocationMessage;

namespace {

template <class M>
ui::MessageFn send_page(M m) {
  return [m = std::move(m)] { return AnyMessage(Message{m}); };
}

Element horizontal_line() { return ui::ruled_row(Space(Length::fill(), Length::fixed(0))); }

Element presets_tab(const Settings& settings, std::span<const LogicalProcessor> processors) {
  Column column;
  column.add(pages::heading(translate_or_key("cpu_allocation.core_presets"), 13));
  for (const ui::CoreChoice& choice : ui::build_core_choices(processors)) {
    if (choice.mask == 0) continue;
    const ui::MessageFn view = send_page(Message::ViewCorePreset{choice.label, choice.mask});
    // A row tall, or taller where a long name wraps beside its button.
    Element label = ui::AnimatedButton(ui::at_least_tall(Text(choice.label), 30))
                        .on_press(view)
                        .into_element();
    column.add(Row(elements(std::move(label), pages::icon_button("icons/info.svg",
                                                                 "cpu_allocation.view_preset",
                                                                 view)))
                   .spacing(4)
                   .align_items(Alignment::Center));
  }
  column.add(pages::heading(translate_or_key("adaptive_engine.custom_presets"), 13));
  const std::vector<CpuAllocationPreset>& presets = settings.cpu_allocation_presets;
  if (presets.empty()) {
    column.add(Text(translate_or_key("cpu_allocation.no_custom_presets"))
                   .themed(pages::secondary_text));
  }
  for (std::size_t i = 0; i < presets.size(); ++i) {
    const ui::MessageFn edit = send_page(Message::EditPreset{i});
    column.add(Row(elements(ui::AnimatedButton(Text(presets[i].name)).on_press(edit).into_element(),
                            pages::icon_button("icons/pencil.svg", "common.edit", edit),
                            ui::remove_button(send_page(Message::RemovePreset{i}))))
                   .spacing(4)
                   .align_items(Alignment::Center));
  }
  return std::move(column).spacing(12).padding(Padding{0, 12, 0, 12}).width(Length::fill());
}

Element add_preset_button() {
  Element icon = ui::SvgView(ui::required_icon("icons/plus.svg", "Plus icon is bundled"), 18, 18,
                             [](const Theme& t) { return ui::on_primary_color(t); });
  Element content = Container(Row(elements(std::move(icon),
                                           Text(translate_or_key("cpu_allocation.add_preset"))))
                                  .spacing(8)
                                  .align_items(Alignment::Center))
                        .width(Length::fill())
                        .center();
  Element button = ui::AnimatedButton(std::move(content))
                       .width(Length::fill())
                       .height(Length::fixed(32))
                       .primary()
                       .on_press(send_page(Message::NewPreset{}))
                       .into_element();
  return Container(std::move(button))
      .id(WidgetId{kCpuAllocationAddPresetId})
      .padding(Padding{12, 0, 12, 0})
      .width(Length::fill());
}

Element processor_tile(const LogicalProcessor& processor, std::uint64_t mask, bool read_only) {
  const std::uint64_t bit = std::uint64_t{1} << processor.index;
  const bool selected = (mask & bit) != 0;
  Element content = Column(elements(Text(ui::core_kind_label(processor.kind)).size(12),
                                    Text("CPU " + std::to_string(processor.index))))
                        .align_items(Alignment::Center);
  ui::MessageFn press;
  if (!read_only) press = send_page(Message::PresetCoresChanged{mask ^ bit});
  Element tile = ui::AnimatedButton(Container(std::move(content))
                                        .width(Length::fill())
                                        .height(Length::fill())
                                        .center())
                     .width(Length::fixed(100))
                     .height(Length::fixed(64))
                     .style(selected ? ui::cpu_toggle_selected_style
                                     : ui::cpu_toggle_unselected_style)
                     .on_press_maybe(std::move(press))
                     .into_element();
  return Container(std::move(tile)).id(WidgetId{cpu_allocation_tile_id(processor.index)});
}

}  // namespace

std::string cpu_allocation_tile_id(std::uint64_t index) {
  return "cpu_allocation.tile." + std::to_string(index);
}

Element cpu_allocation_presets_view(bool show_presets, const Settings& settings,
                                    std::optional<Element> status,
                                    std::span<const LogicalProcessor> processors) {
  Element tabs =
      Row(elements(ui::segmented_choice_button(translate_or_key("common.status"), !show_presets,
                                               send_page(Message::ShowPresets{false}), false)
                       .width(Length::fill())
                       .into_element(),
                   Container(ui::segmented_choice_button(translate_or_key("cpu_allocation.presets"),
                                                         show_presets,
                                                         send_page(Message::ShowPresets{true}), false)
                                 .width(Length::fill())
                                 .into_element())
                       .id(WidgetId{kCpuAllocationPresetsTabId})
                       .width(Length::fill())))
          .spacing(8)
          .width(Length::fill());
  Element content = show_presets ? presets_tab(settings, processors)
                    : status     ? Element(Column(elements(std::move(*status))).width(Length::fill()))
                                 : Element(Column().width(Length::fill()));
  Column column;
  column.add(std::move(tabs));
  // The list scrolls in what the tabs and Add leave, so a long list never squeezes Add.
  column.add(Container(ui::MotionLayer::keyed(ui::scrollable_column(std::move(content)),
                                              show_presets))
                 .width(Length::fill())
                 .height(Length::fill()));
  if (show_presets) {
    column.add(horizontal_line());
    column.add(add_preset_button());
  }
  return std::move(column).spacing(12).width(Length::fill()).height(Length::fill());
}

std::optional<Element> cpu_allocation_preset_editor_view(
    const CpuAllocationPageState& page, const std::vector<CpuAllocationPreset>& presets,
    std::span<const LogicalProcessor> processors) {
  if (!page.preset_dialog_open) return std::nullopt;
  const bool read_only = page.preset_dialog_read_only;
  std::string title = read_only             ? page.preset_name_input
                      : page.editing_preset ? translate_or_key("common.edit")
                                            : translate_or_key("cpu_allocation.add_preset");
  const bool name_valid =
      cpu_allocation_preset_name_valid(presets, page.preset_name_input, page.editing_preset);
  // A blank name only holds Save back; a taken one is refused where it is typed.
  const bool name_taken =
      !read_only && !name_valid && !trim_unicode_white_space(page.preset_name_input).empty();
  auto name = ui::text_field(translate_or_key("cpu_allocation.preset_name_placeholder"),
                             page.preset_name_input)
                  .max_characters(kMaxNameCharacters);
  if (name_taken) std::move(name).style(ui::refused_input_style);
  // on_input hands back the field itself: assigning that to it again would empty its texts.
  if (!read_only) {
    std::move(name).on_input(
        [](std::string text) { return Message{Message::PresetNameChanged{std::move(text)}}; });
  }
  Column body;
  body.add(ui::panel(Column(elements(Text(translate_or_key("cpu_allocation.preset_name")),
                                     Container(std::move(name))
                                         .id(WidgetId{kCpuAllocationPresetNameId})
                                         .width(Length::fill()),
                                     Text(translate_or_key("cpu_allocation.preset_name_help"))
                                         .themed(name_taken ? ui::refused_text_color
                                                            : pages::secondary_text)))
                         .spacing(8)
                         .width(Length::fill())));
  std::vector<Element> tile_list;
  for (const LogicalProcessor& processor : processors) {
    if (processor.index < 64)
      tile_list.push_back(processor_tile(processor, page.preset_core_mask, read_only));
  }
  WrappingRow tiles(std::move(tile_list));
  body.add(ui::panel(Column(elements(Text(translate_or_key("cpu_allocation.selected_logical_cpus")),
                                     std::move(tiles).spacing(6).line_spacing(6).width(Length::fill())))
                         .spacing(8)
                         .width(Length::fill())));
  if (page.preset_core_mask == 0) {
    body.add(Text(translate_or_key("cpu_allocation.no_logical_cpus")).themed(pages::danger_text));
  }
  if (name_taken) {
    body.add(Text(translate_or_key("cpu_allocation.duplicate_preset_name"))
                 .themed(pages::danger_text));
  }

  std::vector<Element> buttons;
  buttons.push_back(
      ui::dialog_button("common.cancel", false, send_page(Message::ClosePresetDialog{})));
  if (!read_only) {
    const bool can_save = page.preset_core_mask != 0 && name_valid;
    buttons.push_back(Container(pages::text_button("common.save",
                                                   can_save ? send_page(Message::SavePreset{})
                                                            : ui::MessageFn(),
                                                   true))
                          .id(WidgetId{kCpuAllocationPresetSaveId}));
  }
  return ui::editor_card(std::move(title), send_page(Message::ClosePresetDialog{}),
                         ui::scrollable_column(std::move(body).spacing(12).width(Length::fill())),
                         std::move(buttons), 950, 760);
}

}  // namespace quellmark
