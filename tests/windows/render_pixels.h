#pragma once

// Pixel checks for scenes drawn offscreen: each scene is written to a PNG and read back, so the
// whole path (Direct2D, WIC target, PNG encoder) is under test.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "platform/windows/dwrite_text.h"
#include "platform/windows/offscreen_png.h"
#include "support/temp_dir.h"

namespace quellmark::testing {

struct Rgb {
  int r, g, b;
};

// A box in device pixels, right and bottom excluded.
struct PixelBox {
  int x0, y0, x1, y1;
};

inline bool close_to(platform::windows::PngImage::Pixel p, Rgb c, int tolerance = 10) {
  return std::abs(p.r - c.r) <= tolerance && std::abs(p.g - c.g) <= tolerance &&
         std::abs(p.b - c.b) <= tolerance;
}

// The share of pixels in `box` within `tolerance` of `c`.
inline double share_near(const platform::windows::PngImage& image, PixelBox box, Rgb c,
                         int tolerance = 10) {
  int hits = 0, total = 0;
  for (int y = box.y0; y < box.y1; ++y) {
    for (int x = box.x0; x < box.x1; ++x) {
      if (x < 0 || y < 0 || x >= static_cast<int>(image.width) ||
          y >= static_cast<int>(image.height)) {
        continue;
      }
      ++total;
      if (close_to(image.at(x, y), c, tolerance)) ++hits;
    }
  }
  return total == 0 ? 0.0 : static_cast<double>(hits) / total;
}

// Pixels in `box` that differ from `background` by more than `tolerance`.
inline int count_not_near(const platform::windows::PngImage& image, PixelBox box, Rgb background,
                          int tolerance = 40) {
  int n = 0;
  for (int y = std::max(box.y0, 0); y < std::min<int>(box.y1, image.height); ++y) {
    for (int x = std::max(box.x0, 0); x < std::min<int>(box.x1, image.width); ++x) {
      if (!close_to(image.at(x, y), background, tolerance)) ++n;
    }
  }
  return n;
}

// Draws scenes into PNGs in a temporary folder. Set QUELLMARK_KEEP_PNG to a folder to keep a
// copy of each for a look.
class SceneFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    auto made = platform::windows::DWriteText::create();
    ASSERT_TRUE(made) << failure_text(made);
    text_ = std::move(*made);
  }

  platform::windows::PngImage draw(const std::string& name, toolkit::Size size, float scale,
                                   const std::function<void(toolkit::Renderer&)>& scene,
                                   toolkit::Color background = {1, 1, 1, 1}) {
    const std::filesystem::path file = dir_ / (name + ".png");
    platform::windows::OffscreenOptions options;
    options.background = background;
    options.text = text_.get();
    auto drawn = platform::windows::render_to_png(file, size, scale, scene, options);
    EXPECT_TRUE(drawn) << failure_text(drawn);
    if (!drawn) return {};
    if (const char* keep = std::getenv("QUELLMARK_KEEP_PNG"); keep && *keep) {
      std::error_code ec;
      std::filesystem::copy_file(file, std::filesystem::path(keep) / (name + ".png"),
                                 std::filesystem::copy_options::overwrite_existing, ec);
    }
    auto image = platform::windows::read_png(file);
    EXPECT_TRUE(image) << failure_text(image);
    return image ? std::move(*image) : platform::windows::PngImage{};
  }

  TempDir dir_;
  std::unique_ptr<platform::windows::DWriteText> text_;
};

}  // namespace quellmark::testing
