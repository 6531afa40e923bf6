// The rule editor of By CPU Load and By Time: the rule of the working copy under edit, with the
// texts as typed, and Save only while every draft is valid and the rule has a name.

#include <algorithm>
#include <cmath>

#include "core/text.h"
#include "settings/reader_values.h"
#include "toolkit/controls.h"
#include "toolkit/widgets.h"
#include "ui/pages/power_rules/state.h"
#include "ui/strings/strings.h"
#include "ui/widgets/blocks.h"
#include "ui/widgets/editor_card.h"
#include "ui/widgets/field_drafts.h"
#include "ui/widgets/select.h"
#include "ui/widgets/steppers.h"

namespace quellmark {

using namespace toolkit;

namespace {

using M = PowerRulesMessage;
using ComparisonChoice = ui::LabeledChoice<CpuLoadComparison>;

constexpr float kEditorMaxWidth = 800;
constexpr float kEditorMaxHeight = 760;
// A fixed label width lines up the sliders of all number rows, however long the translated labels
// are.
constexpr float kNumberLabelWidth = 180;

// Captures the field and position by value, because the returned function is called long after
// this call has ended. The text travels unparsed; apply_draft decides whether it becomes a value.
ui::ValueMessageFn<std::string> field_message(PowerRuleDraftField field, std::size_t index) {
  return [field, index](std::string text) {
    return AnyMessage(M{M::FieldTextChanged{field, index, std::move(text)}});
  };
}

// Gives a part of the editor its findable id. Fields fill their column by default, while the
// dialog buttons pass Length::shrink() to keep their own size.
Element with_id(std::string_view part, Element content, Length width = Length::fill()) {
  return Container(std::move(content)).id(WidgetId{power_rule_editor_id(part)}).width(width);
}

// The plan select of a rule: the listed plan however its GUID is written, or the stored text.
// `Choice` is the rule's plan or its else plan.
template <class Choice>
Element plan_select(std::span<const PowerPlanInfo> plans, const std::optional<std::string>& guid,
                    std::size_t index) {
  return ui::power_plan_select_by_activity(plans, guid, [index](ui::PowerPlanChoice choice) {
    return AnyMessage(M{Choice{index, std::move(choice.guid)}});
  });
}

Element plan_panel(std::span<const PowerPlanInfo> plans, const std::optional<std::string>& guid,
                   std::size_t index) {
  return ui::panel(ui::labeled_row("by_running_app.power_plan",
                                   plan_select<M::SelectPowerPlan>(plans, guid, index)));
}

// One number shown twice, as a slider and as a text field. Both send their change through the same
// `on_text`, so a drag takes the same path through the drafts as typing does, and replaces
// whatever text was there.
Element power_rule_number_row(const ui::FieldDrafts& drafts, std::uint64_t key, std::size_t index,
                              PowerRuleDraftField field, std::string_view label_key,
                              std::uint32_t value, std::uint32_t maximum) {
  const std::string unit = field == PowerRuleDraftField::Duration ? "s" : "%";
  const ui::ValueMessageFn<std::string> on_text = field_message(field, index);
  Element label = Text(ui::label_with_unit(translate_or_key(label_key), unit))
                      .width(Length::fixed(kNumberLabelWidth));
  // The slider's position is held to its range: a stored 120 with a maximum of 100 puts the handle
  // at 100, while the text field still shows 120.
  Element slider = Slider(0, static_cast<float>(maximum),
                          static_cast<float>(std::min(value, maximum)),
                          [on_text](float v) {
                            // The slider works in floats and the drafts in text, so the position
                            // is rounded to a whole number first: 41.6 is sent as "42".
                            return on_text(ui::decimal_text(static_cast<std::uint64_t>(std::lround(v))));
                          })
                       .step(1)
                       .width(Length::fill())
                       .height(16);
  // A refused value names its range under the field, which is why Save is off.
  Element number = ui::draft_text_field(drafts, power_rule_draft_field(key, field),
                                        ui::decimal_text(value), 80, on_text);
  // Indexed by the numeric value of PowerRuleDraftField, so the order must follow the enum:
  // UpperThreshold is 3 and picks "upper_threshold". The same order is kept in
  // power_rule_draft_field.
  static constexpr std::string_view kParts[] = {"start", "end", "threshold", "upper_threshold",
                                                "duration"};
  Element row = Row(elements(std::move(label), std::move(slider),
                             Container(std::move(number))
                                 .id(WidgetId{power_rule_editor_id(kParts[static_cast<int>(field)])})))
                    .spacing(10)
                    .height(Length::fixed(34))
                    .align_items(Alignment::Center)
                    .width(Length::fill());
  return ui::panel(std::move(row));
}

// Builds the fields of one CPU load rule from the working copy. The messages carry the rule's
// position, while the drafts are looked up by its row key, so both are passed down.
Column cpu_load_fields(const PowerRulesPageState& page, const ByCpuLoadRule& rule,
                       std::uint64_t key, std::span<const PowerPlanInfo> plans) {
  const std::size_t index = page.editing_index;
  std::vector<ComparisonChoice> comparisons = {
      {translate_or_key("by_cpu_load.comparison_at_or_below"), CpuLoadComparison::AtOrBelow},
      {translate_or_key("by_cpu_load.comparison_at_or_above"), CpuLoadComparison::AtOrAbove},
      {translate_or_key("by_cpu_load.comparison_between"), CpuLoadComparison::Between}};
  // Stays empty when the rule's comparison matches none of the listed choices, and the select then
  // opens with nothing chosen. It takes a copy of the choice, as the list itself is moved into the
  // select below.
  std::optional<ComparisonChoice> selected;
  for (const ComparisonChoice& choice : comparisons)
    if (choice.value == rule.comparison) selected = choice;
  Element comparison =
      ui::Select<ComparisonChoice>(std::move(comparisons), std::move(selected),
                                   [index](ComparisonChoice choice) {
                                     return AnyMessage(M{M::SelectComparison{index, choice.value}});
                                   })
          .width(Length::fixed(240));
  Element condition = ui::panel(
      Row(elements(Container(ui::help_label("by_cpu_load.if")).width(Length::fill()),
                   std::move(comparison)))
          .spacing(12)
          .height(Length::fixed(34))
          .align_items(Alignment::Center)
          .width(Length::fill()));

  // The upper threshold has a meaning only for a range. Its row is built in every case and the
  // motion layer shows or hides it, so changing the comparison doesn't add or remove an element of
  // the column.
  const bool between = rule.comparison == CpuLoadComparison::Between;
  // A rule without an upper threshold shows 100, the same number SelectComparison stores when a
  // rule first becomes a range.
  Element upper = ui::MotionLayer::visibility(
      power_rule_number_row(page.drafts, key, index, PowerRuleDraftField::UpperThreshold,
                            "by_cpu_load.upper_threshold", rule.upper_threshold_percent.value_or(100),
                            100),
      between);

  Element else_switch = ui::labeled_row(
      "by_cpu_load.else", ui::on_off_toggle(rule.else_enabled, [index](bool on) {
        return AnyMessage(M{M::SetElseEnabled{index, on}});
      }));
  // Handled like the upper threshold: the row exists whether or not the else branch is on, and
  // only its visibility follows the switch. The stored else plan is kept while hidden.
  Element else_plan = ui::MotionLayer::visibility(
      ui::labeled_row("by_running_app.power_plan",
                      plan_select<M::SelectElsePowerPlan>(plans, rule.else_power_plan_guid, index)),
      rule.else_enabled);
  Element else_panel = ui::panel(
      Column(elements(std::move(else_switch), std::move(else_plan))).spacing(12).width(Length::fill()));

  // The duration is capped while still 64 bits wide and only then narrowed. The other order would
  // wrap: 4294967297 seconds would become 1, whereas the cap makes it 86400.
  return Column(elements(
      std::move(condition),
      power_rule_number_row(page.drafts, key, index, PowerRuleDraftField::Threshold,
                            "by_cpu_load.threshold", rule.threshold_percent, 100),
      std::move(upper),
      power_rule_number_row(page.drafts, key, index, PowerRuleDraftField::Duration,
                            "by_cpu_load.duration",
                            static_cast<std::uint32_t>(std::min<std::uint64_t>(rule.duration_seconds, 86400)),
                            86400),
      plan_panel(plans, rule.power_plan_guid, index), std::move(else_panel)));
}

// `stored` is the text from the rule, and the drafts supply what was typed if the field has a
// draft. Limits, parser and label come from power_rule_draft_field, so the view and the update
// agree on what counts as a valid time.
Element time_field(const ui::FieldDrafts& drafts, std::uint64_t key, PowerRuleDraftField time,
                   std::string_view part, const std::string& stored, std::size_t index) {
  const ui::DraftField draft = power_rule_draft_field(key, time);
  Element field = ui::draft_text_field(drafts, draft, stored,
                                       ui::DraftFieldLook{Length::fill(), true, "HH:MM"},
                                       field_message(time, index));
  const std::string_view label_key = draft.label_key;
  Element column = Column(elements(Text(translate_or_key(label_key)), with_id(part, std::move(field))))
                       .spacing(8)
                       .width(Length::fill());
  return Container(ui::panel(std::move(column))).width(Length::fill());
}

Column time_fields(const PowerRulesPageState& page, const ByTimeRule& rule, std::uint64_t key,
                   std::span<const PowerPlanInfo> plans) {
  const std::size_t index = page.editing_index;
  // The loop below casts the position to Weekday, so this order has to match the enum's values,
  // Monday first.
  static constexpr std::string_view kDayKeys[] = {"weekday.mon", "weekday.tue", "weekday.wed",
                                                  "weekday.thu", "weekday.fri", "weekday.sat",
                                                  "weekday.sun"};
  Row days;
  for (std::size_t d = 0; d < std::size(kDayKeys); ++d) {
    const auto day = static_cast<Weekday>(d);
    // Looks the day up by value, as the rule's list holds days in the order they were added rather
    // than in week order.
    const bool selected = std::find(rule.days.begin(), rule.days.end(), day) != rule.days.end();
    // The button asks for the opposite of what it shows. With Monday in the list `selected` is
    // true and a press sends on = false, which makes SetDay take it out.
    days.add(ui::segmented_choice_button(translate_or_key(kDayKeys[d]), selected,
                                         ui::send(M{M::SetDay{index, day, !selected}}), false)
                 .into_element());
  }
  Element times =
      Row(elements(time_field(page.drafts, key, PowerRuleDraftField::StartTime, "start",
                              rule.start_time, index),
                   time_field(page.drafts, key, PowerRuleDraftField::EndTime, "end", rule.end_time,
                              index)))
          .spacing(12)
          .width(Length::fill());
  return Column(elements(ui::panel(std::move(days).spacing(8).width(Length::fill())), std::move(times),
                         plan_panel(plans, rule.power_plan_guid, index)));
}

}  // namespace

std::string power_rule_editor_id(std::string_view part) {
  // For example, "name" gives "power_rules.editor.name".
  return "power_rules.editor." + std::string(part);
}

// Reads the rule from the page's working copy alone, so the card shows edits that the profile
// doesn't have yet. `by_cpu_load` must be the same value the editor was opened with, because
// `editing_index` is a position in that one list.
std::optional<Element> power_rule_editor_view(const PowerRulesPageState& page, bool by_cpu_load,
                                              std::span<const PowerPlanInfo> plans) {
  if (!page.editor) return std::nullopt;
  const Settings& copy = *page.editor;
  const std::size_t index = page.editing_index;
  const std::size_t count = by_cpu_load ? copy.by_cpu_load.rules.size() : copy.by_time.rules.size();
  // Guards each `rules[index]` below. PowerRulesFace::editor_open makes the same test, so the
  // shell's idea of an open editor agrees with what is drawn.
  if (index >= count) return std::nullopt;
  // The drafts are filed under the row key, and apply_draft uses that key too; with another one
  // the typed text would not be found again. The position stands in only if the rule has no key.
  const std::uint64_t key = index < page.row_keys.size() ? page.row_keys[index] : index;

  const std::string& name =
      by_cpu_load ? copy.by_cpu_load.rules[index].name : copy.by_time.rules[index].name;
  // The name has no draft: each keystroke goes straight into the working copy, blank or not, and
  // is judged only by `can_save`.
  Element name_field = ui::text_field(translate_or_key("common.rule_name"), name)
                           .max_characters(kMaxNameCharacters)
                           .on_input([index](std::string text) {
                             return AnyMessage(M{M::RuleNameChanged{index, std::move(text)}});
                           });
  Element name_panel =
      ui::panel(Column(elements(Text(translate_or_key("common.rule_name")),
                                with_id("name", std::move(name_field))))
                    .spacing(8)
                    .width(Length::fill()));
  // Both calls take references into the working copy, which the page owns and this function
  // doesn't change.
  Column fields = by_cpu_load ? cpu_load_fields(page, copy.by_cpu_load.rules[index], key, plans)
                              : time_fields(page, copy.by_time.rules[index], key, plans);
  Element body = ui::scrollable_column(
      Column(elements(std::move(name_panel), std::move(fields).spacing(10).width(Length::fill())))
          .spacing(12)
          .width(Length::fill()));

  // A name made only of white space trims to nothing and turns Save off. The trimmed text is used
  // for this test alone; the name is kept as typed. save_rule repeats the draft test but not the
  // name test.
  const bool can_save =
      power_rule_drafts_are_valid(page) && !trim_unicode_white_space(name).empty();
  std::vector<Element> buttons;
  buttons.push_back(with_id("cancel",
                            ui::dialog_button("common.cancel", false,
                                              ui::send(M{M::CancelRule{}})),
                            Length::shrink()));
  // With `can_save` false the button gets an empty function, so there is no message for a press to
  // send.
  buttons.push_back(with_id(
      "save", ui::dialog_button("common.save", true,
                                can_save ? ui::send(M{M::SaveRule{}}) : ui::MessageFn()),
      Length::shrink()));
  // The card is given the same CancelRule as the Cancel button, so either way of closing drops the
  // working copy and the drafts.
  return ui::editor_card(translate_or_key(page.editing_new_rule ? "common.create" : "common.edit"),
                         ui::send(M{M::CancelRule{}}), std::move(body),
                         std::move(buttons), kEditorMaxWidth, kEditorMaxHeight);
}

}  // namespace quellmark
