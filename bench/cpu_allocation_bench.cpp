// Cost of CPU allocation control on a simulated machine: re-asserting claims that already hold
// (the steady state of every pass, which must write and journal nothing) and one full Hard apply
// (open, read the masks, journal begin, write, read back, journal commit).

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "control/control_fixture.h"
#include "control/cpu_allocation_control.h"

namespace quellmark {
namespace {

constexpr std::uint32_t kFirstPid = 1000;

// Method and owner are set as a pair for a Hard claim. In the mask each bit is one logical
// processor, so 0x0F allows processors 0 to 3.
CpuAllocationRequest hard(const ProcessTarget& target, std::uint64_t mask) {
  return {CpuAllocationMethod::ProcessorAffinityHard, mask, target,
          ControlOwner::ProcessorAffinityHard};
}

void BM_ReassertHeldAllocationClaims(benchmark::State& state) {
  const auto count = static_cast<std::size_t>(state.range(0));
  testing::ControlFixture machine;
  machine.processes.record_calls = false;
  testing::FakeSystemInfo system;
  std::vector<CpuAllocationRequest> requests;
  for (std::size_t i = 0; i < count; ++i) {
    // Steps of 4 keep the pids distinct: with 1000 claims they run from 1000 to 4996.
    const auto pid = static_cast<std::uint32_t>(kFirstPid + 4 * i);
    machine.processes.add(pid, "app" + std::to_string(i) + ".exe",
                          "C:\\Apps\\app" + std::to_string(i) + ".exe");
    requests.push_back(hard(machine.target_of(pid), 0x0F));
  }
  CpuAllocationState control;
  {
    // Lives only for the setup pass, while control and system carry on into the timed loop.
    CpuSetInventory inventory(system);
    for (const CpuAllocationRequest& request : requests) {
      auto applied = apply_cpu_allocation(machine.context, control, inventory, request, true);
      if (!applied || *applied != CpuAllocationOutcome::Applied) {
        state.SkipWithError("the first apply did not change the process");
        return;
      }
    }
  }
  // Baselines are read after the setup, so its own writes and journal commands do not count
  // against the loop.
  const int writes_before = machine.control.writes;
  const std::size_t journal_before = machine.commands().size();

  std::int64_t not_held = 0;
  for (auto _ : state) {
    CpuSetInventory inventory(system);  // one per pass, as the runner makes it
    for (const CpuAllocationRequest& request : requests) {
      auto outcome = apply_cpu_allocation(machine.context, control, inventory, request, true);
      // A failed apply counts as not held too; testing it first keeps an empty outcome from being
      // dereferenced. The loop only tallies, and the verdict comes after the timing.
      if (!outcome || *outcome != CpuAllocationOutcome::AlreadySet) ++not_held;
      benchmark::DoNotOptimize(outcome);
    }
  }

  // The first check that fails gives the message. cpu_set_calls is compared with 0 and not with a
  // baseline, so it covers the setup applies as well.
  if (not_held != 0)
    state.SkipWithError("a claim that already held was not reported as already set");
  else if (machine.control.writes != writes_before)
    state.SkipWithError("a claim that already held was written again");
  else if (machine.commands().size() != journal_before)
    state.SkipWithError("a claim that already held was journaled again");
  else if (system.cpu_set_calls != 0)
    state.SkipWithError("a Hard claim asked for the CPU Set inventory");
  state.counters["claims"] = static_cast<double>(count);
  // The rate is claims times iterations over time, then inverted to time per claim: a pass of 1000
  // claims taking 500 microseconds shows 500 nanoseconds.
  state.counters["per_claim"] =
      benchmark::Counter(static_cast<double>(count), benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
}
BENCHMARK(BM_ReassertHeldAllocationClaims)->Arg(1000)->Unit(benchmark::kMicrosecond);

void BM_FullHardApply(benchmark::State& state) {
  testing::ControlFixture machine;
  machine.processes.record_calls = false;
  machine.add_game();
  testing::FakeSystemInfo system;
  const CpuAllocationRequest request = hard(machine.target_of(4312), 0x0F);
  // The machine is new, so the totals are checked without baselines: 100 iterations need 100
  // applied, 100 writes and 200 journal commands.
  std::int64_t applied = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // A new state for each iteration, so no claim from the previous one is held.
    CpuAllocationState control;
    CpuSetInventory inventory(system);
    // Puts the mask back to 0xFF so that 0x0F is a real change again. The final check relies on
    // this reset not adding to writes.
    machine.control.attributes(4312).affinity = 0xFF;
    state.ResumeTiming();
    auto outcome = apply_cpu_allocation(machine.context, control, inventory, request, true);
    if (outcome && *outcome == CpuAllocationOutcome::Applied) ++applied;
    benchmark::DoNotOptimize(outcome);
  }
  // Each apply is one write and one begin and commit, or the loop measured something else.
  if (applied != static_cast<std::int64_t>(state.iterations()) ||
      machine.control.writes != applied ||
      machine.commands().size() != static_cast<std::size_t>(2 * applied))
    state.SkipWithError("an iteration did not make exactly one journaled write");
}
BENCHMARK(BM_FullHardApply)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace quellmark
