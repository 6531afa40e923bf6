#include <gtest/gtest.h>

#include "ui/app/subscription_filters.h"
#include "ui/ui_fixture.h"

namespace quellmark {
namespace {

using namespace std::chrono_literals;
using toolkit::EventStatus;

TEST(AppSubscription, TickPeriods) {
  enum class Icon { None, Shown, Missing };
  struct Case {
    const char* name;
    bool hidden;
    bool retry;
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
    state.tray_icon.reset();
    state.hidden = c.hidden;
    state.suppressed_retry_pending = c.retry;
    state.settings.edit_draft([&](Settings& s) { s.general.hide_to_tray = c.hide_to_tray_draft; });
    if (c.icon != Icon::None) state.tray_icon = TrayIcon{nullptr, nullptr, c.icon == Icon::Shown};
    EXPECT_EQ(tick_period(state), c.period);
  }
}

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
  EXPECT_FALSE(history_button_filter(toolkit::ButtonPressed{toolkit::MouseButton::Back},
                                     EventStatus::Captured, 1));
  EXPECT_FALSE(history_button_filter(toolkit::ButtonReleased{toolkit::MouseButton::Forward},
                                     EventStatus::Ignored, 1));
  EXPECT_FALSE(history_button_filter(toolkit::ButtonPressed{toolkit::MouseButton::Left},
                                     EventStatus::Ignored, 1));
}

std::optional<ProcessListMessage::Kind> list_kind(const std::optional<AppMessage>& m) {
  if (!m) return std::nullopt;
  return std::get<msg::ProcessList>(*m).message.kind();
}

TEST(AppSubscription, ColumnResizeAndDeleteKey) {
  using Kind = ProcessListMessage::Kind;
  const auto drag =
      column_resize_event_filter(toolkit::CursorMoved{{123.5f, 9}}, EventStatus::Captured, 1);
  ASSERT_EQ(list_kind(drag), Kind::ColumnResizeDragged);
  EXPECT_EQ(std::get<ProcessListMessage::ColumnResizeDragged>(
                std::get<msg::ProcessList>(*drag).message.value)
                .x,
            123.5f);
  EXPECT_EQ(list_kind(column_resize_event_filter(toolkit::ButtonReleased{toolkit::MouseButton::Left},
                                                 EventStatus::Ignored, 1)),
            Kind::ColumnResizeEnded);
  EXPECT_EQ(list_kind(column_resize_event_filter(toolkit::WindowFocusLost{}, EventStatus::Ignored, 1)),
            Kind::ColumnResizeEnded);
  EXPECT_FALSE(column_resize_event_filter(toolkit::ButtonReleased{toolkit::MouseButton::Right},
                                          EventStatus::Ignored, 1));
  EXPECT_FALSE(column_resize_event_filter(toolkit::ButtonPressed{toolkit::MouseButton::Left},
                                          EventStatus::Ignored, 1));

  auto key = [](toolkit::Modifiers modifiers) {
    return toolkit::KeyPressed{toolkit::Key::named(toolkit::NamedKey::Delete), modifiers, ""};
  };
  EXPECT_EQ(list_kind(delete_key_filter(key({}), EventStatus::Ignored, 1)), Kind::DeleteKeyPressed);
  EXPECT_FALSE(delete_key_filter(key({}), EventStatus::Captured, 1));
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
  auto count = [&] { return app_subscription(state).recipes().size(); };
  EXPECT_EQ(count(), 3u);  // tick, close requests, history buttons
  state.current_page = Page::ProcessList;
  EXPECT_EQ(count(), 4u);  // and the Delete key
  state.process_list_page.drag_state = ColumnDragState::Armed;
  EXPECT_EQ(count(), 5u);
  state.hidden = true;
  EXPECT_EQ(count(), 4u);  // hidden with no icon wanted: no tick
}

TEST(AppSubscription, CloseRequestsBecomeCloseRequestedAndAskToExit) {
  testing::UiFixture ui;
  ui.start(testing::quiet_ui_options());
  ui.harness().send({toolkit::CloseRequested{}});
  EXPECT_TRUE(ui.state().exit_pending);
  EXPECT_FALSE(ui.exit_requested());
}

}  // namespace
}  // namespace quellmark
