// The Memory Trim page's edits of the settings on show.

#include "core/windows_path.h"
#include "observation/process_path.h"
#include "observation/rule_candidates.h"
#include "observation/settings_candidates.h"
#include "ui/pages/memory_trim/state.h"
#include "ui/pages/shared/profile_edit.h"

namespace quellmark {

namespace {

using Message = MemoryTrimMessage;

// Hands the typed text and the field's present value to the page's drafts and stores whatever they
// return, so the setting is written on each keystroke, valid or not. `Field` is deduced from the
// section's member, which lets one function serve members of different widths. The cast back to
// that width relies on the limits in memory_trim_number_field fitting the member.
template <class Field>
void store_number(MemoryTrimPageState& page, std::uint8_t which, Field& field, std::string text) {
  field =
      static_cast<Field>(page.drafts.edit(memory_trim_number_field(which), std::move(text), field));
}

}  // namespace

// The rows answer to the numbers 0, 1 and 2 that update_memory_trim passes to store_number, so a
// new row or another order must be matched there. A number past the end gets the last row: 7
// yields the idle time field. The table is static, so the returned reference stays good.
const ui::DraftField& memory_trim_number_field(std::uint8_t which) {
  static const ui::DraftField kFields[] = {
      {"memory_trim.draft.memory_load", "memory_trim.memory_threshold", 1, 100},
      {"memory_trim.draft.working_set", "memory_trim.working_set_threshold", 1, 1048576},
      {"memory_trim.draft.idle_time", "memory_trim.idle_time", 1, 86400},
  };
  return kFields[which < 3 ? which : 2];
}

// Changes only the page state and the section it is given. Messages with a position are checked
// against the current list and do nothing when the position is past its end.
void update_memory_trim(MemoryTrimPageState& page, MemoryTrimSettings& section,
                        const MemoryTrimMessage& message, platform::PathResolver& paths) {
  std::visit(
      [&](const auto& m) {
        using M = std::decay_t<decltype(m)>;
        if constexpr (std::is_same_v<M, Message::SetEnabled>) {
          section.enabled = m.on;
        } else if constexpr (std::is_same_v<M, Message::ToggleSection>) {
          if (m.section < page.expanded.size()) page.expanded[m.section] = !page.expanded[m.section];
        } else if constexpr (std::is_same_v<M, Message::SearchChanged>) {
          page.search_text = m.text;
        } else if constexpr (std::is_same_v<M, Message::AddExclusion>) {
          // The typed path is checked against the rules already listed. A refusal returns before
          // anything changes, so the text stays in the search box for correction.
          if (!can_add_memory_trim_exclusion(paths, page.search_text,
                                             rule_paths(section.exclusions)))
            return;
          ProcessExclusionRule rule;
          rule.enabled = true;
          // The normalized path is stored, not the text as typed.
          rule.executable_path = normalize_process_path(page.search_text);
          section.exclusions.push_back(std::move(rule));
          // Cleared only once the rule is in the list, which makes the box ready for the next one.
          page.search_text.clear();
        } else if constexpr (std::is_same_v<M, Message::MemoryLoadThreshold>) {
          store_number(page, 0, section.system_memory_load_threshold_percent, m.text);
        } else if constexpr (std::is_same_v<M, Message::WorkingSetThreshold>) {
          store_number(page, 1, section.process_working_set_threshold_mb, m.text);
        } else if constexpr (std::is_same_v<M, Message::IdleTime>) {
          store_number(page, 2, section.process_idle_seconds, m.text);
        } else if constexpr (std::is_same_v<M, Message::ToggleExclusion>) {
          if (m.index < section.exclusions.size()) section.exclusions[m.index].enabled = m.on;
        } else if constexpr (std::is_same_v<M, Message::RemoveExclusion>) {
          // Erasing at or past end() is undefined behaviour, so a stale position must be dropped
          // here.
          if (m.index < section.exclusions.size())
            section.exclusions.erase(section.exclusions.begin() +
                                     static_cast<std::ptrdiff_t>(m.index));
        }
        // TrimNow and PickExecutable are the shell's.
      },
      message.value);
}

PageOutcome update_memory_trim(MemoryTrimPageState& page, SettingsStore& store,
                               const MemoryTrimMessage& message, platform::PathResolver& paths) {
  // Answered before the store is touched: a trim request goes out as a shell request and edits no
  // profile.
  if (std::holds_alternative<Message::TrimNow>(message.value))
    return PageOutcome::ask(shell_request::AwaitRunner{shell_request::TrimMemoryNow{}});
  return pages::pick_or_edit_profile(store, message, Page::MemoryTrim, [&](Settings& edited) {
    update_memory_trim(page, edited.memory_trim, message, paths);
  });
}

}  // namespace quellmark
