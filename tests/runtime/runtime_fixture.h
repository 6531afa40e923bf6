/*
 * Builds the simulated machine that the runtime tests share. RuntimeFixture owns the fakes and
 * wires them into the RunnerServices and RuntimeShared it hands out, so it must outlive whatever
 * is made from it. RecordingPass and RecordingWakeWords stand in for real passes and real
 * sleeping: they note each call and return at once, so a test moves time only through the clock.
 */
#pragma once

// A runner on the simulated machine: fake processes, windows, attributes and threads, a recovery
// client with a loopback watchdog, a clock the test moves, and a wake word that records how long
// the runner would sleep.

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "recovery/loopback_watchdog.h"
#include "runtime/runner.h"
#include "runtime/runtime_shared.h"
#include "support/fake_power_source.h"
#include "support/fake_process_control.h"
#include "support/fake_system_timer.h"
#include "support/fake_system.h"
#include "support/fake_thread_control.h"
#include "support/test_clock.h"

namespace quellmark::testing {

inline constexpr std::uint32_t kOwnPid = 4000;

class RecordingWakeWords final : public platform::WakeWords {
 public:
  // Never blocks: it notes the timeout, with nullopt for a wait without limit, and returns. The
  // lock lets a runner thread append while a test thread reads.
  void wait(const std::atomic<std::uint32_t>&, std::uint32_t,
            std::optional<std::chrono::milliseconds> timeout) override {
    std::lock_guard lock(mutex);
    waits.push_back(timeout);
  }
  void wake_one(const std::atomic<std::uint32_t>&) override { ++wakes; }
  void wake_all(const std::atomic<std::uint32_t>&) override { ++wakes; }

  std::mutex mutex;
  std::vector<std::optional<std::chrono::milliseconds>> waits;
  std::atomic<int> wakes{0};
};

// A pass that records its calls; its gate and body are the test's.
class RecordingPass final : public FeaturePass {
 public:
  // `runs` is kept by reference and shared between passes, so the vector shows the order across
  // all of them and must outlive each one. Without a gate the pass is always let through.
  RecordingPass(ScheduledStep step, std::vector<ScheduledStep>& runs,
                std::function<bool(const Settings&)> gate = nullptr)
      : step_(step), runs_(runs), gate_(std::move(gate)) {}

  ScheduledStep step() const override { return step_; }
  bool gate(const Settings& settings) const override { return gate_ ? gate_(settings) : true; }
  void run(PassCall& call) override {
    // The step is noted before the body runs, so the record does not depend on what the body does.
    runs_.push_back(step_);
    if (body) body(call);
  }
  // Counts the call even when it fails. A returned text is the error, and nullopt means the
  // release succeeded.
  std::optional<std::string> release_all(PassCall& call) override {
    ++releases;
    if (release_body) return release_body(call);
    return std::nullopt;
  }

  std::function<void(PassCall&)> body;
  std::function<std::optional<std::string>(PassCall&)> release_body;
  int releases = 0;

 private:
  ScheduledStep step_;
  std::vector<ScheduledStep>& runs_;
  std::function<bool(const Settings&)> gate_;
};

// Members are built from top to bottom, and later ones take references to earlier ones: `control`
// needs `system`, `watchdog` needs `client`, and `context` needs several, so it comes last.
struct RuntimeFixture {
  RuntimeFixture() {
    system.processes.add(kOwnPid, "quellmark.exe", "C:\\Tools\\quellmark.exe").creation_time = 5;
  }

  RunnerServices services(PassFactory factory) {
    RunnerServices runner{context,
                          threads,
                          power,
                          clock,
                          system_observation_providers(system.processes, system.windows),
                          std::move(factory),
                          answer_commands_unavailable};
    // The seams are raw pointers into this fixture, so the returned services must not be used
    // after it is gone.
    runner.seams.timer = &timer;
    runner.seams.system_info = &system.system;
    return runner;
  }

  std::shared_ptr<RuntimeShared> shared(const Settings& settings, platform::WakeWords& words) {
    // The settings are copied, so later edits to the caller's object do not reach the shared
    // record.
    return std::make_shared<RuntimeShared>(
        RuntimeSharedStart{std::make_shared<const Settings>(settings), 1, 1}, words, clock);
  }

  FakeSystem system;
  FakeProcessControl control{system.processes};
  FakeThreadControl threads;
  FakePowerSource power;
  FakeSystemTimer timer;
  RecoveryClient client;
  LoopbackWatchdog watchdog{client};
  TestClock clock;
  ControlContext context{system.processes, control, system.paths, client, kOwnPid};
};

}  // namespace quellmark::testing
