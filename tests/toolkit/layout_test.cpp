/*
 * Checks the layout code by building small trees of widgets, laying them out under given limits
 * and comparing the resulting rectangles with ones worked out by hand. Most cases use Probe leaves
 * of known size and a fixed text measurer, so the numbers depend on no real font. A table covers
 * rows, columns, stacks and containers, and single tests cover limits, snapping, hit tests, node
 * sharing, responsive views and scrollers. Layout takes an element, a Tree made from it and a
 * measurer, and returns a Node; wrapping that in a Layout gives absolute bounds. Tests that lay
 * out repeatedly keep one Tree, since what a widget remembers must carry over.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/toolkit/harness.h"
#include "toolkit/controls.h"
#include "toolkit/scrollable.h"
#include "toolkit/widgets.h"

namespace quellmark::toolkit {
namespace {

using testing::describe;
using testing::Probe;

// Lays out the element under the limits and lists the absolute bounds of the root and of the
// nodes named by child paths.
struct Laid {
  Node root;
  // The path {1, 0} means the first child of the second child, and {} the root. Indices are not
  // checked here, unlike in the table test, so a path has to fit the tree.
  Rectangle at(std::initializer_list<std::size_t> path) const {
    Layout l(root);
    for (auto i : path)
      l = l.child(i);
    return l.bounds();
  }
};

// The element, the tree and the measurer end with this call and only the nodes survive. Tests that
// lay out the same widgets more than once therefore make their own tree.
Laid lay_out(Element element, Limits limits) {
  testing::FixedTextMeasurer text;
  Tree tree(element);
  return Laid{element.widget().layout(tree, text, limits)};
}

// The minimum is zero and neither axis is compressed, so a Fill child takes the whole width or
// height offered.
Limits window(float w, float h) { return Limits{{0, 0}, {w, h}}; }

Element fill_portion(std::uint16_t n) {
  return Probe({Length::fill_portion(n), Length::fixed(20)});
}

struct LayoutCase {
  const char* name;
  // A function rather than an element, so each run of the test builds its own widgets.
  std::function<Element()> build;
  Limits limits;
  // Bounds are compared as text of the form "x,y widthxheight" in absolute coordinates. Nodes that
  // are not listed are not checked.
  std::vector<std::pair<std::vector<std::size_t>, std::string>> expected;  // path -> bounds
};

class ToolkitLayoutTable : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(ToolkitLayoutTable, Rectangles) {
  const LayoutCase& c = GetParam();
  testing::FixedTextMeasurer text;
  Element element = c.build();
  Tree tree(element);
  Node root = element.widget().layout(tree, text, c.limits);
  for (const auto& [path, want] : c.expected) {
    Layout l(root);
    std::string where = "root";
    for (auto i : path) {
      // Checked before going down, so a tree of another shape ends the test with the path reached
      // so far and no child that does not exist is read.
      ASSERT_LT(i, l.child_count()) << where;
      l = l.child(i);
      where += "/" + std::to_string(i);
    }
    EXPECT_EQ(describe(l.bounds()), want) << c.name << " at " << where;
  }
}

// Stands for an axis without a limit, as a scroller's content may have.
const float kInf = std::numeric_limits<float>::infinity();

INSTANTIATE_TEST_SUITE_P(
    Cases, ToolkitLayoutTable,
    ::testing::Values(
        // A rule table: fixed columns keep their width, the portions share what is left.
        LayoutCase{"rule table",
                   [] {
                     // Five gaps of 12 and the fixed 48, 140 and 80 take 328 of the 1000. The
                     // remaining 672 are shared in 7 portions of 96, which gives 192, 288 and 192.
                     return Row(elements(Probe::fixed(48, 20), Probe::fixed(140, 20),
                                         fill_portion(2), fill_portion(3), fill_portion(2),
                                         Probe::fixed(80, 20)))
                         .spacing(12)
                         .width(Length::fill());
                   },
                   window(1000, 600),
                   {{{}, "0,0 1000x20"},
                    {{0}, "0,0 48x20"},
                    {{1}, "60,0 140x20"},
                    {{2}, "212,0 192x20"},
                    {{3}, "416,0 288x20"},
                    {{4}, "716,0 192x20"},
                    {{5}, "920,0 80x20"}}},
        LayoutCase{"fixed row centres a taller-than-half child",
                   [] {
                     // The 1.8 left over in height is split evenly, so the child starts at 0.9 and
                     // not at a rounded pixel.
                     return Row(elements(Probe::fixed(50, 32.2f)))
                         .height(Length::fixed(34))
                         .align_items(Alignment::Center);
                   },
                   window(500, 500),
                   {{{}, "0,0 50x34"}, {{0}, "0,0.9 50x32.2"}}},
        LayoutCase{"Shrink inside Fill under compression takes its intrinsic width",
                   [] {
                     // The limits ask for compressed width, so the Fill container closes around
                     // its child at 30 and does not spread over the 500.
                     return Container(Probe({Length::shrink(), Length::fixed(10)}, {30, 10}))
                         .width(Length::fill());
                   },
                   Limits{{0, 0}, {500, 500}, true, false},
                   {{{}, "0,0 30x10"}, {{0}, "0,0 30x10"}}},
        LayoutCase{"Fill inside a shrinking column spans the widest sibling",
                   [] {
                     // The column has no width of its own, so the widest child sets it at 80. The
                     // Fill container then spans those 80, neither its own 30 nor the 500 on
                     // offer.
                     return Column(
                         elements(Container(Probe({Length::shrink(), Length::fixed(10)}, {30, 10}))
                                      .width(Length::fill()),
                                  Probe::fixed(80, 10)));
                   },
                   window(500, 500),
                   {{{}, "0,0 80x20"}, {{0}, "0,0 80x10"}, {{1}, "0,10 80x10"}}},
        LayoutCase{"stack is sized by its first child",
                   [] {
                     // Only the first child counts for the size. The Fill layer gets 100x40 from
                     // it, and the 300x300 one is cut down to the same.
                     return Stack(elements(Probe::fixed(100, 40),
                                           Probe({Length::fill(), Length::fill()}),
                                           Probe::fixed(300, 300)));
                   },
                   window(500, 500),
                   {{{}, "0,0 100x40"}, {{1}, "0,0 100x40"}, {{2}, "0,0 100x40"}}},
        LayoutCase{"container padding and centring",
                   [] {
                     // Padding leaves 90x40 starting at 5,5. Centring the child in that puts it at
                     // 5 + 70/2 = 40 and 5 + 30/2 = 20.
                     return Container(Probe::fixed(20, 10))
                         .width(Length::fixed(100))
                         .height(Length::fixed(50))
                         .padding(Padding::all(5))
                         .center();
                   },
                   window(500, 500),
                   {{{}, "0,0 100x50"}, {{0}, "40,20 20x10"}}},
        LayoutCase{"container max width caps a fill",
                   [] {
                     // The sides of the padding run top, right, bottom, left: the child starts at
                     // 4,1 and is 300 - 2 - 4 = 294 wide, and the height is 1 + 10 + 3 = 14.
                     return Container(Probe({Length::fill(), Length::fixed(10)}))
                         .width(Length::fill())
                         .max_width(300)
                         .padding(Padding{1, 2, 3, 4});
                   },
                   window(1000, 500),
                   {{{}, "0,0 300x14"}, {{0}, "4,1 294x10"}}},
        LayoutCase{"column spacing, padding and end alignment",
                   [] {
                     // The column is as wide as its widest child plus padding, 34, so the narrow
                     // child ends at 32 and starts at 22. The second one starts at 2 + 10 + 4 =
                     // 16.
                     return Column(elements(Probe::fixed(10, 10), Probe::fixed(30, 5)))
                         .spacing(4)
                         .padding(Padding::all(2))
                         .align_items(Alignment::End);
                   },
                   window(500, 500),
                   {{{}, "0,0 34x23"}, {{0}, "22,2 10x10"}, {{1}, "2,16 30x5"}}},
        LayoutCase{"fill children of a row under an unbounded width take their own size",
                   [] {
                     // There is no remainder to share when the width is infinite, so the Fill
                     // child falls back on its own 7 and no infinite size gets into the nodes.
                     return Row(elements(Probe::fixed(10, 10),
                                         Probe({Length::fill(), Length::fixed(10)}, {7, 10})));
                   },
                   Limits{{0, 0}, {kInf, kInf}},
                   {{{0}, "0,0 10x10"}, {{1}, "10,0 7x10"}}},
        LayoutCase{"fixed child wider than the row is clamped to it",
                   [] { return Row(elements(Probe::fixed(900, 10))).width(Length::fixed(100)); },
                   window(500, 500),
                   {{{}, "0,0 100x10"}, {{0}, "0,0 100x10"}}},
        LayoutCase{
            "space and rules",
            [] {
              // The vertical rule names no height but gets the 30 of its sibling, while the
              // horizontal one takes the column's 200. The row starts at 7 + 1 = 8.
              return Column(elements(
                                Space::with_height(Length::fixed(7)), Rule::horizontal(1, Color{}),
                                Row(elements(Rule::vertical(2, Color{}), Probe::fixed(10, 30)))))
                  .width(Length::fixed(200));
            },
            window(500, 500),
            {{{0}, "0,0 0x7"}, {{1}, "0,7 200x1"}, {{2, 0}, "0,8 2x30"}, {{2, 1}, "2,8 10x30"}}},
        LayoutCase{"wrapping row starts a new line when the next child does not fit",
                   [] {
                     // Two children and a gap take 85 of the 100, and a third would need 130. It
                     // goes to a new line at 15, below the taller child's 12 and the line spacing
                     // of 3.
                     return WrappingRow(elements(Probe::fixed(40, 10), Probe::fixed(40, 12),
                                                 Probe::fixed(40, 10)))
                         .spacing(5)
                         .line_spacing(3);
                   },
                   window(100, 500),
                   {{{}, "0,0 85x25"}, {{1}, "45,0 40x12"}, {{2}, "0,15 40x10"}}}));

TEST(ToolkitLayout, ResponsiveBuildsFromTheOfferedSize) {
  std::vector<Size> offered;
  Laid laid = lay_out(Responsive([&offered](Size s) -> Element {
                        offered.push_back(s);
                        return s.width > 300 ? Probe::fixed(200, 10) : Probe::fixed(50, 10);
                      }),
                      window(400, 100));
  // One layout must call the builder exactly once, with the largest size the limits allow.
  ASSERT_EQ(offered.size(), 1u);
  EXPECT_EQ(offered[0], (Size{400, 100}));
  EXPECT_EQ(describe(laid.at({0})), "0,0 200x10");
  // The widget itself fills the offer, although the child it built is only 200x10.
  EXPECT_EQ(describe(laid.at({})), "0,0 400x100");
}

TEST(ToolkitLayout, AStableResponsiveBuildsOncePerOfferedSize) {
  struct Case {
    bool stable;
    std::vector<Size> layouts;
    // Without `stable` every layout builds, the same size or not. With it only a new size does:
    // 400, 300, 300 gives two builds, as the last one repeats the size before it.
    int builds;
  };
  const Case cases[] = {
      {false, {{400, 100}, {400, 100}}, 2},
      {true, {{400, 100}, {400, 100}}, 1},
      {true, {{400, 100}, {300, 100}, {300, 100}}, 2},
  };
  for (const Case& c : cases) {
    int builds = 0;
    Element view = Responsive([&builds](Size) -> Element {
                     ++builds;
                     return Probe::fixed(50, 10);
                   }).stable(c.stable);
    // The same element and tree serve all the layouts of a case, as nothing built earlier could be
    // found again in fresh ones.
    Tree tree(view);
    testing::FixedTextMeasurer text;
    for (Size size : c.layouts)
      view.widget().layout(tree, text, Limits{{0, 0}, size});
    EXPECT_EQ(builds, c.builds) << c.stable << " " << c.layouts.size();
  }
}

TEST(ToolkitLayout, LimitsResolveFillRulesByCompression) {
  Limits l{{10, 10}, {200, 100}};
  // Uncompressed, Fill takes the maximum of 200 whatever the content needs, and the shrinking
  // height of 500 is cut to 100.
  EXPECT_EQ(l.resolve(Length::fill(), Length::shrink(), {50, 500}), (Size{200, 100}));
  l.compress_width = true;
  // Compressed, Fill behaves like Shrink and takes the 50 of the content. The fixed height of 5 is
  // raised to the minimum of 10, so even fixed lengths obey the limits.
  EXPECT_EQ(l.resolve(Length::fill(), Length::fixed(5), {50, 500}), (Size{50, 10}));
  // Portions follow the same rule as a plain Fill: the content's 2 is used and then raised to the
  // minimum of 10.
  EXPECT_EQ(l.resolve(Length::fill_portion(3), Length::shrink(), {2, 2}), (Size{10, 10}));
  // A fixed width ends the compression for what lies inside, so a Fill child within it can spread
  // over the 150 again.
  EXPECT_EQ(l.width(Length::fixed(150)).compress_width, false);
  // Taking 250 from 200 stops at zero, so a padding larger than the space never yields a negative
  // size.
  EXPECT_EQ(l.shrink({250, 5}).max, (Size{0, 95}));
}

TEST(ToolkitLayout, SnapInsideMovesAnOverlayBackIntoTheWindow) {
  struct C {
    Rectangle wanted;
    Point expected;
  };
  // The first would end at 230 and moves left to 200 - 60 = 140. The second is corrected on both
  // axes. The third is wider than the window, where 200 - 260 would be negative; zero wins, so its
  // left edge stays visible. The last one fits and is not touched.
  for (const C& c : {C{{170, 10, 60, 20}, {140, 10}}, C{{-5, 190, 60, 20}, {0, 180}},
                     C{{10, 10, 260, 20}, {0, 10}}, C{{20, 30, 60, 20}, {20, 30}}}) {
    Point p = snap_inside(c.wanted, {200, 200});
    EXPECT_EQ(p, c.expected) << describe(c.wanted);
  }
}

TEST(ToolkitLayout, HitTestIncludesLeftAndTopEdgesOnly) {
  Rectangle r{10, 20, 30, 40};
  EXPECT_TRUE(r.contains({10, 20}));
  EXPECT_TRUE(r.contains({39.99f, 59.99f}));
  // The right and bottom edges, 40 and 60, belong to the next rectangle, so a point on the border
  // of two touching ones hits just one of them.
  EXPECT_FALSE(r.contains({40, 30}));
  EXPECT_FALSE(r.contains({20, 60}));
  EXPECT_FALSE(r.contains({9.99f, 30}));
}

TEST(ToolkitLayout, CopiedNodesShareTheirChildrenUntilOneIsEdited) {
  std::vector<Node> grandchildren;
  grandchildren.emplace_back(Size{1, 1});
  std::vector<Node> kids;
  kids.emplace_back(Size{10, 10});
  kids.emplace_back(Size{20, 20}, NodeList(std::move(grandchildren)));
  const Node original({30, 30}, NodeList(std::move(kids)));
  ASSERT_EQ(original.children.size(), 2u);
  EXPECT_EQ(original.children[0].size().width, 10);
  EXPECT_EQ(original.children.at(1).size().width, 20);
  EXPECT_THROW(static_cast<void>(original.children.at(2)), std::out_of_range);

  Node copy = original;
  // Addresses are compared here because equal sizes would hold for a deep copy as well.
  EXPECT_EQ(&copy.children[0], &original.children[0]);
  // Editing the copy's children gives it its own level; the original keeps its sizes, and the
  // level below stays shared.
  const std::span<Node> edited = copy.children.edit();
  edited[0].bounds.width = 99;
  EXPECT_NE(&copy.children[0], &original.children[0]);
  EXPECT_EQ(copy.children[0].size().width, 99);
  EXPECT_EQ(original.children[0].size().width, 10);
  EXPECT_EQ(&copy.children[1].children[0], &original.children[1].children[0]);
  // A list nobody else holds is edited in place.
  EXPECT_EQ(copy.children.edit().data(), edited.data());

  Node moved = std::move(copy);
  EXPECT_EQ(moved.children.size(), 2u);
  EXPECT_TRUE(copy.children.empty());  // NOLINT(bugprone-use-after-move): moving empties it
  EXPECT_EQ(copy.children.begin(), copy.children.end());
}


// A layer that may come over the bottom of the space (`coverable`) makes a vertical scroller lay
// its content beside its bar already when the content would overflow once that room is gone, so
// the layer's coming never narrows the content. A column hands the room to its children; a box
// of fixed height that ends above the covered part has none of it.
TEST(ToolkitLayout, AScrollerThatAComingLayerWouldOverflowLiesBesideItsBarAlready) {
  // The content is as tall as asked and fills the width, so its width alone tells whether it lies
  // under the bar at 200 or beside it at 188.
  auto scroller = [](float content_height, Length height) {
    return Element(Scrollable(Column(elements(Probe({Length::fill(), Length::fixed(content_height)},
                                                    {0, content_height})))
                                  .width(Length::fill()))
                       .scrollbar(10, 8, 2)
                       .width(Length::fill())
                       .height(height));
  };
  struct Case {
    const char* name;
    std::function<Element()> build;
    // How much of the bottom of the 100 high window a layer may take later on. Nothing covers it
    // during the layout itself.
    float coverable;
    std::vector<std::size_t> content;  // path to the scroller's content
    float content_width;
  };
  // With 30 coverable, 70 of the 100 stay certain: content of 60 fits in that, and 80 does not
  // although it fits now. The box of 50 ends above the 70 and loses nothing, while the one of 90
  // loses 20, too much for its 75.
  const std::vector<Case> cases = {
      {"fits even when covered", [&] { return scroller(60, Length::fill()); }, 30, {0}, 200},
      {"fits only while uncovered", [&] { return scroller(80, Length::fill()); }, 30, {0}, 188},
      {"nothing may cover it", [&] { return scroller(80, Length::fill()); }, 0, {0}, 200},
      {"under a header, would overflow",
       [&] {
         // The header leaves the scroller 80, of which the lower 30 may be covered. Content of 60
         // does not fit in the remaining 50, so the column has to pass the coverable room on to
         // its child.
         return Element(Column(elements(Probe::fixed(200, 20), scroller(60, Length::fill())))
                            .width(Length::fill())
                            .height(Length::fill()));
       },
       30, {1, 0}, 188},
      {"under a header, fits when covered",
       [&] {
         // Same split, but content of 40 fits in the 50 that stay uncovered, so it keeps the full
         // width.
         return Element(Column(elements(Probe::fixed(200, 20), scroller(40, Length::fill())))
                            .width(Length::fill())
                            .height(Length::fill()));
       },
       30, {1, 0}, 200},
      {"a fixed height ending above the covered part",
       [&] { return scroller(45, Length::fixed(50)); }, 30, {0}, 200},
      {"a fixed height reaching into it", [&] { return scroller(75, Length::fixed(90)); }, 30,
       {0}, 188},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Limits limits = window(200, 100);
    limits.coverable = c.coverable;
    const Laid laid = lay_out(c.build(), limits);
    Layout l(laid.root);
    for (std::size_t i : c.content) l = l.child(i);
    EXPECT_EQ(l.bounds().width, c.content_width);
  }
}

// A child of fixed width keeps it in a row too narrow for all: the shrinking text beside it wraps
// in what the fixed children leave, wherever they stand in the row.
TEST(ToolkitLayout, AFixedChildKeepsItsWidthBesideAWrappingText) {
  // 39 characters of 7 px: 273 px on one line.
  const std::string words = "aaaa bbbb cccc dddd eeee ffff gggg hhhh";
  struct Case {
    const char* name;
    // The text takes the one place not named here: {0, 2} makes a row of three with the text in
    // the middle.
    std::vector<int> fixed_at;  // where the 18 px children stand among the row's children
    float width;
  };
  const std::vector<Case> cases = {
      {"after the text", {1}, 120},
      {"before the text", {0}, 120},
      {"on both sides", {0, 2}, 120},
      {"with room to spare", {1}, 400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Row row;
    const std::size_t count = c.fixed_at.size() + 1;
    std::size_t text_at = 0;
    for (std::size_t i = 0; i < count; ++i) {
      // The row has one child more than there are fixed ones, so exactly one index is not found
      // and becomes the text's. The entries must be distinct and below that count.
      if (std::find(c.fixed_at.begin(), c.fixed_at.end(), static_cast<int>(i)) != c.fixed_at.end())
        row.add(Probe::fixed(18, 18));
      else
        row.add(Text(words)), text_at = i;
    }
    const Laid laid = lay_out(std::move(row).spacing(8), window(c.width, 400));
    // Gaps and fixed children are what the text cannot have. One fixed child in 120 leaves it 120
    // - 8 - 18 = 94, two leave 68, and in a row of 400 it has 374.
    const float gaps = 8.0f * static_cast<float>(count - 1);
    const float fixed = 18.0f * static_cast<float>(c.fixed_at.size());
    for (int i : c.fixed_at) {
      const Rectangle box = laid.at({static_cast<std::size_t>(i)});
      EXPECT_EQ(box.width, 18) << i;
      EXPECT_EQ(box.height, 18) << i;
      EXPECT_LE(box.right(), c.width) << i;
    }
    const Rectangle text = laid.at({text_at});
    EXPECT_LE(text.width, c.width - gaps - fixed);
    // Wrapped onto more lines exactly where one line does not fit beside them.
    EXPECT_EQ(text.height > 20, c.width - gaps - fixed < 273);
  }
}

// A scroller that keeps its bar's room lays its content beside the bar whether the content
// overflows or not, so content that grows past the view or shrinks back keeps its width.
TEST(ToolkitLayout, AScrollerThatKeepsItsBarRoomNeverChangesItsContentsWidth) {
  struct Case {
    const char* name;
    ScrollDirection direction;
    bool keep;
    // Runs in parallel with the widths below, so both need the same length. The view is 100 high:
    // content of 100 just fits and 101 just overflows, and with the room kept both must come out
    // equally wide.
    std::vector<float> heights;  // the content's, one layout after another
    std::vector<float> widths;   // the content's width at each
  };
  const std::vector<Case> cases = {
      {"kept, growing past the view and back", ScrollDirection::Vertical, true,
       {60, 150, 60, 100, 101}, {188, 188, 188, 188, 188}},
      {"not kept", ScrollDirection::Vertical, false, {60, 150, 60}, {200, 188, 200}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto build = [&c](float height) {
      return Element(Scrollable(Column(elements(Probe({Length::fill(), Length::fixed(height)},
                                                      {0, height})))
                                    .width(Length::fill()))
                         .direction(c.direction)
                         .keep_bar_room(c.keep)
                         .scrollbar(10, 8, 2)
                         .width(Length::fill())
                         .height(Length::fill()));
    };
    // Serves only to start the tree. The loop builds its own view for each height, the first one
    // included.
    Element first = build(c.heights[0]);
    Tree tree(first);
    testing::FixedTextMeasurer text;
    for (std::size_t i = 0; i < c.heights.size(); ++i) {
      SCOPED_TRACE(c.heights[i]);
      Element view = build(c.heights[i]);
      // The new view is matched to the old tree before its layout, so each layout starts from what
      // the scroller remembers of the one before. Fresh trees would not show a width that changes
      // as content grows and shrinks.
      tree.diff(view);
      const Node root = view.widget().layout(tree, text, window(200, 100));
      EXPECT_EQ(Layout(root).child(0).bounds().width, c.widths[i]);
    }
  }
}

}  // namespace
}  // namespace quellmark::toolkit
