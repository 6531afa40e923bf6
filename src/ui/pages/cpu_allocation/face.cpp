#include "ui/pages/cpu_allocation/face.h"

#include "ui/strings/strings.h"

namespace quellmark {

std::optional<SaveBlock> CpuAllocationFace::save_blocker(const State& page) const {
  if (!editor_open(page) || page.preset_dialog_read_only) return std::nullopt;
  return SaveBlock{SaveBlock::Reason::EditorOpen, translate_or_key("unsaved.message")};
}

void CpuAllocationFace::drop_drafts(State& page) const {
  const bool show_presets = page.show_presets;
  page = State{};
  page.show_presets = show_presets;
}

std::optional<toolkit::Element> CpuAllocationFace::editor_card(const State& page,
                                                               const PageViewInputs& in) const {
  return cpu_allocation_preset_editor_view(page, in.shown.cpu_allocation_presets, in.processors);
}

toolkit::Element CpuAllocationFace::view(const State& page, const PageViewInputs& in) const {
  return cpu_allocation_page_view(page, in.shown, hard, in.running_apps, in.processors, in.paths);
}

}  // namespace quellmark
