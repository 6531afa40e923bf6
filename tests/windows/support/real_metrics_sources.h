#pragma once

// The dashboard sampler's sources on the real system, wired as the program wires them.

#include "core/clock.h"
#include "observation/dashboard_metrics.h"
#include "platform/windows/input_devices.h"
#include "platform/windows/system_info.h"
#include "platform/windows/system_metrics.h"

namespace quellmark::testing {

struct RealMetricsSources {
  platform::windows::WindowsSystemInfo system;
  platform::windows::WindowsPerformanceCounters counters;
  platform::windows::WindowsMemoryInformation memory;
  platform::windows::WindowsNetworkInterfaces network;
  platform::windows::WindowsLastInput last_input;
  platform::windows::WindowsGameControllers controllers;
  // After the parts it refers to.
  MetricsSources sources{system,     counters,    memory,        network,
                         last_input, controllers, system_clock()};
};

}  // namespace quellmark::testing
