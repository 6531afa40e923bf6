#pragma once

// The per-feature status the interface shows, published by the runner. A published record is
// never changed: a pass result replaces the whole record with a copy that carries its new block.

#include "features/priority_defaults_status.h"
#include "features/background_efficiency_pass.h"
#include "features/gpu_priority_pass.h"
#include "features/memory_priority_pass.h"
#include "features/thread_priority_report.h"
#include "features/timer_resolution.h"

namespace quellmark {

struct RuntimeStatus {
  BackgroundEfficiencyStatus background_efficiency;
  PriorityDefaultsStatus process_priority;
  PriorityDefaultsStatus dynamic_priority_boost;
  PriorityDefaultsStatus io_priority;
  ThreadPriorityStatus thread_priority;
  GpuPriorityStatus gpu_priority;
  MemoryPriorityStatus memory_priority;
  TimerResolutionStatus timer_resolution;

  friend bool operator==(const RuntimeStatus&, const RuntimeStatus&) = default;
};

// Every block in its initial, disabled state.
RuntimeStatus initial_runtime_status();

}  // namespace quellmark
