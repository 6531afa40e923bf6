// CPU allocation and the active power plan against the real system under Wine: the affinity mask
// of a child changes, is restored on release and, when the program is killed with the claim held,
// by the watchdog; the CPU Set inventory parses; what Wine lacks (default CPU Sets, the active
// power plan) fails cleanly with nothing journaled and nothing changed.

#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "control/cpu_allocation_control.h"
#include "control/power_plan_control.h"
#include "core/text.h"
#include "observation/process_snapshot.h"
#include "platform/windows/child_process.h"
#include "platform/windows/handle.h"
#include "platform/windows/path_resolver.h"
#include "platform/windows/power_api.h"
#include "platform/windows/process_control.h"
#include "platform/windows/processes.h"
#include "platform/windows/system_info.h"
#include "platform/windows/wide.h"
#include "recovery/loopback_watchdog.h"
#include "recovery/recovery_helper.h"
#include "support/temp_dir.h"
#include "windows/support/child_process.h"
#include "windows/support/child_target.h"
#include "windows/support/test_roles.h"
#include "windows/support/trusting_processes.h"

namespace quellmark {
namespace {

using namespace std::chrono_literals;
using platform::windows::UniqueHandle;
using testing::environment;
using testing::own_executable;

// Confines a ping child to processor 0 and checks that its affinity mask comes back, both through
// an ordinary release and after the claiming program is killed. For the second case the test
// executable starts itself again: an environment variable read during static initialisation turns
// that copy into the claim program, which starts a watchdog of its own and reports over standard
// output. The remaining tests read the CPU Set inventory and make the CPU Set and power plan calls
// fail, expecting no journal command. Tests that compare masks need a child allowed on more than
// one processor.
constexpr const wchar_t* kPing = L"C:\\windows\\system32\\ping.exe -n 60 127.0.0.1";
// "<log folder>|<pid>": the claim program's role; the watchdog's role is the recovery tests'.
constexpr const wchar_t* kAffinityClaimMode = L"QUELLMARK_TEST_AFFINITY_CLAIM";
constexpr const wchar_t* kWatchdogMode = L"QUELLMARK_TEST_WATCHDOG_DIR";

using testing::observed_affinity;

// Builds the identity from the live process: lower-case file name, full path, creation time and
// id. The creation time matters because Windows can give the id of an ended process to a new one.
// For C:\windows\system32\ping.exe the last backslash is at index 19, so the name starts at 20;
// with no backslash, npos + 1 wraps to 0 and the whole text is the name.
Result<ProcessTarget> target_of(platform::Processes& processes, std::uint32_t pid) {
  auto handle = processes.open_process(pid, platform::process_access::kQueryLimitedInformation);
  if (!handle) return fail("OpenProcess");
  auto times = processes.times(**handle);
  auto image = processes.image_path(**handle);
  if (!times || !image) return fail("The target's identity could not be read.");
  const std::string path = image->text;
  return ProcessTarget{ascii_lowercase(path.substr(path.find_last_of('\\') + 1)), path,
                       times->creation, pid};
}

// Claims processor 0 alone for the process, reports "ready" and waits to be killed.
[[noreturn]] void run_affinity_claim_child(const std::wstring& role) {
  // A Windows path cannot contain a bar, so the first one ends the folder: "C:\t|312" gives the
  // folder C:\t and the process id 312.
  const std::size_t bar = role.find(L'|');
  const std::wstring folder = role.substr(0, bar);
  const auto pid = static_cast<std::uint32_t>(std::stoul(role.substr(bar + 1)));
  platform::StandardStreams streams = platform::windows::standard_streams();
  // The watchdog is started from this same executable. Its role must be set, and this one removed,
  // before that start, or a process inheriting the environment would take the claim role again.
  SetEnvironmentVariableW(kAffinityClaimMode, nullptr);
  SetEnvironmentVariableW(kWatchdogMode, folder.c_str());
  platform::windows::WindowsChildProcesses children;
  RecoveryClient& client = recovery_client();
  // The guard stays in scope until the process ends. ExitProcess and a kill both skip the
  // destructors of locals, so nothing on this stack gives the claim back.
  auto guard = start_recovery_watchdog(client, children, own_executable());

  platform::windows::WindowsProcesses real;
  testing::TrustingProcesses trusting(real);
  trusting.trust(pid);
  platform::windows::WindowsProcessControl control;
  platform::windows::WindowsPathResolver paths;
  platform::windows::WindowsSystemInfo system;
  ControlContext context{trusting, control, paths, client, GetCurrentProcessId()};
  std::string failure;
  // The steps build on each other, so the first one to fail supplies the text and the later ones
  // are not tried.
  if (!guard) {
    failure = failure_text(guard);
  } else if (auto target = target_of(trusting, pid); !target) {
    failure = target.error().message;
  } else {
    CpuAllocationState state;
    CpuSetInventory inventory(system);
    auto applied = apply_cpu_allocation(context, state, inventory,
                                        {CpuAllocationMethod::ProcessorAffinityHard, 0x1, *target,
                                         ControlOwner::ProcessorAffinityHard},
                                        true);
    if (!applied) failure = applied.error().error.text();
  }
  (void)streams.output.write_all(failure.empty() ? "ready\n" : "failed: " + failure + "\n");
  // The failure line has already been written, so the parent's comparison with "ready" shows the
  // reason and not just a closed pipe.
  if (!failure.empty()) ExitProcess(4);
  // Keeps the claim held until the parent kills the process. If that does not happen, the process
  // ends by itself after a minute.
  Sleep(60000);
  ExitProcess(5);
}

// Runs before main, so the role never reaches the test runner.
const bool kAffinityChildRole = [] {
  // Without the variable this is an ordinary test run and the constant becomes false. With it, the
  // call below does not return.
  if (const std::wstring role = environment(kAffinityClaimMode); !role.empty())
    run_affinity_claim_child(role);
  return false;
}();

// As the members are constructed in declaration order, context_ has to stay below the objects it
// is built from, and watchdog_ below client_.
class WineAllocation : public ::testing::Test {
 protected:
  WineAllocation() : child_(kPing), trusting_(real_), watchdog_(client_) {}

