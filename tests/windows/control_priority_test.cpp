// The control layer against real processes under Wine: priority class works on other processes;
// the properties Wine stubs must fail cleanly and leave no open journal entry.

#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <regex>

#include "control/attribute_calls.h"
#include "control/gpu_priority_control.h"
#include "control/io_priority_control.h"
#include "control/power_throttling_control.h"
#include "control/priority_class_control.h"
#include "control/thread_priority.h"
#include "platform/windows/path_resolver.h"
#include "platform/windows/process_control.h"
#include "platform/windows/processes.h"
#include "platform/windows/thread_control.h"
#include "platform/windows/wide.h"
#include "recovery/loopback_watchdog.h"
#include "support/temp_dir.h"
#include "windows/support/child_process.h"
#include "windows/support/child_target.h"
#include "windows/support/thread_priorities.h"
#include "windows/support/trusting_processes.h"
#include "test_paths.h"

namespace quellmark {
namespace {

using testing::ChildProcess;
using ::testing::ElementsAre;
using testing::observed_thread_priorities;

// Applies and releases property claims on a live ping child, then compares what the call returned,
// what a fresh look at the child shows, and which commands reached the recovery client. The
// fixture passes the same context to the claim calls, and the loopback watchdog attached to its
// client keeps the journal that words() turns into text. A successful write must show as a begin
// followed by a commit, and a refused or failed one as nothing. Ping sends 60 echoes about a
// second apart, so the child outlives a test of ordinary length.
constexpr const wchar_t* kPing = L"C:\\windows\\system32\\ping.exe -n 60 127.0.0.1";

// Members are constructed in the order they are declared. trusting_ is built from real_, watchdog_
// from client_ and context_ from four earlier members, so moving one above what it is built from
// would use an object that does not exist yet.
class WineControl : public ::testing::Test {
 protected:
  // The child is started here, but a fatal assertion cannot be used in a constructor, so SetUp
  // checks whether the start worked.
  WineControl() : child_(kPing), trusting_(real_), watchdog_(client_) {}

  void SetUp() override {
    ASSERT_TRUE(child_.started());
    // Done before any test body runs, since the claims go through trusting_ and not through real_.
    // A fatal failure in SetUp keeps the body from running, so tests can rely on target_.
    trusting_.trust(child_.pid());
    auto target = testing::child_process_target(real_, child_.pid(), "ping.exe");
    ASSERT_TRUE(target);
    target_ = *target;
  }

  // What a third party sees.
  DWORD observed_class() {
    // A new handle with only the query right, so the value does not come from anything the control
    // layer holds or remembers.
    HANDLE h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, child_.pid());
    const DWORD value = GetPriorityClass(h);
    CloseHandle(h);
    return value;
  }

  // Tests the variant's alternatives one by one. An alternative not listed becomes "other" instead
  // of being dropped, so an unexpected command still breaks a comparison.
  static std::string word(const RecoveryCommand& command) {
    if (std::holds_alternative<RecoveryCommand::Begin>(command.value)) return "begin";
    if (std::holds_alternative<RecoveryCommand::Commit>(command.value)) return "commit";
    if (std::holds_alternative<RecoveryCommand::Cancel>(command.value)) return "cancel";
    if (std::holds_alternative<RecoveryCommand::ForgetProcess>(command.value)) return "forget";
    return "other";
  }

  // Covers everything since the fixture was built, not just the last call, so counts add up within
  // a test: two after the first claim, and still two after a claim that changed nothing.
  std::vector<std::string> words() {
    std::vector<std::string> out;
    for (const RecoveryCommand& command : watchdog_.commands())
      out.push_back(word(command));
    return out;
  }

