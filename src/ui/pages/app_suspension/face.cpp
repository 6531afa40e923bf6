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

toolkit::Element AppSuspensionFace::view(const State& page, const PageViewInputs& in) const {
  return app_suspension_page_view(page, in.shown.app_suspension, in.status.app_suspension,
                                  in.non_interactive_app_paths, in.running_apps, in.paths);
}

}  // namespace quellmark
