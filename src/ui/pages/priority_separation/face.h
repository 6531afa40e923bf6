#pragma once

// What the shell asks of the Win32PrioritySeparation page: every action writes the registry at
// once, so nothing waits for Save.

#include "ui/page_face.h"
#include "ui/pages/priority_separation/state.h"

namespace quellmark {

struct PrioritySeparationFace final : NothingToDrop<Win32PrioritySeparationPageState> {
  using Message = Win32PrioritySeparationMessage;
  toolkit::Element view(const State& page, const PageViewInputs& in) const;
};

}  // namespace quellmark
