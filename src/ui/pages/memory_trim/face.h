#pragma once

// What the shell asks of the Memory Trim page: its search and its typed numbers are drafts.

#include "ui/page_face.h"
#include "ui/pages/memory_trim/state.h"

namespace quellmark {

struct MemoryTrimFace final : WritesOnlySettings<MemoryTrimPageState> {
  using Message = MemoryTrimMessage;
  bool editor_open(const State&) const { return false; }
  // The first half-typed number's own message.
  std::optional<SaveBlock> save_blocker(const State& page) const;
  void drop_drafts(State& page) const;
  toolkit::Element view(const State& page, const PageViewInputs& in) const;
};

}  // namespace quellmark
