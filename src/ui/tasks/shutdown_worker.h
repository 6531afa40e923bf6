#pragma once

// The exit's job: stops the automation runtime, which restores every change it made, then shuts
// the crash-recovery watchdog down in order. Its failures go to the diagnostics log only; the
// interface ends the application whatever happened.

#include <memory>

#include "recovery/recovery_helper.h"
#include "runtime/automation_runtime.h"
#include "ui/tasks/ui_query.h"

namespace quellmark {

// `recovery` is null when the watchdog never started.
JobDone shutdown_worker(std::shared_ptr<AutomationRuntime> runtime,
                        std::shared_ptr<WatchdogShutdownGuard> recovery);

}  // namespace quellmark
