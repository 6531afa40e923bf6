#pragma once

// The By Activity page: whether the idle and active power plans follow user activity, which
// plans those are, which inputs count, the idle timeout and the check interval. Its view reads
// the settings of the edited profile; its messages change them through the store.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "recovery/power_plans.h"
#include "settings/settings.h"
#include "settings/settings_store.h"
#include "toolkit/widget.h"
#include "ui/page_outcome.h"
#include "ui/widgets/field_drafts.h"

namespace quellmark {

struct ByActivityMessage {
  struct SetEnabled {
    bool on = false;
  };
  // The three input sources: at least one stays on.
  struct SetKeyboardInput {
    bool on = false;
  };
  struct SetMouseInput {
    bool on = false;
  };
  struct SetControllerInput {
    bool on = false;
  };
  // The number fields send their text as typed.
  struct IdleTimeoutChanged {
    std::string text;
  };
  struct CheckIntervalChanged {
    std::string text;
  };
  // None for the "None" option.
  struct IdlePlanSelected {
    std::optional<std::string> guid;
  };
  struct ActivePlanSelected {
    std::optional<std::string> guid;
  };
  std::variant<SetEnabled, SetKeyboardInput, SetMouseInput, SetControllerInput,
               IdleTimeoutChanged, CheckIntervalChanged, IdlePlanSelected, ActivePlanSelected>
      value;
};

// The By Activity page's two number fields as typed.
using ByActivityPageState = ui::FieldDrafts;
// The idle timeout in seconds (1..3600) or the check interval in milliseconds (250..60000).
const ui::DraftField& by_activity_timing_field(bool check_interval);

bool by_activity_timing_is_valid(const ByActivityPageState& drafts);

// The container around each row: "by_activity.row." and the row's label key.
std::string by_activity_row_id(std::string_view label_key);
// The container around a plan row's select: "by_activity.field." and the row's label key.
std::string by_activity_field_id(std::string_view label_key);

// The page's rows in their scrollable column; every interaction publishes a ByActivityMessage.
toolkit::Element by_activity_page_view(const Settings& settings, const ByActivityPageState& drafts,
                                       std::span<const PowerPlanInfo> plans);

// The page's update: a typed text becomes its field's draft, whether or not it is valid, and
// then the message changes the edited profile (the check interval goes to the shared general
// section); texts that are not a number within the bounds change nothing. Counts its own draft
// edits through the store; the shell has nothing to do.
PageOutcome update_by_activity(ByActivityPageState& drafts, SettingsStore& store,
                               const ByActivityMessage& message);

}  // namespace quellmark
