// Cost of one CPU Limiter worker cycle on a simulated machine: 32 app groups on the job path whose
// switches fall together, so every cycle freezes or thaws all of them. After the first frozen part
// the steady cycling must send nothing to the watchdog.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "control/cpu_limiter.h"
#include "control/suspension_fixture.h"
#include "support/fake_duty_cycle_timer.h"

namespace quellmark {
namespace {

using namespace std::chrono_literals;

void BM_CpuLimiterCycleOfJobGroups(benchmark::State& state) {
  const auto groups = static_cast<std::uint32_t>(state.range(0));
  testing::SuspensionFixture machine;
  machine.processes.record_calls = false;
  machine.jobs.record_calls = false;
  std::vector<CpuLimiterTarget> targets;
  for (std::uint32_t i = 0; i < groups; ++i) {
    const std::uint32_t pid = 2000 + 4 * i;
    machine.processes
        .add(pid, "app" + std::to_string(i) + ".exe", "C:\\Apps\\app" + std::to_string(i) + ".exe")
        .creation_time = 100 + i;
    targets.push_back(testing::limit_target(machine.target_of(pid), 30));
  }
  testing::FakeDutyCycleTimers timers{[](std::chrono::nanoseconds) {}};
  CpuLimiterHandle handle;
  handle.suspension = std::make_shared<SharedSuspensionRegistry>(machine.context_of());
  handle.shared = std::make_shared<CpuLimiterShared>();
  handle.wake_event = std::move(*timers.create_wake_event());
  if (!update_cpu_limiter_targets(handle, targets)) {
    state.SkipWithError("the groups could not be set up");
    return;
  }
  const auto step = [&](std::chrono::milliseconds by) {
    machine.clock.advance(by);
    return run_cpu_limiter_cycle(*handle.shared, *handle.suspension, machine.threads);
  };
  // The first frozen part journals each group once; then one running part.
  (void)step(30ms);
  (void)step(70ms);
  const std::size_t journal = machine.commands().size();

  bool frozen_next = true;
  for (auto _ : state) {
    auto cycle = step(frozen_next ? 30ms : 70ms);
    frozen_next = !frozen_next;
    benchmark::DoNotOptimize(cycle);
  }

  std::size_t reports = 0;
  {
    std::lock_guard lock(handle.shared->mutex);
    reports = handle.shared->reports.size();
  }
  if (reports != 0)
    state.SkipWithError("a group failed while cycling");
  else if (machine.commands().size() != journal)
    state.SkipWithError("steady cycling sent journal commands");
  else if (journal != 2u * groups)
    state.SkipWithError("the first frozen part did not journal each group once");
  state.counters["groups"] = static_cast<double>(groups);
  state.counters["per_group"] =
      benchmark::Counter(static_cast<double>(groups), benchmark::Counter::kIsIterationInvariantRate |
                                                          benchmark::Counter::kInvert);
  (void)update_cpu_limiter_targets(handle, {});
}
BENCHMARK(BM_CpuLimiterCycleOfJobGroups)->Arg(32)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace quellmark
