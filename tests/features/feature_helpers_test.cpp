// The small helpers of the Thread Priority and Memory Trim passes: restore-report lines, the
// paused status, trim texts, the working-set read and the trim target's open.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "control/control_fixture.h"
#include "features/memory_trim_support.h"
#include "features/pass_test_support.h"
#include "features/thread_priority_report.h"

namespace quellmark {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

std::vector<std::string> entries(const ActionLog& log) {
  std::vector<std::string> texts;
  for (const ActionLogEntry& entry : action_log_entries(log))
    texts.push_back(testing::describe_entry(entry, true));
  return texts;
}

TEST(ThreadPriorityReport, FailuresComeFirstThenOneSummaryLine) {
  testing::PassClock clock;
  ActionLog log{clock};
  EXPECT_EQ(log_thread_priority_restore_report({}, log, "automation disabled"), FailureSummary{});
  EXPECT_THAT(entries(log), IsEmpty()) << "nothing failed and nothing came back";

  ThreadRestoreReport report;
  report.failures.push_back(
      {ControlError::failed("SetThreadPriority failed with error 31."), "game.exe", 300, 12});
  report.failures.push_back({ControlError::process_exited(), "game.exe", 300, 13});
  report.failures.push_back({ControlError::access_denied(), "tool.exe", 400, 7});
  report.restored = 40;
  const FailureSummary summary =
      log_thread_priority_restore_report(report, log, "automation disabled");
  EXPECT_EQ(summary.first_message,
            "Restore game.exe (300): Thread 12: SetThreadPriority failed "
            "with error 31.");
  EXPECT_EQ(summary.count, 3u);
  EXPECT_THAT(entries(log),
              ElementsAre("thread_priority Fail 300 game.exe: Thread 12: SetThreadPriority failed "
                          "with error 31.",
                          "thread_priority Fail 300 game.exe: Thread 13: Process exited.",
                          "thread_priority Fail 400 tool.exe: Thread 7: Access denied.",
                          "thread_priority Restore - : Restored thread priority for 40 thread(s): "
                          "automation disabled."));

  const ThreadPriorityStatus paused = thread_priority_paused_status(summary);
  ThreadPriorityStatus expected;
  expected.status_text = "Paused: visible windows are unavailable.";
  expected.enabled = true;
  expected.first_failure = summary.first_message;
  expected.failed_actions = 3;
  EXPECT_EQ(paused, expected);
}

TEST(MemoryTrimSupport, ResultTexts) {
  struct Case {
    bool manual;
    std::optional<std::uint64_t> freed;
    std::string text;
  };
  const std::vector<Case> cases = {
      {false, std::nullopt, "Trimmed working set; freed-memory estimate unavailable."},
      {true, std::nullopt, "Manually trimmed working set; freed-memory estimate unavailable."},
      {false, 0, "Trimmed working set; estimated freed 0 KiB."},
      {false, 1048575, "Trimmed working set; estimated freed 1023 KiB."},
      {true, 1048576, "Manually trimmed working set; estimated freed 1 MiB."},
      {false, 5 * 1048576 + 1048575, "Trimmed working set; estimated freed 5 MiB."},
  };
  for (const Case& c : cases)
    EXPECT_EQ(memory_trim_result_text(c.manual, c.freed), c.text);
}

class MemoryTrimTarget : public ::testing::Test, public testing::ControlFixture {};

TEST_F(MemoryTrimTarget, WorkingSetFailuresBecomeControlErrors) {
  testing::FakeProcess& game = add_game();
  game.working_set = 64 * 1048576;
  auto handle =
      processes.open_process(game.pid, platform::process_access::kQueryLimitedInformation);
  ASSERT_TRUE(handle);
  EXPECT_EQ(process_working_set_bytes(processes, **handle),
            ControlResult<std::uint64_t>(std::uint64_t{64 * 1048576}));

  struct Case {
    std::uint32_t code;
    ControlError error;
  };
  const std::vector<Case> cases = {
      {5, ControlError::access_denied("Access denied.")},
      {87, ControlError::process_exited()},
      {299, ControlError::failed("K32GetProcessMemoryInfo failed with error 299.")},
  };
  game.working_set.reset();
  for (const Case& c : cases) {
    game.working_set_error = c.code;
    auto read = process_working_set_bytes(processes, **handle);
    ASSERT_FALSE(read) << c.code;
    EXPECT_EQ(read.error(), c.error) << c.code;
  }
}

TEST_F(MemoryTrimTarget, DefaultExclusionsAreRefusedBeforeAnyOpen) {
  processes.add(700, "explorer.exe", "C:\\Windows\\explorer.exe").creation_time = 3;
  processes.opens.clear();
  for (const char* name : {"Explorer.EXE", " explorer.exe "}) {
    ProcessTarget target{name, "C:\\Windows\\explorer.exe", 3, 700};
    auto opened = open_memory_trim_target(context, target, false);
    ASSERT_FALSE(opened) << name;
    EXPECT_EQ(opened.error(),
              ControlError::access_denied("Built-in Windows processes cannot be modified."));
  }
  EXPECT_THAT(processes.opens, IsEmpty());

  add_game().creation_time = 9;
  auto opened = open_memory_trim_target(context, target_of(4312), false);
  ASSERT_TRUE(opened) << opened.error().text();
  EXPECT_EQ(opened->key.process_id, 4312u);
  ASSERT_FALSE(processes.opens.empty());
  EXPECT_EQ(processes.opens.back().access, 0x1100u) << "set quota and limited query";
}

}  // namespace
}  // namespace quellmark
