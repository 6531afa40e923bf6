// The gallery photographs whole pages in both themes and languages: every row of a page shows
// content on its panel, in the panel's colour, where the layout put it.

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "ui/pages/advanced_power_plan_tuning/state.h"
#include "ui/pages/by_activity/state.h"
#include "ui/pages/power_rules/state.h"
#include "ui/pages/priority/state.h"
#include "ui/pages/process_power_plans/state.h"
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

Rgb rgb_of(pw::PngImage::Pixel p) { return {p.r, p.g, p.b}; }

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
        // A dialog over the whole window dims it under the backdrop: the background under black
        // at 45 %.
        const bool dialog = scene == "process-details" || scene == "process-rulesets";
        const Rgb dimmed{static_cast<int>(background.r * 0.55 + 0.5),
                         static_cast<int>(background.g * 0.55 + 0.5),
                         static_cast<int>(background.b * 0.55 + 0.5)};
        if (dialog) {
          EXPECT_TRUE(testing::close_to(image->at(5, 5), dimmed, 12));
        } else {
          EXPECT_TRUE(testing::close_to(image->at(5, 5), background));
        }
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

// Home, the action log and the settings pages in the whole window: each control drew where the
// layout put it, and the log's rows fill its table at the offset the page keeps.
TEST(PageShots, HomeLogAndSettingsDrawTheirControls) {
  const testing::TempDir& dir = page_shots();
  for (const gallery::WindowSceneSet& set : gallery::window_scene_sets()) {
    testing::for_each_scene_shot(
        dir.path(), set.names, set.size, gallery::root_shot_name,
        [&](const std::string& scene, bool dark, bool chinese, const pw::PngImage& image) {
          const Rgb background = rgb(gallery::root_theme(dark)->palette.background);
          const auto regions =
              testing::regions_of_scene(gallery::window_scene_view, set.size, scene, chinese);
          for (const std::string& id : gallery::window_scene_regions(scene)) {
            const auto found = regions.find(id);
            ASSERT_NE(found, regions.end()) << id;
            EXPECT_GE(testing::count_not_near(image, box_of(found->second), background), 40) << id;
          }
          if (scene.rfind("home", 0) == 0) {
            // Nothing of a chart reaches into its card's padding: the lines stay inside.
            const Rgb panel = rgb(gallery::root_theme(dark)->extended.background.weak.color);
            for (int card = 0; card < 4; ++card) {
              const toolkit::Rectangle r = regions.at("home.card." + std::to_string(card));
              const testing::PixelBox padding{static_cast<int>(r.right()) - 12,
                                              static_cast<int>(r.y) + 14,
                                              static_cast<int>(r.right()) - 3,
                                              static_cast<int>(r.bottom()) - 14};
              EXPECT_LE(testing::count_not_near(image, padding, panel), 3) << "card " << card;
            }
          }
          if (scene == "action-log") {
            // The rows scrolled to: text in the table's upper and lower halves alike.
            const toolkit::Rectangle page = regions.at("page_content");
            const int mid = static_cast<int>(page.y + page.height / 2);
            const testing::PixelBox upper{static_cast<int>(page.x), static_cast<int>(page.y) + 40,
                                          static_cast<int>(page.right()), mid};
            const testing::PixelBox lower{static_cast<int>(page.x), mid,
                                          static_cast<int>(page.right()),
                                          static_cast<int>(page.bottom())};
            EXPECT_GE(testing::count_not_near(image, upper, background), 2000);
            EXPECT_GE(testing::count_not_near(image, lower, background), 2000);
          }
        });
  }
}

// The frame timing that `quellmark_gallery --bench` prints: both home scenes are timed, and the
// view with its layout is only part of a frame. The numbers go to the test log for the record.
TEST(PageShots, HomeFramesAreTimedWideAndNarrow) {
  const auto times = gallery::time_home_frames(3);
  ASSERT_TRUE(times) << times.error().message;
  std::vector<std::string> scenes;
  for (const gallery::HomeFrameTimes& t : *times) {
    scenes.push_back(t.scene);
    EXPECT_EQ(t.frames, 3);
    EXPECT_GT(t.first_ms, 0);
    EXPECT_GT(t.median_layout_ms, 0);
    EXPECT_LT(t.median_layout_ms, t.median_ms);
    std::printf("%s: first %.2f ms, median %.2f ms, view and layout %.2f ms\n", t.scene.c_str(),
                t.first_ms, t.median_ms, t.median_layout_ms);
  }
  EXPECT_EQ(scenes, (std::vector<std::string>{"home-wide", "home-narrow"}));
}

// The power plan pages in the frame: every row, editor, panel and card drew content over its
// ground in each theme and language.
TEST(PageShots, ThePowerPlanPagesDrawTheirRowsEditorsAndCards) {
  const testing::TempDir& dir = page_shots();
  const toolkit::Size size = gallery::power_plan_scene_size();
  testing::for_each_scene_shot(
      dir.path(), gallery::power_plan_scene_names(), size, gallery::root_shot_name,
      [&](const std::string& scene, bool dark, bool chinese, const pw::PngImage& image) {
        const auto theme = gallery::root_theme(dark);
        const Rgb background = rgb(theme->palette.background);
        const Rgb panel = rgb(theme->extended.background.weak.color);
        const auto regions =
            testing::regions_of_scene(gallery::power_plan_scene_view, size, scene, chinese);
        for (const auto& id : gallery::power_plan_scene_regions(scene)) {
          const auto found = regions.find(id);
          ASSERT_NE(found, regions.end()) << id;
          // Text and controls differ from both grounds a region may sit on.
          const testing::PixelBox box = box_of(found->second);
          EXPECT_GE(std::min(testing::count_not_near(image, box, background),
                             testing::count_not_near(image, box, panel)),
                    40)
              << id;
        }
        if (scene != "power-by-running-app-picker") return;
        // Pressed, the search opened its dropdown below it, over what the closed page shows.
        const auto closed = pw::read_png(
            dir.path() / pw::to_wide(gallery::root_shot_name("power-by-running-app", dark, chinese)));
        ASSERT_TRUE(closed);
        const toolkit::Rectangle field = regions.at(kAppPowerRulesSearchId);
        int changed = 0;
        for (int y = static_cast<int>(field.bottom()) + 4; y < static_cast<int>(field.bottom()) + 120;
             ++y) {
          for (int x = static_cast<int>(field.x); x < static_cast<int>(field.right()); ++x)
            if (!testing::close_to(image.at(x, y), rgb_of(closed->at(x, y)))) ++changed;
        }
        EXPECT_GE(changed, 2000);
        // Above the field nothing moved.
        const int above = static_cast<int>(field.y) - 4;
        for (int x = static_cast<int>(field.x); x < static_cast<int>(field.right()); x += 7)
          EXPECT_TRUE(testing::close_to(image.at(x, above), rgb_of(closed->at(x, above)))) << x;
      });
}

}  // namespace
}  // namespace quellmark
