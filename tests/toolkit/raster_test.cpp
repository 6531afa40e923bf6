// Drawing into pixels on the CPU: coverage at shape edges, borders, strokes, text masks, clips,
// translations and opacity, and that nothing outside the area given is touched.

#include "toolkit/raster.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace quellmark::toolkit {
namespace {

constexpr int kSide = 16;
const Color kWhite{1, 1, 1, 1};
const Color kRed{1, 0, 0, 1};

struct Canvas {
  std::vector<std::uint8_t> bgra = std::vector<std::uint8_t>(kSide * kSide * 4, 0);
  PixelView view() { return {bgra.data(), kSide, kSide, kSide * 4}; }
  // B, G, R, A of one pixel.
  std::array<int, 4> at(int x, int y) const {
    const std::uint8_t* p = &bgra[(static_cast<std::size_t>(y) * kSide + x) * 4];
    return {p[0], p[1], p[2], p[3]};
  }
  int red(int x, int y) const { return at(x, y)[2]; }
};

RasterRenderer::TextMasker no_text() {
  return [](const TextRun&, float, CoverageMask&) { return false; };
}

TEST(RasterRenderer, ClearsOnlyInsideItsArea) {
  Canvas c;
  RasterRenderer r(c.view(), 1, {2, 2, 6, 6}, no_text());
  r.clear({0, 0, kSide, kSide}, kRed);
  EXPECT_EQ(c.at(2, 2), (std::array<int, 4>{0, 0, 255, 255}));
  EXPECT_EQ(c.at(5, 5), (std::array<int, 4>{0, 0, 255, 255}));
  EXPECT_EQ(c.at(6, 6), (std::array<int, 4>{0, 0, 0, 0}));
  EXPECT_EQ(c.at(1, 3), (std::array<int, 4>{0, 0, 0, 0}));
}

// A rectangle's edge pixels take the share of them it covers.
TEST(RasterRenderer, FillsEdgesByTheirCoverage) {
  struct Case {
    Rectangle bounds;
    int x, y;
    int red;
  };
  const Case cases[] = {
      {{2, 2, 4, 4}, 3, 3, 255},      // inside
      {{2, 2, 4, 4}, 6, 3, 0},        // just past the right edge
      {{2.5f, 2, 4, 4}, 2, 3, 128},   // half of the left column
      {{2, 2, 4, 4.25f}, 3, 6, 64},   // a quarter of the row below
      {{2, 2, 4, 4}, 1, 1, 0},        // outside, by the corner
  };
  for (const Case& k : cases) {
    Canvas c;
    RasterRenderer r(c.view(), 1, {0, 0, kSide, kSide}, no_text());
    r.fill_quad(Quad{k.bounds, kRed, {}});
    EXPECT_NEAR(c.red(k.x, k.y), k.red, 2) << k.bounds.x << "," << k.bounds.width << " at "
                                           << k.x << "," << k.y;
  }
}

TEST(RasterRenderer, RoundsCornersAndDrawsBordersInsideTheBounds) {
  Canvas c;
  RasterRenderer r(c.view(), 1, {0, 0, kSide, kSide}, no_text());
  r.fill_quad(Quad{{0, 0, 12, 12}, kWhite, Border{kRed, 2, Radius::all(5)}});
  EXPECT_EQ(c.at(0, 0), (std::array<int, 4>{0, 0, 0, 0}));  // cut off by the corner
  EXPECT_EQ(c.at(6, 0), (std::array<int, 4>{0, 0, 255, 255}));  // the border
  EXPECT_EQ(c.at(6, 1), (std::array<int, 4>{0, 0, 255, 255}));
  EXPECT_EQ(c.at(6, 2), (std::array<int, 4>{255, 255, 255, 255}));  // the background
  EXPECT_EQ(c.at(6, 6), (std::array<int, 4>{255, 255, 255, 255}));
  EXPECT_EQ(c.at(12, 6), (std::array<int, 4>{0, 0, 0, 0}));
}

// Inside a shape every pixel takes the colour rounded to the nearest byte, opaque or blended over
// what was there, with or without rounded corners and a border around it.
TEST(RasterRenderer, FillsTheInsideWithTheColourRoundedToBytes) {
  struct Case {
    Color background;  // cleared first
    Quad quad;
    int x, y;
    std::array<int, 4> bgra;
  };
  const Color mixed{0.5f, 0.25f, 0.75f, 1};  // 127.5, 63.75 and 191.25 of 255
  const Color half_red{1, 0, 0, 0.5f};
  const Color black{0, 0, 0, 1};
  const Case cases[] = {
      {black, Quad{{2, 2, 10, 10}, mixed, {}}, 5, 5, {191, 64, 128, 255}},
      {black, Quad{{2, 2, 10, 10}, mixed, {}}, 2, 11, {191, 64, 128, 255}},  // a corner pixel
      {black, Quad{{2, 2, 10, 10}, mixed, Border{{}, 0, Radius::all(4)}}, 7, 7,
       {191, 64, 128, 255}},
      {black, Quad{{2, 2, 10, 10}, mixed, Border{kWhite, 1, Radius::all(3)}}, 6, 6,
       {191, 64, 128, 255}},
      {black, Quad{{2, 2, 10, 10}, mixed, Border{kWhite, 1, Radius::all(3)}}, 6, 2,
       {255, 255, 255, 255}},  // the border, opaque over the background
      {kWhite, Quad{{2, 2, 10, 10}, half_red, {}}, 5, 5, {128, 128, 255, 255}},
      {kWhite, Quad{{2, 2, 10, 10}, half_red, Border{{}, 0, Radius::all(4)}}, 7, 7,
       {128, 128, 255, 255}},
      {black, Quad{{2, 2, 10, 10}, half_red, {}}, 12, 5, {0, 0, 0, 255}},  // outside
  };
  for (const Case& k : cases) {
    Canvas c;
    RasterRenderer r(c.view(), 1, {0, 0, kSide, kSide}, no_text());
    r.clear({0, 0, kSide, kSide}, k.background);
    r.fill_quad(k.quad);
    EXPECT_EQ(c.at(k.x, k.y), k.bgra) << "at " << k.x << "," << k.y << " radius "
                                      << k.quad.border.radius.top_left;
  }
  // A corner cut by its radius is left alone however opaque the colour.
  Canvas c;
  RasterRenderer r(c.view(), 1, {0, 0, kSide, kSide}, no_text());
  r.fill_quad(Quad{{2, 2, 10, 10}, mixed, Border{{}, 0, Radius::all(4)}});
  EXPECT_EQ(c.at(2, 2), (std::array<int, 4>{0, 0, 0, 0}));
  EXPECT_GT(c.at(3, 3)[3], 0);
  EXPECT_LT(c.at(3, 3)[3], 255);
}

// Translation, scale, clip and opacity all apply: a half-opaque quad, moved and scaled, is cut
// at the clip.
TEST(RasterRenderer, AppliesTranslationScaleClipAndOpacity) {
  Canvas c;
  RasterRenderer r(c.view(), 2, {0, 0, kSide, kSide}, no_text());
  r.push_translation({1, 1});
  r.push_clip({0, 0, 3, 6});
  r.push_opacity(0.5f);
  r.fill_quad(Quad{{0, 0, 6, 6}, kRed, {}});
  r.pop_opacity();
  r.pop_clip();
  r.pop_translation();
  EXPECT_EQ(c.at(1, 1), (std::array<int, 4>{0, 0, 0, 0}));  // before the translated origin
  EXPECT_EQ(c.at(2, 2), (std::array<int, 4>{0, 0, 128, 128}));
  EXPECT_EQ(c.at(7, 7), (std::array<int, 4>{0, 0, 128, 128}));
  EXPECT_EQ(c.at(8, 7), (std::array<int, 4>{0, 0, 0, 0}));  // the clip ends at 2 * (1 + 3)
  r.fill_quad(Quad{{0, 0, 1, 1}, kRed, {}});                  // all pushes undone
  EXPECT_EQ(c.at(0, 0), (std::array<int, 4>{0, 0, 255, 255}));
}

TEST(RasterRenderer, StrokesLinesWithAntialiasedSides) {
  Canvas c;
  RasterRenderer r(c.view(), 1, {0, 0, kSide, kSide}, no_text());
  // Along a pixel boundary a one-pixel line covers half of each row beside it.
  r.draw_line({2, 8}, {12, 8}, kRed, 1);
  EXPECT_NEAR(c.red(6, 7), 128, 2);
  EXPECT_NEAR(c.red(6, 8), 128, 2);
  EXPECT_EQ(c.red(6, 6), 0);
  EXPECT_EQ(c.red(6, 9), 0);
  // A polyline's joint is drawn once, not blended over itself.
  Canvas d;
  RasterRenderer p(d.view(), 1, {0, 0, kSide, kSide}, no_text());
  const Point points[] = {{2, 2.5f}, {8.5f, 2.5f}, {8.5f, 12}};
  p.draw_polyline(points, Color{1, 0, 0, 0.5f}, 1);
  EXPECT_NEAR(d.red(8, 2), 128, 2);  // twice would be 191
  EXPECT_NEAR(d.red(5, 2), 128, 2);
  EXPECT_NEAR(d.red(8, 8), 128, 2);
  EXPECT_EQ(d.red(7, 8), 0);
}

TEST(RasterRenderer, BlendsTextFromItsMaskAtTheSnappedOrigin) {
  Canvas c;
  TextRun seen;
  RasterRenderer r(c.view(), 1, {0, 0, kSide, kSide},
                   [&seen](const TextRun& run, float, CoverageMask& mask) {
                     seen = run;
                     mask.left = 1;
                     mask.top = -1;
                     mask.width = 2;
                     mask.height = 1;
                     mask.alpha = {255, 51};
                     return true;
                   });
  r.draw_text(TextRun{"7", {}, kRed, {4.4f, 5.6f, 10, 10}});
  EXPECT_EQ(seen.text, "7");
  EXPECT_FALSE(r.failed());
  // The origin snaps to (4, 6); the mask starts one pixel right and one up.
  EXPECT_EQ(c.at(5, 5), (std::array<int, 4>{0, 0, 255, 255}));
  EXPECT_EQ(c.at(6, 5), (std::array<int, 4>{0, 0, 51, 51}));
  EXPECT_EQ(c.at(4, 5), (std::array<int, 4>{0, 0, 0, 0}));
}

TEST(RasterRenderer, FailsWhenATextHasNoMask) {
  Canvas c;
  RasterRenderer r(c.view(), 1, {0, 0, kSide, kSide}, no_text());
  r.draw_text(TextRun{"", {}, kRed, {0, 0, 10, 10}});
  EXPECT_FALSE(r.failed());  // nothing to draw
  r.draw_text(TextRun{"a", {}, kRed, {0, 0, 10, 10}});
  EXPECT_TRUE(r.failed());
}

TEST(RasterRenderer, DrawsImagesOverWhatIsThere) {
  Canvas c;
  RasterRenderer r(c.view(), 1, {0, 0, kSide, kSide}, no_text());
  r.clear({0, 0, kSide, kSide}, kWhite);
  // Two pixels: opaque blue and half-transparent black (premultiplied), drawn at their size.
  Image image;
  image.width = 2;
  image.height = 1;
  image.pixels = std::make_shared<const std::vector<std::uint8_t>>(
      std::vector<std::uint8_t>{255, 0, 0, 255, 0, 0, 0, 128});
  r.draw_image(image, {3, 3, 2, 1});
  EXPECT_EQ(c.at(3, 3), (std::array<int, 4>{255, 0, 0, 255}));
  EXPECT_EQ(c.at(4, 3), (std::array<int, 4>{127, 127, 127, 255}));
  EXPECT_EQ(c.at(5, 3), (std::array<int, 4>{255, 255, 255, 255}));
  // A buffer shorter than it says is drawn as nothing.
  image.height = 4;
  r.draw_image(image, {8, 8, 2, 4});
  EXPECT_EQ(c.at(8, 8), (std::array<int, 4>{255, 255, 255, 255}));
}

}  // namespace
}  // namespace quellmark::toolkit
