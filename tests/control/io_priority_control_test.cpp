#include "control/io_priority_control.h"

#include <algorithm>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "control/control_fixture.h"
#include "platform/native_priority.h"

namespace quellmark {
namespace {

using testing::ControlFixture;
using ::testing::ElementsAre;
using O = ControlOwner;

constexpr std::uint32_t kStatusAccessDenied = platform::kNtStatusAccessDenied;

const auto kStart = ControlClock::time_point{} + std::chrono::hours(1);

class IoPriorityControl : public ::testing::Test, public ControlFixture {
 protected:
  IoPriorityControl() { add_game(); }

  ControlResult<ApplyOutcome> apply(std::uint8_t level, O owner = O::IoPriority,
                                    BoundMode mode = BoundMode::Exact, std::uint32_t pid = 4312) {
    return apply_io_priority(context, state, {target_of(pid), mode, level, owner}, true);
  }
  std::uint32_t hint(std::uint32_t pid = 4312) { return control.attributes(pid).io_priority; }
  const AppliedValueRecord* record() {
    return state.records.empty() ? nullptr : &state.records.begin()->second;
  }
  // The hint in place is still journaled, in the program's mirror and with the watchdog, so a
  // crash now would put `original` back.
  void expect_journaled_back_to(std::uint32_t original) {
    EXPECT_TRUE(mirror_holds(process_key(4312, "io_priority")));
    EXPECT_EQ(crash_restore().processes[4312].io_priority, original);
  }

