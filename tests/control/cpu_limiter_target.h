#pragma once

// What a CPU Limiter test asks the control for.

#include <cstdint>

#include "control/cpu_limiter.h"

namespace quellmark::testing {

// The CPU Limiter's request for one process, as its pass builds it.
inline CpuLimiterTarget limit_target(const ProcessTarget& process, std::uint8_t percent = 30) {
  CpuLimiterTarget target;
  target.name = process.name;
  target.executable_path = process.executable_path;
  target.creation_time = process.creation_time;
  target.process_id = process.process_id;
  target.allow_other_session = true;
  target.allowed_cpu_time_percent = percent;
  return target;
}

}  // namespace quellmark::testing
