/*
 * Answers the shell from the page's state: what blocks a save, what survives discarding, and what
 * to draw. The page and the editor card end in the same page view, told apart by its editor flag.
 */
#include "ui/pages/adaptive_engine/face.h"

#include "ui/strings/strings.h"

namespace quellmark {

std::optional<SaveBlock> AdaptiveEngineFace::save_blocker(const State& page) const {
  // The open editor is reported before an invalid number, since both may hold at once and only one
  // reason is returned.
  if (editor_open(page))
    return SaveBlock{SaveBlock::Reason::EditorOpen, translate_or_key("unsaved.message")};
  if (auto message = page.number_drafts.first_invalid_message())
    return SaveBlock{SaveBlock::Reason::InvalidDraft, std::move(*message)};
  return std::nullopt;
}

void AdaptiveEngineFace::drop_drafts(State& page) const {
  constexpr std::size_t kPage = 0;
  // Starting from a default state drops every field not copied below, so a new field that must
  // survive needs its own line here.
  State rebuilt;
  rebuilt.selected_preset = std::move(page.selected_preset);
  rebuilt.side_panel_mode = page.side_panel_mode;
  rebuilt.selected_tab[kPage] = page.selected_tab[kPage];
  rebuilt.cpu_sections_expanded[kPage] = page.cpu_sections_expanded[kPage];
  rebuilt.priority_sections_expanded[kPage] = page.priority_sections_expanded[kPage];
  page = std::move(rebuilt);
}

std::optional<toolkit::Element> AdaptiveEngineFace::editor_card(const State& page,
                                                                const PageViewInputs& in) const {
  if (!editor_open(page)) return std::nullopt;
  return adaptive_engine_preset_editor_view(page, in.shown, in.running_apps, in.paths);
}

toolkit::Element AdaptiveEngineFace::view(const State& page, const PageViewInputs& in) const {
  return adaptive_engine_page_view(page, in.shown, false, in.running_apps, in.paths);
}

}  // namespace quellmark
