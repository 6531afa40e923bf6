// The Tick: its order, the whole seconds of its refreshes, one job of a kind at a time, and the
// status line of a periodic job that keeps failing.

#include <gtest/gtest.h>

#include <system_error>
#include <thread>

#include "recovery/crash_recovery_message.h"
#include "runtime/runner.h"
#include "settings/battery_profile.h"
#include "ui/shell/tray_window.h"
#include "ui/tasks/dashboard.h"
#include "ui/tasks/ui_query.h"
#include "ui/ui_fixture.h"
#include "ui/app/watchdog_notice.h"

namespace quellmark {
namespace {

using namespace std::chrono_literals;
using testing::UiFixture;

std::size_t starts_named(UiFixture& ui, std::string_view name) {
  std::size_t n = 0;
  for (const auto& start : ui.threads.starts())
    n += start.name == name ? 1 : 0;
  return n;
}

class Tick : public ::testing::Test {
 protected:
  void start(testing::UiOptions options = {}) {
    options.settings.general.check_for_updates = false;
    ui.start(options);
  }
  void TearDown() override {
    exit_requested().store(false);
    show_requested().store(false);
    main_window_hidden().store(false);
    take_tray_commands();
  }
  UiFixture ui;
};

TEST_F(Tick, ARefusedTrayCommandShowsItsTextBringsTheWindowForwardAndEndsTheTick) {
  start();
  // Bringing the window forward wakes the interface for another Tick; this one is looked at alone.
  set_tray_wake_callback(nullptr);
  queue_tray_command(tray_command::SetFeature{Page::AdvancedPowerPlanTuning, true, false});
  queue_tray_command(tray_command::SetMasterSwitch{false});
  exit_requested().store(true);
  ui.windows.minimized = true;
  ui.send(msg::Tick{});
  AppState& state = ui.state();
  EXPECT_EQ(state.status, "Unknown tray feature toggle.");
  // The later command still applied, and saved at once.
  EXPECT_FALSE(state.settings.persisted().general.enabled);
  EXPECT_EQ(ui.persistence->saved.size(), 1u);
  EXPECT_EQ(ui.windows.calls(), (std::vector<std::string>{"restore", "foreground"}));
  // The rest of the Tick did not run: the exit request waits for the next one.
  EXPECT_TRUE(exit_requested().load());
  EXPECT_FALSE(state.exit_pending);
  ui.send(msg::Tick{});
  EXPECT_FALSE(exit_requested().load());
  EXPECT_TRUE(state.exit_pending);
}

TEST_F(Tick, ToggleForPagesWithoutASwitchIsRefused) {
  testing::UiOptions options;
  ensure_battery_profile(options.settings);  // so the switch below reaches that profile alone
  start(options);
  for (Page page : {Page::AdvancedPowerPlanTuning, Page::ProcessList, Page::ActionLog}) {
    ui.state().status.clear();
    queue_tray_command(tray_command::SetFeature{page, true, false});
    ui.send(msg::Tick{});
    EXPECT_EQ(ui.state().status, "Unknown tray feature toggle.") << static_cast<int>(page_id(page));
  }
  queue_tray_command(tray_command::SetFeature{Page::MemoryTrim, true, true});
  ui.send(msg::Tick{});
  ASSERT_TRUE(ui.state().settings.persisted().on_battery);
  EXPECT_TRUE(ui.state().settings.persisted().on_battery->memory_trim.enabled);
  EXPECT_FALSE(ui.state().settings.persisted().memory_trim.enabled);
}

TEST_F(Tick, TheWindowModeFollowsTheHiddenFlagAndHiddenWindowsRefreshNothing) {
  start();
  AppState& state = ui.state();
  ui.harness().window.calls.clear();
  main_window_hidden().store(true);
  ui.advance(1s);
  EXPECT_TRUE(state.hidden);
  EXPECT_EQ(ui.harness().window.calls, std::vector<std::string>{"hide 42"});
  EXPECT_FALSE(state.home_page.sample_pending);  // Home shows no live metrics while hidden
  show_requested().store(true);
  main_window_hidden().store(false);
  ui.send(msg::Tick{});
  EXPECT_FALSE(state.hidden);
  EXPECT_EQ(ui.harness().window.calls,
            (std::vector<std::string>{"hide 42", "show 42", "restore 42"}));
}

TEST_F(Tick, RefreshesCountWholeSeconds) {
  start();
  AppState& state = ui.state();
  ui.send(msg::NavigateTo{Page::ByTime});
  ASSERT_TRUE(ui.wait_until([&] { return !state.running_apps_loading; }));
  const std::size_t after_arrival = ui.threads.starts().size();
  state.last_running_apps_load = ui.clock.now() - 2900ms;  // 2.9 s are 2 whole seconds
  ui.send(msg::Tick{});
  EXPECT_FALSE(state.running_apps_loading);
  EXPECT_EQ(ui.threads.starts().size(), after_arrival);
  state.last_running_apps_load = ui.clock.now() - 3000ms;
  ui.threads.hold();
  ui.send(msg::Tick{});
  EXPECT_TRUE(state.running_apps_loading);
  EXPECT_EQ(state.last_running_apps_load, ui.clock.now());
  EXPECT_EQ(ui.threads.starts().size(), after_arrival + 1);
  ui.threads.release();
  EXPECT_TRUE(ui.wait_until([&] { return !state.running_apps_loading; }));
}

TEST_F(Tick, OneDashboardSampleAtATimeAllThroughOneRelay) {
  ui.dashboard.hold();
  start();
  AppState& state = ui.state();
  const std::size_t queries_before = starts_named(ui, kUiQueryThreadName);
  for (int i = 0; i < 12; ++i)
    ui.advance(250ms);
  EXPECT_TRUE(state.home_page.sample_pending);
  // The request reaches the sampler's thread on its own time; it wakes nothing here.
  for (int i = 0; i < 1000 && ui.dashboard.requests == 0; ++i)
    std::this_thread::sleep_for(1ms);
  EXPECT_EQ(ui.dashboard.requests, 1u);
  ui.dashboard.release();
  ASSERT_TRUE(ui.wait_until([&] { return !state.home_page.sample_pending; }));
  EXPECT_EQ(state.home_page.dashboard.latest_sample.memory_used_bytes, 1u);
  for (std::uint64_t second = 2; second <= 4; ++second) {
    ui.advance(1s);
    ASSERT_TRUE(ui.wait_until([&] { return !state.home_page.sample_pending; }));
    EXPECT_EQ(state.home_page.dashboard.latest_sample.memory_used_bytes, second);
  }
  EXPECT_EQ(ui.dashboard.requests, 4u);
  // Four samples, one thread started for them all, and no query thread of their own.
  EXPECT_EQ(starts_named(ui, kDashboardRelayThreadName), 1u);
  EXPECT_EQ(starts_named(ui, kUiQueryThreadName), queries_before);
}

TEST_F(Tick, ARelayThatCannotStartFailsTheSampleAndIsTriedAgain) {
  start();
  AppState& state = ui.state();
  ui.threads.refuse_name(std::string(kDashboardRelayThreadName),
                         "Not enough memory resources are available (os error 8)");
  ui.advance(1s);
  ASSERT_TRUE(ui.wait_until([&] { return !state.home_page.sample_pending; }));
  EXPECT_EQ(state.home_page.last_sample_failure,
            std::optional<std::string>("Not enough memory resources are available (os error 8)"));
  EXPECT_EQ(ui.dashboard.requests, 0u);
  EXPECT_EQ(starts_named(ui, kDashboardRelayThreadName), 1u);
  // The next sample asks for a relay again.
  ui.advance(1s);
  ASSERT_TRUE(ui.wait_until([&] { return !state.home_page.sample_pending; }));
  EXPECT_EQ(starts_named(ui, kDashboardRelayThreadName), 2u);
  EXPECT_EQ(ui.dashboard.requests, 0u);
}

TEST_F(Tick, AFailingDashboardReportsItsFailureOnceUntilASuccess) {
  testing::UiOptions options;
  options.before_boot = [](UiFixture& f) {
    f.dashboard.refusal = std::errc::not_enough_memory;
  };
  start(options);
  const std::string failure = std::make_error_code(std::errc::not_enough_memory).message();
  AppState& state = ui.state();
  int shown = 0;
  for (int second = 0; second < 10; ++second) {
    const bool was_shown = !state.status.empty();
    for (int i = 0; i < 4; ++i)
      ui.advance(250ms);
    ASSERT_TRUE(ui.wait_until([&] { return !state.home_page.sample_pending; }));
    if (!was_shown && !state.status.empty()) ++shown;
    if (second == 3) {
      EXPECT_EQ(state.status, failure);
      // While the dialog shows, history steps are refused.
      state.history.pages.push_back(Page::About);
      ui.send(msg::HistoryStep{true});
      EXPECT_EQ(state.current_page, Page::Home);
      ui.send(msg::DismissStatus{});
    }
  }
  EXPECT_EQ(shown, 1);
  EXPECT_TRUE(state.status.empty());

  // A success in between lets the same failure show again.
  ui.send(msg::Home{{HomeMessage::DashboardSampled{SystemMetricsSample{}}}});
  ui.send(msg::Home{{HomeMessage::DashboardSampled{Err<std::string>{failure}}}});
  EXPECT_EQ(state.status, failure);
}

TEST_F(Tick, PollsTheRuntimeAndMergesExecutablesThatKeptFailing) {
  start();
  AppState& state = ui.state();
  {
    std::lock_guard lock(ui.shared->mutex);
    auto status = std::make_shared<RuntimeStatus>(*ui.shared->state.status);
    status->app_suspension.suspended_pids = {7, 9};
    ui.shared->state.status = status;
    ui.shared->state.theme_generation = 1;
    ui.shared->bump_status_generation_locked();
  }
  auto theme = state.theme;
  ui.send(msg::Tick{});
  EXPECT_EQ(state.process_list_page.suspended_pids, (std::vector<std::uint32_t>{7, 9}));
  EXPECT_NE(state.theme, theme);  // Windows' colours changed: a new theme
  EXPECT_EQ(state.snapshot.theme_generation, 1u);

  // A merge the store refuses is retried later; the lists go back to the runtime.
  {
    std::lock_guard lock(ui.shared->mutex);
    ui.shared->state.suppressed.executables[0] = {"C:\\Games\\bad.exe"};
    ui.shared->state.suppressed.revision = 0;  // not the persisted revision
    ui.shared->suppressed_generation.fetch_add(1);
  }
  ui.send(msg::Tick{});
  EXPECT_TRUE(state.suppressed_retry_pending);
  EXPECT_NE(state.status.find("Settings changed before a runtime patch could be applied"),
            std::string::npos);
}

}  // namespace
}  // namespace quellmark

