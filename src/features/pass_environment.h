#pragma once

// What the feature passes reach the machine through: the control layer's context (process
// queries, attribute calls, path comparison, the recovery journal, the program's own pid), the
// clock the runner reads, and the seams only some passes and commands use. A seam the machine
// lacks is absent: Timer Resolution then does not run, without the machine-wide processor figures
// the CPU allocation passes do not run, and what else needs one reports itself unavailable.

#include "control/process_target.h"
#include "core/clock.h"
#include "platform/system_info.h"
#include "platform/system_timer.h"

namespace quellmark {

struct CpuLimiterMachine;

namespace platform {
class AudioSessions;
class ConnectionTables;
class ProcessTermination;
class ThreadControl;
class WorkingSetTrim;
}  // namespace platform

struct PassEnvironment {
  ControlContext& control;
  const Clock& clock;
  // The program's own timer resolution requests.
  platform::SystemTimer* timer = nullptr;
  // The CPU Limiter worker's thread walk and duty-cycle timers; it must outlive the runner state.
  CpuLimiterMachine* cpu_limiter = nullptr;
  platform::ConnectionTables* connections = nullptr;
  platform::AudioSessions* audio = nullptr;
  platform::ThreadControl* threads = nullptr;
  platform::ProcessTermination* termination = nullptr;
  platform::SystemInfo* system = nullptr;
  // The memory load and the working-set trim; without them Memory Trim reports itself unavailable.
  platform::WorkingSetTrim* working_set_trim = nullptr;
};

}  // namespace quellmark
