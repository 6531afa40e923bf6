/*
 * Blocks a save on the drafts' first invalid message, and drops the search text along with the
 * drafts while leaving the sections' open or closed state alone.
 */
#include "ui/pages/memory_trim/face.h"

namespace quellmark {

std::optional<SaveBlock> MemoryTrimFace::save_blocker(const State& page) const {
  if (auto message = page.drafts.first_invalid_message())
    return SaveBlock{SaveBlock::Reason::InvalidDraft, std::move(*message)};
  return std::nullopt;
}

void MemoryTrimFace::drop_drafts(State& page) const {
  page.search_text.clear();
  page.drafts.clear();
}

toolkit::Element MemoryTrimFace::view(const State& page, const PageViewInputs& in) const {
  return memory_trim_page_view(page, in.shown, in.running_apps, in.paths);
}

}  // namespace quellmark
