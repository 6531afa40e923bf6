// The priority defaults passes and Background Efficiency against a spawned child under Wine:
// Thread Priority changes the child's threads and gives them back with the master switch off;
// Background Efficiency meets Wine's missing throttling read (its run-time lookup answers 127)
// and leaves nothing claimed or journaled; the I/O, GPU and memory passes each end in the failed
// row of the call Wine lacks.

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "features/background_efficiency_pass.h"
#include "features/gpu_priority_pass.h"
#include "features/io_priority_pass.h"
#include "features/memory_priority_pass.h"
#include "features/thread_priority_pass.h"
#include "observation/process_snapshot.h"
#include "platform/windows/path_resolver.h"
#include "platform/windows/process_control.h"
#include "platform/windows/processes.h"
#include "platform/windows/thread_control.h"
#include "platform/windows/window_queries.h"
#include "recovery/loopback_watchdog.h"
#include "windows/support/child_process.h"
#include "windows/support/trusting_processes.h"

namespace quellmark {
namespace {

// Runs the priority passes against one live ping.exe child and checks the returned status, the log
// rows and, for threads, the child itself. SetUp trusts the child in the process gate, learns its
// executable path and turns the master switch on over the default settings. Each test then
// switches its sections on, adds a rule for that path, takes observations and calls the pass with
// env_. The passes keep what they changed in state objects local to the test, so the same object
// must go to the later call that restores.
class WinePriorityFamily : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(child_.started());
    processes_.trust(child_.pid());
    auto handle =
        real_.open_process(child_.pid(), platform::process_access::kQueryLimitedInformation);
    ASSERT_TRUE(handle);
    auto image = real_.image_path(**handle);
    ASSERT_TRUE(image);
    // The rules match on the executable path, so it is read from the running child instead of
    // being copied from the command line.
    child_path_ = image->text;
    settings_ = default_settings();
    settings_.general.enabled = true;
  }

  // Only the path and the enabled flag are set; the caller adds the one level its pass reads,
  // which keeps the rule from asking for anything else.
  ProcessExclusionRule child_rule() const {
    ProcessExclusionRule rule;
    rule.enabled = true;
    rule.executable_path = child_path_;
    return rule;
  }

  // Builds new observations on each call. A second evaluation takes its own set, as the thread
  // test does after the master switch changes.
  RuntimeObservations observe() {
    return RuntimeObservations(system_observation_providers(processes_, windows_));
  }

  // The tests compare the whole vector, so an unexpected extra row fails them as well as a missing
  // one.
  std::vector<std::string> reasons() const {
    std::vector<std::string> texts;
    for (const ActionLogEntry& entry : action_log_entries(log_)) texts.push_back(entry.reason);
    return texts;
  }

  // Reads the level with plain Win32 calls, independent of the pass under test. It samples the
  // first of the child's threads that can be opened, not each of them. If none opens,
  // THREAD_PRIORITY_ERROR_RETURN comes back, which equals no real level and so fails the caller's
  // comparison.
  int child_thread_priority() {
    int priority = THREAD_PRIORITY_ERROR_RETURN;
    auto walk = threads_.walk_threads();
    for (const auto& thread : walk.entries) {
      if (thread.owner_pid != child_.pid()) continue;
      HANDLE handle = OpenThread(THREAD_QUERY_LIMITED_INFORMATION, FALSE, thread.thread_id);
      // A thread may end between the walk and this call, so a failed open moves on to the next
      // one.
      if (!handle) continue;
      priority = GetThreadPriority(handle);
      CloseHandle(handle);
      break;
    }
    return priority;
  }

  // Sixty echo requests at about one a second keep the child alive for roughly a minute, longer
  // than a test needs.
  testing::ChildProcess child_{L"C:\\windows\\system32\\ping.exe -n 60 127.0.0.1"};
  // Declaration order matters from here on: processes_ wraps real_, context_ is built from
  // processes_, control_, paths_ and client_, and env_ from context_ and clock_. Members are
  // destroyed in reverse, so users go before what they use.
  platform::windows::WindowsProcesses real_;
  testing::TrustingProcesses processes_{real_};
  platform::windows::WindowsWindowQueries windows_;
  platform::windows::WindowsProcessControl control_;
  platform::windows::WindowsThreadControl threads_;
  platform::windows::WindowsPathResolver paths_;
  RecoveryClient client_;
  testing::LoopbackWatchdog watchdog_{client_};
  ControlContext context_{processes_, control_, paths_, client_, GetCurrentProcessId()};
  const Clock& clock_ = system_clock();
  PassEnvironment env_{context_, clock_};
  ActionLog log_;
  Settings settings_;
  FailureCountMap failures_;
  std::string child_path_;
};

