#pragma once

// The Memory Trim page: the feature switch, its three thresholds typed as whole numbers, and the
// executables never trimmed. Typed numbers stay as drafts and apply once they parse and lie in
// range.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <variant>

#include "observation/running_apps.h"
#include "platform/path_resolver.h"
#include "settings/settings.h"
#include "settings/settings_store.h"
#include "toolkit/task.h"
#include "toolkit/widget.h"
#include "ui/page_outcome.h"
#include "ui/widgets/field_drafts.h"

namespace quellmark {

struct MemoryTrimPageState {
  std::string search_text;
  // Thresholds, When To Trim, Safety.
  std::array<bool, 3> expanded{};
  ui::FieldDrafts drafts;
};

// The memory load, working set and idle time fields, in that order.
const ui::DraftField& memory_trim_number_field(std::uint8_t which);

struct MemoryTrimMessage {
  struct SetEnabled {
    bool on = false;
  };
  struct ToggleSection {
    std::uint8_t section = 0;
  };
  struct SearchChanged {
    std::string text;
  };
  struct AddExclusion {};
  struct MemoryLoadThreshold {
    std::string text;
  };
  struct WorkingSetThreshold {
    std::string text;
  };
  struct IdleTime {
    std::string text;
  };
  struct ToggleExclusion {
    std::size_t index = 0;
    bool on = false;
  };
  struct RemoveExclusion {
    std::size_t index = 0;
  };
  struct TrimNow {};
  struct PickExecutable {};
  std::variant<SetEnabled, ToggleSection, SearchChanged, AddExclusion, MemoryLoadThreshold,
               WorkingSetThreshold, IdleTime, ToggleExclusion, RemoveExclusion, TrimNow,
               PickExecutable>
      value;

};

// Edits `section`; TrimNow and PickExecutable change nothing here.
void update_memory_trim(MemoryTrimPageState& page, MemoryTrimSettings& section,
                        const MemoryTrimMessage& message, platform::PathResolver& paths);
// The page's update: Trim now asks the runner, Browse the file picker, and the rest edits the
// store's edited profile.
PageOutcome update_memory_trim(MemoryTrimPageState& page, SettingsStore& store,
                               const MemoryTrimMessage& message, platform::PathResolver& paths);

// From the settings on show: their `memory_trim` section and their lists for the search.
toolkit::Element memory_trim_page_view(const MemoryTrimPageState& page, const Settings& settings,
                                       std::span<const RunningApp> running_apps,
                                       platform::PathResolver& paths);

inline constexpr const char* kMemoryTrimSearchId = "memory_trim.search";
inline constexpr const char* kMemoryTrimAddId = "memory_trim.add";
// The three number fields' containers, by the row's label key.
std::string memory_trim_field_id(std::string_view key);
// A collapsible section: 0 thresholds, 1 when to trim, 2 safety.
std::string memory_trim_section_id(std::uint8_t index);

}  // namespace quellmark
