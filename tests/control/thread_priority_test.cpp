#include "control/thread_priority.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "control/control_fixture.h"
#include "support/fake_thread_control.h"

namespace quellmark {
namespace {

using testing::ControlFixture;
using ::testing::ElementsAre;
using testing::FakeThreadControl;
using L = ThreadPriorityLevel;
using O = ControlOwner;

const auto kStart = ControlClock::time_point{} + std::chrono::hours(1);

TEST(ThreadCalls, SnapshotIsTakenOncePerCache) {
  FakeThreadControl threads;
  threads.add(11, 4312);
  threads.add(12, 4312);
  threads.add(21, 5000);
  ThreadSnapshotCache cache;
  EXPECT_THAT(*enumerate_process_threads(threads, cache, 4312), ElementsAre(11u, 12u));
  EXPECT_THAT(*enumerate_process_threads(threads, cache, 5000), ElementsAre(21u));
  EXPECT_TRUE(enumerate_process_threads(threads, cache, 77)->empty());
  EXPECT_EQ(threads.calls["CreateToolhelp32Snapshot"], 1);

  threads.snapshot_fails = true;
  ThreadSnapshotCache failed;
  EXPECT_EQ(enumerate_process_threads(threads, failed, 4312).error().text(),
            "CreateToolhelp32Snapshot failed with error 8.");
  EXPECT_EQ(enumerate_process_threads(threads, failed, 5000).error().text(),
            "CreateToolhelp32Snapshot failed with error 8.");
  threads.snapshot_fails = false;
  threads.walk_end_error = 31;
  ThreadSnapshotCache broken;
  EXPECT_EQ(enumerate_process_threads(threads, broken, 4312).error().text(),
            "Thread enumeration failed with error 31.");
}

TEST(ThreadCalls, LabelsAndFailureTexts) {
  EXPECT_EQ(thread_priority_label(15), "Time Critical");
  EXPECT_EQ(thread_priority_label(-1), "Below Normal");
  EXPECT_EQ(thread_priority_label(7), "Unknown");
  using K = ThreadCallFailure::Kind;
  EXPECT_EQ(thread_failure_to_control_error({K::AccessDenied, 5, "OpenThread", 9}),
            ControlError::access_denied());
  EXPECT_EQ(thread_failure_to_control_error({K::Gone, 6, "SetThreadPriority", 9}),
            ControlError::process_exited());
  EXPECT_EQ(thread_failure_to_control_error({K::Other, 6, "SetThreadPriority", 9}).text(),
            "SetThreadPriority(9) failed with error 6.");
  EXPECT_EQ(
      thread_failure_to_control_error({K::Other, 6, "Thread enumeration", std::nullopt}).text(),
      "Thread enumeration failed with error 6.");
}

class ThreadPriorityControl : public ::testing::Test, public ControlFixture {
 protected:
  ThreadPriorityControl() {
    add_game();
    threads.add(11, 4312);
    threads.add(12, 4312, 1);
  }

  ControlResult<ThreadPriorityOutcome> apply(L level, O owner = O::ThreadPriority,
                                             ApplyBound bound = ApplyBound::Exact) {
    ThreadSnapshotCache cache;
    return apply_thread_priority(thread_context, state, cache,
                                 {target_of(4312), bound, level, owner}, true);
  }
  std::int32_t priority(std::uint32_t tid) { return threads.find(tid)->priority; }
  // Each thread's priority in place is still journaled, in the program's mirror and with the
  // watchdog, so a crash now would put its own priority back.
  void expect_journaled_back_to(std::int32_t original_11, std::int32_t original_12) {
    for (auto [tid, original] : {std::pair{11u, original_11}, std::pair{12u, original_12}}) {
      if (priority(tid) != original) {
        EXPECT_TRUE(mirror_holds(thread_key(4312, *threads.find(tid)))) << tid;
      }
    }
    auto& restored = crash_restore(&threads).processes[4312].threads;
    EXPECT_EQ(restored[11].priority, original_11);
    EXPECT_EQ(restored[12].priority, original_12);
  }

