// The tray refresh on a simulated notification area, and the tray subclass's message rules.

#include "ui/shell/tray_window.h"

#include <gtest/gtest.h>

#include "ui/shell/tray_menu.h"
#include "ui/ui_fixture.h"
#include "ui/app/update_parts.h"

namespace quellmark {
namespace {

using namespace std::chrono_literals;
using testing::UiFixture;
namespace wm = platform::window_message;

// These flags and the command queue outlive a fixture, so anything left set would leak into the
// next boot. Taking the commands and dropping the result empties the queue.
void reset_tray_globals() {
  tray_active().store(false);
  tray_previous_window_proc().store(nullptr);
  taskbar_recreated().store(false);
  taskbar_created_message().store(0);
  exit_requested().store(false);
  show_requested().store(false);
  main_window_hidden().store(false);
  take_tray_commands();
}

// Changes the draft only; nothing is saved until save_start_minimized or another save runs.
void set_draft_hide_to_tray(AppState& state, bool on) {
  state.settings.edit_draft([on](Settings& s) { s.general.hide_to_tray = on; });
}

// Saves the draft with start_minimized changed, as the settings page would.
void save_start_minimized(AppState& state, bool on) {
  state.settings.edit_draft([on](Settings& s) { s.general.start_minimized = on; });
  // A failed ASSERT here leaves only this helper; the calling test records the failure and goes
  // on.
  ASSERT_TRUE(state.settings.save_settings_draft());
}

// Boots with the tray settings given; the window handle message of the boot makes the first
// refresh with the fake configured by `configure`.
void boot(UiFixture& fixture, bool hide_to_tray, bool start_minimized,
          const std::function<void(testing::FakeTrayShell&)>& configure = {}) {
  // The globals are reset before `configure` runs, so a value it sets in them is still there at
  // the first refresh.
  reset_tray_globals();
  testing::UiOptions options = testing::quiet_ui_options();
  options.settings.general.hide_to_tray = hide_to_tray;
  options.settings.general.start_minimized = start_minimized;
  // The fake has to be set up before the boot, because the boot itself already makes the first
  // refresh. `configure` is captured by value, so the stored function does not depend on this
  // call's parameter.
  options.before_boot = [configure](UiFixture& f) {
    if (configure) configure(f.tray);
  };
  fixture.start(options);
  // Drops any callback registered during the boot, so hiding or showing the window in a test wakes
  // no interface.
  set_tray_wake_callback(nullptr);
  ASSERT_TRUE(fixture.state().window_handle);
  fixture.tray.window = *fixture.state().window_handle;
}

// Holds one interface that does nothing until start() is called. Tests that loop over cases leave
// it unstarted and boot a UiFixture of their own per case, since the first refresh happens only
// once per boot.
class TrayWindow : public ::testing::Test {
 protected:
  void start(bool hide_to_tray, bool start_minimized = false,
             const std::function<void(testing::FakeTrayShell&)>& configure = {}) {
    boot(ui, hide_to_tray, start_minimized, configure);
  }
  void TearDown() override { reset_tray_globals(); }
  bool refresh() { return setup_tray_window(ui.state()); }
  void set_hide_to_tray(bool on) { set_draft_hide_to_tray(ui.state(), on); }