  void SetUp() override {
    ASSERT_FALSE(kAffinityChildRole);
    ASSERT_TRUE(child_.started());
    trusting_.trust(child_.pid());
    auto target = target_of(real_, child_.pid());
    ASSERT_TRUE(target) << target.error().message;
    target_ = *target;
    // Read before a test makes its claim, as this is the mask that a release must bring back.
    original_ = observed_affinity(child_.pid());
    ASSERT_NE(original_, 0u);
    // A child already limited to 0x1 would look the same before, during and after the claim. With
    // a mask of 0xF, the change to 0x1 and back can be seen.
    if (original_ == 0x1) GTEST_SKIP() << "one processor: nothing to confine";
  }

  std::vector<std::string> words() {
    std::vector<std::string> out;
    for (const RecoveryCommand& command : watchdog_.commands())
      out.push_back(testing::journal_word(command));
    return out;
  }

  // Only method and mask vary. The owner is the same for the soft method too, and the target is
  // the fixture's child.
  CpuAllocationClaim claim(CpuAllocationMethod method, std::uint64_t mask) {
    return {method, mask, target_, ControlOwner::ProcessorAffinityHard};
  }

  testing::ChildProcess child_;
  platform::windows::WindowsProcesses real_;
  testing::TrustingProcesses trusting_;
  platform::windows::WindowsProcessControl control_;
  platform::windows::WindowsPathResolver paths_;
  platform::windows::WindowsSystemInfo system_;
  RecoveryClient client_;
  testing::LoopbackWatchdog watchdog_;
  ControlContext context_{trusting_, control_, paths_, client_, GetCurrentProcessId()};
  ProcessTarget target_;
  std::uint64_t original_ = 0;
};

TEST_F(WineAllocation, HardClaimConfinesTheChildAndItsReleaseRestoresIt) {
  CpuAllocationState state;
  const CpuAllocationClaim hard = claim(CpuAllocationMethod::ProcessorAffinityHard, 0x1);
  const ProcessClaimKey key = process_claim_key(target_);
  // apply_cpu_allocation is called directly here, so the test enters the claim in the state
  // itself. The later submission for this owner then has a claim to withdraw.
  state.claims[hard.owner][key] = hard;
  CpuSetInventory inventory(system_);
  auto applied = apply_cpu_allocation(context_, state, inventory, hard, true);
  ASSERT_TRUE(applied) << applied.error().error.text();
  EXPECT_EQ(*applied, CpuAllocationOutcome::Applied);
  EXPECT_EQ(observed_affinity(child_.pid()), 0x1u);
  EXPECT_THAT(words(), ::testing::ElementsAre("begin", "commit"));

  EXPECT_EQ(*apply_cpu_allocation(context_, state, inventory, hard, true),
            CpuAllocationOutcome::AlreadySet);
  // Still the first begin and commit: applying a mask that is already in place adds nothing to the
  // journal.
  EXPECT_EQ(words().size(), 2u);

  // An empty list replaces the owner's claims with none, which is how the claim is released and
  // the old mask written back.
  CpuAllocationBatch batch = submit_cpu_allocation_claims(context_, state, hard.owner, {});
  EXPECT_TRUE(batch.failures.empty()) << batch.failures[0].error.text();
  EXPECT_THAT(batch.changed_owners, ::testing::ElementsAre(ControlOwner::ProcessorAffinityHard));
  EXPECT_EQ(observed_affinity(child_.pid()), original_);
  EXPECT_FALSE(cpu_allocation_holds_work(state));
}

TEST_F(WineAllocation, TheRealCpuSetInventoryParses) {
  // Read at the size the system asks for: whole records, one per processor.
  const auto records = system_.system_cpu_set_information();
  ASSERT_TRUE(records) << records.error().message;
  std::printf("CPU Set records under Wine: %zu bytes\n", records->size());
  // Zero bytes would also pass the division check below, so an empty answer is ruled out first.
  ASSERT_GT(records->size(), 0u);
  EXPECT_EQ(records->size() % 32, 0u);
  auto inventory = read_cpu_set_inventory(system_);
  ASSERT_TRUE(inventory) << inventory.error().text();
  ASSERT_FALSE(inventory->empty());
  // With 32 bytes to a record, 256 bytes must give 8 entries; fewer would mean that the parser
  // dropped some.
  EXPECT_EQ(inventory->size(), records->size() / 32);
  for (std::size_t i = 0; i < inventory->size(); ++i) {
    // A CPU Set id is not a processor index: ids are expected from 256 up, while the logical index
    // counts from 0 in list order.
    EXPECT_GE((*inventory)[i].id, 256u);
    EXPECT_EQ((*inventory)[i].logical_processor_index, i);
  }
}

TEST_F(WineAllocation, SoftClaimFailsCleanlyWhereDefaultCpuSetsAreMissing) {
  CpuAllocationState state;
  CpuSetInventory inventory(system_);
  auto applied = apply_cpu_allocation(context_, state, inventory,
                                      claim(CpuAllocationMethod::CpuSetsSoft, 0x1), true);
  ASSERT_FALSE(applied);
  std::printf("CPU Sets under Wine: %s\n", applied.error().error.text().c_str());
  EXPECT_FALSE(applied.error().inventory);
  // The call that fails is the one reading the current default sets. Without the old value there
  // is nothing to restore to, so the attempt ends before a begin is sent. Windows error 127 means
  // that a procedure was not found.
  EXPECT_EQ(applied.error().error,
            ControlError::failed("GetProcessDefaultCpuSets failed with Windows error 127."));
  EXPECT_TRUE(words().empty());
  EXPECT_TRUE(state.cpu_set_records.empty());
  EXPECT_EQ(observed_affinity(child_.pid()), original_);
}

// The switch stops at reading the active plan, before anything is journaled. Only the start of the
// message is compared, and the error code is printed.
TEST(WinePowerPlan, SwitchFailsCleanlyWithoutTheActivePlan) {
  RecoveryClient client;
  testing::LoopbackWatchdog watchdog(client);
  platform::windows::WindowsPowerApi power;
  PowerPlanContext plans{power, client};
  auto switched = switch_active_power_plan(plans, "8c5e7fda-e8bf-4a96-9a85-a6e23a8c635c");
  ASSERT_FALSE(switched);
  std::printf("Power plan switch under Wine: %s\n", switched.error().message.c_str());
  EXPECT_THAT(switched.error().message,
              ::testing::StartsWith("PowerGetActiveScheme failed with error code "));
  EXPECT_TRUE(watchdog.commands().empty());
}

// The killed program's claim is the watchdog's to give back.
TEST(WineAllocationRecovery, KilledProgramsAffinityClaimIsRestored) {
  testing::TempDir dir;
  testing::ChildProcess ping(kPing);
  ASSERT_TRUE(ping.started());
  const DWORD pid = ping.pid();
  // Has to be read before the claim program starts; afterwards the mask would already be 0x1 and
  // the restore could not be told from the claim.
  const std::uint64_t original = observed_affinity(pid);
  if (original == 0x1) GTEST_SKIP() << "one processor: nothing to confine";

  auto program =
      testing::start_role(kAffinityClaimMode, dir.path().wstring() + L"|" + std::to_wstring(pid));
  ASSERT_TRUE(program);
  auto output = program->take_output();
  // Blocks until the program has written its line, which it does only after the claim was applied
  // or has failed, so the mask can be checked without polling.
  ASSERT_EQ(testing::read_line(*output), "ready\n");
  EXPECT_EQ(observed_affinity(pid), 0x1u);

  UniqueHandle handle(OpenProcess(PROCESS_TERMINATE, FALSE, program->process_id()));
  ASSERT_TRUE(handle);
  // The terminated program runs no cleanup of its own, so a mask that returns was put back from
  // outside it.
  ASSERT_TRUE(TerminateProcess(handle.get(), 9));
  const auto killed = std::chrono::steady_clock::now();
  // The restore happens in another process at its own pace, so the mask is polled every 10 ms for
  // up to 5 seconds. The check after the loop decides the result.
  while (observed_affinity(pid) != original && std::chrono::steady_clock::now() - killed < 5s)
    std::this_thread::sleep_for(10ms);
  EXPECT_EQ(observed_affinity(pid), original);

  const auto log = dir.path() / "quellmark-recovery.log";
  std::string text;
  // The mask can be back before the log is complete, so this waits for the closing message,
  // sleeping up to 200 times 10 ms, about 2 seconds.
  for (int i = 0; i < 200 && text.find("finished restoration") == std::string::npos; ++i) {
    std::this_thread::sleep_for(10ms);
    text = testing::read_file(log);
  }
  // The colon after the id keeps process 312 from matching an entry for 3120.
  EXPECT_NE(text.find("Restored process:" + std::to_string(pid) + ":"), std::string::npos) << text;
  // The log holds the mask as a decimal number, so an original mask of 0xF must appear as 15.
  EXPECT_NE(text.find(":affinity to {\"property\":\"affinity\",\"value\":" +
                      std::to_string(original) + "}."),
            std::string::npos)
      << text;
}

}  // namespace
}  // namespace quellmark
