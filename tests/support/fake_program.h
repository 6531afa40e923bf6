#pragma once

// Everything the program entry needs, simulated: the basic fake platform, child processes that
// cannot be started (unless a test supplies one), the own process's power and the watchdog's
// services.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "program_entry.h"
#include "support/fake_own_process_power.h"
#include "support/fake_platform.h"
#include "support/fake_power_api.h"
#include "support/fake_process_control.h"
#include "support/fake_thread_control.h"
#include "support/fake_power_source.h"
#include "support/fake_recovery_restore.h"
#include "support/fake_system.h"
#include "support/memory_pipe.h"
#include "support/test_clock.h"

namespace quellmark::testing {

class FakeChildProcesses final : public platform::ChildProcesses {
 public:
  Result<std::unique_ptr<platform::ChildProcess>> start_piped(
      std::string_view executable, const std::vector<std::string>& arguments) override {
    started.emplace_back(executable);
    for (const std::string& argument : arguments)
      started.back() += " " + argument;
    if (child) return child();
    return fail(start_failure);
  }

  // Supplies the started child; without it every start fails with `start_failure`.
  std::function<std::unique_ptr<platform::ChildProcess>()> child;
  std::string start_failure = "child processes are not available here";
  std::vector<std::string> started;
};

struct FakeProgram {
  FakePlatform base;
  platform::Platform platform = base.platform();
  FakeChildProcesses children;
  FakeOwnProcessPower own_power;
  StringReader input{""};
  StringWriter output;
  StringWriter error;
  FakeRecoveryRestore restore;
  FakePathResolver paths;
  FakePowerApi power;
  WatchdogServices watchdog{platform::StandardStreams{input, output, error}, restore, paths, power,
                            [](std::chrono::milliseconds) {}};
  FakeSystem machine_system;
  FakeProcessControl process_control{machine_system.processes};
  FakeThreadControl threads;
  FakePowerSource power_source;
  RuntimeMachine machine{
      machine_system.processes,     machine_system.windows, process_control, threads, power_source,
      platform::system_wake_words()};
  ProgramServices services{platform, children, own_power, paths, watchdog, machine};
  // The entry's own waits move this clock instead of sleeping.
  TestClock clock;
  std::vector<std::chrono::milliseconds> pauses;

  // A machine with one power plan, active, so the watchdog's plan clean-up has something to read.
  FakeProgram() {
    add_active_balanced_plan(power);
    services.clock = &clock;
    services.pause = [this](std::chrono::milliseconds wait) {
      pauses.push_back(wait);
      clock.advance(wait);
    };
  }
};

}  // namespace quellmark::testing
