#pragma once

// What the shell asks of the Action Log: it opens no editor and keeps no drafts.

#include "ui/page_face.h"
#include "ui/pages/action_log/state.h"

namespace quellmark {

struct ActionLogFace final : NothingToDrop<ActionLogPageState> {
  using Message = ActionLogMessage;
  toolkit::Element view(const State& page, const PageViewInputs& in) const;
};

}  // namespace quellmark
