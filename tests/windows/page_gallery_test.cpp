// The gallery photographs whole pages in both themes and languages: every row of a page shows
// content on its panel, in the panel's colour, where the layout put it.

#include <windows.h>

#include <gtest/gtest.h>

#include "support/temp_dir.h"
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

TEST(PageShots, EveryRowDrawnOnItsPanelInBothThemesAndLanguages) {
  testing::TempDir dir;
  ASSERT_EQ(run_gallery(L"--pages \"" + dir.path().wstring() + L"\""), 0);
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

}  // namespace
}  // namespace quellmark
