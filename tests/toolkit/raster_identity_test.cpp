// The renderer's fast paths (runs, reused blends, strokes looked at only near their segments)
// draw byte for byte what the plain per-pixel renderer draws, over a table of drawings and a
// seeded sweep of random ones.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "toolkit/raster.h"
#include "toolkit/raster_reference.h"

namespace quellmark::toolkit {
namespace {

using testing::ReferenceRaster;

// Canvas size in pixels, the same at each scale, so at scale 2 whatever a drawing puts right of x
// = 36 falls off the canvas.
constexpr int kWidth = 72;
constexpr int kHeight = 56;

// What a drawing is given: the renderer under test or the reference, and its clear.
struct Target {
  Renderer& renderer;
  // Drawings hold only a `Renderer&`, so `draw_with` binds this to the `clear` of the concrete
  // raster it made.
  std::function<void(const Rectangle&, Color)> clear;
};

// A start that is flat on the left (so reused blends are taken) and varied on the right.
std::vector<std::uint8_t> backdrop() {
  std::vector<std::uint8_t> bgra(static_cast<std::size_t>(kWidth) * kHeight * 4);
  // The seed is fixed because each call must return the same bytes: `draw_with` starts both
  // renderers from its own copy, and `expect_same` compares against another.
  std::uint32_t seed = 12345;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      std::uint8_t* p = &bgra[(static_cast<std::size_t>(y) * kWidth + x) * 4];
      // The flat half comes in bands of eight rows: rows 0 to 7 are flat up to column 35, rows 8
      // to 15 are varied all across, and so on down.
      if (x < kWidth / 2 && (y / 8) % 2 == 0) {
        p[0] = 40, p[1] = 44, p[2] = 52, p[3] = 255;
        continue;
      }
      for (int ch = 0; ch < 4; ++ch) {
        // Unsigned arithmetic wraps by definition, and the top byte is taken because the low bits
        // of such a generator repeat quickly. Alpha is varied too, so the start is not opaque
        // everywhere.
        seed = seed * 1664525u + 1013904223u;
        p[ch] = static_cast<std::uint8_t>(seed >> 24);
      }
    }
  }
  return bgra;
}

// Every level from 0 to 255 in turn, a row shifted per line, so all of them meet varied pixels.
bool every_level(const TextRun& run, float scale, CoverageMask& mask) {
  // Stands in for real glyphs and ignores the text itself. The mask is made larger than the scaled
  // bounds: a 30 by 12 run at scale 1.25 gets 40 by 17.
  mask.left = -1;
  mask.top = -2;
  mask.width = static_cast<int>(run.bounds.width * scale) + 3;
  mask.height = static_cast<int>(run.bounds.height * scale) + 2;
  mask.alpha.resize(static_cast<std::size_t>(mask.width) * mask.height);
  // Each byte is written, so a reused mask keeps nothing old. As 37 is odd, no level repeats
  // within 256 pixels of a row: x = 7 in row 0 gives 259 % 256 = 3, and row 1 starts at 11.
  for (int y = 0; y < mask.height; ++y) {
    for (int x = 0; x < mask.width; ++x)
      mask.alpha[static_cast<std::size_t>(y) * mask.width + x] =
          static_cast<std::uint8_t>((x * 37 + y * 11) % 256);
  }
  return true;
}

struct Drawn {
  std::vector<std::uint8_t> bgra;
  bool failed;
};

// Both raster classes must offer the same constructor, `clear` and `failed` for this one body to
// drive them alike.
template <class Raster>
Drawn draw_with(float scale, PixelRect area, const std::function<void(Target&)>& draw) {
  Drawn out{backdrop(), false};
  // The raster is handed a bare pointer into `out.bgra`, so the vector must not be resized while
  // `r` is in use. The last view argument is the row length in bytes.
  Raster r(PixelView{out.bgra.data(), kWidth, kHeight, kWidth * 4}, scale, area, every_level);
  Target t{r, [&r](const Rectangle& b, Color c) { r.clear(b, c); }};
  draw(t);
  out.failed = r.failed();
  return out;
}