  ChildProcess child_;
  platform::windows::WindowsProcesses real_;
  testing::TrustingProcesses trusting_;
  platform::windows::WindowsProcessControl control_;
  platform::windows::WindowsPathResolver paths_;
  RecoveryClient client_;
  testing::LoopbackWatchdog watchdog_;
  ControlContext context_{trusting_, control_, paths_, client_, GetCurrentProcessId()};
  ProcessTarget target_;
};

TEST_F(WineControl, PriorityClaimChangesTheChildAndReleaseRestoresIt) {
  // The release is checked against this same class at the end, so a child that started in another
  // class would make that check meaningless.
  ASSERT_EQ(observed_class(), static_cast<DWORD>(NORMAL_PRIORITY_CLASS));
  PriorityEfficiencyState state;
  auto applied = submit_automatic_priority_claim(
      context_, state,
      {target_, PriorityClassIndex::BelowNormal, BoundMode::Exact, ControlOwner::ProcessPriority},
      true);
  ASSERT_TRUE(applied) << applied.error().text();
  EXPECT_EQ(*applied, ApplyOutcome::Applied);
  EXPECT_EQ(observed_class(), static_cast<DWORD>(BELOW_NORMAL_PRIORITY_CLASS));
  EXPECT_THAT(words(), ElementsAre("begin", "commit"));

  // Re-asserting a claim that holds writes and journals nothing.
  EXPECT_EQ(*submit_automatic_priority_claim(context_, state,
                                             {target_, PriorityClassIndex::BelowNormal,
                                              BoundMode::Exact, ControlOwner::ProcessPriority},
                                             true),
            ApplyOutcome::AlreadySet);
  EXPECT_EQ(words().size(), 2u);

  ClaimReleaseReport report = release_priority_claims_of_owner(
      context_, state, ControlOwner::ProcessPriority, {}, ControlClock::now());
  // The streamed text is evaluated only when the expectation fails, so failures[0] is not touched
  // while the list is empty.
  EXPECT_TRUE(report.failures.empty()) << report.failures[0].error.text();
  EXPECT_EQ(report.released, 1u);
  EXPECT_EQ(observed_class(), static_cast<DWORD>(NORMAL_PRIORITY_CLASS));
  // With no record left in the state, a later release has nothing to restore a second time.
  EXPECT_TRUE(state.priority_class.records.empty());
}

TEST_F(WineControl, OwnProcessIsRefusedBeforeAnythingIsWritten) {
  ProcessTarget own = target_;
  // Only the id is replaced; name and path still describe ping. The id equals the last value given
  // to context_, which is the program's own.
  own.process_id = GetCurrentProcessId();
  PriorityEfficiencyState state;
  auto refused = apply_priority_class(
      context_, state, {own, PriorityClassIndex::Idle, BoundMode::Exact, ControlOwner::ProcessList},
      true);
  EXPECT_EQ(refused.error(), ControlError::access_denied("Quellmark cannot modify this process."));
  EXPECT_TRUE(words().empty());
}

TEST_F(WineControl, StubbedPropertiesFailCleanlyWithoutAnOpenJournalEntry) {
  IoPriorityState io;
  auto result = apply_io_priority(context_, io,
                                  {target_, BoundMode::Exact, 4, ControlOwner::ProcessList}, true);
  ASSERT_FALSE(result);
  // The full text is printed because the checks below fix only its kind and its beginning, not the
  // status code.
  std::printf("I/O priority under Wine: %s\n", result.error().text().c_str());
  EXPECT_EQ(result.error().kind, ControlError::Kind::Failed);
  EXPECT_THAT(result.error().text(), ::testing::StartsWith("NTSTATUS 0x"));
  // A record left after a failed write would make a later release restore a value that was never
  // changed.
  EXPECT_TRUE(io.records.empty());
  EXPECT_TRUE(words().empty());

  // The two setters below take a handle rather than a target and a state, so the test has to open
  // one with write access itself.
  auto opened = open_process_for_control(context_, target_, true, AccessProfile::PropertyWrite);
  ASSERT_TRUE(opened) << opened.error().text();
  auto memory = set_memory_priority(control_, *opened->handle, 2);
  ASSERT_FALSE(memory);
  std::printf("Memory priority under Wine: %s\n", memory.error().text().c_str());
  EXPECT_THAT(memory.error().text(), ::testing::StartsWith("SetProcessInformation failed"));

  // Power throttling goes through the same call, which Wine does not implement for it.
  auto throttling = set_power_throttling(
      control_, *opened->handle,
      PowerThrottlingState{1, kThrottleExecutionSpeed, kThrottleExecutionSpeed});
  ASSERT_FALSE(throttling);
  std::printf("Power throttling under Wine: %s\n", throttling.error().text().c_str());
  // The child is still running, so the failure must not be mistaken for a process that has ended.
  EXPECT_NE(throttling.error().kind, ControlError::Kind::ProcessExited);
  EXPECT_FALSE(throttling.error().text().empty());

  GpuPriorityState gpu;
  auto gpu_result = apply_gpu_priority(
      context_, gpu, {target_, BoundMode::Exact, 0, ControlOwner::ProcessList}, true);
  ASSERT_FALSE(gpu_result);
  std::printf("GPU priority under Wine: %s\n", gpu_result.error().text().c_str());
  EXPECT_TRUE(gpu.records.empty());
  // Counts from the start of the test, so it covers all four failed attempts, not just the GPU
  // one.
  EXPECT_TRUE(words().empty());
}

TEST_F(WineControl, ThreadPriorityOfAllTheChildsThreadsAndItsRestore) {
  const std::vector<int> before = observed_thread_priorities(child_.pid());
  // An empty list would let the loop over the priorities below pass without checking a thread.
  ASSERT_FALSE(before.empty());
  platform::windows::WindowsThreadControl threads;
  ThreadControlContext context{context_, threads};
  ThreadPriorityState state;
  ThreadSnapshotCache cache;
  auto outcome = apply_thread_priority(
      context, state, cache,
      {target_, ApplyBound::Exact, ThreadPriorityLevel::Lowest, ControlOwner::ThreadPriority},
      true);
  ASSERT_TRUE(outcome) << outcome.error().text();
  EXPECT_GE(outcome->changed, 1u);
  // The value -2 is THREAD_PRIORITY_LOWEST, read back from the child's threads rather than from
  // the outcome.
  for (int priority : observed_thread_priorities(child_.pid()))
    EXPECT_EQ(priority, -2);
  const auto journal = words();
  // Each changed thread has its own journal pair: three changed threads need three begins and
  // three commits. Only the totals are compared, not how the pairs are interleaved.
  EXPECT_EQ(std::count(journal.begin(), journal.end(), "begin"),
            static_cast<long>(outcome->changed));
  EXPECT_EQ(std::count(journal.begin(), journal.end(), "commit"),
            static_cast<long>(outcome->changed));

  ThreadRestoreReport report =
      release_all_thread_priority_targets(context, state, ControlClock::now());
  EXPECT_TRUE(report.failures.empty()) << report.failures[0].error.text();
  EXPECT_EQ(report.restored, outcome->changed);
  // Compares the whole list, so the number of threads must match as well as each priority.
  EXPECT_EQ(observed_thread_priorities(child_.pid()), before);
  EXPECT_TRUE(state.records.empty());
}

// The attribute calls use the handle they are given, never one of their own.
TEST_F(WineControl, AttributeCallsHaveOnlyTheAccessOfTheGivenHandle) {
  namespace access = platform::process_access;
  auto limited = real_.open_process(child_.pid(), access::kQueryLimitedInformation);
  ASSERT_TRUE(limited);
  auto read = control_.priority_class(**limited);
  ASSERT_TRUE(read) << read.error().message;
  EXPECT_EQ(*read, static_cast<std::uint32_t>(NORMAL_PRIORITY_CLASS));
  // Setting the class needs PROCESS_SET_INFORMATION, which this handle lacks. A call that opened
  // its own handle would succeed here, as the test itself can get that right further down.
  auto refused = control_.set_priority_class(**limited, BELOW_NORMAL_PRIORITY_CLASS);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, platform::OsErrorKind::AccessDenied);
  EXPECT_EQ(refused.error().code, static_cast<std::uint32_t>(ERROR_ACCESS_DENIED));
  EXPECT_EQ(observed_class(), static_cast<DWORD>(NORMAL_PRIORITY_CLASS));

  // The same call on the same child now succeeds, which ties the earlier refusal to the handle's
  // rights and not to the process.
  auto writable =
      real_.open_process(child_.pid(), access::kSetInformation | access::kQueryLimitedInformation);
  ASSERT_TRUE(writable);
  EXPECT_TRUE(control_.set_priority_class(**writable, BELOW_NORMAL_PRIORITY_CLASS));
  EXPECT_EQ(observed_class(), static_cast<DWORD>(BELOW_NORMAL_PRIORITY_CLASS));
  EXPECT_TRUE(control_.set_priority_class(**writable, NORMAL_PRIORITY_CLASS));

  const std::string source = testing::read_file(std::filesystem::path(platform::windows::to_wide(
      QUELLMARK_SOURCE_DIR "/src/platform/windows/process_control.cpp")));
  // An unreadable file would come back empty and the search below would pass without having looked
  // at anything.
  ASSERT_FALSE(source.empty());
  // Matches the plain call, with or without a space before the bracket, but not open_process( or
  // OpenProcessToken(.
  EXPECT_FALSE(std::regex_search(source, std::regex(R"(\bOpenProcess\s*\()")));
}

}  // namespace
}  // namespace quellmark
