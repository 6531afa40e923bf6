#include "ui/tasks/shutdown_worker.h"

#include "core/diagnostics_log.h"

namespace quellmark {

JobDone shutdown_worker(std::shared_ptr<AutomationRuntime> runtime,
                        std::shared_ptr<WatchdogShutdownGuard> recovery) {
  // A failed stop is logged by the stop itself, once.
  if (runtime) (void)runtime->shutdown_automation_runtime();
  if (recovery) {
    if (auto stopped = recovery->shutdown(); !stopped)
      write_diagnostics_line(log_level::error, stopped.error().message);
  }
  runtime.reset();
  recovery.reset();
  return JobDone{};
}

}  // namespace quellmark
