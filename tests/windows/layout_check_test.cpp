// Every gallery scene of every page and dialog, laid out with DirectWrite's measures at its own
// size, at the window's default size and at its least size, in both languages: no text is cut
// without an ellipsis and nothing is laid out past the window's edges.

#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/windows/dwrite_text.h"
#include "support/toolkit/fit_check.h"
#include "ui/frame.h"
#include "ui/strings/strings.h"
#include "windows/gallery/adaptive_scenes.h"
#include "windows/gallery/feature_scenes.h"
#include "windows/gallery/frame_scenes.h"
#include "windows/gallery/page_scenes.h"
#include "windows/gallery/process_scenes.h"
#include "windows/gallery/root_scenes.h"
#include "windows/gallery/widgets_scene.h"
#include "windows/support/gallery_runs.h"

namespace quellmark {
namespace {

namespace pw = platform::windows;

constexpr toolkit::Size kDefaultWindow{1120, 760};
constexpr toolkit::Size kLeastWindow{900, 620};

// The page column a window of `window` leaves between the sidebar and the folded side panel.
toolkit::Size page_column(toolkit::Size window) {
  const FrameSizes sizes = frame_sizes(window.width);
  return {window.width - sizes.sidebar - kCollapsedColumn - 2 * sizes.gutter, window.height};
}

using Build = std::function<toolkit::Element(const std::string& scene, bool chinese)>;

struct SceneSet {
  std::string name;
  std::vector<std::string> scenes;
  std::function<toolkit::Size(const std::string&)> own_size;
  Build build;
  // Whole-window scenes are also laid out at the window's sizes; page columns at the columns
  // those sizes leave.
  bool whole_window = true;
  std::function<std::string(const std::string&)> pressed;
};

std::vector<SceneSet> scene_sets() {
  std::vector<SceneSet> sets;
  sets.push_back({"frame", gallery::frame_scene_names(),
                  [](const std::string&) { return gallery::frame_scene_size(); },
                  gallery::frame_scene_view});
  sets.push_back({"root", gallery::root_scene_names(),
                  [](const std::string&) { return gallery::root_scene_size(); },
                  gallery::root_scene_view});
  for (const gallery::WindowSceneSet& set : gallery::window_scene_sets()) {
    const toolkit::Size size = set.size;
    sets.push_back({"window", set.names, [size](const std::string&) { return size; },
                    gallery::window_scene_view});
  }
  sets.push_back({"power plans", gallery::power_plan_scene_names(),
                  [](const std::string&) { return gallery::power_plan_scene_size(); },
                  gallery::power_plan_scene_view, true, gallery::power_plan_scene_pressed});
  sets.push_back({"adaptive", gallery::adaptive_page_scene_names(),
                  [](const std::string&) { return gallery::adaptive_page_scene_size(); },
                  gallery::adaptive_scene_view});
  sets.push_back({"adaptive editor", gallery::adaptive_editor_scene_names(),
                  [](const std::string&) { return gallery::adaptive_editor_scene_size(); },
                  gallery::adaptive_scene_view});
  sets.push_back({"pages", gallery::page_scene_names(), gallery::page_scene_size,
                  gallery::page_scene_view, false});
  sets.push_back({"priority", gallery::priority_page_scene_names(),
                  [](const std::string&) { return gallery::priority_page_scene_size(); },
                  gallery::page_scene_view, false});
  sets.push_back({"features", gallery::feature_scene_names(),
                  [](const std::string&) { return gallery::feature_scene_size(); },
                  gallery::feature_scene_view, false});
  return sets;
}

std::string size_name(toolkit::Size size) {
  return std::to_string(static_cast<int>(size.width)) + "x" +
         std::to_string(static_cast<int>(size.height));
}

TEST(LayoutCheck, EveryTextOfEverySceneFitsItsBoxInsideTheWindow) {
  const std::string before = *current_locale();
  int failures = 0;
  for (bool chinese : {false, true}) {
    auto engine = pw::DWriteText::create(chinese ? "zh-tw" : "en-us");
    ASSERT_TRUE(engine) << engine.error().message;
    for (const SceneSet& set : scene_sets()) {
      for (const std::string& scene : set.scenes) {
        std::vector<toolkit::Size> sizes = {set.own_size(scene)};
        if (set.whole_window) {
          sizes.push_back(kDefaultWindow);
          sizes.push_back(kLeastWindow);
        } else if (!gallery::is_process_scene(scene)) {
          sizes.push_back(page_column(kDefaultWindow));
          sizes.push_back(page_column(kLeastWindow));
        }
        for (const toolkit::Size size : sizes) {
          std::optional<toolkit::Point> press;
          if (set.pressed) {
            if (const std::string id = set.pressed(scene); !id.empty()) {
              const auto regions = testing::regions_of_scene(gallery::power_plan_scene_view,
                                                             size, scene, chinese);
              if (const auto found = regions.find(id); found != regions.end())
                press = found->second.center();
            }
          }
          toolkit::CachedTextMeasurer measurer(**engine);
          const auto problems =
              testing::check_fit(set.build(scene, chinese), size, measurer, press).problems;
          for (const std::string& problem : problems) {
            ++failures;
            ADD_FAILURE() << set.name << " " << scene << (chinese ? " zh-TW " : " en ")
                          << size_name(size) << ": " << problem;
          }
        }
      }
    }
  }
  set_current_locale(before);
  EXPECT_EQ(failures, 0);
}

// The shared widgets' own scenes, each at its size.
TEST(LayoutCheck, EveryWidgetSceneFitsItsBox) {
  const std::string before = *current_locale();
  for (auto language : {gallery::Language::English, gallery::Language::Chinese}) {
    const bool chinese = language == gallery::Language::Chinese;
    auto engine = pw::DWriteText::create(chinese ? "zh-tw" : "en-us");
    ASSERT_TRUE(engine) << engine.error().message;
    for (const std::string& scene : gallery::widget_scene_names()) {
      gallery::use_language(language);
      toolkit::CachedTextMeasurer measurer(**engine);
      const auto state = gallery::widget_state(scene, language, false);
      for (const std::string& problem :
           testing::check_fit(gallery::widgets_view(state), gallery::widget_scene_size(scene),
                              measurer)
               .problems)
        ADD_FAILURE() << "widgets " << scene << (chinese ? " zh-TW: " : " en: ") << problem;
    }
  }
  set_current_locale(before);
}

}  // namespace
}  // namespace quellmark
