#pragma once

// What the shell asks of the Background Efficiency page: only its search is a draft.

#include "ui/page_face.h"
#include "ui/pages/background_efficiency/state.h"

namespace quellmark {

struct BackgroundEfficiencyFace final : WritesOnlySettings<BackgroundEfficiencyPageState> {
  using Message = BackgroundEfficiencyMessage;
  bool editor_open(const State&) const { return false; }
  std::optional<SaveBlock> save_blocker(const State&) const { return std::nullopt; }
  void drop_drafts(State& page) const { page.search_text.clear(); }
  toolkit::Element view(const State& page, const PageViewInputs& in) const;
};

}  // namespace quellmark
