#include "ui/pages/by_activity/face.h"

#include "ui/strings/strings.h"

namespace quellmark {

std::optional<SaveBlock> ByActivityFace::save_blocker(const State& drafts) const {
  if (by_activity_timing_is_valid(drafts)) return std::nullopt;
  return SaveBlock{SaveBlock::Reason::InvalidDraft, translate_or_key("by_activity.invalid_timing")};
}

toolkit::Element ByActivityFace::view(const State& page, const PageViewInputs& in) const {
  return by_activity_page_view(in.shown, page, in.power_plans);
}

}  // namespace quellmark
