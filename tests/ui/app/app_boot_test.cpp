// The interface's start and end: the state the boot builds, what the window handle sets going,
// the second-start listener, and the teardown's releases.

#include <gtest/gtest.h>

#include "recovery/crash_recovery_message.h"
#include "runtime/runner.h"
#include "ui/strings/strings.h"
#include "ui/ui_fixture.h"

namespace quellmark {
namespace {

// Boots the interface over the simulated machine and then reads the state and the calls its fakes
// recorded. Options fix the settings and notices before the start, and `before_boot` adjusts a
// fake that the boot is about to use. Work done in the background is awaited with `wait_until`
// before its result is checked. The locale and the tray cells outlive a fixture, so tests that
// change them put them back. Tests of the teardown keep the fixture in an inner scope, so that it
// is destroyed before the captured output is read.
TEST(AppBoot, TheStartingState) {
  testing::UiFixture ui;
  testing::UiOptions options = testing::quiet_ui_options();
  options.settings.general.language = Language::ZhTw;
  options.settings.general.theme_mode = ThemeMode::Dark;
  options.startup_notices = {"Failed to parse C:\\Q\\settings.toml: broken"};
  ui.start(options);
  AppState& state = ui.state();
  EXPECT_EQ(*current_locale(), "zh-TW");
  // The application reports its text locale in lower case, while the current locale keeps the form
  // `zh-TW`.
  EXPECT_EQ(ui.harness().runtime().application().text_locale(), "zh-tw");
  EXPECT_TRUE(state.theme->extended.is_dark);
  EXPECT_EQ(state.status, "Failed to parse C:\\Q\\settings.toml: broken");
  EXPECT_EQ(state.snapshot.status_generation, 0u);
  EXPECT_EQ(state.snapshot.status->background_efficiency.status_text, "Background Efficiency disabled.");
  EXPECT_EQ(state.action_log_page.feature_filter.size(), 19u);
  EXPECT_EQ(state.action_log_page.result_filter.size(), 4u);
  // The window's handle has arrived.
  EXPECT_EQ(state.window_id, toolkit::WindowId{42});
  EXPECT_EQ(state.window_handle, std::optional<void*>(&ui.harness().window.native_handle));
  // The start switched the locale to Chinese, and that outlasts this fixture; tests that compare
  // English text rely on it being put back.
  set_current_locale("en");
}

// Every problem of the start reaches the user: each notice in turn, the next once the one
// showing is dismissed.
TEST(AppBoot, EveryStartupNoticeIsShownInTurn) {
  testing::UiFixture ui;
  testing::UiOptions options = testing::quiet_ui_options();
  options.startup_notices = {"Failed to parse settings.toml: broken",
                             "Adaptive power-plan recovery failed: denied"};
  // With two notices the first goes straight to the status line and the second waits in
  // `queued_notices`. Each dismissal brings up the next, so the second dismissal leaves both the
  // line and the queue empty.
  ui.start(options);
  AppState& state = ui.state();
  EXPECT_EQ(state.status, "Failed to parse settings.toml: broken");
  ui.send(msg::DismissStatus{});
  EXPECT_EQ(state.status, "Adaptive power-plan recovery failed: denied");
  ui.send(msg::DismissStatus{});
  EXPECT_TRUE(state.status.empty());
  EXPECT_TRUE(state.queued_notices.empty());
}

// The missing crash protection comes after the other problems, not instead of them. The message
// cell is process-wide, so this runs in a child process.
TEST(AppBootDeathTest, MissingCrashProtectionIsToldAfterTheOtherProblems) {
  // In this style the child runs the test binary afresh instead of going on from a fork of a
  // process that may already have threads. The child reports through its exit code: 0 only if both
  // notices came in order and the line ended empty.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        set_crash_recovery_message("Crash recovery protection is unavailable: no watchdog");
        testing::UiFixture ui;
        testing::UiOptions options = testing::quiet_ui_options();
        options.startup_notices = {"Failed to parse settings.toml: broken"};
        ui.start(options);
        AppState& state = ui.state();
        const bool first = state.status == "Failed to parse settings.toml: broken";
        ui.send(msg::DismissStatus{});
        const bool second =
            state.status == "Crash recovery protection is unavailable: no watchdog";
        ui.send(msg::DismissStatus{});
        std::exit(first && second && state.status.empty() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(AppBoot, WithoutAStartupNoticeTheStatusLineIsEmpty) {
  testing::UiFixture ui;
  ui.start(testing::quiet_ui_options());
  EXPECT_TRUE(ui.state().status.empty());
}

TEST(AppBoot, TheFirstTimedRefreshesComeOneIntervalAfterStart) {
  testing::UiFixture ui;
  ui.start(testing::quiet_ui_options());
  AppState& state = ui.state();
  // The boot stamps the sample time with the current clock, so the first refresh is counted from
  // the start. After 750 ms nothing is due; 250 ms more makes the full 1000 ms and the sample is
  // asked for.
  EXPECT_EQ(state.last_dashboard_sample, ui.clock.now());
  // Held, so the sample cannot come back before it is looked at.
  ui.dashboard.hold();
  ui.advance(std::chrono::milliseconds(750));
  EXPECT_FALSE(state.home_page.sample_pending);
  ui.advance(std::chrono::milliseconds(250));
  EXPECT_TRUE(state.home_page.sample_pending);
  // Has to come before the wait, since the pending flag clears only once the held sample is
  // delivered.
  ui.dashboard.release();
  EXPECT_TRUE(ui.wait_until([&] { return !state.home_page.sample_pending; }));
}

TEST(AppBoot, TheStartupUpdateCheckReportsOnTheAboutPageOnly) {
  testing::UiFixture ui;
  testing::UiOptions options;  // checking for updates is on by default
  options.settings.general.update_channel = UpdateChannel::Stable;
  ui.start(options);
  AppState& state = ui.state();
  // The check runs in the background, so its error and the recorded request are looked at only
  // after the running flag has cleared.
  ASSERT_TRUE(ui.wait_until([&] { return !state.settings_ui.update_check_running; }));
  EXPECT_EQ(state.settings_ui.update_error, translate_or_key("about.update_check_failed"));
  // The failure is told in `update_error` alone; a check the user did not ask for must not take
  // the status line.
  EXPECT_TRUE(state.status.empty());
  ASSERT_EQ(ui.https.requests.size(), 1u);
  EXPECT_EQ(ui.https.requests[0].path, "/repos/Harnwicke/Quellmark/releases/latest");
}

TEST(AppBoot, AStartupCheckThatFindsANewerReleaseShowsTheNotice) {
  testing::UiFixture ui;
  // Set before the start, because the boot itself sends the request. The tag `v1.0.0` is later
  // shown as `1.0.0`, without its leading letter.
  ui.https.body = R"({"tag_name": "v1.0.0"})";
  ui.start();
  AppState& state = ui.state();
  ASSERT_TRUE(ui.wait_until([&] { return !state.settings_ui.update_check_running; }));
  EXPECT_TRUE(state.settings_ui.update_notice_visible);
  EXPECT_EQ(state.settings_ui.latest_version, "1.0.0");
}

TEST(AppBoot, SavingOrDiscardingHidesTheStartupNotice) {
  for (const bool save : {true, false}) {
    SCOPED_TRACE(save ? "save" : "discard");
    testing::UiFixture ui;
    ui.https.body = R"({"tag_name": "v1.0.0"})";
    ui.start();
    AppState& state = ui.state();
    ASSERT_TRUE(ui.wait_until([&] { return !state.settings_ui.update_check_running; }));
    ASSERT_TRUE(state.settings_ui.update_notice_visible);
    // Flipping the value, rather than setting it, makes the draft differ from the saved settings
    // whatever the default is. There is then something to save or to discard.
    state.settings.edit_draft([](Settings& s) { s.general.hide_to_tray = !s.general.hide_to_tray; });
    if (save) {
      ui.send(msg::Save{});
      EXPECT_EQ(ui.persistence->saved.size(), 1u);
    } else {
      ui.send(msg::Discard{});
    }
    EXPECT_FALSE(state.settings.has_unsaved_changes());
    EXPECT_FALSE(state.settings_ui.update_notice_visible);
  }
}

TEST(AppBoot, AMinimisedStartHidesToTheTrayOrMinimisesWithoutOne) {
  for (const bool icon_added : {false, true}) {
    SCOPED_TRACE(icon_added);
    testing::UiFixture ui;
    testing::UiOptions options = testing::quiet_ui_options();
    options.settings.general.start_minimized = true;
    // The boot needs the tray's answer to choose between hiding and minimising, so it is fixed
    // before the boot runs.
    options.before_boot = [icon_added](testing::UiFixture& f) { f.tray.add_answer = icon_added; };
    ui.start(options);
    const auto& calls = ui.harness().window.calls;
    // The two outcomes exclude each other: without an icon the window is minimised and not marked
    // hidden, with one it is marked hidden and `minimize 42` must not appear.
    EXPECT_EQ(std::find(calls.begin(), calls.end(), "minimize 42") != calls.end(), !icon_added);
    EXPECT_EQ(main_window_hidden().load(), icon_added);
    if (icon_added) {
      EXPECT_EQ(ui.windows.calls().back(), "hide");
    }
    // These cells belong to the process, not to the fixture. Left set, they would make the next
    // round or test begin with a window that counts as hidden.
    main_window_hidden().store(false);
    tray_previous_window_proc().store(nullptr);
    tray_active().store(false);
  }
}

TEST(AppBoot, TheWindowOpensHiddenOnlyForASavedMinimisedStart) {
  struct Case {
    const char* name;
    bool saved;
    bool draft;
    bool hidden;
  } cases[] = {
      {"saved", true, true, true},
      {"off", false, false, false},
      {"only in the draft", false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::UiFixture ui;
    testing::UiOptions options = testing::quiet_ui_options();
    options.settings.general.start_minimized = c.saved;
    ui.start(options);
    // Edited after the start, so the change stays in the draft. In the third case the saved value
    // is false and the draft's is true, and the window must still open visible.
    if (c.draft != c.saved)
      ui.state().settings.edit_draft([&](Settings& s) { s.general.start_minimized = c.draft; });
    EXPECT_EQ(ui.harness().runtime().application().opens_hidden(), c.hidden);
    main_window_hidden().store(false);
    tray_previous_window_proc().store(nullptr);
    tray_active().store(false);
  }
}

TEST(AppBoot, ClosingWithoutATrayAsksToExit) {
  testing::UiFixture ui;
  testing::UiOptions options = testing::quiet_ui_options();
  options.settings.general.hide_to_tray = true;  // wanted, but no icon is shown
  // With no icon in the tray a hidden window could not be brought back from there, so the close
  // request leads to the exit prompt although hiding is switched on.
  options.before_boot = [](testing::UiFixture& f) { f.tray.add_answer = false; };
  ui.start(options);
  ui.send(msg::CloseRequested{});
  EXPECT_TRUE(ui.state().exit_pending);
  EXPECT_FALSE(ui.state().hidden);
}

TEST(AppBoot, ASecondStartBringsTheWindowForward) {
  testing::UiFixture ui;
  testing::UiOptions options = testing::quiet_ui_options();
  options.with_restore_event = true;
  ui.start(options);
  AppState& state = ui.state();
  EXPECT_FALSE(state.restore_event);  // the listener took it
  bool named = false;
  for (const auto& start : ui.threads.starts())
    named = named || start.name == "single-instance-restore";
  EXPECT_TRUE(named);

  // Both the process-wide flag and the interface's own one are set, as for a window in the tray.
  // The signal must clear both.
  main_window_hidden().store(true);
  state.hidden = true;
  ui.windows.minimized = true;
  // Drops what the start recorded, so the counts below cover only the restore.
  ui.harness().window.calls.clear();
  ui.restore_event->signal();
  // The listener wakes the interface before it calls Windows; wait for both.
  ASSERT_TRUE(ui.wait_until([&] { return !state.hidden && ui.windows.calls().size() >= 2; }));
  EXPECT_EQ(ui.windows.calls(), (std::vector<std::string>{"restore", "foreground"}));
  EXPECT_FALSE(main_window_hidden().load());
  // The Tick puts the toolkit's window mode back to windowed; the flag and the wake-up may each
  // lead a Tick to it, so once or twice.
  const auto& calls = ui.harness().window.calls;
  ASSERT_TRUE(calls.size() == 2 || calls.size() == 4) << calls.size();
  for (std::size_t i = 0; i < calls.size(); i += 2)
    EXPECT_EQ((std::vector<std::string>(calls.begin() + i, calls.begin() + i + 2)),
              (std::vector<std::string>{"show 42", "restore 42"}));
  ui.restore_event->close();
}

TEST(AppBoot, WithoutARestoreEventNoListenerStarts) {
  testing::UiFixture ui;
  ui.start(testing::quiet_ui_options());
  for (const auto& start : ui.threads.starts()) EXPECT_NE(start.name, "single-instance-restore");
}

TEST(AppTeardown, ARefusedPowerModeRegistrationIsSilent) {
  testing::UiFixture ui;
  // The literal does not fit a signed 32-bit integer, hence the cast; the result is negative,
  // which marks a failed HRESULT. The refusal leaves `power_mode` empty and prints nothing.
  ui.power_modes.refusal = static_cast<std::int32_t>(0x80070057);
  ::testing::internal::CaptureStderr();
  ui.start(testing::quiet_ui_options());
  EXPECT_FALSE(ui.state().power_mode);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST(AppTeardown, TheModeIsReadFromItsCellAndAFailedUnregistrationIsReported) {
  ::testing::internal::CaptureStderr();
  {
    testing::UiFixture ui;
    ui.power_modes.unregister_result = static_cast<std::int32_t>(0x80004005);
    ui.start(testing::quiet_ui_options());
    ASSERT_TRUE(ui.state().power_mode);
    // Nothing has been written to the cell yet, and that reads as no mode rather than as mode 0.
    EXPECT_EQ(ui.state().power_mode->mode(), std::nullopt);
    // Stands in for the system's notification: the value goes into the shared cell, and the next
    // read of `mode()` picks it up without any message being processed.
    ui.power_modes.cell->store(5);
    EXPECT_EQ(ui.state().power_mode->mode(), 5);
  }
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "PowerUnregisterFromEffectivePowerModeNotifications failed with HRESULT 0x80004005.\n");
}

TEST(AppTeardown, AnExitThroughThePromptStopsTheRuntimeTwiceWithoutAWord) {
  ::testing::internal::CaptureStderr();
  {
    testing::UiFixture ui;
    ui.start(testing::quiet_ui_options());
    ui.send(msg::ExitRequested{});
    ui.send(msg::ExitWithoutSaving{});
    // The exit is already under way when the scope closes, so the fixture's teardown runs on top
    // of it. Neither may write to the error output.
    ASSERT_TRUE(ui.wait_until([&] { return ui.exit_requested(); }));
  }
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

}  // namespace
}  // namespace quellmark
