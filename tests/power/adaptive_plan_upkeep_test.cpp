#include "power/adaptive_plan_upkeep.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "power/fake_plan_control.h"
#include "runtime/runtime_fixture.h"
#include "support/fake_machine_marks.h"
#include "support/fake_power_api.h"
#include "support/fake_system.h"

namespace quellmark {
namespace {

using namespace std::chrono_literals;
using B = BoostMode;
using K = AdaptiveProfileKind;

const std::string kBalanced = "381b4222-f694-41f0-9685-ff5bb260df2e";
const std::string kHigh = "8c5e7fda-e8bf-4a96-9a85-a6e23a8c635c";
const std::string kCopy = "ada00001-f694-41f0-9685-ff5bb260df2e";
const std::string kSecondCopy = "ada00002-f694-41f0-9685-ff5bb260df2e";

const ProcessorPowerPair kFocusValues{{100, 35, 100, 100, B::Aggressive},
                                      {60, 20, 100, 80, B::EfficientAggressive}};
const ProcessorPowerPair kResponsiveValues{{25, 10, 85, 45, B::EfficientEnabled},
                                           {10, 5, 70, 30, B::EfficientEnabled}};
const ProcessorPowerPair kIdleValues{{0, 5, 45, 0, B::Disabled}, {0, 5, 45, 0, B::Disabled}};

TEST(AdaptiveProfileChoice, FirstRuleThatMatchesWins) {
  struct Case {
    const char* name;
    ProfileSignals signals;
    std::optional<K> expected;
  };
  const auto with = [](auto change) {
    ProfileSignals s;
    change(s);
    return s;
  };
  const Case cases[] = {
      {"a foreground change, whatever the load", with([](auto& s) { s.foreground_changed = true; }),
       K::FocusAndLaunch},
      {"the focus flag", with([](auto& s) { s.focus = true; }), K::FocusAndLaunch},
      {"a busy focused app", with([](auto& s) { s.focused_load = 25; }), K::FocusAndLaunch},
      {"a focused app while restraining", with([](auto& s) {
         s.focused_load = 0.5f;
         s.restraining = true;
       }),
       K::BackgroundPressure},
      {"restraining without a focused load", with([](auto& s) { s.restraining = true; }),
       std::nullopt},
      {"system at 85", with([](auto& s) { s.total_cpu = 85; }), K::FocusAndLaunch},
      {"a performance core at 85", with([](auto& s) { s.performance_core = 85; }),
       K::FocusAndLaunch},
      {"another core at 85", with([](auto& s) { s.other_core = 86; }), K::FocusAndLaunch},
      {"an efficiency core at 90 alone", with([](auto& s) { s.efficiency_core = 90; }),
       K::BackgroundPressure},
      {"system at 55", with([](auto& s) { s.total_cpu = 55; }), K::BackgroundPressure},
      {"focused app at 8", with([](auto& s) { s.focused_load = 8; }), K::BackgroundPressure},
      {"system at 30", with([](auto& s) { s.total_cpu = 30; }), K::Responsive},
      {"an efficiency core at 55", with([](auto& s) { s.efficiency_core = 55; }), K::Responsive},
      {"focused app at 2", with([](auto& s) { s.focused_load = 2; }), K::Responsive},
      {"system at 19.9", with([](auto& s) { s.total_cpu = 19.9f; }), std::nullopt},
      {"nothing measured", ProfileSignals{}, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(profile_from_load(c.signals), c.expected) << c.name;
}

class PlanUpkeep : public ::testing::Test {
 protected:
  PlanUpkeep() {
    power_.schemes = {{*parse_power_plan_guid(kBalanced), "Balanced", "", {}},
                      {*parse_power_plan_guid(kHigh), "High performance", "", {}}};
    power_.active = power_.schemes[0].guid;
    settings_.general.enabled = true;
    settings_.adaptive_engine.enabled = true;
    settings_.adaptive_engine.processor_power_policy_enabled = true;
  }

  // One upkeep at the clock's time; `busy` is the system load since the previous CPU sample.
  std::optional<std::string> run(double busy = 0, std::optional<std::uint32_t> foreground = 10,
                                 AdaptiveEngineSignals signals = {}) {
    if (!sampler_.next_cpu_sample || clock_.now() >= *sampler_.next_cpu_sample) {
      cpu_.kernel += 1000;
      cpu_.idle += static_cast<std::uint64_t>(std::llround(1000 * (1 - busy / 100)));
      machine_.system.times_sequence.push_back(cpu_);
    }
    return maintain_managed_adaptive_plan(upkeep_, settings_, foreground, signals, services_);
  }

  ProcessorPowerPair copy_values(const std::string& plan = kCopy) {
    auto read = read_processor_power_values(power_, plan);
    EXPECT_TRUE(read);
    return read ? *read : ProcessorPowerPair{};
  }
  bool exists(const std::string& plan) { return power_.find(*parse_power_plan_guid(plan)); }
  bool active(const std::string& plan) {
    return power_.active && format_power_plan_guid(*power_.active) == plan;
  }
  bool marked(const std::string& plan) { return marks_.holds_here(managed_plan_mark_name(plan)); }
  K profile() { return control_.plan ? control_.plan->profile : K::Idle; }

  testing::FakePowerApi power_;
  testing::FakeMachineMarks marks_;
  testing::FakeSystem machine_;
  testing::TestClock clock_;
  testing::FakePlanControl control_{power_};
  LoadServices load_{clock_, machine_.system, machine_.counters, machine_.processes};
  AdaptiveLoadSampler sampler_;
  AdaptivePlanServices services_{load_, sampler_, power_, marks_, control_};
  AdaptivePlanUpkeep upkeep_;
  Settings settings_ = default_settings();
  platform::SystemTimes cpu_;
};

TEST_F(PlanUpkeep, TheFirstRunCopiesNamesMarksTunesAndActivatesThePlan) {
  EXPECT_EQ(run(), std::nullopt);
  ASSERT_TRUE(control_.plan);
  EXPECT_EQ(control_.plan->restore_plan_guid, kBalanced);
  EXPECT_EQ(control_.plan->plan_guid, kCopy);
  EXPECT_TRUE(control_.plan->engaged);
  EXPECT_EQ(control_.plan->profile, K::FocusAndLaunch) << "a new foreground app";
  EXPECT_EQ(control_.plan->written_values, kFocusValues);
  EXPECT_FALSE(control_.deadline);
  EXPECT_TRUE(active(kCopy));
  EXPECT_TRUE(marked(kCopy));
  EXPECT_EQ(copy_values(), kFocusValues);
  const testing::FakePowerScheme* copy = power_.find(*parse_power_plan_guid(kCopy));
  EXPECT_EQ(copy->name, "Quellmark Adaptive");
  EXPECT_EQ(copy->description, "Quellmark managed adaptive plan; restore=" + kBalanced);
  EXPECT_EQ(power_.calls.front(), "duplicate 381b4222");
  EXPECT_EQ(power_.calls.back(), "set_active ada00001");
  const auto& balanced = power_.schemes[0];
  EXPECT_TRUE(balanced.values.empty() && balanced.name == "Balanced") << "the user's plan is untouched";
}

TEST_F(PlanUpkeep, ALowerProfileWaitsFiveSecondsAndAHigherOneComesAtOnce) {
  ASSERT_EQ(run(), std::nullopt);
  const std::size_t written = power_.calls.size();
  clock_.advance(1s);
  EXPECT_EQ(run(30), std::nullopt);
  EXPECT_EQ(profile(), K::FocusAndLaunch) << "Responsive asked for, not yet taken";
  const Instant asked = clock_.now();
  clock_.advance(4900ms);
  EXPECT_EQ(run(30), std::nullopt);
  EXPECT_EQ(profile(), K::FocusAndLaunch);
  EXPECT_EQ(power_.calls.size(), written) << "nothing written while holding";
  clock_.advance(100ms);
  ASSERT_EQ(clock_.now() - asked, 5s);
  EXPECT_EQ(run(30), std::nullopt);
  EXPECT_EQ(profile(), K::Responsive);
  EXPECT_EQ(copy_values(), kResponsiveValues);

  // Down to Idle is asked for, then the load comes back within the hold: no downgrade.
  clock_.advance(1s);
  EXPECT_EQ(run(10), std::nullopt);
  clock_.advance(3s);
  EXPECT_EQ(run(30), std::nullopt);
  EXPECT_FALSE(control_.plan->lower_profile_since);
  clock_.advance(3s);
  EXPECT_EQ(run(10), std::nullopt);
  EXPECT_EQ(profile(), K::Responsive) << "the hold starts over";
  clock_.advance(5s);
  EXPECT_EQ(run(10), std::nullopt);
  EXPECT_EQ(profile(), K::Idle);
  EXPECT_EQ(copy_values(), kIdleValues);

  // A rise takes effect in the same run.
  clock_.advance(1s);
  EXPECT_EQ(run(60), std::nullopt);
  EXPECT_EQ(profile(), K::BackgroundPressure);
}

TEST_F(PlanUpkeep, ValuesAreWrittenOnlyWhenTheyChange) {
  ASSERT_EQ(run(), std::nullopt);
  const std::size_t calls = power_.calls.size();
  for (int i = 0; i < 10; ++i) {
    clock_.advance(500ms);
    EXPECT_EQ(run(90), std::nullopt);
  }
  EXPECT_EQ(power_.calls.size(), calls) << "steady state writes nothing";
  settings_.adaptive_engine.base_processor_policy.performance_min = 50;
  clock_.advance(500ms);
  EXPECT_EQ(run(90), std::nullopt);
  // Ten values, then the refresh of the active plan.
  EXPECT_EQ(power_.calls.size(), calls + 11);
  EXPECT_EQ(copy_values().battery.performance_min, 50u);
}

TEST_F(PlanUpkeep, AFailedWriteIsTriedAgainNextRun) {
  ASSERT_EQ(run(), std::nullopt);
  power_.value_write_codes[{true, 0x0cc5b647}] = 5;
  clock_.advance(5s);
  EXPECT_EQ(run(10, 10), std::nullopt) << "asks for Idle, holds";
  clock_.advance(5s);
  EXPECT_EQ(run(10, 10),
            "Failed to write A/C core parking minimum: PowerWriteACValueIndex("
            "0cc5b647-c1df-4637-891a-dec35c318583) failed with error code 5.");
  EXPECT_EQ(profile(), K::FocusAndLaunch);
  EXPECT_FALSE(control_.plan->written_values);
  power_.value_write_codes.clear();
  clock_.advance(500ms);
  EXPECT_EQ(run(10, 10), std::nullopt);
  EXPECT_EQ(profile(), K::Idle);
  EXPECT_EQ(copy_values(), kIdleValues);
}

TEST_F(PlanUpkeep, AFailedSetupWhoseCleanupSucceedsStartsOverNextRun) {
  power_.name_write_code = 5;
  EXPECT_EQ(run(), "PowerWriteFriendlyName failed with error code 5.");
  EXPECT_FALSE(control_.plan);
  EXPECT_FALSE(control_.deadline);
  EXPECT_FALSE(exists(kCopy));
  EXPECT_TRUE(active(kBalanced));
  EXPECT_FALSE(marked(kCopy)) << "the mark goes with the copy";

  power_.name_write_code = 0;
  clock_.advance(500ms);
  EXPECT_EQ(run(), std::nullopt);
  ASSERT_TRUE(control_.plan);
  EXPECT_EQ(control_.plan->plan_guid, kSecondCopy);
  EXPECT_TRUE(active(kSecondCopy));
}

TEST_F(PlanUpkeep, ASetupWhoseCleanupFailsIsPendingForFifteenSeconds) {
  power_.name_write_code = 5;
  power_.delete_code = 5;
  EXPECT_EQ(run(), "PowerWriteFriendlyName failed with error code 5. Adaptive plan cleanup also "
                   "failed: PowerDeleteScheme failed with error code 5.");
  ASSERT_TRUE(control_.plan);
  EXPECT_FALSE(control_.plan->engaged);
  EXPECT_TRUE(marked(kCopy)) << "the copy still exists, and is still ours";
  power_.name_write_code = 0;

  const std::size_t calls = power_.calls.size();
  for (int i = 0; i < 29; ++i) {
    clock_.advance(500ms);
    EXPECT_EQ(run(), "Adaptive plan setup cleanup is pending.") << i;
  }
  EXPECT_EQ(power_.calls.size(), calls) << "no plan is touched while pending";

  clock_.advance(500ms);
  EXPECT_EQ(run(), "PowerDeleteScheme failed with error code 5.") << "retried after 15 s";
  clock_.advance(14s);
  EXPECT_EQ(run(), "Adaptive plan setup cleanup is pending.");

  power_.delete_code = 0;
  clock_.advance(1s);
  EXPECT_EQ(run(), std::nullopt) << "deleted, and a new copy in the same run";
  EXPECT_FALSE(exists(kCopy));
  EXPECT_FALSE(marked(kCopy));
  ASSERT_TRUE(control_.plan);
  EXPECT_EQ(control_.plan->plan_guid, kSecondCopy);
  EXPECT_TRUE(control_.plan->engaged);
  EXPECT_TRUE(marked(kSecondCopy));
}

TEST_F(PlanUpkeep, SwitchingThePolicyOffBringsTheUsersPlanBack) {
  ASSERT_EQ(run(), std::nullopt);
  settings_.adaptive_engine.processor_power_policy_enabled = false;
  clock_.advance(500ms);
  EXPECT_EQ(run(), std::nullopt);
  EXPECT_TRUE(active(kBalanced));
  EXPECT_FALSE(exists(kCopy));
  EXPECT_FALSE(control_.plan);
  EXPECT_FALSE(marked(kCopy));
  EXPECT_FALSE(upkeep_.last_foreground);

  const std::size_t calls = power_.calls.size();
  clock_.advance(500ms);
  EXPECT_EQ(run(), std::nullopt);
  EXPECT_EQ(power_.calls.size(), calls) << "nothing left to give back";
}

TEST_F(PlanUpkeep, ThePlanSomeoneElseActivatesIsCopiedAfresh) {
  ASSERT_EQ(run(), std::nullopt);
  power_.active = power_.schemes[1].guid;  // the user picks High performance
  clock_.advance(10s);
  EXPECT_EQ(run(), std::nullopt);
  EXPECT_FALSE(exists(kCopy)) << "the old copy is deleted";
  EXPECT_FALSE(marked(kCopy));
  ASSERT_TRUE(control_.plan);
  EXPECT_EQ(control_.plan->restore_plan_guid, kHigh);
  EXPECT_TRUE(control_.plan->engaged);
  EXPECT_TRUE(active(control_.plan->plan_guid));
  const auto deleted = std::find(power_.calls.begin(), power_.calls.end(), "delete ada00001");
  ASSERT_NE(deleted, power_.calls.end());
  EXPECT_EQ(*std::next(deleted), "duplicate 8c5e7fda") << "the user's new plan is copied";
}

TEST_F(PlanUpkeep, ACopyThatCannotBeMarkedIsGivenUp) {
  marks_.hold_failures = {managed_plan_mark_name(kCopy)};
  EXPECT_EQ(run(), "Failed to mark the Adaptive plan as in use: The mark is taken.");
  EXPECT_FALSE(exists(kCopy));
  EXPECT_FALSE(control_.plan);
  EXPECT_TRUE(active(kBalanced));
  for (const std::string& call : power_.calls)
    EXPECT_NE(call.rfind("name ", 0), 0u) << "never named, so no recovery could take it: " << call;
}

TEST_F(PlanUpkeep, AnUnknownForegroundIsNoLaunch) {
  ASSERT_EQ(run(0, std::nullopt), std::nullopt);
  EXPECT_EQ(profile(), K::Idle);
  clock_.advance(1s);
  ASSERT_EQ(run(0, std::nullopt), std::nullopt);
  EXPECT_EQ(profile(), K::Idle) << "a foreground that stays unknown is not a change";
  clock_.advance(1s);
  ASSERT_EQ(run(0, 42), std::nullopt);
  EXPECT_EQ(profile(), K::FocusAndLaunch);
}

TEST_F(PlanUpkeep, TheIoRateNeedsTwoSnapshotsOfRunsThatAllReachedIt) {
  auto& process = machine_.processes.add(300, "copy.exe");
  process.creation_time = 7;
  std::uint64_t bytes = 0;
  const auto transfer = [&](std::uint64_t more) {
    bytes += more;
    process.io_counts = platform::IoTransferCounts{bytes, 0};
  };
  ASSERT_EQ(run(0, 10), std::nullopt);  // the load decides: Focus and Launch
  clock_.advance(6s);
  transfer(64 << 20);
  ASSERT_EQ(run(0, 10), std::nullopt);
  clock_.advance(6s);
  transfer(64 << 20);
  ASSERT_EQ(run(0, 10), std::nullopt);
  EXPECT_EQ(profile(), K::Responsive) << "64 MiB over 6 s";
  clock_.advance(1s);
  transfer(1 << 20);
  ASSERT_EQ(run(30, 10), std::nullopt);  // decided by the load: the I/O sampler starts over
  clock_.advance(1s);
  transfer(64 << 20);
  ASSERT_EQ(run(0, 10), std::nullopt);
  EXPECT_FALSE(sampler_.io.rates.total) << "the first snapshot after another rule decided";
}

}  // namespace
}  // namespace quellmark
