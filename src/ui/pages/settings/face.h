#pragma once

// What the shell asks of the settings pages: their typed texts are drafts, and the update notice
// goes with them.

#include "ui/page_face.h"
#include "ui/pages/settings/state.h"

namespace quellmark {

struct SettingsFace final : WritesOnlySettings<SettingsPageState> {
  using Message = SettingsMessage;
  bool editor_open(const State&) const { return false; }
  std::optional<SaveBlock> save_blocker(const State& ui) const;
  // The check's answer goes too, and with it the update notice.
  void drop_drafts(State& ui) const;
  toolkit::Element view(const State& page, const PageViewInputs& in) const;
  // The update notice over the whole window, while it shows.
  std::optional<toolkit::Element> window_notice(const State& ui) const;
};

}  // namespace quellmark
