// Cost of the priority-class control on a simulated machine: re-asserting claims that already
// hold (the steady state of every runner cycle, which must write and journal nothing) and one
// full apply (open, journal begin, write, read back, journal commit).

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "control/control_fixture.h"
#include "control/priority_class_control.h"

namespace quellmark {
namespace {

constexpr std::uint32_t kFirstPid = 1000;

// Both benchmarks build their requests here, and a re-asserted claim is the very request that was
// applied first.
PriorityClassRequest below_normal(const ProcessTarget& target) {
  return {target, PriorityClassIndex::BelowNormal, BoundMode::Exact, ControlOwner::ProcessPriority};
}

void BM_ReassertHeldPriorityClaims(benchmark::State& state) {
  const auto count = static_cast<std::size_t>(state.range(0));
  testing::ControlFixture machine;
  machine.processes.record_calls = false;
  std::vector<PriorityClassRequest> requests;
  for (std::size_t i = 0; i < count; ++i) {
    const auto pid = static_cast<std::uint32_t>(kFirstPid + 4 * i);
    // The process has to be in the simulated table before target_of is asked for its pid.
    machine.processes.add(pid, "app" + std::to_string(i) + ".exe",
                          "C:\\Apps\\app" + std::to_string(i) + ".exe");
    requests.push_back(below_normal(machine.target_of(pid)));
  }
  // The same state serves the first apply and every later pass. The full apply below does the
  // opposite and starts each iteration with a new one.
  PriorityEfficiencyState control;
  for (const PriorityClassRequest& request : requests) {
    // If a first apply changes nothing, the loop would not be re-asserting a claim made here, so
    // the benchmark stops before it starts.
    auto applied = submit_automatic_priority_claim(machine.context, control, request, true);
    if (!applied || *applied != ApplyOutcome::Applied) {
      state.SkipWithError("the first apply did not change the process");
      return;
    }
  }
  // Taken after the first applies, so their writes and journal entries do not count against the
  // steady state.
  const int writes_before = machine.control.writes;
  const std::size_t journal_before = machine.commands().size();

  std::int64_t not_held = 0;
  for (auto _ : state) {
    for (const PriorityClassRequest& request : requests) {
      auto outcome = submit_automatic_priority_claim(machine.context, control, request, true);
      // An empty outcome is tested before it is dereferenced. Misses are only counted here and
      // judged after the loop, which also compares writes and journal size in case a claim reports
      // AlreadySet but did work anyway.
      if (!outcome || *outcome != ApplyOutcome::AlreadySet) ++not_held;
      benchmark::DoNotOptimize(outcome);
    }
  }

  if (not_held != 0)
    state.SkipWithError("a claim that already held was not reported as already set");
  else if (machine.control.writes != writes_before)
    state.SkipWithError("a claim that already held was written again");
  else if (machine.commands().size() != journal_before)
    state.SkipWithError("a claim that already held was journaled again");
  state.counters["claims"] = static_cast<double>(count);
  // Inverting the rate gives seconds per claim: a pass over 1000 claims in 200 microseconds comes
  // out as 2e-07.
  state.counters["per_claim"] =
      benchmark::Counter(static_cast<double>(count), benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
}
BENCHMARK(BM_ReassertHeldPriorityClaims)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

// Every iteration has to find a process that still needs the change, so claim state and priority
// class are both reset while the timer is paused.
void BM_FullPriorityApply(benchmark::State& state) {
  testing::ControlFixture machine;
  machine.processes.record_calls = false;
  machine.add_game();
  const PriorityClassRequest request = below_normal(machine.target_of(4312));
  std::int64_t applied = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // Declared inside the loop, so its destructor runs after the timer resumes and is part of the
    // measured time.
    PriorityEfficiencyState control;
    // Otherwise the process would still have BelowNormal from the previous iteration.
    machine.control.attributes(4312).priority_class =
        priority_class_value(PriorityClassIndex::Normal);
    state.ResumeTiming();
    auto outcome = submit_automatic_priority_claim(machine.context, control, request, true);
    // The check below compares totals from zero, not from a snapshot: 1000 iterations must leave
    // exactly 1000 writes and 2000 journal commands, so setup must not write or journal.
    if (outcome && *outcome == ApplyOutcome::Applied) ++applied;
    benchmark::DoNotOptimize(outcome);
  }
  // Each apply is one write and one begin and commit, or the loop measured something else.
  if (applied != static_cast<std::int64_t>(state.iterations()) ||
      machine.control.writes != applied ||
      machine.commands().size() != static_cast<std::size_t>(2 * applied))
    state.SkipWithError("an iteration did not make exactly one journaled write");
}
BENCHMARK(BM_FullPriorityApply)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace quellmark
