#pragma once

// What the shell asks of the group pages: their cards, and nothing to keep or drop.

#include "ui/page_face.h"
#include "ui/pages/group_overview/state.h"

namespace quellmark {

struct GroupOverviewFace final : NothingToDrop<GroupOverviewPageState> {
  using Message = GroupOverviewMessage;
  toolkit::Element view(const State& page, const PageViewInputs& in) const;
};

}  // namespace quellmark
