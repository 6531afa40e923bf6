/*
 * Checks which listeners and which timer the application wants for a given state, and which
 * messages its event filters make. The tests of the subscription boot a UiFixture, write into its
 * AppState directly and ask for the answer again, since the tick's period, the recipes and the
 * inputs are worked out from the state as it stands. The filter tests need no fixture: they pass
 * hand-made events with an event status and look at the message that comes back, if there is one.
 * The last two tests send events through the harness, so a message arrives only if the running
 * subscription is listening for it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "ui/app/app.h"
#include "runtime/runner.h"

#include "ui/app/subscription_filters.h"
#include "ui/ui_fixture.h"

namespace quellmark {
namespace {

using namespace std::chrono_literals;
using toolkit::EventStatus;

// A visible window ticks every 250 ms whatever else is pending. A hidden one ticks every 5000 ms
// only while something is left to retry: a pending merge, or an icon that is wanted but not there.
// With neither, it has no tick.
TEST(AppSubscription, TickPeriods) {
  // Missing is a TrayIcon that exists but was not added, while None leaves the optional empty. A
  // wanted icon counts as absent in both.
  enum class Icon { None, Shown, Missing };
  struct Case {
    const char* name;
    bool hidden;
    bool retry;
    // The two wishes for an icon enter by different routes: this one is an unsaved draft edit made
    // after the boot, the next is in the settings the fixture boots with.
    bool hide_to_tray_draft;
    bool start_minimized_saved;
    Icon icon;
    std::optional<std::chrono::milliseconds> period;
  };
  const Case cases[] = {
      {"visible, icon shown", false, false, true, false, Icon::Shown, 250ms},
      {"visible, nothing wanted", false, false, false, false, Icon::None, 250ms},
      {"hidden in a working icon", true, false, true, false, Icon::Shown, std::nullopt},
      {"hidden in a working icon, retry pending", true, true, true, false, Icon::Shown, 5000ms},
      {"hidden, icon wanted but missing", true, false, true, false, Icon::Missing, 5000ms},
      {"hidden, no tray window yet", true, false, false, true, Icon::None, 5000ms},
      {"hidden, no icon wanted", true, false, false, false, Icon::None, std::nullopt},
      {"visible, retry pending", false, true, false, false, Icon::None, 250ms},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::UiFixture ui;
    testing::UiOptions options = testing::quiet_ui_options();
    options.settings.general.start_minimized = c.start_minimized_saved;
    // The icon is what the case says, never what the boot's refresh made.
    options.before_boot = [](testing::UiFixture& f) { f.tray.add_answer = false; };
    ui.start(options);
    AppState& state = ui.state();
    // Clears whatever the boot left, so that Icon::None really means no icon.
    state.tray_icon.reset();
    state.hidden = c.hidden;
    state.suppressed_retry_pending = c.retry;
    state.settings.edit_draft([&](Settings& s) { s.general.hide_to_tray = c.hide_to_tray_draft; });
    if (c.icon != Icon::None) state.tray_icon = TrayIcon{nullptr, nullptr, c.icon == Icon::Shown};
    EXPECT_EQ(tick_period(state), c.period);
  }
}

// The counterpart of the "no tray window yet" case above: there the saved setting gives 5000 ms,
// here the same setting, only drafted, gives no tick.
TEST(AppSubscription, AWantedButUnsavedMinimisedStartDoesNotCount) {
  testing::UiFixture ui;
  ui.start(testing::quiet_ui_options());
  AppState& state = ui.state();
  state.hidden = true;
  state.settings.edit_draft([](Settings& s) { s.general.start_minimized = true; });
  EXPECT_EQ(tick_period(state), std::nullopt);
}

TEST(AppSubscription, HistoryButtons) {
  const auto back = history_button_filter(toolkit::ButtonPressed{toolkit::MouseButton::Back},
                                          EventStatus::Ignored, 1);
  ASSERT_TRUE(back);
  EXPECT_FALSE(std::get<msg::HistoryStep>(*back).forward);
  const auto forward = history_button_filter(
      toolkit::ButtonPressed{toolkit::MouseButton::Forward}, EventStatus::Ignored, 1);
  ASSERT_TRUE(forward);
  EXPECT_TRUE(std::get<msg::HistoryStep>(*forward).forward);
  // A press that something else has captured must not also step through the history.
  EXPECT_FALSE(history_button_filter(toolkit::ButtonPressed{toolkit::MouseButton::Back},
                                     EventStatus::Captured, 1));
  // Only the press counts; if the release did too, one click would step twice.
  EXPECT_FALSE(history_button_filter(toolkit::ButtonReleased{toolkit::MouseButton::Forward},
                                     EventStatus::Ignored, 1));
  EXPECT_FALSE(history_button_filter(toolkit::ButtonPressed{toolkit::MouseButton::Left},
                                     EventStatus::Ignored, 1));
}

// The process list message's alternative, by its position; none without a message.
std::optional<std::size_t> list_kind(const std::optional<AppMessage>& m) {
  // A message of another kind makes std::get throw, so the calling test fails instead of comparing
  // a wrong index.
  if (!m) return std::nullopt;
  return std::get<msg::ProcessList>(*m).message.value.index();
}

TEST(AppSubscription, ColumnResizeAndDeleteKey) {
  using Value = ProcessListMessage::Value;
  // The indexes are taken from real values, so reordering the alternatives does not break the
  // comparisons.
  const std::size_t dragged = Value(ProcessListMessage::ColumnResizeDragged{}).index();
  const std::size_t ended = Value(ProcessListMessage::ColumnResizeEnded{}).index();
  const std::size_t delete_pressed = Value(ProcessListMessage::DeleteKeyPressed{}).index();
  // The move is sent as Captured and must still get through, unlike the history buttons and the
  // Delete key.
  const auto drag =
      column_resize_event_filter(toolkit::CursorMoved{{123.5f, 9}}, EventStatus::Captured, 1);
  ASSERT_EQ(list_kind(drag), dragged);
  EXPECT_EQ(std::get<ProcessListMessage::ColumnResizeDragged>(
                std::get<msg::ProcessList>(*drag).message.value)
                .x,
            123.5f);
  EXPECT_EQ(list_kind(column_resize_event_filter(
                toolkit::ButtonReleased{toolkit::MouseButton::Left}, EventStatus::Ignored, 1)),
            ended);
  // Losing the focus ends a drag like a release of the left button, because a release made
  // elsewhere may not arrive here.
  EXPECT_EQ(
      list_kind(column_resize_event_filter(toolkit::WindowFocusLost{}, EventStatus::Ignored, 1)),
      ended);
  EXPECT_FALSE(column_resize_event_filter(toolkit::ButtonReleased{toolkit::MouseButton::Right},
                                          EventStatus::Ignored, 1));
  EXPECT_FALSE(column_resize_event_filter(toolkit::ButtonPressed{toolkit::MouseButton::Left},
                                          EventStatus::Ignored, 1));

  auto key = [](toolkit::Modifiers modifiers) {
    return toolkit::KeyPressed{toolkit::Key::named(toolkit::NamedKey::Delete), modifiers, ""};
  };
  EXPECT_EQ(list_kind(delete_key_filter(key({}), EventStatus::Ignored, 1)), delete_pressed);
  // A captured Delete belongs to whatever took it, such as a text being edited, and must not act
  // on the list.
  EXPECT_FALSE(delete_key_filter(key({}), EventStatus::Captured, 1));
  // Delete counts only when pressed alone; either of these modifiers is enough to refuse it.
  EXPECT_FALSE(delete_key_filter(key({false, true, false, false}), EventStatus::Ignored, 1));
  EXPECT_FALSE(delete_key_filter(key({true, false, false, false}), EventStatus::Ignored, 1));
  EXPECT_FALSE(delete_key_filter(
      toolkit::KeyPressed{toolkit::Key::named(toolkit::NamedKey::Backspace), {}, ""},
      EventStatus::Ignored, 1));
}

TEST(AppSubscription, TheProcessListsListenersComeAndGoWithThePage) {
  testing::UiFixture ui;
  ui.start(testing::quiet_ui_options());
  AppState& state = ui.state();
  // Builds the subscription afresh at each call. The changes below add up, so each count depends
  // on the steps before it.
  auto count = [&] { return app_subscription(state).recipes().size(); };
  EXPECT_EQ(count(), 3u);  // tick, close requests, history buttons
  state.current_page = Page::ProcessList;
  EXPECT_EQ(count(), 4u);  // and the Delete key
  // Adds the column drag's listener, which is wanted only while a drag is under way on this page.
  state.process_list_page.drag_state = ColumnDragState::Armed;
  EXPECT_EQ(count(), 5u);
  state.hidden = true;
  // Five less the tick: the process list's two listeners stay while the window is hidden.
  EXPECT_EQ(count(), 4u);  // hidden with no icon wanted: no tick
}

// Keeps the recipes' order, so comparing two results also notices a reordering.
std::vector<std::uint64_t> identities(const toolkit::Subscription& subscription) {
  std::vector<std::uint64_t> ids;
  for (const auto& recipe : subscription.recipes()) ids.push_back(recipe.identity);
  return ids;
}

// The runtime builds the subscription again only when its inputs differ from the last ones: a
// change the subscription shows must change them, and what it does not read must not.
TEST(AppSubscription, ItsInputsChangeExactlyWhenTheSubscriptionDoes) {
  struct Case {
    const char* name;
    std::function<void(AppState&)> change;
    // The one expected answer for both the inputs and the recipes' identities.
    bool changes;
  };
  SystemMetricsSample sample;
  sample.cpu.usage_percent = 42.0f;
  const Case cases[] = {
      {"a dashboard sample",
       [&](AppState& s) { push_dashboard_sample(s.home_page.dashboard, sample); }, false},
      {"a status line", [](AppState& s) { s.status = "Saved."; }, false},
      {"a search typed", [](AppState& s) { s.page_search = "cpu"; }, false},
      {"a column drag off the process list",
       [](AppState& s) { s.process_list_page.drag_state = ColumnDragState::Armed; }, false},
      {"hide to tray ticked while the window shows",
       [](AppState& s) {
         // A visible window ticks every 250 ms with or without a wish for an icon.
         s.settings.edit_draft([](Settings& d) { d.general.hide_to_tray = true; });
       },
       false},
      {"another page with no listeners of its own",
       [](AppState& s) { s.current_page = Page::Settings; }, false},
      {"the process list opened", [](AppState& s) { s.current_page = Page::ProcessList; }, true},
      {"a column drag on the process list",
       [](AppState& s) {
         s.current_page = Page::ProcessList;
         s.process_list_page.drag_state = ColumnDragState::Armed;
       },
       true},
      {"the window hidden with no icon wanted", [](AppState& s) { s.hidden = true; }, true},
      {"hidden while a merge waits to be tried again",
       [](AppState& s) {
         // The tick stays but slows from 250 ms to 5000 ms. The number of recipes is the same
         // before and after, so only the tick's identity can show the change.
         s.hidden = true;
         s.suppressed_retry_pending = true;
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new fixture for each case, so no change carries over into the next comparison.
    testing::UiFixture ui;
    ui.start(testing::quiet_ui_options());
    AppState& state = ui.state();
    const SubscriptionInputs before = subscription_inputs(state);
    const auto before_ids = identities(app_subscription(state));
    c.change(state);
    const SubscriptionInputs after = subscription_inputs(state);
    EXPECT_EQ(!(before == after), c.changes);
    EXPECT_EQ(identities(app_subscription(state)) != before_ids, c.changes);
  }
}

// Through the runtime: the Delete key's listener comes with the process list and goes with it,
// though most messages in between leave the subscription as it was.
TEST(AppSubscription, TheRuntimeFollowsThePageThroughQuietMessages) {
  testing::UiFixture ui;
  ui.start(testing::quiet_ui_options());
  // Counts from the start of the test, so an unchanged number after a press means that nobody was
  // listening.
  const auto deletes = [&] {
    return ui.handled_process_list<ProcessListMessage::DeleteKeyPressed>();
  };
  const auto press_delete = [&] {
    ui.harness().send({toolkit::KeyPressed{toolkit::Key::named(toolkit::NamedKey::Delete), {}, ""}});
  };
  press_delete();
  EXPECT_EQ(deletes(), 0);
  ui.send(msg::NavigateTo{Page::ProcessList});
  ui.send(msg::ShowStatus{"Saved."});
  ui.send(msg::DismissStatus{});
  press_delete();
  EXPECT_EQ(deletes(), 1);
  ui.send(msg::NavigateTo{Page::Home});
  ui.send(msg::Home{{HomeMessage::DashboardSampled{SystemMetricsSample{}}}});
  press_delete();
  EXPECT_EQ(deletes(), 1);
  // The tick's timer kept its 250 ms across those messages; hidden, it stops.
  const auto next = ui.harness().runtime().next_deadline();
  ASSERT_TRUE(next.has_value());
  // An upper bound, since part of the period may already have passed.
  EXPECT_LE(*next - ui.harness().clock.now(), std::chrono::nanoseconds(250ms));
  // The flag is shared by the whole process, and the Tick copies it into the state. It is cleared
  // at once for the tests that follow; state.hidden stays true because no other Tick runs here.
  main_window_hidden().store(true);
  ui.send(msg::Tick{});
  main_window_hidden().store(false);
  ASSERT_TRUE(ui.state().hidden);
  EXPECT_EQ(ui.harness().runtime().next_deadline(), std::nullopt);
}

TEST(AppSubscription, CloseRequestsBecomeCloseRequestedAndAskToExit) {
  testing::UiFixture ui;
  ui.start(testing::quiet_ui_options());
  ui.harness().send({toolkit::CloseRequested{}});
  EXPECT_TRUE(ui.state().exit_pending);
  // The request is only pending at this point; the exit itself has not been asked for.
  EXPECT_FALSE(ui.exit_requested());
}

}  // namespace
}  // namespace quellmark
