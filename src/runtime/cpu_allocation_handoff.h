#pragma once

// The runner's step over the CPU allocation control's pending map: after the passes changed the
// claims, each process is switched to the claim now in force, or given back when none is left.
// What fails is retried on a backoff from 1 s doubling to 60 s, never at once, so a handoff that
// keeps failing costs one attempt a minute and the runner sleeps in between.

#include <chrono>

#include "control/cpu_allocation_control.h"
#include "core/clock.h"
#include "features/action_log.h"
#include "features/cpu_allocation_planner.h"

namespace quellmark {

inline constexpr std::chrono::milliseconds kHandoffRetryFirst{1000};
inline constexpr std::chrono::milliseconds kHandoffRetryLongest{60000};

// Deferred entries wait for the retry tick; the others are handled in the next run.
bool is_deferred_cpu_allocation_handoff(PendingCpuAllocationKind kind);
bool has_deferred_cpu_allocation_handoff(const CpuAllocationState& state);
bool has_immediate_cpu_allocation_handoff(const CpuAllocationState& state);

// The runner's retry schedule: the retry step's due instant and its delay.
struct CpuAllocationHandoffSchedule {
  Instant& tick;
  std::chrono::milliseconds& delay;
  // Whether deferred entries existed when the cycle began.
  bool deferred_at_start = false;
};

// Works through the pending map when it holds an immediate entry or the tick is due, then moves
// the schedule on; true when the map was worked through.
bool process_cpu_allocation_handoffs(CpuAllocationContext& context, CpuAllocationState& state,
                                     CpuAllocationHandoffSchedule& schedule,
                                     bool allow_cross_session, ActionLog& log);

}  // namespace quellmark
