#pragma once

// Buttons and checkboxes whose looks fade: builder records that a view fills and then turns into
// an element inside their motion layers, and the small controls built on them.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "toolkit/controls.h"
#include "toolkit/scrollable.h"
#include "ui/widgets/motion.h"
#include "ui/widgets/styles.h"

namespace quellmark::ui {

// A page's message, produced when a widget fires; empty means none. Builders carry messages this
// way so that one builder serves every page's message type.
using MessageFn = std::function<toolkit::AnyMessage()>;
template <class F>
using ValueMessageFn = std::function<toolkit::AnyMessage(F)>;

template <class M>
MessageFn send(M message) {
  return [m = std::move(message)] { return toolkit::AnyMessage(m); };
}

// A width or height rule made fluid: fill and fill portion fill, shrink and fixed shrink.
toolkit::Length fluid(toolkit::Length length);
// A container whose width and height follow its content's hints made fluid.
toolkit::Container fluid_box(toolkit::Element content);

class AnimatedButton {
 public:
  explicit AnimatedButton(toolkit::Element content);

  AnimatedButton&& on_press(MessageFn message) &&;
  // Without a message the button is disabled.
  AnimatedButton&& on_press_maybe(MessageFn message) &&;
  AnimatedButton&& width(toolkit::Length width) &&;
  AnimatedButton&& height(toolkit::Length height) &&;
  AnimatedButton&& padding(float all) &&;
  AnimatedButton&& padding(float vertical, float horizontal) &&;
  AnimatedButton&& padding(toolkit::Padding padding) &&;
  // Content wider than the button is cut at its edges.
  AnimatedButton&& clip(bool on) &&;
  // The hover blend of a base look.
  AnimatedButton&& style(toolkit::ButtonStyleFn look) &&;
  // The plain ghost blend a button starts with, to put back after another look.
  AnimatedButton&& subtle() &&;
  AnimatedButton&& filled() &&;
  AnimatedButton&& primary() &&;
  AnimatedButton&& secondary() &&;
  AnimatedButton&& danger() &&;
  AnimatedButton&& danger_subtle() &&;
  AnimatedButton&& selected(bool flag, ButtonLook selected_look = selected_button_style) &&;

  // The button in its hover layer, and in a selection layer around that once `selected` was set.
  toolkit::Element into_element() &&;

  const ProgressCell& hover_cell() const { return hover_; }
  const std::optional<ProgressCell>& selection_cell() const { return selection_; }

 private:
  AnimatedButton&& rule(ButtonAppearance (*rule)(const Theme&, ButtonStatus, float)) &&;

  toolkit::Button button_;
  std::optional<bool> selected_;
  std::optional<ProgressCell> selection_;
  ProgressCell hover_{0.0f};
};

class AnimatedCheckbox {
 public:
  // How it is drawn: its box, the gap before the label and the label's size.
  static constexpr float kBox = 16;
  static constexpr float kSpacing = 8;
  static constexpr float kTextSize = 14;

  explicit AnimatedCheckbox(bool checked);

  AnimatedCheckbox&& label(std::string text) &&;
  // Without it the checkbox is disabled.
  AnimatedCheckbox&& on_toggle(ValueMessageFn<bool> make) &&;
  AnimatedCheckbox&& layer_option(std::uint8_t option) &&;
  // For a page that restyles the box and puts it under a check layer itself.
  AnimatedCheckbox&& style(toolkit::CheckboxStyleFn style) &&;

  const ProgressCell& progress() const { return progress_; }
  bool checked() const { return checked_; }
  // The toolkit checkbox alone, with everything set so far.
  toolkit::Checkbox checkbox() const;
  toolkit::Element into_element() &&;

 private:
  bool checked_;
  std::string label_;
  ValueMessageFn<bool> on_toggle_;
  std::uint8_t layer_option_ = 0;
  ProgressCell progress_;
  toolkit::CheckboxStyleFn style_;
};

// "On" or "Off" beside a switch that slides.
// A button labelled with `key`'s text in the look `look` (none: its plain look), in a container
// whose id is "button." and the key; without a message it is disabled.
toolkit::Element text_button(std::string_view key, AnimatedButton && (AnimatedButton::*look)() &&,
                             MessageFn message);

toolkit::Element on_off_toggle(bool value, ValueMessageFn<bool> on_toggle);

// A toolkit switch of size 20 in a toggle layer; without a message it has the disabled look.
toolkit::Element animated_toggler(bool value, ValueMessageFn<bool> on_toggle);

// A segmented choice's face: its text cell over the bar that sweeps to the selected one. The
// caller sizes, pads, selects and wires it.
AnimatedButton segmented_choice_face(toolkit::Element shown, toolkit::Alignment align_x,
                                     bool selected);

// One segment of a two-way choice: the label over a bar that sweeps in when selected.
AnimatedButton segmented_choice_button(std::string label, bool selected, MessageFn on_press,
                                       bool large);

// A page's column in the vertical scrollable, as wide as the column asks when it fills.
toolkit::Element scrollable_column(toolkit::Element column);

}  // namespace quellmark::ui