// Where the two differ: the count of bytes and the first pixel, or empty when they agree.
std::string difference(const Drawn& got, const Drawn& want) {
  int count = 0, first = -1;
  // One index serves both buffers because each began as a `backdrop()` and so has the same length.
  for (std::size_t i = 0; i < got.bgra.size(); ++i) {
    if (got.bgra[i] == want.bgra[i]) continue;
    if (first < 0) first = static_cast<int>(i);
    ++count;
  }
  if (count == 0) return {};
  // Four bytes to a pixel, rows end to end: byte 1234 is pixel 308, reported as 20,4 channel 2.
  const int pixel = first / 4;
  return std::to_string(count) + " bytes differ, first at " + std::to_string(pixel % kWidth) +
         "," + std::to_string(pixel / kWidth) + " channel " + std::to_string(first % 4) + ": " +
         std::to_string(got.bgra[first]) + " instead of " + std::to_string(want.bgra[first]);
}

// Runs `draw` twice, once per renderer, so a drawing must do the same thing each time and must not
// use up or change what it captured.
void expect_same(float scale, PixelRect area, const std::function<void(Target&)>& draw,
                 const std::string& name) {
  const Drawn got = draw_with<RasterRenderer>(scale, area, draw);
  const Drawn want = draw_with<ReferenceRaster>(scale, area, draw);
  // Comparing the text with "" rather than testing a bool makes a failure print where the first
  // wrong byte is.
  EXPECT_EQ(difference(got, want), "") << name << " at scale " << scale;
  // The flags need only agree; a drawing that fails in both renderers still passes here.
  EXPECT_EQ(got.failed, want.failed) << name;
  // Something was drawn at all, or the comparison would be empty.
  EXPECT_TRUE(got.bgra != backdrop()) << name << " drew nothing";
}

const Color kOpaque{0.8f, 0.3f, 0.55f, 1};
const Color kTranslucent{0.2f, 0.6f, 0.9f, 0.45f};
// At this alpha a blend moves a byte by at most about 18 levels, so a difference in rounding has
// little to hide behind.
const Color kFaint{1, 1, 1, 0.07f};

// The radius travels inside the border, so a rounded quad without a border still passes `{}` and 0
// before its radius.
Quad quad(Rectangle b, Color background, Color border = {}, float width = 0,
          Radius radius = {}) {
  return Quad{b, background, Border{border, width, radius}};
}

struct Case {
  const char* name;
  std::function<void(Target&)> draw;
};