  IoPriorityState state;
};

TEST_F(IoPriorityControl, PolicyIsForItsOwnersOnly) {
  auto refused = apply_io_priority_policy(
      context, state, {target_of(4312), BoundMode::Exact, 4, O::ProcessPriority}, true);
  EXPECT_EQ(refused.error(),
            ControlError::failed("This owner cannot control I/O Priority policy."));
  EXPECT_TRUE(processes.opens.empty());
  EXPECT_TRUE(apply_io_priority_policy(
      context, state, {target_of(4312), BoundMode::Exact, 4, O::AdaptiveEngine}, true));
  EXPECT_EQ(hint(), 0u);
}

TEST_F(IoPriorityControl, TwoWritesKeepTheFirstOriginal) {
  EXPECT_EQ(*apply(2), ApplyOutcome::AlreadySet);  // the process is at normal already
  EXPECT_TRUE(journal().empty());
  EXPECT_EQ(*apply(4), ApplyOutcome::Applied);
  EXPECT_EQ(*apply(0), ApplyOutcome::Applied);
  EXPECT_EQ(hint(), 4u);
  ASSERT_EQ(state.records.size(), 1u);
  EXPECT_EQ(*record(), (AppliedValueRecord{2, 2, 4, O::IoPriority}));
  EXPECT_TRUE(restore_all_io_priorities(context, state));
  EXPECT_EQ(hint(), 2u);
}

// Records of earlier instances that used the id go before the record of this one is used, and
// enough of them go at once to repack the records under it.
TEST_F(IoPriorityControl, ARecordOutlivesThePurgeOfManyEarlierInstancesOfItsId) {
  ASSERT_EQ(*apply(4), ApplyOutcome::Applied);
  const OpenedProcessKey own = state.records.begin()->first;
  for (std::uint64_t earlier = 1; earlier <= 40; ++earlier) {
    OpenedProcessKey stale = own;
    stale.creation_time = own.creation_time - earlier;
    state.records.try_emplace(stale, AppliedValueRecord{100 + earlier, 1, 3, O::IoPriority});
  }
  ASSERT_EQ(state.records.size(), 41u);

  EXPECT_EQ(*apply(4), ApplyOutcome::AlreadySet);
  ASSERT_EQ(state.records.size(), 1u);
  EXPECT_EQ(state.records.begin()->first.creation_time, own.creation_time);
  EXPECT_EQ(*record(), (AppliedValueRecord{1, 2, 0, O::IoPriority}));
  const std::vector<std::string> words = journal();
  EXPECT_EQ(std::count(words.begin(), words.end(), "forget"), 40);
  EXPECT_TRUE(restore_all_io_priorities(context, state));
  EXPECT_EQ(hint(), 2u);
}

TEST_F(IoPriorityControl, RaiseOnlyUndoesAnEarlierLowering) {
  control.attributes(4312).io_priority = 3;
  ASSERT_EQ(*apply(3), ApplyOutcome::Applied);  // hint 1
  EXPECT_EQ(hint(), 1u);
  EXPECT_EQ(*apply(2, O::IoPriority, BoundMode::RaiseOnly), ApplyOutcome::NotNeeded);
  EXPECT_EQ(hint(), 3u);
  EXPECT_TRUE(state.records.empty());
  // Modes beyond the first two lower only.
  EXPECT_EQ(*apply(1, O::IoPriority, BoundMode::LowerOnlyUnlessHigh), ApplyOutcome::NotNeeded);
}

TEST_F(IoPriorityControl, ManualConfirmationKeepsTheAutomaticOwner) {
  ASSERT_TRUE(apply(4));
  EXPECT_EQ(*apply(4, O::ProcessList), ApplyOutcome::AlreadySet);
  EXPECT_EQ(record()->owner, O::IoPriority);
  RestoreReport report = release_unwanted_io_priority_targets(context, state, {}, kStart);
  EXPECT_EQ(report.restored, 1u);
  EXPECT_EQ(hint(), 2u);

  ASSERT_TRUE(apply(4, O::ProcessList));
  report = release_unwanted_io_priority_targets(context, state, {}, kStart);
  EXPECT_EQ(report.restored, 0u);
  EXPECT_EQ(hint(), 0u);
}

TEST_F(IoPriorityControl, WantedProcessesAreKeptAndFailedReleasesRetriedAfterASecond) {
  processes.add(5000, "tool.exe", "C:\\Tools\\tool.exe");
  ASSERT_TRUE(apply(4, O::IoPriority, BoundMode::Exact, 4312));
  ASSERT_TRUE(apply(4, O::IoPriority, BoundMode::Exact, 5000));
  const std::set<ProcessClaimKey> wanted = {process_claim_key(target_of(5000))};

  control.failures["SetIoPriority"] = {kStatusAccessDenied};
  RestoreReport report = release_unwanted_io_priority_targets(context, state, wanted, kStart);
  ASSERT_EQ(report.failures.size(), 1u);
  EXPECT_EQ(report.failures[0].error,
            ControlError::access_denied("Windows denied access to I/O Priority."));
  EXPECT_EQ(report.failures[0].process_id, 4312u);
  EXPECT_EQ(state.pending_releases.size(), 1u);
  EXPECT_EQ(state.retry_at, kStart + std::chrono::seconds(1));
  EXPECT_EQ(hint(5000), 0u);

  EXPECT_TRUE(
      retry_pending_io_priority_releases(context, state, kStart + std::chrono::milliseconds(999))
          .empty());
  EXPECT_EQ(hint(4312), 0u);
  EXPECT_TRUE(
      retry_pending_io_priority_releases(context, state, kStart + std::chrono::seconds(1)).empty());
  EXPECT_EQ(hint(4312), 2u);
  EXPECT_TRUE(state.pending_releases.empty());
  EXPECT_FALSE(state.retry_at);
  EXPECT_EQ(state.records.size(), 1u);
}

TEST_F(IoPriorityControl, NewRequestCancelsAPendingRelease) {
  ASSERT_TRUE(apply(4));
  control.failures["SetIoPriority"] = {kStatusAccessDenied};
  (void)release_unwanted_io_priority_targets(context, state, {}, kStart);
  ASSERT_EQ(state.pending_releases.size(), 1u);
  EXPECT_EQ(*apply(4), ApplyOutcome::AlreadySet);
  EXPECT_TRUE(state.pending_releases.empty());
}

TEST_F(IoPriorityControl, SequenceCounterSkipsZero) {
  state.next_sequence = std::numeric_limits<std::uint64_t>::max();
  ASSERT_TRUE(apply(4));
  EXPECT_EQ(record()->sequence, std::numeric_limits<std::uint64_t>::max());
  EXPECT_EQ(state.next_sequence, 1u);
}

TEST_F(IoPriorityControl, BatchRestoresInDescendingSequence) {
  std::vector<std::uint32_t> pids;
  for (std::uint32_t pid = 6000; pid < 6025; ++pid) {
    processes.add(pid, "worker.exe", "C:\\W\\worker.exe");
  }
  // Apply in an order unrelated to the process ids.
  for (std::uint32_t i = 0; i < 25; ++i) {
    const std::uint32_t pid = 6000 + (i * 7) % 25;
    pids.push_back(pid);
    ASSERT_TRUE(apply(4, O::IoPriority, BoundMode::Exact, pid));
  }
  std::vector<std::uint32_t> order;
  control.before_call = [&](const std::string& call, std::uint32_t pid) {
    if (call == "SetIoPriority") order.push_back(pid);
  };
  RestoreReport report = release_unwanted_io_priority_targets(context, state, {}, kStart);
  EXPECT_EQ(report.restored, 25u);
  std::reverse(pids.begin(), pids.end());
  EXPECT_EQ(order, pids);
}

TEST_F(IoPriorityControl, StubThatIgnoresTheWriteIsReportedNotRecorded) {
  control.stored = [](const std::string&, std::uint32_t old, std::uint32_t) { return old; };
  auto result = apply(4);
  EXPECT_EQ(result.error(),
            ControlError::failed("I/O Priority verification returned 2, expected 0."));
  EXPECT_TRUE(state.records.empty());
  EXPECT_THAT(journal(), ElementsAre("begin", "cancel"));
}

TEST_F(IoPriorityControl, ReadFailureBeforeTheWriteLeavesNoJournal) {
  control.failures["GetIoPriority"] = {0xC0000003};
  EXPECT_EQ(apply(4).error(), ControlError::failed("NTSTATUS 0xC0000003."));
  EXPECT_TRUE(journal().empty());
}

TEST_F(IoPriorityControl, RestoreWhoseWriteAndUndoFailStaysJournaled) {
  ASSERT_EQ(*apply(4), ApplyOutcome::Applied);  // hint 0 over the process's own 2
  control.failures["SetIoPriority"] = {0xC0000001, 0xC0000001};
  RestoreReport report = release_unwanted_io_priority_targets(context, state, {}, kStart);
  ASSERT_EQ(report.failures.size(), 1u);
  EXPECT_EQ(hint(), 0u);
  ASSERT_TRUE(record());
  expect_journaled_back_to(2);
  // The next release finds its entry and finishes the job.
  EXPECT_EQ(release_unwanted_io_priority_targets(context, state, {}, kStart).restored, 1u);
  EXPECT_EQ(hint(), 2u);
  EXPECT_FALSE(mirror_holds(process_key(4312, "io_priority")));
}

TEST_F(IoPriorityControl, SecondChangeWhoseWriteAndUndoFailKeepsTheFirst) {
  ASSERT_EQ(*apply(4), ApplyOutcome::Applied);
  const AppliedValueRecord first = *record();
  control.failures["SetIoPriority"] = {0xC0000001, 0xC0000001};
  EXPECT_FALSE(apply(3));
  EXPECT_EQ(hint(), 0u);  // nothing was written: the first change is still in place
  ASSERT_TRUE(record());
  EXPECT_EQ(*record(), first);
  expect_journaled_back_to(2);
}

TEST_F(IoPriorityControl, SecondChangeWhoseCommitFailsKeepsTheFirstJournaled) {
  ASSERT_EQ(*apply(4), ApplyOutcome::Applied);
  const AppliedValueRecord first = *record();
  refuse_next("commit");
  auto result = apply(3);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().text(), "Crash recovery commit failed: disk full");
  EXPECT_EQ(hint(), 0u);  // the second change was undone
  ASSERT_TRUE(record());
  EXPECT_EQ(*record(), first);
  expect_journaled_back_to(2);
  EXPECT_EQ(model.pending_count(), 0u);
  // Restoring later still finds the first change's entry and leaves nothing behind.
  EXPECT_TRUE(restore_all_io_priorities(context, state));
  EXPECT_EQ(hint(), 2u);
  EXPECT_TRUE(model.journal().empty());
}

}  // namespace
}  // namespace quellmark
