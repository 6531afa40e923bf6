// The Timer Resolution page's edits: the switch, the rules, and one rule's typed value, applied as
// soon as it reads as a positive number of milliseconds.

#include <limits>

#include "core/windows_path.h"
#include "observation/rule_candidates.h"
#include "observation/settings_candidates.h"
#include "ui/pages/shared/profile_edit.h"
#include "ui/pages/timer_resolution/state.h"

namespace quellmark {

namespace {

using Message = TimerResolutionMessage;

// Enter on rule `index`: a valid draft is applied within what the system supports now and goes,
// so the field shows the stored value again; an invalid one stays.
void commit_rule_value(TimerResolutionPageState& page, TimerResolutionSettings& section,
                       const TimerResolutionStatus& status, std::size_t index) {
  const ui::DraftField field = timer_resolution_value_field(index, status);
  const ui::FieldDraft* draft = page.drafts.find(field.key);
  if (draft == nullptr || index >= section.rules.size()) return;
  const auto value = ui::draft_value(field, draft->text);
  if (!value) return;
  section.rules[index].desired_100ns = static_cast<std::uint32_t>(*value);
  page.drafts.forget(field.key);
}

}  // namespace

ui::DraftField timer_resolution_value_field(std::size_t index,
                                            const TimerResolutionStatus& status) {
  const std::uint32_t minimum = status.minimum_supported.value_or(kTimerDraftMinimum);
  const std::uint32_t maximum = status.maximum_supported.value_or(kTimerDraftMaximum);
  ui::DraftField field{timer_resolution_value_id(index), "timer_resolution.requested", 0,
                       std::numeric_limits<std::uint32_t>::max()};
  field.parse = [minimum, maximum](std::string_view text) -> std::optional<std::uint64_t> {
    return parse_milliseconds_to_100ns(text, minimum, maximum);
  };
  field.range_text = "> 0 ms";
  return field;
}

bool has_invalid_timer_resolution_draft(const TimerResolutionPageState& page) {
  return page.drafts.any_invalid();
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
          // A valid number counts at once; the field keeps showing the text as typed. Typing
          // into another rule's field ends the draft of the one before, which keeps its value.
          if (m.index >= section.rules.size()) return;
          const ui::DraftField field = timer_resolution_value_field(m.index, status);
          if (page.drafts.find(field.key) == nullptr) page.drafts.clear();
          std::uint32_t& stored = section.rules[m.index].desired_100ns;
          stored = static_cast<std::uint32_t>(page.drafts.edit(field, m.text, stored));
        } else if constexpr (std::is_same_v<M, Message::CommitRuleValue>) {
          commit_rule_value(page, section, status, m.index);
        } else if constexpr (std::is_same_v<M, Message::RemoveRule>) {
          if (m.index >= section.rules.size()) return;
          section.rules.erase(section.rules.begin() + static_cast<std::ptrdiff_t>(m.index));
          page.drafts.clear();
        }
      },
      message.value);
}

PageOutcome update_timer_resolution(TimerResolutionPageState& page, SettingsStore& store,
                                    const TimerResolutionStatus& status,
                                    const TimerResolutionMessage& message,
                                    platform::PathResolver& paths) {
  return pages::pick_or_edit_profile(store, message, Page::TimerResolution, [&](Settings& edited) {
    update_timer_resolution(page, edited.timer_resolution, status, message, paths);
  });
}

}  // namespace quellmark
