#include "ui/pages/timer_resolution/face.h"

#include "ui/strings/strings.h"

namespace quellmark {

std::optional<SaveBlock> TimerResolutionFace::save_blocker(const State& page) const {
  if (!has_invalid_timer_resolution_draft(page)) return std::nullopt;
  return SaveBlock{SaveBlock::Reason::InvalidDraft, translate_or_key("unsaved.message")};
}

void TimerResolutionFace::drop_drafts(State& page) const {
  page.executable_path_input.clear();
  page.drafts.clear();
}

}  // namespace quellmark
