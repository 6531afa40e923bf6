#include <gtest/gtest.h>

#include "support/toolkit/harness.h"
#include "toolkit/scrollable.h"
#include "toolkit/user_interface.h"
#include "toolkit/widgets.h"

namespace quellmark::toolkit {
namespace {

using testing::FixedTextMeasurer;
using testing::Probe;
using testing::ProbeState;
using testing::RecordingRenderer;

// The state an overlay of the popup writes to, so tests can see what reached it.
struct PopupState {
  int presses = 0;
  int events = 0;
  std::vector<Cursor> cursors;
};

struct PopupConfig {
  PopupConfig(Rectangle wanted, bool capture = true, float index = 1, bool snap = false,
              std::optional<Rectangle> nested = std::nullopt)
      : wanted(wanted), capture(capture), index(index), snap(snap), nested(nested) {}
  Rectangle wanted;  // where the popup wants to be, in window coordinates
  bool capture;      // captures presses over itself
  float index;
  bool snap;                        // moved inside the window like a tooltip
  std::optional<Rectangle> nested;  // a second popup it opens above itself
};

class PopupOverlay final : public Overlay {
 public:
  PopupOverlay(PopupState& state, PopupConfig config, PopupState* nested_state)
      : state_(state), config_(std::move(config)), nested_state_(nested_state) {}
  Node layout(TextMeasurer&, Size window) override {
    Node node(config_.wanted.size());
    node.move_to(config_.snap ? snap_inside(config_.wanted, window) : config_.wanted.position());
    return node;
  }
  void draw(Renderer& r, Layout l, Cursor) const override {
    r.fill_quad(Quad{l.bounds(), Color{1, 0, 0, 1}, {}});
  }
  void update(const Event& e, Layout l, Cursor c, Shell& shell) override {
    ++state_.events;
    state_.cursors.push_back(c);
    if (std::holds_alternative<ButtonPressed>(e) && c.is_over(l.bounds())) {
      ++state_.presses;
      if (config_.capture) shell.capture_event();
    }
  }
  MouseCursor mouse_interaction(Layout l, Cursor c) const override {
    return c.is_over(l.bounds()) ? MouseCursor::Grab : MouseCursor::None;
  }
  std::unique_ptr<Overlay> overlay(Layout, TextMeasurer&) override {
    if (!config_.nested || nested_state_ == nullptr) return nullptr;
    PopupConfig inner(*config_.nested);
    return std::make_unique<PopupOverlay>(*nested_state_, inner, nullptr);
  }
  float index() const override { return config_.index; }

 private:
  PopupState& state_;
  PopupConfig config_;
  PopupState* nested_state_;
};

// A leaf that opens a popup overlay; its popup's observations go to caller-owned records.
class Popup final : public Widget {
 public:
  Popup(PopupState& state, PopupConfig config, PopupState* nested = nullptr)
      : state_(state), config_(std::move(config)), nested_(nested) {}
  LengthSize size() const override { return {Length::fixed(10), Length::fixed(10)}; }
  Node layout(Tree&, TextMeasurer&, const Limits& l) override {
    return Node(l.resolve(Length::fixed(10), Length::fixed(10), {}));
  }
  void draw(const Tree&, Renderer&, Layout, Cursor, const Rectangle&) const override {}
  std::unique_ptr<Overlay> overlay(Tree&, Layout layout, TextMeasurer&, const Rectangle& viewport,
                                   Vector translation) override {
    // Like a popover, it goes away when its anchor is scrolled or clipped out of sight.
    Rectangle anchor = layout.bounds().translated(translation).intersection(viewport);
    if (anchor.width <= 0 || anchor.height <= 0) return nullptr;
    PopupConfig s = config_;
    s.wanted = s.wanted.translated(translation);
    return std::make_unique<PopupOverlay>(state_, s, nested_);
  }

 private:
  PopupState& state_;
  PopupConfig config_;
  PopupState* nested_;
};

struct Harness {
  FixedTextMeasurer text;
  std::vector<AnyMessage> messages;
  Instant now = Instant{} + std::chrono::seconds(100);
  std::optional<UserInterface> ui;
  Tree cache;

