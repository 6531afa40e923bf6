// The adaptive engine through the runtime against a real process under Wine: with a pressure
// threshold of 1 % a busy child gets Below Normal, and switching the engine off gives it its own
// class back. (Wine does not advance another process's CPU times, so the choice of the heaviest
// processes by their own load, and with it the engine's memory priority, is proven on the
// simulated machine; here the memory step must leave the child as it was.)

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>

#include "platform/windows/handle.h"
#include "windows/support/real_runtime.h"
#include "windows/support/test_roles.h"

namespace quellmark {
namespace {

// The spinning role of the suspension tests, which this executable plays when asked.
constexpr const wchar_t* kBusyRole = L"QUELLMARK_TEST_BUSY_VICTIM";

DWORD observed_class(DWORD pid) {
  platform::windows::UniqueHandle process(
      OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
  return process ? GetPriorityClass(process.get()) : 0;
}

// The child's memory priority as the product reads it, or the read's failure code.
platform::OsResult<std::uint32_t> observed_memory_priority(testing::RealRuntime& real, DWORD pid) {
  auto handle = real.real.open_process(pid, platform::process_access::kQueryLimitedInformation);
  if (!handle) return Err<platform::OsError>{handle.error()};
  return real.control.memory_priority(**handle);
}

AdaptiveEngineStatus published_engine(testing::RealRuntime& real) {
  std::lock_guard lock(real.shared->mutex);
  return real.shared->state.status->adaptive_engine;
}

// A busy child, and settings under which the engine sees pressure at once and restrains it.
class EngineOnABusyChild {
 public:
  EngineOnABusyChild() : child_(testing::start_role(kBusyRole, L"1")) {
    if (child_) pid = child_->process_id();
    settings.general.enabled = true;
    settings.adaptive_engine.enabled = true;
    AdaptiveEngineProcessSettings& engine = settings.adaptive_engine_process;
    engine.cpu_pressure_restraint_enabled = true;
    engine.foreground_or_system_cpu_threshold_percent = 1;
    engine.reaction_time_ms = 250;
    engine.background_priority = PriorityClass::BelowNormal;
    // Windows of other tests in this executable (the child's image) must not lift the child into
    // the visible-window tier and its class.
    engine.process_priority_visible_window_detection_enabled = false;
  }
  ~EngineOnABusyChild() {
    platform::windows::UniqueHandle handle(OpenProcess(PROCESS_TERMINATE, FALSE, pid));
    if (handle) TerminateProcess(handle.get(), 0);
  }

  // The runtime on the real machine, its worker started with `settings`.
  std::unique_ptr<AutomationRuntime> start(testing::RealRuntime& real) {
    real.processes.trust(pid);
    RunnerServices services = real.services();
    services.seams.system_info = &real.system;
    services.seams.counters = &counters_;
    auto runtime = std::make_unique<AutomationRuntime>(real.shared, std::move(services),
                                                       real.self_power, real.own_power, nullptr);
    runtime->ensure_automation_worker(real.shared->state.settings, false);
    return runtime;
  }

  bool started() const { return child_ != nullptr; }

  DWORD pid = 0;
  Settings settings = default_settings();

 private:
  std::unique_ptr<platform::ChildProcess> child_;
  platform::windows::WindowsPerformanceCounters counters_;
};

TEST(WineRuntime, AdaptiveEngineRestrainsABusyBackgroundChildAndGivesItBack) {
  EngineOnABusyChild machine;
  ASSERT_TRUE(machine.started());
  const DWORD pid = machine.pid;
  ASSERT_EQ(observed_class(pid), static_cast<DWORD>(NORMAL_PRIORITY_CLASS));

  testing::RealRuntime real(machine.settings);
  std::unique_ptr<AutomationRuntime> runtime = machine.start(real);

  auto has_class = [&](DWORD value) { return [&, value] { return observed_class(pid) == value; }; };
  EXPECT_TRUE(testing::wait_until(has_class(BELOW_NORMAL_PRIORITY_CLASS)));

  Settings off = machine.settings;
  off.adaptive_engine.enabled = false;
  publish_runtime_config(*runtime, {std::make_shared<const Settings>(off), 2, 1});
  EXPECT_TRUE(testing::wait_until(has_class(NORMAL_PRIORITY_CLASS)));
  EXPECT_EQ(runtime->shutdown_automation_runtime(), std::nullopt);
  EXPECT_EQ(observed_class(pid), static_cast<DWORD>(NORMAL_PRIORITY_CLASS));
}

TEST(WineRuntime, AdaptiveEngineStatusIsPublishedAndItsMemoryStepLeavesAnUnmeasuredChild) {
  EngineOnABusyChild machine;
  ASSERT_TRUE(machine.started());
  const DWORD pid = machine.pid;
  machine.settings.adaptive_engine_process.memory_priority_enabled = true;
  machine.settings.adaptive_engine_process.background_memory_priority =
      MemoryPriorityLevel::VeryLow;

  testing::RealRuntime real(machine.settings);
  const platform::OsResult<std::uint32_t> before = observed_memory_priority(real, pid);
  std::unique_ptr<AutomationRuntime> runtime = machine.start(real);

  auto restraining = [&] {
    const AdaptiveEngineStatus status = published_engine(real);
    return status.restraint == 1 && observed_class(pid) == BELOW_NORMAL_PRIORITY_CLASS;
  };
  ASSERT_TRUE(testing::wait_until(restraining));
  const AdaptiveEngineStatus active = published_engine(real);
  EXPECT_EQ(active.message, "Adaptive Engine active.");
  EXPECT_GE(active.adjusted, 1u);
  EXPECT_GE(active.scanned, active.adjusted);
  EXPECT_NE(std::find(active.name_set.begin(), active.name_set.end(), "quellmark_tests.exe"),
            active.name_set.end());
  // Several engine cycles: the child never shows a load of its own, so it never joins the
  // heaviest processes, and its memory priority is neither written nor failed (Wine 8 lacks
  // GetProcessInformation, so an attempt would end in an error here).
  Sleep(1500);
  EXPECT_EQ(published_engine(real).error, std::nullopt);
  const platform::OsResult<std::uint32_t> during = observed_memory_priority(real, pid);
  ASSERT_EQ(during.has_value(), before.has_value());
  if (before) {
    EXPECT_EQ(*during, *before);
  } else {
    EXPECT_EQ(during.error().code, before.error().code);
  }

  Settings off = machine.settings;
  off.adaptive_engine.enabled = false;
  publish_runtime_config(*runtime, {std::make_shared<const Settings>(off), 2, 1});
  EXPECT_TRUE(testing::wait_until([&] {
    const AdaptiveEngineStatus status = published_engine(real);
    return status.message == "Automation disabled." && status.restraint == 0;
  }));
  EXPECT_TRUE(testing::wait_until([&] { return observed_class(pid) == NORMAL_PRIORITY_CLASS; }));
  EXPECT_EQ(runtime->shutdown_automation_runtime(), std::nullopt);
}

}  // namespace
}  // namespace quellmark
