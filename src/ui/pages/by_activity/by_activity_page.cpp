#include "ui/pages/by_activity/state.h"

#include <cstdint>
#include <utility>

#include "toolkit/widgets.h"
#include "ui/widgets/animated.h"
#include "ui/widgets/blocks.h"
#include "ui/widgets/steppers.h"

namespace quellmark {

using namespace toolkit;
using Kind = ByActivityMessage::Kind;

namespace {

constexpr std::uint64_t kIdleTimeoutStep = 1;
constexpr std::uint64_t kCheckIntervalStep = 250;

ui::ValueMessageFn<bool> flag_message(Kind kind) {
  return [kind](bool value) {
    ByActivityMessage m;
    m.kind = kind;
    m.value = value;
    return AnyMessage(std::move(m));
  };
}

ui::ValueMessageFn<std::string> text_message(Kind kind) {
  return [kind](std::string text) {
    ByActivityMessage m;
    m.kind = kind;
    m.text = std::move(text);
    return AnyMessage(std::move(m));
  };
}

ui::ValueMessageFn<ui::PowerPlanChoice> plan_message(Kind kind) {
  return [kind](ui::PowerPlanChoice choice) {
    ByActivityMessage m;
    m.kind = kind;
    m.plan_guid = std::move(choice.guid);
    return AnyMessage(std::move(m));
  };
}

Element row(std::string_view key, Element content) {
  return Container(std::move(content)).width(Length::fill()).id(WidgetId{by_activity_row_id(key)});
}

Element toggle_row(std::string_view key, bool value, Kind kind) {
  return row(key, ui::on_off_toggler_by_activity(key, value, flag_message(kind)));
}

Element plan_row(std::string_view key, std::span<const PowerPlanInfo> plans,
                 const std::optional<std::string>& guid, Kind kind) {
  Element field = Container(ui::power_plan_select_by_activity(plans, guid, plan_message(kind)))
                      .id(WidgetId{by_activity_field_id(key)})
                      .width(Length::fixed(240));
  return row(key, ui::panel(ui::labeled_row(key, std::move(field))));
}

Element stepper_row(const ByActivityTimingDrafts& drafts, bool check_interval,
                    std::uint64_t stored, std::uint64_t step, std::string_view unit_key,
                    Kind kind) {
  const ui::DraftField& field = by_activity_timing_field(check_interval);
  return row(field.label_key,
             ui::numeric_stepper_by_activity(drafts, field, stored, step, unit_key,
                                             text_message(kind)));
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
      toggle_row("by_activity.enable", section.enabled, Kind::SetEnabled),
      plan_row("by_activity.idle_plan", plans, section.power_plans.power_save_guid,
               Kind::IdlePlanSelected),
      plan_row("by_activity.active_plan", plans, section.power_plans.performance_guid,
               Kind::ActivePlanSelected),
      toggle_row("by_activity.keyboard_input", input.keyboard, Kind::SetKeyboardInput),
      toggle_row("by_activity.mouse_input", input.mouse, Kind::SetMouseInput),
      toggle_row("by_activity.controller_input", input.controller, Kind::SetControllerInput),
      stepper_row(drafts, false, section.idle_timeout_seconds, kIdleTimeoutStep,
                  ui::kUnitSeconds, Kind::IdleTimeoutChanged),
      stepper_row(drafts, true, settings.general.check_interval_ms, kCheckIntervalStep,
                  ui::kUnitMilliseconds, Kind::CheckIntervalChanged)));
  return ui::scrollable_column(std::move(column).spacing(8).width(Length::fill()));
}

void update_by_activity(ByActivityTimingDrafts& drafts, SettingsStore& store,
                        const ByActivityMessage& message) {
  const bool interval = message.kind == Kind::CheckIntervalChanged;
  if (!interval && message.kind != Kind::IdleTimeoutChanged) {
    apply_by_activity_message(store, message);
    return;
  }
  // The field's draft decides what is stored: the whole text's value, or the value the field
  // held before its draft began.
  const std::uint64_t stored = interval ? store.draft().general.check_interval_ms
                                        : store.edited_settings().by_activity.idle_timeout_seconds;
  ByActivityMessage applied = message;
  applied.text = ui::decimal_text(drafts.edit(by_activity_timing_field(interval), message.text, stored));
  apply_by_activity_message(store, applied);
}

void apply_by_activity_message(SettingsStore& store, const ByActivityMessage& message) {
  store.edit_profile([&](Settings& edited) {
    ByActivitySettings& section = edited.by_activity;
    InputDetectionSettings& input = section.input_detection;
    auto set_input = [&](bool& source, bool other_a, bool other_b) {
      // At least one input source stays on.
      if (!message.value && !other_a && !other_b) return;
      source = message.value;
    };
    switch (message.kind) {
      case Kind::SetEnabled:
        section.enabled = message.value;
        break;
      case Kind::SetKeyboardInput:
        set_input(input.keyboard, input.mouse, input.controller);
        break;
      case Kind::SetMouseInput:
        set_input(input.mouse, input.keyboard, input.controller);
        break;
      case Kind::SetControllerInput:
        set_input(input.controller, input.keyboard, input.mouse);
        break;
      case Kind::IdleTimeoutChanged:
        if (auto value = ui::draft_value(by_activity_timing_field(false), message.text))
          section.idle_timeout_seconds = *value;
        break;
      case Kind::IdlePlanSelected:
        section.power_plans.power_save_guid = message.plan_guid;
        break;
      case Kind::ActivePlanSelected:
        section.power_plans.performance_guid = message.plan_guid;
        break;
      case Kind::CheckIntervalChanged:
        break;
    }
  });
  if (message.kind == Kind::CheckIntervalChanged) {
    // The check interval lives in the shared general section of the main settings.
    if (auto value = ui::draft_value(by_activity_timing_field(true), message.text))
      store.edit_draft([&](Settings& draft) { draft.general.check_interval_ms = *value; });
  }
  if (message.kind == Kind::SetKeyboardInput || message.kind == Kind::SetMouseInput ||
      message.kind == Kind::SetControllerInput) {
    store.edit_profile([](Settings& edited) {
      const InputDetectionSettings& input = edited.by_activity.input_detection;
      edited.by_activity.switch_to_performance_on_resume =
          input.keyboard || input.mouse || input.controller;
    });
  }
}

}  // namespace quellmark
