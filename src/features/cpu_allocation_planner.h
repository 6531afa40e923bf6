#pragma once

// The per-cycle engine behind every CPU allocation owner: it claims each wanted target in the
// CPU allocation control, applies the claims that win, counts and logs what happened, and
// withdraws the owner's claims on every process it no longer wants, so those are restored or
// handed to the next owner. The adaptive engine also gives it two zone lists, which take effect
// only together and are retried no sooner than 3 s after an attempt that did not.

#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "control/cpu_allocation_control.h"
#include "core/clock.h"
#include "features/action_log.h"
#include "features/cpu_allocation_rules.h"
#include "features/cpu_allocation_status.h"
#include "features/failure_suppression.h"
#include "features/gate_refusals.h"
#include "platform/processes.h"
#include "platform/system_info.h"

namespace quellmark {

// The worst problem a zone target met in a cycle.
enum class ZoneOutcome : std::uint8_t {
  None = 0,
  HeldByHigherOwner = 1,
  // Not applicable on the process, or the CPU Set inventory could not be read.
  NotApplicable = 2,
  // Failed, refused, or the executable is suppressed.
  Failed = 3,
};

struct CpuAllocationZones {
  std::vector<CpuAllocationTarget> background;
  std::vector<CpuAllocationTarget> foreground;
};

inline constexpr std::chrono::seconds kZoneRetryDelay{3};

// One per caller (each CPU allocation mode, the adaptive engine), kept for the runner's life.
struct CpuAllocationPlannerState {
  // The zone targets of the last cycle in key order, a repeated key keeping its later mask.
  std::vector<std::pair<ProcessClaimKey, std::uint64_t>> zone_plan;
  std::optional<std::string> zone_error;
  std::optional<Instant> zone_retry_at;
  FailureCountMap failure_counts;
  ZoneOutcome zone_outcome = ZoneOutcome::None;
  // The feature the targets' Apply, Skip and Fail entries are filed under.
  ActionLogFeature feature = ActionLogFeature::cpu_sets_soft;
  // The processes a rule names and the gate refused, told once each.
  GateRefusals refusals;

  // Room kept from call to call, so that a steady cycle allocates nothing: the pass's targets
  // with their claim keys and what the cycle saw of each, and the planner's keys of a call.
  std::vector<CpuAllocationTarget> targets;
  std::vector<ProcessClaimKey> target_keys;
  std::vector<ObservedInstance> target_observed;
  std::vector<ProcessClaimKey> keys;
  std::vector<ClaimKeyView> wanted;
  std::vector<platform::NativePath> visible_paths;
};

// What one owner asks for in one cycle.
struct CpuAllocationPlan {
  ControlOwner owner = ControlOwner::CpuSetsSoft;
  std::span<const CpuAllocationTarget> targets;
  const CpuAllocationZones* zones = nullptr;  // the adaptive engine's, when planned this cycle
  std::uint64_t scanned_processes = 0;
  std::string active_status_text;
  bool allow_cross_session = false;
};

// What a pass may already know of a plan's targets, one per target when given: their claim
// keys, and what the cycle saw of their instances, which their applies' opens use.
struct CpuAllocationTargetFacts {
  std::span<const ProcessClaimKey> keys;
  std::span<const ObservedInstance> observed;
};

struct PlannerResult {
  // Every foreground zone target and at least one background zone target are held.
  bool zones_in_effect = false;
  std::uint64_t foreground_zone_held = 0;
  std::uint64_t background_zone_held = 0;
  CpuAllocationStatus status;
  std::uint64_t rule_targets_held = 0;
  ZoneOutcome zone_outcome = ZoneOutcome::None;
};

// What the CPU allocation passes and the planner reach the machine through. `system` answers the
// CPU Set inventory, read at most once per call.
struct CpuAllocationContext {
  ControlContext& control;
  platform::SystemInfo& system;
  Instant now{};
};

PlannerResult plan_cpu_allocation(CpuAllocationContext& context, CpuAllocationPlannerState& planner,
                                  CpuAllocationState& state, const CpuAllocationPlan& plan,
                                  ActionLog& log, const CpuAllocationTargetFacts& facts = {});

struct ReleaseLogOutcome {
  std::optional<std::string> first_failure;  // "Restore {name} ({pid}): {text}"
  std::uint64_t failures = 0;                // of the releasing owner's records
};

// Writes a release or restore batch to the log: one Restore line per owner, then one Fail entry
// per failure under its owner's feature. Only the releasing owner's failures are counted.
ReleaseLogOutcome log_cpu_allocation_release(const CpuAllocationBatch& batch, ControlOwner owner,
                                             ActionLog& log, std::string_view reason);

}  // namespace quellmark
