#pragma once

// What the shell asks of the By Activity page, whose state is its typed timings.

#include "ui/page_face.h"
#include "ui/pages/by_activity/state.h"

namespace quellmark {

struct ByActivityFace final : WritesOnlySettings<ByActivityPageState> {
  using Message = ByActivityMessage;
  bool editor_open(const State&) const { return false; }
  std::optional<SaveBlock> save_blocker(const State& drafts) const;
  void drop_drafts(State& drafts) const { drafts.clear(); }
  toolkit::Element view(const State& page, const PageViewInputs& in) const;
};

}  // namespace quellmark
