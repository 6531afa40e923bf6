/*
 * Composes toolkit widgets into finished elements for dialogs: a card frame, text buttons and icon
 * buttons with tips. Nothing is stored here; elements, strings and messages come in by value and
 * are moved into the tree that is returned. A button from dialog_button is an Element, so it can
 * go straight into the list editor_card lays out in its footer.
 */
#include "ui/widgets/editor_card.h"

#include "toolkit/controls.h"
#include "toolkit/tooltip.h"
#include "toolkit/widgets.h"
#include "ui/strings/strings.h"
#include "ui/widgets/blocks.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/styles.h"

namespace quellmark::ui {

using namespace toolkit;

Element editor_card(std::string title, MessageFn on_close, Element body,
                    std::vector<Element> buttons, float max_width, float max_height) {
  Element close = AnimatedButton(ui_icon("icons/x.svg")).padding(5).on_press(std::move(on_close)).into_element();
  // The title takes all the spare width, which pushes the close button to the right end.
  Element header = Container(Row(elements(Text(std::move(title)).width(Length::fill()),
                                          std::move(close)))
                                 .align_items(Alignment::Center)
                                 .width(Length::fill()))
                       .padding(Padding::all(16))
                       .width(Length::fill());
  Row footer;
  // The filling space comes first so that the buttons end up at the right, in the order of the
  // vector. With no buttons the footer is still built, holding just this space.
  footer.add(Space::with_width(Length::fill()));
  for (Element& button : buttons) footer.add(std::move(button));
  Element content =
      Column(elements(std::move(header), strong_rule(),
                      Container(std::move(body))
                          .padding(Padding::all(16))
                          .width(Length::fill())
                          .height(Length::fill()),
                      strong_rule(),
                      Container(std::move(footer).spacing(8).align_items(Alignment::Center).width(
                                    Length::fill()))
                          .padding(Padding::all(16))
                          .width(Length::fill())))
          .width(Length::fill())
          .height(Length::fill());
  // Filling and the maximum work together: with max_width 800, an offer of 1200 gives a card 800
  // wide and an offer of 600 gives 600.
  return Container(std::move(content))
      .width(Length::fill())
      .height(Length::fill())
      .max_width(max_width)
      .max_height(max_height)
      .themed(modal_dialog_style);
}

Element dialog_button(std::string_view key, bool primary, MessageFn on_press) {
  AnimatedButton button(Text(translate_or_key(key)));
  // The setters are called on an rvalue but their result is dropped; the same button is configured
  // further below, so they have to change it in place.
  std::move(button).padding(5, 10);
  if (primary) {
    std::move(button).primary();
  } else {
    std::move(button).secondary();
  }
  return std::move(button).on_press_maybe(std::move(on_press)).into_element();
}

Element tip_icon_button(std::string_view icon, float icon_size, std::string_view tip_key,
                        MessageFn on_press) {
  // Taken before on_press is moved into the button below, and captured by value because the style
  // function outlives this call.
  const bool enabled = static_cast<bool>(on_press);
  Element glyph = SvgView(required_icon(icon, "Row icons are bundled"), icon_size, icon_size,
                          [enabled](const Theme& t) {
                            return enabled ? icon_color(t) : with_alpha(icon_color(t), 0.5f);
                          });
  // The padding of 7 on both sides leaves 32 - 14 = 18 pixels each way for the glyph, which the
  // filling container centres.
  Element button = AnimatedButton(Container(std::move(glyph))
                                      .width(Length::fill())
                                      .height(Length::fill())
                                      .center())
                       .width(Length::fixed(32))
                       .height(Length::fixed(32))
                       .padding(7)
                       .on_press_maybe(std::move(on_press))
                       .into_element();
  return Tooltip(std::move(button), Text(translate_or_key(tip_key)), TooltipPosition::Top)
      .gap(0)
      .padding(5)
      .snap_within_viewport(true)
      .style(tooltip_style);
}

}  // namespace quellmark::ui
