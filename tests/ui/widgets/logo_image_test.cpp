#include "ui/widgets/logo_image.h"

#include <gtest/gtest.h>

#include <vector>

#include "ui/widgets/icons.h"

namespace quellmark::ui {
namespace {

std::uint8_t alpha_at(const toolkit::Image& image, std::uint32_t x, std::uint32_t y) {
  return (*image.pixels)[(std::size_t{y} * image.width + x) * 4 + 3];
}

TEST(LogoImage, TheEmbeddedPngDecodes) {
  const auto logo = decode_rgba_png(app_logo_png());
  ASSERT_TRUE(logo);
  EXPECT_EQ(logo->width, 1080u);
  EXPECT_EQ(logo->height, 1080u);
  ASSERT_EQ(logo->pixels->size(), 1080u * 1080u * 4u);
  // A rounded square: clear in the corner, solid in the middle of an edge.
  EXPECT_EQ(alpha_at(*logo, 0, 0), 0);
  EXPECT_EQ(alpha_at(*logo, 540, 140), 255);
  // Premultiplied: no channel above its alpha.
  for (std::size_t i = 0; i < logo->pixels->size(); i += 4 * 997) {
    const auto& p = *logo->pixels;
    ASSERT_LE(p[i], p[i + 3]);
    ASSERT_LE(p[i + 1], p[i + 3]);
    ASSERT_LE(p[i + 2], p[i + 3]);
  }
}

TEST(LogoImage, DamagedFilesAreRefused) {
  const auto png = app_logo_png();
  const std::vector<std::uint8_t> whole(png.begin(), png.end());
  std::vector<std::vector<std::uint8_t>> broken;
  broken.emplace_back(whole.begin(), whole.begin() + whole.size() / 2);  // cut short
  broken.push_back(whole);
  broken.back()[1] = 'X';  // not the signature
  broken.push_back(whole);
  broken.back()[25] = 2;  // RGB, not RGBA
  broken.push_back(whole);
  broken.back()[whole.size() / 2] ^= 0xFF;  // a flipped byte inside the compressed pixels
  broken.emplace_back();
  for (std::size_t i = 0; i < broken.size(); ++i)
    EXPECT_FALSE(decode_rgba_png(broken[i])) << i;
}

TEST(LogoImage, ShrinkingAveragesTheCoveredPixels) {
  auto pixels = std::make_shared<std::vector<std::uint8_t>>(std::vector<std::uint8_t>{
      0, 0, 0, 0, 200, 100, 40, 255,  // first row
      0, 0, 0, 0, 200, 100, 40, 255,  // second row
  });
  const toolkit::Image two{2, 2, pixels};
  const toolkit::Image one = shrink_image(two, 1);
  ASSERT_EQ(one.pixels->size(), 4u);
  EXPECT_EQ(*one.pixels, (std::vector<std::uint8_t>{100, 50, 20, 128}));
}

}  // namespace
}  // namespace quellmark::ui