// Built on the first call and shared by both table tests. Each drawing gets a fresh canvas and
// raster, so the order of the entries does not matter.
const std::vector<Case>& cases() {
  static const std::vector<Case> table = {
      {"opaque square fill", [](Target& t) { t.renderer.fill_quad(quad({4, 4, 30, 20}, kOpaque)); }},
      {"translucent fill at fractions",
       [](Target& t) { t.renderer.fill_quad(quad({3.3f, 2.7f, 41.6f, 30.45f}, kTranslucent)); }},
      {"faint fill over everything",
       [](Target& t) { t.renderer.fill_quad(quad({0, 0, 80, 60}, kFaint)); }},
      {"small radius",
       [](Target& t) {
         t.renderer.fill_quad(quad({5.5f, 6.25f, 30, 22}, kOpaque, {}, 0, Radius::all(2.5f)));
         t.renderer.fill_quad(quad({36.2f, 6, 30, 22}, kTranslucent, {}, 0, Radius::all(3)));
       }},
      {"radius past half the box",
       [](Target& t) {
         // Radius 40 is beyond half of both sides; in the next quad 12 is more than half the
         // width, 9, but less than half the height, 15.
         t.renderer.fill_quad(quad({4, 4, 24, 14}, kOpaque, {}, 0, Radius::all(40)));
         t.renderer.fill_quad(quad({30.6f, 20.1f, 18, 30}, kTranslucent, {}, 0, Radius::all(12)));
       }},
      {"corners each their own",
       [](Target& t) {
         t.renderer.fill_quad(quad({6.4f, 5.2f, 50, 34}, kTranslucent, kOpaque, 1.5f,
                                   Radius{0, 4, 11, 7.5f}));
       }},
      {"opaque border with a hole",
       [](Target& t) {
         t.renderer.fill_quad(quad({4, 4, 50, 36}, {}, kOpaque, 1, Radius::all(6)));
       }},
      {"translucent border over a translucent fill",
       [](Target& t) {
         t.renderer.fill_quad(
             quad({2.5f, 3.75f, 60.3f, 40.1f}, kTranslucent, kFaint, 2.25f, Radius::all(8)));
       }},
      {"square border, fractional width",
       [](Target& t) { t.renderer.fill_quad(quad({7.1f, 3.9f, 33, 25}, kOpaque, kTranslucent, 0.6f)); }},
      {"border thicker than half",
       [](Target& t) {
         // Two borders of 5 need 10, more than the height of 8 but less than the width of 12, so
         // they meet in one direction only.
         t.renderer.fill_quad(quad({10, 10, 12, 8}, kTranslucent, kOpaque, 5, Radius::all(3)));
       }},
      {"clipped, translated and in layers",
       [](Target& t) {
         t.renderer.push_translation({3.3f, -2.1f});
         t.renderer.push_clip({5.2f, 4.6f, 40, 30});
         t.renderer.push_opacity(0.6f);
         t.renderer.fill_quad(quad({0, 0, 50, 40}, kOpaque, kOpaque, 1, Radius::all(5)));
         t.renderer.push_opacity(0.5f);
         // Drawn under both opacities, while the quad before it is under 0.6 alone.
         t.renderer.fill_quad(quad({10, 10, 20, 20}, kTranslucent, {}, 0, Radius::all(4)));
         t.renderer.pop_opacity();
         t.renderer.pop_opacity();
         t.renderer.pop_clip();
         t.renderer.pop_translation();
       }},
      {"partly off the canvas",
       [](Target& t) {
         // Between them the two quads cross all four edges of the canvas.
         t.renderer.fill_quad(quad({-10.5f, -6.3f, 40, 30}, kTranslucent, kOpaque, 2, Radius::all(9)));
         t.renderer.fill_quad(quad({50, 40, 60, 60}, kOpaque, kTranslucent, 1, Radius::all(6)));
       }},
      {"clears",
       [](Target& t) {
         t.clear({2.2f, 3.4f, 30, 20}, kOpaque);
         t.clear({20, 10, 40, 40}, kTranslucent);
         t.renderer.push_translation({4, 4});
         t.renderer.push_clip({0, 0, 20, 10});
         // Far larger than the clip pushed just before, so a clip handled differently by one
         // renderer shows up.
         t.clear({-5, -5, 100, 100}, Color{0.1f, 0.2f, 0.3f, 1});
         t.renderer.pop_clip();
         t.renderer.pop_translation();
       }},
      {"lines flat, steep and slanted",
       [](Target& t) {
         t.renderer.draw_line({2, 10}, {60, 10}, kOpaque, 1);
         t.renderer.draw_line({5.5f, 2}, {5.5f, 50}, kTranslucent, 2);
         t.renderer.draw_line({10, 45}, {62, 5.3f}, kOpaque, 3);
         t.renderer.draw_line({12, 3}, {14.5f, 52}, kTranslucent, 1.5f);
         // Climbs only 1.2 over a length of 63, so the edge coverage changes very slowly along the
         // line.
         t.renderer.draw_line({3, 30}, {66, 31.2f}, kTranslucent, 1);
       }},
      {"zero-length segments",
       [](Target& t) {
         t.renderer.draw_line({20.3f, 20.7f}, {20.3f, 20.7f}, kOpaque, 3);
         // Of the four segments the first and third have no length, which leaves them no direction
         // to compute from.
         const Point points[] = {{5, 5}, {5, 5}, {30, 12}, {30, 12}, {31, 40}};
         t.renderer.draw_polyline(points, kTranslucent, 2);
       }},
      {"a chart's polyline",
       [](Target& t) {
         std::vector<Point> points;
         // A zigzag with y between 7 and 43: i = 0 gives 25 - 18 = 7, and i = 1 gives 25 + 3 = 28.
         for (int i = 0; i < 60; ++i)
           points.push_back({i * 1.1f, 25 + 18 * ((i * 7) % 13 - 6) / 6.0f});
         t.renderer.push_clip({1, 1, 64, 50});
         t.renderer.draw_polyline(points, kTranslucent, 1.8f);
         t.renderer.draw_polyline(points, kOpaque, 1);
         t.renderer.pop_clip();
       }},
      {"a polyline crossing itself",
       [](Target& t) {
         // With a translucent stroke, a pixel blended once per segment would differ at the
         // crossings from one blended once for the whole line.
         const Point points[] = {{4, 4}, {60, 40}, {60, 6}, {4, 44}, {30, 2.5f}, {31, 50}};
         t.renderer.draw_polyline(points, kTranslucent, 3);
       }},
      {"a polyline past the canvas",
       [](Target& t) {
         // Only (30, 30) lies on the canvas, so segments have to be cut rather than dropped for
         // having an end outside.
         const Point points[] = {{-20, 10}, {40, -8}, {90, 30}, {30, 30}, {20, 70}};
         t.renderer.draw_polyline(points, kOpaque, 2.5f);
       }},
      {"text, cut and wrapped",
       [](Target& t) {
         TextRun cut{"a", {}, kOpaque, {3.4f, 4.6f, 30, 12}};
         cut.wrap = TextWrap::None;
         t.renderer.draw_text(cut);
         t.renderer.draw_text(TextRun{"b", {}, kTranslucent, {20.2f, 20.5f, 40, 20}});
         t.renderer.push_opacity(0.7f);
         t.renderer.draw_text(TextRun{"c", {}, kOpaque, {50, 40, 30, 20}});
         t.renderer.pop_opacity();
       }},
      {"images",
       [](Target& t) {
         Image image;
         image.width = 3;
         image.height = 2;
         // The pixel bytes must number width * height * 4, here 24.
         image.pixels = std::make_shared<const std::vector<std::uint8_t>>(std::vector<std::uint8_t>{
             255, 0, 0, 255, 0, 128, 0, 128, 10, 20, 30, 40,  //
             0, 0, 0, 0, 90, 90, 90, 255, 200, 100, 50, 200});
         t.renderer.draw_image(image, {4.3f, 5.1f, 20, 13});
         t.renderer.push_opacity(0.5f);
         t.renderer.draw_image(image, {30, 20, 3, 2});
         t.renderer.pop_opacity();
       }},
  };
  return table;
}

