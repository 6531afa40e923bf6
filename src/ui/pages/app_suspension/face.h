#pragma once

// What the shell asks of the App Suspension page: its search and its typed numbers are drafts.

#include "ui/page_face.h"
#include "ui/pages/app_suspension/state.h"

namespace quellmark {

struct AppSuspensionFace final : WritesOnlySettings<AppSuspensionPageState> {
  using Message = AppSuspensionMessage;
  bool editor_open(const State&) const { return false; }
  // The first half-typed number's own message.
  std::optional<SaveBlock> save_blocker(const State& page) const;
  void drop_drafts(State& page) const;
  toolkit::Element view(const State& page, const PageViewInputs& in) const;
};

}  // namespace quellmark
