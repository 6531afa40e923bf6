// The gallery photographs whole pages in both themes and languages: every row of a page shows
// content on its panel, in the panel's colour, where the layout put it.

#include <windows.h>

#include <gtest/gtest.h>

#include "support/temp_dir.h"
#include "ui/widgets/priority_section.h"
#include "windows/gallery/page_scenes.h"
#include "windows/gallery/root_scenes.h"
#include "windows/render_pixels.h"
#include "windows/support/gallery_runs.h"

namespace quellmark {
namespace {

namespace pw = platform::windows;
using testing::box_of;
using testing::rgb;
using testing::Rgb;
using testing::run_gallery;

// Every page photographed once for the tests of this file.
const testing::TempDir& page_shots() {
  static const testing::TempDir dir;
  static const int code = run_gallery(L"--pages \"" + dir.path().wstring() + L"\"");
  EXPECT_EQ(code, 0);
  return dir;
}

TEST(PageShots, EveryRowDrawnOnItsPanelInBothThemesAndLanguages) {
  const testing::TempDir& dir = page_shots();
  for (const auto& scene : gallery::page_scene_names()) {
    for (bool dark : {false, true}) {
      for (bool chinese : {false, true}) {
        const std::string name = gallery::root_shot_name(scene, dark, chinese);
        SCOPED_TRACE(name);
        auto image = pw::read_png(dir.path() / pw::to_wide(name));
        ASSERT_TRUE(image);
        const toolkit::Size size = gallery::page_scene_size(scene);
        ASSERT_EQ(image->width, static_cast<std::uint32_t>(size.width));
        ASSERT_EQ(image->height, static_cast<std::uint32_t>(size.height));
        const auto theme = gallery::root_theme(dark);
        const Rgb background = rgb(theme->palette.background);
        const Rgb panel = rgb(theme->extended.background.weak.color);
        EXPECT_TRUE(testing::close_to(image->at(5, 5), background));
        const auto regions = testing::regions_of_scene(
            gallery::page_scene_view, gallery::page_scene_size(scene), scene, chinese);
        for (const auto& id : gallery::page_scene_regions(scene)) {
          const auto found = regions.find(id);
          ASSERT_NE(found, regions.end()) << id;
          const toolkit::Rectangle r = found->second;
          // Inside the padding, clear of the rounded corners and of the row's content.
          EXPECT_TRUE(testing::close_to(
              image->at(static_cast<int>(r.x + r.width / 2), static_cast<int>(r.y) + 4), panel))
              << id;
          // The label at the left and the control at the right both drew.
          const testing::PixelBox label{static_cast<int>(r.x) + 12, static_cast<int>(r.y) + 12,
                                        static_cast<int>(r.x + r.width / 3),
                                        static_cast<int>(r.bottom()) - 12};
          const testing::PixelBox control{static_cast<int>(r.x + r.width * 2 / 3),
                                          static_cast<int>(r.y) + 12,
                                          static_cast<int>(r.right()) - 12,
                                          static_cast<int>(r.bottom()) - 12};
          EXPECT_GE(testing::count_not_near(*image, label, panel), 40) << id;
          EXPECT_GE(testing::count_not_near(*image, control, panel), 40) << id;
        }
      }
    }
  }
}

// The six priority pages: the search with its Add button, the tier sections above and the rule
// table below, drawn in each theme and language.
TEST(PageShots, ThePriorityPagesDrawTheirSection) {
  const testing::TempDir& dir = page_shots();
  const toolkit::Size size = gallery::priority_page_scene_size();
  testing::for_each_scene_shot(
      dir.path(), gallery::priority_page_scene_names(), size, gallery::root_shot_name,
      [&](const std::string& scene, bool dark, bool chinese, const pw::PngImage& image) {
        const Rgb background = rgb(gallery::root_theme(dark)->palette.background);
        const auto regions =
            testing::regions_of_scene(gallery::page_scene_view, size, scene, chinese);
        for (const char* id : {ui::kPrioritySearchId, ui::kPriorityAddId}) {
          const auto found = regions.find(id);
          ASSERT_NE(found, regions.end()) << id;
          EXPECT_GE(testing::count_not_near(image, box_of(found->second), background), 40) << id;
        }
        // Above the search, the tiers; below it, the table of three rules.
        const toolkit::Rectangle search = regions.at(ui::kPrioritySearchId);
        const testing::PixelBox above{20, 20, static_cast<int>(size.width) - 20,
                                      static_cast<int>(search.y) - 4};
        const testing::PixelBox below{20, static_cast<int>(search.bottom()) + 4,
                                      static_cast<int>(size.width) - 20,
                                      static_cast<int>(search.bottom()) + 200};
        EXPECT_GE(testing::count_not_near(image, above, background), 400);
        EXPECT_GE(testing::count_not_near(image, below, background), 400);
      });
}

}  // namespace
}  // namespace quellmark
