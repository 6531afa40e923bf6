#include "platform/thread_suspension.h"

#include <gtest/gtest.h>

#include "support/fake_suspension.h"

namespace quellmark::platform {
namespace {

using E = ProcessControlError;

struct ThreadSuspensionTest : ::testing::Test {
  ThreadSuspensionTest() {
    processes.add(300, "victim.exe", "C:\\Apps\\victim.exe").creation_time = 11;
    threads.add(31, 300).suspend_count = 0;
    threads.add(32, 300).suspend_count = 1;
    threads.add(33, 301);  // another process's thread
  }
  std::unique_ptr<ProcessHandle> victim() { return *processes.open_process(300, 0x400); }
  std::uint64_t created(std::uint32_t tid) { return threads.find(tid)->creation_time; }

  testing::FakeProcesses processes;
  testing::FakeThreadControl threads;
  testing::FakeSuspension suspension{processes, threads};
};

TEST_F(ThreadSuspensionTest, OpensOnlyTheThreadMeant) {
  struct Case {
    const char* name;
    std::uint32_t pid;
    std::uint32_t tid;
    std::uint64_t creation_delta;
    std::map<std::string, std::vector<std::uint32_t>> failures;
    std::optional<E> error;
  };
  const std::vector<Case> cases = {
      {"the very thread", 300, 31, 0, {}, std::nullopt},
      {"another process's thread", 300, 33, 0, {}, E{E::IdentityChanged{33}}},
      {"a newer thread with the id", 300, 31, 1, {}, E{E::IdentityChanged{31}}},
      {"no such thread", 300, 99, 0, {}, E{E::ThreadExited{99}}},
      {"open refused", 300, 31, 0, {{"OpenThread", {5}}}, E{E::AccessDenied{31}}},
      {"open fails otherwise", 300, 31, 0, {{"OpenThread", {6}}}, E{E::Failed{"OpenThread", 31, 6}}},
      {"owner unreadable", 300, 31, 0, {{"GetProcessIdOfThread", {31}}},
       E{E::Failed{"GetProcessIdOfThread", 31, 31}}},
      {"times unreadable", 300, 31, 0, {{"GetThreadTimes", {87}}}, E{E::ThreadExited{31}}},
  };
  for (const Case& c : cases) {
    suspension.failures = c.failures;
    const std::uint64_t time =
        (threads.find(c.tid) ? created(c.tid) : 0) + c.creation_delta;
    auto opened = open_thread_verified(suspension, c.pid, time, c.tid);
    if (c.error) {
      ASSERT_FALSE(opened) << c.name;
      EXPECT_EQ(opened.error(), *c.error) << c.name;
    } else {
      ASSERT_TRUE(opened) << c.name;
      EXPECT_EQ((*opened)->thread_id(), c.tid) << c.name;
    }
  }
  // Every handle of a refused open was closed.
  EXPECT_EQ(suspension.live_threads, 0);
}

TEST_F(ThreadSuspensionTest, SnapshotListsTheProcessThreadsWithTheirCounts) {
  auto process = victim();
  auto counts = snapshot_thread_suspend_counts(suspension, *process);
  ASSERT_TRUE(counts);
  EXPECT_EQ(*counts, (std::vector<ThreadSuspendCount>{{created(31), 31, 0}, {created(32), 32, 1}}));

  struct Case {
    const char* call;
    std::uint32_t code;
    E error;
  };
  const std::vector<Case> cases = {
      {"PssCaptureSnapshot", 87, E{E::ProcessExited{}}},
      {"PssCaptureSnapshot", 5, E{E::AccessDenied{}}},
      {"PssCaptureSnapshot", 127, E{E::Failed{"PssCaptureSnapshot", std::nullopt, 127}}},
      {"PssWalkSnapshot", 5, E{E::AccessDenied{}}},
      {"PssWalkSnapshot", 87, E{E::Failed{"PssWalkSnapshot", std::nullopt, 87}}},
  };
  for (const Case& c : cases) {
    suspension.failures = {{c.call, {c.code}}};
    auto failed = snapshot_thread_suspend_counts(suspension, *process);
    ASSERT_FALSE(failed) << c.call << " " << c.code;
    EXPECT_EQ(failed.error(), c.error) << c.call << " " << c.code;
  }
}

// The watchdog resumes a thread once, and only while its count shows exactly the program's own
// suspension; a gone or changed thread is done, a refusal is a failure with its text.
TEST_F(ThreadSuspensionTest, RestoreResumesOnceOnlyAtTheExpectedCount) {
  struct Case {
    const char* name;
    std::uint32_t count;
    std::uint16_t original;
    std::uint16_t expected;
    std::uint64_t creation_delta;
    std::map<std::string, std::vector<std::uint32_t>> failures;
    Result<bool> result;
    std::uint32_t count_after;
  };
  const std::string refused =
      "Thread suspension recovery for thread 31 failed: AccessDenied { thread_id: Some(31) }.";
  const std::vector<Case> cases = {
      {"count shows the suspension", 1, 0, 1, 0, {}, true, 0},
      {"already resumed", 0, 0, 1, 0, {}, false, 0},
      {"suspended again by someone", 2, 0, 1, 0, {}, false, 2},
      {"counts that never fit", 65535, 65535, 0, 0, {}, false, 65535},
      {"expected is not original + 1", 3, 1, 3, 0, {}, false, 3},
      {"another thread now has the id", 1, 0, 1, 1, {}, false, 1},
      {"snapshot of a gone process", 1, 0, 1, 0, {{"PssCaptureSnapshot", {87}}}, false, 1},
      {"resume finds the thread gone", 1, 0, 1, 0, {{"ResumeThread", {87}}}, false, 1},
      {"open refused", 1, 0, 1, 0, {{"OpenThread", {5}}}, fail(refused), 1},
      {"resume refused", 1, 0, 1, 0, {{"ResumeThread", {5}}}, fail(refused), 1},
      {"resume fails", 1, 0, 1, 0, {{"ResumeThread", {6}}},
       fail("Thread suspension recovery for thread 31 failed: Failed { operation: "
            "\"ResumeThread\", thread_id: Some(31), code: 6 }."),
       1},
      {"snapshot unavailable", 1, 0, 1, 0, {{"PssCaptureSnapshot", {127}}},
       fail("Thread suspension recovery for thread 31 failed: Failed { operation: "
            "\"PssCaptureSnapshot\", thread_id: None, code: 127 }."),
       1},
  };
  auto process = victim();
  for (const Case& c : cases) {
    threads.find(31)->suspend_count = c.count;
    suspension.failures = c.failures;
    EXPECT_EQ(restore_thread_suspension(suspension, *process, 300, 31,
                                        created(31) + c.creation_delta, c.original, c.expected),
              c.result)
        << c.name;
    EXPECT_EQ(threads.find(31)->suspend_count, c.count_after) << c.name;
  }
}

}  // namespace
}  // namespace quellmark::platform
