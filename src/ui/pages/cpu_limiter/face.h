#pragma once

// What the shell asks of the CPU Limiter page: its rule editor and its typed limits.

#include "ui/page_face.h"
#include "ui/pages/cpu_limiter/state.h"

namespace quellmark {

struct CpuLimiterFace final : WritesOnlySettings<CpuLimiterPageState> {
  using Message = CpuLimiterMessage;
  bool editor_open(const State& page) const { return page.editor_open(); }
  std::optional<SaveBlock> save_blocker(const State& page) const;
  void drop_drafts(State& page) const;
  std::optional<toolkit::Element> editor_card(const State& page, const PageViewInputs& in) const;
  toolkit::Element view(const State& page, const PageViewInputs& in) const;
};

}  // namespace quellmark
