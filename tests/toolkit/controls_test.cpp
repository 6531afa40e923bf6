// Leaf controls: button, checkbox, toggler, slider, scrollable nesting, tooltip, image, icon and
// canvas, driven through a built view with the recording renderer.

#include <gtest/gtest.h>

#include <optional>

#include "support/toolkit/harness.h"
#include "toolkit/controls.h"
#include "toolkit/scrollable.h"
#include "toolkit/tooltip.h"
#include "toolkit/user_interface.h"

namespace quellmark::toolkit {
namespace {

using testing::describe;
using testing::FixedTextMeasurer;
using testing::Probe;
using testing::ProbeState;
using testing::RecordingRenderer;

struct Clicked {
  int id;
};
struct Toggled {
  bool value;
};
struct Slid {
  float value;
};
struct Released {};

struct Harness {
  FixedTextMeasurer text;
  std::vector<AnyMessage> messages;
  Instant now = Instant{} + std::chrono::seconds(100);
  std::optional<UserInterface> ui;
  Tree cache;
  Cursor cursor = Cursor::unavailable();

  void build(Element root, Size window = {400, 300}) {
    if (ui) cache = std::move(*ui).into_cache();
    ui.emplace(std::move(root), window, std::move(cache), text);
  }
  EventStatus send(Event e) {
    Event events[] = {std::move(e)};
    return ui->update(events, cursor, now, messages).statuses[0];
  }
  EventStatus move(Point p) {
    cursor = Cursor::available(p);
    return send(CursorMoved{p});
  }
  EventStatus press() { return send(ButtonPressed{MouseButton::Left}); }
  EventStatus release() { return send(ButtonReleased{MouseButton::Left}); }
  RecordingRenderer draw() {
    RecordingRenderer r;
    ui->draw(r, cursor);
    return r;
  }
  template <class M>
  std::vector<M> taken() {
    std::vector<M> out;
    for (auto& m : messages)
      if (auto* v = m.get<M>()) out.push_back(*v);
    messages.clear();
    return out;
  }
};

void expect_color_near(Color a, Color b) {
  EXPECT_NEAR(a.r, b.r, 1e-4f);
  EXPECT_NEAR(a.g, b.g, 1e-4f);
  EXPECT_NEAR(a.b, b.b, 1e-4f);
  EXPECT_NEAR(a.a, b.a, 1e-4f);
}

// --- Button

// A 100 x 40 button at the origin.
Element button(bool enabled) {
  Button b = Button(Text("OK")).width(Length::fixed(100)).height(Length::fixed(40));
  if (enabled) return std::move(b).on_press(Clicked{1});
  return b;
}

TEST(ToolkitButton, PublishesOnlyWhenPressedAndReleasedInside) {
  struct Case {
    const char* name;
    Point press_at, release_at;
    int messages;
  } cases[] = {
      {"inside", {50, 20}, {60, 30}, 1},
      {"dragged out before release", {50, 20}, {150, 20}, 0},
      {"pressed outside, released inside", {150, 20}, {50, 20}, 0},
      {"left and came back", {50, 20}, {50, 21}, 1},
  };
  for (const auto& c : cases) {
    Harness h;
    h.build(button(true));
    h.move(c.press_at);
    EventStatus down = h.press();
    EXPECT_EQ(down, c.press_at.x < 100 ? EventStatus::Captured : EventStatus::Ignored) << c.name;
    if (std::string(c.name) == "left and came back") h.move({300, 200});
    h.move(c.release_at);
    h.release();
    EXPECT_EQ(h.taken<Clicked>().size(), static_cast<std::size_t>(c.messages)) << c.name;
  }
}

TEST(ToolkitButton, StatusDrivesTheLookAndAButtonWithoutMessageIsDisabled) {
  const auto& primary = current_theme().extended.primary;
  Harness h;
  h.build(button(true));
  auto background = [&h] { return h.draw().quads.at(0).background; };
  expect_color_near(background(), primary.base.color);  // active
  h.move({10, 10});
  expect_color_near(background(), primary.strong.color);  // hovered
  h.press();
  expect_color_near(background(),
                    button_primary(current_theme(), ButtonStatus::Pressed).background.value());
  h.move({200, 10});  // still held, but not over it: not shown pressed
  expect_color_near(background(), primary.base.color);

  Harness d;
  d.build(button(false));
  d.move({10, 10});
  EXPECT_EQ(d.press(), EventStatus::Ignored);
  d.release();
  EXPECT_TRUE(d.taken<Clicked>().empty());
  auto look = button_primary(current_theme(), ButtonStatus::Disabled);
  expect_color_near(d.draw().quads.at(0).background, look.background.value());
  EXPECT_EQ(d.ui->draw(*std::make_unique<RecordingRenderer>(), d.cursor), MouseCursor::None);
  EXPECT_EQ(h.ui->draw(*std::make_unique<RecordingRenderer>(), Cursor::available({5, 5})),
            MouseCursor::Pointer);
}

TEST(ToolkitButton, TextInsideTakesTheButtonsTextColour) {
  Harness h;
  ThemeScope dark(Theme::dark());
  h.build(button(true));
  // The recorder does not keep colours of text, so draw through a colour-keeping renderer.
  struct TextColours final : Renderer {
    std::vector<Color> colours;
    void fill_quad(const Quad&) override {}
    void draw_text(const TextRun& run) override { colours.push_back(run.color); }
    void draw_image(const Image&, const Rectangle&) override {}
    void draw_line(Point, Point, Color, float) override {}
    void draw_polyline(std::span<const Point>, Color, float) override {}
    void push_clip(const Rectangle&) override {}
    void pop_clip() override {}
    void push_translation(Vector) override {}
    void pop_translation() override {}
    void push_opacity(float) override {}
    void pop_opacity() override {}
  } r;
  h.ui->draw(r, Cursor::unavailable());
  ASSERT_EQ(r.colours.size(), 1u);
  expect_color_near(r.colours[0], Theme::dark()->extended.primary.base.text);
}

// --- Checkbox and toggler

TEST(ToolkitCheckbox, BoxLabelSpacingAndToggling) {
  Harness h;
  h.build(Checkbox("Mute", false).on_toggle([](bool v) { return Toggled{v}; }));
  // Box 16, gap 8, then "Mute" at 7 px a byte (size 14); the row is as tall as the label.
  const Node& n = h.ui->layout();
  EXPECT_EQ(describe(n.bounds), "0,0 52x18.2");
  EXPECT_EQ(describe(n.children[0].bounds), "0,1.1 16x16");
  EXPECT_EQ(describe(n.children[1].bounds), "24,0 28x18.2");
  h.move({40, 5});  // on the label
  EXPECT_EQ(h.press(), EventStatus::Captured);
  auto t = h.taken<Toggled>();
  ASSERT_EQ(t.size(), 1u);
  EXPECT_TRUE(t[0].value);
  // Unchecked: no mark; checked: a mark over the box.
  EXPECT_EQ(h.draw().calls.size(), 2u);  // box, label
  h.build(Checkbox("Mute", true).on_toggle([](bool v) { return Toggled{v}; }));
  auto calls = h.draw().calls;
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[1], "polyline 3 w2");
  h.press();
  EXPECT_FALSE(h.taken<Toggled>().at(0).value);

