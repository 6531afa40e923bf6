// Cost of one adaptive engine evaluation on a simulated machine: without pressure (every process
// walked, nothing to do), entering and leaving pressure with 50 busy candidates (claims written
// and given back), and steady pressure (claims that already hold, which must write nothing).
// Counted as well: the platform calls (process queries and attribute calls) per evaluation.

#include <benchmark/benchmark.h>

#include <string>

#include "adaptive/adaptive_engine_fixture.h"

namespace quellmark {
namespace {

constexpr std::uint32_t kFirstPid = 10000;

// Counts platform calls through hooks set on the simulated processes and control. The hooks
// capture this, so an instance must stay where it was built: a copied or moved one would carry
// hooks that still count into the old object.
class BenchMachine : public testing::AdaptiveMachine {
 public:
  explicit BenchMachine(std::size_t count, std::size_t busy_count) {
    // The call record is off because the hooks below keep a plain count instead.
    processes.record_calls = false;
    processes.before_call = [this](const std::string&, std::uint32_t) { ++platform_calls; };
    control.before_call = [this](const std::string&, std::uint32_t) { ++platform_calls; };
    for (std::size_t i = 0; i < count; ++i) {
      // Pids go up in steps of 4: 10000, 10004, 10008. With 300 processes and 50 busy ones, the
      // busy pids are 10000 to 10196.
      const auto pid = static_cast<std::uint32_t>(kFirstPid + 4 * i);
      add_background(pid, "app" + std::to_string(i) + ".exe");
      if (i < busy_count) busy[pid] = 40;
    }
  }
  AdaptiveEngineOutcome step() {
    // Cleared before each evaluation so the list does not pile up over a long run.
    memory.calls.clear();
    return evaluate();
  }
  std::int64_t platform_calls = 0;
};

// calls is the total over the whole timed loop; the library divides it by the iterations. 12000
// calls in 40 iterations show as 300.
void report(benchmark::State& state, const BenchMachine& machine, std::int64_t calls) {
  state.counters["platform_calls"] =
      benchmark::Counter(static_cast<double>(calls), benchmark::Counter::kAvgIterations);
  state.counters["processes"] = static_cast<double>(machine.processes.table.size());
}

void BM_EvaluateWithoutPressure(benchmark::State& state) {
  BenchMachine machine(static_cast<std::size_t>(state.range(0)), 0);
  machine.system_load = 10.f;
  // One evaluation runs before the snapshots, which keeps its writes and calls out of the figures.
  machine.step();
  const int writes = machine.control.writes;
  const std::int64_t before = machine.platform_calls;
  for (auto _ : state)
    benchmark::DoNotOptimize(machine.step());
  if (machine.control.writes != writes) state.SkipWithError("an evaluation without pressure wrote");
  report(state, machine, machine.platform_calls - before);
}
BENCHMARK(BM_EvaluateWithoutPressure)->Arg(300)->Arg(1000)->Unit(benchmark::kMillisecond);

// Each iteration engages the pressure (every candidate gets its class) and ends it again.
void BM_EvaluateEnterAndLeavePressure(benchmark::State& state) {
  BenchMachine machine(static_cast<std::size_t>(state.range(0)), 50);
  machine.step();
  const int writes = machine.control.writes;
  const std::int64_t before = machine.platform_calls;
  bool restrained = true;
  for (auto _ : state) {
    machine.system_load = 90.f;
    // A single evaluation without restraint leaves the flag false for good. From then on the &&
    // skips this step, so the figures would no longer describe a full cycle, and the check after
    // the loop marks the run as failed.
    restrained = restrained && machine.step().restraint_active;
    machine.system_load = 10.f;
    // The second evaluation of the iteration, at low load. Writes and platform calls per iteration
    // therefore cover two evaluations, entering and leaving.
    benchmark::DoNotOptimize(machine.step());
  }
  if (!restrained) state.SkipWithError("the pressure did not engage");
  state.counters["writes"] = benchmark::Counter(
      static_cast<double>(machine.control.writes - writes), benchmark::Counter::kAvgIterations);
  report(state, machine, machine.platform_calls - before);
}
BENCHMARK(BM_EvaluateEnterAndLeavePressure)->Arg(50)->Unit(benchmark::kMillisecond);

void BM_EvaluateSteadyPressure(benchmark::State& state) {
  BenchMachine machine(static_cast<std::size_t>(state.range(0)), 50);
  machine.system_load = 90.f;
  // Three evaluations under load come before the snapshots, so the first claims are not mistaken
  // for repeated writes.
  for (int i = 0; i < 3; ++i)
    machine.step();
  const int writes = machine.control.writes;
  const std::size_t journal = machine.commands().size();
  const std::int64_t before = machine.platform_calls;
  bool restrained = true;
  for (auto _ : state)
    restrained = restrained && machine.step().restraint_active;
  // Restraint is checked first: without it, unchanged write and journal totals would prove nothing
  // about held claims.
  if (!restrained)
    state.SkipWithError("the pressure did not hold");
  else if (machine.control.writes != writes)
    state.SkipWithError("steady pressure wrote again");
  else if (machine.commands().size() != journal)
    state.SkipWithError("steady pressure journaled again");
  report(state, machine, machine.platform_calls - before);
}
BENCHMARK(BM_EvaluateSteadyPressure)->Arg(50)->Arg(300)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quellmark
