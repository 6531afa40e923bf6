#pragma once

// The Process Priority defaults: every eligible process gets the priority class its tier (focus,
// visible window, background) or its per-executable rule asks for, claimed as owner
// ProcessPriority; processes no longer targeted get their own class back.

#include <string>
#include <string_view>

#include "control/priority_class_control.h"
#include "features/action_log.h"
#include "features/failure_summary.h"
#include "features/failure_suppression.h"
#include "features/observations.h"
#include "features/pass_environment.h"
#include "features/priority_defaults_status.h"
#include "features/priority_pass_view.h"
#include "settings/settings.h"

namespace quellmark {

// Logs the outcome of a release: one Restore summary line when something came back, then a Fail
// entry (and one more failure of its executable) for each restore that failed.
void log_process_priority_restores(FailureCountMap& failures, const ClaimReleaseReport& outcome,
                                   ActionLog& log, std::string_view reason,
                                   FailureSummary& summary);

// Releases every claim of the defaults and reports them paused with `status_text`; the failure
// counts stay.
PriorityDefaultsStatus pause_process_priority_defaults(PassEnvironment& env,
                                                       FailureCountMap& failures,
                                                       PriorityEfficiencyState& control,
                                                       ActionLog& log, std::string_view reason,
                                                       std::string status_text);

// Releases every claim of the defaults, forgets the failure counts and reports them off.
PriorityDefaultsStatus stop_process_priority_defaults(PassEnvironment& env,
                                                      FailureCountMap& failures,
                                                      PriorityEfficiencyState& control,
                                                      ActionLog& log, std::string_view reason);

PriorityDefaultsStatus run_process_priority_pass(PassEnvironment& env, FailureCountMap& failures,
                                                 PriorityEfficiencyState& control, ActionLog& log,
                                                 const Settings& settings,
                                                 RuntimeObservations& observations);
// The same, updating the previous call's status in place: a call that changes nothing
// allocates nothing for it.
const PriorityDefaultsStatus& run_process_priority_pass(PassEnvironment& env,
                                                        FailureCountMap& failures,
                                                        PriorityEfficiencyState& control,
                                                        ActionLog& log, const Settings& settings,
                                                        RuntimeObservations& observations,
                                                        PriorityPassMemory& memory);

}  // namespace quellmark
