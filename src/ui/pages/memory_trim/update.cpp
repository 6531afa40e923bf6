// The Memory Trim page's edits of the settings on show.

#include "core/windows_path.h"
#include "observation/process_path.h"
#include "observation/rule_candidates.h"
#include "observation/settings_candidates.h"
#include "ui/number_text.h"
#include "ui/page_slots/memory_trim.h"

namespace quellmark {

namespace {

using Message = MemoryTrimMessage;

// A whole number within the field's range, or nothing: a refused text leaves the setting.
template <class Field>
void store_number(Field& field, std::string_view text, std::uint64_t min, std::uint64_t max) {
  const auto value = parse_plain_unsigned(text);
  if (value && *value >= min && *value <= max) field = static_cast<Field>(*value);
}

}  // namespace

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
          if (!can_add_memory_trim_exclusion(paths, page.search_text,
                                             rule_paths(section.exclusions)))
            return;
          ProcessExclusionRule rule;
          rule.enabled = true;
          rule.executable_path = normalize_process_path(page.search_text);
          section.exclusions.push_back(std::move(rule));
          page.search_text.clear();
        } else if constexpr (std::is_same_v<M, Message::MemoryLoadThreshold>) {
          store_number(section.system_memory_load_threshold_percent, m.text, 1, 100);
        } else if constexpr (std::is_same_v<M, Message::WorkingSetThreshold>) {
          store_number(section.process_working_set_threshold_mb, m.text, 1, 1048576);
        } else if constexpr (std::is_same_v<M, Message::IdleTime>) {
          store_number(section.process_idle_seconds, m.text, 1, 86400);
        } else if constexpr (std::is_same_v<M, Message::ToggleExclusion>) {
          if (m.index < section.exclusions.size()) section.exclusions[m.index].enabled = m.on;
        } else if constexpr (std::is_same_v<M, Message::RemoveExclusion>) {
          if (m.index < section.exclusions.size())
            section.exclusions.erase(section.exclusions.begin() +
                                     static_cast<std::ptrdiff_t>(m.index));
        }
        // TrimNow and PickExecutable are the shell's.
      },
      message.value);
}

}  // namespace quellmark
