#pragma once

// App Suspension as the runner calls it: the pass over the cycle's observations, the calls of the
// interaction steps, and the release at shutdown. Without a suspension registry (a machine that
// cannot freeze) every call reports the shared suspension state unavailable.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "features/app_suspension.h"
#include "features/app_suspension_evaluator.h"
#include "features/feature_pass.h"

namespace quellmark {

inline constexpr std::string_view kSuspensionStateUnavailable =
    "Shared suspension state is unavailable.";

// Paused and disabled, with the text as its message and its error.
AppSuspensionStatus suspension_state_unavailable_status();

// The call's pieces of App Suspension; none without a registry.
std::optional<AppSuspensionScope> app_suspension_scope(PassCall& call);

// One evaluation with the cycle's foreground pid and, for the page's Freeze request, one path.
AppSuspensionStatus run_app_suspension_pass(PassCall& call,
                                            std::optional<std::string> requested_path = {});

// The held owners of these windows, ascending and once each.
std::vector<std::uint32_t> suspended_window_owners(const AppSuspensionState& state,
                                                   const std::vector<std::uint32_t>& owners);

// Restore-all's share: the pass with the master switch off, then every process still tracked is
// resumed with "Quellmark is shutting down". The registry's own release follows in the runner.
std::optional<std::string> restore_app_suspension(PassCall& call);

}  // namespace quellmark
