#pragma once

// The adaptive engine's focus class: every process of the foreground app gets the chosen
// priority class as owner AdaptiveEngineProcessFocusPriority, once the app has stayed in front
// for the stability delay (at once while it is launching); the claims go as soon as it changes.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "control/priority_class_control.h"
#include "core/clock.h"
#include "features/action_log.h"
#include "features/failure_summary.h"
#include "features/failure_suppression.h"

namespace quellmark {

inline constexpr std::uint64_t kFocusStabilityDelayMs = 750;

struct FocusCandidate {
  std::string name;
  std::string executable_path;
  std::uint64_t creation_time = 0;
  std::uint32_t pid = 0;
};

struct FocusPriorityRequest {
  std::optional<std::string> foreground_name;
  std::vector<FocusCandidate> candidates;
  std::uint64_t stability_delay_ms = kFocusStabilityDelayMs;
  std::uint32_t foreground_pid = 0;
  PriorityClassIndex priority_class = PriorityClassIndex::AboveNormal;
  BoundMode bound_mode = BoundMode::ExactUnlessHigh;
};

// The foreground app the stability delay runs for.
struct FocusIdentity {
  std::string foreground_name;
  std::string executable_path;
  Instant first_seen{};
  std::uint64_t creation_time = 0;
  std::uint32_t pid = 0;
};

struct FocusPriorityOutcome {
  std::vector<std::string> newly_suppressed;  // sorted, without repeats
  std::optional<FailureSummary> failures;
  std::uint64_t skipped = 0;
};

// What the focus step reaches: the control layer, the clocks and the engine's own records.
struct FocusServices {
  ControlContext& control;
  PriorityEfficiencyState& priority;
  const Clock& clock;
  ActionLog& log;
};

FocusPriorityOutcome apply_focus_process_priority(FocusServices& services,
                                                  std::optional<FocusIdentity>& identity,
                                                  FailureCountMap& failures,
                                                  const FocusPriorityRequest& request,
                                                  bool allow_cross_session);

// None when no claim was released and no restore failed.
std::optional<FailureSummary> release_focus_process_priority(FocusServices& services,
                                                             std::optional<FocusIdentity>& identity,
                                                             FailureCountMap& failures,
                                                             bool forget_identity,
                                                             std::string_view reason);

// "Idle", "Below Normal", "Normal", "Above Normal", "High", "Realtime".
std::string_view priority_class_label(PriorityClassIndex index);

}  // namespace quellmark
