#include "control/power_throttling_control.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "control/control_fixture.h"
#include "control/efficiency_mode.h"

namespace quellmark {
namespace {

using testing::ControlFixture;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using O = ControlOwner;
using S = PowerThrottlingState;

constexpr std::uint32_t kNormal = 0x20, kIdle = 0x40;
const auto kStart = ControlClock::time_point{} + std::chrono::hours(1);

std::uint32_t pack(const S& state) { return *pack_power_throttling(state); }

class PowerThrottlingControl : public ::testing::Test, public ControlFixture {
 protected:
  PowerThrottlingControl() { add_game(); }

  ControlResult<ApplyOutcome> submit(O owner, bool ignore_timer = false) {
    return submit_automatic_power_throttling_claim(
        context, state, {target_of(4312), static_cast<std::uint8_t>(ignore_timer), owner}, true);
  }
  S throttling() {
    const auto& value = control.attributes(4312).power_throttling;
    return {value.version, value.control_mask, value.state_mask};
  }
  void set_throttling(const S& s) {
    control.attributes(4312).power_throttling = {s.version, s.control_mask, s.state_mask};
  }
  const AppliedValueRecord* record(const AppliedRecords& records) {
    for (const auto& [key, value] : records) {
      if (key.process_id == 4312) return &value;
    }
    return nullptr;
  }
  const AppliedValueRecord* throttling_record() { return record(state.power_throttling_records); }
  const AppliedValueRecord* class_record() { return record(state.priority_class.records); }
  ControlResult<ApplyOutcome> efficiency_mode(O owner, std::uint32_t wanted_class = kIdle,
                                              bool ignore_timer = false) {
    auto opened =
        open_process_for_control(context, target_of(4312), true, AccessProfile::PropertyWrite);
    EXPECT_TRUE(opened);
    if (!opened) return err(opened.error());
    const S current = throttling();
    const S wanted = wanted_power_throttling(current, ignore_timer);
    const std::uint32_t current_class = control.attributes(4312).priority_class;
    return apply_efficiency_mode(context, state, std::move(*opened), current_class, current,
                                 wanted_class, wanted, owner);
  }

  // Both properties' values in place are still journaled, in the program's mirror and with the
  // watchdog, so a crash now would put the process's own class and state back.
  void expect_journaled_back_to(std::uint32_t original_class, const S& original_throttling) {
    if (control.attributes(4312).priority_class != original_class) {
      EXPECT_TRUE(mirror_holds(process_key(4312, "priority_class")));
    }
    if (throttling() != original_throttling) {
      EXPECT_TRUE(mirror_holds(process_key(4312, "power_throttling")));
    }
    const auto& restored = crash_restore().processes[4312];
    EXPECT_EQ(restored.priority_class, original_class);
    EXPECT_EQ(
        restored.power_throttling,
        (platform::ThrottlingValues{original_throttling.version, original_throttling.control_mask,
                                    original_throttling.state_mask}));
  }

