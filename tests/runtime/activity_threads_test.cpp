// The runtime handle's two message-loop threads on the simulated machine: when the watcher and
// the hooks start, restart and stop, what a failed start reports, and what reaches the shared
// record through them.

#include <gtest/gtest.h>

#include "runtime/automation_runtime.h"
#include "runtime/activity_fixture.h"
#include "runtime/runtime_fixture.h"
#include "support/fake_own_process_power.h"

namespace quellmark {
namespace {

using namespace std::chrono_literals;
using platform::WindowsEventKind;
using Outcome = testing::FakeMessageLoopThreads::Outcome;

using testing::quiet_settings;

Settings app_suspension() {
  Settings settings = quiet_settings();
  settings.app_suspension.enabled = true;
  settings.by_activity.input_detection.keyboard = false;
  settings.by_activity.input_detection.mouse = false;
  return settings;
}

Settings mouse_activity() { return testing::by_activity_settings(false, true); }

class ActivityThreads : public ::testing::Test {
 protected:
  ActivityThreads() {
    RunnerServices services = fixture_.services([] {
      return std::vector<std::unique_ptr<FeaturePass>>{};
    });
    services.seams.activity = &devices_.services;
    shared_ = fixture_.shared(quiet_settings(), words_);
    runtime_ = std::make_unique<AutomationRuntime>(shared_, std::move(services), self_power_,
                                                   own_power_, nullptr);
  }
  ~ActivityThreads() override { runtime_.reset(); }

  std::shared_ptr<const Settings> snapshot(const Settings& settings) {
    return std::make_shared<const Settings>(settings);
  }
  RuntimeSharedState state() {
    std::lock_guard lock(shared_->mutex);
    RuntimeSharedState copy;
    copy.pending = shared_->state.pending;
    copy.runtime_error = shared_->state.runtime_error;
    copy.event_thread_running = shared_->state.event_thread_running;
    copy.change_counter = shared_->state.change_counter;
    copy.last_keyboard_input = shared_->state.last_keyboard_input;
    copy.last_mouse_input = shared_->state.last_mouse_input;
    return copy;
  }
  void take() { (void)take_cycle_inputs(*shared_); }

