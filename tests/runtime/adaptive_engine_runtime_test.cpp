// The adaptive engine through the runner on the simulated machine: the memory priority of a
// restrained background process, shared with the Memory Priority defaults, and the passes that
// follow the engine's restraint in the same cycle.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "runtime/runner.h"
#include "runtime/runtime_fixture.h"

namespace quellmark {
namespace {

using namespace std::chrono_literals;
using ::testing::Contains;
using ::testing::Not;

constexpr std::uint32_t kGame = 300, kTool = 200;
// Windows' memory priority values.
constexpr std::uint32_t kVeryLow = 1, kLow = 2, kNormal = 5;

Settings engine_on() {
  Settings settings = default_settings();
  settings.general.enabled = true;
  settings.adaptive_engine.enabled = true;
  settings.adaptive_engine.processor_power_policy_enabled = false;
  AdaptiveEngineProcessSettings& engine = settings.adaptive_engine_process;
  engine.cpu_pressure_restraint_enabled = true;
  engine.memory_priority_enabled = true;
  engine.background_memory_priority = MemoryPriorityLevel::Low;
  return settings;
}

void with_memory_defaults(Settings& settings) {
  settings.memory_priority.enabled = true;
  settings.memory_priority.foreground_detection_enabled = false;
  settings.memory_priority.background_priority = MemoryPriorityLevel::VeryLow;
  settings.memory_priority.preserve_background_priority = false;
}

// A foreground game and a background tool that uses half a processor, on a machine whose CPU
// is busy as the test says; each cycle is a second after the last.
class EngineRunner {
 public:
  EngineRunner() {
    fixture_.system.system.processor_count = 8;
    fixture_.system.processes.add(kGame, "game.exe", "C:\\Games\\game.exe").creation_time = 300;
    fixture_.system.windows.add(1, kGame);
    fixture_.system.windows.foreground = 1;
    fixture_.system.processes.add(kTool, "tool.exe", "C:\\Tools\\tool.exe").creation_time = 200;
    services_.seams.counters = &fixture_.system.counters;
  }

  CycleResult cycle(const Settings& settings) {
    machine_times_.kernel += 10'000'000;
    machine_times_.idle += static_cast<std::uint64_t>(10'000'000 * (100 - machine_busy) / 100);
    fixture_.system.system.times_sequence.push_back(machine_times_);
    fixture_.system.processes.find(kTool)->user_time += 5'000'000;
    CycleInputs inputs;
    inputs.settings = std::make_shared<const Settings>(settings);
    const CycleResult result = run_runner_cycle(*state_, services_, *shared_, std::move(inputs));
    fixture_.clock.advance(1s);
    return result;
  }

  std::uint32_t tool_memory_priority() { return fixture_.control.attributes(kTool).memory_priority; }

  // The owner of the value the control layer holds on the tool; none without one.
  std::optional<ControlOwner> tool_record_owner() {
    for (const auto& [key, record] : state_->controls.memory_priority.values.records)
      if (key.process_id == kTool) return record.owner;
    return std::nullopt;
  }

  std::vector<std::string> log_lines() {
    std::vector<std::string> lines;
    const ActionLogRing& entries = state_->log.entries;
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const ActionLogEntry& entry = entries[i];
      lines.push_back(std::string(action_log_feature_name(entry.feature)) + ": " + entry.reason);
    }
    return lines;
  }

  RunnerControls& controls() { return state_->controls; }

  double machine_busy = 95;  // percent

