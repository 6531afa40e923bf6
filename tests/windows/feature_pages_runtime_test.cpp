// The feature pages' immediate actions on the real machine under Wine, sent through the shell's
// own update to an automation runtime that trusts the test's ping.exe child: Trim now ends in the
// action log, a freeze from the child's App Suspension row ends in the status line, and the
// priority separation page writes the prefix's registry and restores it from the backup.

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "observation/process_path.h"
#include "observation/rule_candidates.h"
#include "platform/windows/duty_cycle_timer.h"
#include "features/memory_trim_pass.h"
#include "platform/windows/registry.h"
#include "platform/windows/suspension_control.h"
#include "platform/windows/working_set_trim.h"
#include "runtime/command_executor.h"
#include "support/fake_settings_store.h"
#include "support/toolkit/run_task.h"
#include "ui/app/app.h"
#include "ui/app/app_message.h"
#include "ui/app/app_state.h"
#include "ui/pages/app_suspension/state.h"
#include "ui/pages/memory_trim/state.h"
#include "ui/pages/priority_separation/state.h"
#include "ui/strings/strings.h"
#include "ui/app/update_parts.h"
#include "windows/support/child_process.h"
#include "windows/support/real_runtime.h"
#include "windows/support/real_ui_services.h"
#include "windows/support/separation_registry.h"
#include "windows/support/test_window.h"

namespace quellmark {
namespace {

using namespace std::chrono_literals;

constexpr const wchar_t* kPing = L"C:\\windows\\system32\\ping.exe -n 60 127.0.0.1";
constexpr const char* kPingPath = "C:\\windows\\system32\\ping.exe";

// The shell over the real machine: its state with the real interface services (the running-app
// list read through the trusting gate) and a runtime whose passes act on trusted processes.
class ShellOnWine {
 public:
  explicit ShellOnWine(const Settings& settings) : real_(settings) {
    RunnerServices services = real_.services();
    services.execute_commands = execute_runtime_commands;
    services.seams.suspension = &platform::windows::system_suspension_control();
    services.seams.duty_cycle = &timers_;
    services.seams.working_set_trim = &trim_;
    services.seams.system_info = &real_.system;
    testing::StoreFixture store{Result<Settings>(clone_settings(settings))};
    state_.emplace(ui_services_, std::move(*store.store));
    state_->runtime = std::make_shared<AutomationRuntime>(
        real_.shared, std::move(services), real_.self_power, real_.own_power, nullptr);
    // As the shell does with every settings change: the runner starts with work to do.
    publish_runtime_config(*state_);
  }

  void trust(std::uint32_t pid) { real_.processes.trust(pid); }
  AppState& state() { return *state_; }

  // Handles the message and every message its tasks answer with, one after another.
  void send(AppMessage message) {
    toolkit::Task task = app_update(*state_, std::move(message));
    while (!task.is_none()) {
      auto answer = toolkit::testing::run_task<AppMessage>(std::move(task));
      if (!answer) break;
      task = app_update(*state_, std::move(*answer));
    }
  }
  // Ticks, as the window does, until `done` holds; the last answer.
  bool tick_until(const std::function<bool()>& done, std::chrono::milliseconds limit = 15s) {
    return testing::wait_until(
        [&] {
          send(msg::Tick{});
          return done();
        },
        limit);
  }

