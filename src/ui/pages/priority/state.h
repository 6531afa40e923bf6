#pragma once

// The section the six priority pages share: the feature switch and the two detection switches,
// each tier's default level and preservation flag, and the per-executable exclusion rules with a
// running-app search to add them.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "observation/running_apps.h"
#include "observation/settings_candidates.h"
#include "platform/path_resolver.h"
#include "settings/settings.h"
#include "settings/settings_store.h"
#include "toolkit/widget.h"
#include "ui/page_outcome.h"
#include "ui/widgets/animated.h"
#include "ui/widgets/app_candidates.h"
#include "ui/widgets/app_picker.h"
#include "ui/widgets/priority_choice.h"
#include "ui/widgets/select.h"

namespace quellmark::ui {

// The section's running-app search and its Add button, for finding them on screen.
inline constexpr const char* kPrioritySearchId = "priority.search";
inline constexpr const char* kPriorityAddId = "priority.add";
// The on/off switch in a tier's header (the background tier's is the feature's own), and an
// exclusion row's select of one tier, by the row's place in the list.
std::string priority_switch_id(WindowScope scope);
std::string priority_rule_select_id(std::size_t index, WindowScope scope);

// Kept by the application state, shared by the six pages.
struct PriorityPageState {
  std::string search;
  std::array<std::array<bool, 3>, 6> expanded{};  // by feature, then by WindowScope
};

struct PriorityPageMessage {
  struct SetEnabled {
    bool on;
  };
  struct SetDetection {
    WindowScope scope;
    bool on;
  };
  struct SetPreserve {
    WindowScope scope;
    bool preserve;
  };
  struct SetScopePriority {
    WindowScope scope;
    PriorityChoice choice;
  };
  struct SearchChanged {
    std::string text;
  };
  struct PickExecutable {};
  struct AddExclusion {};
  struct SetExclusionEnabled {
    std::uint64_t index;
    bool on;
  };
  struct SetExclusionPriority {
    std::uint64_t index;
    WindowScope scope;
    PriorityChoice choice;
  };
  struct RemoveExclusion {
    std::string executable_path;
  };
  struct ToggleScopeSection {
    WindowScope scope;
  };
  std::variant<SetEnabled, SetDetection, SetPreserve, SetScopePriority, SearchChanged,
               PickExecutable, AddExclusion, SetExclusionEnabled, SetExclusionPriority,
               RemoveExclusion, ToggleScopeSection>
      value;
};

// The select of a priority level in the section: its options and value colour, the value shown
// even when it is not among them.
Select<PriorityChoice> priority_choice_select(std::vector<PriorityChoice> options,
                                              std::optional<PriorityChoice> selected,
                                              std::function<toolkit::AnyMessage(PriorityChoice)> on_select,
                                              toolkit::Length width);

// The running-app picker around the section's search field: the candidates in its dropdown, the
// browse entry last.
toolkit::Element running_app_picker(toolkit::Element field, AppCandidates candidates,
                                    PathMessageFn on_pick, MessageFn on_browse);

// Reads `settings`, `state` and `running_apps` for as long as the element lives; `paths` answers
// the path comparisons (the application's caching resolver).
toolkit::Element priority_exclusions_section_view(const PriorityPageState& state,
                                                  const Settings& settings,
                                                  PriorityFeature feature,
                                                  std::span<const RunningApp> running_apps,
                                                  platform::PathResolver& paths);

// Applies one message; messages that do not apply change nothing.
void update_priority_exclusions_section(PriorityPageState& state, Settings& settings,
                                        PriorityFeature feature, PriorityPageMessage message,
                                        platform::PathResolver& paths);
// The section's update: Browse asks for the file picker, the rest edits the edited profile.
PageOutcome update_priority_exclusions_section(PriorityPageState& state, SettingsStore& store,
                                               PriorityFeature feature, PriorityPageMessage message,
                                               platform::PathResolver& paths);

// The stored values the section shows, by feature and tier (variant numbers).
std::uint8_t scope_default_level(const Settings& settings, PriorityFeature feature,
                                 WindowScope scope);
std::optional<std::uint8_t> rule_level(const ProcessExclusionRule& rule, PriorityFeature feature,
                                       WindowScope scope);

}  // namespace quellmark::ui
