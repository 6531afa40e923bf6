#pragma once

// The runner's power steps: the By Running App match, the adaptive load sampling and the managed
// plan upkeep among the scheduled steps, and the plan step near the end of the cycle (the
// deferred cleanup of a failed managed plan setup, the return to the user's plan once no rule
// wants one any more, the plan decision and the status the interface shows).

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "runtime/runner.h"

namespace quellmark {

// The gate of a power step the runner runs itself; none when the step is not one of them or the
// machine lacks what it needs. A forced cycle runs a step only while it holds something to give
// back, so a runner with nothing configured and nothing held still ends.
std::optional<bool> power_step_gate(const RunnerState& state, const RunnerServices& services,
                                    ScheduledStep step, const Settings& in_force, bool forced);

// Runs the By Running App match, the load sampling or the managed plan upkeep; false for any
// other step.
bool run_power_step(RunnerState& state, RunnerServices& services, ScheduledStep step,
                    PassCall& call, RuntimeShared& shared);

// Before the cycle's errors are reported: the deferred cleanup of a failed managed plan setup,
// and, once power-plan automation is no longer configured, the user's plan back while the plan a
// rule switched to is still active. Failures join `errors`.
void run_plan_step_cleanup(RunnerState& state, RunnerServices& services, const Settings& in_force,
                           std::vector<std::string>& errors);

struct PlanStepOutcome {
  bool decided = false;
  // The time left until the next decision, when the decision asked for a timed wake.
  std::optional<std::chrono::nanoseconds> offer;
};

// The decision when configured and due.
PlanStepOutcome run_power_plan_decision(RunnerState& state, RunnerServices& services,
                                        RuntimeShared& shared, const Settings& in_force,
                                        RuntimeObservations& observations,
                                        bool event_thread_running);

// Replaces the published status when it changed.
void publish_power_plan_status(const RunnerState& state, RuntimeShared& shared);

// Restore-all's plan step: the managed plan given up, the active plan checked and the original
// switched back to while a rule's plan is still active; the managed plan's mark goes with it.
std::optional<std::string> restore_power_plans(RunnerState& state, RunnerServices& services);

}  // namespace quellmark
