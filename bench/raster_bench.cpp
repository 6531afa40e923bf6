// Cost of drawing on the CPU: one dashboard card (a rounded translucent background with a border,
// a few lines of text from masks, and a history chart of 60 points with a filled area, grid lines
// and two series) as a small repaint draws it, and a whole window of opaque panels. Times are per
// frame, in microseconds; the argument is the scale in percent. BM_RasterChartCard is what a Home
// card's change costs with its text left out: the card's rounded background and its history
// chart (a background, three grid lines, two 30-point series across 240 px), drawn in the card's
// area only.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "toolkit/raster.h"

namespace quellmark::toolkit {
namespace {

constexpr int kWidth = 1000;
constexpr int kHeight = 700;

// Glyph-like coverage: runs of empty, full and edge bytes.
bool fake_mask(const TextRun& run, float scale, CoverageMask& mask) {
  mask.left = 0;
  mask.top = 0;
  mask.width = static_cast<int>(run.bounds.width * scale);
  mask.height = static_cast<int>(run.bounds.height * scale);
  mask.alpha.resize(static_cast<std::size_t>(mask.width) * mask.height);
  for (int y = 0; y < mask.height; ++y) {
    for (int x = 0; x < mask.width; ++x) {
      const int k = (x * 7 + y * 3) % 11;
      mask.alpha[static_cast<std::size_t>(y) * mask.width + x] =
          k < 5   ? 0
          : k < 8 ? 255
                  : static_cast<std::uint8_t>(k * 23);
    }
  }
  return true;
}

void draw_card(RasterRenderer& r, float left, float top) {
  const Rectangle card{left, top, 300, 196};
  r.clear(card, Color{0.12f, 0.12f, 0.14f, 1});
  r.fill_quad(Quad{card, Color{0.2f, 0.22f, 0.26f, 0.85f},
                   Border{Color{0.4f, 0.42f, 0.5f, 0.6f}, 1, Radius::all(8)}});
  const Color text{0.9f, 0.9f, 0.92f, 1};
  r.draw_text(TextRun{"CPU", {}, text, {left + 12, top + 10, 40, 16}});
  r.draw_text(TextRun{"42.5 %", {}, text, {left + 12, top + 30, 90, 28}});
  r.draw_text(
      TextRun{"3.1 GHz", {}, Color{0.7f, 0.7f, 0.75f, 0.8f}, {left + 200, top + 14, 80, 14}});
  const Rectangle chart{left + 12, top + 70, 276, 110};
  r.push_clip(chart);
  r.push_translation({chart.x, chart.y});
  r.fill_quad(Quad{{0, 0, chart.width, chart.height}, Color{0.16f, 0.17f, 0.2f, 1}, {}});
  const float plot = chart.height - 14;
  const Color grid{0.3f, 0.3f, 0.34f, 1};
  for (float y : {0.0f, plot / 2, plot})
    r.draw_line({0, y}, {chart.width, y}, grid, 1);
  std::vector<Point> first, second;
  for (int i = 0; i < 60; ++i) {
    const float x = i / 59.0f * chart.width;
    first.push_back({x, plot * (0.5f + 0.4f * std::sin(i * 0.37f))});
    second.push_back({x, plot * (0.8f - 0.15f * std::cos(i * 0.21f))});
  }
  const Color area{0.3f, 0.6f, 1, 0.25f};
  for (int i = 0; i + 1 < 60; ++i) {
    const float y = std::min(first[i].y, first[i + 1].y);
    r.fill_quad(Quad{{first[i].x, y, first[i + 1].x - first[i].x, plot - y}, area, {}});
  }
  r.draw_polyline(first, Color{0.3f, 0.6f, 1, 1}, 1.8f);
  r.draw_polyline(second, Color{1, 0.6f, 0.2f, 0.9f}, 1.8f);
  r.pop_translation();
  r.pop_clip();
  r.draw_text(TextRun{"60 s", {}, text, {left + 250, top + 166, 30, 12}});
}

void BM_RasterCard(benchmark::State& state) {
  const float scale = static_cast<float>(state.range(0)) / 100;
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(kWidth) * kHeight * 4, 0);
  const PixelView view{pixels.data(), kWidth, kHeight, kWidth * 4};
  for (auto _ : state) {
    RasterRenderer r(view, scale, {0, 0, kWidth, kHeight}, fake_mask);
    draw_card(r, 20, 20);
    benchmark::DoNotOptimize(pixels.data());
    benchmark::ClobberMemory();
  }
  state.counters["pixels"] = 300 * 196 * scale * scale;
}
BENCHMARK(BM_RasterCard)->Arg(100)->Arg(125)->Arg(200)->Unit(benchmark::kMicrosecond);

// A Home card 268 x 196 with its chart 240 x 110 inside the padding, as the chart draws it: one
// series wandering like a CPU's load, one nearly flat like memory in use.
void draw_chart_card(RasterRenderer& r, float left, float top) {
  const Rectangle card{left, top, 268, 196};
  r.clear(card, Color{0.11f, 0.11f, 0.13f, 1});
  r.fill_quad(Quad{card, Color{0.16f, 0.17f, 0.2f, 1}, Border{{}, 0, Radius::all(6)}});
  const Rectangle chart{left + 14, top + 72, 240, 110};
  r.push_clip(chart);
  r.push_translation({chart.x, chart.y});
  r.fill_quad(Quad{{0, 0, chart.width, chart.height}, Color{0.16f, 0.17f, 0.2f, 1}, {}});
  const float plot = chart.height - 28;
  const Color grid{0.27f, 0.28f, 0.33f, 1};
  for (float y : {0.0f, plot / 2, plot})
    r.draw_line({0, y}, {chart.width, y}, grid, 1);
  std::vector<Point> load, memory;
  std::uint32_t seed = 7;
  float share = 0.2f;
  for (int i = 0; i < 30; ++i) {
    seed = seed * 1664525u + 1013904223u;
    share = std::clamp(share + (static_cast<float>(seed >> 8) / 16777216.0f - 0.5f) * 0.2f, 0.02f,
                       0.95f);
    const float x = i / 29.0f * chart.width;
    load.push_back({x, (1 - share) * plot});
    memory.push_back({x, (1 - (0.62f + 0.002f * static_cast<float>(i % 3))) * plot});
  }
  r.draw_polyline(load, Color{0.27f, 0.55f, 0.95f, 1}, 1.8f);
  r.draw_polyline(memory, Color{0.18f, 0.36f, 0.62f, 1}, 1.8f);
  r.pop_translation();
  r.pop_clip();
}

void BM_RasterChartCard(benchmark::State& state) {
  const float scale = static_cast<float>(state.range(0)) / 100;
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(kWidth) * kHeight * 4, 0);
  const PixelView view{pixels.data(), kWidth, kHeight, kWidth * 4};
  const float left = 20, top = 20;
  const PixelRect area{static_cast<int>(left * scale), static_cast<int>(top * scale),
                       static_cast<int>(std::ceil((left + 268) * scale)),
                       static_cast<int>(std::ceil((top + 196) * scale))};
  for (auto _ : state) {
    RasterRenderer r(view, scale, area, fake_mask);
    draw_chart_card(r, left, top);
    benchmark::DoNotOptimize(pixels.data());
    benchmark::ClobberMemory();
  }
  state.counters["pixels"] = static_cast<double>(area.right - area.left) * (area.bottom - area.top);
}
BENCHMARK(BM_RasterChartCard)->Arg(100)->Arg(150)->Unit(benchmark::kMicrosecond);