  Harness d;
  d.build(Checkbox("Mute", true));
  d.move({5, 5});
  EXPECT_EQ(d.press(), EventStatus::Ignored);
  EXPECT_TRUE(d.taken<Toggled>().empty());
}

TEST(ToolkitToggler, TrackKnobAndLabel) {
  Harness h;
  h.build(Toggler(false, "Go").on_toggle([](bool v) { return Toggled{v}; }));
  const Node& n = h.ui->layout();
  EXPECT_EQ(describe(n.children[0].bounds), "0,0 40x20");
  EXPECT_EQ(describe(n.children[1].bounds), "48,0.9 14x18.2");
  // Knob 16 px with a 2 px gap: on the left when off, on the right when on.
  auto r = h.draw();
  EXPECT_EQ(describe(r.quads.at(1).bounds), "2,2 16x16");
  h.build(Toggler(true, "Go").on_toggle([](bool v) { return Toggled{v}; }));
  r = h.draw();
  EXPECT_EQ(describe(r.quads.at(1).bounds), "22,2 16x16");
  expect_color_near(r.quads.at(0).background, current_theme().extended.primary.base.color);
  h.move({10, 10});
  h.press();
  EXPECT_FALSE(h.taken<Toggled>().at(0).value);
}

// --- Slider

TEST(ToolkitSlider, SnapToStep) {
  struct Case {
    float raw, min, max, step, want;
  } cases[] = {
      {37, 0, 100, 10, 40},        {34.9f, 0, 100, 10, 30}, {-5, 0, 100, 10, 0},
      {150, 0, 100, 10, 100},      {99, 0, 95, 10, 90},     {7, 5, 5, 1, 5},
      {0.26f, 0, 1, 0.25f, 0.25f}, {3.3f, 1, 9, 2, 3},      {3.3f, 0, 10, 0, 3.3f},
  };
  for (const auto& c : cases) {
    EXPECT_FLOAT_EQ(snap_to_step(c.raw, c.min, c.max, c.step), c.want)
        << c.raw << " in " << c.min << ".." << c.max << " step " << c.step;
  }
}

TEST(ToolkitSlider, PressAndDragStepThroughTheRange) {
  Harness h;
  // 216 px wide: the handle's centre travels 200 px from x 8, so 2 px per unit.
  auto view = [](float value) {
    return Slider(0, 100, value, [](float v) { return Slid{v}; })
        .step(10)
        .width(Length::fixed(216))
        .on_release(Released{});
  };
  h.build(view(0));
  EXPECT_EQ(h.ui->layout().bounds.height, 16);
  h.move({8 + 2 * 43, 8});
  EXPECT_EQ(h.press(), EventStatus::Captured);
  auto s = h.taken<Slid>();
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s[0].value, 40);
  // Moving within the same step says nothing; dragging far beyond clamps at the end.
  h.move({8 + 2 * 44, 30});
  EXPECT_TRUE(h.taken<Slid>().empty());
  h.move({8 + 2 * 61, 30});
  h.move({900, 30});
  s = h.taken<Slid>();
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(s[0].value, 60);
  EXPECT_EQ(s[1].value, 100);
  h.release();
  EXPECT_EQ(h.taken<Released>().size(), 1u);
  // After the release moving does nothing.
  h.move({8, 8});
  EXPECT_TRUE(h.taken<Slid>().empty());
  // The handle is drawn where the value says: value 50 puts its centre at 108.
  h.build(view(50));
  auto r = h.draw();
  EXPECT_EQ(describe(r.quads.back().bounds), "100,0 16x16");
}

