#pragma once

// What the shell asks of the process list: its details dialog is its own, laid over the window
// by the page router, and holds no edit back; the list keeps no drafts.

#include "ui/page_face.h"
#include "ui/pages/process_list/state.h"

namespace quellmark {

struct ProcessListFace final : NothingToDrop<ProcessListPageState> {
  using Message = ProcessListMessage;
  toolkit::Element view(const State& page, const PageViewInputs& in) const;
  // The details dialog of the selection while it shows, and what a press beside it sends.
  std::optional<toolkit::Element> dialog_card(const State& page, const PageViewInputs& in) const;
  Message dialog_dismissed() const { return {ProcessListMessage::CloseDetails{}}; }
};

}  // namespace quellmark
