// The automation runtime against a real process under Wine: a Process Priority rule for a spawned
// child changes its class within one cycle, and stopping the runtime gives it back.

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "observation/process_snapshot.h"
#include "platform/windows/path_resolver.h"
#include "platform/windows/power_source.h"
#include "platform/windows/process_control.h"
#include "platform/windows/processes.h"
#include "platform/windows/thread_control.h"
#include "platform/windows/window_queries.h"
#include "recovery/loopback_watchdog.h"
#include "runtime/automation_runtime.h"
#include "support/fake_own_process_power.h"
#include "windows/support/child_process.h"
#include "windows/support/trusting_processes.h"

namespace quellmark {
namespace {

using namespace std::chrono_literals;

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
  testing::TrustingProcesses processes(real);
  processes.trust(child.pid());
  auto handle = real.open_process(child.pid(), platform::process_access::kQueryLimitedInformation);
  ASSERT_TRUE(handle);
  auto image = query_process_image_path(real, **handle);
  ASSERT_TRUE(image);
  ASSERT_EQ(observed_class(child.pid()), static_cast<DWORD>(NORMAL_PRIORITY_CLASS));

  // Only the child is named; every other process keeps its class.
  Settings settings = default_settings();
  settings.general.enabled = true;
  ProcessPrioritySettings& section = settings.process_priority;
  section.enabled = true;
  section.foreground_detection_enabled = false;
  section.background_priority = PriorityClass::Default;
  section.preserve_background_priority = false;
  ProcessExclusionRule rule;
  rule.enabled = true;
  rule.executable_path = image->text;
  rule.process_background_priority = PriorityClass::BelowNormal;
  section.exclusions.push_back(rule);

  platform::windows::WindowsWindowQueries windows;
  platform::windows::WindowsProcessControl control;
  platform::windows::WindowsThreadControl threads;
  platform::windows::WindowsPathResolver paths;
  platform::windows::WindowsPowerSource power;
  RecoveryClient client;
  testing::LoopbackWatchdog watchdog(client);
  ControlContext context{processes, control, paths, client, GetCurrentProcessId()};
  auto shared = std::make_shared<RuntimeShared>(
      RuntimeSharedStart{std::make_shared<const Settings>(settings), 1, 1},
      platform::system_wake_words(), system_clock());
  testing::FakeOwnProcessPower own_power;
  SelfPowerCell self_power;
  AutomationRuntime runtime(shared,
                            RunnerServices{context, threads, power, system_clock(),
                                           system_observation_providers(processes, windows),
                                           default_feature_passes, answer_commands_unavailable},
                            self_power, own_power, nullptr);
  runtime.ensure_automation_worker(shared->state.settings, false);

  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (observed_class(child.pid()) != BELOW_NORMAL_PRIORITY_CLASS &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(10ms);
  EXPECT_EQ(observed_class(child.pid()), static_cast<DWORD>(BELOW_NORMAL_PRIORITY_CLASS));

  EXPECT_EQ(runtime.shutdown_automation_runtime(), std::nullopt);
  EXPECT_EQ(observed_class(child.pid()), static_cast<DWORD>(NORMAL_PRIORITY_CLASS));
  std::lock_guard lock(shared->mutex);
  ASSERT_FALSE(shared->state.action_log_entries->empty());
  EXPECT_EQ(shared->state.action_log_entries->front().reason,
            "Priority updated for 1 process(es).");
}

}  // namespace
}  // namespace quellmark
