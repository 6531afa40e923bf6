// The simulated TerminateProcess answers as Windows documents it: the terminate right is needed,
// and a handle whose process is gone is refused with access denied (Wine 8, measured, accepts
// that second request instead; the Wine test checks the right).

#include "support/fake_process_termination.h"
#include "support/win32_codes.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace quellmark {
namespace {

namespace access = platform::process_access;
using ::testing::ElementsAre;

TEST(FakeProcessTermination, EndsTheInstanceTheHandleNames) {
  testing::FakeProcesses processes;
  testing::FakeProcessTermination termination(processes);
  processes.add(10, "game.exe", "C:\\Games\\game.exe");
  auto handle = processes.open_process(10, access::kTerminate | access::kQueryLimitedInformation);
  ASSERT_TRUE(handle);
  ASSERT_TRUE(termination.terminate(**handle, 1));
  EXPECT_EQ(processes.find(10), nullptr);
  const std::uint64_t creation = 132000000000000000ull + 10;
  EXPECT_THAT(termination.terminated, ElementsAre(testing::TerminatedProcess{10, creation, 1}));

  // Once gone, Windows answers access denied on the same handle.
  auto again = termination.terminate(**handle, 1);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().code, testing::win32::kAccessDenied);
}

TEST(FakeProcessTermination, RefusesWithoutTheRightOrForAReusedPid) {
  testing::FakeProcesses processes;
  testing::FakeProcessTermination termination(processes);
  processes.add(10, "game.exe", "C:\\Games\\game.exe");
  auto query_only = processes.open_process(10, access::kQueryLimitedInformation);
  ASSERT_TRUE(query_only);
  auto refused = termination.terminate(**query_only, 1);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, platform::OsErrorKind::AccessDenied);

  auto handle = processes.open_process(10, access::kTerminate);
  ASSERT_TRUE(handle);
  processes.exit(10);
  processes.add(10, "other.exe", "C:\\Apps\\other.exe").creation_time += 5;
  EXPECT_FALSE(termination.terminate(**handle, 1));
  EXPECT_NE(processes.find(10), nullptr);
  EXPECT_TRUE(termination.terminated.empty());

  termination.failures = {87};
  auto scripted = termination.terminate(**handle, 1);
  ASSERT_FALSE(scripted);
  EXPECT_EQ(scripted.error().kind, platform::OsErrorKind::ProcessGone);
}

}  // namespace
}  // namespace quellmark
