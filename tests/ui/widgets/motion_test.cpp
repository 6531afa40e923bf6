#include "ui/widgets/motion.h"

#include <gtest/gtest.h>

#include "toolkit/controls.h"
#include "toolkit/easing.h"
#include "ui/widgets/animated.h"
#include "ui/widgets/widget_fixture.h"

namespace quellmark::ui {
namespace {

using namespace toolkit;
using testing::Mounted;
using toolkit::testing::Probe;
using toolkit::testing::ProbeState;

class MotionTest : public testing::WidgetTest {
 protected:
  Element selection(bool target, ProgressCell cell = ProgressCell()) {
    return MotionLayer::with_cell(MotionKind::Selection, Probe::fixed(40, 20), target,
                                  std::move(cell));
  }
  float value(Mounted& m) { return motion_state(m.tree())->animation.current; }
};

float eased(float t) { return static_cast<float>(ease_out().at(t)); }

TEST_F(MotionTest, FirstDisplayIsSettledAtTheTarget) {
  for (bool target : {false, true}) {
    Mounted m(selection(target), {100, 50}, text);
    EXPECT_FLOAT_EQ(value(m), target ? 1.0f : 0.0f);
    m.send(CursorMoved{{5, 5}}, Cursor::available({5, 5}), clock.now());
    EXPECT_FALSE(m.asked_for_frame()) << target;
  }
}

TEST_F(MotionTest, RetargetAtSixtyMillisecondsRunsAFullMotionFromThere) {
  Mounted m(selection(false), {100, 50}, text);
  m.rebuild(selection(true));  // starts at 0 ms
  advance_to(60);
  m.frame(at(60));
  const float reached = value(m);
  EXPECT_FLOAT_EQ(reached, eased(0.4f));
  EXPECT_TRUE(m.asked_for_frame());

  m.rebuild(selection(false));  // turns back from where it is
  EXPECT_FLOAT_EQ(value(m), reached);
  m.frame(at(60 + 75));
  EXPECT_FLOAT_EQ(value(m), reached + (0 - reached) * eased(0.5f));
  EXPECT_TRUE(m.asked_for_frame());
  m.frame(at(60 + 149));
  EXPECT_GT(value(m), 0.0f);
  m.frame(at(60 + 150));
  EXPECT_FLOAT_EQ(value(m), 0.0f);
  EXPECT_FALSE(m.asked_for_frame());
}

TEST_F(MotionTest, TheSameTargetNeitherRestartsNorAsksForAFrame) {
  Mounted m(selection(false), {100, 50}, text);
  m.rebuild(selection(true));
  m.frame(at(100));
  const float mid = value(m);
  m.rebuild(selection(true));
  m.frame(at(100));
  EXPECT_FLOAT_EQ(value(m), mid);
  m.frame(at(150));
  EXPECT_FLOAT_EQ(value(m), 1.0f);
  m.rebuild(selection(true));
  m.send(CursorMoved{{1, 1}}, Cursor::available({1, 1}), at(200));
  EXPECT_FALSE(m.asked_for_frame());
}

TEST_F(MotionTest, AFrameEarlierThanTheLastTickCountsAsNoTime) {
  Mounted m(selection(false), {100, 50}, text);
  m.rebuild(selection(true));
  m.frame(at(75));
  const float mid = value(m);
  m.frame(at(10));
  EXPECT_FLOAT_EQ(value(m), mid);
}

TEST_F(MotionTest, WithAnimationsOffEveryKindSnapsAndAsksNoFrame) {
  set_animations_enabled(false);
  for (MotionKind kind : {MotionKind::Selection, MotionKind::Check, MotionKind::Toggle,
                          MotionKind::Chevron, MotionKind::SegmentedChoice}) {
    auto make = [kind](bool t) -> Element {
      if (kind == MotionKind::Selection || kind == MotionKind::Check)
        return MotionLayer::with_cell(kind, Probe::fixed(40, 20), t, ProgressCell());
      return MotionLayer::drawn(kind, Probe::fixed(40, 20), t, 1);
    };
    Mounted m(make(false), {100, 50}, text);
    m.rebuild(make(true));
    EXPECT_FLOAT_EQ(value(m), 1.0f) << static_cast<int>(kind);
    m.frame(at(0));
    EXPECT_FALSE(m.asked_for_frame()) << static_cast<int>(kind);
  }
  // The hover tint comes and goes at once.
  Mounted hover(MotionLayer::with_cell(MotionKind::Hover, Probe::fixed(40, 20), false,
                                       ProgressCell()),
                {100, 50}, text);
  hover.send(CursorMoved{{3, 3}}, Cursor::available({3, 3}), at(0));
  EXPECT_FLOAT_EQ(value(hover), 1.0f);
  EXPECT_FALSE(hover.asked_for_frame());
  hover.send(CursorMoved{{90, 40}}, Cursor::available({90, 40}), at(1));
  EXPECT_FALSE(hover.asked_for_frame());
  EXPECT_FLOAT_EQ(value(hover), 0.0f);
}

TEST_F(MotionTest, HoverIsFalseUnderAnOverlayOrOutsideTheViewport) {
  struct Case {
    const char* what;
    Cursor cursor;
    Rectangle viewport;
    bool hovered;
  };
  const Case cases[] = {
      {"over the layer", Cursor::available({10, 10}), {0, 0, 100, 50}, true},
      {"held by an overlay", Cursor::unavailable(), {0, 0, 100, 50}, false},
      {"over a part scrolled away", Cursor::available({10, 10}), {0, 15, 100, 35}, false},
      {"right edge is outside", Cursor::available({40, 10}), {0, 0, 100, 50}, false},
  };
  for (const Case& c : cases) {
    Mounted m(MotionLayer::with_cell(MotionKind::Hover, Probe::fixed(40, 20), false,
                                     ProgressCell()),
              {100, 50}, text);
    m.set_viewport(c.viewport);
    m.send(CursorMoved{c.cursor.position().value_or(Point{})}, c.cursor, at(0));
    EXPECT_EQ(motion_state(m.tree())->animation.to, c.hovered ? 1.0f : 0.0f) << c.what;
    EXPECT_EQ(m.asked_for_frame(), c.hovered) << c.what;
  }
}

TEST_F(MotionTest, TheLayerWritesItsValueIntoTheCellBeforeTheChildDraws) {
  ProgressCell cell(0.0f);
  Mounted m(selection(false, cell), {100, 50}, text);
  m.rebuild(selection(true, cell));
  m.frame(at(75));
  m.draw(renderer);
  EXPECT_FLOAT_EQ(cell.get(), eased(0.5f));
}

TEST_F(MotionTest, AToggleOfFortyByTwentyPutsItsKnobTwoPixelsInFromEitherEnd) {
  auto toggle = [](bool on, float height) {
    Toggler t(on);
    std::move(t).size(height);
    return MotionLayer::drawn(MotionKind::Toggle, std::move(t), on, 1);
  };
  set_animations_enabled(false);
  Mounted m(toggle(false, 20), {200, 100}, text);
  m.draw(renderer);
  ASSERT_EQ(renderer.quads.size(), 2u);
  EXPECT_EQ(renderer.quads[0].bounds, (Rectangle{0, 0, 40, 20}));
  EXPECT_FLOAT_EQ(renderer.quads[0].border.radius.top_left, 10);
  EXPECT_FLOAT_EQ(renderer.quads[0].border.width, 1);  // the off outline
  EXPECT_EQ(renderer.quads[1].bounds, (Rectangle{2, 2, 16, 16}));
  EXPECT_FLOAT_EQ(renderer.quads[1].border.radius.top_left, 8);
  m.rebuild(toggle(true, 20));
  m.draw(renderer);
  EXPECT_EQ(renderer.quads[1].bounds, (Rectangle{22, 2, 16, 16}));
  EXPECT_FLOAT_EQ(renderer.quads[0].border.width, 0);
  const Color on = Theme::light()->extended.primary.base.color;
  EXPECT_NEAR(renderer.quads[0].background.r, on.r, 1e-6);
  EXPECT_NEAR(renderer.quads[0].background.g, on.g, 1e-6);
  EXPECT_NEAR(renderer.quads[0].background.b, on.b, 1e-6);

  // 16 high: the inset 1.6 rounds to 2, so the knob is 12 square.
  Mounted small(MotionLayer::drawn(MotionKind::Toggle, Probe::fixed(40, 16), false, 1), {200, 100},
                text);
  small.draw(renderer);
  EXPECT_EQ(renderer.quads[1].bounds, (Rectangle{2, 2, 12, 12}));
}

TEST_F(MotionTest, ChevronFramesFollowTheProgress) {
  struct Case {
    float progress;
    int frame;
  };
  for (Case c : {Case{0, 0}, Case{0.5f, 9}, Case{0.97f, 17}, Case{0.975f, 18}, Case{1, 18},
                 Case{1.5f, 18}, Case{-0.3f, 0}}) {
    EXPECT_EQ(chevron_frame_for(c.progress), c.frame) << c.progress;
  }
}

TEST_F(MotionTest, ASegmentedChoiceDrawsItsChildClippedToTheProgress) {
  Mounted m(MotionLayer::drawn(MotionKind::SegmentedChoice, Probe::fixed(80, 3), false), {200, 50},
            text);
  m.draw(renderer);
  EXPECT_TRUE(renderer.calls.empty());
  m.rebuild(MotionLayer::drawn(MotionKind::SegmentedChoice, Probe::fixed(80, 3), true));
  m.frame(at(150));
  m.draw(renderer);
  ASSERT_FALSE(renderer.calls.empty());
  EXPECT_EQ(renderer.calls.front(), "clip+ 0,0 80x3");
}

TEST_F(MotionTest, AWidthPairLaysItsChildOutAtTheChosenWidthAtOnce) {
  auto pair = [](bool t) {
    return MotionLayer::width_pair(Probe({Length::fill(), Length::fixed(10)}, {500, 10}), t, 64,
                                   240);
  };
  Mounted m(pair(false), {300, 50}, text);
  EXPECT_FLOAT_EQ(m.node().size().width, 64);
  EXPECT_EQ(m.element().widget().size().width, Length::fixed(64));
  m.rebuild(pair(true));
  EXPECT_FLOAT_EQ(m.node().size().width, 240);
  Mounted narrow(pair(true), {100, 50}, text);
  EXPECT_FLOAT_EQ(narrow.node().size().width, 100);  // the parent allows no more
}

TEST_F(MotionTest, AHiddenLayerTakesNoSpaceOrEventsAndKeepsItsChildsState) {
  auto layer = [](bool shown) {
    return MotionLayer::visibility(Probe::fixed(40, 20).pointer(), shown);
  };
  Mounted m(layer(true), {100, 50}, text);
  m.tree().children[0].state.get<ProbeState>().value = 7;
  m.rebuild(layer(false));
  EXPECT_EQ(m.node().size(), (Size{0, 0}));
  m.send(ButtonPressed{MouseButton::Left}, Cursor::available({0, 0}), at(0));
  EXPECT_EQ(m.tree().children[0].state.get<ProbeState>().events, 0);
  EXPECT_EQ(m.interaction(Cursor::available({0, 0})), MouseCursor::None);
  EXPECT_EQ(m.overlay(), nullptr);
  m.draw(renderer);
  EXPECT_TRUE(renderer.calls.empty());
  m.rebuild(layer(true));
  EXPECT_EQ(m.tree().children[0].state.get<ProbeState>().value, 7);
  EXPECT_EQ(m.node().size(), (Size{40, 20}));
}

TEST_F(MotionTest, AKeyedLayerRebuildsItsChildExactlyWhenTheKeyChanges) {
  Mounted m(MotionLayer::keyed(Probe::fixed(10, 10), 2), {100, 50}, text);
  m.tree().children[0].state.get<ProbeState>().value = 5;
  m.rebuild(MotionLayer::keyed(Probe::fixed(10, 10), 2));
  EXPECT_EQ(m.tree().children[0].state.get<ProbeState>().value, 5);
  m.rebuild(MotionLayer::keyed(Probe::fixed(10, 10), 3));
  EXPECT_EQ(m.tree().children[0].state.get<ProbeState>().value, 0);
  m.tree().children[0].state.get<ProbeState>().value = 9;
  m.rebuild(MotionLayer::keyed(Probe::fixed(10, 10), 3));
  EXPECT_EQ(m.tree().children[0].state.get<ProbeState>().value, 9);
}

}  // namespace
}  // namespace quellmark::ui
