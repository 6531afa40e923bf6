// The gallery photographs the main window's frame in each scene, in both themes and languages:
// the sidebar and side panel in their colours and widths, the notice alone, the bar in its
// corner with the page's column ending above it, and the editor over the dimmed window.

#include <windows.h>

#include <gtest/gtest.h>

#include <map>

#include "platform/windows/offscreen_png.h"
#include "support/temp_dir.h"
#include "ui/pages/by_activity/state.h"
#include "ui/shell/frame.h"
#include "ui/strings/strings.h"
#include "windows/gallery/frame_scenes.h"
#include "windows/gallery/root_scenes.h"
#include "windows/render_pixels.h"
#include "windows/support/gallery_runs.h"

namespace quellmark {
namespace {

namespace pw = platform::windows;
using testing::box_of;
using testing::rgb;
using testing::Rgb;

std::map<std::string, toolkit::Rectangle> regions_of(const std::string& scene, bool chinese) {
  const std::string before = *current_locale();
  auto regions = testing::regions_of_view(gallery::frame_scene_view(scene, chinese),
                                          gallery::frame_scene_size(),
                                          chinese ? "zh-tw" : "en-us");
  set_current_locale(before);
  return regions;
}

Rgb dimmed(Rgb c) {
  return {static_cast<int>(c.r * 0.55 + 0.5), static_cast<int>(c.g * 0.55 + 0.5),
          static_cast<int>(c.b * 0.55 + 0.5)};
}

TEST(FrameShots, EverySceneInBothThemesAndLanguages) {
  testing::TempDir dir;
  ASSERT_EQ(testing::run_gallery(L"--frame \"" + dir.path().wstring() + L"\""), 0);
  testing::for_each_scene_shot(
      dir.path(), gallery::frame_scene_names(), gallery::frame_scene_size(),
      gallery::frame_shot_name,
      [](const std::string& scene, bool dark, bool chinese, const pw::PngImage& shot) {
        const pw::PngImage* image = &shot;
        const auto theme = gallery::root_theme(dark);
        const Rgb background = rgb(theme->palette.background);
        const Rgb weaker = rgb(theme->extended.background.weaker.color);
        const Rgb weak = rgb(theme->extended.background.weak.color);
        const auto regions = regions_of(scene, chinese);
        auto region = [&](const std::string& id) {
          auto found = regions.find(id);
          return found == regions.end() ? std::optional<toolkit::Rectangle>() : found->second;
        };
        if (scene == "frame-update") {
          EXPECT_FALSE(region(kSidebarId));
          ASSERT_TRUE(region(kUpdateNoticeId));
          EXPECT_TRUE(testing::close_to(image->at(1270, 790), background));
          EXPECT_GE(testing::count_not_near(*image, box_of(*region(kUpdateNoticeId)), background),
                    200);
          return;
        }
        const auto sidebar = region(kSidebarId);
        ASSERT_TRUE(sidebar);
        if (scene == "frame-modal") {
          ASSERT_TRUE(region(kEditorModalId));
          const auto editor = *region(kEditorModalId);
          EXPECT_NEAR(editor.center().x, 640, 1);
          EXPECT_NEAR(editor.center().y, 400, 1);
          // Everything outside the editor lies under black at 45 %.
          EXPECT_TRUE(testing::close_to(image->at(3, 795), dimmed(weaker), 12));
          EXPECT_TRUE(testing::close_to(image->at(700, 795), dimmed(background), 12));
          EXPECT_TRUE(testing::close_to(image->at(1270, 600), dimmed(weaker), 12));
          // The rule editor's card, at most 800 wide, on the window's own ground.
          EXPECT_EQ(editor.width, 800);
          EXPECT_TRUE(testing::close_to(
              image->at(static_cast<int>(editor.x) + 4, static_cast<int>(editor.bottom()) - 4),
              background));
          return;
        }
        EXPECT_TRUE(testing::close_to(image->at(3, 795), weaker));
        if (scene == "frame-collapsed") {
          EXPECT_EQ(sidebar->width, kCollapsedColumn);
          // The tooltip of the entry under the pointer, right of the strip.
          const toolkit::Rectangle tip{60, 8 + 42 * 5 + 20 - 20, 200, 40};
          EXPECT_GE(testing::count_not_near(*image, box_of(tip), background), 100);
          return;
        }
        EXPECT_EQ(sidebar->width, 240);
        if (scene.ends_with("-group")) {
          // The open group's chosen child, drawn in the sidebar.
          const Page chosen =
              scene == "frame-priority-group" ? Page::ProcessPriority : Page::AppSuspension;
          const auto entry = region(nav_entry_id(chosen));
          ASSERT_TRUE(entry);
          EXPECT_GE(testing::count_not_near(*image, box_of(*entry), weaker), 30);
          return;
        }
        if (scene == "frame-unsaved-by-activity") {
          ASSERT_TRUE(region(kUnsavedBarId) && region("page_content"));
          const auto bar = *region(kUnsavedBarId);
          // The page's column ends above the bar, its margin clear.
          EXPECT_LE(region("page_content")->bottom(), bar.y - 16 + 0.5f);
          const auto first = region(by_activity_row_id("by_activity.enable"));
          ASSERT_TRUE(first);
          EXPECT_GE(testing::count_not_near(*image, box_of(*first), background), 100);
          EXPECT_TRUE(testing::close_to(
              image->at(static_cast<int>(bar.x) + 3, static_cast<int>(bar.y) + 3), weak));
          return;
        }
        if (scene == "frame-unsaved") {
          ASSERT_TRUE(region(kUnsavedBarId));
          const auto bar = *region(kUnsavedBarId);
          EXPECT_EQ(bar.width, 360);
          // In the main column's corner: the side panel and its toggle stay uncovered.
          ASSERT_TRUE(region("side_panel") && region("side_panel.toggle"));
          EXPECT_NEAR(bar.right(), region("side_panel")->x - 8 - 16, 1);
          EXPECT_NEAR(bar.bottom(), 800 - 16, 1);
          EXPECT_FALSE(bar.intersects(*region("side_panel.toggle")));
          EXPECT_TRUE(testing::close_to(
              image->at(static_cast<int>(bar.x) + 3, static_cast<int>(bar.y) + 3), weak));
          return;
        }
        // The feature page: crumbs, the switch, the open information and the side panel.
        for (const std::string& id : {breadcrumb_id(0), breadcrumb_id(1), breadcrumb_id(2),
                                     std::string(kPowerSourceSwitchId)}) {
          ASSERT_TRUE(region(id)) << id;
          EXPECT_GE(testing::count_not_near(*image, box_of(*region(id)), background), 30) << id;
        }
        const auto info = region(kFeatureInfoPanelId);
        ASSERT_TRUE(info);
        EXPECT_LE(info->height, 160);
        EXPECT_TRUE(testing::close_to(
            image->at(static_cast<int>(info->x) + 3, static_cast<int>(info->y) + 3), weak));
        const auto panel = region("side_panel");
        ASSERT_TRUE(panel);
        EXPECT_NEAR(panel->width, 268.8, 0.5);
        EXPECT_TRUE(region("side_panel.action"));
        EXPECT_FALSE(region(kUnsavedBarId));
      });
}

}  // namespace
}  // namespace quellmark
