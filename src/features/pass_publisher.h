#pragma once

// Where a feature pass publishes what the interface shows. The runtime's shared record implements
// it; restore-all hands none to the passes, so what a release reports is dropped.

#include <cstdint>

#include "features/priority_defaults_status.h"

namespace quellmark {

enum class ScheduledStep : std::uint8_t;
struct AdaptiveEngineStatus;
struct AppSuspensionStatus;
struct CpuLimiterStatus;
struct RunningAppMatch;
struct TimerResolutionStatus;
struct ThreadPriorityStatus;
struct GpuPriorityStatus;
struct MemoryPriorityStatus;
struct MemoryTrimStatus;
struct BackgroundEfficiencyStatus;
struct CpuAllocationStatus;

class PassPublisher {
 public:
  virtual ~PassPublisher() = default;
  // The status of the priority defaults pass run as `step`, with the executables whose failures
  // reached the threshold in this call.
  virtual void publish_priority_defaults(ScheduledStep step,
                                         const PriorityDefaultsStatus& status) = 0;
  // Its name list holds the executables it reports.
  virtual void publish_adaptive_engine(const AdaptiveEngineStatus& status) = 0;
  virtual void publish_app_suspension(const AppSuspensionStatus& status) = 0;
  virtual void publish_cpu_limiter(const CpuLimiterStatus& status) = 0;
  // Null: no rule's app runs.
  virtual void publish_running_app(const RunningAppMatch* match) = 0;
  virtual void publish_timer_resolution(const TimerResolutionStatus& status) = 0;
  virtual void publish_thread_priority(const ThreadPriorityStatus& status) = 0;
  virtual void publish_gpu_priority(const GpuPriorityStatus& status) = 0;
  virtual void publish_memory_priority(const MemoryPriorityStatus& status) = 0;
  virtual void publish_memory_trim(const MemoryTrimStatus& status) = 0;
  virtual void publish_background_efficiency(const BackgroundEfficiencyStatus& status) = 0;
  // The status of the CPU allocation mode run as `step`, with its suppressed executables.
  virtual void publish_cpu_allocation(ScheduledStep step, const CpuAllocationStatus& status) = 0;
};

}  // namespace quellmark
