#include "runtime/adaptive_engine_pass.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "adaptive/adaptive_engine_fixture.h"

namespace quellmark {
namespace {

using namespace std::chrono_literals;
using testing::kBelowClass;
using testing::kGamePid;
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

  // A cycle a second later whose system sample reads `load` (none: no sample can be taken).
  void cycle(std::optional<float> load, const Settings& settings) {
    clock.offset += 1s;
    RuntimeObservations observations(system_observation_providers(processes, windows));
    PassEnvironment env{context, clock};
    env.system = &system;
    PassCall call{env, controls, log, settings, observations, nullptr, clock.now()};
    if (load) {
      call.cpu_sample = [load] {
        CpuLoadSample sample;
        sample.usage_percent = load;
        return sample;
      };
    }
    if (pass.gate(settings)) pass.run(call);
  }

  Settings full;
  RunnerControls controls;
  AdaptiveEngineFeaturePass pass;
};

TEST_F(AdaptiveEnginePass, TheOutcomeReachesTheLaterPassesAndThePlan) {
  cycle(95.f, full);
  EXPECT_TRUE(controls.adaptive_engine_restraining);
  EXPECT_FALSE(controls.adaptive_engine_focus);
  EXPECT_EQ(control.attributes(kTool).priority_class, kBelowClass);
  cycle(95.f, full);
  EXPECT_EQ(controls.adaptive_focused_load_tenths, std::optional<std::uint16_t>(0));

  // No sample and an idle foreground: the pressure ends.
  cycle(std::nullopt, full);
  cycle(std::nullopt, full);
  EXPECT_FALSE(controls.adaptive_engine_restraining);
  EXPECT_EQ(control.attributes(kTool).priority_class, kNormalClass);

  // A launching foreground app is the plan's focus signal.
  started_ago(kGamePid, 0s);
  cycle(95.f, full);
  EXPECT_TRUE(controls.adaptive_engine_focus);
  EXPECT_FALSE(controls.adaptive_engine_restraining);
}

TEST_F(AdaptiveEnginePass, TheByRunningAppProcessIsLeftAlone) {
  controls.running_app_match = RunningAppMatch{"tool", "tool.exe", "", 0, kTool};
  cycle(95.f, full);
  EXPECT_TRUE(controls.adaptive_engine_restraining);
  EXPECT_EQ(control.attributes(kTool).priority_class, kNormalClass);
  controls.running_app_match.reset();
  cycle(95.f, full);
  EXPECT_EQ(control.attributes(kTool).priority_class, kBelowClass);
}

TEST_F(AdaptiveEnginePass, SwitchingTheEngineOffReleasesWhileOtherFeaturesKeepTheRunner) {
  struct Case {
    std::string name;
    std::function<void(Settings&)> off;
  };
  for (const Case& c : std::vector<Case>{
           {"engine", [](Settings& s) { s.adaptive_engine.enabled = false; }},
           {"restraint",
            [](Settings& s) { s.adaptive_engine_process.cpu_pressure_restraint_enabled = false; }},
       }) {
    SCOPED_TRACE(c.name);
    cycle(95.f, full);
    ASSERT_EQ(control.attributes(kTool).priority_class, kBelowClass);
    Settings off = full;
    c.off(off);
    EXPECT_TRUE(pass.gate(off));  // it still holds claims
    cycle(95.f, off);
    EXPECT_EQ(control.attributes(kTool).priority_class, kNormalClass);
    EXPECT_FALSE(controls.adaptive_engine_restraining);
    EXPECT_FALSE(pass.gate(off));
  }
}

}  // namespace
}  // namespace quellmark