TEST_F(WinePriorityFamily, ThreadPriorityChangesTheChildAndTheMasterSwitchRestoresIt) {
  // A reference into settings_, so the edits below are seen when effective_thread_priority reads
  // settings_.
  ThreadPrioritySettings& section = settings_.thread_priority;
  section.enabled = true;
  section.foreground_detection_enabled = false;
  // The section itself asks for no particular level; BelowNormal comes from the child's rule
  // alone, so the change proves that the rule was matched.
  section.background_priority = ThreadPriorityLevel::Default;
  section.preserve_background_priority = false;
  ProcessExclusionRule rule = child_rule();
  rule.thread_background_priority = ThreadPriorityLevel::BelowNormal;
  section.exclusions.push_back(rule);
  ThreadPriorityState state;
  // The starting level must be Normal, both so that BelowNormal is a visible change and because
  // the restore is checked against Normal.
  const int before = child_thread_priority();
  ASSERT_EQ(before, THREAD_PRIORITY_NORMAL);

  auto observations = observe();
  ThreadPriorityStatus status =
      evaluate_thread_priority(env_, threads_, failures_, state,
                               effective_thread_priority(settings_, false), settings_.general,
                               observations, log_);
  EXPECT_EQ(status.status_text, "Thread Priority active.") << status.first_failure.value_or("");
  // The child's thread count is not fixed, so one or more will do. The log text is then built from
  // the reported count: for 2 it is "Priority updated for 2 thread(s)."
  ASSERT_GE(status.adjusted_threads, 1u) << status.first_failure.value_or("");
  EXPECT_EQ(child_thread_priority(), THREAD_PRIORITY_BELOW_NORMAL);
  const std::string applied =
      "Priority updated for " + std::to_string(status.adjusted_threads) + " thread(s).";
  EXPECT_EQ(reasons(), std::vector<std::string>{applied});

  // The section stays enabled and the same state is passed again, so the restore follows from the
  // master switch and from the records the first call left.
  settings_.general.enabled = false;
  auto again = observe();
  status = evaluate_thread_priority(env_, threads_, failures_, state,
                                    effective_thread_priority(settings_, false),
                                    settings_.general, again, log_);
  EXPECT_EQ(status.status_text, "Automation disabled.");
  EXPECT_EQ(child_thread_priority(), THREAD_PRIORITY_NORMAL);
  // An empty record list shows that the pass no longer considers itself the owner of any thread's
  // level.
  EXPECT_TRUE(state.records.empty());
}

TEST_F(WinePriorityFamily, BackgroundEfficiencyEndsInTheRowOfItsFailedThrottlingRead) {
  BackgroundEfficiencySettings& section = settings_.background_efficiency;
  section.enabled = true;
  section.foreground_detection_enabled = false;
  // Off for the section and Enabled in the rule, so the attempt on the child can come only from
  // the rule.
  section.background_efficiency_mode = false;
  BackgroundEfficiencyRule rule;
  rule.enabled = true;
  rule.executable_path = child_path_;
  rule.background_efficiency_mode = TriState::Enabled;
  section.custom_rules.push_back(rule);
  PriorityEfficiencyState state;

  auto observations = observe();
  const BackgroundEfficiencyStatus status =
      evaluate_background_efficiency(env_, failures_, state, settings_, observations, log_);
  EXPECT_EQ(status.status_text, "Background Efficiency active.");
  // 127 is neither a refusal nor "not offered for the process": a failed action.
  const std::string error = "GetProcessInformation failed with error 127.";
  EXPECT_EQ(status.failed_actions, 1u);
  EXPECT_EQ(status.skipped_processes, 0u);
  EXPECT_FALSE(status.throttling_unavailable);
  // The failure text appears twice: bare as the log reason, and behind the action, image name and
  // process id in the status.
  EXPECT_EQ(status.first_failure, "Apply ping.exe (" + std::to_string(child_.pid()) + "): " + error);
  EXPECT_EQ(reasons(), std::vector<std::string>{error});
  EXPECT_EQ(status.applied_processes, 0u);
  EXPECT_TRUE(state.priority_claims[ControlOwner::BackgroundEfficiency].empty());
  EXPECT_TRUE(state.power_throttling_claims[ControlOwner::BackgroundEfficiency].empty());
  // The client's state is shared, so it is read under its mutex. The guard is local to the body
  // and lets go before the fixture's watchdog_ and client_ are destroyed.
  std::lock_guard lock(client_.mutex);
  ASSERT_TRUE(client_.state);
  EXPECT_TRUE(client_.state->journal_mirror.empty());
}

