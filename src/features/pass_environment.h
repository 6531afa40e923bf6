#pragma once

// What the feature passes reach the machine through: the control layer's context (process
// queries, attribute calls, path comparison, the recovery journal, the program's own pid) and the
// clock the runner reads.

#include "control/process_target.h"
#include "core/clock.h"

namespace quellmark {

struct PassEnvironment {
  ControlContext& control;
  const Clock& clock;
};

}  // namespace quellmark
