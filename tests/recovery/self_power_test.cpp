#include "recovery/self_power.h"

#include <gtest/gtest.h>

#include "support/fake_own_process_power.h"

namespace quellmark {
namespace {

using namespace std::chrono_literals;

constexpr std::uint32_t kNormal = 0x20, kAboveNormal = 0x8000, kIdle = 0x40;

struct SelfPowerFixture {
  testing::FakeOwnProcessPower power;
  SelfPowerState state;
  Instant now{};

  Result<void> apply(bool hidden, bool eco, bool force = false) {
    state.requested_hidden = hidden;
    state.requested_eco = eco;
    return apply_self_power(power, state, force, now);
  }
};

TEST(SelfPower, HidingAndShowingRestoresTheExactFormerStateAndForgetsIt) {
  SelfPowerFixture f;
  f.power.priority = kAboveNormal;
  f.power.throttling = {1, 4, 0};
  ASSERT_TRUE(f.apply(true, false));
  EXPECT_EQ(f.power.priority, kIdle);
  EXPECT_EQ(f.power.throttling, (platform::ThrottlingValues{1, 5, 1}));
  EXPECT_EQ(f.state.original_state, self_power_original::kSaved);

  ASSERT_TRUE(f.apply(false, false));
  EXPECT_EQ(f.power.priority, kAboveNormal);
  EXPECT_EQ(f.power.throttling, (platform::ThrottlingValues{1, 4, 0}));
  EXPECT_EQ(f.state.original_state, self_power_original::kNone);

  f.power.writes.clear();
  ASSERT_TRUE(f.apply(false, false));  // nothing saved, nothing to restore
  EXPECT_TRUE(f.power.writes.empty());
}

TEST(SelfPower, WithTheEngineOnShowingKeepsThrottlingButRestoresThePriority) {
  SelfPowerFixture f;
  ASSERT_TRUE(f.apply(true, true));
  EXPECT_EQ(f.power.priority, kIdle);
  ASSERT_TRUE(f.apply(false, true));
  EXPECT_EQ(f.power.priority, kNormal);
  EXPECT_EQ(f.power.throttling, (platform::ThrottlingValues{1, 1, 1}));
}

TEST(SelfPower, AFailedRequestWaitsFiveSecondsUnlessItChangesOrIsForced) {
  SelfPowerFixture f;
  f.power.priority_codes = {5};
  auto failed = f.apply(true, false);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failure_text(failed), "SetPriorityClass failed with error 5.");
  // The throttling written before the failure was put back.
  EXPECT_EQ(f.power.throttling, (platform::ThrottlingValues{1, 0, 0}));
  EXPECT_EQ(f.state.original_state, self_power_original::kSavedAndFailed);

  f.power.writes.clear();
  f.now += 4s;
  EXPECT_TRUE(f.apply(true, false));
  EXPECT_TRUE(f.power.writes.empty());

  EXPECT_TRUE(f.apply(true, true));  // a different request is tried at once
  EXPECT_FALSE(f.power.writes.empty());
  EXPECT_EQ(f.power.priority, kIdle);

  f.power.priority_codes = {5};
  ASSERT_FALSE(f.apply(false, false));
  f.power.writes.clear();
  EXPECT_TRUE(f.apply(false, false, /*force=*/true));
  EXPECT_FALSE(f.power.writes.empty());
  EXPECT_EQ(f.power.priority, kNormal);
}

TEST(SelfPower, AnOutsideChangeBecomesTheOriginalOnlyWhenNothingFailed) {
  SelfPowerFixture f;
  ASSERT_TRUE(f.apply(false, true));
  f.power.priority = kAboveNormal;  // someone else
  ASSERT_TRUE(f.apply(false, true));
  ASSERT_TRUE(f.apply(false, false));
  EXPECT_EQ(f.power.priority, kAboveNormal);

  SelfPowerFixture g;
  ASSERT_TRUE(g.apply(false, true));
  g.power.priority_codes = {5};
  ASSERT_FALSE(g.apply(true, false));
  g.power.priority = kAboveNormal;
  g.now += 10s;
  ASSERT_TRUE(g.apply(false, false));
  EXPECT_EQ(g.power.priority, kNormal);  // the true original, not the outside value
}

TEST(SelfPower, UnexpectedReadBackIsCompensatedAndBothProblemsAreNamed) {
  SelfPowerFixture f;
  f.power.priority_override = 0x4000;  // the system keeps another class
  auto failed = f.apply(true, false);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failure_text(failed),
            "Quellmark self-power verification returned an unexpected state.");
  EXPECT_EQ(f.power.writes, (std::vector<std::string>{"throttling 1/1", "priority 64",
                                                      "priority 32", "throttling 0/0"}));

  SelfPowerFixture g;
  g.power.priority_override = 0x4000;
  g.power.priority_codes = {0, 5};
  g.power.throttling_codes = {0, 87};
  failed = g.apply(true, false);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failure_text(failed),
            "Quellmark self-power verification returned an unexpected state. Compensation also "
            "failed: SetPriorityClass failed with error 5. SetProcessInformation "
            "ProcessPowerThrottling failed with error 87.");
}

TEST(SelfPower, ReadFailuresAndRollbackFailuresAreReported) {
  SelfPowerFixture f;
  f.power.read_throttling_code = 50;
  EXPECT_EQ(failure_text(f.apply(true, false)),
            "GetProcessInformation ProcessPowerThrottling failed with error 50.");
  EXPECT_EQ(f.state.original_state, self_power_original::kNone);

  SelfPowerFixture g;
  g.power.priority_codes = {5};
  g.power.throttling_codes = {0, 6};
  EXPECT_EQ(failure_text(g.apply(true, false)),
            "SetPriorityClass failed with error 5. Restoring self-power state also failed: "
            "SetProcessInformation ProcessPowerThrottling failed with error 6.");
}

TEST(SelfPower, AfterTheExitRestorationALateVisibilityChangeDoesNothing) {
  testing::FakeOwnProcessPower power;
  SelfPowerCell cell;
  SystemClock clock;
  std::vector<std::string> reported;
  const auto report = [&reported](const std::string& text) { reported.push_back(text); };
  self_power_visibility_callback(cell, power, true, clock, report);
  EXPECT_EQ(power.priority, kIdle);
  {
    std::lock_guard lock(cell.mutex);
    cell.state.requested_hidden = cell.state.requested_eco = false;
    ASSERT_TRUE(apply_self_power(power, cell.state, true, clock.now()));
    cell.closed = true;
  }
  power.writes.clear();
  self_power_visibility_callback(cell, power, true, clock, report);
  EXPECT_TRUE(power.writes.empty());
  EXPECT_EQ(power.priority, kNormal);
  EXPECT_TRUE(reported.empty());
}

}  // namespace
}  // namespace quellmark
