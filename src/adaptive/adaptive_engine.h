#pragma once

// The adaptive engine's evaluation: while the foreground app or the whole system is under CPU
// pressure it restrains the other eligible processes (tier class and efficiency mode as owner
// AdaptiveEngine; the heaviest also a lower memory priority and fewer processors), places
// foreground and background work on separate processor zones, and gives the foreground app its
// focus class. When the pressure ends everything goes back.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "adaptive/focus_priority.h"
#include "adaptive/processor_selection.h"
#include "control/cpu_allocation_control.h"
#include "control/priority_class_control.h"
#include "core/clock.h"
#include "features/action_log.h"
#include "features/candidate_filters.h"
#include "features/cpu_allocation_planner.h"
#include "features/failure_summary.h"
#include "features/failure_suppression.h"
#include "features/observations.h"
#include "observation/cpu_load.h"
#include "platform/system_info.h"
#include "settings/adaptive_engine_settings.h"

namespace quellmark {

struct ProcessLoadSample {
  std::string name;
  std::string executable_path;
  std::uint64_t creation_time = 0;
  std::uint64_t total_cpu = 0;  // kernel plus user, 100 ns
  std::optional<Instant> sampled_at;
  std::optional<std::uint16_t> load_tenths;  // of one logical processor
  std::optional<Instant> above_since;
  std::optional<Instant> restrained_since;
  std::optional<Instant> recovering_since;
  bool flagged = false;
  bool applied = false;
  std::uint8_t limit = 0;  // 1 limited, 0 not, 2 out of the restraint set
};

using ProcessInstanceList = std::vector<std::pair<std::uint32_t, std::uint64_t>>;

struct ForegroundLoadMeasurement {
  ProcessInstanceList tree;
  std::uint64_t total_cpu = 0;
  Instant measured_at{};
};

// Owned by the runner and kept across evaluations; touched on the runner thread only.
struct AdaptiveEngineState {
  AdaptiveEngineState() { planner.feature = ActionLogFeature::adaptive_engine; }

  std::map<std::uint32_t, ProcessLoadSample> load_samples;
  FailureCountMap failures;
  ProcessInstanceList foreground_tree;
  std::optional<ForegroundLoadMeasurement> foreground_load;
  std::optional<AdaptiveEngineProcessSettings> settings_copy;
  bool pressure = false;
  std::optional<Instant> last_limits_message;
  std::optional<std::vector<ProcessorTimes>> per_core_times;
  std::optional<FocusIdentity> focus;
  // Slot 0 Limit Background Processors, slot 1 the background zone.
  ProcessorSelectionMemories selections;
  CpuAllocationPlannerState planner;
  // The foreground group's processes the gate refused, told once each.
  GateRefusals refusals;
};

enum class ZoneState : std::uint8_t {
  Off = 0,
  Waiting = 1,
  Applying = 2,
  Active = 3,
  ForegroundUnavailable = 4,
  Retry = 5,
  Unavailable = 6,
};

struct AdaptiveEngineOutcome {
  std::set<std::string> restrained_names;
  std::set<std::string> newly_suppressed;
  std::string status;
  FailureSummary failures;
  std::string zone_key;
  std::string zone_details;
  ZoneState zone_state = ZoneState::Off;
  std::uint64_t process_count = 0;
  std::uint64_t restrained_count = 0;
  std::uint64_t skipped = 0;
  // The gate's most frequent refusal of a foreground group process the engine would favour.
  std::optional<std::string> refusal;
  // What the planner holds for the zones (while they were asked for) and for the limit.
  std::uint64_t foreground_zone_processes = 0;
  std::uint64_t background_zone_processes = 0;
  std::uint32_t foreground_zone_processors = 0;
  std::uint32_t background_zone_processors = 0;
  std::uint64_t limited_processes = 0;
  std::optional<std::uint16_t> foreground_load_tenths;
  bool active = false;
  bool launch_boost = false;
  bool restraint_active = false;
};

// What the memory priority step gives back for the engine's targets.
struct AdaptiveMemoryReport {
  FailureSummary failures;
  std::uint64_t failed_restores = 0;
  std::vector<std::string> newly_suppressed;
};

// The memory priority of the engine's targets, as owner AdaptiveEngine under adaptive_engine:
// each target's level is claimed, and the engine's memory priorities on processes no longer
// targeted are given back. Filled by the Memory Priority control's pass.
class AdaptiveMemoryPriority {
 public:
  virtual ~AdaptiveMemoryPriority() = default;
  virtual AdaptiveMemoryReport apply_memory_priority_targets(
      std::span<const MemoryPriorityCandidate> targets, ActionLog& log) = 0;
};

struct AdaptiveEngineInput {
  std::optional<std::uint32_t> foreground_pid;
  std::optional<float> system_load_percent;
  const AdaptiveEngineProcessSettings& settings;
  const std::set<std::uint32_t>& running_app_pids;
  const std::vector<std::string>& allocation_rule_paths;
  RuntimeObservations& observations;
  bool enabled = false;  // the master switch and the engine's own
  bool allow_cross_session = false;
  bool background_efficiency_feature = false;
};

struct AdaptiveEngineServices {
  ControlContext& control;
  platform::SystemInfo& system;
  const Clock& clock;
  PriorityEfficiencyState& priority;
  CpuAllocationState& cpu_allocation;
  AdaptiveMemoryPriority* memory = nullptr;  // none: the engine sets no memory priority
  ActionLog& log;
};

AdaptiveEngineOutcome evaluate_adaptive_engine(AdaptiveEngineState& state,
                                               const AdaptiveEngineInput& input,
                                               AdaptiveEngineServices& services);

struct AdaptiveReleaseResult {
  FailureSummary failures;
  std::uint64_t failed_restores = 0;
};

// Lets every claim of the engine go and forgets its per-process state; the failure counts stay.
AdaptiveReleaseResult release_adaptive_engine_claims(AdaptiveEngineState& state,
                                                     AdaptiveEngineServices& services,
                                                     std::string_view reason);

// Level and bound mode of the focus class; none without a class.
struct FocusPriorityDecision {
  PriorityClassIndex priority_class = PriorityClassIndex::Normal;
  BoundMode bound_mode = BoundMode::ExactUnlessHigh;
};
std::optional<FocusPriorityDecision> focus_priority_decision(
    const AdaptiveEngineProcessSettings& settings, bool visible);

}  // namespace quellmark
