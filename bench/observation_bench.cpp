// Cost of a process snapshot and of the rule-candidate filtering over a simulated machine. The
// "per_process" counter is the time per process; it stays flat as the machine grows.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "observation/process_snapshot.h"
#include "observation/rule_candidates.h"
#include "observation/running_apps.h"
#include "support/fake_system.h"

namespace quellmark {
namespace {

// A machine of `count` processes over count / 3 distinct executables, a few of them services.
void populate(testing::FakeProcesses& processes, std::size_t count) {
  processes.record_calls = false;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint32_t pid = static_cast<std::uint32_t>(8 + 4 * i);
    const std::string exe = "app" + std::to_string(i / 3) + ".exe";
    auto& process = processes.add(pid, exe, "C:\\Program Files\\Vendor\\" + exe);
    process.parent_pid = 4;
    if (i % 10 == 0) {
      process.session = 0;
      process.account = platform::WellKnownAccount::LocalSystem;
    }
  }
}

void set_per_process(benchmark::State& state, std::size_t count) {
  state.counters["processes"] = static_cast<double>(count);
  state.counters["per_process"] =
      benchmark::Counter(static_cast<double>(count), benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
}

void BM_Snapshot(benchmark::State& state) {
  const auto count = static_cast<std::size_t>(state.range(0));
  testing::FakeProcesses processes;
  populate(processes, count);
  for (auto _ : state) {
    auto rows = snapshot_running_processes(processes);
    fill_process_details(processes, *rows);
    benchmark::DoNotOptimize(rows);
  }
  set_per_process(state, count);
}
BENCHMARK(BM_Snapshot)->Arg(300)->Arg(3000);

void BM_CandidateFiltering(benchmark::State& state) {
  const auto count = static_cast<std::size_t>(state.range(0));
  testing::FakeProcesses processes;
  populate(processes, count);
  testing::FakePathResolver files;
  // A fixed rule list, as a user keeps it: the work per process must not grow with the machine.
  std::vector<std::string> rules;
  for (int i = 0; i < 20; ++i)
    rules.push_back("C:\\Rules\\rule" + std::to_string(i) + ".exe");
  auto rows = snapshot_running_processes(processes);
  fill_process_details(processes, *rows);
  for (auto _ : state) {
    std::size_t addable = 0;
    for (const ProcessSnapshotEntry& row : *rows) {
      if (row.image_path && can_add_cpu_limiter_rule(files, row.image_path->text, rules)) {
        ++addable;
      }
    }
    benchmark::DoNotOptimize(addable);
  }
  set_per_process(state, count);
}
BENCHMARK(BM_CandidateFiltering)->Arg(300)->Arg(3000);

void BM_RunningApps(benchmark::State& state) {
  const auto count = static_cast<std::size_t>(state.range(0));
  testing::FakeProcesses processes;
  populate(processes, count);
  const IconExtractor no_icons = [](const platform::NativePath&) { return SharedAppIcon(); };
  std::vector<RunningApp> model;
  for (auto _ : state) {
    auto apps = build_running_apps(processes, std::move(model), no_icons);
    model = std::move(*apps);
    benchmark::DoNotOptimize(model);
  }
  set_per_process(state, count);
}
BENCHMARK(BM_RunningApps)->Arg(300)->Arg(3000);

}  // namespace
}  // namespace quellmark
