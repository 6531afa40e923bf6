#pragma once

// The CPU allocation pass: for every running process that an enabled rule names, the rule's mask
// for the process's tier (focus, visible window, background), claimed through the planner. Its
// two modes, CPU Sets (Soft) and Processor Affinity (Hard), share every line and differ only in
// the parameters below. When the pass cannot or must not run it releases all of its owner's
// claims, so the control layer gives the processes back.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "control/cpu_allocation_control.h"
#include "features/action_log.h"
#include "features/cpu_allocation_planner.h"
#include "features/cpu_allocation_status.h"
#include "features/observations.h"
#include "settings/settings.h"

namespace quellmark {

struct CpuAllocationMode {
  ControlOwner owner;
  CpuAllocationMethod method;
  ActionLogFeature feature;
  std::string_view label;
};

inline constexpr CpuAllocationMode kCpuSetsSoftMode{
    ControlOwner::CpuSetsSoft, CpuAllocationMethod::CpuSetsSoft, ActionLogFeature::cpu_sets_soft,
    "CPU Sets (Soft)"};
inline constexpr CpuAllocationMode kProcessorAffinityHardMode{
    ControlOwner::ProcessorAffinityHard, CpuAllocationMethod::ProcessorAffinityHard,
    ActionLogFeature::processor_affinity_hard, "Processor Affinity (Hard)"};

// Withdraws every claim of the owner, logs the restores with `reason` and forgets the failure
// counts; the status carries the release's failures and no counts.
CpuAllocationStatus release_cpu_allocation_owner(CpuAllocationContext& context,
                                                 CpuAllocationPlannerState& planner,
                                                 CpuAllocationState& state, ControlOwner owner,
                                                 bool enabled, std::string status_text,
                                                 std::string_view reason, ActionLog& log);

// The release of a pass that could not read the process list; the list's error is the status.
CpuAllocationStatus report_process_list_unavailable(CpuAllocationContext& context,
                                                    CpuAllocationPlannerState& planner,
                                                    CpuAllocationState& state, ControlOwner owner,
                                                    std::string error_text, ActionLog& log);

struct CpuAllocationPassInputs {
  const CpuAllocationSettings& section;
  bool automation_enabled = false;
  bool allow_cross_session = false;
  std::optional<std::uint32_t> foreground_pid;
};

CpuAllocationStatus evaluate_cpu_allocation(CpuAllocationContext& context,
                                            CpuAllocationPlannerState& planner,
                                            CpuAllocationState& state,
                                            const CpuAllocationMode& mode,
                                            const CpuAllocationPassInputs& inputs,
                                            RuntimeObservations& observations, ActionLog& log);

// The hard rules without those whose executable any soft rule names, enabled or not: an
// application in both lists is CPU Sets (Soft)'s alone.
CpuAllocationSettings processor_affinity_without_soft_rules(platform::PathResolver& paths,
                                                            const Settings& settings);

// The runner's two calls: the CPU Sets (Soft) section as it is, and the hard section filtered.
CpuAllocationStatus run_cpu_sets_soft_pass(CpuAllocationContext& context,
                                           CpuAllocationPlannerState& planner,
                                           CpuAllocationState& state, const Settings& settings,
                                           RuntimeObservations& observations, ActionLog& log);
CpuAllocationStatus run_processor_affinity_pass(CpuAllocationContext& context,
                                                CpuAllocationPlannerState& planner,
                                                CpuAllocationState& state, const Settings& settings,
                                                RuntimeObservations& observations, ActionLog& log);

}  // namespace quellmark