 private:
  testing::RealRuntime real_;
  platform::windows::WindowsDutyCycleTimers timers_;
  platform::windows::WindowsWorkingSetTrim trim_;
  platform::windows::WindowsRegistry registry_;
  testing::RealUiServices interface_;
  UiServices ui_services_{platform::system_thread_starter(),
                          interface_.https,
                          interface_.shell,
                          interface_.windows,
                          interface_.power_modes,
                          interface_.memory,
                          interface_.local_time,
                          real_.processes,
                          interface_.power,
                          interface_.paths,
                          interface_.system.platform().self,
                          system_clock(),
                          nullptr,
                          nullptr,
                          interface_.tray,
                          interface_.appearance,
                          registry_,
                          &interface_.power_source,
                          &real_.system};
  // Last: its teardown stops the runtime while everything it reaches still lives.
  std::optional<AppState> state_;
};

Settings automation_on() {
  Settings settings = default_settings();
  settings.general.enabled = true;
  settings.general.check_for_updates = false;
  return settings;
}

class WineFeaturePages : public ::testing::Test {
 protected:
  void SetUp() override {
    set_current_locale("en");
    ASSERT_TRUE(child_.started());
  }
  testing::ChildProcess child_{kPing};
};

TEST_F(WineFeaturePages, TrimNowTrimsTheTrustedChildAndLogsItManually) {
  Settings settings = automation_on();
  settings.memory_trim.enabled = true;
  settings.memory_trim.process_working_set_threshold_mb = 1;
  ShellOnWine shell(settings);
  shell.trust(child_.pid());
  // The test's own window in front, so the child is a background process.
  testing::TestWindow front;
  ASSERT_NE(front.window, nullptr);

  shell.send(msg::NavigateTo{Page::MemoryTrim});
  shell.send(msg::MemoryTrim{MemoryTrimMessage{MemoryTrimMessage::TrimNow{}}});
  EXPECT_TRUE(shell.state().status.empty()) << shell.state().status;

  std::optional<ActionLogEntry> trimmed;
  const bool logged = shell.tick_until([&] {
    for (const ActionLogEntry& entry : *shell.state().snapshot.action_log_entries)
      if (entry.process_id == child_.pid() && entry.feature == ActionLogFeature::memory_trim)
        trimmed = entry;
    return trimmed.has_value();
  });
  ASSERT_TRUE(logged) << "no Memory Trim entry for the child in the action log";
  EXPECT_EQ(trimmed->result, ActionResult::Apply);
  EXPECT_EQ(trimmed->process_name, "ping.exe");
  EXPECT_EQ(trimmed->reason.rfind("Manually trimmed working set; ", 0), 0u) << trimmed->reason;
  std::printf("logged: %s\n", trimmed->reason.c_str());
}

TEST_F(WineFeaturePages, AFreezeFromTheChildsRowEndsInTheUnsupportedStatusLine) {
  Settings settings = automation_on();
  settings.app_suspension.enabled = true;
  AppSuspensionRule rule;
  rule.enabled = true;
  rule.executable_path = kPingPath;
  settings.app_suspension.suspendable_apps.push_back(rule);
  ShellOnWine shell(settings);
  shell.trust(child_.pid());
  testing::TestWindow front;
  ASSERT_NE(front.window, nullptr);

  // The page opens with the running apps, read through the trusting gate.
  shell.send(msg::NavigateTo{Page::AppSuspension});
  AppState& state = shell.state();
  ASSERT_TRUE(shell.tick_until([&] {
    return app_suspension_indicators(state.snapshot.status->app_suspension).active;
  })) << "App Suspension never ran: "
      << app_suspension_status_text(state.snapshot.status->app_suspension) << " generation "
      << state.snapshot.status_generation << " trim "
      << memory_trim_status_line(state.snapshot.status->memory_trim) << " log "
      << state.snapshot.action_log_entries->size();
  bool listed = false;
  for (const RunningApp& app : state.running_apps)
    listed = listed || process_paths_match(state.paths, app.executable_path.text, kPingPath);
  std::printf("the child is %s the running apps\n", listed ? "among" : "not among");

  const AppSuspensionRule& shown =
      state.settings.edited_settings().app_suspension.suspendable_apps[0];
  const bool non_interactive =
      is_listed_path(state.paths, shown.executable_path, state.non_interactive_app_paths);
  const bool allowed = app_suspension_request_allowed(
      state.paths, shown, app_suspension_indicators(state.snapshot.status->app_suspension),
      state.non_interactive_app_paths);
  state.status.clear();
  shell.send(msg::AppSuspension{AppSuspensionMessage{AppSuspensionMessage::FreezeOrThaw{0}}});
  if (non_interactive) {
    std::printf("Wine reports the child outside any user session: Freeze is disabled\n");
    EXPECT_FALSE(allowed);
    EXPECT_TRUE(state.status.empty()) << state.status;
    return;
  }
  EXPECT_TRUE(allowed);
  EXPECT_EQ(state.status,
            "App Suspension unavailable: Windows Job Object freeze is not supported on this "
            "system.");
  // Refused, the child runs on.
  EXPECT_EQ(WaitForSingleObject(child_.handle(), 0), static_cast<DWORD>(WAIT_TIMEOUT));
}

// --- The priority separation page on the prefix's registry

TEST(WinePrioritySeparationPage, ApplyOfLongKeepsTheBackupAndRestoreWritesItBack) {
  set_current_locale("en");
  testing::SeparationAtTwo registry;
  ASSERT_TRUE(registry.set);
  ShellOnWine shell(automation_on());
  shell.send(msg::NavigateTo{Page::Win32PrioritySeparation});
  const Win32PrioritySeparationPageState& page = shell.state().priority_separation_page;
  ASSERT_EQ(page.current_value, 2u) << page.status;
  EXPECT_EQ(page.backup_value, std::nullopt);

  using M = Win32PrioritySeparationMessage;
  shell.send(
      msg::Win32PrioritySeparation{M{M::SetPart{PrioritySeparationPart::QuantumDuration, 0x10}}});
  EXPECT_EQ(page.draft_value, 0x16u);
  shell.send(msg::Win32PrioritySeparation{M{M::Apply{}}});
  EXPECT_EQ(testing::separation_value(), 0x16u) << page.status;
  EXPECT_EQ(testing::separation_backup(), 2u);
  EXPECT_EQ(page.current_value, 0x16u);
  EXPECT_EQ(page.backup_value, 2u);
  std::printf("after Apply: %s\n", page.status.c_str());

  shell.send(msg::Win32PrioritySeparation{M{M::RestoreBackup{}}});
  EXPECT_EQ(testing::separation_value(), 2u) << page.status;
  EXPECT_EQ(page.current_value, 2u);
  std::printf("after Restore: %s\n", page.status.c_str());
}

}  // namespace
}  // namespace quellmark
