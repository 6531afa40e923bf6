// The automation cycle on a simulated machine, in the benchmark build (scripts/bench: -O2 -g,
// no sanitizers). The machine holds N application processes over N/3 executables; Process
// Priority has ten rules and a background default, so every process is claimed and, after the
// first cycle, already holds its class: a steady cycle reads and decides but writes and journals
// nothing, and fails itself when it does.
//
// BM_SteadyCycle/N: the thread CPU time of one steady cycle against one bare snapshot with
// details of the same machine, the two alternating call by call in 5 rounds; "ratio" is the
// median of the rounds' ratios (budget 1.5), wall times beside it. Per process and cycle (the
// marginal cost over the same machine with three applications): system calls and opens on the
// simulated machine beyond the snapshot's own 7 calls and 2 opens (budgets 5 and 1), and
// allocations in product code (budget 0; the fakes' own allocations are not counted). These
// three must come out the same at both sizes. Then one rule is added to the settings: the cycle
// that meets it looks every process's rules up again ("change_*"), and the cycle after it must
// be back at the steady figures ("after_change_*").
//
// BM_JournaledProcessesExit/N: every claimed process exits at once and one cycle gives their
// records and journal entries up; the time per exit at 3,000 must stay within twice that at 300.
//
// BM_SteadyPriorityFamilyCycle/N: the priority rules with the I/O, GPU, memory and thread
// priority defaults, Background Efficiency, Memory Trim and Timer Resolution on, over N processes
// of ten threads each; time per cycle and per process, and it fails itself when a steady cycle
// writes, journals or takes other than one thread snapshot.
//
// BM_SteadyRunnerCycle/N adds the CPU allocation rules of both modes (the foreground app and one
// with a visible window among their targets), measured against the bare snapshot as
// BM_SteadyCycle is (budget 2) with its opens (at most 1 per process) and allocations (none)
// held the same at both sizes, and the same settings change (one CPU Sets (Soft) rule more,
// which looks every process up again in all three lists);
// BM_SteadyCycleWithSuspensionAndLimiter adds App Suspension (with
// its network and audio wakes), the CPU Limiter (its worker waiting on a virtual timer that never
// fires) and By Running App: after the first cycle froze and limited what the rules name, nothing
// changes. Both fail when the steady state writes or journals.

#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "allocation_counter.h"
#include "bench_checks.h"
#include "counted_seams.h"
#include "observation/process_snapshot.h"
#include "recovery/loopback_watchdog.h"
#include "runtime/command_executor.h"
#include "runtime/runner.h"
#include "runtime/runtime_fixture.h"
#include "runtime/runtime_shared.h"
#include "support/cpu_allocation_rule.h"
#include "support/fake_activity.h"
#include "support/fake_connection_tables.h"
#include "support/fake_duty_cycle_timer.h"
#include "support/fake_power_source.h"
#include "support/fake_process_control.h"
#include "support/fake_suspension.h"
#include "support/fake_system.h"
#include "support/fake_thread_control.h"
#include "support/priority_family_settings.h"
#include "support/fake_system_timer.h"
#include "support/fake_working_set_trim.h"
#include "support/test_clock.h"