// --- Scrollable nesting

TEST(ToolkitScrollable, InnerScrollableThatFitsOrStandsAtItsEndLeavesTheWheelToTheOuterOne) {
  // The inner one scrolls down (content taller than its 50 px) or sideways (wider than 100 px,
  // where a plain wheel scrolls it sideways).
  auto view = [](bool sideways, float inner_content) {
    Column outer;
    if (sideways) {
      outer.add(Scrollable(Probe::fixed(inner_content, 40))
                    .direction(ScrollDirection::Horizontal)
                    .width(Length::fixed(100))
                    .height(Length::fixed(50)));
    } else {
      outer.add(Scrollable(Probe::fixed(100, inner_content)).height(Length::fixed(50)));
    }
    outer.add(Probe::fixed(100, 300));
    return Scrollable(std::move(outer)).height(Length::fixed(100)).id(WidgetId{"outer"});
  };
  struct Case {
    bool sideways;
    float inner_content;
    int lines;           // wheel lines down over the inner one
    float outer_offset;  // after them
  } cases[] = {
      {false, 40, 1, 60},  {false, 200, 1, 0}, {false, 200, 3, 0},
      {false, 200, 4, 60},  // 150 px of room: the fourth line finds the inner one at its end
      {true, 100, 1, 60},  {true, 250, 3, 0},  {true, 250, 4, 60},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << (c.sideways ? "sideways " : "down ") << c.inner_content
                                      << " after " << c.lines << " lines");
    Harness h;
    h.build(view(c.sideways, c.inner_content));
    h.cursor = Cursor::available({20, 20});
    for (int i = 0; i < c.lines; ++i)
      h.send(WheelScrolled{WheelScrolled::Unit::Lines, 0, -1});
    auto calls = h.draw().calls;
    // The outer translation comes first.
    ASSERT_GE(calls.size(), 2u);
    char want[32];
    std::snprintf(want, sizeof want, "translate+ 0,%g", -c.outer_offset + 0.0);
    EXPECT_EQ(calls[1], want);
  }
}

