// TerminateProcess through the seam on a child of the test, opened by the control layer with its
// terminate profile; the failures StopProcesses words are the raw codes Windows gives.

#include <windows.h>

#include <gtest/gtest.h>

#include "control/process_target.h"
#include "platform/windows/path_resolver.h"
#include "platform/windows/process_control.h"
#include "platform/windows/process_termination.h"
#include "platform/windows/processes.h"
#include "recovery/recovery_client.h"
#include "windows/support/child_process.h"
#include "windows/support/child_target.h"
#include "windows/support/trusting_processes.h"

namespace quellmark {
namespace {

namespace access = platform::process_access;
using testing::ChildProcess;

// Sixty echo requests, sent about a second apart, keep the child running far longer than the five
// seconds exit_code() waits.
constexpr const wchar_t* kPing = L"C:\\windows\\system32\\ping.exe -n 60 127.0.0.1";

class WineTermination : public ::testing::Test {
 protected:
  WineTermination() : child_(kPing), trusting_(real_) {}

  // A fatal failure here keeps the test body from running, so the tests use child_ and target_
  // without checking them again.
  void SetUp() override {
    ASSERT_TRUE(child_.started());
    trusting_.trust(child_.pid());
    auto target = testing::child_process_target(real_, child_.pid(), "ping.exe");
    ASSERT_TRUE(target);
    target_ = *target;
  }

  // Gives STILL_ACTIVE (259) if the child has not ended within five seconds or its code cannot be
  // read, so a comparison with the expected 1 fails instead of hanging.
  DWORD exit_code() {
    if (WaitForSingleObject(child_.handle(), 5000) != WAIT_OBJECT_0) return STILL_ACTIVE;
    DWORD code = STILL_ACTIVE;
    GetExitCodeProcess(child_.handle(), &code);
    return code;
  }

  ChildProcess child_;
  platform::windows::WindowsProcesses real_;
  testing::TrustingProcesses trusting_;
  platform::windows::WindowsProcessControl control_;
  platform::windows::WindowsPathResolver paths_;
  platform::windows::WindowsProcessTermination termination_;
  RecoveryClient client_;
  // Members are initialised in declaration order, so this must stay below trusting_, control_,
  // paths_ and client_, just as trusting_ must stay below real_.
  ControlContext context_{trusting_, control_, paths_, client_, GetCurrentProcessId()};
  ProcessTarget target_;
};

TEST_F(WineTermination, TheTerminateProfileEndsTheChildWithTheGivenCode) {
  auto opened = open_process_for_control(context_, target_, false, AccessProfile::Terminate);
  ASSERT_TRUE(opened) << opened.error().text();
  auto ended = termination_.terminate(*opened->handle, 1);
  ASSERT_TRUE(ended) << ended.error().message;
  EXPECT_EQ(exit_code(), 1u);
}

// Opens the child straight through real_ rather than open_process_for_control, so the handle
// carries only the query right and the refusal comes from the terminate call itself.
TEST_F(WineTermination, AHandleWithoutTheTerminateRightIsRefused) {
  auto handle = real_.open_process(child_.pid(), access::kQueryLimitedInformation);
  ASSERT_TRUE(handle);
  auto refused = termination_.terminate(**handle, 1);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, platform::OsErrorKind::AccessDenied);
  EXPECT_EQ(refused.error().code, static_cast<std::uint32_t>(ERROR_ACCESS_DENIED));
  // A zero timeout only polls: WAIT_TIMEOUT means the child is still running after the refused
  // call.
  EXPECT_EQ(WaitForSingleObject(child_.handle(), 0), static_cast<DWORD>(WAIT_TIMEOUT));
}

}  // namespace
}  // namespace quellmark
