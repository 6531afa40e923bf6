#pragma once

// Power-throttling claims and their arbitration, the power-throttling applier, and Efficiency
// Mode: EcoQoS and the idle class written as one change, the throttling undone when the class
// step fails.

#include <optional>
#include <set>
#include <span>

#include "control/power_throttling_control.h"
#include "control/priority_class_control.h"

namespace quellmark {

// Both drop the records (and journal entries) of earlier processes that used the target's id.
ControlResult<void> purge_stale_priority_class_records(ControlContext& context,
                                                       PriorityEfficiencyState& state,
                                                       const OpenedProcessKey& key);
ControlResult<void> purge_stale_power_throttling_records(ControlContext& context,
                                                         PriorityEfficiencyState& state,
                                                         const OpenedProcessKey& key);
// Drop the record when someone else changed the value since our write.
ControlResult<void> forget_priority_class_if_changed(ControlContext& context,
                                                     PriorityEfficiencyState& state,
                                                     const OpenedProcessKey& key,
                                                     std::uint32_t current);
ControlResult<void> forget_power_throttling_if_changed(ControlContext& context,
                                                       PriorityEfficiencyState& state,
                                                       const OpenedProcessKey& key,
                                                       const PowerThrottlingState& current);

void put_back_power_throttling_record(AppliedRecords& records, const OpenedProcessKey& key,
                                      const std::optional<AppliedValueRecord>& record);

// On failure `state_unreadable`, when given, tells whether the process's own state could not
// be read: nothing was written then, which callers may treat as a skip rather than a failure.
ControlResult<ApplyOutcome> apply_power_throttling(ControlContext& context,
                                                   PriorityEfficiencyState& state,
                                                   const PowerThrottlingRequest& request,
                                                   bool allow_other_session,
                                                   bool* state_unreadable = nullptr);

// The caller opened the process, purged stale records and forgot changed ones; the handle is
// closed on return. Applied or AlreadySet.
ControlResult<ApplyOutcome> apply_efficiency_mode(
    ControlContext& context, PriorityEfficiencyState& state, OpenedProcessTarget opened,
    std::uint32_t current_class, const PowerThrottlingState& current_throttling,
    std::uint32_t wanted_class, const PowerThrottlingState& wanted_throttling, ControlOwner owner);

// Whether a group of processes runs in Efficiency Mode (execution-speed throttling with the idle
// class): 0 or 1 for the first target that passes the open check and can be read, 2 when none
// can.
std::uint8_t read_group_efficiency_mode(ControlContext& context,
                                        std::span<const ProcessTarget> targets,
                                        bool allow_other_session);
// The same over the targets left, advancing past each target it tries: called again, it answers
// for the next readable one, and 2 once none is left.
std::uint8_t next_group_efficiency_mode(ControlContext& context,
                                        std::span<const ProcessTarget>& remaining,
                                        bool allow_other_session);

// `state_unreadable` as for apply_power_throttling.
ControlResult<ApplyOutcome> submit_automatic_power_throttling_claim(
    ControlContext& context, PriorityEfficiencyState& state, const PowerThrottlingRequest& request,
    bool allow_other_session, bool* state_unreadable = nullptr);
void rearbitrate_power_throttling(ControlContext& context, PriorityEfficiencyState& state,
                                  ControlOwner owner, const ProcessClaimKey& key,
                                  ClaimReleaseReport& report, ControlClock::time_point now);
ClaimReleaseReport release_adaptive_engine_power_throttling_claims(ControlContext& context,
                                                                   PriorityEfficiencyState& state,
                                                                   ControlClock::time_point now);
// The same, keeping the claims on the processes in `keep`.
ClaimReleaseReport release_adaptive_engine_power_throttling_claims(
    ControlContext& context, PriorityEfficiencyState& state, const std::set<ProcessClaimKey>& keep,
    ControlClock::time_point now);
// Both properties of every process not in `wanted` that holds a Background Efficiency claim or
// applied record, so a record whose claim went with a failed apply is re-arbitrated too; a
// process that gave up both counts once.
ClaimReleaseReport release_background_efficiency_claims(ControlContext& context,
                                                        PriorityEfficiencyState& state,
                                                        ControlClock::time_point now,
                                                        ClaimKeySet wanted = {});

}  // namespace quellmark
