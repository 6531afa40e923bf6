#include "ui/widgets/icons.h"

#include <gtest/gtest.h>

#include <set>

#include "support/fake_system.h"
#include "ui/widgets/widget_fixture.h"

namespace quellmark::ui {
namespace {

constexpr const char* kOpen =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"24\" height=\"24\" viewBox=\"0 0 24 24\" "
    "fill=\"none\" stroke=\"currentColor\" stroke-width=\"2\" stroke-linecap=\"round\" "
    "stroke-linejoin=\"round\">";

TEST(BundledIcons, CheckAndPlusDocumentsByteForByte) {
  EXPECT_EQ(bundled_icon("icons/check.svg")->document(),
            "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"24\" height=\"24\" "
            "viewBox=\"0 -0.5 24 24\" fill=\"none\" stroke=\"currentColor\" stroke-width=\"4\" "
            "stroke-linecap=\"round\" stroke-linejoin=\"round\"><path d=\"M20 6 9 17l-5-5\" "
            "/></svg>");
  EXPECT_EQ(bundled_icon("icons/plus.svg")->document(),
            std::string(kOpen) + "<path d=\"M5 12h14\" />\n<path d=\"M12 5v14\" /></svg>");
}

TEST(BundledIcons, TheBodiesOtherWidgetsRelyOn) {
  const std::pair<const char*, const char*> bodies[] = {
      {"icons/check.svg", "<path d=\"M20 6 9 17l-5-5\" />"},
      {"icons/chevron-right.svg", "<path d=\"m9 18 6-6-6-6\" />"},
      {"icons/chevron-down.svg", "<path d=\"m6 9 6 6 6-6\" />"},
      {"icons/chevron-up.svg", "<path d=\"m18 15-6-6-6 6\" />"},
      {"icons/minus.svg", "<path d=\"M5 12h14\" />"},
      {"icons/plus.svg", "<path d=\"M5 12h14\" />\n<path d=\"M12 5v14\" />"},
      {"icons/x.svg", "<path d=\"M18 6 6 18\" />\n<path d=\"m6 6 12 12\" />"},
  };
  for (const auto& [path, body] : bodies) {
    const BundledIcon* row = nullptr;
    for (const BundledIcon& r : bundled_icons())
      if (r.path == path) row = &r;
    ASSERT_NE(row, nullptr) << path;
    EXPECT_EQ(row->outline.body, body) << path;
  }
}

TEST(BundledIcons, FiftyEightDistinctIconsThatAllParseWithTheirAttributes) {
  ASSERT_EQ(bundled_icons().size(), 58u);
  std::set<std::string_view> paths;
  for (const BundledIcon& row : bundled_icons()) {
    paths.insert(row.path);
    SCOPED_TRACE(std::string(row.path));
    auto handle = bundled_icon(row.path);
    ASSERT_TRUE(handle);
    EXPECT_FALSE(handle->drawing().shapes.empty());
    const bool check = row.path == "icons/check.svg";
    EXPECT_EQ(*row.outline.view_box, check ? "0 -0.5 24 24" : "0 0 24 24");
    EXPECT_EQ(*row.outline.stroke_width, check ? "4" : "2");
    EXPECT_FALSE(row.outline.style || row.outline.x || row.outline.y);
    const std::string& doc = handle->document();
    EXPECT_EQ(doc.substr(doc.size() - 6), "</svg>");
    EXPECT_EQ(doc.find("\n</svg>"), std::string::npos);
  }
  EXPECT_EQ(paths.size(), 58u);
}

TEST(BundledIcons, OnlyTheExactPathFindsAnIcon) {
  for (const char* path : {"check.svg", "icons/check", "icons/Check.svg", "icons/CHECK.SVG",
                           "icons/nothing.svg", ""}) {
    EXPECT_FALSE(bundled_icon(path)) << path;
  }
  // Every lookup shares one parsed document.
  auto a = bundled_icon("icons/house.svg");
  auto b = bundled_icon("icons/house.svg");
  EXPECT_TRUE(a && b && *a == *b);
}

TEST(BundledIcons, AnAttributeLeftOutIsNotWritten) {
  IconSpec outline;
  outline.body = "<circle cx=\"1\" cy=\"1\" r=\"1\" />";
  outline.x = "3";
  outline.style = "a";
  EXPECT_EQ(icon_svg_text(outline),
            "<svg xmlns=\"http://www.w3.org/2000/svg\" style=\"a\" x=\"3\"><circle cx=\"1\" "
            "cy=\"1\" r=\"1\" /></svg>");
}

TEST(ChevronFrames, EachFrameTurnsTheRightChevronByFiveDegrees) {
  const auto& frames = chevron_frames();
  for (int k : {0, 1, 9, 18}) {
    const std::string turn = "<g transform=\"rotate(" + std::to_string(5 * k) +
                             " 12 12)\"><path d=\"m9 18 6-6-6-6\" /></g></svg>";
    const std::string& doc = frames[static_cast<std::size_t>(k)].document();
    EXPECT_NE(doc.find(turn), std::string::npos) << doc;
  }
  // Frame 18 points down: the turned tip lies below the centre.
  const auto& shape = frames[18].drawing().shapes.front().outlines.front();
  EXPECT_NEAR(shape[1].x, 12, 0.01);
  EXPECT_NEAR(shape[1].y, 15, 0.01);
}

class AppIconRow : public testing::WidgetTest {};

TEST_F(AppIconRow, TheFirstMatchingAppGivesIconAndNameElseTheFileName) {
  quellmark::testing::FakePathResolver paths;
  auto icon = std::make_shared<AppIcon>();
  icon->width = icon->height = 64;
  icon->pixels.assign(64 * 64, 0xFF0000FFu);
  std::vector<RunningApp> apps = {
      {"tool.exe", {"C:\\Apps\\Tool.exe", true, {}}, true, icon},
      {"other.exe", {"C:\\Apps\\Tool.exe", true, {}}, true, nullptr},
      {"plain.exe", {"C:\\Apps\\Plain.exe", true, {}}, true, nullptr},
  };
  struct Case {
    const char* path;
    const char* name;
    bool own_icon;
  };
  const Case cases[] = {{"C:\\Apps\\Tool.exe", "tool.exe", true},
                        {"C:/Apps/Tool.exe", "tool.exe", true},
                        {"C:\\Apps\\Plain.exe", "plain.exe", false},
                        {"D:\\Games\\Game.exe", "Game.exe", false},
                        {"D:\\Games\\", "D:\\Games\\", false}};
  for (const Case& c : cases) {
    testing::Mounted m(app_icon_name_row(paths, c.path, apps), {400, 40}, text);
    m.draw(renderer);
    SCOPED_TRACE(c.path);
    ASSERT_GE(renderer.calls.size(), 2u);
    EXPECT_EQ(renderer.calls[0].rfind(c.own_icon ? "image 64x64" : "image 18x18", 0), 0u)
        << renderer.calls[0];
    EXPECT_NE(renderer.calls.back().find(std::string("'") + c.name + "'"), std::string::npos)
        << renderer.calls.back();
  }
}

}  // namespace
}  // namespace quellmark::ui

namespace quellmark::ui {
namespace {

TEST(AppLogo, AThousandAndEightyPixelRgbaPng) {
  const auto png = app_logo_png();
  ASSERT_GT(png.size(), 33u);
  const std::uint8_t signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  EXPECT_TRUE(std::equal(std::begin(signature), std::end(signature), png.begin()));
  auto be32 = [&](std::size_t at) {
    return std::uint32_t{png[at]} << 24 | std::uint32_t{png[at + 1]} << 16 |
           std::uint32_t{png[at + 2]} << 8 | png[at + 3];
  };
  EXPECT_EQ(be32(16), 1080u);  // IHDR width
  EXPECT_EQ(be32(20), 1080u);  // and height
  EXPECT_EQ(png[24], 8);       // bits per channel
  EXPECT_EQ(png[25], 6);       // RGBA
}

}  // namespace
}  // namespace quellmark::ui
