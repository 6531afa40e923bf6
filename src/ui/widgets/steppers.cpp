/*
 * Builds whole-number stepper rows from a theme-sized label, minus and plus buttons, a text field
 * and sometimes a slider, along with an on/off row and a power plan picker. A button's target is
 * worked out while the row is built, from the text the field shows or, in the CPU limiter, from
 * the stored value. What the user does then goes out through the callback handed in, as decimal
 * text or as a small number, and nothing typed is kept here. The picker first makes a list with
 * "None" at its head and then looks up the stored GUID in it. The only state is a counter of the
 * lists built.
 */
#include "ui/widgets/steppers.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "toolkit/controls.h"
#include "toolkit/renderer.h"
#include "toolkit/theme.h"
#include "toolkit/widgets.h"
#include "ui/strings/strings.h"
#include "ui/widgets/blocks.h"
#include "ui/widgets/icons.h"

namespace quellmark::ui {

using namespace toolkit;

namespace {

// Digits after at most one leading "+", fitting in `limit`.
std::optional<std::uint64_t> read_number(std::string_view text, std::uint64_t limit) {
  // Only one sign is taken off, so "+5" reads as 5 while "++5" fails at the second sign and a lone
  // "+" is refused as empty.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Tests before multiplying, so the value never passes the limit or wraps. With a limit of 255,
    // "256" arrives here with value 25 and digit 6: (255 - 6) / 10 is 24, and 25 is refused. For
    // "255" the bound is 250 / 10 = 25, which passes. The limit must be at least 9, or the
    // subtraction itself would wrap.
    if (value > (limit - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

// A label as wide as the widest of its set, so that what follows the labels of a set lines up.
class SetWideLabel final : public Widget {
 public:
  // Every label of a group has to be given the same set, since equal widths come from each one
  // measuring all of them.
  SetWideLabel(std::string text, std::vector<std::string> set)
      : text_(std::move(text)), set_(std::move(set)) {}
  LengthSize size() const override { return {}; }
  Node layout(Tree&, TextMeasurer& text, const Limits& limits) override {
    const TextStyle style = default_text_style();
    const float unbounded = std::numeric_limits<float>::infinity();
    // Measured without a width bound or wrapping, so the result is the natural width of one line.
    // The height comes from this label's own text alone.
    const TextMetrics own = text.measure(text_, style, unbounded, TextWrap::None);
    float widest = own.width;
    for (const std::string& other : set_)
      widest = std::max(widest, text.measure(other, style, unbounded, TextWrap::None).width);
    // The width is rounded up to a whole unit, so the widest text of the set never gets less room
    // than it measured.
    return Node(limits.resolve(Length::shrink(), Length::shrink(),
                               {std::ceil(widest), own.height}));
  }
  void draw(const Tree&, Renderer& renderer, Layout layout, Cursor,
            const Rectangle& viewport) const override {
    const Rectangle bounds = layout.bounds();
    // Skips the text when the label lies wholly outside the visible part.
    if (!bounds.intersects(viewport)) return;
    renderer.draw_text(TextRun{text_, default_text_style(), current_text_color(), bounds,
                               TextAlign::Start, TextAlign::Start, TextWrap::None});
  }

 private:
  std::string text_;
  std::vector<std::string> set_;
};

// Takes the target as a plain value: optional arguments here trip a false uninitialised warning
// of the cross compiler at -O2.
Element step_button(const char* icon, bool enabled, std::uint64_t target,
                    const std::function<AnyMessage(std::uint64_t)>& send, bool filled) {
  // The icon is told about the enabled state separately from the button, which learns of it only
  // through a missing press handler below.
  AnimatedButton button = AnimatedButton(ui_icon(icon, enabled))
                              .width(Length::fixed(32))
                              .height(Length::fixed(32))
                              .padding(7);
  if (filled) button = std::move(button).filled();
  MessageFn press;
  // The target is bound now, so a press sends the value computed for this view. A disabled button
  // leaves the handler empty, and its target, often a filler 0, is never sent.
  if (enabled) press = [send, target] { return send(target); };
  return std::move(button).on_press_maybe(std::move(press)).into_element();
}

Element number_field(std::string placeholder, std::string value,
                     ValueMessageFn<std::string> on_text) {
  TextInput field = text_field(std::move(placeholder), std::move(value)).width(Length::fixed(80));
  // The input handler is attached only when there is a callback to receive the text.
  if (on_text) std::move(field).on_input(std::move(on_text));
  return field;
}

}  // namespace

std::string decimal_text(std::uint64_t value) { return std::to_string(value); }

namespace {

// Sets the field between its two buttons. The caller must pass empty values when there is no
// `on_text`: both buttons are then disabled and the empty callback is never called.
Element stepped_field(Element field, const StepperValues& values,
                      const ValueMessageFn<std::string>& on_text) {
  // Holds a copy of the callback, because the buttons outlive this call.
  auto send = [on_text](std::uint64_t v) { return on_text(decimal_text(v)); };
  return Row(elements(step_button("icons/minus.svg", values.previous.has_value(),
                                  values.previous.value_or(0), send, true),
                      std::move(field),
                      step_button("icons/plus.svg", values.next.has_value(),
                                  values.next.value_or(0), send, true)))
      .spacing(6)
      .align_items(Alignment::Center);
}

}  // namespace

// The values are worked out before the text is moved into the field; in the other order the
// buttons would be stepping from a moved-from string.
Element stepper_controls(std::string text, StepperRange range, std::uint64_t step,
                         ValueMessageFn<std::string> on_text) {
  const StepperValues values =
      on_text ? parse_stepper_value(text, range, step) : StepperValues{};
  return stepped_field(number_field(std::string(), std::move(text), on_text), values, on_text);
}

Element draft_stepper_controls(const FieldDrafts& drafts, const DraftField& field,
                               std::uint64_t stored, std::uint64_t step,
                               ValueMessageFn<std::string> on_text) {
  // The shown text may be an unfinished draft that differs from the stored number. Stepping from
  // it makes plus on a typed 12 give 13 at step 1, even when 5 is stored.
  const std::string shown = drafts.shown(field.key, decimal_text(stored));
  // A draft that is empty, not a number or out of the field's range turns both buttons off until
  // the text reads as a valid value again.
  const StepperValues values =
      on_text ? parse_stepper_value(shown, {field.min, field.max}, step) : StepperValues{};
  return stepped_field(draft_text_field(drafts, field, decimal_text(stored), 80, on_text),
                       values, on_text);
}

// A step that would pass an end of the range lands on that end. With range 1 to 10 and step 5, a
// text of "3" gives previous 1 and next 8, and "8" gives previous 3 and next 10.
StepperValues parse_stepper_value(std::string_view text, StepperRange range, std::uint64_t step) {
  // Read against the full 64 bits; the field's own range is checked on the next line, and a number
  // outside it is not pulled back in.
  const auto value = read_number(text, std::numeric_limits<std::uint64_t>::max());
  if (!value || *value < range.min || *value > range.max) return {};
  StepperValues out;
  const std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
  // The unsigned subtraction would wrap when the step is larger than the value, so that case
  // counts as 0 and is then raised to the minimum. At the minimum itself there is no previous
  // value.
  if (*value > range.min) out.previous = std::max(range.min, *value >= step ? *value - step : 0);
  // The comparison with `max - step` keeps the addition from wrapping near the top of 64 bits.
  if (*value < range.max) out.next = std::min(range.max, *value <= max - step ? *value + step : max);
  return out;
}

// Slider, buttons and field all report through the same text callback, so the page handles a drag
// just as it handles typing.
Element numeric_stepper_by_activity(const FieldDrafts& drafts, const DraftField& field,
                                    std::uint64_t stored, std::uint64_t step,
                                    std::string_view unit_key,
                                    ValueMessageFn<std::string> on_text) {
  const std::uint64_t u32 = std::numeric_limits<std::uint32_t>::max();
  // The slider's ends are capped at the 32-bit maximum, while the buttons beside it keep the
  // field's full range.
  const std::uint64_t lo = std::min(field.min, u32), hi = std::min(field.max, u32);
  // The slider follows the typed text while it reads as a number, else the stored value.
  const std::string shown = drafts.shown(field.key, decimal_text(stored));
  // A typed number outside the range still moves the slider to the nearest end. For a range of 1
  // to 100, "500" puts it at 100 while both buttons are disabled. The clamp needs the field's
  // minimum not to exceed its maximum.
  const std::uint64_t slid = std::clamp(read_number(shown, u32).value_or(stored), lo, hi);
  Element slider = Slider(static_cast<float>(lo), static_cast<float>(hi), static_cast<float>(slid),
                          [on_text](float v) {
                            return on_text(decimal_text(static_cast<std::uint64_t>(v)));
                          })
                       .step(static_cast<float>(std::min(step, u32)))
                       .width(Length::fixed(180))
                       .height(16);
  Element steps = draft_stepper_controls(drafts, field, stored, step, on_text);
  Element control =
      Row(elements(std::move(slider), std::move(steps))).spacing(8).align_items(Alignment::Center);
  return panel(labeled_row(field.label_key, std::move(control), unit_key));
}

// Unlike the draft steppers, the buttons here step by 1 from the stored `value`, whatever is being
// typed. Buttons and slider send a number through `on_set`; only the text field uses `on_text`.
Element numeric_stepper_cpu_limiter(const FieldDrafts& drafts, const DraftField& field,
                                    std::uint8_t tier, std::uint8_t value,
                                    ValueMessageFn<std::uint8_t> on_set,
                                    ValueMessageFn<std::string> on_text) {
  static constexpr const char* kLabels[] = {"cpu_limiter.focus_allowed_cpu_time",
                                            "cpu_limiter.visible_window_allowed_cpu_time",
                                            "cpu_limiter.background_allowed_cpu_time"};
  // The three tiers' rows stand one under the other; their sliders start at one x.
  std::vector<std::string> labels;
  for (const char* key : kLabels) labels.push_back(label_with_unit(translate_or_key(key), "%"));
  // A tier above 2 takes the background label. This is a copy, because the whole set is moved into
  // the label widget later.
  std::string label = labels[tier < 3 ? tier : 2];
  auto send = [on_set](std::uint64_t v) { return on_set(static_cast<std::uint8_t>(v)); };

  // Only the slider's position is clamped: a stored 0 sits at 1, while the field still shows 0.
  const float shown = static_cast<float>(std::clamp<int>(value, 1, 100));
  Element slider =
      Slider(1, 100, shown,
             [on_set](float v) -> AnyMessage {
               // Rounds to the nearest whole number, so a float just under a step, such as
               // 41.9999, gives 42 and not 41.
               return on_set(static_cast<std::uint8_t>(std::lround(v)));
             })
          .step(1)
          .width(Length::fill())
          .height(16);
  // Minus works from 2 and plus up to 99, so a stored value within 1 to 100 stays there. At 0 the
  // subtraction wraps, but the button is then disabled and the result goes nowhere.
  Element controls = Row(elements(step_button("icons/minus.svg", value >= 2, value - 1u, send, false),
                                  std::move(slider),
                                  step_button("icons/plus.svg", value <= 99, value + 1u, send, false),
                                  draft_text_field(drafts, field, decimal_text(value), 80,
                                                   std::move(on_text), true, "1-100")))
                         .spacing(8)
                         .align_items(Alignment::Center)
                         .width(Length::fill());
  // Equal label widths and the fixed 420 for the controls together line the sliders up across the
  // tiers' rows.
  return Row(elements(SetWideLabel(std::move(label), std::move(labels)),
                      Container(std::move(controls)).width(Length::fixed(420))))
      .spacing(12)
      .height(Length::fixed(kLabeledRowHeight))
      .align_items(Alignment::Center);
}

Element numeric_stepper_app_suspension(const FieldDrafts& drafts, const DraftField& field,
                                       std::uint64_t value, ValueMessageFn<std::string> on_text) {
  Element steps = draft_stepper_controls(drafts, field, value, 1, std::move(on_text));
  return labeled_row(field.label_key, std::move(steps), kUnitSeconds);
}

Element on_off_toggler_by_activity(std::string_view label_key, bool toggled,
                                   ValueMessageFn<bool> on_toggle) {
  return panel(labeled_row(label_key, on_off_toggle(toggled, std::move(on_toggle))));
}

namespace {
// A plain integer without a lock, so lists must be built on one thread. It only grows.
std::uint64_t g_plan_choice_lists = 0;
}  // namespace

// The entry without a GUID must stay first: `select_power_plan_choice` takes the front as "no
// plan" and begins its search behind it.
std::vector<PowerPlanChoice> power_plan_choices(std::span<const PowerPlanInfo> plans) {
  ++g_plan_choice_lists;
  std::vector<PowerPlanChoice> options;
  options.reserve(plans.size() + 1);
  options.push_back(PowerPlanChoice{translate_or_key("common.none"), std::nullopt});
  for (const PowerPlanInfo& plan : plans) {
    options.push_back(
        PowerPlanChoice{plan.active ? plan.name + " (active)" : plan.name, plan.guid});
  }
  return options;
}

std::uint64_t power_plan_choice_lists_built() { return g_plan_choice_lists; }

// The list must hold at least the "None" entry, since both its front and the position after it are
// used unchecked.
PowerPlanOptions select_power_plan_choice(std::vector<PowerPlanChoice> options,
                                          const std::optional<std::string>& selected_guid) {
  PowerPlanOptions out;
  out.options = std::move(options);
  if (!selected_guid) {
    out.selected = out.options.front();
  } else {
    // Only the very text the list gives: a GUID written otherwise shows as it is stored, so the
    // field tells that the rule names the plan another way.
    auto it = std::find_if(out.options.begin() + 1, out.options.end(), [&](const PowerPlanChoice& c) {
      // The GUID is tested for presence before it is read, as an entry may have none.
      return c.guid && *c.guid == *selected_guid;
    });
    // A plan that no longer exists still shows as what is stored.
    out.selected = it != out.options.end() ? *it : PowerPlanChoice{*selected_guid, selected_guid};
  }
  // Finds the position by label and GUID together. With "None", A and B listed, a stored B gives
  // index 2 and no stored plan gives 0. A GUID that no entry has leaves the index empty, though
  // `selected` still carries a choice to show.
  auto pos = std::find(out.options.begin(), out.options.end(), out.selected);
  if (pos != out.options.end()) out.selected_index = static_cast<std::size_t>(pos - out.options.begin());
  return out;
}

// Builds a new list on each call. A view with several pickers can make the list once and hand
// copies to `select_power_plan_choice`.
PowerPlanOptions power_plan_options(std::span<const PowerPlanInfo> plans,
                                    const std::optional<std::string>& selected_guid) {
  return select_power_plan_choice(power_plan_choices(plans), selected_guid);
}

Select<PowerPlanChoice> power_plan_select_by_activity(
    std::span<const PowerPlanInfo> plans, const std::optional<std::string>& selected_guid,
    ValueMessageFn<PowerPlanChoice> on_select) {
  PowerPlanOptions plan = power_plan_options(plans, selected_guid);
  return Select<PowerPlanChoice>(std::move(plan.options), std::move(plan.selected),
                                 std::move(on_select))
      .width(Length::fill());
}

}  // namespace quellmark::ui