  FakeThreadControl threads;
  ThreadControlContext thread_context{context, threads};
  ThreadPriorityState state;
};

TEST_F(ThreadPriorityControl, AppliesPerThreadAndRestoresEachOriginal) {
  auto outcome = apply(L::Lowest);
  ASSERT_TRUE(outcome) << outcome.error().text();
  EXPECT_EQ(outcome->changed, 2u);
  EXPECT_EQ(priority(11), -2);
  EXPECT_EQ(priority(12), -2);
  EXPECT_THAT(journal(), ElementsAre("begin", "commit", "begin", "commit"));
  ASSERT_EQ(state.records.size(), 2u);
  EXPECT_EQ(state.records.rbegin()->second, (ThreadPriorityRecord{2, 1, -2, O::ThreadPriority}));

  const int writes = threads.writes;
  auto again = apply(L::Lowest);
  EXPECT_EQ(again->unchanged, 2u);
  EXPECT_EQ(threads.writes, writes);
  EXPECT_EQ(journal().size(), 4u);

  ThreadRestoreReport report = release_all_thread_priority_targets(thread_context, state, kStart);
  EXPECT_TRUE(report.failures.empty());
  EXPECT_EQ(report.restored, 2u);
  EXPECT_EQ(priority(11), 0);
  EXPECT_EQ(priority(12), 1);
  EXPECT_TRUE(state.records.empty());
}

TEST_F(ThreadPriorityControl, BoundsAndNonStandardValuesSkip) {
  threads.find(11)->priority = 24;
  auto outcome = apply(L::Normal, O::ThreadPriority, ApplyBound::RaiseOnly);
  ASSERT_TRUE(outcome);
  EXPECT_EQ(outcome->skipped, 2u);  // 24 is not standard; 1 is already above normal
  EXPECT_EQ(priority(11), 24);
  EXPECT_EQ(priority(12), 1);
  EXPECT_EQ(threads.writes, 0);
  EXPECT_EQ(*apply(L::Idle, O::ThreadPriority, ApplyBound::LowerOnly),
            (ThreadPriorityOutcome{1, 0, 1}));
  EXPECT_EQ(apply(L::Default).error().text(),
            "This thread priority is not available as a process action.");
}

TEST_F(ThreadPriorityControl, ExternalChangeBecomesTheBase) {
  ASSERT_TRUE(apply(L::Lowest));
  threads.find(11)->priority = 2;  // another program
  ASSERT_TRUE(apply(L::Idle));
  EXPECT_EQ(state.records.begin()->second.original, 2);
  EXPECT_EQ(journal()[4], "other");  // the thread's entry was withdrawn
}

TEST_F(ThreadPriorityControl, ManualConfirmationKeepsTheFeatureOwner) {
  ASSERT_TRUE(apply(L::Lowest));
  EXPECT_EQ(apply(L::Lowest, O::ProcessList)->unchanged, 2u);
  EXPECT_EQ(state.records.begin()->second.owner, O::ThreadPriority);
  EXPECT_EQ(release_all_thread_priority_targets(thread_context, state, kStart).restored, 2u);
  ASSERT_TRUE(apply(L::Lowest, O::ProcessList));
  EXPECT_EQ(release_all_thread_priority_targets(thread_context, state, kStart).restored, 0u);
  EXPECT_EQ(priority(11), -2);
}

TEST_F(ThreadPriorityControl, ThreadsThatAllEndMeanTheProcessEnded) {
  threads.failures["OpenThread"] = {87, 87};
  EXPECT_EQ(apply(L::Lowest).error(), ControlError::process_exited());
  threads.table.clear();
  EXPECT_EQ(*apply(L::Lowest), (ThreadPriorityOutcome{}));
}

TEST_F(ThreadPriorityControl, FailuresOfOneThreadDoNotStopTheOthers) {
  threads.failures["SetThreadPriority"] = {5, 0};  // the first write is denied, its undo works
  auto outcome = apply(L::Lowest);
  EXPECT_EQ(outcome.error(), ControlError::access_denied());
  EXPECT_EQ(priority(11), 0);
  EXPECT_EQ(priority(12), -2);
  EXPECT_EQ(state.records.size(), 1u);
}

TEST_F(ThreadPriorityControl, ReadBackThatDiffersNamesTheLabels) {
  threads.stored = [](std::int32_t, std::int32_t wanted) { return wanted == 2 ? 15 : wanted; };
  threads.find(12)->priority = 0;
  auto outcome = apply(L::Highest);
  EXPECT_EQ(outcome.error().text(),
            "Thread Priority verification returned Time Critical, expected Highest.");
  EXPECT_TRUE(state.records.empty());
}

TEST_F(ThreadPriorityControl, ReusedThreadIdIsANewThread) {
  ASSERT_TRUE(apply(L::Lowest));
  threads.find(11)->ended = true;
  threads.add(11, 4312, 2);  // same id, later creation
  auto outcome = apply(L::Lowest);
  ASSERT_TRUE(outcome);
  EXPECT_EQ(outcome->changed, 1u);
  // The new thread's own value is its original; the ended one's record waits for a release.
  ASSERT_EQ(state.records.size(), 3u);
  EXPECT_EQ(std::next(state.records.begin())->second.original, 2);
  ThreadRestoreReport report = release_all_thread_priority_targets(thread_context, state, kStart);
  EXPECT_TRUE(report.failures.empty());
  EXPECT_EQ(report.restored, 2u);
  EXPECT_EQ(priority(11), 2);
  EXPECT_TRUE(state.records.empty());
}

TEST_F(ThreadPriorityControl, FailedReleaseIsRetriedAfterASecond) {
  ASSERT_TRUE(apply(L::Lowest));
  threads.failures["SetThreadPriority"] = {5, 0, 5, 0};
  ThreadRestoreReport report = release_all_thread_priority_targets(thread_context, state, kStart);
  ASSERT_EQ(report.failures.size(), 2u);
  EXPECT_EQ(report.failures[0].thread_id, 12u);  // latest change first
  EXPECT_EQ(state.retry_due, kStart + std::chrono::seconds(1));
  EXPECT_EQ(retry_pending_thread_priority_releases(thread_context, state,
                                                   kStart + std::chrono::milliseconds(500))
                .restored,
            0u);
  EXPECT_EQ(retry_pending_thread_priority_releases(thread_context, state,
                                                   kStart + std::chrono::seconds(1))
                .restored,
            2u);
  EXPECT_TRUE(state.pending_release.empty());
  EXPECT_EQ(priority(12), 1);
}

TEST_F(ThreadPriorityControl, RestoreAllJoinsFailures) {
  ASSERT_TRUE(apply(L::Lowest));
  threads.failures["SetThreadPriority"] = {6, 0};
  auto restored = restore_all_thread_priorities(thread_context, state);
  ASSERT_FALSE(restored);
  EXPECT_EQ(restored.error().message,
            "game.exe (process 4312, thread 12): SetThreadPriority(12) failed with error 6.");
  EXPECT_EQ(priority(11), 0);
  EXPECT_EQ(state.records.size(), 1u);
}

TEST_F(ThreadPriorityControl, ExitedProcessForgetsItsRecords) {
  ASSERT_TRUE(apply(L::Lowest));
  const ProcessTarget target = target_of(4312);
  processes.exit(4312);
  ThreadSnapshotCache cache;
  EXPECT_EQ(apply_thread_priority(thread_context, state, cache,
                                  {target, ApplyBound::Exact, L::Lowest, O::ThreadPriority}, true)
                .error(),
            ControlError::process_exited());
  EXPECT_TRUE(state.records.empty());
}

TEST_F(ThreadPriorityControl, SecondChangeWhoseCommitFailsKeepsTheFirstJournaled) {
  ASSERT_TRUE(apply(L::Lowest));
  const ThreadPriorityRecords first = state.records;
  refuse_next("commit");  // thread 11's second write
  auto outcome = apply(L::Idle);
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error().text(), "Crash recovery commit failed: disk full");
  EXPECT_EQ(priority(11), -2);
  EXPECT_EQ(priority(12), -15);
  EXPECT_EQ(state.records.begin()->second, first.begin()->second);
  expect_journaled_back_to(0, 1);
  EXPECT_EQ(model.pending_count(), 0u);
}

TEST_F(ThreadPriorityControl, RestoreWhoseWriteAndUndoFailStaysJournaled) {
  ASSERT_TRUE(apply(L::Lowest));
  threads.failures["SetThreadPriority"] = {5, 5, 0};  // thread 12's restore and its undo
  ThreadRestoreReport report = release_all_thread_priority_targets(thread_context, state, kStart);
  EXPECT_EQ(report.failures.size(), 1u);
  EXPECT_EQ(priority(12), -2);
  expect_journaled_back_to(0, 1);
}

TEST_F(ThreadPriorityControl, OpenThatRefusesTheRequestLeavesTheChangesRecorded) {
  ASSERT_TRUE(apply(L::Lowest));
  // The process runs on; only the request names it wrongly.
  ProcessTarget misnamed = target_of(4312);
  misnamed.name = "other.exe";
  ThreadSnapshotCache cache;
  EXPECT_EQ(apply_thread_priority(thread_context, state, cache,
                                  {misnamed, ApplyBound::Exact, L::Idle, O::ThreadPriority}, true)
                .error(),
            ControlError::process_exited());
  EXPECT_EQ(state.records.size(), 2u);
  EXPECT_EQ(priority(11), -2);
  expect_journaled_back_to(0, 1);
  EXPECT_EQ(release_all_thread_priority_targets(thread_context, state, kStart).restored, 2u);
  EXPECT_EQ(priority(11), 0);
  EXPECT_EQ(priority(12), 1);

  // A process that really ended takes its records with it; so does a reused id.
  ASSERT_TRUE(apply(L::Lowest));
  processes.find(4312)->creation_time += 1;
  ThreadSnapshotCache later;
  ProcessTarget earlier = target_of(4312);
  earlier.creation_time -= 1;
  EXPECT_EQ(apply_thread_priority(thread_context, state, later,
                                  {earlier, ApplyBound::Exact, L::Idle, O::ThreadPriority}, true)
                .error(),
            ControlError::process_exited());
  EXPECT_TRUE(state.records.empty());
}

TEST_F(ThreadPriorityControl, ThreadEndingDuringTheBoundRestoreIsNoFailure) {
  ASSERT_TRUE(apply(L::Lowest));
  // Normal is at most each thread's own value (0 and 1), so both changes are undone at once;
  // thread 11 ends as its restore opens it.
  int opens = 0;
  threads.before_call = [&](const std::string& call, std::uint32_t tid) {
    if (call == "OpenThread" && tid == 11 && ++opens == 2) threads.find(11)->ended = true;
  };
  auto outcome = apply(L::Normal, O::ThreadPriority, ApplyBound::RaiseOnly);
  ASSERT_TRUE(outcome) << outcome.error().text();
  EXPECT_EQ(*outcome, (ThreadPriorityOutcome{0, 0, 1}));
  EXPECT_EQ(priority(12), 1);
  EXPECT_TRUE(state.records.empty());
  EXPECT_TRUE(model.journal().empty());
}

}  // namespace
}  // namespace quellmark
