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
#include "toolkit/widget.h"
#include "ui/widgets/animated.h"
#include "ui/widgets/app_candidates.h"
#include "ui/widgets/app_picker.h"
#include "ui/widgets/priority_choice.h"

namespace quellmark::ui {

// The section's running-app search and its Add button, for finding them on screen.
inline constexpr const char* kPrioritySearchId = "priority.search";
inline constexpr const char* kPriorityAddId = "priority.add";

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

using TextColorFn = std::function<std::optional<toolkit::Color>(const toolkit::Theme&)>;
struct SelectOption {
  std::string label;
  TextColorFn color;  // none keeps the list's text colour
};

// A drop-down field over labelled options. Until the select widget arrives this is a field
// showing `shown` that lists the options in a popover; choosing sends the option's position.
toolkit::Element option_select(std::vector<SelectOption> options, std::string shown,
                               std::optional<std::size_t> selected_index,
                               ValueMessageFn<std::size_t> on_select, toolkit::Length width,
                               TextColorFn shown_color = {});

// The select of a priority level. Until the drop-down select arrives this is a field showing the
// selected label that lists the options in a popover. `width` is a toolkit length.
toolkit::Element priority_choice_select(std::vector<PriorityChoice> options,
                                        std::optional<PriorityChoice> selected,
                                        std::function<toolkit::AnyMessage(PriorityChoice)> on_select,
                                        toolkit::Length width);

// The running-app picker around the section's search field: the candidates in its dropdown, the
// browse entry last.
toolkit::Element running_app_picker(toolkit::Element field, std::vector<AppCandidate> candidates,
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

// The stored values the section shows, by feature and tier (variant numbers).
std::uint8_t scope_default_level(const Settings& settings, PriorityFeature feature,
                                 WindowScope scope);
std::optional<std::uint8_t> rule_level(const ProcessExclusionRule& rule, PriorityFeature feature,
                                       WindowScope scope);

}  // namespace quellmark::ui