namespace quellmark {
namespace {

TEST_F(Tick, ATickThatFindsNothingNewNeedsNoNewFrame) {
  start();
  ui.send(msg::Tick{});  // takes the runtime's first published status
  ui.harness().frame();
  ASSERT_FALSE(ui.harness().runtime().needs_frame());
  ui.send(msg::Tick{});
  EXPECT_TRUE(ui.state().view_unchanged);
  EXPECT_FALSE(ui.harness().runtime().needs_frame());
  {
    std::lock_guard lock(ui.shared->mutex);
    ui.shared->bump_status_generation_locked();
  }
  ui.send(msg::Tick{});
  EXPECT_FALSE(ui.state().view_unchanged);
  EXPECT_TRUE(ui.harness().runtime().needs_frame());
}

TEST_F(Tick, StartingASampleOrAStatusTheViewDoesNotShowPaintsNothing) {
  ui.dashboard.hold();
  start();
  ui.send(msg::Tick{});
  ui.harness().frame();
  // A second on, the Tick on Home starts the dashboard sample: a job, nothing to show yet.
  ui.clock.advance(1s);
  ui.send(msg::Tick{});
  ASSERT_TRUE(ui.state().home_page.sample_pending);
  EXPECT_TRUE(ui.state().view_unchanged);
  EXPECT_FALSE(ui.harness().runtime().needs_frame());
  // A new status the page does not show builds the view again, which draws as before.
  {
    std::lock_guard lock(ui.shared->mutex);
    ui.shared->bump_status_generation_locked();
  }
  ui.send(msg::Tick{});
  ASSERT_TRUE(ui.harness().runtime().needs_frame());
  EXPECT_TRUE(ui.harness().runtime().advance_frame().empty());
  ui.dashboard.release();
}

TEST_F(Tick, TheWatchdogsEndIsToldOnceAndWaitsForTheMessageShowing) {
  struct Case {
    WatchdogLossNotice loss;
    std::string text;
  };
  const Case cases[] = {
      {{1, true},
       "Crash protection was lost for a moment: the recovery watchdog ended (status code 1). A "
       "new watchdog was started and holds every change Quellmark has made."},
      {{9, false},
       "Crash protection was lost: the recovery watchdog ended (status code 9) and could not be "
       "restarted. Quellmark still undoes its changes when it exits normally, but it makes no new "
       "ones."},
  };
  start();
  AppState& state = ui.state();
  for (const Case& c : cases) {
    state.status = "Unknown tray feature toggle.";
    set_watchdog_loss_notice(c.loss);
    ui.send(msg::Tick{});
    EXPECT_EQ(state.status, "Unknown tray feature toggle.");  // not replaced
    state.status.clear();
    ui.send(msg::Tick{});
    EXPECT_EQ(state.status, c.text);
    state.status.clear();
    ui.send(msg::Tick{});
    EXPECT_EQ(state.status, "");  // told once
  }
}

// The notices of the watchdog's end are titled by what they say, never "Error", and a later
// outcome replaces one still on screen: a replacement that then dies for good is not left
// reading as if a new watchdog held the changes.
TEST_F(Tick, AWatchdogNoticeIsTitledByItsOutcomeAndALaterOneReplacesItOnScreen) {
  struct Step {
    WatchdogLossNotice loss;
    std::string text;
    std::string title;
  };
  const Step steps[] = {
      {{9, true},
       "Crash protection was lost for a moment: the recovery watchdog ended (status code 9). A "
       "new watchdog was started and holds every change Quellmark has made.",
       "Crash protection restored"},
      {{1, true, true},
       "Crash protection was lost for a moment: the recovery watchdog did not answer in time and "
       "was ended. A new watchdog was started and holds every change Quellmark has made.",
       "Crash protection restored"},
      {{1, false, true},
       "Crash protection was lost: the recovery watchdog did not answer in time, and "
       "no new one could be started. Quellmark still undoes its changes when it exits normally, "
       "but it makes no new ones.",
       "Crash protection is off"},
      {{9, false},
       "Crash protection was lost: the recovery watchdog ended (status code 9) and could not be "
       "restarted. Quellmark still undoes its changes when it exits normally, but it makes no new "
       "ones.",
       "Crash protection is off"},
  };
  start();
  AppState& state = ui.state();
  auto title = [&] {
    const std::vector<std::string> drawn = testing::drawn_texts(ui.draw());
    for (const char* t : {"Crash protection restored", "Crash protection is off", "Error"})
      if (std::find(drawn.begin(), drawn.end(), t) != drawn.end()) return std::string(t);
    return std::string();
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.text);
    set_watchdog_loss_notice(step.loss);
    ui.send(msg::Tick{});  // over the notice before it, still showing
    EXPECT_EQ(state.status, step.text);
    EXPECT_EQ(title(), step.title);
  }
  // Dismissed, the next message is an error again, titled so.
  ui.send(msg::DismissStatus{});
  ui.send(msg::ShowStatus{std::string("Unknown tray feature toggle.")});
  EXPECT_EQ(title(), "Error");
}

}  // namespace
}  // namespace quellmark

