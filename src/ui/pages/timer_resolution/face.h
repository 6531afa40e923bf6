#pragma once

// What the shell asks of the Timer Resolution page: the typed path and the typed requests are
// drafts.

#include "ui/page_face.h"
#include "ui/pages/timer_resolution/state.h"

namespace quellmark {

struct TimerResolutionFace final : WritesOnlySettings<TimerResolutionPageState> {
  using Message = TimerResolutionMessage;
  bool editor_open(const State&) const { return false; }
  std::optional<SaveBlock> save_blocker(const State& page) const;
  void drop_drafts(State& page) const;
  toolkit::Element view(const State& page, const PageViewInputs& in) const;
};

}  // namespace quellmark
