/*
 * Lays out small widget trees with a text measurer of fixed widths, draws them on a recording
 * renderer and compares the calls it received. A single frame goes through draw(); tests that
 * scroll between frames or carry a tree from one interface to the next hold a UserInterface
 * themselves. The last tests need no widgets: they check the text measuring cache by counting the
 * calls that reach the measurer behind it, and the shell's choice between two input method
 * requests.
 */
#include <gtest/gtest.h>

#include "support/toolkit/harness.h"
#include "toolkit/scrollable.h"
#include "toolkit/user_interface.h"
#include "toolkit/widgets.h"

namespace quellmark::toolkit {
namespace {

using testing::FixedTextMeasurer;
using testing::Probe;
using testing::RecordingRenderer;

// Each call starts from an empty tree and without a pointer, so no widget state or hovering
// carries over between frames. The measurer is declared first and so outlives the interface that
// uses it.
std::vector<std::string> draw(Element root, Size window = {200, 100}) {
  FixedTextMeasurer text;
  UserInterface ui(std::move(root), window, Tree(), text);
  RecordingRenderer r;
  ui.draw(r, Cursor::unavailable());
  return r.calls;
}

TEST(ToolkitDraw, ContainerDrawsItsStyleThenClipsItsContent) {
  ContainerStyle style{Color{1, 1, 1, 1}, Border{Color{0, 0, 0, 1}, 1, Radius::all(4)}};
  auto calls = draw(Container(Probe::fixed(300, 20))
                        .width(Length::fixed(100))
                        .height(Length::fixed(40))
                        .padding(Padding::all(5))
                        .clip(true)
                        .style(style));
  // The background comes before the clip, which covers the whole container and not just its padded
  // inside. The content asks for 300 px but gets 100 - 2 * 5 = 90.
  EXPECT_EQ(calls, (std::vector<std::string>{"quad 0,0 100x40", "clip+ 0,0 100x40",
                                             "quad 5,5 90x20", "clip-"}));
  // Unclipped and unstyled: only the content.
  EXPECT_EQ(draw(Container(Probe::fixed(10, 10))), (std::vector<std::string>{"quad 0,0 10x10"}));
}

TEST(ToolkitDraw, RowsOutsideTheViewportAreNotDrawn) {
  Column column;
  for (int i = 0; i < 100; ++i)
    column.add(Probe::fixed(10, 10));
  auto calls = draw(std::move(column), {200, 35});
  // The fourth row spans 30 to 40 and is cut by the view's end at 35, but it still counts as
  // visible. The row at 40 is the first one left out.
  EXPECT_EQ(calls.size(), 4u);  // rows at 0, 10, 20, 30
}

TEST(ToolkitDraw, HorizontalScrollableMovesSideways) {
  FixedTextMeasurer text;
  std::vector<AnyMessage> out;
  UserInterface ui(Scrollable(Row(elements(Probe::fixed(150, 20), Probe::fixed(150, 20))))
                       .direction(ScrollDirection::Horizontal)
                       .width(Length::fixed(100)),
                   {200, 100}, Tree(), text);
  Event wheel[] = {WheelScrolled{WheelScrolled::Unit::Pixels, 0, -30}};
  ui.update(wheel, Cursor::available({10, 10}), Instant{}, out);
  RecordingRenderer r;
  ui.draw(r, Cursor::unavailable());
  // The wheel turned only vertically, by -30. A horizontal scrollable applies that sideways, well
  // within the 300 - 100 = 200 px it can move.
  EXPECT_EQ(r.calls[1], "translate+ -30,0");
  // The bar runs along the bottom edge: 100 of 300 px visible gives a 33 px scroller.
  EXPECT_EQ(testing::describe(r.quads.back().bounds), "10,10 33.33x10");

  // Scrolling only vertically leaves a sideways offset alone.
  auto op = scroll_vertically_to(WidgetId{"none"}, 5);
  ui.operate(*op);
  // Drops the first frame's calls, so that calls[1] below belongs to the second.
  r.clear();
  ui.draw(r, Cursor::unavailable());
  EXPECT_EQ(r.calls[1], "translate+ -30,0");
}

// Content taller than the view is laid out in the width its scrollbar leaves, so the bar lies
// beside it; content that fits keeps the whole width, and one that stops overflowing gets it back.
TEST(ToolkitDraw, ContentTallerThanTheViewLiesBesideTheScrollbar) {
  FixedTextMeasurer text;
  auto view = [](float content_height) {
    return Scrollable(Column(elements(Probe({Length::fill(), Length::fixed(content_height)},
                                            {0, content_height})))
                          .width(Length::fill()))
        .scrollbar(10, 8, 2)
        .width(Length::fill())
        .height(Length::fixed(100));
  };
  struct Case {
    const char* name;
    float height;
    float content_width;
  };
  // 100 just fits and 101 is the smallest whole overflow. The bar then takes 10 + 2 px of the 200,
  // leaving 188. The order matters: the last case follows an overflow on the same tree, so a width
  // remembered from it would show.
  const Case cases[] = {{"fits", 100, 200}, {"overflows", 101, 188}, {"fits again", 50, 200}};
  // One tree throughout, as the window keeps it between frames.
  Tree kept;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UserInterface ui(view(c.height), {200, 100}, std::move(kept), text);
    RecordingRenderer r;
    ui.draw(r, Cursor::unavailable());
    EXPECT_EQ(ui.layout().children[0].size().width, c.content_width);
    if (c.height > 100) {
      // The bar starts at 188, and its 8 px scroller sits centred in the 10 px, at 189. Only the x
      // position is compared.
      EXPECT_EQ(testing::describe(r.quads.back().bounds).substr(0, 4), "189,");
    }
    // The interface took the tree when it was built, so it has to be handed back before the next
    // round moves it again.
    kept = std::move(ui).into_cache();
  }
}

TEST(ToolkitDraw, ScrollVerticallyKeepsTheHorizontalOffset) {
  FixedTextMeasurer text;
  std::vector<AnyMessage> out;
  UserInterface ui(Scrollable(Column(elements(Probe::fixed(300, 300))))
                       .id(WidgetId{"both"})
                       .direction(ScrollDirection::Both)
                       .width(Length::fixed(100))
                       .height(Length::fixed(100)),
                   {200, 200}, Tree(), text);
  auto first = scroll_to(WidgetId{"both"}, {40, 10});
  ui.operate(*first);
  // The vertical position is set, not added: 10 becomes 70 and not 80, while 40 stays. Both lie
  // within the 300 - 100 = 200 px of travel, so no limit alters them.
  auto second = scroll_vertically_to(WidgetId{"both"}, 70);
  ui.operate(*second);
  RecordingRenderer r;
  ui.draw(r, Cursor::unavailable());
  EXPECT_EQ(r.calls[1], "translate+ -40,-70");
}

TEST(ToolkitDraw, CachedMeasurerMeasuresEachTextAndStyleOnce) {
  FixedTextMeasurer inner;
  CachedTextMeasurer cached(inner);
  TextStyle style;
  const float inf = std::numeric_limits<float>::infinity();
  EXPECT_EQ(cached.measure("abcd", style, inf, TextWrap::None),
            (TextMetrics{28, style.line_height}));
  EXPECT_EQ(cached.measure("abcd", style, inf, TextWrap::None),
            (TextMetrics{28, style.line_height}));
  // The measurer behind the cache was asked once for two equal requests.
  EXPECT_EQ(inner.calls, 1);
  TextStyle bigger = style;
  bigger.size = 20;
  EXPECT_EQ(cached.measure("abcd", bigger, inf, TextWrap::None).width, 40);
  // Wrapping within 30 px breaks "ab cd" into two lines.
  EXPECT_EQ(cached.measure("ab cd", style, 30, TextWrap::Word),
            (TextMetrics{14, 2 * style.line_height}));
  // A new size and a new text with its own width each cost one more call. The measurer gives 7 px
  // a character in the default style and 10 at size 20.
  EXPECT_EQ(inner.calls, 3);
  EXPECT_EQ(cached.size(), 3u);
  std::vector<std::size_t> offsets;
  // Two characters give three positions, because the end of the text is included.
  EXPECT_EQ(cached.cluster_positions("ab", style, &offsets), (std::vector<float>{0, 7, 14}));
  EXPECT_EQ(offsets, (std::vector<std::size_t>{0, 1, 2}));
}

TEST(ToolkitDraw, CachedMeasurerKeepsWithinItsBytesDroppingTheTextsUsedLongestAgo) {
  FixedTextMeasurer inner;
  // The 2000 numbers hold nearly 99,000 characters in all, about six times this bound, so most
  // must be dropped along the way.
  const std::size_t bound = 16 * 1024;
  CachedTextMeasurer cached(inner, bound);
  TextStyle style;
  const float inf = std::numeric_limits<float>::infinity();
  auto number = [](int i) { return "value " + std::to_string(i) + std::string(40, 'x'); };
  cached.measure("label", style, inf, TextWrap::None);
  // A chart's stream of new numbers, the label measured again by every pass.
  for (int i = 0; i < 2000; ++i) {
    cached.measure(number(i), style, inf, TextWrap::None);
    // Using the label in every round keeps it recent. Otherwise, as the oldest entry, it would be
    // among the first to go.
    cached.measure("label", style, inf, TextWrap::None);
    EXPECT_LE(cached.bytes(), bound);
  }
  // The lower limit rules out a cache that meets its bound by keeping next to nothing, the upper
  // one shows that texts were dropped.
  EXPECT_GT(cached.size(), 10u);
  EXPECT_LT(cached.size(), 2000u);
  const int calls = inner.calls;
  EXPECT_EQ(cached.measure("label", style, inf, TextWrap::None).width, 35);
  EXPECT_EQ(cached.measure(number(1999), style, inf, TextWrap::None).width,
            7.0f * static_cast<float>(number(1999).size()));
  EXPECT_EQ(inner.calls, calls);  // still kept
  cached.measure(number(0), style, inf, TextWrap::None);
  EXPECT_EQ(inner.calls, calls + 1);  // dropped long ago, measured again
  const std::uint64_t generation = cached.generation();
  cached.clear();
  EXPECT_EQ(cached.bytes(), 0u);
  // The test asks only that clearing changes the generation, not by how much.
  EXPECT_NE(cached.generation(), generation);
}

TEST(ToolkitDraw, InputMethodRequestOfTheFirstWidgetIsKept) {
  std::vector<AnyMessage> messages;
  Shell shell(messages, Instant{});
  shell.request_input_method({true, {1, 2, 1, 14}});
  shell.request_input_method({true, {9, 9, 1, 14}});
  // The second request differs only in its rectangle, so the result shows which of the two was
  // kept.
  EXPECT_EQ(shell.input_method(), (InputMethodRequest{true, {1, 2, 1, 14}}));
}

}  // namespace
}  // namespace quellmark::toolkit