namespace quellmark {
namespace {

using bench::CountedAllocations;
using bench::SeamCounts;

constexpr std::uint32_t kFirstAppPid = 10000;
constexpr double kSnapshotCallsPerProcess = 7;
constexpr double kSnapshotOpensPerProcess = 2;
constexpr std::size_t kBaselineApps = 3;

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

std::uint32_t app_pid(std::size_t app) { return static_cast<std::uint32_t>(kFirstAppPid + 4 * app); }

// What a machine holds besides its applications.
struct MachineShape {
  std::size_t threads_per_app = 0;
  // The processor topology the CPU allocation passes need, app0 in front and app2 with a
  // visible window.
  bool cpu_allocation = false;
};

// One simulated machine with the runner that keeps it.
struct Machine {
  explicit Machine(std::size_t apps, const Settings& in_force = ten_rules(),
                   MachineShape shape = {})
      : apps(apps), settings(std::make_shared<const Settings>(in_force)) {
    system.processes.record_calls = false;
    control.record_calls = false;
    system.processes.add(testing::kOwnPid, "quellmark.exe", "C:\\Tools\\quellmark.exe")
        .creation_time = 5;
    for (std::size_t i = 0; i < apps; ++i) {
      const std::string exe = "app" + std::to_string(i / 3) + ".exe";
      system.processes.add(app_pid(i), exe, "C:\\Program Files\\Vendor\\" + exe)
          .creation_time = 100 + i;
      for (std::size_t t = 0; t < shape.threads_per_app; ++t)
        threads.add(app_pid(i) * 16 + static_cast<std::uint32_t>(t), app_pid(i));
    }
    services.seams.timer = &timer;
    services.seams.working_set_trim = &trim;
    if (shape.cpu_allocation) {
      testing::CpuSetRecordsBuilder cpu_sets;
      for (std::uint8_t i = 0; i < 8; ++i)
        cpu_sets.cpu_set(256 + i, 0, i);
      system.system.cpu_set_records = cpu_sets.bytes;
      services.seams.system_info = &system.system;
      system.windows.add(1, app_pid(0));
      system.windows.add(2, app_pid(6));
      system.windows.foreground = 1;
    }
    shared = std::make_shared<RuntimeShared>(RuntimeSharedStart{settings, 1, 1}, words, clock);
    runner = std::make_unique<RunnerState>(clock.now(), default_feature_passes());
  }
  ~Machine() { (void)restore_all(*runner, services); }

  CycleResult cycle() {
    CycleInputs inputs;
    inputs.settings = settings;
    CycleResult result = run_runner_cycle(*runner, services, *shared, std::move(inputs));
    clock.advance(std::chrono::seconds(3));
    return result;
  }

  // The timed cycles: one function of their own, which a profiler can be told to look at alone
  // (valgrind --tool=callgrind --toggle-collect='*timed_cycle*').
  [[gnu::noinline]] CycleResult timed_cycle() { return cycle(); }

  [[gnu::noinline]] std::vector<ProcessSnapshotEntry> snapshot_with_details() {
    auto rows = snapshot_running_processes(processes);
    fill_process_details(processes, *rows);
    return std::move(*rows);
  }

  std::size_t journal() { return watchdog.commands().size(); }

