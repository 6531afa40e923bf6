#pragma once

// The Timer Resolution page: the feature switch and the per-app rules, each with the resolution
// the program asks for while that app is in front. Values are counts of 100 ns that the user types
// and reads in milliseconds; one rule's field at a time keeps its text as typed.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "features/timer_resolution.h"
#include "observation/running_apps.h"
#include "platform/path_resolver.h"
#include "settings/settings.h"
#include "settings/settings_store.h"
#include "toolkit/widget.h"
#include "ui/page_outcome.h"
#include "ui/widgets/field_drafts.h"

namespace quellmark {

struct TimerResolutionPageState {
  std::string executable_path_input;
  // The text typed into one rule's field (timer_resolution_value_field); one rule at a time.
  ui::FieldDrafts drafts;
};

struct TimerResolutionMessage {
  struct SetEnabled {
    bool on = false;
  };
  struct ExecutablePathChanged {
    std::string text;
  };
  struct AddRule {};
  struct SetRuleEnabled {
    std::size_t index = 0;
    bool on = false;
  };
  struct RuleValueChanged {
    std::string text;
    std::size_t index = 0;
  };
  struct CommitRuleValue {
    std::size_t index = 0;
  };
  struct RemoveRule {
    std::size_t index = 0;
  };
  struct PickExecutable {};
  std::variant<SetEnabled, ExecutablePathChanged, AddRule, SetRuleEnabled, RuleValueChanged,
               CommitRuleValue, RemoveRule, PickExecutable>
      value;

};

// The bounds the page and the shell check a typed value against: 0.1 ms and 1 s.
inline constexpr std::uint32_t kTimerDraftMinimum = 1000;
inline constexpr std::uint32_t kTimerDraftMaximum = 10000000;

// A positive number of milliseconds with an optional "ms" in any letter case, in units of 100 ns
// rounded up to whole milliseconds and kept within the bounds (given in either order); none for
// a text that is not a positive finite number.
std::optional<std::uint32_t> parse_milliseconds_to_100ns(std::string_view text, std::uint32_t a,
                                                         std::uint32_t b);

// "1.00 ms", "0.500 ms", "10.000 ms": two decimals from 1 to 10 ms, three otherwise.
std::string timer_value_text(std::uint32_t value_100ns);

// Edits `section`; PickExecutable changes nothing here.
void update_timer_resolution(TimerResolutionPageState& page, TimerResolutionSettings& section,
                             const TimerResolutionStatus& status,
                             const TimerResolutionMessage& message, platform::PathResolver& paths);
// The page's update: Browse asks for the file picker, the rest edits the edited profile.
PageOutcome update_timer_resolution(TimerResolutionPageState& page, SettingsStore& store,
                                    const TimerResolutionStatus& status,
                                    const TimerResolutionMessage& message,
                                    platform::PathResolver& paths);

// True while a rule's field holds text that is not a positive number.
bool has_invalid_timer_resolution_draft(const TimerResolutionPageState& page);

// The value field of rule `index`: milliseconds, stored rounded up to whole milliseconds and kept
// within what the runtime reports as supported (0.1 ms..1 s until it has), so that only a text
// that is not a positive number is refused.
ui::DraftField timer_resolution_value_field(std::size_t index, const TimerResolutionStatus& status);

// From the settings on show: their `timer_resolution` section and their lists for the search.
toolkit::Element timer_resolution_page_view(const TimerResolutionPageState& page,
                                            const Settings& settings,
                                            const TimerResolutionStatus& status,
                                            std::span<const RunningApp> running_apps,
                                            platform::PathResolver& paths);

inline constexpr const char* kTimerResolutionSearchId = "timer_resolution.search";
inline constexpr const char* kTimerResolutionAddId = "timer_resolution.add";
// The value field of the rule row at this index.
std::string timer_resolution_value_id(std::size_t index);

}  // namespace quellmark