// The three passes run one after another on the same observations and the same log_, so the final
// log check depends on the order of the calls.
TEST_F(WinePriorityFamily, IoGpuAndMemoryPassesEndInTheFailedRowsOfTheCallsWineLacks) {
  settings_.io_priority.enabled = true;
  settings_.io_priority.foreground_detection_enabled = false;
  settings_.io_priority.background_priority = IoPriorityLevel::Default;
  ProcessExclusionRule io_rule = child_rule();
  io_rule.io_background_priority = IoPriorityLevel::Low;
  settings_.io_priority.exclusions.push_back(io_rule);
  settings_.gpu_priority = {};
  settings_.gpu_priority.enabled = true;
  settings_.gpu_priority.foreground_detection_enabled = false;
  settings_.gpu_priority.background_priority = PriorityClass::Default;
  ProcessExclusionRule gpu_rule = child_rule();
  gpu_rule.gpu_background_priority = PriorityClass::BelowNormal;
  settings_.gpu_priority.exclusions.push_back(gpu_rule);
  settings_.memory_priority.enabled = true;
  settings_.memory_priority.foreground_detection_enabled = false;
  settings_.memory_priority.background_priority = MemoryPriorityLevel::Default;
  ProcessExclusionRule memory_rule = child_rule();
  memory_rule.memory_background_priority = MemoryPriorityLevel::Low;
  settings_.memory_priority.exclusions.push_back(memory_rule);

  auto observations = observe();
  IoPriorityState io;
  PriorityPassMemory io_memory;
  evaluate_io_priority(env_, failures_, io, effective_io_priority(settings_, false),
                       settings_.general, observations, log_, io_memory);
  const std::string apply = "Apply ping.exe (" + std::to_string(child_.pid()) + "): ";
  // STATUS_INVALID_INFO_CLASS: Wine's native call has no I/O priority class.
  EXPECT_EQ(io_memory.status.status_text, "I/O priority defaults active.");
  EXPECT_EQ(io_memory.status.failed_actions, 1u);
  // The counts are added up to check them together: the sum is zero when neither an adjusted nor a
  // skipped process was counted.
  EXPECT_EQ(io_memory.status.adjusted_processes + io_memory.status.skipped_processes, 0u);
  EXPECT_EQ(io_memory.status.first_failure, apply + "NTSTATUS 0xC0000003.");

  GpuPassState gpu_state;
  GpuPriorityState gpu;
  const GpuPriorityStatus gpu_status =
      evaluate_gpu_priority(env_, gpu_state, gpu, effective_gpu_priority(settings_, false),
                            settings_.general, observations, log_);
  // STATUS_PROCEDURE_NOT_FOUND: gdi32 lacks the scheduling-priority thunks.
  EXPECT_EQ(gpu_status.defaults.status_text, "GPU priority defaults active with failures.");
  EXPECT_EQ(gpu_status.defaults.failed_actions, 1u);
  EXPECT_EQ(gpu_status.defaults.adjusted_processes + gpu_status.defaults.skipped_processes +
                gpu_status.pending_processes + gpu_status.denied_processes,
            0u);
  EXPECT_EQ(gpu_status.defaults.first_failure, apply + "NTSTATUS 0xC000007A.");

  // The memory pass gets a failure map of its own, so the failure the I/O pass met on the same
  // child is not in it.
  FailureCountMap memory_failures;
  MemoryPriorityState memory;
  const MemoryPriorityStatus memory_status = evaluate_memory_priority_defaults(
      env_, memory_failures, memory, settings_, observations, log_);
  // The memory priority read is the same missing GetProcessInformation.
  EXPECT_TRUE(memory_status.enabled);
  EXPECT_EQ(memory_status.failed_actions, 1u);
  EXPECT_EQ(memory_status.adjusted_processes + memory_status.skipped_processes, 0u);
  EXPECT_EQ(memory_status.first_failure,
            apply + "GetProcessInformation failed with Windows error 127.");
  EXPECT_EQ(reasons(), (std::vector<std::string>{
                           "NTSTATUS 0xC0000003.", "NTSTATUS 0xC000007A.",
                           "GetProcessInformation failed with Windows error 127."}));

  // Whatever was applied is given back.
  EXPECT_TRUE(restore_all_io_priorities(context_, io));
  // EXPECT, not ASSERT, so that one failed restore does not keep the following one from running.
  EXPECT_TRUE(restore_all_gpu_priorities(context_, gpu));
  EXPECT_TRUE(restore_all_memory_priorities(context_, memory));
}

}  // namespace
}  // namespace quellmark
