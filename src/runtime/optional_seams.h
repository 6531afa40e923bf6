#pragma once

// The machine seams the automation runtime can do without; each absent one switches off what needs
// it. Held by both the program's machine and the runner so a new seam is added once.

#include "platform/audio_sessions.h"
#include "platform/connection_tables.h"
#include "platform/duty_cycle_timer.h"
#include "platform/process_termination.h"
#include "platform/suspension_control.h"
#include "platform/system_info.h"
#include "platform/system_timer.h"
#include "platform/time_zone.h"
#include "platform/working_set_trim.h"
#include "runtime/activity_services.h"

namespace quellmark {

struct OptionalSeams {
  // Absent: no message-loop threads, no controller poll, no interaction check.
  ActivityServices* activity = nullptr;
  // The freeze seams; without them the runner state keeps no suspension registry.
  platform::SuspensionControl* suspension = nullptr;
  platform::DutyCycleTimers* duty_cycle = nullptr;
  // The program's own timer resolution requests; without it Timer Resolution does not run.
  platform::SystemTimer* timer = nullptr;
  // App Suspension's network and audio wake, and StopProcesses.
  platform::ConnectionTables* connections = nullptr;
  platform::AudioSessions* audio = nullptr;
  platform::ProcessTermination* termination = nullptr;
  // The processor groups and CPU Sets; without them the CPU allocation passes do not run.
  platform::SystemInfo* system_info = nullptr;
  // The machine's load figures; without them the adaptive load sampling and the managed plan do
  // not run and By CPU Load sees no load.
  platform::PerformanceCounters* counters = nullptr;
  // By Time's local time; without it no By Time rule applies.
  const platform::LocalTimeZone* time_zone = nullptr;
  // Memory Trim's load query and trim; without them the pass reports itself unavailable.
  platform::WorkingSetTrim* working_set_trim = nullptr;
};

}  // namespace quellmark
