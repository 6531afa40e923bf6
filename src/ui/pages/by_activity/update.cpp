// By Activity's update: a typed number becomes its field's draft before it is stored, the check
// interval goes to the shared general section, and at least one input source stays on.

#include <cstdint>
#include <optional>
#include <utility>
#include <variant>

#include "core/overloaded.h"
#include "ui/widgets/steppers.h"
#include "ui/pages/by_activity/state.h"

namespace quellmark {

namespace {

using M = ByActivityMessage;

// The message's change of the edited profile (the check interval goes to the shared general
// section); texts that are not a number within the bounds change nothing. Counts its own draft
// edits through the store.
void edit_by_activity(SettingsStore& store, const ByActivityMessage& message) {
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

}  // namespace

PageOutcome update_by_activity(ByActivityPageState& drafts, SettingsStore& store,
                               const ByActivityMessage& message) {
  // The field's draft decides what is stored: the whole text's value, or the value the field
  // held before its draft began.
  auto through_draft = [&](auto typed, bool interval, std::uint64_t stored) {
    typed.text = ui::decimal_text(drafts.edit(by_activity_timing_field(interval), typed.text, stored));
    edit_by_activity(store, M{std::move(typed)});
  };
  std::visit(Overloaded{
                 [&](const M::IdleTimeoutChanged& m) {
                   through_draft(m, false, store.edited_settings().by_activity.idle_timeout_seconds);
                 },
                 [&](const M::CheckIntervalChanged& m) {
                   through_draft(m, true, store.draft().general.check_interval_ms);
                 },
                 [&](const auto&) { edit_by_activity(store, message); },
             },
             message.value);
  return PageOutcome::none();
}

}  // namespace quellmark
