#include "ui/pages/settings/face.h"

#include "ui/strings/strings.h"

namespace quellmark {

std::optional<SaveBlock> SettingsFace::save_blocker(const State& ui) const {
  if (!has_invalid_ui_preference_draft(ui)) return std::nullopt;
  return SaveBlock{SaveBlock::Reason::InvalidDraft, translate_or_key("unsaved.message")};
}

void SettingsFace::drop_drafts(State& ui) const {
  ui.drafts.clear();
  ui.latest_version.reset();
  ui.release_url.reset();
  ui.update_error.reset();
  ui.update_notice_visible = false;
}

}  // namespace quellmark