  const std::size_t apps;
  SeamCounts counts;
  testing::FakeSystem system;
  testing::FakeProcessControl control{system.processes};
  testing::FakeThreadControl threads;
  testing::FakePowerSource power;
  testing::FakeSystemTimer timer;
  testing::FakeWorkingSetTrim trim{system.processes};
  testing::TestClock clock;
  RecoveryClient client;
  testing::LoopbackWatchdog watchdog{client};
  bench::CountedProcesses processes{system.processes, counts};
  bench::CountedProcessControl attributes{control, counts};
  bench::CountedPaths paths{system.paths, counts};
  bench::CountedWindows windows{system.windows, counts};
  ControlContext context{processes, attributes, paths, client, testing::kOwnPid};
  RunnerServices services{context,
                          threads,
                          power,
                          clock,
                          system_observation_providers(processes, windows),
                          default_feature_passes,
                          answer_commands_unavailable};
  testing::RecordingWakeWords words;
  std::shared_ptr<const Settings> settings;
  std::shared_ptr<RuntimeShared> shared;
  std::unique_ptr<RunnerState> runner;
};

std::chrono::nanoseconds thread_cpu_now() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

struct Timing {
  double cpu_us = 0;
  double wall_us = 0;
};

// The mean cost of `repeat` calls.
template <class Work>
Timing time_calls(int repeat, Work&& work) {
  const auto wall_start = std::chrono::steady_clock::now();
  const auto cpu_start = thread_cpu_now();
  for (int i = 0; i < repeat; ++i)
    benchmark::DoNotOptimize(work());
  const auto cpu = thread_cpu_now() - cpu_start;
  const auto wall = std::chrono::steady_clock::now() - wall_start;
  return {std::chrono::duration<double, std::micro>(cpu).count() / repeat,
          std::chrono::duration<double, std::micro>(wall).count() / repeat};
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// A steady cycle against the bare snapshot, medians of 5 rounds.
struct Alternation {
  double ratio = 0;
  Timing snapshot;
  Timing cycle;

  void report(benchmark::State& state) const {
    state.counters["ratio"] = ratio;
    state.counters["snapshot_cpu_us"] = snapshot.cpu_us;
    state.counters["cycle_cpu_us"] = cycle.cpu_us;
    state.counters["snapshot_wall_us"] = snapshot.wall_us;
    state.counters["cycle_wall_us"] = cycle.wall_us;
  }
};

// Rounds long enough to be measured well. Within a round snapshots and cycles alternate call by
// call, so that both meet the same machine: on a shared host its memory speed drifts over tenths
// of a second, which back-to-back blocks of one and then the other would read as a difference
// between them.
Alternation alternate_with_snapshots(benchmark::State& state, Machine& machine) {
  const Timing probe_cycle = time_calls(1, [&] { return machine.cycle(); });
  const int pairs = std::max(1, static_cast<int>(100000 / std::max(1.0, probe_cycle.cpu_us)));
  std::vector<double> ratios, snapshot_cpu, cycle_cpu, snapshot_wall, cycle_wall;
  for (auto _ : state) {
    for (int round = 0; round < 5; ++round) {
      Timing snapshot, cycle;
      for (int i = 0; i < pairs; ++i) {
        const Timing one_snapshot = time_calls(1, [&] { return machine.snapshot_with_details(); });
        const Timing one_cycle = time_calls(1, [&] { return machine.timed_cycle(); });
        snapshot.cpu_us += one_snapshot.cpu_us / pairs;
        snapshot.wall_us += one_snapshot.wall_us / pairs;
        cycle.cpu_us += one_cycle.cpu_us / pairs;
        cycle.wall_us += one_cycle.wall_us / pairs;
      }
      ratios.push_back(cycle.cpu_us / snapshot.cpu_us);
      snapshot_cpu.push_back(snapshot.cpu_us);
      cycle_cpu.push_back(cycle.cpu_us);
      snapshot_wall.push_back(snapshot.wall_us);
      cycle_wall.push_back(cycle.wall_us);
    }
  }
  return {median(ratios),
          {median(snapshot_cpu), median(snapshot_wall)},
          {median(cycle_cpu), median(cycle_wall)}};
}

struct CycleCost {
  long calls = 0;
  long opens = 0;
  long allocations = 0;
  long lookups = 0;  // rule lookups the instance facts did not answer
};

CycleCost steady_cycle_cost(Machine& machine) {
  const SeamCounts before = machine.counts;
  const std::uint64_t lookups = machine.runner->instance_facts.rule_lookups();
  CycleCost cost;
  {
    CountedAllocations counted;
    machine.cycle();
    cost.allocations = counted.count();
  }
  cost.calls = machine.counts.calls - before.calls;
  cost.opens = machine.counts.opens - before.opens;
  cost.lookups = static_cast<long>(machine.runner->instance_facts.rule_lookups() - lookups);
  return cost;
}

// What a figure shows in the table: two decimals.
long shown(double value) { return std::lround(value * 100); }

struct PerProcess {
  double calls = 0;
  double opens = 0;
  double allocations = 0;
  double lookups = 0;
  friend bool operator==(const PerProcess& a, const PerProcess& b) {
    return shown(a.calls) == shown(b.calls) && shown(a.opens) == shown(b.opens) &&
           shown(a.allocations) == shown(b.allocations) && shown(a.lookups) == shown(b.lookups);
  }
};

// The marginal cost of one process in the next cycle: the machine's cycle less the baseline's,
// the calls and opens beyond the snapshot's.
PerProcess per_process_cost(Machine& machine, Machine& baseline) {
  const CycleCost full = steady_cycle_cost(machine);
  const CycleCost fixed = steady_cycle_cost(baseline);
  const double n = static_cast<double>(machine.apps - baseline.apps);
  return {(full.calls - fixed.calls) / n - kSnapshotCallsPerProcess,
          (full.opens - fixed.opens) / n - kSnapshotOpensPerProcess,
          (full.allocations - fixed.allocations) / n, (full.lookups - fixed.lookups) / n};
}

void report_per_process(benchmark::State& state, const std::string& prefix,
                        const PerProcess& cost) {
  state.counters[prefix + "calls_beyond_snapshot"] = cost.calls;
  state.counters[prefix + "opens_beyond_snapshot"] = cost.opens;
  state.counters[prefix + "allocs_per_process"] = cost.allocations;
  state.counters[prefix + "lookups_per_process"] = cost.lookups;
}

// The figures of the sizes run so far, to hold each size against the other.
std::map<long, PerProcess>& per_process_by_size() {
  static std::map<long, PerProcess> sizes;
  return sizes;
}

// "1.5", "2", "5": a budget as the failure names it.
std::string format_budget(double value) {
  std::string text = std::to_string(value);
  text.erase(text.find_last_not_of('0') + 1);
  if (text.back() == '.') text.pop_back();
  return text;
}

// The ten rules and one more, for an executable that does not run.
Settings eleven_rules() {
  Settings settings = ten_rules();
  ProcessExclusionRule rule;
  rule.enabled = true;
  rule.executable_path = "C:\\Program Files\\Vendor\\absent.exe";
  rule.process_background_priority = PriorityClass::High;
  settings.process_priority.exclusions.push_back(rule);
  return settings;
}

// What a steady benchmark holds its figures to.
struct SteadyBudget {
  double ratio = 1.5;
  // Calls per process beyond the snapshot's, and whether they must come out the same at both
  // sizes; none: they are reported only.
  std::optional<double> calls = 5;
  // The rule lists every process is looked up in once when the settings change.
  int lists = 1;
  std::string cycle = "a steady cycle";
};

// Per process: in the steady state, in the cycle that met a settings change and in the next.
struct SteadyFigures {
  PerProcess steady;
  PerProcess change;
  PerProcess after_change;
};

// The steady figures, then the settings of both machines replaced by `changed` (one rule more).
SteadyFigures measure_steady_and_change(Machine& machine, Machine& small, const Settings& changed,
                                        const PerProcess& steady) {
  for (Machine* m : {&machine, &small})
    m->settings = std::make_shared<const Settings>(changed);
  SteadyFigures figures{steady, {}, {}};
  figures.change = per_process_cost(machine, small);
  figures.after_change = per_process_cost(machine, small);
  return figures;
}

void report_steady(benchmark::State& state, const Alternation& timed, const SteadyFigures& f) {
  timed.report(state);
  report_per_process(state, "", f.steady);
  report_per_process(state, "change_", f.change);
  report_per_process(state, "after_change_", f.after_change);
}

// The first failed check of a steady run, or nothing; `sizes` holds the figures of the sizes run
// so far, which this size's must equal.
std::string steady_failure(const SteadyFigures& f, const Alternation& timed,
                           const SteadyBudget& budget, std::map<long, PerProcess>& sizes,
                           long apps) {
  const PerProcess& steady = f.steady;
  auto same_at_sizes = [&](const PerProcess& a, const PerProcess& b) {
    if (budget.calls) return a == b;
    return shown(a.opens) == shown(b.opens) && shown(a.allocations) == shown(b.allocations) &&
           shown(a.lookups) == shown(b.lookups);
  };
  std::string failure;
  if (timed.ratio > budget.ratio) {
    failure = budget.cycle + " costs more than " + format_budget(budget.ratio) + " bare snapshots";
  } else if (budget.calls && steady.calls > *budget.calls) {
    failure = "more than " + format_budget(*budget.calls) + " calls per process beyond the snapshot's";
  } else if (steady.opens > 1) {
    failure = "more than 1 open per process beyond the snapshot's";
  } else if (steady.allocations > 0) {
    failure = "allocations per process in product code";
  } else if (steady.lookups != 0) {
    failure = "rule lookups in the steady state";
  } else if (shown(f.change.lookups) != 100 * budget.lists) {
    failure = "the cycle that met the settings change did not look every process up once in " +
              std::to_string(budget.lists) + " rule list(s)";
  } else if (!(f.after_change == steady)) {
    failure = "the cycle after a settings change did not return to the steady figures";
  }
  for (const auto& [size, other] : sizes) {
    if (failure.empty() && size != apps && !same_at_sizes(other, steady)) {
      failure = std::string(budget.calls ? "calls, " : "") +
                "opens or allocations per process differ from the run with " +
                std::to_string(size) + " processes";
    }
  }
  sizes[apps] = steady;
  return failure;
}

void BM_SteadyCycle(benchmark::State& state) {
  const auto apps = static_cast<std::size_t>(state.range(0));
  Machine machine(apps);
  // The baseline has a few processes of its own: what a cycle makes once when it has any
  // candidate at all (its lists) then counts as fixed, not as a share of each process.
  Machine small(kBaselineApps);
  machine.cycle();  // the first cycle applies every claim
  small.cycle();
  const int writes = machine.control.writes;
  const std::size_t journal = machine.journal();
  if (writes != static_cast<int>(apps)) {
    state.SkipWithError("the first cycle did not claim every process");
    return;
  }
  machine.cycle();  // settles anything a first cycle leaves for the next
  small.cycle();

  const CycleCost fixed = steady_cycle_cost(small);
  const PerProcess per_process = per_process_cost(machine, small);
  const Alternation timed = alternate_with_snapshots(state, machine);
  const SteadyFigures figures =
      measure_steady_and_change(machine, small, eleven_rules(), per_process);

  report_steady(state, timed, figures);
  state.counters["fixed_calls"] = static_cast<double>(fixed.calls);
  state.counters["fixed_allocs"] = static_cast<double>(fixed.allocations);

  std::string failure;
  if (machine.control.writes != writes || machine.journal() != journal) {
    failure = "the steady state wrote or journaled";
  } else {
    failure = steady_failure(figures, timed, SteadyBudget{}, per_process_by_size(),
                             static_cast<long>(apps));
  }
  if (!failure.empty()) bench::fail_check(failure);
}
BENCHMARK(BM_SteadyCycle)->Arg(300)->Arg(3000)->Iterations(1)->Unit(benchmark::kMillisecond);

constexpr std::size_t kThreadsPerApp = 10;

// The priority rules with every priority family pass on: each process is in the background and
// gets I/O, GPU and memory priority, its threads a priority, and Background Efficiency (idle class
// and EcoQoS); Memory Trim and Timer Resolution look at every process and find nothing to do.
Settings priority_family() {
  Settings settings = ten_rules();
  testing::turn_priority_family_on(settings);
  settings.memory_trim.enabled = true;  // the working sets stay far below the threshold
  settings.timer_resolution.enabled = true;
  TimerResolutionRule timer;
  timer.enabled = true;
  timer.executable_path = "C:\\Program Files\\Vendor\\app0.exe";
  timer.desired_100ns = 20000;
  settings.timer_resolution.rules.push_back(timer);
  return settings;
}

// What the first cycle must have left on every application.
bool family_applied(Machine& machine, std::size_t app) {
  const testing::FakeAttributes& a = machine.control.attributes(app_pid(app));
  if (a.io_priority != 0 || a.gpu_priority != 0 || a.memory_priority != 2 ||
      a.priority_class != 0x40 || (a.power_throttling.state_mask & 0x1) == 0) {
    return false;
  }
  for (std::size_t t = 0; t < kThreadsPerApp; ++t) {
    if (machine.threads.find(app_pid(app) * 16 + static_cast<std::uint32_t>(t))->priority != -2)
      return false;
  }
  return true;
}

long thread_snapshots(Machine& machine) { return machine.threads.calls["CreateToolhelp32Snapshot"]; }

long family_writes(Machine& machine) {
  return machine.control.writes + machine.threads.writes + machine.trim.trimmed.size();
}

// BM_SteadyPriorityFamilyCycle/N: N processes of ten threads each with the whole priority family
// on; after the first cycle applied everything, a steady cycle writes, trims and journals
// nothing, asks for one thread snapshot and leaves the timer alone. Per cycle and per process:
// the thread CPU and wall time, median of 5 rounds.
void BM_SteadyPriorityFamilyCycle(benchmark::State& state) {
  const auto apps = static_cast<std::size_t>(state.range(0));
  Machine machine(apps, priority_family(), {.threads_per_app = kThreadsPerApp});
  machine.cycle();
  if (machine.threads.writes != static_cast<int>(apps * kThreadsPerApp)) {
    state.SkipWithError("the first cycle did not claim every thread");
    return;
  }
  for (std::size_t app = 0; app < apps; ++app) {
    if (!family_applied(machine, app)) {
      state.SkipWithError("the first cycle left a process without a family value");
      return;
    }
  }
  machine.cycle();
  const long writes = family_writes(machine);
  const std::size_t journal = machine.journal();
  const long snapshots = thread_snapshots(machine);
  (void)machine.timer.take_calls();

  const Timing probe = time_calls(1, [&] { return machine.cycle(); });
  const int repeat = std::max(1, static_cast<int>(200000 / std::max(1.0, probe.cpu_us)));
  std::vector<double> cpu, wall;
  for (auto _ : state) {
    for (int round = 0; round < 5; ++round) {
      const Timing cycle = time_calls(repeat, [&] { return machine.timed_cycle(); });
      cpu.push_back(cycle.cpu_us);
      wall.push_back(cycle.wall_us);
    }
  }
  const long cycles = 1 + 5L * repeat;
  const double n = static_cast<double>(apps);
  state.counters["cycle_cpu_ms"] = median(cpu) / 1000;
  state.counters["cycle_wall_ms"] = median(wall) / 1000;
  state.counters["per_process_cpu_us"] = median(cpu) / n;
  state.counters["per_process_wall_us"] = median(wall) / n;
  state.counters["cycles"] = static_cast<double>(cycles);

  std::vector<std::string> timer_calls = machine.timer.take_calls();
  std::erase_if(timer_calls,
                [](const std::string& call) { return call.find("Period") == std::string::npos; });
  std::string failure;
  if (family_writes(machine) != writes) {
    failure = "the steady state wrote or trimmed";
  } else if (machine.journal() != journal) {
    failure = "the steady state journaled";
  } else if (thread_snapshots(machine) - snapshots != cycles) {
    failure = "thread snapshots per cycle: " +
              std::to_string(static_cast<double>(thread_snapshots(machine) - snapshots) /
                             static_cast<double>(cycles));
  } else if (!timer_calls.empty()) {
    failure = "the steady state called the timer: " + timer_calls.front();
  }
  if (!failure.empty()) bench::fail_check(failure);
}
BENCHMARK(BM_SteadyPriorityFamilyCycle)
    ->Arg(300)
    ->Arg(3000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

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

// The runner cycle's steady figures by size, held against each other as BM_SteadyCycle's are.
std::map<long, PerProcess>& runner_per_process_by_size() {
  static std::map<long, PerProcess> sizes;
  return sizes;
}

// BM_SteadyRunnerCycle/N: the priority rules and the CPU allocation rules of both modes. The
// thirty processes the CPU allocation rules name are the same at both sizes, so what they cost
// beyond the others' is fixed: their calls (each cycle reads the value in place of each of
// them again) are reported, not held to a budget, while their opens (the priority pass's,
// shared) and allocations (none) must come out the same at both sizes.
void BM_SteadyRunnerCycle(benchmark::State& state) {
  const auto apps = static_cast<std::size_t>(state.range(0));
  Settings settings = ten_rules();
  add_cpu_allocation_rules(settings);
  Machine machine(apps, settings, {.cpu_allocation = true});
  Machine small(kBaselineApps, settings, {.cpu_allocation = true});
  machine.cycle();  // the first cycle applies every claim
  small.cycle();
  machine.cycle();
  small.cycle();
  const int writes = machine.control.writes;
  const std::size_t journal = machine.journal();

  const CycleCost fixed = steady_cycle_cost(small);
  const PerProcess per_process = per_process_cost(machine, small);
  const Alternation timed = alternate_with_snapshots(state, machine);
  const bool placed = !machine.runner->controls.cpu_allocation.cpu_set_records.empty() &&
                      !machine.runner->controls.cpu_allocation.affinity_records.empty();
  // One CPU Sets (Soft) rule more, for an executable that does not run.
  Settings changed = settings;
  changed.cpu_sets_soft.rules.push_back(testing::cpu_allocation_rule(
      "C:\\Program Files\\Vendor\\absent.exe", 0xFF, 0x0F, 0x03));
  const SteadyFigures figures = measure_steady_and_change(machine, small, changed, per_process);

  report_steady(state, timed, figures);
  state.counters["fixed_calls"] = static_cast<double>(fixed.calls);
  state.counters["fixed_allocs"] = static_cast<double>(fixed.allocations);

  std::string failure;
  if (machine.control.writes != writes || machine.journal() != journal) {
    failure = "the steady state wrote or journaled";
  } else if (!placed) {
    failure = "the CPU allocation rules placed nothing";
  } else {
    // Process Priority's list and each mode's.
    const SteadyBudget budget{2, std::nullopt, 3, "a steady runner cycle"};
    failure = steady_failure(figures, timed, budget, runner_per_process_by_size(),
                             static_cast<long>(apps));
  }
  if (!failure.empty()) bench::fail_check(failure);
}
BENCHMARK(BM_SteadyRunnerCycle)->Arg(300)->Arg(3000)->Iterations(1)->Unit(benchmark::kMillisecond);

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
  services.seams.suspension = &jobs;
  services.seams.duty_cycle = &timers;
  services.seams.connections = &tables;
  services.seams.audio = &audio;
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

std::map<long, double>& exit_cost_by_size() {
  static std::map<long, double> sizes;
  return sizes;
}

void BM_JournaledProcessesExit(benchmark::State& state) {
  const auto apps = static_cast<std::size_t>(state.range(0));
  std::vector<double> cpu, wall;
  for (auto _ : state) {
    for (int round = 0; round < 3; ++round) {
      Machine machine(apps);
      machine.cycle();
      const std::size_t journaled = machine.client.state->journal_mirror.size();
      if (journaled != apps) {
        state.SkipWithError("the first cycle did not journal every process");
        return;
      }
      for (std::size_t i = 0; i < apps; ++i)
        machine.system.processes.exit(static_cast<std::uint32_t>(kFirstAppPid + 4 * i));
      const Timing release = time_calls(1, [&] { return machine.cycle(); });
      if (!machine.client.state->journal_mirror.empty()) {
        state.SkipWithError("the exits left journal entries behind");
        return;
      }
      cpu.push_back(release.cpu_us / static_cast<double>(apps));
      wall.push_back(release.wall_us / static_cast<double>(apps));
    }
  }
  const double per_exit = median(cpu);
  state.counters["per_exit_cpu_us"] = per_exit;
  state.counters["per_exit_wall_us"] = median(wall);
  std::string failure;
  for (const auto& [size, other] : exit_cost_by_size()) {
    const double smaller = size < static_cast<long>(apps) ? other : per_exit;
    const double larger = size < static_cast<long>(apps) ? per_exit : other;
    if (size != static_cast<long>(apps) && larger > 2 * smaller) {
      failure = "the cost per exit grows with the journal: " + std::to_string(larger) +
                " us against " + std::to_string(smaller) + " us";
    }
  }
  exit_cost_by_size()[static_cast<long>(apps)] = per_exit;
  if (!failure.empty()) bench::fail_check(failure);
}
BENCHMARK(BM_JournaledProcessesExit)
    ->Arg(300)
    ->Arg(3000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quellmark
