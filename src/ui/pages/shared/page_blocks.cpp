/*
 * Builds the small elements that feature pages share, each returned as a finished element. Labels
 * and tips come in as string keys and are looked up here, while headings and value boxes show the
 * text they are given. Clicks leave through the callbacks passed in, so nothing here keeps page
 * state.
 */
#include "ui/pages/shared/page_blocks.h"

#include "toolkit/controls.h"
#include "toolkit/tooltip.h"
#include "toolkit/widgets.h"
#include "ui/strings/strings.h"
#include "ui/widgets/blocks.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/rule_table.h"
#include "ui/widgets/styles.h"

namespace quellmark::pages {

using namespace toolkit;

std::optional<Color> secondary_text(const Theme& theme) {
  return theme.extended.secondary.base.color;
}

std::optional<Color> danger_text(const Theme& theme) { return theme.palette.danger; }

Element switch_panel(std::string_view key, bool on, ui::ValueMessageFn<bool> on_toggle) {
  return ui::panel(ui::labeled_row(key, ui::on_off_toggle(on, std::move(on_toggle))));
}

Element heading(std::string text, float size) {
  return Text(std::move(text)).size(size).family("Segoe UI").weight(600);
}

Element value_box(std::string text) {
  return Container(Text(std::move(text)).line_height(1.3f * 14))
      .padding(Padding::symmetric(8, 12))
      .themed(ui::card_style);
}

Element status_badge(std::string_view key) {
  // Wrapping is off, so the label stays on one line and the pill grows sideways.
  return Container(Text(translate_or_key(key)).wrap(TextWrap::None))
      .padding(Padding::symmetric(4, 8))
      .themed([tone = std::string(key)](const Theme& theme) {
        // The style runs later with the current theme, so the lambda owns a copy of the key; a
        // captured view could outlive its text.
        return ui::status_pill_style(theme, tone);
      });
}

Element row_checkbox(bool checked, ui::ValueMessageFn<bool> on_toggle) {
  return ui::AnimatedCheckbox(checked).layer_option(1).on_toggle(std::move(on_toggle)).into_element();
}

Element icon_button(std::string_view icon, std::string_view tip_key, ui::MessageFn press) {
  // Must be read before press is moved into the button below, because a moved-from function no
  // longer tells whether there was a message.
  const bool enabled = static_cast<bool>(press);
  Element button = ui::AnimatedButton(ui::ui_icon(icon, enabled))
                       .width(Length::fixed(32))
                       .height(Length::fixed(32))
                       .padding(7)
                       .on_press_maybe(std::move(press))
                       .into_element();
  return Tooltip(std::move(button), Text(translate_or_key(tip_key)), TooltipPosition::Top)
      .gap(0)
      .padding(5)
      .snap_within_viewport(true)
      .style(ui::tooltip_style);
}

Element remove_cell(ui::MessageFn on_remove) {
  return Container(ui::remove_button(std::move(on_remove)))
      .width(Length::fixed(ui::kActionsColumn))
      .align_x(Alignment::Center);
}

Element text_button(std::string_view key, ui::MessageFn press, bool primary) {
  ui::AnimatedButton button =
      ui::AnimatedButton(Text(translate_or_key(key)).line_height(1.3f * 14)).padding(5, 10);
  // Both the look and the press handler are set on an rvalue, hence the moves and the
  // reassignment.
  if (primary) button = std::move(button).primary();
  return std::move(button).on_press_maybe(std::move(press)).into_element();
}

}  // namespace quellmark::pages
