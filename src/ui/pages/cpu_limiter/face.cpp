#include "ui/pages/cpu_limiter/face.h"

#include "ui/strings/strings.h"

namespace quellmark {

std::optional<SaveBlock> CpuLimiterFace::save_blocker(const State& page) const {
  if (editor_open(page))
    return SaveBlock{SaveBlock::Reason::EditorOpen, translate_or_key("unsaved.message")};
  if (has_invalid_cpu_limit_draft(page.percent_drafts))
    return SaveBlock{SaveBlock::Reason::InvalidDraft,
                     translate_or_key("cpu_limiter.invalid_limit")};
  return std::nullopt;
}

void CpuLimiterFace::drop_drafts(State& page) const {
  page.editor_copy.reset();
  page.editing_rule = 0;
  page.editor_section_values = {};
  page.percent_drafts.clear();
}

std::optional<toolkit::Element> CpuLimiterFace::editor_card(const State& page,
                                                            const PageViewInputs& in) const {
  return cpu_limiter_rule_editor_view(page, in.running_apps, in.status.cpu_limiter, in.paths);
}

toolkit::Element CpuLimiterFace::view(const State& page, const PageViewInputs& in) const {
  return cpu_limiter_page_view(page, in.shown, in.running_apps, in.status.cpu_limiter, in.paths);
}

}  // namespace quellmark
