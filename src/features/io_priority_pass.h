#pragma once

// The I/O Priority defaults: each eligible process gets the I/O priority hint of its tier or
// rule, bounded by the preserve switches, claimed as owner IoPriority (or the adaptive engine
// under its take-over).

#include <string_view>

#include "control/io_priority_control.h"
#include "features/priority_family.h"

namespace quellmark {

FailureSummary log_io_priority_restores(FailureCountMap& failures, const RestoreReport& outcome,
                                        ActionLog& log, std::string_view reason);
FailureSummary release_io_priority_defaults(PassEnvironment& env, FailureCountMap& failures,
                                            IoPriorityState& control, ActionLog& log,
                                            std::string_view reason);

// The section the runner hands the pass: its own, or the engine's under the take-over.
EffectiveSection<IoPrioritySettings> effective_io_priority(const Settings& settings,
                                                           bool cpu_pressure_restraint_active);

// The status is the memory's, updated in place so that a steady cycle builds nothing again.
const PriorityDefaultsStatus& evaluate_io_priority(
    PassEnvironment& env, FailureCountMap& failures, IoPriorityState& control,
    const EffectiveSection<IoPrioritySettings>& effective, const GeneralSettings& general,
    RuntimeObservations& observations, ActionLog& log, PriorityPassMemory& memory);

}  // namespace quellmark