  testing::RuntimeFixture fixture_;
  testing::RecordingWakeWords words_;
  testing::FakeActivityDevices devices_{fixture_.system.windows};
  testing::FakeMessageLoopThreads& loops_ = devices_.loops;
  testing::FakeKeyState& keys_ = devices_.keys;
  testing::FakeOwnProcessPower own_power_;
  SelfPowerCell self_power_;
  std::shared_ptr<RuntimeShared> shared_;
  std::unique_ptr<AutomationRuntime> runtime_;
};

TEST_F(ActivityThreads, TheWatcherRunsWhileTheSettingsNeedItAndWakesTheRunnerOnEachChange) {
  runtime_->start_windows_event_thread(snapshot(default_settings()));
  EXPECT_TRUE(loops_.watcher_running());
  EXPECT_TRUE(state().event_thread_running);
  EXPECT_EQ(state().change_counter, 1u);

  // Still needed: the running thread stays.
  runtime_->start_windows_event_thread(snapshot(default_settings()));
  EXPECT_EQ(loops_.watcher_starts, 1);
  EXPECT_EQ(state().change_counter, 1u);

  // With the adaptive engine on and no rules it is not needed any more.
  Settings adaptive = default_settings();
  adaptive.adaptive_engine.enabled = true;
  runtime_->start_windows_event_thread(snapshot(adaptive));
  EXPECT_FALSE(loops_.watcher_running());
  EXPECT_EQ(loops_.watcher_stops(), 1);
  EXPECT_FALSE(state().event_thread_running);
  EXPECT_EQ(state().change_counter, 2u);

  // A battery profile that needs it starts it again.
  Settings battery = adaptive;
  battery.on_battery.emplace(default_settings());
  runtime_->start_windows_event_thread(snapshot(battery));
  EXPECT_TRUE(loops_.watcher_running());
  EXPECT_EQ(loops_.watcher_starts, 2);
}

TEST_F(ActivityThreads, AWatcherThatDoesNotStartIsReportedAndTriedAgain) {
  struct Case {
    Outcome outcome;
    const char* error;
  };
  const Case cases[] = {
      {Outcome::ReportFailure,
       "Failed to register every required Windows automation event source."},
      {Outcome::EndWithoutReport,
       "Windows event watcher did not start: the thread ended before it reported its start"},
  };
  int starts = 0;
  for (const Case& c : cases) {
    loops_.watcher_outcome = c.outcome;
    runtime_->start_windows_event_thread(snapshot(default_settings()));
    EXPECT_EQ(loops_.watcher_starts, ++starts);
    EXPECT_EQ(state().runtime_error, c.error);
    EXPECT_FALSE(state().event_thread_running);
    EXPECT_EQ(state().change_counter, 0u) << "the state did not change";
  }
  loops_.watcher_outcome = Outcome::Run;
  runtime_->start_windows_event_thread(snapshot(default_settings()));
  EXPECT_TRUE(state().event_thread_running);
}

TEST_F(ActivityThreads, NotificationsReachTheRecordOnTheWatcherThread) {
  Settings settings = default_settings();
  settings.process_priority.enabled = true;
  runtime_->start_windows_event_thread(snapshot(settings));
  {
    std::lock_guard lock(shared_->mutex);
    shared_->state.settings = snapshot(settings);
  }
  take();
  ASSERT_TRUE(loops_.post_windows_event(WindowsEventKind::WindowCreated));
  ASSERT_TRUE(loops_.post_windows_event(WindowsEventKind::Theme));
  EXPECT_TRUE(state().pending.window_created);
  EXPECT_TRUE(state().pending.theme_changed);
  EXPECT_FALSE(state().pending.power_changed);
}

TEST_F(ActivityThreads, HookPairsStartRestartAndResetTheInstants) {
  // App Suspension alone asks for both hooks.
  runtime_->start_input_hook_thread(snapshot(app_suspension()));
  ASSERT_EQ(loops_.hook_starts.size(), 1u);
  EXPECT_TRUE(loops_.hook_starts[0].keyboard);
  EXPECT_TRUE(loops_.hook_starts[0].mouse);
  EXPECT_EQ(state().last_keyboard_input, fixture_.clock.now());
  EXPECT_EQ(state().last_mouse_input, fixture_.clock.now());
  EXPECT_TRUE(state().pending.input_activity);

  // The same pair again: nothing changes.
  take();
  runtime_->start_input_hook_thread(snapshot(app_suspension()));
  EXPECT_EQ(loops_.hook_starts.size(), 1u);
  EXPECT_FALSE(state().pending.input_activity);

  // Keyboard detection off in both profiles, App Suspension off: the mouse hook alone.
  fixture_.clock.advance(10s);
  Settings mouse = mouse_activity();
  mouse.on_battery.emplace(mouse_activity());
  runtime_->start_input_hook_thread(snapshot(mouse));
  EXPECT_EQ(loops_.hook_stops(), 1);
  ASSERT_EQ(loops_.hook_starts.size(), 2u);
  EXPECT_FALSE(loops_.hook_starts[1].keyboard);
  EXPECT_TRUE(loops_.hook_starts[1].mouse);
  EXPECT_FALSE(state().last_keyboard_input.has_value());
  EXPECT_EQ(state().last_mouse_input, fixture_.clock.now());
  EXPECT_TRUE(state().pending.input_activity);

  // Nothing needs the hooks: the thread stops and both devices are untracked.
  runtime_->start_input_hook_thread(snapshot(quiet_settings()));
  EXPECT_FALSE(loops_.hooks_running());
  EXPECT_EQ(loops_.hook_stops(), 2);
  EXPECT_FALSE(state().last_keyboard_input.has_value());
  EXPECT_FALSE(state().last_mouse_input.has_value());
}

// The battery profile may be the one in force at any time, so its detection switches count.
TEST_F(ActivityThreads, KeyboardDetectionOnlyInTheBatteryProfileInstallsTheKeyboardHook) {
  Settings settings = mouse_activity();
  settings.on_battery.emplace(testing::by_activity_settings(true, false));
  runtime_->start_input_hook_thread(snapshot(settings));
  ASSERT_EQ(loops_.hook_starts.size(), 1u);
  EXPECT_TRUE(loops_.hook_starts[0].keyboard);
  EXPECT_TRUE(loops_.hook_starts[0].mouse);
  EXPECT_EQ(state().last_keyboard_input, fixture_.clock.now());

  // Off there too: the hooks restart without the keyboard.
  settings.on_battery->by_activity.input_detection.keyboard = false;
  runtime_->start_input_hook_thread(snapshot(settings));
  ASSERT_EQ(loops_.hook_starts.size(), 2u);
  EXPECT_FALSE(loops_.hook_starts[1].keyboard);
  EXPECT_FALSE(state().last_keyboard_input.has_value());
}

TEST_F(ActivityThreads, HooksThatDoNotStartAreReportedAndLeaveNothingTracked) {
  struct Case {
    const char* name;
    std::function<void(testing::FakeMessageLoopThreads&)> script;
    const char* error;
  };
  const Case cases[] = {
      {"keyboard hook", [](auto& loops) { loops.keyboard_hook_fails = true; },
       "Failed to install keyboard input hook."},
      {"mouse hook", [](auto& loops) { loops.mouse_hook_fails = true; },
       "Failed to install mouse input hook."},
      {"no report", [](auto& loops) { loops.hooks_end_without_report = true; },
       "Input hooks did not start: the thread ended before it reported its start"},
  };
  for (const Case& c : cases) {
    loops_.keyboard_hook_fails = loops_.mouse_hook_fails = loops_.hooks_end_without_report = false;
    c.script(loops_);
    runtime_->start_input_hook_thread(snapshot(app_suspension()));
    EXPECT_FALSE(loops_.hooks_running()) << c.name;
    EXPECT_EQ(state().runtime_error, c.error) << c.name;
    EXPECT_FALSE(state().last_keyboard_input.has_value()) << c.name;
    EXPECT_FALSE(state().last_mouse_input.has_value()) << c.name;
  }
  // The next snapshot tries again.
  loops_.hooks_end_without_report = false;
  runtime_->start_input_hook_thread(snapshot(app_suspension()));
  EXPECT_TRUE(loops_.hooks_running());
}

TEST_F(ActivityThreads, InputReachesTheRecordThroughTheHookThread) {
  {
    std::lock_guard lock(shared_->mutex);
    shared_->state.settings = snapshot(app_suspension());
  }
  runtime_->start_input_hook_thread(snapshot(app_suspension()));
  take();
  keys_.down = {platform::virtual_key::kAlt};
  constexpr std::uint32_t kSysKeyDown = 0x104;
  // Injected: passed on, not reported.
  ASSERT_TRUE(loops_.post_input({platform::InputDevice::Keyboard, kSysKeyDown,
                                 platform::virtual_key::kTab, 0x10}));
  EXPECT_FALSE(state().pending.suspension_shortcut_pressed);
  ASSERT_TRUE(loops_.post_input(
      {platform::InputDevice::Keyboard, kSysKeyDown, platform::virtual_key::kTab, 0}));
  EXPECT_TRUE(state().pending.suspension_shortcut_pressed);
  ASSERT_TRUE(loops_.post_input({platform::InputDevice::Mouse, 0x201, 0, 0}));
  EXPECT_TRUE(state().pending.suspension_mouse_pressed);
}

TEST_F(ActivityThreads, PublicationFollowsAndShutdownStopsBoth) {
  Settings both = app_suspension();
  both.general.theme_mode = ThemeMode::System;
  publish_runtime_config(*runtime_, PublishedSettings{snapshot(both), 2, 1});
  EXPECT_TRUE(loops_.watcher_running());
  EXPECT_TRUE(loops_.hooks_running());
  // The same generation again is no new snapshot: nothing is started or stopped.
  publish_runtime_config(*runtime_, PublishedSettings{snapshot(quiet_settings()), 2, 1});
  EXPECT_TRUE(loops_.watcher_running());
  EXPECT_TRUE(loops_.hooks_running());

  EXPECT_EQ(runtime_->shutdown_automation_runtime(), std::nullopt);
  EXPECT_FALSE(loops_.watcher_running());
  EXPECT_FALSE(loops_.hooks_running());
  EXPECT_EQ(loops_.watcher_stops(), 1);
  EXPECT_EQ(loops_.hook_stops(), 1);
  // After shutdown nothing starts again.
  runtime_->start_windows_event_thread(snapshot(both));
  runtime_->start_input_hook_thread(snapshot(both));
  EXPECT_EQ(loops_.watcher_starts, 1);
  EXPECT_EQ(loops_.hook_starts.size(), 1u);
}

}  // namespace
}  // namespace quellmark
