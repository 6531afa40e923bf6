// Strokes drawn by RasterRenderer against the per-pixel reference: every pixel of the polyline's
// box takes the coverage of the segment nearest it and is blended once. The renderer only looks
// at some of those pixels and skips work where it can; whatever it skips must come out byte for
// byte the same.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "toolkit/raster.h"
#include "toolkit/raster_reference.h"

namespace quellmark::toolkit {
namespace {

constexpr int kWidth = 96;
constexpr int kHeight = 72;

struct Stroke {
  std::vector<Point> points;  // two points are drawn with draw_line
  float width = 1;
  Color color;
  float opacity = 1;
  Vector offset;
  std::optional<Rectangle> clip;  // logical, after the offset
};

// Flat bands (where a renderer may reuse a blend) between rows of noise.
std::vector<std::uint8_t> backdrop() {
  std::vector<std::uint8_t> bgra(static_cast<std::size_t>(kWidth) * kHeight * 4);
  std::uint32_t seed = 99;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      std::uint8_t* p = &bgra[(static_cast<std::size_t>(y) * kWidth + x) * 4];
      if ((y / 6) % 2 == 0 && x % 40 < 28) {
        p[0] = 41, p[1] = 43, p[2] = 51, p[3] = 255;
        continue;
      }
      for (int ch = 0; ch < 4; ++ch) {
        seed = seed * 1664525u + 1013904223u;
        p[ch] = static_cast<std::uint8_t>(seed >> 24);
      }
    }
  }
  return bgra;
}

// Draws `s` with `R`, a RasterRenderer or the per-pixel reference the tests keep.
template <class R>
void draw_stroke(std::vector<std::uint8_t>& bgra, float scale, PixelRect area, const Stroke& s) {
  R r(PixelView{bgra.data(), kWidth, kHeight, kWidth * 4}, scale, area,
      [](const TextRun&, float, CoverageMask&) { return false; });
  r.push_translation(s.offset);
  if (s.clip) r.push_clip(*s.clip);
  r.push_opacity(s.opacity);
  if (s.points.size() == 2)
    r.draw_line(s.points[0], s.points[1], s.color, s.width);
  else
    r.draw_polyline(s.points, s.color, s.width);
}

std::string difference(const std::vector<std::uint8_t>& got,
                       const std::vector<std::uint8_t>& want) {
  int count = 0;
  std::size_t first = 0;
  for (std::size_t i = 0; i < got.size(); ++i) {
    if (got[i] == want[i]) continue;
    if (count++ == 0) first = i;
  }
  if (count == 0) return {};
  const std::size_t pixel = first / 4;
  return std::to_string(count) + " bytes differ, first at " + std::to_string(pixel % kWidth) + "," +
         std::to_string(pixel / kWidth) + " channel " + std::to_string(first % 4) + ": " +
         std::to_string(got[first]) + " instead of " + std::to_string(want[first]);
}

// Draws `s` both ways over the backdrop; returns whether the reference drew anything.
bool expect_same(float scale, PixelRect area, const Stroke& s, const std::string& name) {
  std::vector<std::uint8_t> got = backdrop(), want = backdrop();
  draw_stroke<RasterRenderer>(got, scale, area, s);
  draw_stroke<testing::ReferenceRaster>(want, scale, area, s);
  EXPECT_EQ(difference(got, want), "") << name << " at scale " << scale;
  return want != backdrop();
}

const Color kOpaque{0.85f, 0.35f, 0.5f, 1};
const Color kHalf{0.2f, 0.6f, 0.9f, 0.5f};
const Color kFaint{1, 1, 0.8f, 0.06f};
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// A chart's series: `count` points evenly across `across`, wandering between top and bottom.
std::vector<Point> series(int count, float across, float top, float bottom, std::uint32_t seed) {
  std::vector<Point> out;
  float share = 0.5f;
  for (int i = 0; i < count; ++i) {
    seed = seed * 1664525u + 1013904223u;
    share =
        std::clamp(share + (static_cast<float>(seed >> 8) / 16777216.0f - 0.5f) * 0.4f, 0.0f, 1.0f);
    out.push_back({2 + i * across / (count - 1), top + (1 - share) * (bottom - top)});
  }
  return out;
}

Stroke stroke(std::vector<Point> points, float width, Color color, float opacity = 1,
              Vector offset = {}, std::optional<Rectangle> clip = std::nullopt) {
  Stroke s;
  s.points = std::move(points);
  s.width = width;
  s.color = color;
  s.opacity = opacity;
  s.offset = offset;
  s.clip = clip;
  return s;
}

struct Case {
  const char* name;
  Stroke stroke;
  bool shows;  // the reference puts something on the canvas
};

