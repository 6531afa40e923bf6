#pragma once

// By Running App: which rule's app runs now in the user's session, and so which power plan the
// rule asks for. The earlier rule in the list wins; a rule without a plan never matches.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "control/process_target.h"
#include "features/observations.h"
#include "settings/settings.h"

namespace quellmark {

struct RunningAppMatch {
  std::string label;  // the rule's name, else its path, trimmed
  std::string process_name;
  std::string power_plan_guid;
  std::size_t rule_index = 0;  // in by_running_app.rules
  std::uint32_t pid = 0;

  friend bool operator==(const RunningAppMatch&, const RunningAppMatch&) = default;
};

// Updates `current` and returns a copy of it. `current` is kept as it is while the same rule
// matches the same process, and cleared when nothing matches, the feature or the automation is
// off, or the own session or the process list cannot be read.
std::optional<RunningAppMatch> match_running_app(ControlContext& context, const Settings& settings,
                                                 RuntimeObservations& observations,
                                                 std::optional<RunningAppMatch>& current);

}  // namespace quellmark
