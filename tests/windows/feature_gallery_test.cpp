// The gallery photographs the feature pages and their editors in both themes and languages: each
// scene's marked controls are laid out inside the picture and drew something there.

#include <windows.h>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "ui/pages/app_suspension/state.h"
#include "ui/pages/background_efficiency/state.h"
#include "ui/pages/cpu_allocation/state.h"
#include "ui/pages/cpu_limiter/state.h"
#include "ui/pages/memory_trim/state.h"
#include "ui/pages/priority_separation/state.h"
#include "ui/pages/timer_resolution/state.h"
#include "windows/gallery/feature_scenes.h"
#include "windows/gallery/root_scenes.h"
#include "windows/render_pixels.h"
#include "windows/support/gallery_runs.h"

namespace quellmark {
namespace {

namespace pw = platform::windows;
using testing::box_of;
using testing::rgb;
using testing::Rgb;

// Runs the gallery on the first call and hands the same folder to later callers. The folder is a
// static because the pictures must outlive the call that made them; it is destroyed when the
// program exits.
const testing::TempDir& feature_shots() {
  static const testing::TempDir dir;
  // Initialised after dir, whose path goes into the command line. Being static, it holds the exit
  // code of the one run, so later calls check that code again without drawing anything.
  static const int code = testing::run_gallery(L"--features \"" + dir.path().wstring() + L"\"");
  // An EXPECT, since the ASSERT macros return without a value and so don't compile in a function
  // that returns one. After a failed run the caller still gets the folder and goes on to look for
  // its pictures.
  EXPECT_EQ(code, 0);
  return dir;
}

// The controls each scene must show: the ones a user reaches first, and for the editors the
// fields and buttons of the card.
const std::map<std::string, std::vector<std::string>>& scene_controls() {
  // Keyed by the scene names the gallery uses. The picture test looks scenes up with at(), which
  // throws for a name that is not here, so a new scene needs an entry.
  static const std::map<std::string, std::vector<std::string>> controls = {
      {"cpu-limiter",
       {kCpuLimiterDefaultsId, kCpuLimiterSearchId, kCpuLimiterAddId}},
      {"cpu-limiter-narrow",
       {kCpuLimiterDefaultsId, kCpuLimiterSearchId, kCpuLimiterAddId}},
      {"cpu-limiter-invalid",
       {cpu_limiter_percent_field_id(false, 0), kCpuLimiterSearchId, kCpuLimiterAddId}},
      {"cpu-limiter-editor", {cpu_limiter_percent_field_id(true, 2), kCpuLimiterEditorSaveId}},
      {"cpu-sets", {kCpuAllocationSearchId, kCpuAllocationAddId}},
      {"processor-affinity", {kCpuAllocationSearchId, kCpuAllocationAddId}},
      {"cpu-presets", {kCpuAllocationPresetsTabId, kCpuAllocationAddPresetId}},
      {"cpu-tile-editor",
       {kCpuAllocationPresetNameId, kCpuAllocationPresetSaveId, cpu_allocation_tile_id(0),
        cpu_allocation_tile_id(11)}},
      {"memory-trim",
       {memory_trim_field_id("memory_trim.memory_threshold"),
        memory_trim_field_id("memory_trim.idle_time"), kMemoryTrimSearchId}},
      {"memory-trim-invalid",
       {memory_trim_field_id("memory_trim.memory_threshold"),
        memory_trim_field_id("memory_trim.idle_time"), kMemoryTrimSearchId}},
      {"timer-resolution",
       {kTimerResolutionSearchId, kTimerResolutionAddId}},
      {"timer-resolution-invalid", {kTimerResolutionSearchId, kTimerResolutionAddId}},
      {"app-suspension", {kAppSuspensionDelayId, kAppSuspensionSearchId}},
      {"app-suspension-invalid", {kAppSuspensionDelayId, kAppSuspensionSearchId}},
      {"app-suspension-rules",
       {kAppSuspensionSearchId, kAppSuspensionAddId}},
      {"app-suspension-refused", {kAppSuspensionSearchId, kAppSuspensionAddId}},
      {"background-efficiency",
       {background_efficiency_section_id(0), background_efficiency_section_id(2),
        kBackgroundEfficiencySearchId}},
      {"priority-separation",
       {priority_separation_select_id(PrioritySeparationPart::QuantumDuration),
        priority_separation_select_id(PrioritySeparationPart::ForegroundBoost), kSeparationApplyId,
        kSeparationRestoreId}},
  };
  return controls;
}

// The scenes with a rule table under their search field. The rows are built as they are laid
// out, so their controls are not among the regions; the table's ink below the search is checked.
const std::map<std::string, std::string>& table_searches() {
  // A scene left out of this map skips the table check. The search field named here must also
  // stand in the scene's list in scene_controls(), because the picture test reads its region
  // without looking for it first.
  static const std::map<std::string, std::string> searches = {
      {"cpu-limiter", kCpuLimiterSearchId},
      {"cpu-limiter-narrow", kCpuLimiterSearchId},
      {"cpu-limiter-invalid", kCpuLimiterSearchId},
      {"cpu-sets", kCpuAllocationSearchId},
      {"processor-affinity", kCpuAllocationSearchId},
      {"memory-trim", kMemoryTrimSearchId},
      {"memory-trim-invalid", kMemoryTrimSearchId},
      {"timer-resolution", kTimerResolutionSearchId},
      {"timer-resolution-invalid", kTimerResolutionSearchId},
      {"app-suspension-rules", kAppSuspensionSearchId},
      {"app-suspension-refused", kAppSuspensionSearchId},
      {"background-efficiency", kBackgroundEfficiencySearchId},
  };
  return searches;
}

// Names the scene that lacks an entry, where the picture test would only end in an exception from
// at().
TEST(FeatureShots, EverySceneHasItsControlsListed) {
  for (const auto& scene : gallery::feature_scene_names())
    EXPECT_TRUE(scene_controls().contains(scene)) << scene;
}

TEST(FeatureShots, EachControlIsInsideThePictureAndDrawn) {
  const testing::TempDir& dir = feature_shots();
  const toolkit::Size size = gallery::feature_scene_size();
  testing::for_each_scene_shot(
      dir.path(), gallery::feature_scene_names(), size, gallery::root_shot_name,
      [&](const std::string& scene, bool dark, bool chinese, const pw::PngImage& image) {
        const Rgb background = rgb(gallery::root_theme(dark)->palette.background);
        // The pixel near the corner is taken as bare ground. If it doesn't match the theme's
        // background, the ink counts below mean nothing, as they count pixels that differ from
        // that colour.
        EXPECT_TRUE(testing::close_to(image.at(5, 5), background));
        // A picture carries no control positions, so the same view is laid out again here with the
        // same size and language. The boxes fit the picture only while both layouts agree.
        const auto regions =
            testing::regions_of_scene(gallery::feature_scene_view, size, scene, chinese);
        for (const std::string& id : scene_controls().at(scene)) {
          const auto found = regions.find(id);
          // Stops this shot before the end iterator is dereferenced. Within a lambda, ASSERT
          // leaves the lambda, not the test.
          ASSERT_NE(found, regions.end()) << id;
          const toolkit::Rectangle r = found->second;
          EXPECT_GE(r.x, 0) << id;
          EXPECT_GE(r.y, 0) << id;
          // A control may end exactly on the picture's edge, as right and bottom lie just past its
          // last pixel.
          EXPECT_LE(r.right(), size.width) << id;
          EXPECT_LE(r.bottom(), size.height) << id;
          // Being laid out doesn't prove that a control was painted: one that left its box in the
          // background colour would pass the bounds checks and fail here.
          EXPECT_GE(testing::count_not_near(image, box_of(r), background), 40) << id;
        }
        const auto table = table_searches().find(scene);
        if (table == table_searches().end()) return;
        // at() can't throw here, since the loop above has already asserted a region for this same
        // id.
        const toolkit::Rectangle search = regions.at(table->second);
        // A band across the picture, 20 pixels in from either side and from 4 to 200 below the
        // search field. With a field ending at 300.6 and a width of 1000, it runs from x 20 to 980
        // and from y 304 to 500. The gap of 4 keeps the field's own lower edge out of the count.
        const testing::PixelBox rows{20, static_cast<int>(search.bottom()) + 4,
                                     static_cast<int>(size.width) - 20,
                                     static_cast<int>(search.bottom()) + 200};
        // A low bar: in a band of 960 by 196 pixels, 400 is about 0.2 percent. It shows that
        // something was drawn under the search, not which rows or what they say.
        EXPECT_GE(testing::count_not_near(image, rows, background), 400) << "rule table";
      });
}

}  // namespace
}  // namespace quellmark
