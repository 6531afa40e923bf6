#include "runtime/adaptive_engine_pass.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "adaptive/adaptive_engine_fixture.h"
#include "runtime/runtime_shared.h"

namespace quellmark {
namespace {

using namespace std::chrono_literals;
using testing::kBelowClass;
using testing::kGamePid;
using testing::kNormalClass;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr std::uint32_t kTool = 5000;

class NoWaits final : public platform::WakeWords {
 public:
  void wait(const std::atomic<std::uint32_t>&, std::uint32_t,
            std::optional<std::chrono::milliseconds>) override {}
  void wake_one(const std::atomic<std::uint32_t>&) override {}
  void wake_all(const std::atomic<std::uint32_t>&) override {}
};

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
    PassCall call{env, controls, log, settings, observations, publisher, clock.now()};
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
  PassPublisher* publisher = nullptr;
};

// The pass publishing into the runtime's shared record.
class PublishingAdaptiveEnginePass : public AdaptiveEnginePass {
 public:
  PublishingAdaptiveEnginePass() { publisher = &shared; }

  AdaptiveEngineStatus published() {
    std::lock_guard lock(shared.mutex);
    return shared.state.status->adaptive_engine;
  }
  std::uint64_t generation() {
    std::lock_guard lock(shared.mutex);
    return shared.state.status_generation;
  }
  std::vector<std::string> reported() {
    std::lock_guard lock(shared.mutex);
    return shared.state.suppressed
        .executables[static_cast<std::size_t>(ReportedExecutableList::AdaptiveEngine)];
  }

  NoWaits words;
  RuntimeShared shared{RuntimeSharedStart{nullptr, 1, 1}, words, clock};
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

TEST_F(PublishingAdaptiveEnginePass, TheOutcomeIsPublishedWhenItChangesAndOnlyThen) {
  cycle(95.f, full);
  const AdaptiveEngineStatus active = published();
  EXPECT_EQ(active.message, "Adaptive Engine active.");
  EXPECT_EQ(active.restraint, 1);
  EXPECT_THAT(active.name_set, ElementsAre("tool.exe"));
  EXPECT_EQ(active.adjusted, 1u);
  EXPECT_EQ(active.scanned, processes.walk_processes().entries.size());
  EXPECT_EQ(active.error, std::nullopt);

  // The same restraint again: the published record is left as it is.
  const std::uint64_t steady = generation();
  cycle(95.f, full);
  cycle(95.f, full);
  EXPECT_EQ(generation(), steady);

  cycle(std::nullopt, full);
  cycle(std::nullopt, full);
  const AdaptiveEngineStatus calm = published();
  EXPECT_GT(generation(), steady);
  EXPECT_EQ(calm.restraint, 0);
  EXPECT_THAT(calm.name_set, IsEmpty());
  EXPECT_EQ(calm.adjusted, 0u);

  Settings off = full;
  off.adaptive_engine.enabled = false;
  cycle(95.f, off);
  EXPECT_EQ(published().message, "Automation disabled.");
}

TEST_F(PublishingAdaptiveEnginePass, AnExecutableThatKeepsFailingReachesTheEnginesList) {
  control.refusals[{"SetPriorityClass", kTool}] = 31;
  for (int i = 0; i < 3; ++i)
    cycle(95.f, full);
  const std::optional<std::string> error = published().error;
  ASSERT_TRUE(error);
  EXPECT_THAT(*error, ::testing::HasSubstr("tool.exe"));
  EXPECT_THAT(reported(), IsEmpty());

  // The fourth attempt is not made: the executable is reported instead, once.
  cycle(95.f, full);
  EXPECT_THAT(published().name_list, ElementsAre("C:\\Apps\\tool.exe"));
  EXPECT_THAT(reported(), ElementsAre("C:\\Apps\\tool.exe"));
  cycle(95.f, full);
  EXPECT_THAT(published().name_list, IsEmpty());
  EXPECT_EQ(published().error, std::nullopt);
}

TEST_F(AdaptiveEnginePass, InputsChangeWithTheRestrainingFlagAndTheForegroundGroup) {
  struct Step {
    std::string name;
    std::function<void()> before;
    std::optional<float> load;
    bool changed;
  };
  const std::vector<Step> steps = {
      {"restraint starts", [] {}, 95.f, true},
      {"the same again", [] {}, 95.f, false},
      {"the game starts a helper",
       [this] { processes.add(4400, "helper.exe", "C:\\Games\\helper.exe").parent_pid = kGamePid; },
       95.f, true},
      {"the helper ends", [this] { processes.exit(4400); }, 95.f, true},
      {"no change", [] {}, 95.f, false},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    step.before();
    controls.adaptive_inputs_changed = false;
    cycle(step.load, full);
    EXPECT_EQ(controls.adaptive_inputs_changed, step.changed);
  }
  EXPECT_THAT(controls.adaptive_foreground_group,
              ElementsAre(std::pair<std::uint32_t, std::uint64_t>(
                  kGamePid, processes.find(kGamePid)->creation_time)));
}

TEST_F(AdaptiveEnginePass, WithoutARestraintFeatureTheForegroundGroupStaysEmptyAndUnchanged) {
  Settings none = full;
  none.adaptive_engine_process.cpu_pressure_restraint_enabled = false;
  RuntimeObservations observations(system_observation_providers(processes, windows));
  PassEnvironment env{context, clock};
  env.system = &system;
  PassCall call{env, controls, log, none, observations, nullptr, clock.now()};
  pass.run(call);  // as a forced cycle would
  EXPECT_THAT(controls.adaptive_foreground_group, IsEmpty());
  EXPECT_FALSE(controls.adaptive_inputs_changed);
}

// The memory step keeps failure streaks of its own targets only; the restraint's streaks of the
// other processes still reach the threshold.
TEST_F(AdaptiveEnginePass, ARestrainedProcessOutsideTheMemoryTargetsIsStillSuppressed) {
  full.adaptive_engine_process.memory_priority_enabled = true;
  control.refusals[{"SetPriorityClass", kTool}] = 31;
  for (int i = 0; i < 5; ++i)
    cycle(95.f, full);
  EXPECT_THAT(new_entries(),
              Contains("Skip 5000 tool.exe: Stopped retrying Adaptive Engine after 3 failed "
                       "attempts."));
  const int calls = control.calls["SetPriorityClass"];
  cycle(95.f, full);
  EXPECT_EQ(control.calls["SetPriorityClass"], calls);
}

}  // namespace
}  // namespace quellmark
