// The Advanced Power Plan Tuning page: the plan being tuned, the Windows power mode in force and
// what may override the values, one section per power source, the buttons that read and write
// the plan, and the status line.

#include "toolkit/controls.h"
#include "toolkit/widgets.h"
#include "ui/pages/advanced_power_plan_tuning/tuning_views.h"
#include "ui/strings/strings.h"
#include "ui/widgets/blocks.h"
#include "ui/widgets/steppers.h"

namespace quellmark {

using namespace toolkit;

namespace {

using M = AdvancedPowerPlanTuningMessage;

// Indexed by the power mode number, so the order must stay: 3 gives
// "processor_power.mode_balanced". Entry 0 also stands in for numbers past the end.
constexpr std::string_view kModeSuffixes[] = {"unknown",          "battery_saver",   "better_battery",
                                              "balanced",         "high_performance", "max_performance",
                                              "game_mode",        "mixed_reality"};
// Indexed by the numeric value of BoostMode. The length is also the bound for labels and for the
// list of choices, so a new mode needs its name here at its own position.
constexpr std::string_view kBoostNames[] = {"disabled",
                                            "enabled",
                                            "aggressive",
                                            "efficient_enabled",
                                            "efficient_aggressive",
                                            "aggressive_at_guaranteed",
                                            "efficient_aggressive_at_guaranteed"};

Element text_line(std::string text) { return Text(std::move(text)).width(Length::fill()); }

// The slider and the stepper show the same value but report differently: the slider sends a
// finished number as SetValue, the stepper sends the raw text as ValueTextChanged, which may not
// be a valid percentage yet.
Element percentage_row(const ui::FieldDrafts& drafts, bool battery, ProcessorPowerField field,
                       std::uint32_t value) {
  // The title keeps its one line; the slider gives way when the window is narrow.
  Element label = Text(ui::label_with_unit(translate_or_key(processor_power_field_key(field)), "%"))
                      .width(Length::shrink());
  // The clamp is for the slider alone. A value of 130 puts the slider at 100, while the stepper
  // below still receives 130.
  Element slider = Slider(0, 100, static_cast<float>(std::min(value, 100u)),
                          [battery, field](float v) {
                            // Adding a half before the cast rounds to the nearest whole number,
                            // since the cast cuts off the fraction: 41.9 becomes 42.4 and then 42,
                            // where a bare cast would give 41. This works because the range starts
                            // at 0 and has no negative values.
                            return AnyMessage(M{M::SetValue{
                                battery, field, static_cast<std::uint32_t>(v + 0.5f)}});
                          })
                       .step(1)
                       .width(Length::fill())
                       .height(16);
  // The leading false names a draft of one of the page's sides, not of the preset editor, whose
  // drafts live in the same FieldDrafts.
  Element stepper = ui::draft_stepper_controls(
      drafts, processor_power_draft_field(false, battery, field), value, 1,
      [battery, field](std::string text) {
        return AnyMessage(M{M::ValueTextChanged{battery, field, std::move(text)}});
      });
  return Row(elements(std::move(label), ui::at_most_wide(std::move(slider), 180), std::move(stepper)))
      .spacing(8)
      .height(Length::fixed(46))
      .align_items(Alignment::Center)
      .width(Length::fill());
}

}  // namespace

std::string boost_mode_label(BoostMode mode) {
  const auto index = static_cast<std::size_t>(mode);
  // A mode outside the table gives an empty label instead of a read past the end of the array.
  if (index >= std::size(kBoostNames)) return {};
  return translate_or_key("processor_power.boost_" + std::string(kBoostNames[index]));
}

std::vector<BoostModeChoice> boost_mode_choices() {
  std::vector<BoostModeChoice> choices;
  for (std::size_t i = 0; i < std::size(kBoostNames); ++i) {
    // The position is the mode's number, so the list follows kBoostNames and each label comes from
    // the same function that labels the selected mode.
    const auto mode = static_cast<BoostMode>(i);
    choices.push_back({boost_mode_label(mode), mode});
  }
  return choices;
}

// CoreParkingMin and any unlisted value leave the switch and get the core parking key.
// processor_power_field falls back the same way, so a row's label and its value stay matched.
std::string_view processor_power_field_key(ProcessorPowerField field) {
  switch (field) {
    case ProcessorPowerField::PerformanceMin:
      return "processor_power.processor_min";
    case ProcessorPowerField::PerformanceMax:
      return "processor_power.processor_max";
    case ProcessorPowerField::BoostPolicy:
      return "processor_power.boost_policy";
    case ProcessorPowerField::CoreParkingMin:
      break;
  }
  return "processor_power.core_parking_min";
}

Element plan_tuning_side_section(bool battery, const AdvancedPowerPlanTuningPageState& page,
                                 std::span<const AdvancedPowerPlanTuningPreset> presets) {
  // Dereferences page.values without a test, so the caller must make sure the values have been
  // read; the page view does so before adding either section.
  const ProcessorPowerValues& values = battery ? page.values->battery : page.values->ac;
  std::vector<AdvancedPowerPlanTuningPreset> options = tuning_preset_options(presets);
  // Must run before the picker is built, because the options are moved into it there. An empty
  // result leaves nothing selected, and the picker shows the "common.custom" placeholder, as when
  // the values match no preset.
  std::optional<AdvancedPowerPlanTuningPreset> shown =
      matching_tuning_preset(options, battery ? page.battery_preset : page.ac_preset, values);
  Element picker = ui::Select<AdvancedPowerPlanTuningPreset>(
                       std::move(options), std::move(shown),
                       [battery](AdvancedPowerPlanTuningPreset preset) {
                         return AnyMessage(M{M::PresetPicked{battery, std::move(preset)}});
                       })
                       .placeholder(translate_or_key("common.custom"))
                       .width(Length::fill());

  Column body;
  for (ProcessorPowerField field : kProcessorPowerFields)
    body.add(percentage_row(page.drafts, battery, field, processor_power_field(values, field)));
  // Pairs the mode with the label boost_mode_choices gives it, so a mode within the table equals
  // one of the listed options.
  std::optional<BoostModeChoice> mode = BoostModeChoice{boost_mode_label(values.boost_mode), values.boost_mode};
  Element boost = ui::Select<BoostModeChoice>(boost_mode_choices(), std::move(mode),
                                              [battery](BoostModeChoice choice) {
                                                return AnyMessage(
                                                    M{M::SetBoostMode{battery, choice.value}});
                                              })
                      .width(Length::fixed(280));
  // On a narrow page the 280-wide field goes under its label rather than squeezing it.
  body.add(ui::labeled_row("processor_power.boost_mode", std::move(boost)));

  // One number serves twice: it picks the flag in page.expanded and travels in ToggleSection, so
  // the header toggles the same section whose state it shows. A/C is 0, battery is 1.
  const std::size_t side = battery ? 1 : 0;
  M toggle{M::ToggleSection{static_cast<std::uint8_t>(side)}};
  return Container(ui::collapsible_section(
                       battery ? "processor_power.battery_preset" : "processor_power.ac_preset",
                       page.expanded[side], ui::send(std::move(toggle)),
                       ui::at_most_wide(std::move(picker), 280),
                       std::move(body).width(Length::fill())))
      .id(WidgetId{battery ? "processor_power.battery" : "processor_power.ac"})
      .width(Length::fill());
}

Element advanced_power_plan_tuning_page_view(const AdvancedPowerPlanTuningPageState& page,
                                             std::span<const AdvancedPowerPlanTuningPreset> presets,
                                             std::span<const PowerPlanInfo> plans,
                                             std::uint8_t power_mode) {
  std::vector<TargetPlanChoice> choices;
  std::optional<TargetPlanChoice> selected;
  for (const PowerPlanInfo& plan : plans) {
    choices.push_back({plan.guid, plan.active ? plan.name + " (active)" : plan.name});
    // The first plan with the target's guid wins. Copying the finished choice keeps the "
    // (active)" suffix in the selection too, and the copy stays good when the vector grows. With
    // no target, or one that is not in the list, nothing is selected.
    if (!selected && page.target_plan && plan.guid == *page.target_plan) selected = choices.back();
  }
  Element target = ui::Select<TargetPlanChoice>(std::move(choices), std::move(selected),
                                                [](TargetPlanChoice choice) {
                                                  return AnyMessage(M{M::TargetPlanSelected{
                                                      std::move(choice.guid)}});
                                                })
                       .width(Length::shrink());
  Column column;
  column.add(ui::panel(Row(elements(text_line(translate_or_key("processor_power.target_plan")),
                                    Container(std::move(target)).id(WidgetId{"processor_power.target"})))
                           .spacing(12)
                           .align_items(Alignment::Center)
                           .width(Length::fill())));

  // A number past the table falls back to 0, "unknown": with eight names, 7 is still looked up and
  // 8 becomes 0.
  const std::size_t mode = power_mode < std::size(kModeSuffixes) ? power_mode : 0;
  const std::string mode_label =
      translate_or_key("processor_power.mode_" + std::string(kModeSuffixes[mode]));
  column.add(text_line(fill_placeholders(translate_or_key("processor_power.effective_power_mode"),
                                         {"mode"}, {mode_label})));
  if (auto notice = plan_tuning_notice(page, plans, power_mode)) column.add(text_line(*notice));
  // Until a read of the target plan succeeds there are no values, so both sections are left out
  // and only the plan picker, mode line, notice, buttons and status remain.
  if (page.values) {
    column.add(plan_tuning_side_section(false, page, presets));
    column.add(plan_tuning_side_section(true, page, presets));
  }

  // Reading needs only a target plan. Without one the button gets an empty function and so has no
  // message to send.
  Element refresh = ui::AnimatedButton(Text(translate_or_key("processor_power.refresh_values")))
                        .on_press_maybe(page.target_plan ? ui::send(M{M::RefreshValues{}})
                                                         : ui::MessageFn())
                        .into_element();
  // Applying needs values that were read and at least one pending edit, so an untouched page
  // offers nothing to write.
  Element apply = ui::AnimatedButton(Text(translate_or_key("settings.apply")))
                      .on_press_maybe(page.values && page.has_pending_edits
                                          ? ui::send(M{M::ApplyValues{}})
                                          : ui::MessageFn())
                      .into_element();
  column.add(ui::panel(Row(elements(Container(std::move(refresh)).id(WidgetId{"processor_power.refresh"}),
                                    Container(std::move(apply)).id(WidgetId{"processor_power.apply"})))
                           .spacing(8)
                           .width(Length::fill())));
  // Added even when the status is empty, so the container can be found by its id at any time.
  column.add(Container(text_line(page.status)).id(WidgetId{kTuningStatusId}).width(Length::fill()));
  return ui::scrollable_column(std::move(column).spacing(8).width(Length::fill()));
}

}  // namespace quellmark
