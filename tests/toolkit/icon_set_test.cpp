/*
 * Checks the icon table for its order and its lookup by path, checks that its drawings parse and
 * stay within their box, and compares a few of them with stored rasters. Icon text goes through
 * parse_icon and then rasterize_coverage, which gives one coverage byte per pixel. The golden
 * comparison depends on the gray PNG helpers to read its files and to write out a mismatch, so
 * those helpers have a round-trip test of their own here. The tests share no state and can run in
 * any order.
 */
#include "toolkit/icon_set.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "support/gray_png.h"
#include "toolkit/icon.h"
#include "test_paths.h"

namespace quellmark::toolkit {
namespace {

using quellmark::testing::decode_gray_png;
using quellmark::testing::encode_gray_png;
using quellmark::testing::GrayImage;

double area(const std::vector<std::uint8_t>& coverage) {
  double sum = 0;
  for (auto v : coverage)
    sum += v / 255.0;
  return sum;
}

TEST(ToolkitIconSet, HoldsTheTableInOrderKeyedByExactPath) {
  auto icons = icon_set();
  // Fatal on a mismatch, because the fixed indexes below would read past the end of a shorter
  // table.
  ASSERT_EQ(icons.size(), 58u);
  EXPECT_EQ(icons.front().path, "icons/app-window.svg");
  EXPECT_EQ(icons[6].path, "icons/check.svg");
  EXPECT_EQ(icons[40].path, "icons/circle-help.svg");
  EXPECT_EQ(icons.back().path, "icons/zap.svg");
  std::set<std::string_view> paths;
  for (const IconSource& icon : icons) {
    EXPECT_TRUE(paths.insert(icon.path).second) << icon.path;
    EXPECT_TRUE(icon.path.starts_with("icons/") && icon.path.ends_with(".svg")) << icon.path;
    auto found = icon_set_svg(icon.path);
    ASSERT_TRUE(found.has_value()) << icon.path;
    // Compares addresses, not text: the lookup must hand back a view of the table's own storage,
    // so an equal copy would fail.
    EXPECT_EQ(found->data(), icon.svg.data());
  }
  // Near misses: a missing folder, a missing extension, wrong case, and a stem that real names
  // such as circle-help merely begin with.
  for (const char* absent :
       {"check.svg", "icons/check", "Icons/check.svg", "icons/Check.svg", "icons/circle.svg", ""}) {
    EXPECT_FALSE(icon_set_svg(absent).has_value()) << absent;
  }
}

TEST(ToolkitIconSet, EveryIconParsesAndDrawsOnTheTwentyFourUnitGrid) {
  IconCache cache;
  for (const IconSource& icon : icon_set()) {
    auto drawing = parse_icon(icon.svg);
    ASSERT_TRUE(drawing.has_value()) << icon.path << ": " << drawing.error().message;
    EXPECT_FALSE(drawing->shapes.empty()) << icon.path;
    EXPECT_EQ(drawing->view_box.width, 24) << icon.path;
    EXPECT_EQ(drawing->view_box.height, 24) << icon.path;
    for (const IconShape& shape : drawing->shapes) {
      EXPECT_EQ(shape.stroke_width, 2) << icon.path;
      for (const auto& outline : shape.outlines) {
        for (Point p : outline) {
          // Everything stays inside the box; nothing lands far off through a misread command.
          EXPECT_TRUE(p.x >= -0.01f && p.x <= 24.01f && p.y >= -0.01f && p.y <= 24.01f)
              << icon.path << " at " << p.x << "," << p.y;
        }
      }
    }
    // Line drawings: some ink, far from a filled square.
    double ink = area(rasterize_coverage(*drawing, 18));
    EXPECT_GT(ink, 8) << icon.path;
    EXPECT_LT(ink, 18 * 18 * 0.6) << icon.path;
    EXPECT_TRUE(cache.add(std::string(icon.path), icon.svg).has_value()) << icon.path;
  }
  Image house = cache.get("icons/house.svg", 18, Color{1, 1, 1, 1});
  EXPECT_EQ(house.width, 18u);
}

TEST(ToolkitIconSet, GrayPngRoundTripsAndRefusesDamage) {
  GrayImage image{3, 2, {0, 128, 255, 7, 8, 9}};
  std::string png = encode_gray_png(image);
  auto back = decode_gray_png(png);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->width, 3u);
  EXPECT_EQ(back->height, 2u);
  EXPECT_EQ(back->pixels, image.pixels);
  // Flips one bit at a time. Offset 0 is in the PNG signature and offset 20 is the first byte of
  // the height in the header chunk; the others depend on the length of the encoded data.
  for (std::size_t at : {std::size_t{0}, std::size_t{20}, png.size() / 2, png.size() - 20}) {
    std::string damaged = png;
    damaged[at] = static_cast<char>(damaged[at] ^ 0x10);
    EXPECT_FALSE(decode_gray_png(damaged).has_value()) << at;
  }
  // The closing IEND chunk takes 12 bytes, so dropping 13 also cuts into the chunk before it.
  EXPECT_FALSE(decode_gray_png(png.substr(0, png.size() - 13)).has_value());
}

// Golden rasters in tests/toolkit/golden/, made from this rasteriser once they looked right.
// A small per-pixel tolerance absorbs differences in the maths libraries of the two builds.
class ToolkitIconSetGolden : public ::testing::TestWithParam<const char*> {};

TEST_P(ToolkitIconSetGolden, MatchesAt18Pixels) {
  const std::string name = GetParam();
  auto svg = icon_set_svg("icons/" + name + ".svg");
  ASSERT_TRUE(svg.has_value());
  auto drawing = parse_icon(*svg);
  ASSERT_TRUE(drawing.has_value());
  GrayImage actual{18, 18, rasterize_coverage(*drawing, 18)};

  const std::string golden =
      std::string(QUELLMARK_SOURCE_DIR) + "/tests/toolkit/golden/" + name + ".png";
  std::ifstream in(golden, std::ios::binary);
  std::stringstream bytes;
  // A file that can't be opened leaves the buffer empty; decoding then fails and the test reports
  // it below instead of stopping here.
  bytes << in.rdbuf();
  auto expected = decode_gray_png(bytes.str());
  int worst = 0;
  // The sizes must agree before the loop, since it indexes both pixel arrays with the same i.
  if (expected && expected->width == 18 && expected->height == 18) {
    for (std::size_t i = 0; i < actual.pixels.size(); ++i)
      worst = std::max(worst, std::abs(int{actual.pixels[i]} - int{expected->pixels[i]}));
  }
  // Repeats the size checks because worst stays 0 when the loop was skipped. A pixel that is off
  // by 12 levels of 255 still passes, and 13 fails.
  if (!expected || expected->width != 18 || expected->height != 18 || worst > 12) {
    const std::string written = "icon_actual_" + name + ".png";
    // The path is relative, so the raster lands in the working directory of the test run, where it
    // can be compared with the golden by eye.
    std::ofstream(written, std::ios::binary) << encode_gray_png(actual);
    ADD_FAILURE() << golden
                  << (expected ? " differs by up to " + std::to_string(worst)
                               : std::string(" is missing or unreadable"))
                  << "; this raster is in " << written;
  }
}

// Each name serves both as the icon's file stem and as the golden's, so a new entry needs a PNG of
// that name in the golden folder.
INSTANTIATE_TEST_SUITE_P(Icons, ToolkitIconSetGolden,
                         ::testing::Values("check", "minus", "plus", "chevron-right"));

}  // namespace
}  // namespace quellmark::toolkit
