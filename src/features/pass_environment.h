#pragma once

// What the feature passes reach the machine through: the control layer's context (process
// queries, attribute calls, path comparison, the recovery journal, the program's own pid), the
// clock the runner reads, and the system timer of the program's own resolution requests (absent
// where the machine has none: Timer Resolution then does not run).

#include "control/process_target.h"
#include "core/clock.h"
#include "platform/system_timer.h"
#include "platform/thread_control.h"

namespace quellmark {

struct PassEnvironment {
  ControlContext& control;
  const Clock& clock;
  platform::SystemTimer* timer = nullptr;
  // The thread calls of Thread Priority; without them that pass does not run.
  platform::ThreadControl* threads = nullptr;
};

}  // namespace quellmark
