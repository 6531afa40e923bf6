#pragma once

// Whether the simulated machine's job of a process instance is frozen, as the runtime tests ask.

#include <cstdint>

#include "control/suspension.h"
#include "support/fake_suspension.h"

namespace quellmark::testing {

inline bool instance_frozen(FakeSuspension& jobs, FakeProcesses& processes, std::uint32_t pid) {
  const FakeProcess* process = processes.find(pid);
  if (!process) return false;
  return jobs.frozen(
      suspension_job_name(executable_path_hash(jobs.own_path), pid, process->creation_time));
}

}  // namespace quellmark::testing