  PriorityEfficiencyState state;
};

TEST(PowerThrottlingState, WantedStateFollowsTheProcessOwnSetting) {
  struct Case {
    S base;
    bool ignore_timer;
    S wanted;
  };
  const Case cases[] = {
      {{1, 0, 0}, false, {1, 5, 1}}, {{1, 0, 0}, true, {1, 5, 5}},  {{1, 4, 4}, false, {1, 5, 5}},
      {{1, 4, 0}, false, {1, 5, 1}}, {{1, 5, 5}, false, {1, 5, 5}}, {{1, 2, 2}, false, {1, 7, 3}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(wanted_power_throttling(c.base, c.ignore_timer), c.wanted)
        << fmt_power_throttling_state(c.base) << " ignore " << c.ignore_timer;
  }
  EXPECT_EQ(fmt_power_throttling_state({1, 5, 5}),
            "PowerThrottlingState { version: 1, control_mask: 5, state_mask: 5 }");
  EXPECT_EQ(unpack_power_throttling(pack({1, 7, 3})), (S{1, 7, 3}));
  EXPECT_FALSE(pack_power_throttling({1, 0x100, 0}));
}

TEST(PowerThrottlingState, WindowsFailuresMapToTheirKinds) {
  struct Case {
    std::uint32_t code;
    ControlError error;
  };
  const Case cases[] = {
      {5, ControlError::access_denied("Access denied.")},
      {50, ControlError::unavailable(
               "Windows process power throttling is unavailable for this process.")},
      {87, ControlError::unavailable(
               "Windows process power throttling is unavailable for this process.")},
      {1, ControlError::failed("SetProcessInformation failed with error 1.")},
  };
  for (const Case& c : cases) {
    // As the seam reports a failed query or change of the information class.
    const platform::OsError error{platform::information_class_error_kind(c.code), c.code, "text"};
    EXPECT_EQ(power_throttling_error(error, "SetProcessInformation"), c.error) << c.code;
  }
}

TEST_F(PowerThrottlingControl, ReadFailureWritesAndJournalsNothing) {
  control.failures["GetProcessInformation"] = {1};
  auto applied = submit(O::AdaptiveEngine);
  ASSERT_FALSE(applied);
  EXPECT_EQ(applied.error(), ControlError::failed("GetProcessInformation failed with error 1."));
  EXPECT_TRUE(journal().empty());
  EXPECT_TRUE(state.power_throttling_claims.empty());
}

TEST_F(PowerThrottlingControl, RefusedWriteIsCancelledAndLeavesNoRecord) {
  control.failures["SetProcessInformation"] = {1};
  auto applied = submit(O::AdaptiveEngine);
  ASSERT_FALSE(applied);
  EXPECT_EQ(applied.error(), ControlError::failed("SetProcessInformation failed with error 1."));
  EXPECT_THAT(journal(), ElementsAre("begin", "cancel"));
  EXPECT_FALSE(throttling_record());
  EXPECT_EQ(throttling(), (S{1, 0, 0}));
}

TEST_F(PowerThrottlingControl, AppliesOnceAndReleaseRestoresTheOriginal) {
  ASSERT_EQ(*submit(O::AdaptiveEngine), ApplyOutcome::Applied);
  EXPECT_EQ(throttling(), (S{1, 5, 1}));
  ASSERT_TRUE(throttling_record());
  EXPECT_EQ(*throttling_record(),
            (AppliedValueRecord{1, pack({1, 0, 0}), pack({1, 5, 1}), O::AdaptiveEngine}));
  EXPECT_THAT(journal(), ElementsAre("begin", "commit"));

  const int writes = control.writes;
  EXPECT_EQ(*submit(O::AdaptiveEngine), ApplyOutcome::AlreadySet);
  EXPECT_EQ(control.writes, writes);
  EXPECT_THAT(journal(), ElementsAre("begin", "commit"));

  ClaimReleaseReport report =
      release_adaptive_engine_power_throttling_claims(context, state, kStart);
  EXPECT_TRUE(report.failures.empty());
  EXPECT_EQ(report.released, 1u);
  EXPECT_EQ(throttling(), (S{1, 0, 0}));
  EXPECT_FALSE(throttling_record());
  EXPECT_TRUE(state.power_throttling_claims.empty());
}

TEST_F(PowerThrottlingControl, BackgroundEfficiencyGovernsAndOtherOwnersNeverApply) {
  ASSERT_EQ(*submit(O::AdaptiveEngine), ApplyOutcome::Applied);
  ASSERT_EQ(*submit(O::BackgroundEfficiency, true), ApplyOutcome::Applied);
  EXPECT_EQ(throttling(), (S{1, 5, 5}));
  EXPECT_EQ(throttling_record()->owner, O::BackgroundEfficiency);
  // The record keeps the state before the first change.
  EXPECT_EQ(throttling_record()->original, pack({1, 0, 0}));
  EXPECT_EQ(*submit(O::AdaptiveEngine), ApplyOutcome::Superseded);
  EXPECT_EQ(count_background_ignore_timer_claims(state.power_throttling_claims), 1u);

  // Giving Background Efficiency's claim up hands the process back to the Adaptive Engine.
  ClaimReleaseReport report = release_background_efficiency_claims(context, state, kStart);
  EXPECT_TRUE(report.failures.empty());
  EXPECT_EQ(report.released, 1u);
  EXPECT_EQ(throttling(), (S{1, 5, 1}));
  EXPECT_EQ(throttling_record()->owner, O::AdaptiveEngine);
  EXPECT_EQ(count_background_ignore_timer_claims(state.power_throttling_claims), 0u);

  // An owner outside the order is stored but never applied.
  release_adaptive_engine_power_throttling_claims(context, state, kStart);
  const int writes = control.writes;
  auto other = submit(O::ProcessPriority);
  ASSERT_FALSE(other);
  EXPECT_EQ(other.error(),
            ControlError::failed("process power-throttling claim arbitration failed."));
  EXPECT_EQ(control.writes, writes);
  EXPECT_EQ(owner_claim_keys(state.power_throttling_claims, O::ProcessPriority).size(), 1u);
  EXPECT_FALSE(throttling_record());
}

TEST_F(PowerThrottlingControl, ReadBackThatDiffersIsCompensatedWithItsText) {
  control.stored_throttling = [](const platform::PowerThrottlingValue& old,
                                 const platform::PowerThrottlingValue&) { return old; };
  auto applied = submit(O::AdaptiveEngine);
  ASSERT_FALSE(applied);
  EXPECT_EQ(applied.error().text(),
            "Power Throttling verification returned PowerThrottlingState { version: 1, "
            "control_mask: 0, state_mask: 0 }, expected PowerThrottlingState { version: 1, "
            "control_mask: 5, state_mask: 1 }.");
  EXPECT_THAT(journal(), ElementsAre("begin", "cancel"));
  EXPECT_FALSE(throttling_record());
}

TEST_F(PowerThrottlingControl, FailedReleaseIsRetriedAfterTheDeadline) {
  ASSERT_EQ(*submit(O::AdaptiveEngine), ApplyOutcome::Applied);
  control.failures["SetProcessInformation"] = {5};
  ClaimReleaseReport report =
      release_adaptive_engine_power_throttling_claims(context, state, kStart);
  ASSERT_EQ(report.failures.size(), 1u);
  EXPECT_EQ(report.failures[0].label, "Power Throttling");
  EXPECT_EQ(report.failures[0].error, ControlError::access_denied());
  EXPECT_EQ(state.retry_deadline, kStart + std::chrono::seconds(1));
  EXPECT_EQ(state.power_throttling_retry.size(), 1u);

  EXPECT_TRUE(retry_priority_rearbitrations(context, state, kStart).failures.empty());
  EXPECT_EQ(throttling(), (S{1, 5, 1}));  // not yet due
  ClaimReleaseReport retried =
      retry_priority_rearbitrations(context, state, kStart + std::chrono::seconds(1));
  EXPECT_TRUE(retried.failures.empty());
  EXPECT_EQ(retried.released, 1u);
  EXPECT_EQ(throttling(), (S{1, 0, 0}));
  EXPECT_TRUE(state.power_throttling_retry.empty());
}

TEST_F(PowerThrottlingControl, EfficiencyModeWritesBothAndBackgroundReleaseCountsOnce) {
  const ProcessClaimKey key = process_claim_key(target_of(4312));
  set_owner_claim(state.priority_claims, O::BackgroundEfficiency, key,
                  PriorityClassRequest{target_of(4312), PriorityClassIndex::Idle, BoundMode::Exact,
                                       O::BackgroundEfficiency});
  set_owner_claim(state.power_throttling_claims, O::BackgroundEfficiency, key,
                  PowerThrottlingRequest{target_of(4312), 0, O::BackgroundEfficiency});
  ASSERT_EQ(*efficiency_mode(O::BackgroundEfficiency), ApplyOutcome::Applied);
  EXPECT_EQ(control.attributes(4312).priority_class, kIdle);
  EXPECT_EQ(throttling(), (S{1, 5, 1}));
  EXPECT_EQ(throttling_record()->sequence, 1u);
  EXPECT_EQ(class_record()->sequence, 2u);
  EXPECT_THAT(journal(), ElementsAre("begin", "commit", "begin", "commit"));
  EXPECT_EQ(owner_held_process_keys(state, O::BackgroundEfficiency).size(), 1u);
  EXPECT_THAT(owner_held_process_list(state, O::BackgroundEfficiency),
              ElementsAre("game.exe", "game.exe"));

  ClaimReleaseReport report = release_background_efficiency_claims(context, state, kStart);
  EXPECT_TRUE(report.failures.empty());
  EXPECT_EQ(report.released, 1u);
  EXPECT_EQ(control.attributes(4312).priority_class, kNormal);
  EXPECT_EQ(throttling(), (S{1, 0, 0}));
  EXPECT_FALSE(class_record());
  EXPECT_FALSE(throttling_record());
}

TEST_F(PowerThrottlingControl, EfficiencyModeAlreadyInPlaceTakesTheRecordsOver) {
  ASSERT_EQ(*efficiency_mode(O::ProcessList), ApplyOutcome::Applied);
  const int writes = control.writes;
  const auto words = journal().size();
  ASSERT_EQ(*efficiency_mode(O::BackgroundEfficiency), ApplyOutcome::AlreadySet);
  EXPECT_EQ(control.writes, writes);
  EXPECT_EQ(journal().size(), words);
  EXPECT_EQ(class_record()->owner, O::BackgroundEfficiency);
  EXPECT_EQ(throttling_record()->owner, O::BackgroundEfficiency);
}

TEST_F(PowerThrottlingControl, FailedClassStepRollsThrottlingBack) {
  control.stored = [](const std::string& call, std::uint32_t old, std::uint32_t wanted) {
    return call == "SetPriorityClass" && wanted == kIdle ? old : wanted;
  };
  auto applied = efficiency_mode(O::ProcessList);
  ASSERT_FALSE(applied);
  EXPECT_EQ(applied.error().text(), "Process Priority verification returned 32, expected 64.");
  EXPECT_EQ(throttling(), (S{1, 0, 0}));
  EXPECT_EQ(control.attributes(4312).priority_class, kNormal);
  EXPECT_FALSE(throttling_record());
  EXPECT_FALSE(class_record());
}

TEST_F(PowerThrottlingControl, FailedRollbackKeepsBothRecordsAndSaysSo) {
  // The class write and its compensation are refused; so are the throttling rollback and its own
  // compensation.
  control.failures["SetPriorityClass"] = {5, 5};
  control.failures["SetProcessInformation"] = {0, 31, 31};
  auto applied = efficiency_mode(O::ProcessList);
  ASSERT_FALSE(applied);
  EXPECT_THAT(applied.error().text(), HasSubstr("Compensation failed: "));
  EXPECT_THAT(applied.error().text(),
              HasSubstr(" Efficiency Mode rollback also failed: SetProcessInformation failed "
                        "with error 31."));
  ASSERT_TRUE(class_record());
  EXPECT_EQ(class_record()->written, kIdle);
  ASSERT_TRUE(throttling_record());
  EXPECT_EQ(throttling_record()->written, pack({1, 5, 1}));
}

TEST_F(PowerThrottlingControl, FailedRollbackLeavesTheThrottlingJournaled) {
  // As above: the throttling written first cannot be rolled back and stays in place.
  control.failures["SetPriorityClass"] = {5, 5};
  control.failures["SetProcessInformation"] = {0, 31, 31};
  ASSERT_FALSE(efficiency_mode(O::ProcessList));
  EXPECT_EQ(throttling(), (S{1, 5, 1}));
  ASSERT_TRUE(throttling_record());
  expect_journaled_back_to(kNormal, {1, 0, 0});
  EXPECT_EQ(model.pending_count(), 0u);
}

TEST_F(PowerThrottlingControl, SecondEfficiencyChangeWhoseCommitFailsKeepsTheFirst) {
  ASSERT_EQ(*efficiency_mode(O::ProcessList), ApplyOutcome::Applied);
  const AppliedValueRecord first = *class_record();
  refuse_next("commit");
  auto applied = efficiency_mode(O::ProcessList, 0x4000);
  ASSERT_FALSE(applied);
  EXPECT_EQ(applied.error().text(), "Crash recovery commit failed: disk full");
  EXPECT_EQ(control.attributes(4312).priority_class, kIdle);
  ASSERT_TRUE(class_record());
  EXPECT_EQ(*class_record(), first);
  expect_journaled_back_to(kNormal, {1, 0, 0});
  EXPECT_EQ(model.pending_count(), 0u);
}

TEST_F(PowerThrottlingControl, RestoreAllUndoesTheLatestChangeFirst) {
  ASSERT_EQ(*efficiency_mode(O::ProcessList), ApplyOutcome::Applied);
  // A later throttling change over the class change: it is undone first.
  set_throttling({1, 5, 1});
  std::vector<std::string> writes;
  control.before_call = [&](const std::string& call, std::uint32_t) {
    if (call.rfind("Set", 0) == 0) writes.push_back(call);
  };
  state.power_throttling_records.begin()->second.sequence = 6;
  state.priority_class.records.begin()->second.sequence = 5;
  EXPECT_EQ(restore_all_priority_efficiency(context, state), std::nullopt);
  EXPECT_THAT(writes, ElementsAre("SetProcessInformation", "SetPriorityClass"));
  EXPECT_EQ(throttling(), (S{1, 0, 0}));
  EXPECT_EQ(control.attributes(4312).priority_class, kNormal);
  EXPECT_TRUE(state.power_throttling_records.empty());
  EXPECT_FALSE(state.retry_deadline);
}

}  // namespace
}  // namespace quellmark
