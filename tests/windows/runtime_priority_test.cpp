// The automation runtime against a real process under Wine: a Process Priority rule for a spawned
// child changes its class within one cycle, and stopping the runtime gives it back.

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "observation/process_snapshot.h"
#include "windows/support/child_process.h"
#include "windows/support/real_runtime.h"

namespace quellmark {
namespace {

using namespace std::chrono_literals;

// Opens its own handle for each reading, apart from those the runtime holds. GetPriorityClass
// answers 0 on failure, which equals no priority class, so a failed reading cannot satisfy a
// comparison in the test.
DWORD observed_class(std::uint32_t pid) {
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  const DWORD value = GetPriorityClass(process);
  CloseHandle(process);
  return value;
}

TEST(WineRuntime, ProcessPriorityRuleChangesTheChildAndStoppingRestoresIt) {
  testing::ChildProcess child(L"C:\\windows\\system32\\ping.exe -n 60 127.0.0.1");
  ASSERT_TRUE(child.started());
  platform::windows::WindowsProcesses real;
  auto handle = real.open_process(child.pid(), platform::process_access::kQueryLimitedInformation);
  ASSERT_TRUE(handle);
  auto image = real.image_path(**handle);
  ASSERT_TRUE(image);
  // Both later checks lean on this starting class: the rule has to move the child away from it,
  // and shutdown has to bring it back.
  ASSERT_EQ(observed_class(child.pid()), static_cast<DWORD>(NORMAL_PRIORITY_CLASS));

  // Only the child is named; every other process keeps its class.
  Settings settings = default_settings();
  settings.general.enabled = true;
  ProcessPrioritySettings& section = settings.process_priority;
  section.enabled = true;
  // With foreground detection off, the result does not hang on which window has the focus.
  section.foreground_detection_enabled = false;
  section.background_priority = PriorityClass::Default;
  section.preserve_background_priority = false;
  ProcessExclusionRule rule;
  rule.enabled = true;
  rule.executable_path = image->text;
  // The section's own background priority is Default, so BelowNormal can reach the child just
  // through this rule.
  rule.process_background_priority = PriorityClass::BelowNormal;
  section.exclusions.push_back(rule);

  testing::RealRuntime platform(settings);
  platform.processes.trust(child.pid());
  const std::shared_ptr<RuntimeShared>& shared = platform.shared;
  AutomationRuntime runtime(shared, platform.services(), platform.self_power, platform.own_power,
                            nullptr);
  runtime.ensure_automation_worker(shared->state.settings, false);

  // The loop ends on success or after 10 s, and the expectation after it decides which it was. The
  // steady clock keeps a change of the system time from moving the deadline.
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (observed_class(child.pid()) != BELOW_NORMAL_PRIORITY_CLASS &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(10ms);
  EXPECT_EQ(observed_class(child.pid()), static_cast<DWORD>(BELOW_NORMAL_PRIORITY_CLASS));

  EXPECT_EQ(runtime.shutdown_automation_runtime(), std::nullopt);
  // Read once without polling: the class must be back by the time shutdown returns.
  EXPECT_EQ(observed_class(child.pid()), static_cast<DWORD>(NORMAL_PRIORITY_CLASS));
  // Declared after `runtime`, the lock is released before the runtime's destructor runs.
  std::lock_guard lock(shared->mutex);
  ASSERT_FALSE(shared->state.action_log_entries->empty());
  EXPECT_EQ(shared->state.action_log_entries->front().reason,
            "Priority updated for 1 process(es).");
}

}  // namespace
}  // namespace quellmark