TEST(ToolkitScrollable, AListAtItsEndInsideAWideTableLeavesThePlainWheelToThePageNotSideways) {
  // A page (100 px high) holding a wide table (sideways, 100 px of 250) whose rows are a list
  // that scrolls down (80 px of 200), as the action log is built.
  auto view = [] {
    Element list =
        Scrollable(Probe::fixed(250, 200)).width(Length::fixed(250)).height(Length::fixed(80));
    Column page;
    page.add(Scrollable(std::move(list))
                 .direction(ScrollDirection::Horizontal)
                 .width(Length::fixed(100))
                 .height(Length::fixed(90)));
    page.add(Probe::fixed(100, 300));
    return Scrollable(std::move(page)).height(Length::fixed(100));
  };
  struct Case {
    int lines;
    const char* page;  // the page's translation
    const char* list;  // the list's, inside the table's
  } cases[] = {
      {2, "translate+ 0,0", "translate+ 0,-120"},
      // Past the list's end the page moves on and the table stays where it was.
      {3, "translate+ 0,-60", "translate+ 0,-120"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.lines << " lines");
    Harness h;
    h.build(view());
    h.cursor = Cursor::available({20, 20});
    for (int i = 0; i < c.lines; ++i)
      h.send(WheelScrolled{WheelScrolled::Unit::Lines, 0, -1});
    std::vector<std::string> translations;
    for (const auto& call : h.draw().calls) {
      if (call.rfind("translate+", 0) == 0) translations.push_back(call);
    }
    ASSERT_EQ(translations.size(), 3u) << ::testing::PrintToString(translations);
    EXPECT_EQ(translations[0], c.page);
    EXPECT_EQ(translations[1], "translate+ 0,0") << "the table moved sideways";
    EXPECT_EQ(translations[2], c.list);
  }
}

TEST(ToolkitScrollable, ScrollerAndThemedContainersTakeTheThemeInUse) {
  Harness h;
  h.build(Column(
      elements(Scrollable(Probe::fixed(100, 400)).height(Length::fixed(100)),
               Container(Space(Length::fixed(10), Length::fixed(10))).themed([](const Theme& t) {
                 return ContainerStyle{t.extended.background.weak.color, {}};
               }))));
  for (const auto& theme : {Theme::light(), Theme::dark()}) {
    ThemeScope scope(theme);
    auto r = h.draw();
    ASSERT_EQ(r.quads.size(), 3u);  // probe, scroller, container
    expect_color_near(r.quads[1].background, theme->extended.background.strong.color);
    expect_color_near(r.quads[2].background, theme->extended.background.weak.color);
  }
}

// --- Tooltip

