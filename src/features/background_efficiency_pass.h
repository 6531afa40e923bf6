#pragma once

// Background Efficiency: Efficiency Mode (EcoQoS throttling with the idle class) on the
// processes the user does not need at full speed, claimed as owner BackgroundEfficiency; a
// process that stops qualifying gets its own class and throttling back.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "control/efficiency_mode.h"
#include "features/action_log.h"
#include "features/failure_summary.h"
#include "features/failure_suppression.h"
#include "features/gate_refusals.h"
#include "features/observations.h"
#include "features/pass_environment.h"
#include "settings/settings.h"

namespace quellmark {

struct BackgroundEfficiencyStatus {
  std::string status_text = "Background Efficiency disabled.";
  std::optional<std::string> first_failure;
  // The gate's most frequent refusal of a process the pass wanted this cycle.
  std::optional<std::string> refusal;
  std::uint64_t scanned_processes = 0;
  std::uint64_t applied_processes = 0;
  std::uint64_t throttled_processes = 0;
  std::uint64_t skipped_processes = 0;
  std::uint64_t access_denied_processes = 0;
  std::uint64_t failed_actions = 0;
  bool enabled = false;
  bool throttling_unavailable = false;

  friend bool operator==(const BackgroundEfficiencyStatus&,
                         const BackgroundEfficiencyStatus&) = default;
};

// One Restore line for the processes restored, then per failed restore a Fail entry counted
// against its executable; an Unavailable failure sets `unavailable`.
void log_background_efficiency_restores(FailureCountMap& failures,
                                        const ClaimReleaseReport& outcome, ActionLog& log,
                                        std::string_view reason, FailureSummary& summary,
                                        bool& unavailable);

BackgroundEfficiencyStatus evaluate_background_efficiency(PassEnvironment& env,
                                                          FailureCountMap& failures,
                                                          PriorityEfficiencyState& control,
                                                          const Settings& settings,
                                                          RuntimeObservations& observations,
                                                          ActionLog& log,
                                                          GateRefusals* refusals = nullptr);

}  // namespace quellmark