  void build(Element root, Size window = {400, 300}) {
    if (ui) cache = std::move(*ui).into_cache();
    ui.emplace(std::move(root), window, std::move(cache), text);
  }
  UpdateOutcome send(Event e, Cursor c) {
    Event events[] = {std::move(e)};
    return ui->update(events, c, now, messages);
  }
  UpdateOutcome press(Point p) {
    return send(ButtonPressed{MouseButton::Left}, Cursor::available(p));
  }
  ProbeState& probe(std::initializer_list<std::size_t> path) {
    Tree* t = &ui->tree();
    for (auto i : path)
      t = &t->children[i];
    return t->state.get<ProbeState>();
  }
};

Element base_probe() { return Probe({Length::fill(), Length::fill()}).pointer(); }

TEST(ToolkitOverlay, OverlaySeesAPressFirstAndACapturedPressNeverReachesTheBase) {
  PopupState popup;
  Harness h;
  h.build(Stack(elements(base_probe(), Popup(popup, {{50, 50, 100, 100}}))));

  auto out = h.press({60, 60});
  EXPECT_EQ(popup.presses, 1);
  EXPECT_EQ(h.probe({0}).events, 0);
  EXPECT_EQ(out.statuses, std::vector<EventStatus>{EventStatus::Captured});

  // Outside the overlay the base layer gets the press.
  out = h.press({10, 10});
  EXPECT_EQ(popup.presses, 1);
  EXPECT_EQ(h.probe({0}).presses, 1);
  EXPECT_EQ(out.statuses, std::vector<EventStatus>{EventStatus::Ignored});
}

TEST(ToolkitOverlay, BaseSeesNoHoverWhileThePointerIsOverAnOverlay) {
  PopupState popup;
  Harness h;
  h.build(Stack(elements(base_probe(), Popup(popup, {{50, 50, 100, 100}, false}))));

  h.send(CursorMoved{{60, 60}}, Cursor::available({60, 60}));
  EXPECT_EQ(h.probe({0}).cursors.back(), Cursor::unavailable());
  EXPECT_FALSE(h.probe({0}).hovered);
  // The overlay itself did not capture, so the base still got the event, without a pointer.
  EXPECT_EQ(h.probe({0}).events, 1);

  // The right and bottom edges are outside the overlay.
  h.send(CursorMoved{{150, 150}}, Cursor::available({150, 150}));
  EXPECT_TRUE(h.probe({0}).hovered);

  // Drawing follows the same rule, and the overlay's pointer shape wins over it.
  RecordingRenderer r;
  EXPECT_EQ(h.ui->draw(r, Cursor::available({60, 60})), MouseCursor::Grab);
  EXPECT_EQ(h.ui->draw(r, Cursor::available({20, 20})), MouseCursor::Pointer);
}

TEST(ToolkitOverlay, OverlayIsDrawnAboveTheBase) {
  PopupState popup;
  Harness h;
  h.build(Stack(elements(base_probe(), Popup(popup, {{50, 50, 100, 100}}))));
  RecordingRenderer r;
  h.ui->draw(r, Cursor::unavailable());
  ASSERT_EQ(r.calls.size(), 2u);
  EXPECT_EQ(r.calls[0], "quad 0,0 400x300");
  EXPECT_EQ(r.calls[1], "quad 50,50 100x100");
}

TEST(ToolkitOverlay, NestedOverlaySeesEventsBeforeItsParent) {
  PopupState outer, inner;
  Harness h;
  h.build(Stack(elements(
      base_probe(),
      Popup(outer, {{50, 50, 100, 100}, true, 1, false, Rectangle{120, 60, 80, 40}}, &inner))));
  // Over both: the nested one captures; the parent never sees it.
  h.press({130, 70});
  EXPECT_EQ(inner.presses, 1);
  EXPECT_EQ(outer.events, 0);
  // Over the nested one only (outside its parent): still captured there.
  h.press({180, 70});
  EXPECT_EQ(inner.presses, 2);
  EXPECT_EQ(h.probe({0}).events, 0);
  // Over the parent only: the parent sees a pointer, the base none.
  h.send(CursorMoved{{60, 120}}, Cursor::available({60, 120}));
  EXPECT_EQ(outer.cursors.back(), Cursor::available({60, 120}));
  EXPECT_EQ(h.probe({0}).cursors.back(), Cursor::unavailable());
  // Over the nested one, its parent sees no pointer.
  h.send(CursorMoved{{130, 70}}, Cursor::available({130, 70}));
  EXPECT_EQ(outer.cursors.back(), Cursor::unavailable());
}

TEST(ToolkitOverlay, HigherStackingIndexSeesEventsFirstAndDrawsAbove) {
  PopupState low, high;
  Harness h;
  // The high one comes first in the tree; its index still puts it on top.
  h.build(Row(elements(Popup(high, {{0, 0, 100, 100}, true, 5}),
                       Popup(low, {{50, 50, 100, 100}, true, 1}))));
  h.press({60, 60});
  EXPECT_EQ(high.presses, 1);
  EXPECT_EQ(low.presses, 0);
  h.send(CursorMoved{{60, 60}}, Cursor::available({60, 60}));
  EXPECT_EQ(low.cursors.back(), Cursor::unavailable());

  RecordingRenderer r;
  h.ui->draw(r, Cursor::unavailable());
  ASSERT_EQ(r.calls.size(), 2u);
  EXPECT_EQ(r.calls[1], "quad 0,0 100x100");
}

TEST(ToolkitOverlay, TooltipIsSnappedInsideA200PixelWindow) {
  PopupState tip;
  Harness h;
  h.build(Container(Popup(tip, {{170, 185, 60, 20}, false, 1, true})).padding(Padding::all(3)),
          {200, 200});
  RecordingRenderer r;
  h.ui->draw(r, Cursor::unavailable());
  // The widget's own translation (padding) applies before snapping.
  ASSERT_EQ(r.calls.size(), 1u);
  EXPECT_EQ(r.calls[0], "quad 140,180 60x20");
}

TEST(ToolkitOverlay, OverlaysKnowWhetherTheirAnchorIsVisible) {
  PopupState popup;
  Harness h;
  auto view = [&popup] {
    Column rows;
    rows.add(Space(Length::fixed(10), Length::fixed(50)));
    rows.add(Popup(popup, {{0, 0, 30, 30}}));
    rows.add(Space(Length::fixed(10), Length::fixed(200)));
    return Scrollable(std::move(rows)).id(WidgetId{"s"}).height(Length::fixed(100));
  };
  h.build(view());
  RecordingRenderer r;
  h.ui->draw(r, Cursor::unavailable());
  // The popup follows its anchor's scrolled position: anchor at y 50, scrolled by 45.
  auto op = scroll_to(WidgetId{"s"}, {0, 45});
  h.ui->operate(*op);
  r.clear();
  h.ui->draw(r, Cursor::unavailable());
  EXPECT_EQ(r.calls.back(), "quad 0,-45 30x30");
  // Scrolled past the anchor: no overlay at all.
  auto away = scroll_to(WidgetId{"s"}, {0, 61});
  h.ui->operate(*away);
  r.clear();
  h.ui->draw(r, Cursor::unavailable());
  for (const auto& c : r.calls)
    EXPECT_NE(c, "quad 0,-61 30x30");
  h.send(CursorMoved{{5, 5}}, Cursor::available({5, 5}));
  EXPECT_EQ(popup.events, 0);
}

TEST(ToolkitEvents, StackGivesThePointerToTheTopLayerFirst) {
  Harness h;
  h.build(Stack(elements(Probe({Length::fill(), Length::fill()}).pointer().capture_presses(),
                         Probe::fixed(50, 50).pointer().capture_presses())));
  h.press({10, 10});
  EXPECT_EQ(h.probe({1}).presses, 1);
  EXPECT_EQ(h.probe({0}).events, 0);
  // Where the top layer wants the pointer, the bottom sees none.
  h.send(CursorMoved{{10, 10}}, Cursor::available({10, 10}));
  EXPECT_EQ(h.probe({0}).cursors.back(), Cursor::unavailable());
  h.send(CursorMoved{{60, 60}}, Cursor::available({60, 60}));
  EXPECT_EQ(h.probe({0}).cursors.back(), Cursor::available({60, 60}));
}

TEST(ToolkitEvents, OpaqueSwallowsPointerInputButNotKeys) {
  Harness h;
  h.build(Stack(elements(base_probe(), Opaque(Space(Length::fixed(40), Length::fixed(40))))));
  auto out = h.press({5, 5});
  EXPECT_EQ(out.statuses[0], EventStatus::Captured);
  EXPECT_EQ(h.probe({0}).events, 0);
  h.send(KeyPressed{Key::named(NamedKey::Enter), {}, ""}, Cursor::available({5, 5}));
  EXPECT_EQ(h.probe({0}).events, 1);
  h.press({45, 45});
  EXPECT_EQ(h.probe({0}).presses, 1);
  RecordingRenderer r;
  EXPECT_EQ(h.ui->draw(r, Cursor::available({5, 5})), MouseCursor::Idle);
}

enum class Mouse { Press, Right, Double, Enter, Exit };
struct Moved {
  Point at;
};

TEST(ToolkitEvents, MouseAreaPressesDoubleClicksAndHover) {
  Harness h;
  auto area = [] {
    return Row(elements(Space::with_width(Length::fixed(20)),
                        MouseArea(Space(Length::fixed(50), Length::fixed(50)))
                            .on_press(Mouse::Press)
                            .on_right_press(Mouse::Right)
                            .on_double_click(Mouse::Double)
                            .on_enter(Mouse::Enter)
                            .on_exit(Mouse::Exit)
                            .on_move([](Point p) { return Moved{p}; })
                            .interaction(MouseCursor::Pointer)));
  };
  h.build(area());
  auto kinds = [&h] {
    std::vector<std::string> seen;
    for (auto& m : h.messages) {
      if (auto* k = m.get<Mouse>()) seen.push_back("m" + std::to_string(static_cast<int>(*k)));
      if (auto* mv = m.get<Moved>()) {
        seen.push_back("move " + std::to_string(static_cast<int>(mv->at.x)));
      }
    }
    h.messages.clear();
    return seen;
  };

  h.send(CursorMoved{{25, 5}}, Cursor::available({25, 5}));
  EXPECT_EQ(kinds(), (std::vector<std::string>{"m3", "move 5"}));
  h.send(CursorMoved{{25, 5}}, Cursor::available({25, 5}));
  EXPECT_TRUE(kinds().empty()) << "the same position is not a move";

  h.press({25, 5});
  h.now += std::chrono::milliseconds(300);
  h.build(area());  // state survives a rebuild between the clicks
  h.press({26, 6});
  EXPECT_EQ(kinds(), (std::vector<std::string>{"m0", "m0", "m2"}));
  // Too late for a double click.
  h.now += std::chrono::milliseconds(501);
  h.press({26, 6});
  h.now += std::chrono::milliseconds(600);
  h.press({26, 6});
  EXPECT_EQ(kinds(), (std::vector<std::string>{"m0", "m0"}));

  h.send(ButtonPressed{MouseButton::Right}, Cursor::available({30, 30}));
  h.send(ButtonPressed{MouseButton::Middle}, Cursor::available({30, 30}));
  EXPECT_EQ(kinds(), (std::vector<std::string>{"m1"}));

  // The right edge is outside.
  h.send(CursorMoved{{70, 5}}, Cursor::available({70, 5}));
  EXPECT_EQ(kinds(), (std::vector<std::string>{"m4"}));
  h.press({70, 5});
  EXPECT_TRUE(kinds().empty());

  RecordingRenderer r;
  EXPECT_EQ(h.ui->draw(r, Cursor::available({21, 1})), MouseCursor::Pointer);
  EXPECT_EQ(h.ui->draw(r, Cursor::available({19, 1})), MouseCursor::None);
}

TEST(ToolkitEvents, FloatingContentIsHitWhereItIsDrawn) {
  Harness h;
  h.build(Column(
      elements(Floating(Probe::fixed(20, 20).capture_presses(), {100, 0}), Probe::fixed(20, 20))));
  h.press({105, 5});
  EXPECT_EQ(h.probe({0, 0}).presses, 1);
  h.press({5, 5});
  EXPECT_EQ(h.probe({0, 0}).presses, 1);
  RecordingRenderer r;
  h.ui->draw(r, Cursor::unavailable());
  EXPECT_EQ(r.calls[1], "quad 100,0 20x20");
  // The floating content still takes its original place in the column.
  EXPECT_EQ(r.calls[3], "quad 0,20 20x20");
}

TEST(ToolkitEvents, InvalidatedLayoutIsRecomputedBeforeTheNextEvent) {
  Harness h;
  // The responsive content grows when the probe's hook asks for a new layout.
  int width = 10;
  auto view = [&width] {
    return Column(elements(Probe::fixed(10, 10).on_event([](const Event& e, Shell& s) {
             if (std::holds_alternative<KeyPressed>(e)) s.invalidate_layout();
           }),
                           Responsive([&width](Size) -> Element {
                             return Probe::fixed(float(width), 10);
                           })))
        .width(Length::fixed(200));
  };
  h.build(view());
  EXPECT_EQ(h.ui->layout().children[1].children[0].bounds.width, 10);
  width = 30;
  h.send(KeyPressed{Key::character("a"), {}, "a"}, Cursor::unavailable());
  EXPECT_EQ(h.ui->layout().children[1].children[0].bounds.width, 30);
}

// --- Scrollable

struct Scrolled {
  Viewport viewport;
};

Element list_in_scrollable(int rows) {
  Column column;
  for (int i = 0; i < rows; ++i)
    column.add(Probe({Length::fill(), Length::fixed(20)}));
  return Scrollable(std::move(column).width(Length::fill()))
      .id(WidgetId{"list"})
      .width(Length::fixed(200))
      .height(Length::fixed(100))
      .on_scroll([](Viewport v) { return Scrolled{v}; });
}

TEST(ToolkitScrollable, WheelScrollsByLinesAndPixelsWithinTheContent) {
  Harness h;
  h.build(list_in_scrollable(10));  // 200 px of content in a 100 px viewport
  auto offset = [&h]() {
    auto* s = h.messages.empty() ? nullptr : h.messages.back().get<Scrolled>();
    return s ? s->viewport.offset.y : -1.0f;
  };
  h.send(WheelScrolled{WheelScrolled::Unit::Pixels, 0, -30}, Cursor::available({50, 50}));
  EXPECT_EQ(offset(), 30);
  h.send(WheelScrolled{WheelScrolled::Unit::Lines, 0, -1}, Cursor::available({50, 50}));
  EXPECT_EQ(offset(), 90);
  // Clamped at the end; no new report when nothing moves, and the wheel is left to what lies
  // around.
  h.send(WheelScrolled{WheelScrolled::Unit::Lines, 0, -1}, Cursor::available({50, 50}));
  EXPECT_EQ(offset(), 100);
  std::size_t reports = h.messages.size();
  auto out = h.send(WheelScrolled{WheelScrolled::Unit::Lines, 0, -1}, Cursor::available({50, 50}));
  EXPECT_EQ(h.messages.size(), reports);
  EXPECT_EQ(out.statuses[0], EventStatus::Ignored);
  // Outside the bounds nothing happens.
  out = h.send(WheelScrolled{WheelScrolled::Unit::Lines, 0, 3}, Cursor::available({50, 100}));
  EXPECT_EQ(out.statuses[0], EventStatus::Ignored);

  // Content under the pointer is hit at its scrolled position: row 6 spans 120..140.
  h.press({50, 25});
  EXPECT_EQ(h.probe({0, 6}).presses, 1);

  // The drawn content is shifted and clipped; the bar sits at the right edge, 10 wide.
  RecordingRenderer r;
  h.ui->draw(r, Cursor::unavailable());
  EXPECT_EQ(r.calls.front(), "clip+ 0,0 200x100");
  EXPECT_EQ(r.calls[1], "translate+ 0,-100");
  EXPECT_EQ(r.quads.back().bounds, (Rectangle{190, 50, 10, 50}));
}

TEST(ToolkitScrollable, ScrollToByIdIsClampedAndShrinkingContentPullsTheOffsetBack) {
  Harness h;
  h.build(list_in_scrollable(10));
  auto op = scroll_to(WidgetId{"list"}, {0, 40});
  h.ui->operate(*op);
  RecordingRenderer r;
  h.ui->draw(r, Cursor::unavailable());
  EXPECT_EQ(r.calls[1], "translate+ 0,-40");

  auto far = scroll_to(WidgetId{"list"}, {0, 5000});
  h.ui->operate(*far);
  auto other = scroll_to(WidgetId{"other"}, {0, 0});
  h.ui->operate(*other);
  r.clear();
  h.ui->draw(r, Cursor::unavailable());
  EXPECT_EQ(r.calls[1], "translate+ 0,-100");

  h.build(list_in_scrollable(6));  // 120 px of content: at most 20 px of scrolling
  r.clear();
  h.ui->draw(r, Cursor::unavailable());
  EXPECT_EQ(r.calls[1], "translate+ 0,-20");
}

TEST(ToolkitScrollable, DraggingTheScrollerMovesTheContent) {
  Harness h;
  h.build(list_in_scrollable(10));
  // Scroller is 50 px long at 190..200; grab it in its middle and move it 25 px down.
  auto out = h.press({195, 25});
  EXPECT_EQ(out.statuses[0], EventStatus::Captured);
  h.send(CursorMoved{{195, 50}}, Cursor::available({195, 50}));
  auto* s = h.messages.back().get<Scrolled>();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->viewport.offset.y, 50);
  // The drag continues outside the bounds until release.
  h.send(CursorMoved{{300, 290}}, Cursor::available({300, 290}));
  EXPECT_EQ(h.messages.back().get<Scrolled>()->viewport.offset.y, 100);
  h.send(ButtonReleased{MouseButton::Left}, Cursor::available({300, 290}));
  std::size_t n = h.messages.size();
  h.send(CursorMoved{{195, 0}}, Cursor::available({195, 0}));
  EXPECT_EQ(h.messages.size(), n);
  // A press on the rail jumps there.
  h.press({195, 30});
  EXPECT_EQ(h.messages.back().get<Scrolled>()->viewport.offset.y, 10);
}

// --- Focus

struct FocusState final : FocusableState {
  bool focused = false;
  bool is_focused() const override { return focused; }
  void focus() override { focused = true; }
  void unfocus() override { focused = false; }
};

class Focusable final : public Widget {
 public:
  explicit Focusable(std::string id) : id_{std::move(id)} {}
  LengthSize size() const override { return {Length::fixed(10), Length::fixed(10)}; }
  Node layout(Tree&, TextMeasurer&, const Limits& l) override {
    return Node(l.resolve(Length::fixed(10), Length::fixed(10), {}));
  }
  void draw(const Tree&, Renderer&, Layout, Cursor, const Rectangle&) const override {}
  Tag tag() const override { return Tag::of<FocusState>(); }
  TreeState state() const override { return TreeState::of(FocusState{}); }
  void operate(Tree& tree, Layout, Operation& op) override {
    op.focusable(tree.state.get<FocusState>(), &id_);
  }

