// One steady-state runner cycle over a simulated machine with ten Process Priority rules and the
// CPU allocation rules of both modes (the foreground app and one with a visible window among
// their targets): every rule already holds, so the cycle reads and decides but writes nothing and
// journals nothing. "per_process" is the time per process.

#include <benchmark/benchmark.h>

#include <string>

#include "recovery/loopback_watchdog.h"
#include "runtime/runner.h"
#include "runtime/runtime_fixture.h"
#include "runtime/runtime_shared.h"
#include "support/cpu_allocation_rule.h"

namespace quellmark {
namespace {

Settings ten_rules() {
  Settings settings = default_settings();
  settings.general.enabled = true;
  ProcessPrioritySettings& section = settings.process_priority;
  section.enabled = true;
  section.foreground_detection_enabled = false;
  section.background_priority = PriorityClass::BelowNormal;
  section.preserve_background_priority = false;
  for (int i = 0; i < 10; ++i) {
    ProcessExclusionRule rule;
    rule.enabled = true;
    rule.executable_path = "C:\\Program Files\\Vendor\\app" + std::to_string(i) + ".exe";
    rule.process_background_priority = PriorityClass::AboveNormal;
    section.exclusions.push_back(rule);
  }
  return settings;
}

// Tier masks that differ, so the foreground and the visible windows are read; app0 is in both
// lists and stays CPU Sets (Soft)'s.
void add_cpu_allocation_rules(Settings& settings) {
  auto rule = [](int app) {
    return testing::cpu_allocation_rule(
        "C:\\Program Files\\Vendor\\app" + std::to_string(app) + ".exe", 0xFF, 0x0F, 0x03);
  };
  settings.cpu_sets_soft.enabled = true;
  settings.processor_affinity_hard.enabled = true;
  for (int app = 0; app < 5; ++app)
    settings.cpu_sets_soft.rules.push_back(rule(app));
  for (int app = 5; app < 10; ++app)
    settings.processor_affinity_hard.rules.push_back(rule(app));
  settings.processor_affinity_hard.rules.push_back(rule(0));
}

void BM_SteadyRunnerCycle(benchmark::State& state) {
  const auto count = static_cast<std::size_t>(state.range(0));
  testing::RuntimeFixture fixture;
  fixture.system.processes.record_calls = false;
  for (std::size_t i = 0; i < count; ++i) {
    const std::string exe = "app" + std::to_string(i / 3) + ".exe";
    fixture.system.processes
        .add(static_cast<std::uint32_t>(8 + 4 * i), exe, "C:\\Program Files\\Vendor\\" + exe)
        .creation_time = 100 + i;
  }
  testing::CpuSetRecordsBuilder cpu_sets;
  for (std::uint8_t i = 0; i < 8; ++i)
    cpu_sets.cpu_set(256 + i, 0, i);
  fixture.system.system.cpu_set_records = cpu_sets.bytes;
  fixture.system.windows.add(1, 8);   // app0 in front
  fixture.system.windows.add(2, 32);  // app2 with a visible window
  fixture.system.windows.foreground = 1;
  testing::RecordingWakeWords words;
  RunnerServices services = fixture.services(default_feature_passes);
  Settings settings = ten_rules();
  add_cpu_allocation_rules(settings);
  auto shared = fixture.shared(settings, words);
  RunnerState runner(fixture.clock.now(), default_feature_passes());
  auto cycle = [&] {
    CycleInputs inputs;
    inputs.settings = std::make_shared<const Settings>(settings);
    CycleResult result = run_runner_cycle(runner, services, *shared, std::move(inputs));
    fixture.clock.advance(std::chrono::seconds(3));
    return result;
  };
  cycle();  // the first cycle applies every claim
  const int writes = fixture.control.writes;
  const std::size_t journal = fixture.watchdog.commands().size();

  for (auto _ : state)
    benchmark::DoNotOptimize(cycle());

  if (fixture.control.writes != writes || fixture.watchdog.commands().size() != journal)
    state.SkipWithError("the steady state wrote or journaled");
  state.counters["processes"] = static_cast<double>(count);
  state.counters["per_process"] =
      benchmark::Counter(static_cast<double>(count), benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
  (void)restore_all(runner, services);
}
BENCHMARK(BM_SteadyRunnerCycle)->Arg(300)->Arg(3000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quellmark
