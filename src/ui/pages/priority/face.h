#pragma once

// What the shell asks of the six priority pages, which share one state: only their search is a
// draft; the open sections stay.

#include "ui/page_face.h"
#include "ui/pages/priority/state.h"

namespace quellmark {

struct PriorityFace final : WritesOnlySettings<ui::PriorityPageState> {
  using Message = ui::PriorityPageMessage;
  bool editor_open(const State&) const { return false; }
  std::optional<SaveBlock> save_blocker(const State&) const { return std::nullopt; }
  void drop_drafts(State& page) const { page.search.clear(); }
  toolkit::Element view(const State& page, const PageViewInputs& in) const;
};

}  // namespace quellmark