 private:
  testing::RuntimeFixture fixture_;
  testing::RecordingWakeWords words_;
  RunnerServices services_ = fixture_.services(default_feature_passes);
  std::shared_ptr<RuntimeShared> shared_ = fixture_.shared(engine_on(), words_);
  std::unique_ptr<RunnerState> state_ = make_runner_state(services_);
  platform::SystemTimes machine_times_;
};

// The baseline sample, then pressure with the tool's first sample, then its load.
void restrain(EngineRunner& runner, const Settings& settings) {
  for (int i = 0; i < 3; ++i)
    runner.cycle(settings);
}

TEST(AdaptiveEngineRuntime, ARestrainedBackgroundProcessHasTheEnginesMemoryPriorityUntilItStops) {
  struct Case {
    std::string name;
    std::function<void(Settings&)> stop;
    std::string restore_reason;
  };
  const std::vector<Case> cases = {
      {"engine switched off", [](Settings& s) { s.adaptive_engine.enabled = false; },
       "automation disabled"},
      {"master switch off", [](Settings& s) { s.general.enabled = false; }, "automation disabled"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EngineRunner runner;
    const Settings settings = engine_on();
    restrain(runner, settings);
    ASSERT_TRUE(runner.controls().adaptive_engine_restraining);
    EXPECT_EQ(runner.tool_memory_priority(), kLow);
    EXPECT_EQ(runner.tool_record_owner(), ControlOwner::AdaptiveEngine);
    EXPECT_THAT(runner.log_lines(),
                Contains("adaptive_engine: Memory priority updated for 1 process."));

    Settings off = settings;
    c.stop(off);
    runner.cycle(off);
    EXPECT_EQ(runner.tool_memory_priority(), kNormal);
    EXPECT_EQ(runner.tool_record_owner(), std::nullopt);
    EXPECT_THAT(runner.log_lines(),
                Contains("adaptive_engine: Restored previous memory priority for 1 process: "
                         "process no longer matches a memory priority target."));
  }
}

TEST(AdaptiveEngineRuntime, WithTheMemoryDefaultsOnTheyGovernAndStoppingThemAppliesTheEngines) {
  EngineRunner runner;
  Settings settings = engine_on();
  with_memory_defaults(settings);
  restrain(runner, settings);
  ASSERT_TRUE(runner.controls().adaptive_engine_restraining);
  EXPECT_EQ(runner.tool_memory_priority(), kVeryLow);
  EXPECT_EQ(runner.tool_record_owner(), ControlOwner::MemoryPriority);
  EXPECT_EQ(runner.controls().memory_priority.engine_claims.size(), 1u);
  // The engine's claim waits behind the defaults: it wrote nothing.
  EXPECT_THAT(runner.log_lines(),
              Not(Contains("adaptive_engine: Memory priority updated for 1 process.")));

  settings.memory_priority.enabled = false;
  runner.cycle(settings);
  EXPECT_EQ(runner.tool_memory_priority(), kLow) << "the engine's level, not the original";
  EXPECT_EQ(runner.tool_record_owner(), ControlOwner::AdaptiveEngine);

  settings.adaptive_engine.enabled = false;
  runner.cycle(settings);
  EXPECT_EQ(runner.tool_memory_priority(), kNormal);
  EXPECT_EQ(runner.tool_record_owner(), std::nullopt);
}

TEST(AdaptiveEngineRuntime, ThePassesThatReadTheRestraintFollowItsChangesInTheSameCycle) {
  EngineRunner runner;
  Settings settings = engine_on();
  settings.io_priority.enabled = true;
  settings.process_priority.enabled = true;
  struct Cycle {
    std::string name;
    double machine_busy;
    bool restraining;
    bool io_runs;
  };
  // The first cycle is forced and takes the baseline sample; the others are a second apart,
  // well within the 60 s period of both passes.
  const std::vector<Cycle> cycles = {
      {"first", 95, false, true},
      {"pressure starts", 95, true, true},
      {"pressure holds", 95, true, false},
      {"pressure ends", 10, false, true},
      {"calm", 10, false, false},
  };
  for (const Cycle& c : cycles) {
    SCOPED_TRACE(c.name);
    runner.machine_busy = c.machine_busy;
    const CycleResult result = runner.cycle(settings);
    EXPECT_EQ(runner.controls().adaptive_engine_restraining, c.restraining);
    EXPECT_EQ(result.ran[static_cast<std::size_t>(ScheduledStep::IoPriority)], c.io_runs);
    EXPECT_EQ(result.ran[static_cast<std::size_t>(ScheduledStep::ProcessPriority)], result.forced)
        << "keeps its own period";
    EXPECT_FALSE(runner.controls().adaptive_inputs_changed) << "the runner took the flag";
  }
}

}  // namespace
}  // namespace quellmark
