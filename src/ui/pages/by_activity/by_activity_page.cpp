#include "ui/pages/by_activity/state.h"

#include <cstdint>
#include <type_traits>
#include <utility>
#include <variant>

#include "core/overloaded.h"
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
Element stepper_row(const ByActivityTimingDrafts& drafts, std::uint64_t stored,
                    std::uint64_t step, std::string_view unit_key) {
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

Element by_activity_page_view(const Settings& settings, const ByActivityTimingDrafts& drafts,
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

void update_by_activity(ByActivityTimingDrafts& drafts, SettingsStore& store,
                        const ByActivityMessage& message) {
  // The field's draft decides what is stored: the whole text's value, or the value the field
  // held before its draft began.
  auto through_draft = [&](auto typed, bool interval, std::uint64_t stored) {
    typed.text = ui::decimal_text(drafts.edit(by_activity_timing_field(interval), typed.text, stored));
    apply_by_activity_message(store, M{std::move(typed)});
  };
  std::visit(Overloaded{
                 [&](const M::IdleTimeoutChanged& m) {
                   through_draft(m, false, store.edited_settings().by_activity.idle_timeout_seconds);
                 },
                 [&](const M::CheckIntervalChanged& m) {
                   through_draft(m, true, store.draft().general.check_interval_ms);
                 },
                 [&](const auto&) { apply_by_activity_message(store, message); },
             },
             message.value);
}

void apply_by_activity_message(SettingsStore& store, const ByActivityMessage& message) {
  bool input_sent = false;
  std::optional<std::uint64_t> check_interval;
  store.edit_profile([&](Settings& edited) {
    ByActivitySettings& section = edited.by_activity;
    InputDetectionSettings& input = section.input_detection;
    auto set_input = [&](bool& source, bool on, bool other_a, bool other_b) {
      input_sent = true;
      // At least one input source stays on.
      if (!on && !other_a && !other_b) return;
      source = on;
    };
    std::visit(
        Overloaded{
            [&](const M::SetEnabled& m) { section.enabled = m.on; },
            [&](const M::SetKeyboardInput& m) {
              set_input(input.keyboard, m.on, input.mouse, input.controller);
            },
            [&](const M::SetMouseInput& m) {
              set_input(input.mouse, m.on, input.keyboard, input.controller);
            },
            [&](const M::SetControllerInput& m) {
              set_input(input.controller, m.on, input.keyboard, input.mouse);
            },
            [&](const M::IdleTimeoutChanged& m) {
              if (auto value = ui::draft_value(by_activity_timing_field(false), m.text))
                section.idle_timeout_seconds = *value;
            },
            [&](const M::CheckIntervalChanged& m) {
              check_interval = ui::draft_value(by_activity_timing_field(true), m.text);
            },
            [&](const M::IdlePlanSelected& m) { section.power_plans.power_save_guid = m.guid; },
            [&](const M::ActivePlanSelected& m) { section.power_plans.performance_guid = m.guid; },
        },
        message.value);
  });
  // The check interval lives in the shared general section of the main settings.
  if (check_interval)
    store.edit_draft([&](Settings& draft) { draft.general.check_interval_ms = *check_interval; });
  if (input_sent) {
    store.edit_profile([](Settings& edited) {
      const InputDetectionSettings& input = edited.by_activity.input_detection;
      edited.by_activity.switch_to_performance_on_resume =
          input.keyboard || input.mouse || input.controller;
    });
  }
}

}  // namespace quellmark
