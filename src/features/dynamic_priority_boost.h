#pragma once

// Dynamic Priority Boost defaults: Windows's priority boosting switched on or off per process by
// its tier (focus, visible window, background) and per-executable rules, claimed as owner
// DynamicPriorityBoost, or as the adaptive engine while its CPU-pressure restraint takes the pass
// over. Processes no longer wanted get their own setting back; manual changes are left alone.

#include <string_view>

#include "control/priority_boost_control.h"
#include "features/action_log.h"
#include "features/failure_summary.h"
#include "features/failure_suppression.h"
#include "features/observations.h"
#include "features/pass_environment.h"
#include "features/priority_defaults_status.h"
#include "features/priority_pass_view.h"
#include "settings/settings.h"

namespace quellmark {

// Fail entries (and one more failure of the executable) for each failed restore, then one Restore
// summary line when something came back.
FailureSummary log_priority_boost_restores(FailureCountMap& failures, const RestoreReport& outcome,
                                           ActionLog& log, std::string_view reason);

// Restores every record the passes made (manual ones stay) and logs them with `reason`.
FailureSummary release_priority_boost_defaults(PassEnvironment& env, FailureCountMap& failures,
                                               PriorityBoostState& control, ActionLog& log,
                                               std::string_view reason);

PriorityDefaultsStatus evaluate_dynamic_priority_boost(PassEnvironment& env,
                                                       FailureCountMap& failures,
                                                       PriorityBoostState& control, ActionLog& log,
                                                       bool cpu_pressure_restraint_active,
                                                       const Settings& settings,
                                                       RuntimeObservations& observations);
// The same, updating the previous call's status in place.
const PriorityDefaultsStatus& evaluate_dynamic_priority_boost(
    PassEnvironment& env, FailureCountMap& failures, PriorityBoostState& control, ActionLog& log,
    bool cpu_pressure_restraint_active, const Settings& settings,
    RuntimeObservations& observations, PriorityPassMemory& memory);

}  // namespace quellmark
