/*
 * Checks the fallback that limits a process by suspending its threads one by one, and the release
 * that undoes it. A set is built from the process's threads and then suspended, resumed and
 * pruned, and its entries note which threads are suspended and which are journaled. A thread is
 * journaled before its first suspension and committed after it, and the entry then stands until
 * the thread is given up. The tests compare three views that must agree: the flags in the set, the
 * suspend counts of the simulated threads and the mirror of the journal.
 */
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include "control/cpu_limiter.h"
#include "control/suspension_fixture.h"

namespace quellmark {
namespace {

using testing::SuspensionFixture;
using Words = std::vector<std::string>;
using PE = ProcessControlError;

constexpr std::uint32_t kVictim = 500;

// A victim with three threads and its fallback set, built as the control builds it.
struct Fallback : SuspensionFixture {
  Fallback() {
    processes.add(kVictim, "victim.exe", "C:\\Apps\\victim.exe").creation_time = 7000;
    for (std::uint32_t tid : {51u, 52u, 53u})
      threads.add(tid, kVictim);
  }
  // Stores the new set in the fixture and returns that same object. If building fails, the test is
  // marked failed and the previous set stays in place.
  ThreadSuspensionSet& build() {
    auto built = build_thread_suspension_set(context, testing::limit_target(target_of(kVictim)));
    EXPECT_TRUE(built) << (built ? "" : fmt_cpu_limiter_error(built.error()));
    if (built) set = std::move(*built);
    return set;
  }
  CpuLimiterResult<void> suspend_all() {
    // The keys are copied out first because the call may change the set it is given. They come in
    // map order, 51, 52, 53, and the scripted failures below count on it.
    std::vector<ThreadSetKey> keys;
    for (const auto& [key, entry] : set.threads)
      keys.push_back(key);
    return suspend_fallback_threads(context, set, keys);
  }
  std::vector<std::uint32_t> counts() {
    return {threads.find(51)->suspend_count, threads.find(52)->suspend_count,
            threads.find(53)->suspend_count};
  }
  // Looks only at the thread id, the first part of the key. A pruned thread throws, so a test
  // cannot go on with a wrong entry.
  ThreadSuspensionEntry& entry(std::uint32_t tid) {
    for (auto& [key, each] : set.threads)
      if (key.first == tid) return each;
    throw std::logic_error("no such thread");
  }

