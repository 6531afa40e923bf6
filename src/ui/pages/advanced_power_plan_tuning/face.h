#pragma once

// What the shell asks of the Advanced Power Plan Tuning page: the preset editor, the typed
// percentages, and the processor values it writes to the plan itself on Save.

#include "ui/page_face.h"
#include "ui/pages/advanced_power_plan_tuning/state.h"

namespace quellmark {

struct PlanTuningFace final {
  using Message = AdvancedPowerPlanTuningMessage;
  using State = AdvancedPowerPlanTuningPageState;

  bool editor_open(const State& page) const { return page.preset_editor.has_value(); }
  // A built-in preset on show holds nothing back.
  std::optional<SaveBlock> save_blocker(const State& page) const;
  void drop_drafts(State& page) const;
  bool writes_pending(const State& page) const { return page.has_pending_edits; }
  std::optional<std::string> write_pending(State& page) const;
  void reload_pending(State& page) const;
  std::optional<toolkit::Element> editor_card(const State& page, const PageViewInputs& in) const;
  toolkit::Element view(const State& page, const PageViewInputs& in) const;
};

}  // namespace quellmark
