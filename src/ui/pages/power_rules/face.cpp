/*
 * Answers the shell's questions about a power rules page from its state, with `by_cpu_load`
 * choosing the list, and leaves the drawing to the view functions.
 */
#include "ui/pages/power_rules/face.h"

#include "ui/strings/strings.h"

namespace quellmark {

bool PowerRulesFace::editor_open(const State& page) const {
  if (!page.editor) return false;
  // A working copy whose rule is gone counts as closed, just as power_rule_editor_view draws
  // nothing for it.
  return page.editing_index <
         (by_cpu_load ? page.editor->by_cpu_load.rules.size() : page.editor->by_time.rules.size());
}

std::optional<SaveBlock> PowerRulesFace::save_blocker(const State& page) const {
  // Tested first, so an open editor with a bad draft reports EditorOpen, not InvalidDraft.
  if (editor_open(page))
    return SaveBlock{SaveBlock::Reason::EditorOpen, translate_or_key("unsaved.message")};
  if (!power_rule_drafts_are_valid(page))
    return SaveBlock{SaveBlock::Reason::InvalidDraft, translate_or_key("unsaved.message")};
  return std::nullopt;
}

std::optional<toolkit::Element> PowerRulesFace::editor_card(const State& page,
                                                            const PageViewInputs& in) const {
  if (!page.editor) return std::nullopt;
  return power_rule_editor_view(page, by_cpu_load, in.power_plans);
}

toolkit::Element PowerRulesFace::view(const State& page, const PageViewInputs& in) const {
  return power_rules_page_view(page, by_cpu_load, in.shown, in.power_plan_status);
}

}  // namespace quellmark
