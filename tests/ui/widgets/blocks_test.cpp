#include "ui/widgets/blocks.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "support/toolkit/headless.h"
#include "toolkit/controls.h"
#include "toolkit/lazy_column.h"
#include "toolkit/runtime.h"
#include "toolkit/scrollable.h"
#include "toolkit/tooltip.h"
#include "toolkit/user_interface.h"
#include "ui/strings/strings.h"
#include "ui/widgets/animated.h"
#include "ui/widgets/tab_bar.h"
#include "ui/widgets/widget_fixture.h"

namespace quellmark::ui {
namespace {

using namespace toolkit;
using testing::Mounted;
using toolkit::testing::Probe;
using toolkit::testing::ProbeState;

class Blocks : public testing::WidgetTest {};

TEST_F(Blocks, LabeledRowsAreAtLeastThirtyFourHighAndGrowWithAWrappedTitleOrTallControl) {
  // A one-line title keeps the row at 34 whatever the control below that; a title that wraps in
  // a narrow row, or a control taller than 34, makes the row as tall as it.
  struct Case {
    const char* key;
    float width;
    float control;
    bool taller;
  };
  const Case cases[] = {
      {"common.default", 500, 10, false},
      {"common.default", 500, 30, false},
      {"common.power_plan_priority", 900, 30, false},
      {"common.power_plan_priority", 300, 30, true},
      {"common.default", 500, 60, true},
  };
  for (const Case& c : cases) {
    Mounted m(labeled_row(c.key, Probe::fixed(40, c.control)), {c.width, 400}, text);
    const float height = m.node().size().height;
    // The label and its control, side by side here.
    ASSERT_EQ(m.node().children.size(), 1u);
    const Node& pair = m.node().children[0];
    ASSERT_EQ(pair.children.size(), 2u);
    const Rectangle label = pair.children[0].bounds;
    const Rectangle control = pair.children[1].bounds;
    if (c.taller) {
      EXPECT_GT(height, 34) << c.key << " " << c.width << " " << c.control;
      EXPECT_FLOAT_EQ(height, std::max(label.height, control.height)) << c.key;
    } else {
      EXPECT_FLOAT_EQ(height, 34) << c.key << " " << c.width << " " << c.control;
    }
    EXPECT_FLOAT_EQ(m.node().size().width, c.width);
    EXPECT_FLOAT_EQ(control.x, c.width - 40);  // at the right end
    EXPECT_FLOAT_EQ(control.y, (height - c.control) / 2) << c.key;
    EXPECT_LE(label.y + label.height, height) << c.key;  // the title stays inside its row
  }
}

// A control that leaves its label less than the label's widest word goes under the label, both
// as wide as the row; with room for that word the two stay side by side.
TEST_F(Blocks, ALabeledRowPutsAWideControlUnderItsLabel) {
  struct Case {
    float width;
    float control;
    bool stacked;
  };
  // "Default": 7 letters, 49 px, and 24 for a help icon.
  const Case cases[] = {{500, 260, false}, {260 + 12 + 80, 260, false}, {300, 260, true},
                        {300, 300, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " " + std::to_string(c.control));
    Mounted m(labeled_row("common.default", Probe::fixed(c.control, 30)),
              {c.width, 400}, text);
    ASSERT_EQ(m.node().children.size(), 1u);
    const Node& pair = m.node().children[0];
    ASSERT_EQ(pair.children.size(), 2u);
    const Rectangle label = pair.children[0].bounds;
    const Rectangle control = pair.children[1].bounds;
    EXPECT_FLOAT_EQ(m.node().size().width, c.width);
    if (c.stacked) {
      EXPECT_FLOAT_EQ(label.width, c.width);
      EXPECT_FLOAT_EQ(control.x, 0);
      EXPECT_GE(control.y, label.bottom());
      EXPECT_FLOAT_EQ(m.node().size().height, control.bottom());
    } else {
      EXPECT_FLOAT_EQ(control.x, c.width - c.control);
      EXPECT_LE(label.right() + 12, control.x + 0.01f);
      EXPECT_GE(label.width, 49 + 24 - 0.01f);
    }
  }
}

TEST_F(Blocks, ACollapsedSectionIsFiftyEightHighAndItsBodyGetsNoInput) {
  auto section = [](bool expanded) {
    Column body;
    for (int i = 0; i < 20; ++i) body.add(Probe::fixed(100, 30));
    return collapsible_section("memory_trim.category_safety", expanded, send(7),
                               Space(Length::shrink(), Length::shrink()), std::move(body).spacing(3));
  };
  Mounted closed(section(false), {600, 2000}, text);
  EXPECT_FLOAT_EQ(closed.node().size().height, 58);
  closed.send(ButtonPressed{MouseButton::Left}, Cursor::available({100, 30}), clock.now());
  closed.send(ButtonReleased{MouseButton::Left}, Cursor::available({100, 30}), clock.now());
  ASSERT_EQ(closed.messages.size(), 1u);
  EXPECT_EQ(*closed.messages[0].get<int>(), 7);

  Mounted open(section(true), {600, 2000}, text);
  // Header, then the body padded 12 with 24 between its twenty rows.
  EXPECT_FLOAT_EQ(open.node().size().height, 58 + 12 + 20 * 30 + 19 * 24 + 12);
}

TEST_F(Blocks, TheInfoIconFollowsTheHelpEntryAndUnitsGoInBrackets) {
  struct Case {
    const char* key;
    const char* unit;
    bool icon;
    const char* label;
  };
  const Case cases[] = {
      {"process_priority.foreground_detection", "", true, "Foreground Detection"},
      {"common.default", "", false, "Default"},
      {"process_priority.enable", "", false, "Enable Process Priority"},
      {"no.such.key", "common.unit_seconds", false, "no.such.key (s)"},
      {"by_activity.check_interval", "common.unit_milliseconds", false, "Check Interval (ms)"},
  };
  for (const Case& c : cases) {
    Mounted m(help_label(c.key, c.unit), {600, 100}, text);
    m.draw(renderer);
    SCOPED_TRACE(c.key);
    ASSERT_FALSE(renderer.calls.empty());
    EXPECT_EQ(renderer.calls[0].find(std::string("'") + c.label + "'"), 5u) << renderer.calls[0];
    EXPECT_EQ(m.node().children.size(), c.icon ? 2u : 1u);
  }
}

// However narrow the row, the info icon keeps its 18 by 18 and the label wraps beside it: on its
// own, as a labelled row's title beside a control, and as a section's title beside its chevron.
TEST_F(Blocks, AHelpLabelInANarrowRowKeepsItsIconSquare) {
  const char* key = "process_priority.foreground_detection";  // "Foreground Detection", 140 px
  struct Case {
    const char* name;
    std::function<Element()> build;
    float width;
    bool wraps;
  };
  const std::vector<Case> cases = {
      {"alone with room", [&] { return help_label(key); }, 600, false},
      {"alone, narrow", [&] { return help_label(key); }, 120, true},
      {"alone, narrower than a word", [&] { return help_label(key); }, 60, true},
      {"beside a control", [&] { return Element(labeled_row(key, Probe::fixed(40, 30))); }, 200,
       true},
      {"a section's title",
       [&] {
         return collapsible_section(key, false, send(1), Space(Length::shrink(), Length::shrink()),
                                    Column());
       },
       150, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Mounted m(c.build(), {c.width, 400}, text);
    toolkit::testing::CapturingRenderer drawn;
    m.element().widget().draw(m.tree(), drawn, Layout(m.node()), Cursor::unavailable(),
                              m.viewport());
    const TextRun* label = nullptr;
    for (const TextRun& run : drawn.texts)
      if (run.text == "Foreground Detection") label = &run;
    ASSERT_NE(label, nullptr);
    // The info icon, and for the section its chevron too: every icon as drawn is 18 by 18.
    ASSERT_FALSE(drawn.images.empty());
    for (const Rectangle& icon : drawn.images) {
      EXPECT_FLOAT_EQ(icon.width, 18);
      EXPECT_FLOAT_EQ(icon.height, 18);
      EXPECT_LE(icon.right(), c.width);
    }
    EXPECT_EQ(label->bounds.height > 20, c.wraps) << label->bounds.height;
  }
}

// Tabs share the bar equally while every label fits its share; past that each takes its label's
// width and they share the rest; narrower still each keeps its longest word and its label wraps,
// the whole bar growing as tall as the tallest tab. No label is ever shortened.
TEST_F(Blocks, TabsShowTheirWholeLabelsAndWrapThemWhereTheBarIsNarrow) {
  // At 7 px a letter and 8 of padding a side: 107, 121, 128 and 100 wide on one line, and 79,
  // 79, 72 and 58 for their longest words.
  const std::vector<std::string> labels = {"CPU Behaviour", "Processor Power", "Priority Control",
                                           "Custom Rules"};
  const std::vector<float> natural = {107, 121, 128, 100};
  const std::vector<float> words = {79, 79, 72, 58};
  struct Case {
    float width;
    enum { Equal, Natural, Wrapped } shares;
  };
  for (const Case& c : {Case{600, Case::Equal}, Case{480, Case::Natural}, Case{300, Case::Wrapped},
                        Case{260, Case::Wrapped}}) {
    SCOPED_TRACE(c.width);
    std::vector<TabEntry> tabs;
    for (std::size_t i = 0; i < labels.size(); ++i)
      tabs.push_back({labels[i], i == 1, send(static_cast<int>(i)), std::nullopt});
    Mounted m(tab_bar(std::move(tabs), 4, 36), {c.width, 400}, text);
    toolkit::testing::CapturingRenderer drawn;
    m.element().widget().draw(m.tree(), drawn, Layout(m.node()), Cursor::unavailable(),
                              m.viewport());
    for (const std::string& label : labels) {
      const TextRun* run = drawn.text(label);
      ASSERT_NE(run, nullptr) << label;
      EXPECT_TRUE(run->whole.empty()) << label;
    }
    ASSERT_EQ(m.node().children.size(), labels.size());
    const float room = c.width - 3 * 4;
    float total = 0;
    for (std::size_t i = 0; i < labels.size(); ++i) {
      const Rectangle tab = m.node().children[i].bounds;
      total += tab.width;
      EXPECT_FLOAT_EQ(tab.height, m.node().size().height) << labels[i];
      if (c.shares == Case::Equal) {
        EXPECT_FLOAT_EQ(tab.width, room / 4) << labels[i];
      }
      if (c.shares == Case::Natural) {
        EXPECT_GE(tab.width, natural[i]) << labels[i];
      }
      if (c.shares == Case::Wrapped && c.width >= 300) {
        EXPECT_GE(tab.width + 0.01f, words[i]) << labels[i];
      }
    }
    EXPECT_NEAR(total, room, 0.01f);
    // One line of text in a bar 36 high; wrapped labels make every tab taller.
    EXPECT_EQ(m.node().size().height > 36, c.shares == Case::Wrapped);
  }
  // A press on a tab sends its own message.
  std::vector<TabEntry> tabs;
  for (std::size_t i = 0; i < labels.size(); ++i)
    tabs.push_back({labels[i], false, send(static_cast<int>(i)), std::nullopt});
  Mounted m(tab_bar(std::move(tabs), 4, 36), {600, 400}, text);
  const Point third = Rectangle(m.node().children[2].bounds).center();
  m.send(ButtonPressed{MouseButton::Left}, Cursor::available(third), clock.now());
  m.send(ButtonReleased{MouseButton::Left}, Cursor::available(third), clock.now());
  ASSERT_EQ(m.messages.size(), 1u);
  EXPECT_EQ(*m.messages[0].get<int>(), 2);
}

// The help text wraps at its own 320 px whatever the panel's padding; the padding comes on top.
TEST_F(Blocks, TheHelpTipKeepsItsTextWidthInsideItsPadding) {
  for (const float padding : {kHelpTipPadding, 10.0f}) {
    SCOPED_TRACE(padding);
    Mounted m(help_label("process_priority.foreground_detection", {}, {}, padding), {600, 100},
              text);
    ASSERT_EQ(m.node().children.size(), 2u);
    const Rectangle icon = m.node().children[1].bounds;
    m.send(CursorMoved{icon.center()}, Cursor::available(icon.center()), at(0));
    std::unique_ptr<Overlay> tip = m.overlay();
    ASSERT_TRUE(tip);
    const Node node = tip->layout(text, {1120, 760});
    ASSERT_FALSE(node.children.empty());
    const Node& panel = node.children[0];
    EXPECT_FLOAT_EQ(panel.size().width, kHelpTextWidth + 2 * padding);
    ASSERT_FALSE(panel.children.empty());
    EXPECT_FLOAT_EQ(panel.children[0].size().width, kHelpTextWidth);
  }
}

TEST_F(Blocks, TheUnitIsTranslatedAndBracketedAsTheLocaleWrites) {
  struct Case {
    const char* locale;
    const char* key;
    std::string_view unit_key;
    const char* label;
  };
  const Case cases[] = {
      {"en", "by_activity.idle_timeout", kUnitSeconds, "Idle Timeout (s)"},
      {"zh-TW", "by_activity.idle_timeout", kUnitSeconds, "閒置逾時（秒）"},
      {"zh-TW", "by_activity.check_interval", kUnitMilliseconds, "檢查間隔（毫秒）"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    set_current_locale(c.locale);
    renderer.calls.clear();
    Mounted m(help_label(c.key, c.unit_key), {600, 100}, text);
    m.draw(renderer);
    ASSERT_FALSE(renderer.calls.empty());
    EXPECT_EQ(renderer.calls[0].find(std::string("'") + c.label + "'"), 5u) << renderer.calls[0];
  }
  // A unit shown as it is, such as a percent sign, takes the same brackets.
  set_current_locale("zh-TW");
  EXPECT_EQ(label_with_unit("焦點", "%"), "焦點（%）");
  set_current_locale("en");
  EXPECT_EQ(label_with_unit("Focus", "%"), "Focus (%)");
}

TEST_F(Blocks, EllipsisCutsBetweenCharactersAndFits) {
  // The fixed measurer gives 7 pixels a byte at size 14: "…" is 21 wide, a CJK character 21.
  struct Case {
    std::string text;
    float width;
    std::string want;
  };
  const Case cases[] = {
      {"abcdef", 42, "abcdef"},             // exactly fits
      {"abcdef", 20, ""},                   // narrower than the ellipsis
      {"a", 6, ""},
      {"abcd", 21, "\u2026"},               // only the ellipsis fits
      {"abcdefgh", 49, "abcd\u2026"},
      {"\u512a\u5148\u9806\u5e8f\u8a2d\u5b9a", 70, "\u512a\u5148\u2026"},
  };
  for (const Case& c : cases) {
    const std::string got = ellipsize_text(text, c.text, c.width, 14);
    EXPECT_EQ(got, c.want) << c.text << " in " << c.width;
    EXPECT_LE(text.measure(got, default_text_style(14), 1e9f, TextWrap::None).width, c.width);
  }
}

// A text of any length is laid out bounded: a 1 MB path in a narrow cell costs the measurer a few
// thousand characters a call, and its tip as much.
TEST_F(Blocks, AHugeTextIsLaidOutBounded) {
  std::string huge;
  for (int i = 0; i < 350'000; ++i) huge += "a\u754c";  // ASCII and three-byte characters
  const std::string kept = bounded_text(huge);
  EXPECT_EQ(kept.size(), 2048 * 4 + 3u);
  EXPECT_EQ(kept.substr(kept.size() - 3), "\u2026");
  EXPECT_EQ(huge.compare(0, kept.size() - 3, kept, 0, kept.size() - 3), 0);
  EXPECT_EQ(bounded_text("short"), "short");
  EXPECT_EQ(bounded_text(std::string(kMaxLaidOutCharacters, 'x')),
            std::string(kMaxLaidOutCharacters, 'x'));

  toolkit::testing::RecordingMeasurer measurer;
  Element cell = fitted_text(huge, default_text_style(14));
  Tree tree(cell);
  const Node node = cell.widget().layout(tree, measurer, Limits{{0, 0}, {200, 20}});
  EXPECT_LE(node.size().width, 200);
  ASSERT_FALSE(measurer.measured.empty());
  for (const auto& [text, size] : measurer.measured)
    EXPECT_LE(text.size(), kept.size());
  toolkit::testing::RecordingRenderer renderer;
  cell.widget().draw(tree, renderer, Layout(node), Cursor::unavailable(), {0, 0, 200, 20});
  ASSERT_FALSE(renderer.calls.empty());
  for (const std::string& call : renderer.calls)
    EXPECT_LE(call.size(), 2 * kept.size() + 200);
}

TEST_F(Blocks, RemoveAndClearButtons) {
  Mounted enabled(remove_button(send(1)), {200, 100}, text);
  EXPECT_FLOAT_EQ(enabled.node().size().width, 40);
  enabled.draw(renderer);
  // The icon is drawn in the danger colour; without a message in the secondary colour.
  Mounted disabled(remove_button(MessageFn()), {200, 100}, text);
  disabled.send(ButtonPressed{MouseButton::Left}, Cursor::available({20, 16}), clock.now());
  disabled.send(ButtonReleased{MouseButton::Left}, Cursor::available({20, 16}), clock.now());
  EXPECT_TRUE(disabled.messages.empty());

  auto field = [] { return Element(Probe::fixed(300, 30)); };
  Mounted alone(search_field_with_clear(field(), MessageFn()), {500, 100}, text);
  EXPECT_EQ(alone.node().size(), (Size{300, 30}));
  Mounted with(search_field_with_clear(field(), send(std::string())), {500, 100}, text);
  EXPECT_EQ(with.node().size(), (Size{300, 30}));
  // The 24-pixel button sits 5 from the right edge, centred.
  with.send(ButtonPressed{MouseButton::Left}, Cursor::available({283, 15}), clock.now());
  with.send(ButtonReleased{MouseButton::Left}, Cursor::available({283, 15}), clock.now());
  ASSERT_EQ(with.messages.size(), 1u);
  EXPECT_EQ(*with.messages[0].get<std::string>(), "");
}

TEST_F(Blocks, ButtonsAndCheckboxesGetTheirLayers) {
  AnimatedButton plain(Text("A"));
  Mounted one(std::move(plain).into_element(), {100, 50}, text);
  EXPECT_NE(motion_state(one.tree()), nullptr);
  EXPECT_EQ(motion_state(one.tree().children[0]), nullptr);  // the button itself

  Mounted two(AnimatedButton(Text("B")).selected(false).into_element(), {100, 50}, text);
  EXPECT_EQ(motion_state(two.tree())->animation.current, 0.0f);
  EXPECT_NE(motion_state(two.tree().children[0]), nullptr);

  // Fixed content gives a shrinking button, filling content a filling one.
  AnimatedButton fixed(Probe::fixed(30, 10));
  Mounted f(std::move(fixed).into_element(), {300, 50}, text);
  EXPECT_FLOAT_EQ(f.node().size().width, 50);  // 30 and the padding 10 on each side
  Mounted fill(AnimatedButton(Probe({Length::fill(), Length::fixed(10)})).into_element(),
               {300, 50}, text);
  EXPECT_FLOAT_EQ(fill.node().size().width, 300);

  // A checkbox without on_toggle ignores clicks; one built checked shows the full mark at once.
  Mounted box(AnimatedCheckbox(true).into_element(), {100, 50}, text);
  box.send(ButtonPressed{MouseButton::Left}, Cursor::available({5, 5}), clock.now());
  EXPECT_TRUE(box.messages.empty());
  box.draw(renderer);
  EXPECT_NE(std::find(renderer.calls.begin(), renderer.calls.end(), "opacity+ 1"),
            renderer.calls.end());
}

TEST_F(Blocks, OnOffToggleShowsTheTranslatedState) {
  Mounted on(on_off_toggle(true, [](bool v) { return AnyMessage(v); }), {300, 50}, text);
  on.draw(renderer);
  EXPECT_NE(std::find_if(renderer.calls.begin(), renderer.calls.end(),
                         [](const std::string& c) { return c.find("'On'") != std::string::npos; }),
            renderer.calls.end());
  on.send(ButtonPressed{MouseButton::Left}, Cursor::available({30, 10}), clock.now());
  ASSERT_EQ(on.messages.size(), 1u);
  EXPECT_FALSE(*on.messages[0].get<bool>());
}

// A switch that sends nothing (a read-only view) ignores clicks and draws its track in the
// disabled colours rather than the primary one.
TEST_F(Blocks, AnOnOffToggleWithoutAMessageLooksDisabled) {
  const auto& e = current_theme().extended;
  struct Case {
    bool active;
    bool on;
    Color track;
  };
  const Case cases[] = {
      {true, true, e.primary.base.color},
      {false, true, e.background.strong.color},
      {false, false, e.background.weak.color},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.active) + std::to_string(c.on));
    ValueMessageFn<bool> make;
    if (c.active) make = [](bool v) { return AnyMessage(v); };
    Mounted m(on_off_toggle(c.on, std::move(make)), {300, 50}, text);
    m.send(ButtonPressed{MouseButton::Left}, Cursor::available({30, 10}), clock.now());
    EXPECT_EQ(m.messages.size(), c.active ? 1u : 0u);
    toolkit::testing::CapturingRenderer drawn;
    m.element().widget().draw(m.tree(), drawn, Layout(m.node()), Cursor::unavailable(),
                              m.viewport());
    ASSERT_FALSE(drawn.quads.empty());
    // The track is blended by the switch's animation, which may round the last bit.
    const Color got = drawn.quads[0].background;
    EXPECT_NEAR(got.r, c.track.r, 1e-4);
    EXPECT_NEAR(got.g, c.track.g, 1e-4);
    EXPECT_NEAR(got.b, c.track.b, 1e-4);
    EXPECT_NEAR(got.a, c.track.a, 1e-4);
  }
}

// A settled interface asks for no frames: after the first one the runtime stays idle.
TEST(SettledScene, DrawsNoFrameForASecond) {
  set_animations_enabled(true);
  struct Nothing {};
  auto app = std::make_unique<Program<int, Nothing>>(
      [] { return std::pair{0, Task::none()}; }, [](int&, Nothing) { return Task::none(); },
      [](const int&) -> Element {
        Column col;
        col.add(AnimatedButton(Text("Save")).on_press(send(Nothing{})).into_element());
        col.add(AnimatedCheckbox(true).label("Keep").into_element());
        col.add(selection_bar(true));
        col.add(collapsible_section("common.default", true, send(Nothing{}),
                                    Space(Length::shrink(), Length::shrink()),
                                    Column(elements(Text("Body")))));
        col.add(on_off_toggle(false, [](bool) { return AnyMessage(Nothing{}); }));
        return Element(std::move(col));
      },
      nullptr);
  toolkit::testing::Headless headless(std::move(app));
  set_motion_clock(&headless.clock);
  EXPECT_TRUE(headless.frame());
  for (int i = 0; i < 60; ++i) {
    headless.advance(std::chrono::milliseconds(17));
    EXPECT_FALSE(headless.frame()) << i;
  }
  // A hover starts frames, and they stop once its fade has settled.
  headless.send({CursorMoved{{10, 10}}});
  int frames = 0;
  for (int i = 0; i < 30; ++i) {
    headless.advance(std::chrono::milliseconds(16));
    if (headless.frame()) ++frames;
  }
  EXPECT_GE(frames, 9);
  EXPECT_LE(frames, 12);
  set_motion_clock(nullptr);
  set_animations_enabled(false);
}

// Only visible rows are built; a built row's state follows its key and a row scrolled out of
// reach gives it up.
class LazyRows : public testing::WidgetTest {
 protected:
  Element column(std::vector<std::uint64_t> keys) {
    return Scrollable(LazyKeyedColumn(std::move(keys),
                                      [this](std::size_t) -> Element {
                                        ++built;
                                        return Probe({Length::fill(), Length::fixed(20)}, {0, 20});
                                      }))
        .height(Length::fixed(100));
  }
  static std::vector<std::uint64_t> keys(std::size_t n, std::uint64_t first = 0) {
    std::vector<std::uint64_t> k;
    for (std::size_t i = 0; i < n; ++i) k.push_back(first + i);
    return k;
  }
  int built = 0;
};

TEST_F(LazyRows, ReservesRoomForAllAndBuildsWhatTheViewportMeets) {
  Mounted m(column(keys(1000)), {300, 100}, text);
  // The first row, measured in the whole width and then, the rows being taller than the view, in
  // the width beside the scrollbar.
  EXPECT_EQ(built, 2);
  EXPECT_FLOAT_EQ(m.node().children[0].size().width, 290);
  EXPECT_FLOAT_EQ(m.node().children[0].size().height, 20000);
  built = 0;
  m.draw(renderer);
  EXPECT_EQ(built, 6);  // five visible rows and one below
  m.send(WheelScrolled{WheelScrolled::Unit::Pixels, 0, -10000}, Cursor::available({10, 10}),
         clock.now());
  m.draw(renderer);
  EXPECT_EQ(built, 6 + 7);  // one above, five, one below
}

TEST_F(LazyRows, StateFollowsKeysAndARowOutOfReachGivesItUp) {
  Mounted m(column({10, 11, 12, 13}), {300, 100}, text);
  m.draw(renderer);
  auto value_of = [&m](std::uint64_t key) -> std::optional<int> {
    for (auto& row : lazy_rows(m.tree().children[0])->trees)
      if (row.key == key) return row.tree.state.get<ProbeState>().value;
    return std::nullopt;
  };
  for (auto& row : lazy_rows(m.tree().children[0])->trees)
    row.tree.state.get<ProbeState>().value = static_cast<int>(row.key);
  m.rebuild(column({13, 10, 12, 11}));
  m.draw(renderer);
  for (std::uint64_t key : {10, 11, 12, 13}) EXPECT_EQ(value_of(key), static_cast<int>(key));

  // Many rows before them: the old ones are now far below the viewport.
  std::vector<std::uint64_t> long_list = keys(50, 100);
  long_list.insert(long_list.end(), {10, 11});
  m.rebuild(column(long_list));
  m.draw(renderer);
  EXPECT_EQ(value_of(10), std::nullopt);
  m.rebuild(column({10, 11}));
  m.draw(renderer);
  EXPECT_EQ(value_of(10), 0);

  // Two rows of one key take that key's old trees in order.
  for (auto& row : lazy_rows(m.tree().children[0])->trees)
    row.tree.state.get<ProbeState>().value = static_cast<int>(row.index) + 1;
  m.rebuild(column({11, 10, 10}));
  m.draw(renderer);
  const auto& trees = lazy_rows(m.tree().children[0])->trees;
  ASSERT_EQ(trees.size(), 3u);
  EXPECT_EQ(trees[0].tree.state.get<ProbeState>().value, 2);
  EXPECT_EQ(trees[1].tree.state.get<ProbeState>().value, 1);
  EXPECT_EQ(trees[2].tree.state.get<ProbeState>().value, 0);
}

}  // namespace
}  // namespace quellmark::ui