namespace quellmark {
namespace {

// Each message either leaves what the window shows as it was, and then costs no view, no
// subscription and no frame, or changes it, and then the view is built again and drawn.
TEST_F(Tick, TheViewIsBuiltAgainExactlyWhenAMessageChangesWhatItShows) {
  struct Case {
    const char* name;
    std::function<AppMessage(UiFixture&)> arrange;  // makes the change, returns the message
    bool rebuilt;
    bool repaints;  // whether the new view looks different
  };
  SystemMetricsSample sample;
  sample.cpu.usage_percent = 37.5f;
  sample.memory_load_percent = 61.0f;
  const Case cases[] = {
      {"a tick that finds nothing new", [](UiFixture&) { return AppMessage(msg::Tick{}); }, false,
       false},
      {"a tick a second on, which starts a sample",
       [](UiFixture& ui) {
         ui.clock.advance(1s);
         return AppMessage(msg::Tick{});
       },
       false, false},
      {"the sample's answer",
       [sample](UiFixture&) {
         return AppMessage(msg::Home{{HomeMessage::DashboardSampled{sample}}});
       },
       true, true},
      {"the same sample again: its history moves on",
       [sample](UiFixture&) {
         return AppMessage(msg::Home{{HomeMessage::DashboardSampled{sample}}});
       },
       true, true},
      {"a status the runtime published",
       [](UiFixture& ui) {
         std::lock_guard lock(ui.shared->mutex);
         ui.shared->bump_status_generation_locked();
         return AppMessage(msg::Tick{});
       },
       true, false},
      {"a menu command that switches everything off",
       [](UiFixture&) {
         queue_tray_command(tray_command::SetMasterSwitch{false});
         return AppMessage(msg::Tick{});
       },
       true, true},
      {"the watchdog's loss",
       [](UiFixture&) {
         set_watchdog_loss_notice(WatchdogLossNotice{3, false});
         return AppMessage(msg::Tick{});
       },
       true, true},
      {"a quiet tick under the status dialog", [](UiFixture&) { return AppMessage(msg::Tick{}); },
       false, false},
      {"the dialog dismissed", [](UiFixture&) { return AppMessage(msg::DismissStatus{}); }, true,
       true},
      {"a search typed in the sidebar",
       [](UiFixture&) { return AppMessage(msg::PageSearchChanged{"cpu"}); }, true, true},
  };
  ui.dashboard.hold();
  start();
  ui.send(msg::Tick{});  // takes the runtime's first published status
  ui.harness().frame();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(ui.harness().runtime().needs_frame());
    const std::uint64_t frames = ui.harness().runtime().frames_advanced();
    ui.send(c.arrange(ui));
    EXPECT_EQ(ui.state().view_unchanged, !c.rebuilt);
    EXPECT_EQ(ui.harness().runtime().needs_frame(), c.rebuilt);
    if (!c.rebuilt) continue;
    EXPECT_EQ(!ui.harness().runtime().advance_frame().empty(), c.repaints);
    EXPECT_EQ(ui.harness().runtime().frames_advanced(), frames + 1);
  }
}

// An icon that could not be added is tried again as a first attempt once the taskbar comes
// back; its failure then shows, and that status line is news though nothing else changed.
TEST_F(Tick, AnIconThatFailsAfterTheTaskbarCameBackShowsItsFailure) {
  testing::UiOptions options;
  options.settings.general.hide_to_tray = true;
  ui.tray.add_answer = false;
  start(options);
  ui.send(msg::Tick{});
  ASSERT_FALSE(ui.state().status.empty());
  ui.state().status.clear();
  // Retries within five seconds are quiet.
  ui.send(msg::Tick{});
  ASSERT_TRUE(ui.state().view_unchanged);
  ASSERT_EQ(ui.state().status, "");
  taskbar_recreated().store(true);
  ui.send(msg::Tick{});
  EXPECT_EQ(ui.state().status, "Failed to add Quellmark to the system tray.");
  EXPECT_FALSE(ui.state().view_unchanged);
  taskbar_recreated().store(false);
}

// The icon's arrival in a tick that finds nothing else ends the retries of the hidden window:
// the tick's period follows the icon even when nothing shown changed.
TEST_F(Tick, AnIconAddedInAQuietTickChangesTheTicksPeriod) {
  testing::UiOptions options;
  options.settings.general.hide_to_tray = true;
  ui.tray.add_answer = false;
  start(options);
  main_window_hidden().store(true);
  ui.send(msg::Tick{});
  ASSERT_TRUE(ui.state().hidden);
  ASSERT_FALSE(ui.state().tray_icon.has_value());
  // What the hiding started answers first; then the ticks find nothing new.
  ui.harness().process();
  ui.send(msg::Tick{});
  ASSERT_TRUE(ui.state().view_unchanged);
  // Hidden without an icon: a tick every five seconds tries again.
  const auto retry = ui.harness().runtime().next_deadline();
  ASSERT_TRUE(retry.has_value());
  EXPECT_EQ(*retry - ui.harness().clock.now(), std::chrono::nanoseconds(5s));
  ui.tray.add_answer = true;
  ui.advance(5s);
  ASSERT_TRUE(ui.state().tray_icon.has_value());
  ASSERT_TRUE(ui.state().tray_icon->added);
  EXPECT_FALSE(ui.state().view_unchanged);
  // Hidden in the notification area the window needs no tick at all.
  EXPECT_FALSE(ui.harness().runtime().next_deadline().has_value());
}

}  // namespace
}  // namespace quellmark
