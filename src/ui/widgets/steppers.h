#pragma once

// Whole-number stepper rows (label, minus, field, plus and on two of them a slider), and the
// By Activity page's on/off row and power plan picker. They keep nothing; every action becomes
// the owning page's message.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "recovery/power_plans.h"
#include "toolkit/widget.h"
#include "ui/widgets/animated.h"
#include "ui/widgets/field_drafts.h"
#include "ui/widgets/select.h"

namespace quellmark::ui {

struct StepperRange {
  std::uint64_t min = 0;
  std::uint64_t max = 0;
};

// What minus and plus would set for a typed text; none disables that button.
struct StepperValues {
  std::optional<std::uint64_t> previous;
  std::optional<std::uint64_t> next;
  friend bool operator==(const StepperValues&, const StepperValues&) = default;
};

// Only ASCII digits after at most one leading "+"; out of range or too large for 64 bits gives
// neither value.
StepperValues parse_stepper_value(std::string_view text, StepperRange range, std::uint64_t step);

// The decimal text a control hands to a page: no sign, no leading zeros, no grouping.
std::string decimal_text(std::uint64_t value);

// Minus, an 80-wide field showing `text` and plus, spacing 6: the buttons step from the text and
// send their value as text through `on_text`, like typing. Without `on_text` all three are inert.
toolkit::Element stepper_controls(std::string text, StepperRange range, std::uint64_t step,
                                  ValueMessageFn<std::string> on_text);

// The same around a draft-backed field: the buttons step from what the field shows.
toolkit::Element draft_stepper_controls(const FieldDrafts& drafts, const DraftField& field,
                                        std::uint64_t stored, std::uint64_t step,
                                        ValueMessageFn<std::string> on_text);

toolkit::Element numeric_stepper_by_activity(const FieldDrafts& drafts, const DraftField& field,
                                             std::uint64_t stored, std::uint64_t step,
                                             std::string_view unit_key,
                                             ValueMessageFn<std::string> on_text);

// `on_set` carries a value from the buttons or the slider, `on_text` a typed text; the page puts
// its target (defaults or rule) and the tier into both, and names the tier's draft field.
toolkit::Element numeric_stepper_cpu_limiter(const FieldDrafts& drafts, const DraftField& field,
                                             std::uint8_t tier, std::uint8_t value,
                                             ValueMessageFn<std::uint8_t> on_set,
                                             ValueMessageFn<std::string> on_text);

toolkit::Element numeric_stepper_app_suspension(const FieldDrafts& drafts, const DraftField& field,
                                                std::uint64_t value,
                                                ValueMessageFn<std::string> on_text);

toolkit::Element on_off_toggler_by_activity(std::string_view label_key, bool toggled,
                                            ValueMessageFn<bool> on_toggle);

struct PowerPlanChoice {
  std::string label;
  std::optional<std::string> guid;
  friend bool operator==(const PowerPlanChoice&, const PowerPlanChoice&) = default;
};

// "None" first, then the plans in the order given (the active one marked); the selection is the
// listed plan with the stored GUID however it is written, or the GUID itself when no plan has it.
struct PowerPlanOptions {
  std::vector<PowerPlanChoice> options;
  PowerPlanChoice selected;
  std::optional<std::size_t> selected_index;
};
PowerPlanOptions power_plan_options(std::span<const PowerPlanInfo> plans,
                                    const std::optional<std::string>& selected_guid);
// The options alone, for a view whose many fields share one list.
std::vector<PowerPlanChoice> power_plan_choices(std::span<const PowerPlanInfo> plans);
// The selection among options `power_plan_choices` made.
PowerPlanOptions select_power_plan_choice(std::vector<PowerPlanChoice> options,
                                          const std::optional<std::string>& selected_guid);
// How many option lists `power_plan_choices` has built in this process, for benchmarks that hold
// a view to one list per pass.
std::uint64_t power_plan_choice_lists_built();

// The plan select of the By Activity page, filling what it is given; the rule pages build theirs
// the same way.
Select<PowerPlanChoice> power_plan_select_by_activity(
    std::span<const PowerPlanInfo> plans, const std::optional<std::string>& selected_guid,
    ValueMessageFn<PowerPlanChoice> on_select);

}  // namespace quellmark::ui