  SuspensionContext context = context_of();
  ThreadSuspensionSet set;
};

class CpuLimiterThreads : public Fallback, public ::testing::Test {};

TEST_F(CpuLimiterThreads, FirstFrozenPartJournalsEachThreadAndLaterPartsSendNothing) {
  threads.find(53)->suspend_count = 2;  // suspended by someone else before the limit began
  build();
  ASSERT_TRUE(suspend_all());
  EXPECT_TRUE(set.frozen);
  EXPECT_EQ(counts(), (std::vector<std::uint32_t>{1, 1, 3}));
  EXPECT_EQ(new_words(), (Words{"begin thread", "commit", "begin thread", "commit",
                                "begin thread", "commit"}));
  // Each thread sends two commands, so index 4 is the begin for the third thread, 53. It records
  // the count of 2 found at the start and the 3 expected after the suspension.
  const auto begin = std::get<RecoveryCommand::Begin>(commands()[4].value);
  EXPECT_EQ(begin.entry,
            (RecoveryEntry{RecoveryEntry::ThreadSuspension{
                {kVictim, 7000, "C:\\Apps\\victim.exe"}, 53, threads.find(53)->creation_time, 2,
                3}}));

  for (int period = 0; period < 3; ++period) {
    ASSERT_TRUE(resume_fallback_threads(context, set));
    EXPECT_FALSE(set.frozen);
    // Each resume takes back one suspension only. Thread 53 returns to 2, not 0, so what the other
    // program did stays in force.
    EXPECT_EQ(counts(), (std::vector<std::uint32_t>{0, 0, 2}));
    ASSERT_TRUE(suspend_all());
    EXPECT_EQ(counts(), (std::vector<std::uint32_t>{1, 1, 3}));
  }
  // The entries from the first part cover the later periods as well, so switching every period
  // costs no journal traffic.
  EXPECT_TRUE(new_words().empty());
  EXPECT_EQ(mirror().size(), 3u);
}

// A failure while suspending the set rolls back what this call suspended, in reverse order,
// unless the failing thread has just exited.
TEST_F(CpuLimiterThreads, SuspensionFailuresRollBack) {
  struct Case {
    const char* name;
    std::function<void(Fallback&)> arrange;  // after the set was built
    std::string error;                       // empty: success
    std::vector<std::uint32_t> counts;
    Words words;
    bool frozen;
  };
  // In the conflict case, 52 was free when the set was built but already has count 1 when
  // suspended. The limiter's own suspension is undone and the other's 1 remains, giving {0, 1, 0},
  // and both entries are forgotten. At the count limit, 52 is refused before its entry is begun,
  // so only 51 has one to forget.
  const std::vector<Case> cases = {
      {"suspend count at its limit",
       [](Fallback& f) { f.entry(52).original_suspend_count = 65535; },
       "Thread suspend count cannot exceed 65535.", {0, 0, 0},
       {"begin thread", "commit", "forget thread"}, false},
      {"suspended by someone else meanwhile",
       [](Fallback& f) { f.threads.find(52)->suspend_count = 1; },
       "SuspendCountConflict { thread_id: 52, expected: 0, actual: 1 }", {0, 1, 0},
       {"begin thread", "commit", "begin thread", "commit", "forget thread", "forget thread"},
       false},
      {"exits after the prune", [](Fallback& f) { f.threads.find(52)->ended = true; }, "",
       {1, 0, 1},
       {"begin thread", "commit", "begin thread", "cancel", "begin thread", "commit"}, true},
      {"suspension refused",
       [](Fallback& f) { f.jobs.failures["SuspendThread"] = {0, 5}; },
       "AccessDenied { thread_id: Some(52) }", {0, 0, 0},
       {"begin thread", "commit", "begin thread", "cancel", "forget thread"}, false},
      {"rollback fails too",
       [](Fallback& f) {
         // The 0 lets thread 51 through and the 5 refuses 52. Undoing 51 then fails as well, so it
         // stays suspended and its entry is not forgotten, which leaves a record from which it can
         // still be resumed.
         f.jobs.failures["SuspendThread"] = {0, 5};
         f.jobs.failures["ResumeThread"] = {6};
       },
       "AccessDenied { thread_id: Some(52) } Rollback failed: Failed { operation: "
       "\"ResumeThread\", thread_id: Some(51), code: 6 }",
       {1, 0, 0}, {"begin thread", "commit", "begin thread", "cancel"}, false},
  };
  for (const Case& c : cases) {
    // Each case gets its own fixture, since the suspend counts and journal of one would spoil the
    // next.
    Fallback f;
    f.build();
    c.arrange(f);
    auto suspended = f.suspend_all();
    EXPECT_EQ(suspended ? "" : fmt_cpu_limiter_error(suspended.error()), c.error) << c.name;
    EXPECT_EQ(f.counts(), c.counts) << c.name;
    EXPECT_EQ(f.words(), c.words) << c.name;
    EXPECT_EQ(f.set.frozen, c.frozen) << c.name;
  }
}

TEST_F(CpuLimiterThreads, ExitedThreadsArePrunedAndWithdrawnBeforeTheNextFrozenPart) {
  build();
  ASSERT_TRUE(suspend_all());
  ASSERT_TRUE(resume_fallback_threads(context, set));
  threads.find(52)->ended = true;
  threads.find(52)->exit_code = 0;
  (void)new_words();
  // Pruning drops the ended thread from the set and withdraws its journal entry, even though the
  // thread is not suspended at that moment.
  ASSERT_TRUE(prune_exited_fallback_threads(context, set));
  EXPECT_EQ(set.threads.size(), 2u);
  EXPECT_EQ(new_words(), (Words{"forget thread"}));
  ASSERT_TRUE(suspend_all());
  EXPECT_TRUE(set.frozen);
  EXPECT_TRUE(new_words().empty());
  EXPECT_EQ(jobs.live_threads, 2);

  // A failed query does not count as an exit. The error is returned, naming the first thread
  // asked.
  jobs.failures["GetExitCodeThread"] = {6};
  EXPECT_EQ(fmt_cpu_limiter_error(prune_exited_fallback_threads(context, set).error()),
            "Failed { operation: \"GetExitCodeThread\", thread_id: Some(51), code: 6 }");
}

TEST_F(CpuLimiterThreads, AResumeOfAGoneThreadCountsOnceItsEntryIsWithdrawn) {
  build();
  ASSERT_TRUE(suspend_all());
  // The first resume fails because its thread is gone. The release still succeeds, since
  // withdrawing the entry is all that is left to do for that thread.
  jobs.failures["ResumeThread"] = {87};
  CpuLimiterEntry limited;
  limited.target = testing::limit_target(target_of(kVictim));
  // The release works on a limiter entry, so the set is moved into one. The fixture's own set must
  // not be used after this.
  limited.thread_fallback = std::move(set);
  SuspensionRegistry registry{context};
  (void)new_words();
  EXPECT_EQ(release_cpu_limiter_target(limited, registry, true), CpuLimiterResult<bool>(true));
  EXPECT_EQ(new_words(), (Words{"forget thread", "forget thread", "forget thread"}));
  EXPECT_TRUE(mirror().empty());
  EXPECT_EQ(jobs.live_threads, 0);
}

TEST_F(CpuLimiterThreads, APartialReleaseKeepsOnlyWhatIsLeftToRetry) {
  build();
  ASSERT_TRUE(suspend_all());
  CpuLimiterEntry limited;
  limited.target = testing::limit_target(target_of(kVictim));
  limited.thread_fallback = std::move(set);
  SuspensionRegistry registry{context};
  // Only the first resume, that of 51, fails. The release goes on to 52 and 53 before it returns
  // the error, so a single bad thread does not keep the others suspended.
  jobs.failures["ResumeThread"] = {6};
  auto first = release_cpu_limiter_target(limited, registry, true);
  ASSERT_FALSE(first);
  EXPECT_EQ(fmt_cpu_limiter_error(first.error()),
            "Failed { operation: \"ResumeThread\", thread_id: Some(51), code: 6 }");
  // What remains is exactly what a retry needs: the thread still suspended and still journaled.
  // Finished threads are gone, so they cannot be resumed twice.
  ASSERT_EQ(limited.thread_fallback->threads.size(), 1u);
  EXPECT_TRUE(limited.thread_fallback->threads.begin()->second.suspended);
  EXPECT_TRUE(limited.thread_fallback->threads.begin()->second.journaled);
  EXPECT_EQ(counts(), (std::vector<std::uint32_t>{1, 0, 0}));

  // The code is used up, so the same call now finishes the job and empties the set.
  EXPECT_EQ(release_cpu_limiter_target(limited, registry, true), CpuLimiterResult<bool>(true));
  EXPECT_TRUE(limited.thread_fallback->threads.empty());
  EXPECT_EQ(counts(), (std::vector<std::uint32_t>{0, 0, 0}));
  EXPECT_TRUE(mirror().empty());
}

// What a failed commit began is withdrawn with the suspension: otherwise the watchdog could
// later resume a thread that another program suspended meanwhile.
TEST_F(CpuLimiterThreads, AFailedCommitIsWithdrawnWithItsSuspension) {
  build();
  answer_next("commit", "error:journal full");
  auto suspended = suspend_all();
  ASSERT_FALSE(suspended);
  EXPECT_EQ(fmt_cpu_limiter_error(suspended.error()), "journal full");
  // The failure at 51 ends the call, so 52 and 53 are never begun.
  EXPECT_EQ(words(), (Words{"begin thread", "commit", "forget thread"}));
  EXPECT_TRUE(mirror().empty());
  EXPECT_EQ(counts(), (std::vector<std::uint32_t>{0, 0, 0}));
  EXPECT_FALSE(entry(51).journaled);
  EXPECT_FALSE(entry(51).suspended);
}

TEST_F(CpuLimiterThreads, OnAStuckTransportTheEntryStaysForTheWatchdog) {
  build();
  // An answer that cannot be understood leaves the transport unusable, so the attempt to withdraw
  // the entry fails too. That is why the same text appears twice in the error.
  answer_next("commit", "garbled");
  auto suspended = suspend_all();
  ASSERT_FALSE(suspended);
  ASSERT_TRUE(std::holds_alternative<CpuLimiterError::RollbackFailed>(suspended.error().value));
  const std::string text = fmt_cpu_limiter_error(suspended.error());
  EXPECT_EQ(text.rfind("Invalid recovery watchdog response: garbled", 0), 0u) << text;
  EXPECT_NE(text.find(" Rollback failed: Invalid recovery watchdog response: garbled"),
            std::string::npos)
      << text;
  // Resumed, but its entry still stands in the mirror, and a release keeps it to retry.
  EXPECT_EQ(counts(), (std::vector<std::uint32_t>{0, 0, 0}));
  EXPECT_TRUE(entry(51).journaled);
  EXPECT_EQ(mirror().size(), 1u);
  CpuLimiterEntry limited;
  limited.target = testing::limit_target(target_of(kVictim));
  limited.thread_fallback = std::move(set);
  SuspensionRegistry registry{context};
  // The release cannot withdraw the entry either. It fails and keeps the thread, although the
  // thread is already running.
  EXPECT_FALSE(release_cpu_limiter_target(limited, registry, true));
  EXPECT_EQ(limited.thread_fallback->threads.size(), 1u);
}

TEST_F(CpuLimiterThreads, AJobPathReleaseLeavesAnAppSuspensionFrozen) {
  SuspensionRegistry registry{context};
  const SuspensionRequest request{target_of(kVictim), 0};
  // The app freezes the process first, then the limiter adds its own hold to the same record.
  ASSERT_TRUE(freeze_process_with_job(registry, request, true));
  ASSERT_TRUE(set_cpu_limiter_job_frozen(registry, request, true, true));
  CpuLimiterEntry limited;
  limited.target = testing::limit_target(target_of(kVictim));
  // The release succeeds because the limiter's hold is gone. The job stays frozen for as long as
  // the app's hold wants it so.
  EXPECT_EQ(release_cpu_limiter_target(limited, registry, true), CpuLimiterResult<bool>(true));
  const SuspensionRecord& record = registry.records.at(key(kVictim));
  EXPECT_EQ(record.limiter_hold, HoldState::NoHold);
  EXPECT_EQ(record.app_hold, HoldState::WantsFrozen);
  EXPECT_EQ(record.phase, FreezePhase::Frozen);
  EXPECT_TRUE(jobs.frozen(job_name(kVictim)));
}

TEST_F(CpuLimiterThreads, ErrorTextsNest) {
  const CpuLimiterError inner = CpuLimiterError::rollback_failed(
      CpuLimiterError{SuspensionError::freeze_unsupported()},
      CpuLimiterError{ControlError::process_exited()});
  // The first failure leads and the rollback's failure follows it. As the inner error is itself
  // such a pair, the text reads from the original cause to the last one.
  const CpuLimiterError outer = chain_rollback_failure(
      CpuLimiterError{PE{PE::Failed{"SuspendThread", std::nullopt, 31}}}, inner);
  EXPECT_EQ(fmt_cpu_limiter_error(outer),
            "Failed { operation: \"SuspendThread\", thread_id: None, code: 31 } Rollback failed: "
            "Windows Job Object freeze is unsupported. Rollback failed: Process exited.");
  // With no earlier failure there is nothing to chain, and the rollback's error comes back
  // unchanged.
  EXPECT_EQ(chain_rollback_failure(std::nullopt, inner), inner);
  EXPECT_EQ(fmt_cpu_limiter_error(CpuLimiterError{ControlError::access_denied("No.")}), "No.");
}

}  // namespace
}  // namespace quellmark
