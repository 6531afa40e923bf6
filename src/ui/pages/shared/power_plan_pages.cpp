/*
 * Keeps the two By Activity timing fields as typed text and judges that text against bounds only
 * when asked, so half-typed input survives.
 */
#include "ui/pages/shared/power_plan_pages.h"

namespace quellmark {

void set_by_activity_timing_draft(ByActivityTimingDrafts& drafts,
                                  const ByActivityMessage& message) {
  if (message.kind == ByActivityMessage::Kind::IdleTimeoutChanged)
    drafts.idle_timeout_text = message.text;
  if (message.kind == ByActivityMessage::Kind::CheckIntervalChanged)
    drafts.check_interval_text = message.text;
}

// Gives none when the text does not yield a value within the bounds.
std::optional<std::uint64_t> timing_value(std::string_view text, TimingBounds bounds) {
  return ui::draft_value({{}, {}, bounds.min, bounds.max}, text);
}

bool by_activity_timing_is_valid(const ByActivityTimingDrafts& drafts) {
  auto valid = [](const std::optional<std::string>& draft, TimingBounds bounds) {
    // An absent draft is an untouched field and counts as valid.
    return !draft || timing_value(*draft, bounds).has_value();
  };
  return valid(drafts.idle_timeout_text, kIdleTimeoutBounds) &&
         valid(drafts.check_interval_text, kCheckIntervalBounds);
}

}  // namespace quellmark
