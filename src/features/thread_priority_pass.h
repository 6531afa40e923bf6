#pragma once

// The Thread Priority defaults: every thread of each eligible process gets the level of its
// tier or rule, bounded by the preserve switches, through one thread snapshot per call.

#include "control/thread_priority.h"
#include "features/priority_family.h"
#include "features/thread_priority_report.h"

namespace quellmark {

EffectiveSection<ThreadPrioritySettings> effective_thread_priority(
    const Settings& settings, bool cpu_pressure_restraint_active);

ThreadPriorityStatus evaluate_thread_priority(
    PassEnvironment& env, platform::ThreadControl& threads, FailureCountMap& failures,
    ThreadPriorityState& control, const EffectiveSection<ThreadPrioritySettings>& effective,
    const GeneralSettings& general, RuntimeObservations& observations, ActionLog& log,
    GateRefusals* refusals = nullptr);

}  // namespace quellmark
