/*
 * Feeds small hand-written SVG drawings to the icon parser, rasteriser and cache and checks the
 * results against geometry worked out by hand. The svg helper wraps a fragment in a root element,
 * raster parses and draws it, and ascii or area reduces the coverage bytes to something easy to
 * compare. With the default 12 unit box drawn at 12 pixels, one unit is one pixel, so coordinates
 * in a path can be read directly as pixel edges. Coverage is stored row by row, so pixel (x, y) is
 * at y * size + x.
 */
#include "toolkit/icon.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

namespace quellmark::toolkit {
namespace {

// The body inherits the root's presentation attributes: no fill, and a stroke 2 units wide with
// round caps and joins. The expected numbers in the tests below rest on these defaults unless an
// element overrides them.
std::string svg(const std::string& body, const std::string& view_box = "0 0 12 12") {
  return "<?xml version=\"1.0\"?>\n<!-- test drawing -->\n<svg "
         "xmlns=\"http://www.w3.org/2000/svg\" "
         "viewBox=\"" +
         view_box +
         "\" fill=\"none\" stroke=\"currentColor\" stroke-width=\"2\" "
         "stroke-linecap=\"round\" stroke-linejoin=\"round\">" +
         body + "</svg>";
}

std::vector<std::uint8_t> raster(const std::string& body, std::uint32_t size = 12,
                                 const std::string& view_box = "0 0 12 12") {
  auto drawing = parse_icon(svg(body, view_box));
  // EXPECT and a manual return stand in for ASSERT, which can't be used in a function that returns
  // a value.
  EXPECT_TRUE(drawing.has_value()) << (drawing ? "" : drawing.error().message);
  if (!drawing) return {};
  return rasterize_coverage(*drawing, size);
}

// '#' nearly full, '+' over a quarter, '.' a trace, ' ' empty.
std::string ascii(const std::vector<std::uint8_t>& c, std::uint32_t size) {
  std::string out;
  for (std::uint32_t y = 0; y < size; ++y) {
    for (std::uint32_t x = 0; x < size; ++x) {
      std::uint8_t v = c[y * size + x];
      // The four levels hide small rounding differences, except close to a threshold: 191 prints
      // as '+' and 192 as '#'.
      out += v >= 192 ? '#' : v >= 64 ? '+' : v > 0 ? '.' : ' ';
    }
    out += '\n';
  }
  return out;
}

// Total coverage in units of whole pixels: two pixels at 255 and one at 51 give 2.2. This lets a
// raster be compared with the exact area of a shape without fixing how each edge pixel is rounded.
double area(const std::vector<std::uint8_t>& c) {
  double sum = 0;
  for (auto v : c)
    sum += v / 255.0;
  return sum;
}

TEST(ToolkitIcon, PathCommandsAbsoluteRelativeAndCompactNumbers) {
  // Packs many number forms into one path. From (1, 1), l goes to (3, 1), h1.5.5 to x 4.5 and then
  // 5, V4 to (5, 4), v-1.5e0 up to (5, 2.5) and H1 to (1, 2.5). In "m1-1" the minus sign alone
  // separates the two numbers.
  auto d = parse_icon(svg("<path d=\"M1 1l2 0h1.5.5V4v-1.5e0H1Z m1-1L3 3\"/>"));
  ASSERT_TRUE(d.has_value()) << d.error().message;
  ASSERT_EQ(d->shapes.size(), 1u);
  const auto& o = d->shapes[0].outlines;
  // One path element gives one shape, with an outline per subpath and a closed flag at the same
  // index.
  ASSERT_EQ(o.size(), 2u);
  // 1.5.5 is 1.5 then .5: two horizontal steps.
  std::vector<Point> first{{1, 1}, {3, 1}, {4.5f, 1}, {5, 1}, {5, 4}, {5, 2.5f}, {1, 2.5f}};
  // Closing sets the flag and doesn't repeat the start point, so the outline has seven points and
  // not eight.
  EXPECT_EQ(o[0], first);
  EXPECT_TRUE(d->shapes[0].closed[0]);
  // After Z the current point is the subpath's start; m is relative to it.
  EXPECT_EQ(o[1], (std::vector<Point>{{2, 0}, {3, 3}}));
  EXPECT_FALSE(d->shapes[0].closed[1]);
}

TEST(ToolkitIcon, SmoothCurvesMirrorThePreviousControlPoint) {
  auto d = parse_icon(svg("<path d=\"M0 6C0 0 6 0 6 6s6 6 6 0\"/>"));
  ASSERT_TRUE(d.has_value());
  const auto& o = d->shapes[0].outlines[0];
  // Each curve is flattened into 16 segments and the joint is stored once: 1 + 16 + 16 = 33
  // points, with the joint at index 16.
  ASSERT_EQ(o.size(), 33u);
  EXPECT_EQ(o[16], (Point{6, 6}));
  EXPECT_EQ(o[32], (Point{12, 6}));
  // Mirrored control (6, 12) makes the second half a reflection of the first through (6, 6).
  for (int i = 1; i < 16; ++i) {
    EXPECT_NEAR(o[16 + i].x - 6, 6 - o[16 - i].x, 1e-4);
    EXPECT_NEAR(o[16 + i].y - 6, 6 - o[16 - i].y, 1e-4);
  }
}

TEST(ToolkitIcon, UnsupportedInputIsRefusedWithAReason) {
  // In order: a curve command that isn't supported, a path that doesn't start with a move, an arc
  // flag other than 0 or 1, an unsupported element, an unsupported transform, a tag that is never
  // closed, and a path without data.
  for (const char* bad :
       {"<path d=\"M0 0Q1 1 2 2\"/>", "<path d=\"0 0L1 1\"/>", "<path d=\"M0 0A1 1 0 2 1 3 3\"/>",
        "<polygon points=\"0 0 1 1\"/>",
        "<g transform=\"skewX(3)\"><line x1=\"0\" y1=\"0\" x2=\"1\" y2=\"1\"/></g>",
        "<path d=\"M0 0L1 1\"", "<path/>"}) {
    auto d = parse_icon(svg(bad));
    EXPECT_FALSE(d.has_value()) << bad;
  }
  // A valid path is still refused when there is no svg root around it.
  EXPECT_FALSE(parse_icon("<path d=\"M0 0L1 1\"/>").has_value());
}

TEST(ToolkitIcon, StrokesHaveRoundCapsAndAreAntiAliased) {
  // The line runs from (3, 6) to (9, 6) and reaches 1 unit to either side, so it spans y 5 to 7
  // exactly and rows 4 and 7 stay empty.
  auto c = raster("<path d=\"M3 6h6\"/>");
  // Rows 5 and 6 lie inside the 2 px line; the caps round off beyond the ends.
  EXPECT_EQ(c[5 * 12 + 5], 255);
  EXPECT_EQ(c[6 * 12 + 8], 255);
  EXPECT_EQ(c[4 * 12 + 5], 0);
  EXPECT_EQ(c[7 * 12 + 5], 0);
  // Pixel (2, 5) has its centre 0.71 from the end point: a round cap covers most of it, a butt
  // cap none.
  EXPECT_NEAR(c[5 * 12 + 2], 202, 2);
  EXPECT_EQ(c[5 * 12 + 1], 0);
  // The cap pixels, at about 202, are above the 192 threshold, so the row shows eight '#' although
  // the line itself is six pixels long.
  EXPECT_EQ(ascii(c, 12),
            "            \n"
            "            \n"
            "            \n"
            "            \n"
            "            \n"
            "  ########  \n"
            "  ########  \n"
            "            \n"
            "            \n"
            "            \n"
            "            \n"
            "            \n");
}

// One drawing on a 24 unit box, with its expected picture in the characters of ascii: 18 rows of
// 18, each ending in a newline.
struct Golden {
  const char* name;
  const char* body;
  const char* picture;
};

class ToolkitIconGolden : public ::testing::TestWithParam<Golden> {};

TEST_P(ToolkitIconGolden, MatchesAt18Pixels) {
  const Golden& g = GetParam();
  // 24 units on 18 pixels make a unit 0.75 pixels, so strokes are 1.5 pixels wide and their edges
  // fall inside pixels.
  EXPECT_EQ(ascii(raster(g.body, 18, "0 0 24 24"), 18), g.picture) << g.name;
}

INSTANTIATE_TEST_SUITE_P(Shapes, ToolkitIconGolden,
                         ::testing::Values(Golden{"bar", "<path d=\"M6 12h12\"/>",
                                                  "                  \n"
                                                  "                  \n"
                                                  "                  \n"
                                                  "                  \n"
                                                  "                  \n"
                                                  "                  \n"
                                                  "                  \n"
                                                  "                  \n"
                                                  "   .++++++++++.   \n"
                                                  "   .++++++++++.   \n"
                                                  "                  \n"
                                                  "                  \n"
                                                  "                  \n"
                                                  "                  \n"
                                                  "                  \n"
                                                  "                  \n"
                                                  "                  \n"
                                                  "                  \n"},
                                           Golden{"cross", "<path d=\"M12 6v12M6 12h12\"/>",
                                                  "                  \n"
                                                  "                  \n"
                                                  "                  \n"
                                                  "        ..        \n"
                                                  "        ++        \n"
                                                  "        ++        \n"
                                                  "        ++        \n"
                                                  "        ++        \n"
                                                  "   .++++++++++.   \n"
                                                  "   .++++++++++.   \n"
                                                  "        ++        \n"
                                                  "        ++        \n"
                                                  "        ++        \n"
                                                  "        ++        \n"
                                                  "        ..        \n"
                                                  "                  \n"
                                                  "                  \n"
                                                  "                  \n"},
                                           Golden{"tick", "<path d=\"m6 13 4 4 8-10\"/>",
                                                  "                  \n"
                                                  "                  \n"
                                                  "                  \n"
                                                  "                  \n"
                                                  "             +    \n"
                                                  "            +#.   \n"
                                                  "           +#+    \n"
                                                  "          +#+     \n"
                                                  "         .##      \n"
                                                  "   .#+   ##.      \n"
                                                  "    +#+ +#+       \n"
                                                  "    .+#+#+        \n"
                                                  "     .+#+         \n"
                                                  "      .+          \n"
                                                  "                  \n"
                                                  "                  \n"
                                                  "                  \n"
                                                  "                  \n"},
                                           Golden{"angle", "<path d=\"m10 6 6 6-6 6\"/>",
                                                  "                  \n"
                                                  "                  \n"
                                                  "                  \n"
                                                  "       +          \n"
                                                  "      +#+         \n"
                                                  "       +#+        \n"
                                                  "        +#+       \n"
                                                  "         +#+      \n"
                                                  "          +#+     \n"
                                                  "          +#+     \n"
                                                  "         +#+      \n"
                                                  "        +#+       \n"
                                                  "       +#+        \n"
                                                  "      +#+         \n"
                                                  "       +          \n"
                                                  "                  \n"
                                                  "                  \n"
                                                  "                  \n"}));

TEST(ToolkitIcon, CirclesArcsAndRoundedRectsFill) {
  // A filled disc of radius 4 covers about 16 pi pixels.
  auto disc = raster("<circle cx=\"6\" cy=\"6\" r=\"4\" fill=\"currentColor\" stroke=\"none\"/>");
  EXPECT_NEAR(area(disc), 16 * std::numbers::pi, 0.6);
  EXPECT_EQ(disc[6 * 12 + 6], 255);
  // The centre of this pixel is 4.95 from the middle of the disc, well outside the radius of 4.
  EXPECT_EQ(disc[2 * 12 + 2], 0);

  // A filled dot under a stroked root is stroked too (the palette icon's dots): a disc of radius
  // 0.5 plus half the stroke width of 2 all round.
  auto dot = raster("<circle cx=\"6\" cy=\"6\" r=\"0.5\" fill=\"currentColor\"/>");
  // The expected area is about 7.07. With the fill alone it would be 0.79, so even the wide
  // tolerance shows that the stroke was drawn.
  EXPECT_NEAR(area(dot), 1.5 * 1.5 * std::numbers::pi, 1.0);

  // A rounded square loses (4 - pi) r^2 to its corners.
  auto rect = raster(
      "<rect x=\"2\" y=\"2\" width=\"8\" height=\"8\" rx=\"2\" fill=\"currentColor\" "
      "stroke=\"none\"/>");
  EXPECT_NEAR(area(rect), 64 - (4 - std::numbers::pi) * 4, 0.6);
  // The centre of this pixel, (2.5, 2.5), is 2.12 from the corner arc's centre at (4, 4), just
  // beyond the radius of 2, so less than half is covered. The next check takes a pixel on the
  // straight part of the same edge.
  EXPECT_LT(rect[2 * 12 + 2], 128);
  EXPECT_EQ(rect[2 * 12 + 5], 255);

  // The upper half of a circle through (2, 6) and (10, 6): its top is drawn, its bottom not.
  auto arc = raster("<path d=\"M2 6A4 4 0 0 1 10 6\"/>");
  EXPECT_EQ(arc[2 * 12 + 6], 255);
  EXPECT_EQ(arc[9 * 12 + 6], 0);
  auto other_way = raster("<path d=\"M2 6A4 4 0 0 0 10 6\"/>");
  EXPECT_EQ(other_way[2 * 12 + 6], 0);
  EXPECT_EQ(other_way[9 * 12 + 6], 255);
}

TEST(ToolkitIcon, GroupRotationTurnsItsContent) {
  // The quarter turn about (6, 6) takes (3, 6) to (6, 3) and (9, 6) to (6, 9). The zero-length
  // line after the group checks that the rotation ends with it: if it carried over, the point (0,
  // 0) would move to (12, 0), the opposite corner.
  auto turned = raster(
      "<g transform=\"rotate(90 6 6)\"><line x1=\"3\" y1=\"6\" x2=\"9\" y2=\"6\"/></g>"
      "<line x1=\"0\" y1=\"0\" x2=\"0\" y2=\"0\"/>");
  auto upright = raster(
      "<line x1=\"6\" y1=\"3\" x2=\"6\" y2=\"9\"/><line x1=\"0\" y1=\"0\" x2=\"0\" y2=\"0\"/>");
  // Compared as pictures, since the rotated coordinates may differ from the upright ones by
  // rounding.
  EXPECT_EQ(ascii(turned, 12), ascii(upright, 12));
  EXPECT_EQ(turned[6 * 12 + 5], 255);
  // The line would cover this pixel if it had not been turned.
  EXPECT_EQ(turned[5 * 12 + 8], 0);
}

TEST(ToolkitIcon, CacheTintsOncePerIconSizeAndColour) {
  IconCache cache;
  ASSERT_TRUE(cache.add("bar", svg("<path d=\"M3 6h6\"/>")).has_value());
  // A drawing that doesn't parse is refused when it is added, not later when it is drawn.
  EXPECT_FALSE(cache.add("broken", svg("<path d=\"Q\"/>")).has_value());
  Color red{1, 0, 0, 1}, half_blue{0, 0, 1, 0.5f};
  Image a = cache.get("bar", 12, red);
  Image b = cache.get("bar", 12, red);
  // Compares pointers, so the second request must return the same pixel buffer and not just equal
  // bytes.
  EXPECT_EQ(a.pixels, b.pixels);
  EXPECT_EQ(cache.rasters(), 1u);
  Image c = cache.get("bar", 12, half_blue);
  Image d = cache.get("bar", 24, red);
  // Three rasters for four requests: red at 12, half blue at 12 and red at 24. The repeated
  // request added none.
  EXPECT_EQ(cache.rasters(), 3u);
  ASSERT_EQ(a.width, 12u);
  ASSERT_EQ(d.width, 24u);
  // Premultiplied BGRA: a full red pixel and a half-covered blue one.
  std::size_t full = (5 * 12 + 5) * 4;
  EXPECT_EQ(std::vector<std::uint8_t>(a.pixels->begin() + full, a.pixels->begin() + full + 4),
            (std::vector<std::uint8_t>{0, 0, 255, 255}));
  // The alpha of 0.5 scales both blue and alpha to 127.5, stored as 128; the 128 in the blue byte
  // shows that the colour is premultiplied.
  EXPECT_EQ(std::vector<std::uint8_t>(c.pixels->begin() + full, c.pixels->begin() + full + 4),
            (std::vector<std::uint8_t>{128, 0, 0, 128}));
  // An unknown name gives an image with a null pixel buffer, so a caller has to test pixels before
  // reading through it.
  EXPECT_EQ(cache.get("missing", 12, red).pixels, nullptr);
}

}  // namespace
}  // namespace quellmark::toolkit
