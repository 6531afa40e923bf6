#include "ui/widgets/animated.h"

#include "toolkit/widgets.h"
#include "ui/widgets/blocks.h"
#include "ui/strings/strings.h"

namespace quellmark::ui {

using namespace toolkit;

Length fluid(Length length) { return length.is_fill() ? Length::fill() : Length::shrink(); }

Container fluid_box(Element content) {
  const LengthSize hint = content.widget().size_hint();
  return Container(std::move(content)).width(fluid(hint.width)).height(fluid(hint.height));
}

// --- AnimatedButton

AnimatedButton::AnimatedButton(Element content)
    : button_([&content] {
        const LengthSize hint = content.widget().size_hint();
        Button b(std::move(content));
        std::move(b).width(fluid(hint.width)).height(fluid(hint.height));
        return b;
      }()) {
  std::move(button_).style(hover_rule(hover_ghost_style, hover_));
}

AnimatedButton&& AnimatedButton::on_press(MessageFn message) && {
  std::move(button_).on_press_with(std::move(message));
  return std::move(*this);
}

AnimatedButton&& AnimatedButton::on_press_maybe(MessageFn message) && {
  std::move(button_).on_press_with(std::move(message));
  return std::move(*this);
}

AnimatedButton&& AnimatedButton::width(Length width) && {
  std::move(button_).width(width);
  return std::move(*this);
}

AnimatedButton&& AnimatedButton::height(Length height) && {
  std::move(button_).height(height);
  return std::move(*this);
}

AnimatedButton&& AnimatedButton::padding(float all) && {
  std::move(button_).padding(Padding::all(all));
  return std::move(*this);
}

AnimatedButton&& AnimatedButton::padding(float vertical, float horizontal) && {
  std::move(button_).padding(Padding::symmetric(vertical, horizontal));
  return std::move(*this);
}

AnimatedButton&& AnimatedButton::padding(Padding padding) && {
  std::move(button_).padding(padding);
  return std::move(*this);
}

AnimatedButton&& AnimatedButton::clip(bool on) && {
  std::move(button_).clip(on);
  return std::move(*this);
}

AnimatedButton&& AnimatedButton::style(ButtonStyleFn look) && {
  std::move(button_).style(hover_blend_rule(std::move(look), hover_));
  return std::move(*this);
}

AnimatedButton&& AnimatedButton::rule(ButtonAppearance (*r)(const Theme&, ButtonStatus, float)) && {
  std::move(button_).style(hover_rule(r, hover_));
  return std::move(*this);
}

AnimatedButton&& AnimatedButton::subtle() && { return std::move(*this).rule(hover_ghost_style); }
AnimatedButton&& AnimatedButton::filled() && { return std::move(*this).rule(filled_style); }
AnimatedButton&& AnimatedButton::primary() && { return std::move(*this).rule(primary_style); }
AnimatedButton&& AnimatedButton::secondary() && { return std::move(*this).rule(secondary_style); }
AnimatedButton&& AnimatedButton::danger() && { return std::move(*this).rule(danger_style); }
AnimatedButton&& AnimatedButton::danger_subtle() && {
  return std::move(*this).rule(danger_subtle_style);
}

AnimatedButton&& AnimatedButton::selected(bool flag, ButtonLook selected_look) && {
  selected_ = flag;
  selection_ = ProgressCell(flag ? 1.0f : 0.0f);
  std::move(button_).style(selection_rule(selected_look, *selection_, hover_));
  return std::move(*this);
}

Element AnimatedButton::into_element() && {
  Element hover_layer = MotionLayer::with_cell(MotionKind::Hover, Element(std::move(button_)),
                                               false, std::move(hover_));
  if (!selected_) return hover_layer;
  return MotionLayer::with_cell(MotionKind::Selection, std::move(hover_layer), *selected_,
                                std::move(*selection_));
}

// --- AnimatedCheckbox

AnimatedCheckbox::AnimatedCheckbox(bool checked)
    : checked_(checked), progress_(checked ? 1.0f : 0.0f) {
  style_ = [cell = progress_](const Theme& t, ToggleStatus s, bool c) {
    return animated_checkbox_style(t, s, c, cell.get());
  };
}

AnimatedCheckbox&& AnimatedCheckbox::label(std::string text) && {
  label_ = std::move(text);
  return std::move(*this);
}

AnimatedCheckbox&& AnimatedCheckbox::on_toggle(ValueMessageFn<bool> make) && {
  on_toggle_ = std::move(make);
  return std::move(*this);
}

AnimatedCheckbox&& AnimatedCheckbox::layer_option(std::uint8_t option) && {
  layer_option_ = option;
  return std::move(*this);
}

AnimatedCheckbox&& AnimatedCheckbox::style(CheckboxStyleFn style) && {
  style_ = std::move(style);
  return std::move(*this);
}

Checkbox AnimatedCheckbox::checkbox() const {
  Checkbox box(label_, checked_);
  std::move(box).box_size(kBox).spacing(kSpacing).text_size(kTextSize).style(style_);
  if (on_toggle_) std::move(box).on_toggle(on_toggle_);
  return box;
}

Element AnimatedCheckbox::into_element() && {
  return MotionLayer::with_cell(MotionKind::Check, checkbox(), checked_, std::move(progress_),
                                layer_option_);
}

// --- Small controls

Element animated_toggler(bool value, ValueMessageFn<bool> on_toggle) {
  Toggler toggler(value);
  std::move(toggler).size(20).spacing(8).style(toggle_switch_style);
  // A switch that sends nothing is drawn disabled, as a checkbox without a message is.
  const std::uint8_t look = on_toggle ? 1 : 0;
  if (on_toggle) std::move(toggler).on_toggle(std::move(on_toggle));
  return MotionLayer::drawn(MotionKind::Toggle, std::move(toggler), value, look);
}

Element on_off_toggle(bool value, ValueMessageFn<bool> on_toggle) {
  return Row(elements(Text(translate_or_key(value ? "common.on" : "common.off")),
                      animated_toggler(value, std::move(on_toggle))))
      .spacing(8)
      .align_items(Alignment::Center);
}

AnimatedButton segmented_choice_face(Element shown, Alignment align_x, bool selected) {
  Element text_cell = Container(std::move(shown))
                          .width(Length::fill())
                          .height(Length::fill())
                          .align_x(align_x)
                          .align_y(Alignment::Center);
  Element bar = Container(Space(Length::shrink(), Length::shrink()))
                    .width(Length::fill())
                    .height(Length::fixed(3))
                    .themed(segmented_choice_bar_style);
  Element swept = MotionLayer::drawn(MotionKind::SegmentedChoice, std::move(bar), selected);
  Element bar_cell = Container(std::move(swept))
                         .width(Length::fill())
                         .height(Length::fill())
                         .align_y(Alignment::End);
  return AnimatedButton(Stack(elements(std::move(text_cell), std::move(bar_cell))));
}

AnimatedButton segmented_choice_button(std::string label, bool selected, MessageFn on_press,
                                       bool large) {
  // A small choice keeps its one line, shortened where its share of the bar is too narrow.
  Element shown = large ? Element(Text(std::move(label)).size(18))
                        : fitted_text(std::move(label), default_text_style(14));
  return segmented_choice_face(std::move(shown), large ? Alignment::Start : Alignment::Center,
                               selected)
      .width(Length::fill())
      .height(Length::fixed(40))
      .padding(Padding{0, large ? 12.0f : 8.0f, 0, large ? 12.0f : 8.0f})
      .selected(selected, segmented_choice_style)
      .on_press(std::move(on_press));
}

// The column keeps the scrollbar's room whether it overflows or not, so a section that opens or
// closes moves nothing sideways.
Element scrollable_column(Element column) {
  const Length width = column.widget().size_hint().width;
  return Scrollable(std::move(column)).keep_bar_room(true).width(fluid(width));
}

toolkit::Element text_button(std::string_view key, AnimatedButton && (AnimatedButton::*look)() &&,
                             MessageFn message) {
  AnimatedButton button(toolkit::Text(translate_or_key(key)));
  if (look != nullptr) (std::move(button).*look)();
  std::move(button).padding(5, 12);
  if (message) std::move(button).on_press(std::move(message));
  return toolkit::Container(std::move(button).into_element())
      .id(toolkit::WidgetId{std::string("button.") + std::string(key)});
}

}  // namespace quellmark::ui
