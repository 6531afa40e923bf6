/*
 * Passes the shell's questions about the page on to the tuning functions and views. The struct has
 * no fields, so what it reads or changes lies in the State handed in. Writing and reloading both
 * depend on has_pending_edits.
 */
#include "ui/pages/advanced_power_plan_tuning/face.h"

#include "ui/strings/strings.h"

namespace quellmark {

std::optional<SaveBlock> PlanTuningFace::save_blocker(const State& page) const {
  // With an open editor and an invalid draft together, the reason given is EditorOpen.
  if (tuning_preset_editor_blocks(page))
    return SaveBlock{SaveBlock::Reason::EditorOpen, translate_or_key("unsaved.message")};
  if (auto message = page.drafts.first_invalid_message())
    return SaveBlock{SaveBlock::Reason::InvalidDraft, std::move(*message)};
  return std::nullopt;
}

void PlanTuningFace::drop_drafts(State& page) const {
  page.preset_editor.reset();
  page.drafts.clear();
}

std::optional<std::string> PlanTuningFace::write_pending(State& page) const {
  // An empty result means nothing was pending or the write succeeded; after a failed write the
  // page's status serves as the message.
  if (!page.has_pending_edits || apply_processor_tuning(page)) return std::nullopt;
  return page.status;
}

void PlanTuningFace::reload_pending(State& page) const {
  if (page.has_pending_edits) load_processor_tuning_values(page);
}

std::optional<toolkit::Element> PlanTuningFace::editor_card(const State& page,
                                                            const PageViewInputs& in) const {
  if (!page.preset_editor) return std::nullopt;
  return processor_power_preset_editor_view(page, in.shown.advanced_power_plan_tuning_presets);
}

toolkit::Element PlanTuningFace::view(const State& page, const PageViewInputs& in) const {
  return advanced_power_plan_tuning_page_view(page, in.shown.advanced_power_plan_tuning_presets,
                                              in.power_plans, in.windows_power_mode);
}

}  // namespace quellmark