  UiFixture ui;
};

TEST_F(TrayWindow, AFailedAdditionIsReportedOnceAndRetriedSilentlyEveryFiveSeconds) {
  // Everything before the addition succeeds, so the call list ends with the undoing: delete, then
  // unsubclass.
  start(true, false, [](testing::FakeTrayShell& tray) { tray.add_answer = false; });
  EXPECT_FALSE(tray_active().load());
  EXPECT_EQ(ui.state().status, "Failed to add Quellmark to the system tray.");
  // The first failure leaves no subclass behind.
  EXPECT_EQ(ui.tray.calls,
            (std::vector<std::string>{"register", "subclass", "add", "delete", "unsubclass"}));
  EXPECT_EQ(tray_previous_window_proc().load(), nullptr);
  EXPECT_FALSE(ui.state().tray_icon);

  struct Step {
    std::chrono::milliseconds wait;
    bool change_setting;
    bool retried;
  };
  // The first retry comes at 4.9 s + 0.1 s = 5 s exactly. One second later it is too early again,
  // but a changed setting retries at once. The last step waits 0 ms and changes nothing, so the
  // attempt just made holds the next one back.
  const Step steps[] = {{4900ms, false, false}, {100ms, false, true}, {1s, false, false},
                        {0ms, true, true},      {0ms, false, false}};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.wait.count());
    // A known text shows whether the refresh wrote a status; a silent retry must leave it alone.
    ui.state().status = "kept";
    ui.tray.calls.clear();
    ui.clock.advance(step.wait);
    if (step.change_setting) save_start_minimized(ui.state(), true);
    refresh();
    EXPECT_EQ(!ui.tray.calls.empty(), step.retried);
    EXPECT_EQ(ui.state().status, "kept");
  }

  // Both off forgets the attempt, so the next failure is reported again.
  set_hide_to_tray(false);
  save_start_minimized(ui.state(), false);
  // This refresh has to run while both settings are off, since that is when the attempt is
  // forgotten.
  refresh();
  set_hide_to_tray(true);
  refresh();
  EXPECT_EQ(ui.state().status, "Failed to add Quellmark to the system tray.");
}

