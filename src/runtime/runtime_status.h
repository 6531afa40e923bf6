#pragma once

// The per-feature status the interface shows, published by the runner. A published record is
// never changed: a pass result replaces the whole record with a copy that carries its new block.
// A block starts in its disabled state; the meaning of the counters and flags that no page reads
// by name yet is set by the pass that fills the block.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "adaptive/adaptive_load.h"
#include "features/adaptive_engine_status.h"
#include "features/app_suspension.h"
#include "features/cpu_allocation_status.h"
#include "features/cpu_limiter_pass.h"
#include "features/background_efficiency_pass.h"
#include "features/gpu_priority_pass.h"
#include "features/memory_priority_pass.h"
#include "features/memory_trim_pass.h"
#include "features/priority_defaults_status.h"
#include "features/thread_priority_report.h"
#include "features/timer_resolution.h"

namespace quellmark {

// The By Running App match as the interface shows it; all absent without a match.
struct RunningAppStatus {
  std::optional<std::string> label;
  std::optional<std::string> process_name;
  std::optional<std::string> power_plan_guid;

  friend bool operator==(const RunningAppStatus&, const RunningAppStatus&) = default;
};

struct RuntimeStatus {
  BackgroundEfficiencyStatus background_efficiency;
  AppSuspensionStatus app_suspension;
  CpuAllocationStatus cpu_sets_soft;
  CpuAllocationStatus processor_affinity_hard;
  CpuLimiterStatus cpu_limiter;
  AdaptiveEngineStatus adaptive_engine;
  PriorityDefaultsStatus process_priority;
  ThreadPriorityStatus thread_priority;
  PriorityDefaultsStatus dynamic_priority_boost;
  PriorityDefaultsStatus io_priority;
  GpuPriorityStatus gpu_priority;
  MemoryPriorityStatus memory_priority;
  MemoryTrimStatus memory_trim;
  TimerResolutionStatus timer_resolution;
  AdaptiveLoadStatus adaptive_load;
  RunningAppStatus by_running_app;

  friend bool operator==(const RuntimeStatus&, const RuntimeStatus&) = default;
};

// Every block in its initial, disabled state.
RuntimeStatus initial_runtime_status();

}  // namespace quellmark