// A whole window: the background cleared, then opaque panels and cards over it.
void BM_RasterWindow(benchmark::State& state) {
  const float scale = static_cast<float>(state.range(0)) / 100;
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(kWidth) * kHeight * 4, 0);
  const PixelView view{pixels.data(), kWidth, kHeight, kWidth * 4};
  const float w = kWidth / scale, h = kHeight / scale;
  for (auto _ : state) {
    RasterRenderer r(view, scale, {0, 0, kWidth, kHeight}, fake_mask);
    r.clear({0, 0, w, h}, Color{0.1f, 0.1f, 0.12f, 1});
    r.fill_quad(Quad{{0, 0, 180, h}, Color{0.14f, 0.14f, 0.16f, 1}, {}});
    r.fill_quad(Quad{{190, 10, w - 200, h - 20},
                     Color{0.12f, 0.12f, 0.14f, 1},
                     Border{Color{0.3f, 0.3f, 0.35f, 1}, 1, Radius::all(6)}});
    for (int i = 0; i < 8; ++i)
      r.fill_quad(Quad{{8, 40.0f + i * 36, 164, 30},
                       Color{0.2f, 0.2f, 0.24f, 1},
                       Border{{}, 0, Radius::all(4)}});
    benchmark::DoNotOptimize(pixels.data());
    benchmark::ClobberMemory();
  }
  state.counters["pixels"] = kWidth * kHeight;
}
BENCHMARK(BM_RasterWindow)->Arg(100)->Arg(125)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace quellmark::toolkit
