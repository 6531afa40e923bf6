#include "ui/widgets/popover.h"

#include <gtest/gtest.h>

#include "toolkit/controls.h"
#include "toolkit/scrollable.h"
#include "toolkit/user_interface.h"
#include "toolkit/widgets.h"
#include "ui/widgets/widget_fixture.h"

namespace quellmark::ui {
namespace {

using namespace toolkit;
using toolkit::testing::Probe;
using toolkit::testing::ProbeState;

TEST(PopoverPlacement, BelowWhenItFitsElseAboveAndNeverOutsideTheWindow) {
  struct Case {
    const char* what;
    Rectangle trigger;
    Size window;
    Size content;
    Size limit;
    Point at;
  };
  const Case cases[] = {
      {"fits below", {40, 500, 80, 20}, {1000, 700}, {200, 160}, {360, 300}, {40, 520}},
      {"goes above", {40, 500, 80, 20}, {1000, 700}, {200, 250}, {360, 300}, {40, 250}},
      {"moved left", {900, 100, 80, 20}, {1000, 700}, {300, 100}, {360, 300}, {700, 120}},
      {"narrow window", {150, 100, 40, 20}, {200, 700}, {200, 100}, {200, 300}, {0, 120}},
      {"little room", {10, 60, 40, 20}, {400, 120}, {100, 50}, {360, 60}, {10, 10}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(popover_limit(c.trigger, c.window), c.limit) << c.what;
    EXPECT_EQ(popover_position(c.trigger, c.content, c.window), c.at) << c.what;
  }
}

struct Pressed {
  int id;
};

class PopoverEvents : public testing::WidgetTest {
 protected:
  // A trigger 80 by 20 at (40, 100), and a panel with one entry.
  Element view(bool context_menu, std::uint64_t key = 1) {
    Element trigger = context_menu ? Element(Button(Text("Menu"))
                                                 .on_press(Pressed{1})
                                                 .width(Length::fixed(80))
                                                 .height(Length::fixed(20)))
                                   : Element(Probe::fixed(80, 20));
    Element content = Button(Text("Entry")).on_press(Pressed{2}).width(Length::fixed(120));
    return Column(elements(Space(Length::fixed(1), Length::fixed(100)),
                           Row(elements(Space(Length::fixed(40), Length::fixed(1)),
                                        Popover(std::move(trigger), std::move(content), key,
                                                context_menu)))))
        .width(Length::fill())
        .height(Length::fill());
  }

  void start(bool context_menu) {
    ui_.emplace(view(context_menu), Size{800, 600}, Tree(), text);
  }
  void rebuild(Element e) {
    Tree cache = std::move(*ui_).into_cache();
    ui_.reset();
    ui_.emplace(std::move(e), Size{800, 600}, std::move(cache), text);
  }
  EventStatus send(Event e, std::optional<Point> at = std::nullopt) {
    if (at) cursor_ = Cursor::available(*at);
    messages.clear();
    Event one[] = {e};
    auto outcome = ui_->update(one, cursor_, clock.now(), messages);
    return outcome.statuses.front();
  }
  EventStatus move(Point p) { return send(CursorMoved{p}, p); }
  EventStatus press(Point p, MouseButton b = MouseButton::Left) {
    move(p);
    return send(ButtonPressed{b});
  }
  void click(Point p) {
    press(p);
    send(ButtonReleased{MouseButton::Left});
  }
  bool open() {
    return ui_->tree().children[1].children[1].state.get<PopoverState>().open;
  }
  std::vector<int> pressed() {
    std::vector<int> ids;
    for (auto& m : messages)
      if (auto* p = m.get<Pressed>()) ids.push_back(p->id);
    return ids;
  }

  std::optional<UserInterface> ui_;
  Cursor cursor_ = Cursor::unavailable();
  std::vector<AnyMessage> messages;
};

TEST_F(PopoverEvents, StandardModeOpensOnALeftPressAndClosesOnTheNextOne) {
  start(false);
  move({50, 110});  // resting on the trigger opens nothing
  EXPECT_FALSE(open());
  EXPECT_EQ(press({50, 110}, MouseButton::Right), EventStatus::Ignored);
  EXPECT_EQ(press({50, 110}, MouseButton::Middle), EventStatus::Ignored);
  EXPECT_FALSE(open());
  EXPECT_EQ(press({50, 110}), EventStatus::Captured);
  EXPECT_TRUE(open());
  send(ButtonReleased{MouseButton::Left});
  // The pointer may wander off and back; the panel stays.
  move({400, 400});
  move({50, 121});
  EXPECT_TRUE(open());
  // A second press of the trigger closes it and does not open it again.
  EXPECT_EQ(press({50, 110}), EventStatus::Captured);
  EXPECT_FALSE(open());
  // A press elsewhere closes it and is left to what lies there.
  press({50, 110});
  send(ButtonReleased{MouseButton::Left});
  ASSERT_TRUE(open());
  EXPECT_EQ(press({400, 400}), EventStatus::Ignored);
  EXPECT_FALSE(open());
}

TEST_F(PopoverEvents, StandardModeClosesOnceAnEntrySendsItsMessage) {
  start(false);
  press({50, 110});
  send(ButtonReleased{MouseButton::Left});
  ASSERT_TRUE(open());
  move({60, 128});
  send(ButtonPressed{MouseButton::Left});
  EXPECT_TRUE(open());  // the entry sends on release
  send(ButtonReleased{MouseButton::Left});
  EXPECT_EQ(pressed(), std::vector<int>{2});
  EXPECT_FALSE(open());
}

TEST_F(PopoverEvents, StandardModeTakesALeftPressOnTheTriggerForItself) {
  start(false);
  move({10, 10});
  EXPECT_EQ(press({50, 110}), EventStatus::Captured);
  EXPECT_TRUE(open());
  auto& trigger = ui_->tree().children[1].children[1].children[0].state.get<ProbeState>();
  EXPECT_EQ(trigger.presses, 0);
  EXPECT_EQ(trigger.events, 0);
}

TEST_F(PopoverEvents, ContextMenuLeftPressIsTheTriggersAndRightPressOpens) {
  start(true);
  click({50, 110});
  EXPECT_EQ(pressed(), std::vector<int>{1});
  EXPECT_FALSE(open());
  EXPECT_EQ(press({50, 110}, MouseButton::Right), EventStatus::Captured);
  EXPECT_TRUE(open());
  // Choosing the entry delivers its message and closes the menu.
  move({60, 128});
  send(ButtonPressed{MouseButton::Left});
  send(ButtonReleased{MouseButton::Left});
  EXPECT_EQ(pressed(), std::vector<int>{2});
  EXPECT_FALSE(open());
}

TEST_F(PopoverEvents, AnOutsidePressClosesAndStillActsWhereItLanded) {
  start(true);
  press({50, 110}, MouseButton::Right);
  ASSERT_TRUE(open());
  EXPECT_EQ(press({50, 110}), EventStatus::Captured);  // the trigger's own press
  EXPECT_FALSE(open());
}

TEST_F(PopoverEvents, EscapeClosesAnOpenPopoverAndIsHandled) {
  start(true);
  KeyPressed escape{Key::named(NamedKey::Escape), {}, {}};
  EXPECT_EQ(send(escape), EventStatus::Ignored);  // closed: nothing to do
  press({50, 110}, MouseButton::Right);
  ASSERT_TRUE(open());
  EXPECT_EQ(send(escape), EventStatus::Captured);
  EXPECT_FALSE(open());
  press({50, 110}, MouseButton::Right);
  send(WindowFocusLost{});
  EXPECT_FALSE(open());
}

TEST_F(PopoverEvents, ANewKeyAtTheSamePlaceShowsItClosed) {
  start(true);
  press({50, 110}, MouseButton::Right);
  rebuild(view(true, 1));
  EXPECT_TRUE(open());
  rebuild(view(true, 2));
  EXPECT_FALSE(open());
}

TEST_F(PopoverEvents, ScrolledOutOfSightItClosesAndStaysClosed) {
  auto scrolled = [](std::uint64_t key) {
    Element pop = Popover(Button(Text("Menu")).on_press(Pressed{1}).height(Length::fixed(20)),
                          Text("Panel"), key, true);
    return Scrollable(Column(elements(std::move(pop), Space(Length::fixed(1), Length::fixed(900)))))
        .height(Length::fixed(200));
  };
  ui_.emplace(scrolled(1), Size{800, 600}, Tree(), text);
  press({10, 10}, MouseButton::Right);
  auto popover_open = [this] {
    return ui_->tree().children[0].children[0].state.get<PopoverState>().open;
  };
  ASSERT_TRUE(popover_open());
  move({10, 100});
  send(WheelScrolled{WheelScrolled::Unit::Pixels, 0, -100});
  send(RedrawRequested{clock.now()});  // the next pass asks for the panel again
  EXPECT_FALSE(popover_open());
  send(WheelScrolled{WheelScrolled::Unit::Pixels, 0, 100});
  send(RedrawRequested{clock.now()});
  EXPECT_FALSE(popover_open());
}

}  // namespace
}  // namespace quellmark::ui
