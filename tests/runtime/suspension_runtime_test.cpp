// The runner's share of suspension: its state holds the registry and the CPU Limiter's handle,
// restore-all stops the limiter before it releases every suspension, and held records keep the
// runner alive.

#include <gtest/gtest.h>

#include "control/cpu_limiter.h"
#include "control/cpu_limiter_target.h"
#include "runtime/runtime_fixture.h"
#include "support/fake_duty_cycle_timer.h"
#include "support/fake_suspension.h"

namespace quellmark {
namespace {

using namespace std::chrono_literals;

constexpr std::uint32_t kApp = 4312;
constexpr std::uint32_t kLimited = 4313;

class SuspensionRuntime : public ::testing::Test {
 protected:
  SuspensionRuntime() {
    // The creation time becomes part of the ProcessTarget and of the suspension job's name, so it
    // is fixed here for each process; target() and job() read it back and reach the same job.
    fixture.system.processes.add(kApp, "app.exe", "C:\\Apps\\app.exe").creation_time = 21;
    fixture.system.processes.add(kLimited, "busy.exe", "C:\\Apps\\busy.exe").creation_time = 22;
    // The seams are filled in before any test body calls make_runner_state, because the state gets
    // its suspension registry only from services that carry this seam.
    services.seams.suspension = &jobs;
    services.seams.duty_cycle = &timers;
  }

  ProcessTarget target(std::uint32_t pid) {
    const testing::FakeProcess& process = *fixture.system.processes.find(pid);
    return {process.exe_file, process.image_path->text, process.creation_time, pid};
  }
  std::string job(std::uint32_t pid) {
    return suspension_job_name(executable_path_hash(jobs.own_path), pid, target(pid).creation_time);
  }

  // App Suspension's freeze of one process and the CPU Limiter's frozen part of another.
  void hold_both(RunnerState& state) {
    {
      // The lock lives in its own block, so the registry is free again before the limiter, which
      // shares the same object, is set up and run.
      auto registry = state.controls.suspension->lock();
      ASSERT_TRUE(freeze_process_with_job(*registry, {target(kApp), 0}, true));
    }
    CpuLimiterHandle handle;
    // The limiter works on the state's own registry, so its freeze and App Suspension's freeze are
    // both visible through state.controls.suspension.
    handle.suspension = state.controls.suspension;
    handle.shared = std::make_shared<CpuLimiterShared>();
    handle.wake_event = std::move(*timers.create_wake_event());
    ASSERT_TRUE(update_cpu_limiter_targets(handle, {testing::limit_target(target(kLimited))}));
    // Time has to pass between setting the targets and the single limiter cycle; the assertions
    // below confirm that this leaves the limited process frozen.
    fixture.clock.advance(30ms);
    (void)run_cpu_limiter_cycle(*handle.shared, *handle.suspension, fixture.threads);
    // The handle is moved into the state last, since the cycle above still uses its members.
    state.controls.cpu_limiter = std::move(handle);
    ASSERT_TRUE(jobs.frozen(job(kApp)));
    ASSERT_TRUE(jobs.frozen(job(kLimited)));
  }

  CycleResult cycle(RunnerState& state) {
    CycleInputs inputs;
    // Default settings, together with services built on an empty pass list, leave the held
    // suspensions as what can change work_left between calls.
    inputs.settings = std::make_shared<const Settings>(default_settings());
    fixture.clock.advance(1h);
    return run_runner_cycle(state, services, *shared, std::move(inputs));
  }

  testing::RuntimeFixture fixture;
  // The fakes keep working on parts of the fixture, so the fixture is declared before them and
  // outlives them.
  testing::FakeSuspension jobs{fixture.system.processes, fixture.threads};
  testing::FakeDutyCycleTimers timers{[this](std::chrono::nanoseconds by) {
    fixture.clock.advance(by);
  }};
  RunnerServices services = fixture.services([] {
    return std::vector<std::unique_ptr<FeaturePass>>{};
  });
  testing::RecordingWakeWords words;
  std::shared_ptr<RuntimeShared> shared = fixture.shared(default_settings(), words);
};

TEST_F(SuspensionRuntime, TheStateHoldsARegistryOnlyWhereTheMachineCanFreeze) {
  EXPECT_TRUE(make_runner_state(services)->controls.suspension);
  EXPECT_FALSE(make_runner_state(services)->controls.cpu_limiter);
  // The seams are set on the member services alone, so this second set has no suspension seam and
  // its state gets no registry.
  RunnerServices without = fixture.services([] {
    return std::vector<std::unique_ptr<FeaturePass>>{};
  });
  EXPECT_FALSE(make_runner_state(without)->controls.suspension);
}

TEST_F(SuspensionRuntime, RestoreAllStopsTheCpuLimiterThenReleasesEverySuspension) {
  auto state = make_runner_state(services);
  hold_both(*state);
  // The freezes made by hold_both are dropped from the log, so the comparison below sees just what
  // restore_all does and in which order.
  jobs.freezes.clear();
  EXPECT_EQ(restore_all(*state, services), std::nullopt);
  // The limiter's group is thawed by its stop, before the registry's release thaws the rest.
  EXPECT_EQ(jobs.freezes, (std::vector<std::string>{"thaw " + job(kLimited), "thaw " + job(kApp)}));
  EXPECT_FALSE(state->controls.cpu_limiter);
  EXPECT_TRUE(state->controls.suspension->lock()->records.empty());
}

TEST_F(SuspensionRuntime, RestoreFailuresAreNamed) {
  auto state = make_runner_state(services);
  hold_both(*state);
  // The failure is injected after hold_both, because freezing goes through the same call; the 31
  // comes back as the error number in the message.
  jobs.failures["SetInformationJobObject"] = {0, 31};
  EXPECT_EQ(restore_all(*state, services),
            "Suspension restoration failed: PID 4312: SetInformationJobObject freeze=false "
            "failed with error 31.");
  // Whatever stayed frozen is still journaled for the watchdog.
  EXPECT_TRUE(jobs.frozen(job(kApp)));
  EXPECT_EQ(state->controls.suspension->lock()->records.size(), 1u);
  // The injected failure is removed so that it does not also hit the release that runs when the
  // state is destroyed at the end of the test.
  jobs.failures.clear();
}

TEST_F(SuspensionRuntime, HeldSuspensionsKeepTheRunnerAlive) {
  auto state = make_runner_state(services);
  // This is the baseline: with nothing held, a cycle reports no work left, so the later true
  // results come from the suspensions.
  EXPECT_FALSE(cycle(*state).work_left);
  hold_both(*state);
  EXPECT_TRUE(cycle(*state).work_left);
  ASSERT_TRUE(stop_cpu_limiter(*state->controls.cpu_limiter));
  EXPECT_TRUE(cycle(*state).work_left) << "App Suspension's record is still held";
  {
    // The registry lock is given up at the end of this block, before the next cycle runs on the
    // same state.
    auto registry = state->controls.suspension->lock();
    ASSERT_EQ(release_all_suspensions(*registry), std::nullopt);
  }
  EXPECT_FALSE(cycle(*state).work_left);
}

TEST_F(SuspensionRuntime, DroppingTheStateReleasesWhatRestoreAllCouldNot) {
  auto state = make_runner_state(services);
  hold_both(*state);
  // No restore_all comes first, so both processes must be thawed by the destruction of the state
  // alone.
  state.reset();
  EXPECT_FALSE(jobs.frozen(job(kApp)));
  EXPECT_FALSE(jobs.frozen(job(kLimited)));
}

}  // namespace
}  // namespace quellmark
