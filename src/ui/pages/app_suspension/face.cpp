#include "ui/pages/app_suspension/face.h"

namespace quellmark {

std::optional<SaveBlock> AppSuspensionFace::save_blocker(const State& page) const {
  if (auto message = page.drafts.first_invalid_message())
    return SaveBlock{SaveBlock::Reason::InvalidDraft, std::move(*message)};
  return std::nullopt;
}

void AppSuspensionFace::drop_drafts(State& page) const {
  page.search_text.clear();
  page.drafts.clear();
}

}  // namespace quellmark
