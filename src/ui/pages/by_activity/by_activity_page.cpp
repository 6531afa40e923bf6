#include "ui/pages/by_activity/state.h"

#include <cstdint>
#include <type_traits>
#include <utility>

#include "toolkit/widgets.h"
#include "ui/widgets/animated.h"
#include "ui/widgets/blocks.h"
#include "ui/widgets/steppers.h"

namespace quellmark {

using namespace toolkit;
using M = ByActivityMessage;

namespace {

constexpr std::uint64_t kIdleTimeoutStep = 1;
constexpr std::uint64_t kCheckIntervalStep = 250;

template <class Alternative>
ui::ValueMessageFn<bool> flag_message() {
  return [](bool on) { return AnyMessage(M{Alternative{on}}); };
}

template <class Alternative>
ui::ValueMessageFn<std::string> text_message() {
  return [](std::string text) { return AnyMessage(M{Alternative{std::move(text)}}); };
}

template <class Alternative>
ui::ValueMessageFn<ui::PowerPlanChoice> plan_message() {
  return [](ui::PowerPlanChoice choice) {
    return AnyMessage(M{Alternative{std::move(choice.guid)}});
  };
}

Element row(std::string_view key, Element content) {
  return Container(std::move(content)).width(Length::fill()).id(WidgetId{by_activity_row_id(key)});
}

template <class Alternative>
Element toggle_row(std::string_view key, bool value) {
  return row(key, ui::on_off_toggler_by_activity(key, value, flag_message<Alternative>()));
}

template <class Alternative>
Element plan_row(std::string_view key, std::span<const PowerPlanInfo> plans,
                 const std::optional<std::string>& guid) {
  Element field = Container(ui::power_plan_select_by_activity(plans, guid,
                                                              plan_message<Alternative>()))
                      .id(WidgetId{by_activity_field_id(key)})
                      .width(Length::fixed(240));
  return row(key, ui::panel(ui::labeled_row(key, std::move(field))));
}

template <class Alternative>
Element stepper_row(const ByActivityPageState& drafts, std::uint64_t stored, std::uint64_t step,
                    std::string_view unit_key) {
  constexpr bool check_interval = std::is_same_v<Alternative, M::CheckIntervalChanged>;
  const ui::DraftField& field = by_activity_timing_field(check_interval);
  return row(field.label_key,
             ui::numeric_stepper_by_activity(drafts, field, stored, step, unit_key,
                                             text_message<Alternative>()));
}

}  // namespace

std::string by_activity_row_id(std::string_view label_key) {
  return "by_activity.row." + std::string(label_key);
}

std::string by_activity_field_id(std::string_view label_key) {
  return "by_activity.field." + std::string(label_key);
}

Element by_activity_page_view(const Settings& settings, const ByActivityPageState& drafts,
                              std::span<const PowerPlanInfo> plans) {
  const ByActivitySettings& section = settings.by_activity;
  const InputDetectionSettings& input = section.input_detection;
  Column column(elements(
      toggle_row<M::SetEnabled>("by_activity.enable", section.enabled),
      plan_row<M::IdlePlanSelected>("by_activity.idle_plan", plans,
                                    section.power_plans.power_save_guid),
      plan_row<M::ActivePlanSelected>("by_activity.active_plan", plans,
                                      section.power_plans.performance_guid),
      toggle_row<M::SetKeyboardInput>("by_activity.keyboard_input", input.keyboard),
      toggle_row<M::SetMouseInput>("by_activity.mouse_input", input.mouse),
      toggle_row<M::SetControllerInput>("by_activity.controller_input", input.controller),
      stepper_row<M::IdleTimeoutChanged>(drafts, section.idle_timeout_seconds, kIdleTimeoutStep,
                                         ui::kUnitSeconds),
      stepper_row<M::CheckIntervalChanged>(drafts, settings.general.check_interval_ms,
                                           kCheckIntervalStep, ui::kUnitMilliseconds)));
  return ui::scrollable_column(std::move(column).spacing(8).width(Length::fill()));
}

}  // namespace quellmark
