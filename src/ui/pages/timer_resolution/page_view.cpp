// The Timer Resolution page: the switch, the rules with their resolutions in milliseconds, and
// what the program asks of Windows now.

#include <string>

#include "observation/rule_candidates.h"
#include "observation/settings_candidates.h"
#include "toolkit/controls.h"
#include "toolkit/widgets.h"
#include "ui/pages/timer_resolution/state.h"
#include "ui/pages/shared/page_blocks.h"
#include "ui/strings/strings.h"
#include "ui/widgets/app_candidates.h"
#include "ui/widgets/blocks.h"
#include "ui/widgets/rule_table.h"

namespace quellmark {

using namespace toolkit;
using Message = TimerResolutionMessage;

namespace {

// Wraps a fixed message as a press callback. Each call copies the stored message, so the same
// button can fire repeatedly.
template <class M>
ui::MessageFn send_page(M m) {
  return [m = std::move(m)] { return AnyMessage(Message{m}); };
}

// A rule's value without its unit.
constexpr float kValueField = 96;

std::string field_text(std::uint32_t value) {
  std::string text = timer_value_text(value);
  text.resize(text.size() - 3);  // " ms"
  return text;
}

// Builds one table row per rule, with the value field, the checkbox and the remove button all
// addressing the rule by its index in the section.
Element rules_card(const TimerResolutionPageState& page, const TimerResolutionSettings& section,
                   const TimerResolutionStatus& status, std::span<const RunningApp> apps,
                   platform::PathResolver& paths) {
  // The value's column keeps the field's whole width, so that a clamped "1000.00" is never cut.
  const ui::RuleColumns columns = ui::rule_columns(
      false, {{translate_or_key("timer_resolution.requested") + " (ms)", 0, 0, {}, false,
               kValueField}});
  ui::RuleRows rows;
  // Keys are added in rule order, because the build callback below uses its row index to look up
  // the same rule.
  for (const TimerResolutionRule& rule : section.rules)
    rows.keys.push_back(ui::path_row_key(rule.executable_path));
  // The callback holds pointers rather than copies, so the page state, section, status and path
  // resolver must outlive the table's use of it. The app span likewise only refers to its entries.
  const TimerResolutionPageState* state = &page;
  const TimerResolutionSettings* shown = &section;
  platform::PathResolver* files = &paths;
  const TimerResolutionStatus* reported = &status;
  rows.build = [columns, state, shown, reported, files, apps](std::size_t i) -> Element {
    const TimerResolutionRule& rule = shown->rules[i];
    // A refused value names its range under the field, over the row below.
    Element value = ui::draft_text_field(
        state->drafts, timer_resolution_value_field(i, *reported),
        field_text(rule.desired_100ns),
        ui::DraftFieldLook{Length::fixed(kValueField), true, {},
                           [i](TextInput& input) {
                             // Enter sends a commit, which applies a valid draft and drops it, so
                             // the field returns to the stored value's formatting.
                             std::move(input).on_submit(Message{Message::CommitRuleValue{i}});
                           }},
        [i](std::string text) {
          return AnyMessage(Message{Message::RuleValueChanged{std::move(text), i}});
        });
    std::vector<Element> cells;
    cells.push_back(std::move(value));
    return ui::ruled_row(ui::rule_table_row(
        columns, *files, rule.executable_path, apps,
        pages::row_checkbox(rule.enabled,
                            [i](bool on) { return AnyMessage(Message{Message::SetRuleEnabled{i, on}}); }),
        std::nullopt, std::move(cells), pages::remove_cell(send_page(Message::RemoveRule{i}))));
  };
  return ui::rule_table(columns, std::move(rows), translate_or_key("timer_resolution.no_rules"));
}

}  // namespace

// Also serves as the key of the field's draft. It names a position, not a rule: index 2 gives
// "timer_resolution.value.2" whichever rule sits there, which is why removing a rule clears the
// drafts.
std::string timer_resolution_value_id(std::size_t index) {
  return "timer_resolution.value." + std::to_string(index);
}

// Draws from the given settings and status without changing them; each control only returns a
// message for the update to apply.
Element timer_resolution_page_view(const TimerResolutionPageState& page, const Settings& settings,
                                   const TimerResolutionStatus& status,
                                   std::span<const RunningApp> running_apps,
                                   platform::PathResolver& paths) {
  const TimerResolutionSettings& section = settings.timer_resolution;
  Column column;
  column.add(pages::switch_panel("timer_resolution.enable", section.enabled, [](bool on) {
    return AnyMessage(Message{Message::SetEnabled{on}});
  }));
  column.add(ui::help_label("common.rules"));
  const ui::PathMessageFn search = [](std::string text) {
    return AnyMessage(Message{Message::ExecutablePathChanged{std::move(text)}});
  };
  // The update runs this same check again before it adds the rule, so the two must stay in step.
  // When it fails, an empty function is passed in place of the add message.
  const bool can_add = can_add_timer_resolution_rule(paths, page.executable_path_input,
                                                     rule_paths(section.rules));
  column.add(ui::rule_search_row(
      page.executable_path_input,
      ui::page_candidates(ui::CandidatePage::TimerResolution, paths, running_apps,
                          page.executable_path_input, settings),
      search, send_page(Message::PickExecutable{}),
      can_add ? send_page(Message::AddRule{}) : ui::MessageFn(), kTimerResolutionSearchId,
      kTimerResolutionAddId));
  column.add(rules_card(page, section, status, running_apps, paths));
  // This line follows the reported status, not the switch or the rules above, and is left out
  // while no request is reported.
  if (status.current_request) {
    column.add(Text(translate_or_key("timer_resolution.requested") + ": " +
                    timer_value_text(*status.current_request))
                   .line_height(1.3f * 14));
  }
  // The error text is shown as reported, without a string lookup, and can appear together with the
  // request line.
  if (status.error) column.add(Text(*status.error).line_height(1.3f * 14));
  return ui::scrollable_column(std::move(column).spacing(8).width(Length::fill()));
}

}  // namespace quellmark
