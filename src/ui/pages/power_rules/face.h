#pragma once

// What the shell asks of the By Time and By CPU Load pages: the rule editor and its texts.

#include "ui/page_face.h"
#include "ui/pages/power_rules/state.h"

namespace quellmark {

struct PowerRulesFace final : WritesOnlySettings<PowerRulesPageState> {
  using Message = PowerRulesMessage;
  bool by_cpu_load = false;

  // The card shows while its rule is in the working copy.
  bool editor_open(const State& page) const;
  std::optional<SaveBlock> save_blocker(const State& page) const;
  // These hold nothing but their rule lists' keys, their editors and the editors' texts.
  void drop_drafts(State& page) const { page = State{}; }
  std::optional<toolkit::Element> editor_card(const State& page, const PageViewInputs& in) const;
  toolkit::Element view(const State& page, const PageViewInputs& in) const;
};

}  // namespace quellmark
