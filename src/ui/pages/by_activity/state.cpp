#include "ui/pages/by_activity/state.h"

namespace quellmark {

const ui::DraftField& by_activity_timing_field(bool check_interval) {
  static const ui::DraftField fields[] = {
      {"by_activity.field.by_activity.idle_timeout", "by_activity.idle_timeout", 1, 3600},
      {"by_activity.field.by_activity.check_interval", "by_activity.check_interval", 250, 60000},
  };
  return fields[check_interval ? 1 : 0];
}

bool by_activity_timing_is_valid(const ByActivityPageState& drafts) {
  return !drafts.any_invalid();
}

}  // namespace quellmark
