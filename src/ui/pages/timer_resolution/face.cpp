/*
 * Connects the shell to the page's state: an invalid value draft blocks saving with a message, and
 * dropping drafts clears all typed text. A typed path alone does not block saving.
 */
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

toolkit::Element TimerResolutionFace::view(const State& page, const PageViewInputs& in) const {
  return timer_resolution_page_view(page, in.shown, in.status.timer_resolution, in.running_apps,
                                    in.paths);
}

}  // namespace quellmark
