// The gallery photographs the Adaptive Engine page in the whole window, in both themes and
// languages: each tab with its sections open, the notice of an invalid number, the preset
// editor's three modes and both side-panel views draw their parts where the layout put them.

#include <windows.h>

#include <gtest/gtest.h>

#include "support/temp_dir.h"
#include "windows/gallery/adaptive_scenes.h"
#include "windows/gallery/root_scenes.h"
#include "windows/render_pixels.h"
#include "windows/support/gallery_runs.h"

namespace quellmark {
namespace {

namespace pw = platform::windows;
using testing::rgb;
using testing::Rgb;

// Pixels of the box that are neither the window's background nor the panels': what was drawn
// on them.
int drawn_pixels(const pw::PngImage& image, testing::PixelBox box, Rgb background, Rgb panel) {
  int n = 0;
  for (int y = box.y0; y < box.y1; ++y) {
    for (int x = box.x0; x < box.x1; ++x) {
      const auto p = image.at(x, y);
      if (!testing::close_to(p, background) && !testing::close_to(p, panel)) ++n;
    }
  }
  return n;
}

int pixels_near(const pw::PngImage& image, testing::PixelBox box, Rgb colour) {
  int n = 0;
  for (int y = box.y0; y < box.y1; ++y)
    for (int x = box.x0; x < box.x1; ++x) n += testing::close_to(image.at(x, y), colour, 24);
  return n;
}

TEST(AdaptiveShots, EveryPartOfThePageAndItsEditorDrawsInBothThemesAndLanguages) {
  testing::TempDir dir;
  ASSERT_EQ(testing::run_gallery(L"--pages \"" + dir.path().wstring() + L"\""), 0);
  struct Set {
    std::vector<std::string> scenes;
    toolkit::Size size;
  };
  const Set sets[] = {{gallery::adaptive_page_scene_names(), gallery::adaptive_page_scene_size()},
                      {gallery::adaptive_editor_scene_names(), gallery::adaptive_editor_scene_size()}};
  for (const Set& set : sets) {
    for (const auto& scene : set.scenes) {
      for (bool dark : {false, true}) {
        for (bool chinese : {false, true}) {
          const std::string name = gallery::root_shot_name(scene, dark, chinese);
          SCOPED_TRACE(name);
          auto image = pw::read_png(dir.path() / pw::to_wide(name));
          ASSERT_TRUE(image);
          ASSERT_EQ(image->width, static_cast<std::uint32_t>(set.size.width));
          ASSERT_EQ(image->height, static_cast<std::uint32_t>(set.size.height));
          const auto theme = gallery::root_theme(dark);
          const Rgb background = rgb(theme->palette.background);
          const Rgb panel = rgb(theme->extended.background.weak.color);
          const auto regions = testing::regions_of_scene(gallery::adaptive_scene_view, set.size,
                                                         scene, chinese);
          for (const auto& id : gallery::adaptive_scene_regions(scene)) {
            const auto found = regions.find(id);
            ASSERT_NE(found, regions.end()) << id;
            const testing::PixelBox box = testing::box_of(found->second);
            ASSERT_LE(box.y1, static_cast<int>(image->height)) << id;
            ASSERT_LE(box.x1, static_cast<int>(image->width)) << id;
            EXPECT_GE(drawn_pixels(*image, box, background, panel), 60) << id;
          }
          if (scene == "adaptive-priority") {
            // The stored high level is drawn in the theme's warning colour, time critical in its
            // danger colour.
            for (const auto& [id, colour] :
                 {std::pair{"adaptive_engine.priority.0.0", theme->palette.warning},
                  std::pair{"adaptive_engine.priority.2.0", theme->palette.danger}}) {
              const auto found = regions.find(id);
              ASSERT_NE(found, regions.end()) << id;
              EXPECT_GE(pixels_near(*image, testing::box_of(found->second), rgb(colour)), 15) << id;
            }
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace quellmark
