#pragma once

// What the shell asks of the CPU Sets and Processor Affinity pages: the preset dialog, and the
// typed texts and remembered choices.

#include "ui/page_face.h"
#include "ui/pages/cpu_allocation/state.h"

namespace quellmark {

struct CpuAllocationFace final : WritesOnlySettings<CpuAllocationPageState> {
  using Message = CpuAllocationMessage;
  // Processor Affinity (Hard) rather than CPU Sets (Soft).
  bool hard = false;

  // A built-in choice shown read-only is a dialog too.
  bool editor_open(const State& page) const { return page.preset_dialog_open; }
  // Though, holding nothing back, it leaves Save free.
  std::optional<SaveBlock> save_blocker(const State& page) const;
  // Which tab the side panel shows stays.
  void drop_drafts(State& page) const;
  std::optional<toolkit::Element> editor_card(const State& page, const PageViewInputs& in) const;
  toolkit::Element view(const State& page, const PageViewInputs& in) const;
};

}  // namespace quellmark
