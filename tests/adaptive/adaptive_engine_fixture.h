/*
 * Puts the engine on a machine made of fakes and runs it one step at a time. A test changes the
 * public members (load, settings, windows, busy shares) and calls evaluate, which moves the clock,
 * credits CPU time, gathers fresh observations and hands it all to evaluate_adaptive_engine. The
 * engine's state, its claims and the log are members too, so each evaluation continues from the
 * one before. Results are read from the outcome, the processes' attributes, the recorded memory
 * priority calls and the log.
 */
#pragma once

// The simulated machine of the adaptive engine tests: eight logical processors of one group, a
// foreground game with a window, a clock the test moves in milliseconds, CPU time the test hands
// out per process, and a memory priority step that records what it is asked.

#include <chrono>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "adaptive/adaptive_engine.h"
#include "adaptive/engine_support.h"
#include "control/control_fixture.h"
#include "features/pass_test_support.h"
#include "support/fake_system.h"

namespace quellmark::testing {

inline constexpr std::uint32_t kGamePid = 4312;
inline constexpr std::uint32_t kNormalClass = 0x20, kBelowClass = 0x4000, kAboveClass = 0x8000,
                               kHighClass = 0x80;

// Both clocks add the same offset, so process ages taken from wall time move in step with the
// intervals the engine measures.
class MillisecondClock final : public Clock {
 public:
  Instant now() const override { return Instant{} + std::chrono::hours(1) + offset; }
  WallTime wall_now() const override {
    return WallTime{} + std::chrono::hours(24 * 365 * 57) + offset;
  }
  std::chrono::nanoseconds offset{0};
};

class RecordingMemoryPriority final : public AdaptiveMemoryPriority {
 public:
  AdaptiveMemoryReport apply_memory_priority_targets(
      std::span<const MemoryPriorityCandidate> targets, ActionLog&) override {
    calls.emplace_back(targets.begin(), targets.end());
    return report;
  }
  // Pids of the latest call; empty before the first call as well as after one with no targets. An
  // evaluation that made no call would leave the previous answer standing.
  std::set<std::uint32_t> last_pids() const {
    std::set<std::uint32_t> pids;
    if (!calls.empty())
      for (const MemoryPriorityCandidate& target : calls.back())
        pids.insert(target.pid);
    return pids;
  }
  std::vector<std::vector<MemoryPriorityCandidate>> calls;
  AdaptiveMemoryReport report;
};

class AdaptiveMachine : public ControlFixture {
 public:
  AdaptiveMachine() {
    set_failure_suppression_threshold(3);
    system.processor_count = 8;
    CoreRecordsBuilder cores;
    CpuSetRecordsBuilder sets;
    for (std::uint8_t i = 0; i < 8; ++i) {
      // Processor i gets a core of its own with mask 1 << i and CPU set id 256 + i, so processors
      // 6 and 7 are mask 0xC0 and ids 262 and 263.
      cores.core(0, {{std::uint64_t{1} << i, 0}});
      sets.cpu_set(256 + i, 0, i);
    }
    system.core_records = cores.bytes;
    system.cpu_set_records = sets.bytes;
    add_game();
    windows.add(1, kGamePid);
    windows.foreground = 1;
    settings.cpu_pressure_restraint_enabled = true;
    settings.memory_priority_enabled = true;
  }

  FakeProcess& add_background(std::uint32_t pid, std::string name) {
    return processes.add(pid, name, "C:\\Apps\\" + name);
  }

  // Started `age` before the present wall time.
  void started_ago(std::uint32_t pid, std::chrono::nanoseconds age) {
    processes.find(pid)->creation_time = filetime_of(clock.wall_now() - age);
  }

  // One evaluation `step` later; each busy process used its share of one processor meanwhile.
  AdaptiveEngineOutcome evaluate(std::chrono::nanoseconds step = std::chrono::seconds(1)) {
    clock.offset += step;
    for (const auto& [pid, percent] : busy) {
      if (FakeProcess* process = processes.find(pid))
        process->user_time += static_cast<std::uint64_t>(step.count() / 100 * percent / 100);
    }
    RuntimeObservations observations(system_observation_providers(processes, windows));
    const AdaptiveEngineInput input{foreground(),
                                    system_load,
                                    settings,
                                    running_app_pids,
                                    allocation_rule_paths,
                                    observations,
                                    enabled,
                                    false,
                                    background_efficiency_feature};
    AdaptiveEngineServices services{context, system, clock, priority, cpu_allocation, &memory, log};
    return evaluate_adaptive_engine(state, input, services);
  }

  std::optional<std::uint32_t> foreground() {
    if (!windows.foreground) return std::nullopt;
    return windows.window_process_id(*windows.foreground);
  }

  std::uint32_t priority_class(std::uint32_t pid) { return control.attributes(pid).priority_class; }

  // Texts of the entries written since the previous call; calling it and dropping the result hides
  // earlier lines from the next check.
  std::vector<std::string> new_entries() {
    std::vector<std::string> texts;
    for (const ActionLogEntry& entry : entries_.take(log))
      texts.push_back(describe_entry(entry, false));
    return texts;
  }

  FakeWindowQueries windows;
  FakeSystemInfo system;
  MillisecondClock clock;
  // Must stay below clock, which its initializer uses: members are built in order of declaration.
  ActionLog log{clock};
  AdaptiveEngineProcessSettings settings;
  std::map<std::uint32_t, double> busy;  // percent of one processor
  std::optional<float> system_load;
  std::set<std::uint32_t> running_app_pids;
  std::vector<std::string> allocation_rule_paths;
  bool enabled = true;
  bool background_efficiency_feature = false;
  AdaptiveEngineState state;
  PriorityEfficiencyState priority;
  CpuAllocationState cpu_allocation;
  RecordingMemoryPriority memory;

 private:
  NewEntries entries_;
};

}  // namespace quellmark::testing