TEST(ToolkitTooltip, PlacementBesideTheAnchorSnappedInsideTheWindow) {
  const Size window{300, 200};
  struct Case {
    const char* name;
    Rectangle anchor;
    TooltipPosition position;
    float gap;
    bool snap;
    Point want;
  } cases[] = {
      {"top", {100, 100, 40, 20}, TooltipPosition::Top, 4, true, {70, 66}},
      {"bottom", {100, 100, 40, 20}, TooltipPosition::Bottom, 4, true, {70, 124}},
      {"left", {100, 100, 40, 20}, TooltipPosition::Left, 4, true, {-4 + 100 - 100 + 0, 0}},
      {"top at the top edge", {100, 5, 40, 20}, TooltipPosition::Top, 0, true, {70, 0}},
      {"bottom at the right edge",
       {280, 150, 20, 20},
       TooltipPosition::Bottom,
       0,
       true,
       {200, 170}},
      {"unsnapped", {280, 150, 20, 20}, TooltipPosition::Bottom, 0, false, {240, 170}},
  };
  // Tips are 100 x 30.
  cases[2].want = {0, 95};  // left of x 100 by 104 px would start at -4: moved in
  for (const auto& c : cases) {
    Point p = place_tooltip(c.anchor, {100, 30}, c.position, c.gap, window, c.snap);
    EXPECT_EQ(p, c.want) << c.name << " got " << p.x << "," << p.y;
  }
}

TEST(ToolkitTooltip, ShownWhileHoveredWithPaddingAndWrappedAt320) {
  Harness h;
  std::string long_tip(100, 'w');  // 700 px on one line
  for (std::size_t i = 9; i < long_tip.size(); i += 10)
    long_tip[i] = ' ';
  auto view = [&] {
    return Column(
        elements(Space(Length::fixed(10), Length::fixed(100)),
                 Tooltip(Probe::fixed(50, 20), Text("Tip"), TooltipPosition::Bottom).gap(6),
                 Tooltip(Probe::fixed(50, 20), Text(long_tip), TooltipPosition::Top)));
  };
  h.build(view(), {800, 600});
  EXPECT_EQ(h.draw().calls.size(), 2u);  // two probes, no tip
  h.move({10, 110});
  auto r = h.draw();
  // "Tip" is 21 x 18.2; with padding 5 the box is 31 x 28.2, centred under the anchor, 6 below.
  ASSERT_EQ(r.calls.size(), 4u);
  EXPECT_EQ(r.calls[2], "quad 9.5,126 31x28.2");
  EXPECT_EQ(r.calls[3], "text 'Tip' 14.5,131 21x18.2");
  expect_color_near(r.quads[2].background, current_theme().extended.background.weakest.color);
  EXPECT_EQ(r.quads[2].border.width, 1);
  // A tip never takes the pointer: the anchor still gets the press.
  h.move({12, 130});
  h.press();
  h.move({10, 125});
  r = h.draw();
  ASSERT_EQ(r.calls.size(), 4u);
  // Long text wraps within 320: 4 words of 70 px per line.
  Rectangle box = r.quads[2].bounds;
  EXPECT_LE(box.width, 320 + 10);
  EXPECT_NEAR(box.height, 18.2f * 3 + 10, 0.01f);
  h.send(CursorLeft{});
  h.cursor = Cursor::unavailable();
  EXPECT_EQ(h.draw().calls.size(), 2u);
}

// A layer over the anchor (a dialog) takes the pointer's moves, so the tip never hears that the
// pointer left: it is drawn only while the pointer really is over its anchor, and again once it
// is back there.
TEST(ToolkitTooltip, AHoverTipGoesWithThePointerThoughALayerAboveTookItsMoves) {
  Harness h;
  auto view = [](bool covered) {
    std::vector<Element> layers;
    layers.push_back(Column(elements(Space(Length::fixed(10), Length::fixed(100)),
                                     Tooltip(Probe::fixed(50, 20), Text("Tip"),
                                             TooltipPosition::Bottom))));
    if (covered) layers.push_back(Opaque(Space(Length::fill(), Length::fill())));
    return Stack(std::move(layers)).width(Length::fill()).height(Length::fill());
  };
  auto tip_drawn = [&h] {
    for (const std::string& call : h.draw().calls)
      if (call.rfind("text 'Tip'", 0) == 0) return true;
    return false;
  };
  h.build(view(false), {800, 600});
  h.move({10, 110});
  EXPECT_TRUE(tip_drawn());
  h.build(view(true), {800, 600});
  h.move({300, 250});
  EXPECT_FALSE(tip_drawn()) << "the pointer left under the layer";
  h.build(view(false), {800, 600});
  EXPECT_FALSE(tip_drawn()) << "the layer went, the pointer stayed away";
  h.move({12, 112});
  EXPECT_TRUE(tip_drawn());
}