std::vector<Case> cases() {
  return {
      {"horizontal on a pixel edge", stroke({{2, 10}, {80, 10}}, 1, kOpaque), true},
      {"horizontal through pixel centres", stroke({{3.5f, 20.5f}, {70.5f, 20.5f}}, 2, kHalf), true},
      {"vertical", stroke({{10.5f, 2}, {10.5f, 60}}, 1, kOpaque), true},
      {"vertical on an edge, wide", stroke({{30, 3}, {30, 50}}, 4, kHalf), true},
      {"nearly flat", stroke({{1, 30}, {90, 30.4f}}, 1.8f, kOpaque), true},
      {"nearly upright", stroke({{40, 1}, {40.3f, 66}}, 1.8f, kOpaque), true},
      {"steep", stroke({{20, 2}, {26, 64}}, 1.5f, kHalf), true},
      {"slanted", stroke({{4, 60}, {88, 5}}, 3, kOpaque), true},
      {"thin", stroke({{3, 3}, {85, 47}}, 0.5f, kOpaque), true},
      {"a dot", stroke({{30.3f, 30.7f}, {30.3f, 30.7f}}, 3, kOpaque), true},
      {"zero-length segments in a polyline",
       stroke({{5, 5}, {5, 5}, {40, 12}, {40, 12}, {41, 50}, {41, 50}}, 2, kHalf), true},
      {"a chart's two series", stroke(series(30, 90, 4, 60, 7), 1.8f, kOpaque), true},
      {"a chart's flat series", stroke(series(30, 90, 30, 30.5f, 3), 1.8f, kOpaque), true},
      {"a zigzag crossing itself",
       stroke({{4, 4}, {90, 40}, {90, 6}, {4, 60}, {45, 2.5f}, {46, 70}, {2, 30}}, 2.5f, kHalf),
       true},
      {"back and forth on one row",
       stroke({{5, 20}, {80, 20.2f}, {6, 20.4f}, {85, 20.1f}}, 2, kHalf), true},
      {"points outside the clip",
       stroke({{-30, 10}, {50, -20}, {130, 40}, {40, 35}, {20, 110}}, 2.5f, kOpaque, 1, {},
              Rectangle{8, 6, 60, 50}),
       true},
      {"far outside", stroke({{-500, -300}, {600, 400}, {-200, 900}}, 2, kOpaque), true},
      {"huge coordinates", stroke({{-1e6f, 20}, {1e6f, 40}, {30, 1e5f}}, 2, kOpaque), true},
      {"huge and steep", stroke({{20, -1e7f}, {40, 1e7f}}, 3, kHalf), true},
      {"NaN in the middle",
       stroke({{4, 4}, {40, 20}, {50, kNaN}, {60, 30}, {70, 50}, {kNaN, kNaN}, {80, 60}, {90, 10}},
              2, kOpaque),
       true},
      {"NaN at the end", stroke({{4, 40}, {50, 10}, {90, kNaN}}, 2, kOpaque), true},
      {"NaN first: the box is unknown, nothing is drawn",
       stroke({{kNaN, 10}, {50, 10}, {90, 40}}, 2, kOpaque), false},
      {"faint and wide", stroke({{10, 10}, {70, 55}, {20, 60}}, 4, kFaint), true},
      {"half opacity over opaque", stroke({{6, 50}, {50, 8}, {88, 50}}, 2, kOpaque, 0.5f), true},
      {"translated and clipped",
       stroke(series(20, 70, 0, 40, 11), 1.8f, kHalf, 0.8f, {7.25f, 5.5f},
              Rectangle{3.3f, 2.6f, 55, 33}),
       true},
      {"fractional points",
       stroke({{3.3f, 7.7f}, {17.1f, 41.9f}, {33.6f, 12.2f}, {61.4f, 44.4f}}, 1.25f, kOpaque),
       true},
  };
}

// Scales a device pixel grid may have; at each the strokes are drawn whole and into part of
// the canvas, so the box meets the area's edges.
TEST(RasterStroke, DrawsEveryPixelAsTheNearestSegmentCoversIt) {
  const PixelRect whole{0, 0, kWidth, kHeight}, part{13, 9, 71, 58};
  for (float scale : {1.0f, 1.25f, 1.5f, 2.0f}) {
    for (const Case& k : cases()) {
      const bool drew = expect_same(scale, whole, k.stroke, k.name);
      expect_same(scale, part, k.stroke, std::string(k.name) + " in part");
      EXPECT_EQ(drew, k.shows) << k.name << " at scale " << scale;
    }
  }
}

// Polylines from a fixed seed: short and long, thin and wide, inside and past the canvas.
TEST(RasterStroke, DrawsRandomPolylinesAsTheReferenceDoes) {
  std::mt19937 random(50);
  auto number = [&random](float lo, float hi) {
    return lo + (hi - lo) * static_cast<float>(random() % 100000) / 100000.0f;
  };
  const float scales[] = {1.0f, 1.25f, 1.5f, 2.0f};
  int drawn = 0;
  for (int round = 0; round < 400; ++round) {
    Stroke s;
    const int count = 2 + static_cast<int>(random() % 30);
    const bool chart = round % 4 == 0;
    if (chart) {
      s.points = series(count, number(10, 90), number(-5, 30), number(20, 70), round);
    } else {
      for (int i = 0; i < count; ++i) {
        // Now and then a point repeats, or lies on a pixel's edge or centre.
        if (i > 0 && random() % 8 == 0) {
          s.points.push_back(s.points.back());
          continue;
        }
        Point q{number(-15, 80), number(-15, 60)};
        if (random() % 5 == 0) q = {std::round(q.x), std::round(q.y) + 0.5f};
        s.points.push_back(q);
      }
    }
    s.width = number(0.5f, 4);
    s.color =
        Color{number(0, 1), number(0, 1), number(0, 1), round % 3 == 0 ? 1 : number(0.03f, 1)};
    s.opacity = round % 5 == 0 ? number(0.1f, 1) : 1;
    if (round % 7 == 0) s.offset = {number(-5, 5), number(-5, 5)};
    if (round % 6 == 0)
      s.clip = Rectangle{number(0, 30), number(0, 20), number(10, 60), number(10, 50)};
    const float scale = scales[round % 4];
    if (expect_same(scale, {0, 0, kWidth, kHeight}, s, "round " + std::to_string(round))) ++drawn;
  }
  // Nearly all of them land on the canvas.
  EXPECT_GT(drawn, 350);
}

}  // namespace
}  // namespace quellmark::toolkit