TEST(RasterIdentity, DrawsWhatThePlainRendererDraws) {
  // 1.25 puts whole coordinates between pixels: a width of 30 becomes 37.5.
  for (float scale : {1.0f, 1.25f, 2.0f}) {
    for (const Case& k : cases()) expect_same(scale, {0, 0, kWidth, kHeight}, k.draw, k.name);
  }
}

TEST(RasterIdentity, KeepsToItsArea) {
  // The whole canvas is still compared, so a write outside the area by one renderer alone is
  // caught. A new case must change something within this area at scale 1.25, or the "drew nothing"
  // check fails.
  for (const Case& k : cases()) expect_same(1.25f, {9, 7, 47, 38}, k.draw, k.name);
}

// Random quads, borders and polylines from a fixed seed.
TEST(RasterIdentity, DrawsRandomShapesAsThePlainRendererDoes) {
  // The standard fixes this generator's output, so a round number in a failure names the same
  // shapes on every run.
  std::mt19937 random(20261229);
  auto number = [&random](float lo, float hi) {
    return lo + (hi - lo) * static_cast<float>(random() % 100000) / 100000.0f;
  };
  auto colour = [&](bool opaque) {
    // Braced arguments are evaluated left to right, which keeps the order of the draws fixed. An
    // opaque colour takes three numbers, a translucent one four.
    return Color{number(0, 1), number(0, 1), number(0, 1), opaque ? 1 : number(0.05f, 0.95f)};
  };
  for (int round = 0; round < 150; ++round) {
    const float scale = round % 3 == 0 ? 1.0f : round % 3 == 1 ? 1.25f : 1.5f;
    const bool opaque = round % 2 == 0;
    const Rectangle b{number(-6, 40), number(-6, 30), number(0.5f, 50), number(0.5f, 40)};
    const Radius radius{number(0, 12), number(0, 3), number(0, 20), round % 4 == 0 ? 0 : number(0, 8)};
    // Round 5 has a transparent background and a border of width 0, so there it is the polyline
    // that leaves a mark on the canvas.
    const Quad q{b, round % 5 == 0 ? Color::transparent() : colour(opaque),
                 Border{colour(!opaque), round % 3 == 2 ? 0 : number(0.3f, 4), radius}};
    std::vector<Point> points;
    // From 2 to 13 points, so there is at least one segment.
    const int count = 2 + static_cast<int>(random() % 12);
    for (int i = 0; i < count; ++i) points.push_back({number(-4, 70), number(-4, 55)});
    const float width = number(0.6f, 3.2f);
    const Color stroke = colour(opaque);
    // All random values are taken before this point. Drawing them inside the lambda would give the
    // two renderers different shapes, as it runs once for each.
    expect_same(scale, {0, 0, kWidth, kHeight}, [&](Target& t) {
      t.renderer.fill_quad(q);
      t.renderer.draw_polyline(points, stroke, width);
    }, "round " + std::to_string(round));
  }
}

}  // namespace
}  // namespace quellmark::toolkit
