// One steady-state runner cycle over a simulated machine with ten Process Priority rules and the
// CPU allocation rules of both modes (the foreground app and one with a visible window among
// their targets): every rule already holds, so the cycle reads and decides but writes nothing and
// journals nothing. "per_process" is the time per process. The second adds App Suspension (with
// its network and audio wakes), the CPU Limiter (its worker waiting on a virtual timer that never
// fires) and By Running App: after the first cycle froze and limited what the rules name, nothing
// changes.

#include <benchmark/benchmark.h>

#include <string>

#include "recovery/loopback_watchdog.h"
#include "runtime/command_executor.h"
#include "runtime/runner.h"
#include "runtime/runtime_fixture.h"
#include "runtime/runtime_shared.h"
#include "support/fake_activity.h"
#include "support/fake_connection_tables.h"
#include "support/fake_duty_cycle_timer.h"
#include "support/fake_suspension.h"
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

std::string vendor_path(int app) {
  return "C:\\Program Files\\Vendor\\app" + std::to_string(app) + ".exe";
}

// The priority rules, and App Suspension for apps 10 to 14, the CPU Limiter for 15 to 19 and By
// Running App for app 20.
Settings every_feature() {
  Settings settings = ten_rules();
  AppSuspensionSettings& suspension = settings.app_suspension;
  suspension.enabled = true;
  suspension.background_delay_seconds = 0;
  suspension.network_wake_enabled = true;
  suspension.audio_wake_enabled = true;
  for (int app = 10; app < 15; ++app) {
    AppSuspensionRule rule;
    rule.enabled = true;
    rule.executable_path = vendor_path(app);
    rule.network_wake_enabled = true;
    rule.audio_wake_enabled = true;
    rule.network_download_threshold_bytes = 1 << 20;
    suspension.suspendable_apps.push_back(rule);
  }
  settings.cpu_limiter.enabled = true;
  for (int app = 15; app < 20; ++app) {
    CpuLimiterRule rule;
    rule.enabled = true;
    rule.executable_path = vendor_path(app);
    rule.focus_allowed_cpu_time_percent = 50;
    rule.visible_window_allowed_cpu_time_percent = 50;
    rule.background_allowed_cpu_time_percent = 50;
    settings.cpu_limiter.rules.push_back(rule);
  }
  settings.by_running_app.enabled = true;
  ByRunningAppRule running;
  running.enabled = true;
  running.executable_path = vendor_path(20);
  running.power_plan_guid = "381b4222-f694-41f0-9685-ff5bb260df2e";
  settings.by_running_app.rules.push_back(running);
  return settings;
}

void BM_SteadyCycleWithSuspensionAndLimiter(benchmark::State& state) {
  const auto count = static_cast<std::size_t>(state.range(0));
  testing::RuntimeFixture fixture;
  fixture.system.processes.record_calls = false;
  fixture.system.processes.add(7000, "shell.exe", "C:\\Windows\\shell.exe");
  fixture.system.windows.add(1, 7000);
  fixture.system.windows.foreground = 1;
  testing::FakeConnectionTables tables;
  for (std::size_t i = 0; i < count; ++i) {
    const auto pid = static_cast<std::uint32_t>(8 + 4 * i);
    const std::string exe = "app" + std::to_string(i / 3) + ".exe";
    fixture.system.processes.add(pid, exe, "C:\\Program Files\\Vendor\\" + exe).creation_time =
        100 + i;
    const platform::TcpRow4 row{5,          0x0100007F, static_cast<std::uint32_t>(40000 + i),
                                0x0200000A, 443,        pid};
    tables.tcp4.push_back(row);
    tables.set_counters(row, {1000, 1000});
  }
  testing::FakeSuspension jobs{fixture.system.processes, fixture.threads};
  jobs.record_calls = false;
  // Never fired: the worker wakes only for the control's updates and never reaches a switch.
  testing::FakeDutyCycleTimers timers{[](std::chrono::nanoseconds) {}};
  testing::FakeAudioSessions audio;
  testing::RecordingWakeWords words;
  RunnerServices services = fixture.services(default_feature_passes);
  services.execute_commands = execute_runtime_commands;
  services.suspension = &jobs;
  services.duty_cycle = &timers;
  services.connections = &tables;
  services.audio = &audio;
  const Settings settings = every_feature();
  auto shared = fixture.shared(settings, words);
  std::unique_ptr<RunnerState> runner = make_runner_state(services);
  auto cycle = [&] {
    CycleInputs inputs;
    inputs.settings = std::make_shared<const Settings>(settings);
    CycleResult result = run_runner_cycle(*runner, services, *shared, std::move(inputs));
    fixture.clock.advance(std::chrono::seconds(3));
    return result;
  };
  cycle();  // freezes, limits and applies what the rules name
  cycle();
  const int writes = fixture.control.writes;
  const std::size_t journal = fixture.watchdog.commands().size();
  const std::size_t freezes = jobs.freezes.size();
  const std::uint64_t generation = shared->state.status_generation;
  const std::size_t frozen = runner->controls.app_suspension.suspended.size();

  for (auto _ : state)
    benchmark::DoNotOptimize(cycle());

  if (fixture.control.writes != writes || fixture.watchdog.commands().size() != journal ||
      jobs.freezes.size() != freezes || shared->state.status_generation != generation) {
    state.SkipWithError("the steady state wrote, journaled, froze or published");
  }
  if (frozen == 0 || !runner->controls.cpu_limiter ||
      runner->controls.cpu_limiter->shared->targets.empty()) {
    state.SkipWithError("nothing was frozen or limited");
  }
  state.counters["processes"] = static_cast<double>(count);
  state.counters["per_process"] =
      benchmark::Counter(static_cast<double>(count), benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
  (void)restore_all(*runner, services);
}
BENCHMARK(BM_SteadyCycleWithSuspensionAndLimiter)
    ->Arg(300)
    ->Arg(3000)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quellmark
