#pragma once

// Test-only: the automation runtime on the real platform, with a loopback watchdog and the
// critical-process gate trusting the children a test spawns itself.

#include <windows.h>

#include <chrono>
#include <memory>
#include <thread>

#include "platform/windows/path_resolver.h"
#include "platform/windows/power_source.h"
#include "platform/windows/process_control.h"
#include "platform/windows/processes.h"
#include "platform/windows/system_info.h"
#include "platform/windows/thread_control.h"
#include "platform/windows/window_queries.h"
#include "recovery/loopback_watchdog.h"
#include "runtime/automation_runtime.h"
#include "support/fake_own_process_power.h"
#include "windows/support/trusting_processes.h"

namespace quellmark::testing {

class RealRuntime {
 public:
  explicit RealRuntime(const Settings& settings)
      : shared(std::make_shared<RuntimeShared>(
            RuntimeSharedStart{std::make_shared<const Settings>(settings), 1, 1},
            platform::system_wake_words(), system_clock())) {}

  // The runner's services on the real calls; tests add the optional seams they exercise.
  RunnerServices services() {
    return RunnerServices{context,
                          threads,
                          power,
                          system_clock(),
                          system_observation_providers(processes, windows),
                          default_feature_passes,
                          answer_commands_unavailable};
  }

  platform::windows::WindowsProcesses real;
  TrustingProcesses processes{real};
  platform::windows::WindowsWindowQueries windows;
  platform::windows::WindowsProcessControl control;
  platform::windows::WindowsThreadControl threads;
  platform::windows::WindowsPathResolver paths;
  platform::windows::WindowsPowerSource power;
  platform::windows::WindowsSystemInfo system;
  RecoveryClient client;
  LoopbackWatchdog watchdog{client};
  ControlContext context{processes, control, paths, client, GetCurrentProcessId()};
  std::shared_ptr<RuntimeShared> shared;
  FakeOwnProcessPower own_power;
  SelfPowerCell self_power;
};

// Polls until `done` holds or `limit` has passed; the last answer.
template <class Done>
bool wait_until(Done done, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return done();
}

}  // namespace quellmark::testing
