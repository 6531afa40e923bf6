// The gallery program photographs every scene in both themes and languages; each photograph must
// show real content where the scene's widgets are laid out, and a few match kept references.

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <filesystem>
#include <map>
#include <string>

#include "platform/windows/dwrite_text.h"
#include "platform/windows/offscreen_png.h"
#include "platform/windows/wide.h"
#include "support/temp_dir.h"
#include "toolkit/operation.h"
#include "toolkit/user_interface.h"
#include "windows/gallery/gallery.h"
#include "windows/render_pixels.h"
#include "windows/support/child_process.h"
#include "windows/support/gallery_runs.h"
#include "test_paths.h"

namespace quellmark {
namespace {

namespace pw = platform::windows;
using testing::beside_tests;
using testing::box_of;
using testing::PixelBox;
using testing::rgb;
using testing::Rgb;
using testing::run_gallery;

// The bounds of the scene's marked containers, laid out as the gallery lays them out.
std::map<std::string, toolkit::Rectangle> regions_of(const gallery::State& state) {
  return testing::regions_of_view(gallery::view(state), gallery::scene_size(),
                                  gallery::locale_of(state.language));
}

std::string shot_name(const gallery::State& s) {
  return s.scene + (s.dark ? "-dark" : "-light") +
         (s.language == gallery::Language::Chinese ? "-zh" : "-en") + ".png";
}

class GalleryShots : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new testing::TempDir();
    exit_code_ = run_gallery(L"--all \"" + dir_->path().wstring() + L"\"");
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  static pw::PngImage load(const gallery::State& s) {
    auto image = pw::read_png(dir_->path() / shot_name(s));
    EXPECT_TRUE(image) << shot_name(s);
    return image ? std::move(*image) : pw::PngImage{};
  }
  static inline testing::TempDir* dir_ = nullptr;
  static inline int exit_code_ = -3;
};

TEST_F(GalleryShots, EveryScenePhotographedWithContentWhereItsWidgetsAre) {
  ASSERT_EQ(exit_code_, 0);
  for (const auto& scene : gallery::scene_names()) {
    for (bool dark : {false, true}) {
      for (auto lang : {gallery::Language::English, gallery::Language::Chinese}) {
        gallery::State s;
        s.scene = scene;
        s.dark = dark;
        s.language = lang;
        SCOPED_TRACE(shot_name(s));
        pw::PngImage image = load(s);
        ASSERT_EQ(image.width, 480u);
        ASSERT_EQ(image.height, 400u);
        const Rgb background = rgb(gallery::theme_of(s)->palette.background);
        auto regions = regions_of(s);
        for (const auto& id : gallery::marked_regions(scene)) {
          ASSERT_TRUE(regions.count(id)) << id;
          const toolkit::Rectangle r = regions[id];
          ASSERT_GT(r.width * r.height, 0) << id;
          const int drawn = testing::count_not_near(image, box_of(r), background);
          // Text and controls mark at least a few percent of their box.
          EXPECT_GE(drawn, std::max(20, static_cast<int>(r.width * r.height * 0.02f)))
              << id << " at " << r.x << "," << r.y << " " << r.width << "x" << r.height;
        }
        // Below every scene the window stays empty, in the theme's background.
        EXPECT_GE(testing::share_near(image, {0, 360, 480, 400}, background), 0.999);
      }
    }
  }
}

TEST_F(GalleryShots, LanguagesAndThemesReallyDiffer) {
  ASSERT_EQ(exit_code_, 0);
  gallery::State en, zh, dark;
  zh.language = gallery::Language::Chinese;
  dark.dark = true;
  pw::PngImage a = load(en), b = load(zh), c = load(dark);
  ASSERT_EQ(a.bgra.size(), b.bgra.size());
  auto title = box_of(regions_of(en)["title"]);
  int differing = 0;
  for (int y = title.y0; y < title.y1; ++y)
    for (int x = 0; x < 480; ++x)
      if (!testing::close_to(a.at(x, y), {b.at(x, y).r, b.at(x, y).g, b.at(x, y).b}, 40))
        ++differing;
  EXPECT_GT(differing, 100);  // the title is in another script
  EXPECT_TRUE(testing::close_to(c.at(470, 390), rgb(toolkit::Theme::dark()->palette.background)));
  EXPECT_TRUE(testing::close_to(a.at(470, 390), rgb(toolkit::Theme::light()->palette.background)));
}

// Kept references, compared with a tolerance for edge pixels of text; a moved widget or a changed
// colour of a label exceeds it.
TEST_F(GalleryShots, MatchTheKeptReferences) {
  ASSERT_EQ(exit_code_, 0);
  const std::filesystem::path references =
      std::filesystem::path(pw::to_wide(QUELLMARK_SOURCE_DIR)) / "tests" / "windows" / "reference";
  const bool update = std::getenv("QUELLMARK_UPDATE_REFERENCES") != nullptr;
  for (const char* name : {"controls-light-en.png", "media-dark-en.png", "text-light-zh.png"}) {
    SCOPED_TRACE(name);
    if (update) {
      std::filesystem::copy_file(dir_->path() / name, references / name,
                                 std::filesystem::copy_options::overwrite_existing);
    }
    auto want = pw::read_png(references / name);
    auto got = pw::read_png(dir_->path() / name);
    ASSERT_TRUE(want);
    ASSERT_TRUE(got);
    ASSERT_EQ(want->width, got->width);
    ASSERT_EQ(want->height, got->height);
    std::size_t off = 0;
    for (std::uint32_t y = 0; y < got->height; ++y)
      for (std::uint32_t x = 0; x < got->width; ++x) {
        auto p = want->at(x, y), q = got->at(x, y);
        if (!testing::close_to(p, {q.r, q.g, q.b}, 48)) ++off;
      }
    EXPECT_LE(off, static_cast<std::size_t>(got->width * got->height / 1000)) << off;
  }
}

// The frame-time benchmark of 500 text runs; its numbers go to the test log for the record.
TEST(GalleryBench, FiveHundredTextRunsReportFirstAndSteadyFrameTimes) {
  testing::TempDir dir;
  const std::filesystem::path out = dir / "bench.txt";
  std::wstring command = L"cmd /c \"\"" + beside_tests(L"quellmark_gallery.exe").wstring() +
                         L"\" --bench --runs 500 > \"" + out.wstring() + L"\"\"";
  testing::ChildProcess child(command);
  ASSERT_TRUE(child.started());
  ASSERT_EQ(WaitForSingleObject(child.handle(), 120000), WAIT_OBJECT_0);
  std::ifstream in(out);
  std::string line;
  std::getline(in, line);
  double first = 0, steady = 0;
  ASSERT_EQ(std::sscanf(line.c_str(), "text runs 500: first frame %lf ms, steady redraw %lf ms",
                        &first, &steady),
            2)
      << line;
  EXPECT_GT(first, 0);
  EXPECT_GT(steady, 0);
  std::printf("%s\n", line.c_str());
}

}  // namespace
}  // namespace quellmark
