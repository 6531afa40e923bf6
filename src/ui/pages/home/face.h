#pragma once

// What the shell asks of Home: it opens no editor and keeps no drafts.

#include "ui/page_face.h"
#include "ui/pages/home/state.h"

namespace quellmark {

struct HomeFace final : NothingToDrop<HomePageState> {
  using Message = HomeMessage;
  toolkit::Element view(const State& page, const PageViewInputs& in) const;
};

}  // namespace quellmark
