#pragma once

// Memory priority has two claimants: the Memory Priority defaults (owner MemoryPriority) and the
// adaptive engine (owner AdaptiveEngine). Both hand their targets to one operation, which keeps
// each owner's claims, applies the one that governs (the defaults' first), and restores the
// processes an owner gives up, or hands them to the other owner's claim.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "control/memory_priority_control.h"
#include "features/priority_family.h"

namespace quellmark {

struct MemoryPriorityStatus {
  std::set<std::string> controlled_names;
  std::vector<std::string> suppressed_executables;
  std::optional<std::string> first_failure;
  // The gate's most frequent refusal of a process the pass wanted this cycle.
  std::optional<std::string> refusal;
  std::uint64_t adjusted_processes = 0;
  std::uint64_t skipped_processes = 0;
  std::uint64_t failed_actions = 0;
  bool enabled = false;

  friend bool operator==(const MemoryPriorityStatus&, const MemoryPriorityStatus&) = default;
};

// The summary line first, then an entry per failed restore (each counted against its
// executable).
void log_memory_priority_restores(FailureCountMap& failures, const RestoreReport& outcome,
                                  ActionLogFeature feature, ActionLog& log,
                                  std::string_view reason, FailureSummary& summary);

// `feature` is memory_priority for the defaults and adaptive_engine for the engine. An empty
// list gives up every claim of the owner.
MemoryPriorityStatus apply_memory_priority_targets(
    PassEnvironment& env, FailureCountMap& failures, MemoryPriorityState& control,
    ControlOwner owner, std::span<const MemoryPriorityCandidate> targets,
    bool allow_other_session, ActionLogFeature feature, ActionLog& log);

// Gives up the defaults' claims; a status text counts as one more failure and becomes the first
// failure when none was recorded.
MemoryPriorityStatus pause_memory_priority_defaults(PassEnvironment& env,
                                                    FailureCountMap& failures,
                                                    MemoryPriorityState& control, ActionLog& log,
                                                    std::string_view reason,
                                                    std::optional<std::string> status_text);
MemoryPriorityStatus stop_memory_priority_defaults(PassEnvironment& env, FailureCountMap& failures,
                                                   MemoryPriorityState& control, ActionLog& log,
                                                   std::string_view reason);

// The runner's defaults pass: the family's gates and tiers over the memory_priority section.
MemoryPriorityStatus evaluate_memory_priority_defaults(PassEnvironment& env,
                                                       FailureCountMap& failures,
                                                       MemoryPriorityState& control,
                                                       const Settings& settings,
                                                       RuntimeObservations& observations,
                                                       ActionLog& log,
                                                       GateRefusals* refusals = nullptr);

}  // namespace quellmark
