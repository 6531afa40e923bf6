#pragma once

// How the runner knows a feature pass: the scheduled step it fills, its gate on the settings in
// force, and the call that runs it. The runner owns the schedule (periods, triggers, forcing), the
// control states that several passes share, and the order of the calls; a new feature adds a pass
// without touching that logic.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "control/cpu_allocation_control.h"
#include "control/cpu_limiter.h"
#include "control/io_priority_control.h"
#include "control/gpu_priority_control.h"
#include "control/memory_priority_control.h"
#include "control/power_plan_control.h"
#include "control/priority_boost_control.h"
#include "control/priority_class_control.h"
#include "control/thread_priority.h"
#include "core/clock.h"
#include "features/action_log.h"
#include "features/app_suspension.h"
#include "features/memory_trim_pass.h"
#include "features/observations.h"
#include "features/pass_environment.h"
#include "features/pass_publisher.h"
#include "features/running_app_match.h"
#include "observation/cpu_load.h"
#include "settings/settings.h"

namespace quellmark {

// The runner's scheduled steps; the numbers index its due instants.
enum class ScheduledStep : std::uint8_t {
  PowerPlanDecision = 0,
  BackgroundEfficiency = 1,
  AppSuspension = 2,
  InteractionCheck = 3,
  CpuSetsSoft = 4,
  ProcessorAffinityHard = 5,
  CpuLimiter = 6,
  CpuAllocationRetry = 7,
  ByRunningApp = 8,
  AdaptiveEngine = 9,
  AdaptiveLoadSampling = 10,
  ManagedPlanUpkeep = 11,
  ProcessPriority = 12,
  ThreadPriority = 13,
  DynamicPriorityBoost = 14,
  IoPriority = 15,
  GpuPriority = 16,
  MemoryPriority = 17,
  MemoryTrim = 18,
  TimerResolution = 19,
  NewProcessCheck = 20,
  ControllerPoll = 21,
};
inline constexpr std::size_t kScheduledStepCount = 22;

// The control states the passes share for one runner state. Dropping them does not restore: the
// runner's restore-all does, before the state goes.
struct RunnerControls {
  PriorityEfficiencyState priority_efficiency;
  PriorityBoostState priority_boost;
  IoPriorityState io_priority;
  GpuPriorityState gpu_priority;
  MemoryPriorityState memory_priority;
  ThreadPriorityState thread_priority;
  CpuAllocationState cpu_allocation;
  PowerPlanControlState power_plan;
  // Set by the adaptive engine's pass earlier in the same cycle.
  bool adaptive_engine_restraining = false;
  // Its launch boost and the foreground group's load in tenths of a percent, for the managed
  // plan's profile.
  bool adaptive_engine_focus = false;
  std::optional<std::uint16_t> adaptive_focused_load_tenths;
  // The (pid, creation time) pairs of the foreground tree last given to the engine, in pid
  // order, and whether it or the restraining flag changed since the runner last took the flag.
  std::vector<std::pair<std::uint32_t, std::uint64_t>> adaptive_foreground_group;
  bool adaptive_inputs_changed = false;
  // Shared with the CPU Limiter's worker and the Process List actions; absent where the runner
  // has no freeze seam.
  std::shared_ptr<SharedSuspensionRegistry> suspension;
  // The CPU Limiter's worker, started by its pass on first use; declared after the registry so
  // it is stopped before the registry's last release.
  std::optional<CpuLimiterHandle> cpu_limiter;
  // App Suspension's memory, shared by its pass, the interaction steps and the commands.
  AppSuspensionState app_suspension;
  // Memory Trim's samples and failures, shared by its pass and the trim-now command.
  MemoryTrimState memory_trim;
  // The By Running App rule whose app runs now; the adaptive engine reads its pid.
  std::optional<RunningAppMatch> running_app_match;
};

// Everything a pass is given for one call.
struct PassCall {
  PassEnvironment& env;
  RunnerControls& controls;
  ActionLog& log;
  const Settings& settings;
  RuntimeObservations& observations;
  // Where results are published; null in restore-all, where they are dropped.
  PassPublisher* publisher = nullptr;
  Instant now{};
  // The runner's system CPU sample, at most a second old; unset where it cannot be taken.
  std::function<CpuLoadSample()> cpu_sample = {};
};

class FeaturePass {
 public:
  virtual ~FeaturePass() = default;
  virtual ScheduledStep step() const = 0;
  // Whether the step runs under these settings (a forced cycle runs it whatever this says).
  virtual bool gate(const Settings& settings) const = 0;
  // Runs the pass and publishes its result when `call.publisher` is set.
  virtual void run(PassCall& call) = 0;
  // Restore-all's call: the settings have the master switch off, so the pass releases what it
  // holds. Returns a failure text when something stayed.
  virtual std::optional<std::string> release_all(PassCall& call) {
    run(call);
    return std::nullopt;
  }
};

}  // namespace quellmark