TEST_F(TrayWindow, SetUpStepsFailWithTheirTexts) {
  struct Case {
    std::uint32_t register_answer;
    bool allow;
    std::uint32_t subclass_error;
    bool already_subclassed;
    const char* text;
  };
  // Each row lets the steps before its own succeed, so the text names the step that failed: a
  // registration answer of 0 fails first, then the permission, then an existing subclass, then the
  // subclass error, whose code 1400 ends up in the text.
  const Case cases[] = {
      {0, true, 0, false, "Failed to register the taskbar recreation message."},
      {7, false, 0, false, "Failed to allow taskbar recreation notifications."},
      {7, true, 0, true, "The tray window is already subclassed."},
      {7, true, 1400, false, "Failed to subclass the tray window with error code 1400."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    UiFixture fixture;
    // Only its address is used, as a non-null previous window procedure that marks the window as
    // subclassed.
    static int other = 0;
    boot(fixture, true, false, [&c](testing::FakeTrayShell& tray) {
      tray.register_answer = c.register_answer;
      tray.allow_answer = c.allow;
      tray.subclass_error = c.subclass_error;
      if (c.already_subclassed) tray_previous_window_proc().store(&other);
    });
    EXPECT_FALSE(tray_active().load());
    EXPECT_EQ(fixture.state().status, c.text);
    EXPECT_FALSE(fixture.state().tray_icon);
    EXPECT_FALSE(fixture.tray.icon_shown);
    reset_tray_globals();
  }
}

TEST_F(TrayWindow, ShownWhileWantedAndRemovedWhenNeitherSettingAsks) {
  struct Case {
    bool hide_to_tray;
    bool start_minimized;
    bool active;
  };
  // Either setting puts the icon up, but the tray counts as active only with hide_to_tray. With
  // start_minimized alone the icon is shown while setup_tray_window and tray_active() both give
  // false.
  for (const Case c : {Case{true, false, true}, Case{false, true, false}, Case{true, true, true}}) {
    SCOPED_TRACE(c.hide_to_tray * 10 + c.start_minimized);
    UiFixture fixture;
    boot(fixture, c.hide_to_tray, c.start_minimized);
    EXPECT_EQ(setup_tray_window(fixture.state()), c.active);
    EXPECT_EQ(tray_active().load(), c.active);
    EXPECT_TRUE(fixture.tray.icon_shown);
    ASSERT_TRUE(fixture.state().tray_icon);
    // The stored icon must be marked as added, which is what a later refresh has to go by to leave
    // it alone.
    EXPECT_TRUE(fixture.state().tray_icon->added);
    // Shown stays shown: the icon is never touched again.
    fixture.tray.calls.clear();
    setup_tray_window(fixture.state());
    EXPECT_TRUE(fixture.tray.calls.empty());

    set_draft_hide_to_tray(fixture.state(), false);
    // Saving comes after both edits, so one save carries the two switched-off settings.
    save_start_minimized(fixture.state(), false);
    EXPECT_FALSE(setup_tray_window(fixture.state()));
    // The icon goes before the subclass, the same order as after a failed first addition.
    EXPECT_EQ(fixture.tray.calls, (std::vector<std::string>{"delete", "unsubclass"}));
    EXPECT_FALSE(fixture.state().tray_icon);
    EXPECT_FALSE(fixture.state().tray_add_attempt);
    EXPECT_EQ(tray_previous_window_proc().load(), nullptr);
    reset_tray_globals();
  }
}

TEST_F(TrayWindow, TaskbarCreatedReAddsAtTheNextRefreshWithoutWaiting) {
  start(true);
  ASSERT_TRUE(tray_active().load());
  // No value from send means the subclass did not answer the message itself. It only notes that
  // the icon is gone: active becomes false and the recreated flag is set, and the next refresh
  // does the adding.
  EXPECT_FALSE(ui.tray.send(0xC123).has_value()) << "passed on";
  EXPECT_FALSE(tray_active().load());
  EXPECT_TRUE(taskbar_recreated().load());
  ui.tray.calls.clear();
  ui.tray.add_answer = false;
  ui.state().status.clear();
  EXPECT_FALSE(refresh());
  // Just "add": the subclass from the start is still in place, so nothing is registered again, and
  // unlike a failed first addition nothing is undone.
  EXPECT_EQ(ui.tray.calls, (std::vector<std::string>{"add"}));
  EXPECT_EQ(ui.state().status, "Failed to add Quellmark to the system tray.");
  ASSERT_TRUE(ui.state().tray_icon) << "the subclass stays for the retry";
  ui.tray.add_answer = true;
  // The addition without waiting was for the recreated taskbar only; after it fails, the usual
  // five seconds apply again.
  ui.clock.advance(5s);
  EXPECT_TRUE(refresh());
}

TEST_F(TrayWindow, BeforeTheHandleOnlyTheMenuIsRefreshed) {
  start(false);
  EXPECT_TRUE(ui.tray.calls.empty());
  // Takes the handle away after the boot, so the tray is wanted but there is no window to attach
  // it to.
  ui.state().window_handle.reset();
  set_hide_to_tray(true);
  // The battery state changes after the boot, so finding it in the model proves that this refresh
  // rebuilt the menu.
  ui.tray.battery = true;
  EXPECT_FALSE(refresh());
  EXPECT_TRUE(ui.tray.calls.empty());
  EXPECT_FALSE(ui.state().tray_add_attempt);
  ASSERT_TRUE(tray_menu_model());
  EXPECT_TRUE(tray_menu_model()->on_battery);
}

TEST(TrayClose, RulesByWindowState) {
  struct Case {
    bool minimized, foreground, active;
    CloseAction action;
  };
  // A minimized or background window exits whether or not the tray is active. Only for a window in
  // front and not minimized does the tray decide: active hides it, inactive passes the close on.
  const Case cases[] = {
      {false, true, true, CloseAction::HideToTray}, {false, true, false, CloseAction::PassOn},
      {true, true, true, CloseAction::Exit},        {true, true, false, CloseAction::Exit},
      {false, false, true, CloseAction::Exit},      {false, false, false, CloseAction::Exit},
      {true, false, true, CloseAction::Exit},
  };
  for (const Case& c : cases) {
    // The digits are the three flags, so 101 is minimized, in the background, with the tray
    // active.
    SCOPED_TRACE(c.minimized * 100 + c.foreground * 10 + c.active);
    EXPECT_EQ(close_action(c.minimized, c.foreground, c.active), c.action);
  }
}

TEST_F(TrayWindow, MessagesOfTheSubclass) {
  start(true);
  ASSERT_TRUE(tray_active().load());
  // Close in the foreground with the tray active hides; in the background it asks to exit.
  EXPECT_EQ(ui.tray.send(wm::kClose), 0);
  EXPECT_TRUE(main_window_hidden().load());
  EXPECT_EQ(ui.windows.calls().back(), "hide");
  // Something shows it while hidden: hidden again, and SetWindowPos loses its show flag.
  EXPECT_EQ(ui.tray.send(wm::kShowWindow, 1), 0);
  EXPECT_EQ(ui.windows.calls().back(), "hide");
  // The show flag is cleared, but the message still goes on, so there is no answer. The fake
  // records the parameter it was given.
  EXPECT_FALSE(ui.tray.send(wm::kWindowPosChanging, 0, 0x1234).has_value());
  EXPECT_EQ(ui.tray.cleared, (std::vector<std::int64_t>{0x1234}));
  // A left click brings it back; then neither rule applies any more.
  EXPECT_EQ(ui.tray.send(wm::kTrayCallback, 1, wm::kLeftButtonUp), 0);
  EXPECT_FALSE(main_window_hidden().load());
  // exchange reads the flag and clears it, so a later check sees only what happens after this
  // point.
  EXPECT_TRUE(show_requested().exchange(false));
  EXPECT_FALSE(ui.tray.send(wm::kShowWindow, 1).has_value());
  EXPECT_FALSE(ui.tray.send(wm::kWindowPosChanging, 0, 0x1234).has_value());
  // Still the one entry from before the click, so the second message was not altered.
  EXPECT_EQ(ui.tray.cleared.size(), 1u);
  // Another icon id, or another mouse message, is passed on.
  EXPECT_FALSE(ui.tray.send(wm::kTrayCallback, 2, wm::kLeftButtonUp).has_value());
  EXPECT_FALSE(ui.tray.send(wm::kTrayCallback, 1, 0x200).has_value());

  // The tray is still active, so the window being in the background is what turns the close into
  // an exit.
  ui.tray.foreground = false;
  EXPECT_EQ(ui.tray.send(wm::kClose), 0);
  EXPECT_TRUE(exit_requested().exchange(false));
  EXPECT_FALSE(main_window_hidden().load());
}

TEST_F(TrayWindow, MenuChoicesQueueCommandsOrActAtOnce) {
  start(true);
  ASSERT_TRUE(tray_active().load());
  struct Case {
    std::uint32_t chosen;
    std::size_t commands;
    bool exit;
    bool shown;
  };
  // Switches only queue a command for the interface to take later. Exit and show raise their flags
  // at once and queue nothing, and a choice of 0 does neither.
  const Case cases[] = {
      {0, 0, false, false},
      {1003, 1, false, false},
      {2000 + page_id(Page::MemoryTrim), 1, false, false},
      {1002, 0, true, false},
      {1001, 0, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chosen);
    ui.tray.chosen = c.chosen;
    EXPECT_EQ(ui.tray.send(wm::kTrayCallback, 1, wm::kRightButtonUp), 0);
    // The menu shown must match entries built from the current model.
    EXPECT_EQ(ui.tray.menus.back(), tray_menu_entries(tray_menu_model()));
    // Taking the commands also empties the queue, so each case counts only its own.
    EXPECT_EQ(take_tray_commands().size(), c.commands);
    EXPECT_EQ(exit_requested().exchange(false), c.exit);
    EXPECT_EQ(show_requested().exchange(false), c.shown);
  }
  // Two choices without taking the commands in between: both must be kept, in the order they were
  // made.
  ui.tray.chosen = 1003;
  ui.tray.send(wm::kTrayCallback, 1, wm::kRightButtonUp);
  ui.tray.chosen = 2000 + page_id(Page::MemoryTrim);
  ui.tray.send(wm::kTrayCallback, 1, wm::kRightButtonUp);
  const std::vector<TrayCommand> two = take_tray_commands();
  ASSERT_EQ(two.size(), 2u);
  EXPECT_TRUE(std::holds_alternative<tray_command::SetMasterSwitch>(two[0]));
  // Has to hold before std::get below, which throws when the variant holds another type.
  ASSERT_TRUE(std::holds_alternative<tray_command::SetFeature>(two[1]));
  EXPECT_EQ(std::get<tray_command::SetFeature>(two[1]).page, Page::MemoryTrim);
}

}  // namespace
}  // namespace quellmark
