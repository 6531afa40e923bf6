#pragma once

// The GPU Priority defaults: the GPU scheduling class of each eligible process by tier or rule,
// bounded as I/O priority is. A process without its GPU scheduling context yet waits and is no
// failure; the updated and skipped lines are summaries at most every 30 seconds.

#include <chrono>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "control/gpu_priority_control.h"
#include "features/priority_family.h"

namespace quellmark {

struct GpuPassState {
  FailureCountMap failure_counts;
  // Normalized executables whose scheduling context was missing when last tried.
  std::set<std::string, std::less<>> waiting;
  std::uint64_t pending_updated = 0;
  std::uint64_t pending_waiting = 0;
  std::uint64_t pending_denied = 0;
  std::optional<Instant> last_updated_summary;
  std::optional<Instant> last_skipped_summary;
  GateRefusals refusals;
};

// The family's status with what only GPU priority tells apart: processes waiting for their
// scheduling context, those Windows refused, and those whose repeated failures are suppressed.
struct GpuPriorityStatus {
  PriorityDefaultsStatus defaults;
  std::uint64_t pending_processes = 0;
  std::uint64_t denied_processes = 0;
  std::uint64_t suppressed_processes = 0;

  friend bool operator==(const GpuPriorityStatus&, const GpuPriorityStatus&) = default;
};

inline constexpr std::chrono::seconds kGpuSummarySpacing{30};

// The first that holds: failures, denied, suppressed, waiting, else plainly active.
std::string gpu_priority_status_text(const GpuPriorityStatus& status);

FailureSummary log_gpu_priority_restores(FailureCountMap& failures, const RestoreReport& outcome,
                                         ActionLog& log, std::string_view reason);
void forget_gpu_waiting_executable(GpuPassState& state, std::string_view executable_path);
// Every gate's release: the restores logged, the waiting set and both summaries forgotten.
FailureSummary release_gpu_priority_defaults(PassEnvironment& env, GpuPassState& state,
                                             GpuPriorityState& control, ActionLog& log,
                                             std::string_view reason);

EffectiveSection<GpuPrioritySettings> effective_gpu_priority(const Settings& settings,
                                                             bool cpu_pressure_restraint_active);

GpuPriorityStatus evaluate_gpu_priority(PassEnvironment& env, GpuPassState& state,
                                        GpuPriorityState& control,
                                        const EffectiveSection<GpuPrioritySettings>& effective,
                                        const GeneralSettings& general,
                                        RuntimeObservations& observations, ActionLog& log);

}  // namespace quellmark
