#pragma once

// The CPU Limiter pass: once per cycle it decides which running processes a rule limits and to
// which Allowed CPU Time their tier gets, hands that list to the CPU Limiter control, logs what
// became limited and what was let go, and keeps the feature's failure counts. The duty-cycle
// worker starts on the first cycle the feature is on and stays until the runner stops it.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "control/cpu_limiter.h"
#include "features/action_log.h"
#include "features/cpu_limiter_targets.h"
#include "features/failure_suppression.h"
#include "features/gate_refusals.h"
#include "features/observations.h"
#include "features/pass_environment.h"
#include "settings/settings.h"

namespace quellmark {

struct CpuLimiterStatus {
  std::vector<std::string> limited_paths;
  std::vector<std::string> failed_paths;
  std::vector<std::string> suppressed_paths;
  // Executables newly suppressed in this call, for the interface to switch their rules off.
  std::vector<std::string> suppressed_executables;
  std::string status_text;
  std::optional<std::string> last_error;
  // The gate's refusals of processes a rule names: the most frequent reason, and each executable.
  std::optional<std::string> refusal;
  std::vector<RefusedExecutable> refused_paths;
  std::uint64_t scanned_processes = 0;
  std::uint64_t limited_processes = 0;
  std::uint64_t tracked_processes = 0;
  std::uint64_t skipped_processes = 0;
  std::uint64_t failed_processes = 0;
  bool enabled = false;

  friend bool operator==(const CpuLimiterStatus&, const CpuLimiterStatus&) = default;
};

// What the pass keeps between cycles besides the control's handle.
struct CpuLimiterPassState {
  FailureCountMap failures;
  // Targets with an Apply entry and no Restore entry yet.
  CpuLimiterLoggedTargets logged_targets;
  GateRefusals refusals;
};

// Where the pass reaches the control and its worker.
struct CpuLimiterSlot {
  // Empty until the first cycle with the feature on.
  std::optional<CpuLimiterHandle>& handle;
  // The registry App Suspension freezes through; absent where the machine cannot freeze.
  std::shared_ptr<SharedSuspensionRegistry> registry;
};

// These look into both sides of a failed rollback. A failure is logged as one; it counts toward
// the executable's failure limit unless the crash-recovery journal alone failed.
bool cpu_limiter_error_counts_as_failure(const CpuLimiterError& error);
bool cpu_limiter_error_counts_toward_limit(const CpuLimiterError& error);
bool cpu_limiter_error_is_access_denied(const CpuLimiterError& error);

// True when the executable is suppressed; the first time with one Skip entry (and the path in
// `newly_suppressed`), every time with the path in `suppressed`.
bool skip_if_cpu_limiter_suppressed(FailureCountMap& failures, std::string_view name,
                                    std::string_view image_path, ActionLog& log,
                                    std::vector<std::string>& suppressed,
                                    std::vector<std::string>& newly_suppressed);

CpuLimiterStatus evaluate_cpu_limiter(PassEnvironment& env, CpuLimiterPassState& state,
                                      CpuLimiterSlot slot, ActionLog& log, const Settings& settings,
                                      RuntimeObservations& observations);

// Lets every target go; those whose release completed get their Restore entry.
CpuLimiterStatus pause_cpu_limiter(CpuLimiterPassState& state, CpuLimiterHandle& handle,
                                   ActionLog& log, std::string status_text, bool enabled);

}  // namespace quellmark