 private:
  WidgetId id_;
};

TEST(ToolkitFocus, FocusByIdAndInOrderWrappingAround) {
  Harness h;
  h.build(Column(elements(Focusable("a"), Row(elements(Focusable("b"), Focusable("c"))))));
  auto focused = [&h] {
    std::string s;
    for (auto id : {"a", "b", "c"}) {
      if (is_focused(*h.ui, WidgetId{id})) s += id;
    }
    return s;
  };
  EXPECT_EQ(focused(), "");
  auto step = [&h](std::unique_ptr<CollectingOperation> op) { h.ui->operate(*op); };
  step(focus_next());
  EXPECT_EQ(focused(), "a");
  step(focus_next());
  step(focus_next());
  EXPECT_EQ(focused(), "c");
  step(focus_next());
  EXPECT_EQ(focused(), "a");
  step(focus_previous());
  EXPECT_EQ(focused(), "c");
  step(focus(WidgetId{"b"}));
  EXPECT_EQ(focused(), "b");
  // Focus survives a rebuild of the view.
  h.build(Column(elements(Focusable("a"), Row(elements(Focusable("b"), Focusable("c"))))));
  EXPECT_EQ(focused(), "b");
  step(unfocus());
  EXPECT_EQ(focused(), "");
  step(focus_previous());
  EXPECT_EQ(focused(), "c");
}

}  // namespace
}  // namespace quellmark::toolkit
