#pragma once

// What the shell asks of the By Foreground and By Running App pages: only their search is a draft.

#include "ui/page_face.h"
#include "ui/pages/process_power_plans/state.h"

namespace quellmark {

struct ProcessPowerPlansFace final : WritesOnlySettings<ProcessPowerPlansPageState> {
  using Message = ProcessPowerPlansMessage;
  // By Running App rather than By Foreground.
  bool by_running_app = false;

  bool editor_open(const State&) const { return false; }
  std::optional<SaveBlock> save_blocker(const State&) const { return std::nullopt; }
  void drop_drafts(State& page) const { page.search.clear(); }
  toolkit::Element view(const State& page, const PageViewInputs& in) const;
};

}  // namespace quellmark