// --- Image, icon, canvas

Image solid_image(std::uint32_t w, std::uint32_t h) {
  return Image{w, h, std::make_shared<const std::vector<std::uint8_t>>(w * h * 4, 255)};
}

TEST(ToolkitImage, ScaleOpacityAndFitting) {
  Harness h;
  h.build(Row(elements(ImageView(solid_image(10, 20)).scale(2).opacity(0.5f),
                       ImageView(solid_image(40, 20)).width(Length::fixed(20)))));
  const Node& n = h.ui->layout();
  EXPECT_EQ(describe(n.children[0].bounds), "0,0 20x40");
  auto calls = h.draw().calls;
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls[0], "opacity+ 0.5");
  EXPECT_EQ(calls[1], "image 10x20 0,0 20x40");
  EXPECT_EQ(calls[2], "opacity-");
  // Squeezed to 20 px wide, it keeps its shape, centred.
  EXPECT_EQ(calls[3], "image 40x20 20,5 20x10");
}

TEST(ToolkitIcon, RasterisedAtItsPixelSizeInTheTint) {
  IconCache cache;
  ASSERT_TRUE(cache.add(
      "box",
      R"(<svg viewBox="0 0 24 24"><rect x="2" y="2" width="20" height="20" fill="currentColor"/></svg>)"));
  Harness h;
  h.build(Row(elements(IconView(cache, "box", 16).raster_scale(2).color(Color{1, 0, 0, 1}),
                       IconView(cache, "missing", 16))));
  auto calls = h.draw().calls;
  ASSERT_EQ(calls.size(), 1u);  // nothing for an unknown icon
  EXPECT_EQ(calls[0], "image 32x32 0,0 16x16");
  EXPECT_EQ(cache.rasters(), 1u);
  h.draw();
  EXPECT_EQ(cache.rasters(), 1u);  // drawn once, then reused
}

TEST(ToolkitCanvas, PrimitivesAreDrawnAtTheCanvasClipped) {
  Harness h;
  h.build(Column(elements(Space(Length::fixed(10), Length::fixed(30)),
                          Canvas([](Frame& f) {
                            f.fill_rectangle({0, 0, f.size().width, 10}, Color{0, 0, 1, 1});
                            f.line({0, 50}, {200, 50}, Color{0, 0, 0, 1}, 1);
                            f.polyline({{0, 0}, {10, 10}, {20, 5}}, Color{1, 0, 0, 1}, 1.8f);
                            f.polyline({{0, 0}}, Color{1, 0, 0, 1}, 1);  // one point is no line
                            f.text("12:00", {100, 80}, Color{0, 0, 0, 1}, 10, TextAlign::Center);
                          })
                              .width(Length::fixed(200))
                              .height(Length::fixed(100)))));
  auto calls = h.draw().calls;
  ASSERT_EQ(calls.size(), 6u);
  EXPECT_EQ(calls[0], "clip+ 0,30 200x100");
  EXPECT_EQ(calls[1], "quad 0,30 200x10");
  EXPECT_EQ(calls[2], "line 0,80 200,80 w1");
  EXPECT_EQ(calls[3], "polyline 3 w1.8");
  EXPECT_EQ(calls[4], "text '12:00' -100,110 400x13");
  EXPECT_EQ(calls[5], "clip-");
}

}  // namespace
}  // namespace quellmark::toolkit
