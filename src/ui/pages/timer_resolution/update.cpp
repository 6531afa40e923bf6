// The Timer Resolution page's edits: the switch, the rules, and one rule's typed value, applied as
// soon as it reads as a positive number of milliseconds.

#include "core/windows_path.h"
#include "observation/rule_candidates.h"
#include "observation/settings_candidates.h"
#include "ui/pages/timer_resolution/state.h"

namespace quellmark {

namespace {

using Message = TimerResolutionMessage;

// Applies the draft of rule `index`, when there is one and it reads within what the system
// supports; the draft goes once it has been applied.
void commit_rule_value(TimerResolutionPageState& page, TimerResolutionSettings& section,
                       const TimerResolutionStatus& status, std::size_t index) {
  if (!page.rule_value_draft || page.rule_value_draft->first != index) return;
  const std::uint32_t minimum = status.minimum_supported.value_or(kTimerDraftMinimum);
  const std::uint32_t maximum = status.maximum_supported.value_or(kTimerDraftMaximum);
  const auto value = parse_milliseconds_to_100ns(page.rule_value_draft->second, minimum, maximum);
  if (!value || index >= section.rules.size()) return;
  section.rules[index].desired_100ns = *value;
  page.rule_value_draft.reset();
}

}  // namespace

bool has_invalid_timer_resolution_draft(const TimerResolutionPageState& page) {
  return page.rule_value_draft &&
         !parse_milliseconds_to_100ns(page.rule_value_draft->second, kTimerDraftMinimum,
                                      kTimerDraftMaximum);
}

void update_timer_resolution(TimerResolutionPageState& page, TimerResolutionSettings& section,
                             const TimerResolutionStatus& status,
                             const TimerResolutionMessage& message,
                             platform::PathResolver& paths) {
  std::visit(
      [&](const auto& m) {
        using M = std::decay_t<decltype(m)>;
        if constexpr (std::is_same_v<M, Message::SetEnabled>) {
          section.enabled = m.on;
        } else if constexpr (std::is_same_v<M, Message::ExecutablePathChanged>) {
          page.executable_path_input = m.text;
        } else if constexpr (std::is_same_v<M, Message::AddRule>) {
          if (!can_add_timer_resolution_rule(paths, page.executable_path_input,
                                             rule_paths(section.rules)))
            return;
          section.rules.push_back(TimerResolutionRule{
              true, normalize_process_path(page.executable_path_input), section.desired_100ns});
          page.executable_path_input.clear();
        } else if constexpr (std::is_same_v<M, Message::SetRuleEnabled>) {
          if (m.index < section.rules.size()) section.rules[m.index].enabled = m.on;
        } else if constexpr (std::is_same_v<M, Message::RuleValueChanged>) {
          // A valid number counts at once; the field keeps showing the text as typed.
          page.rule_value_draft.emplace(m.index, m.text);
          commit_rule_value(page, section, status, m.index);
          page.rule_value_draft.emplace(m.index, m.text);
        } else if constexpr (std::is_same_v<M, Message::CommitRuleValue>) {
          commit_rule_value(page, section, status, m.index);
        } else if constexpr (std::is_same_v<M, Message::RemoveRule>) {
          if (m.index >= section.rules.size()) return;
          section.rules.erase(section.rules.begin() + static_cast<std::ptrdiff_t>(m.index));
          page.rule_value_draft.reset();
        }
        // PickExecutable is the shell's.
      },
      message.value);
}

}  // namespace quellmark
