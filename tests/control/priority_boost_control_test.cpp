/*
 * Drives the boost policy through apply, release and restore on process 4312, checking the
 * returned outcome, the live flag, the applied-value records and the recovery journal against each
 * other. The constructor adds the process, and one state object carries the records from call to
 * call. The flag means "boost disabled", so true and 1 stand for boost being off.
 */
#include "control/priority_boost_control.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "control/control_fixture.h"

namespace quellmark {
namespace {

using testing::ControlFixture;
using ::testing::ElementsAre;
using O = ControlOwner;

class PriorityBoostControl : public ::testing::Test, public ControlFixture {
 protected:
  PriorityBoostControl() { add_game(); }

  ControlResult<ApplyOutcome> apply(bool disable, O owner = O::DynamicPriorityBoost) {
    return apply_priority_boost_policy(context, state, {target_of(4312), disable, owner}, true);
  }
  bool disabled() { return control.attributes(4312).boost_disabled; }

  PriorityBoostState state;
};

TEST_F(PriorityBoostControl, DisablesOnceJournalsTheFlagAndRestores) {
  ASSERT_EQ(*apply(true), ApplyOutcome::Applied);
  EXPECT_TRUE(disabled());
  const auto commands = this->commands();
  ASSERT_EQ(commands.size(), 2u);
  const auto& begin = std::get<RecoveryCommand::Begin>(commands[0].value);
  const auto& entry = std::get<RecoveryEntry::Process>(begin.entry.value);
  EXPECT_EQ(entry.original, (ProcessValue{ProcessValue::DynamicPriorityBoost{false}}));
  EXPECT_EQ(entry.expected, (ProcessValue{ProcessValue::DynamicPriorityBoost{true}}));
  // Sequence 1, original 0, written 1: boost was on before the write and off after it.
  EXPECT_EQ(state.records.begin()->second, (AppliedValueRecord{1, 0, 1, O::DynamicPriorityBoost}));

  EXPECT_EQ(*apply(true), ApplyOutcome::AlreadySet);
  EXPECT_EQ(this->commands().size(), 2u);

  RestoreReport report = release_unwanted_priority_boost_targets(context, state, {});
  EXPECT_EQ(report.restored, 1u);
  EXPECT_FALSE(disabled());
  EXPECT_FALSE(restore_all_priority_boosts(context, state));
}

TEST_F(PriorityBoostControl, PolicyOwnersAndManualRecords) {
  EXPECT_EQ(apply(true, O::ProcessPriority).error().text(),
            "This owner cannot control Dynamic Priority Boost policy.");
  ASSERT_TRUE(apply_priority_boost(context, state, {target_of(4312), true, O::ProcessList}, true));
  // The empty wanted set releases the policy's own records only; this one belongs to ProcessList.
  EXPECT_EQ(release_unwanted_priority_boost_targets(context, state, {}).restored, 0u);
  EXPECT_TRUE(disabled());
  // An automatic confirmation takes the manual record over.
  EXPECT_EQ(*apply(true), ApplyOutcome::AlreadySet);
  EXPECT_EQ(state.records.begin()->second.owner, O::DynamicPriorityBoost);
}

TEST_F(PriorityBoostControl, WritingTheOriginalBackLeavesNothingToRestore) {
  ASSERT_TRUE(apply(true));
  ASSERT_EQ(*apply(false), ApplyOutcome::Applied);
  // Original and written are both 0 now. The record stays until the release, which drops it
  // without counting a restore.
  EXPECT_EQ(state.records.begin()->second.written, 0u);
  RestoreReport report = release_unwanted_priority_boost_targets(context, state, {});
  EXPECT_EQ(report.restored, 0u);
  EXPECT_TRUE(state.records.empty());
  EXPECT_EQ(journal().back(), "forget");
}

TEST_F(PriorityBoostControl, StubThatReadsTheSameNamesTheFlags) {
  // The hook decides what a write leaves stored. Returning the old value makes the call succeed
  // without effect, so only the read-back notices.
  control.stored = [](const std::string&, std::uint32_t old, std::uint32_t) { return old; };
  EXPECT_EQ(apply(true).error().text(),
            "Dynamic Priority Boost verification returned Enabled, expected Disabled.");
  EXPECT_TRUE(state.records.empty());
  // Nothing changed, so the begun entry is cancelled, not committed.
  EXPECT_THAT(journal(), ElementsAre("begin", "cancel"));
}

}  // namespace
}  // namespace quellmark
