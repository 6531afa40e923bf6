#include "runtime/adaptive_engine_pass.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>

#include "adaptive/adaptive_engine_fixture.h"

namespace quellmark {
namespace {

using namespace std::chrono_literals;
using testing::kBelowClass;
using testing::kNormalClass;

constexpr std::uint32_t kTool = 5000;

class AdaptiveEnginePass : public ::testing::Test, public testing::AdaptiveMachine {
 public:
  AdaptiveEnginePass() {
    add_background(kTool, "tool.exe");
    full.general.enabled = true;
    full.adaptive_engine.enabled = true;
    full.adaptive_engine_process.cpu_pressure_restraint_enabled = true;
  }

  // A cycle `step` later in which the machine was `busy` percent busy.
  void cycle(std::chrono::milliseconds step, double busy_percent, const Settings& settings) {
    clock.offset += step;
    const auto ticks = static_cast<std::uint64_t>(step.count()) * 10'000 * 8;
    const auto used = static_cast<std::uint64_t>(static_cast<double>(ticks) * busy_percent / 100);
    times.kernel += ticks - used + used / 2;  // kernel time includes the idle time
    times.idle += ticks - used;
    times.user += used - used / 2;
    system.times_sequence.push_back(times);
    RuntimeObservations observations(system_observation_providers(processes, windows));
    PassEnvironment env{context, clock};
    env.system = &system;
    PassCall call{env, controls, log, settings, observations, nullptr, clock.now()};
    if (pass.gate(settings)) pass.run(call);
  }

  Settings full;
  RunnerControls controls;
  AdaptiveEngineFeaturePass pass;
  platform::SystemTimes times;
};

TEST_F(AdaptiveEnginePass, TheRestrainingFlagFollowsASampleAtMostASecondOld) {
  cycle(0ms, 0, full);  // the first sample only sets the baseline
  cycle(1000ms, 95, full);
  EXPECT_TRUE(controls.adaptive_engine_restraining);
  EXPECT_EQ(controls.priority_efficiency.priority_claims[ControlOwner::AdaptiveEngine].size(), 1u);
  EXPECT_EQ(control.attributes(kTool).priority_class, kBelowClass);

  // 300 ms later the stored sample stands: an idle moment in between is not seen.
  const std::size_t queued = system.times_sequence.size();
  cycle(300ms, 0, full);
  EXPECT_EQ(system.times_sequence.size(), queued + 1);  // not taken
  EXPECT_TRUE(controls.adaptive_engine_restraining);
  system.times_sequence.clear();
  cycle(700ms, 0, full);
  EXPECT_FALSE(controls.adaptive_engine_restraining);
  EXPECT_EQ(control.attributes(kTool).priority_class, kNormalClass);
}

TEST_F(AdaptiveEnginePass, SwitchingTheEngineOffReleasesWhileOtherFeaturesKeepTheRunner) {
  cycle(0ms, 0, full);
  cycle(1000ms, 95, full);
  ASSERT_EQ(control.attributes(kTool).priority_class, kBelowClass);

  struct Case {
    std::string name;
    std::function<void(Settings&)> off;
  };
  for (const Case& c :
       std::vector<Case>{{"engine", [](Settings& s) { s.adaptive_engine.enabled = false; }},
                         {"restraint", [](Settings& s) {
                            s.adaptive_engine_process.cpu_pressure_restraint_enabled = false;
                          }}}) {
    SCOPED_TRACE(c.name);
    cycle(1000ms, 95, full);
    ASSERT_EQ(control.attributes(kTool).priority_class, kBelowClass);
    Settings off = full;
    c.off(off);
    EXPECT_TRUE(pass.gate(off));  // it still holds claims
    cycle(1000ms, 95, off);
    EXPECT_EQ(control.attributes(kTool).priority_class, kNormalClass);
    EXPECT_FALSE(controls.adaptive_engine_restraining);
    EXPECT_FALSE(pass.gate(off));
  }
}

}  // namespace
}  // namespace quellmark
