// The shared widgets photographed by the gallery in both themes and languages, a hover fade caught
// at 0, 75 and 150 ms on the gallery's hand-driven clock, the flow a user clicks through in a
// real window, and the rule table's frame time.

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "platform/windows/dwrite_text.h"
#include "platform/windows/offscreen_png.h"
#include "platform/windows/wide.h"
#include "support/temp_dir.h"
#include "toolkit/operation.h"
#include "toolkit/user_interface.h"
#include "ui/widgets/app_picker_overlay.h"
#include "ui/widgets/motion.h"
#include "windows/gallery/picker_scene.h"
#include "windows/gallery/widgets_scene.h"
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
using testing::xdotool;

std::map<std::string, toolkit::Rectangle> regions_of(const gallery::WidgetsState& state) {
  return testing::regions_of_view(gallery::widgets_view(state),
                                  gallery::widget_scene_size(state.scene),
                                  gallery::locale_of(state.language));
}

// The gallery's widget window on a scene, started for one test, and the lines it logs.
class WidgetsWindowRun {
 public:
  explicit WidgetsWindowRun(const std::string& scene)
      : log_file_(dir_ / "widgets.log"),
        child_(L"\"" + beside_tests(L"quellmark_gallery.exe").wstring() +
                   L"\" --widgets-window --scene " + pw::to_wide(scene) +
                   L" --seconds 60 --log \"" + log_file_.wstring() + L"\"",
               /*hidden=*/false) {
    if (!child_.started()) return;
    for (int i = 0; i < 200 && window == nullptr; ++i) {
      window = FindWindowW(nullptr, L"Quellmark widgets");
      if (window == nullptr) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }

  std::string log() const {
    std::ifstream in(log_file_, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
  }
  int count(const std::string& line) const {
    const std::string all = log();
    int n = 0;
    for (auto at = all.find(line); at != std::string::npos; at = all.find(line, at + 1)) ++n;
    return n;
  }
  // Waits until the log holds `line` `times` times.
  bool wait_for(const std::string& line, int times = 1) const {
    for (int i = 0; i < 200; ++i) {
      if (count(line) >= times) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ADD_FAILURE() << "not " << times << " \"" << line << "\" in the log:\n" << log();
    return false;
  }
  // A point of the scene as xdotool takes it: screen pixels.
  std::string screen_point(float x, float y) const {
    const float scale = static_cast<float>(GetDpiForWindow(window)) / 96.0f;
    POINT p{static_cast<LONG>(x * scale), static_cast<LONG>(y * scale)};
    ClientToScreen(window, &p);
    return std::to_string(p.x) + " " + std::to_string(p.y);
  }
  // Keys arrive as the key messages Windows sends the focused window: a key typed through
  // xdotool here leaves Wine's clipboard locked for every later test of this process.
  void press(WPARAM key) const {
    PostMessageW(window, WM_KEYDOWN, key, 0x00010001);
    PostMessageW(window, WM_KEYUP, key, 0xC0010001);
  }

  HWND window = nullptr;

 private:
  testing::TempDir dir_;
  std::filesystem::path log_file_;
  testing::ChildProcess child_;
};

// Every widget scene photographed once for the tests of this file.
const testing::TempDir& widget_shots() {
  static const testing::TempDir dir;
  static const int code = run_gallery(L"--widgets \"" + dir.path().wstring() + L"\"");
  EXPECT_EQ(code, 0);
  return dir;
}

TEST(WidgetsGallery, EverySceneShowsContentWhereItsWidgetsAreInBothThemesAndLanguages) {
  const testing::TempDir& dir = widget_shots();
  for (const auto& scene : gallery::widget_scene_names()) {
    for (bool dark : {false, true}) {
      for (auto lang : {gallery::Language::English, gallery::Language::Chinese}) {
        const auto state = gallery::widget_state(scene, lang, dark);
        const std::string name = scene + (dark ? "-dark" : "-light") +
                                 (lang == gallery::Language::Chinese ? "-zh" : "-en") + ".png";
        SCOPED_TRACE(name);
        auto image = pw::read_png(dir.path() / pw::to_wide(name));
        ASSERT_TRUE(image);
        const toolkit::Size size = gallery::widget_scene_size(scene);
        ASSERT_EQ(image->width, static_cast<std::uint32_t>(size.width));
        const Rgb background = rgb(gallery::widget_theme(state)->palette.background);
        auto regions = regions_of(state);
        for (const auto& id : gallery::widget_regions(scene)) {
          ASSERT_TRUE(regions.count(id)) << id;
          const toolkit::Rectangle r = regions[id];
          const int drawn = testing::count_not_near(*image, box_of(r), background);
          EXPECT_GE(drawn, std::max(20, static_cast<int>(r.width * r.height * 0.02f))) << id;
        }
      }
    }
  }
  gallery::use_language(gallery::Language::English);

  // A few kept references; a moved widget or a changed colour exceeds the tolerance for the
  // edge pixels of text.
  const std::filesystem::path references =
      std::filesystem::path(pw::to_wide(QUELLMARK_SOURCE_DIR)) / "tests" / "windows" / "reference";
  const bool update = std::getenv("QUELLMARK_UPDATE_REFERENCES") != nullptr;
  for (const char* name : {"buttons-light-en.png", "priority-dark-zh.png", "blocks-dark-en.png",
                           "status-light-zh.png"}) {
    SCOPED_TRACE(name);
    const std::filesystem::path kept = references / pw::to_wide(std::string("widgets-") + name);
    if (update) {
      std::filesystem::copy_file(dir.path() / name, kept,
                                 std::filesystem::copy_options::overwrite_existing);
    }
    auto want = pw::read_png(kept);
    auto got = pw::read_png(dir.path() / name);
    ASSERT_TRUE(want && got);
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

// The tint of a hovered button rises over the fade: its resting tint at 0 ms, part of the way at
// 75, the hovered tint at 150.
TEST(WidgetsGallery, AHoverFadeRisesOverItsDuration) {
  testing::TempDir dir;
  std::vector<double> tint;
  for (int ms : {0, 75, 150}) {
    const auto file = dir.path() / (L"hover-" + std::to_wstring(ms) + L".png");
    ASSERT_EQ(run_gallery(L"--widget-shot hover --at " + std::to_wstring(ms) + L" --out \"" +
                          file.wstring() + L"\""),
              0);
    auto image = pw::read_png(file);
    ASSERT_TRUE(image);
    // Inside the button, away from its text: how far the background moved toward primary.
    const auto p = image->at(24, 20);
    const Rgb page = rgb(toolkit::Theme::light()->palette.background);
    tint.push_back(std::abs(p.r - page.r) + std::abs(p.g - page.g) + std::abs(p.b - page.b));
  }
  EXPECT_LT(tint[0], tint[1]);
  EXPECT_LT(tint[1], tint[2]);
  std::printf("hover tint at 0, 75, 150 ms: %.0f %.0f %.0f\n", tint[0], tint[1], tint[2]);
}

// The plan picker under a resting pointer stays closed; a press opens its list over the row
// below, where that row draws nothing of its own.
TEST(WidgetsGallery, ThePlanPickerOpensOnAPressNotUnderThePointer) {
  testing::TempDir dir;
  const auto state = gallery::widget_state("plan-open", gallery::Language::English, false);
  auto regions = regions_of(state);
  ASSERT_TRUE(regions.count("below"));
  const toolkit::Rectangle below = regions["below"];
  // Right of the field's left edge, inside the row's padding.
  const testing::PixelBox under{static_cast<int>(gallery::kPlanPickerField.x) - 100,
                                static_cast<int>(below.y) + 12,
                                static_cast<int>(below.right()) - 12,
                                static_cast<int>(below.bottom()) - 12};
  const Rgb panel = rgb(toolkit::Theme::light()->extended.background.weak.color);
  std::map<std::string, int> drawn;
  for (const char* scene : {"plan-hover", "plan-open"}) {
    const auto file = dir.path() / (pw::to_wide(scene) + L".png");
    ASSERT_EQ(run_gallery(L"--widget-shot " + pw::to_wide(scene) + L" --out \"" + file.wstring() +
                          L"\""),
              0);
    auto image = pw::read_png(file);
    ASSERT_TRUE(image);
    drawn[scene] = testing::count_not_near(*image, under, panel);
  }
  EXPECT_LE(drawn["plan-hover"], 5);
  EXPECT_GE(drawn["plan-open"], 200);
}

// The picker photographed after a press on its field: the dropdown below the field draws its
// rows and the browse row in both themes and languages, and draws nothing beside it.
TEST(WidgetsGallery, ThePickerShotShowsItsDropdownBelowTheField) {
  const testing::TempDir& dir = widget_shots();
  for (bool dark : {false, true}) {
    for (auto lang : {gallery::Language::English, gallery::Language::Chinese}) {
      const auto state = gallery::widget_state(gallery::kPickerScene, lang, dark);
      const std::string name = std::string(gallery::kPickerScene) + (dark ? "-dark" : "-light") +
                               (lang == gallery::Language::Chinese ? "-zh" : "-en") + ".png";
      SCOPED_TRACE(name);
      auto image = pw::read_png(dir.path() / pw::to_wide(name));
      ASSERT_TRUE(image);
      auto regions = regions_of(state);
      ASSERT_TRUE(regions.count(gallery::kPickerFieldId));
      const toolkit::Size size = gallery::widget_scene_size(gallery::kPickerScene);
      // Five fixture apps, one of which cannot be chosen, and the browse row.
      const toolkit::Rectangle dropdown =
          ui::app_picker_dropdown_bounds(regions[gallery::kPickerFieldId], size, 5);
      const Rgb background = rgb(gallery::widget_theme(state)->palette.background);
      EXPECT_GE(testing::count_not_near(*image, box_of(dropdown), background),
                static_cast<int>(dropdown.width * dropdown.height * 0.05f));
      const PixelBox beside{static_cast<int>(dropdown.right()) + 8, static_cast<int>(dropdown.y),
                            static_cast<int>(size.width), static_cast<int>(dropdown.bottom())};
      EXPECT_LE(testing::count_not_near(*image, beside, background), 5);
    }
  }
  gallery::use_language(gallery::Language::English);
}

TEST(WidgetsGallery, TheRuleTableBenchReportsItsFrameTimes) {
  testing::TempDir dir;
  const std::filesystem::path out = dir / "bench.txt";
  std::wstring command = L"cmd /c \"\"" + beside_tests(L"quellmark_gallery.exe").wstring() +
                         L"\" --bench --runs 50 > \"" + out.wstring() + L"\"\"";
  testing::ChildProcess child(command);
  ASSERT_TRUE(child.started());
  ASSERT_EQ(WaitForSingleObject(child.handle(), 180000), WAIT_OBJECT_0);
  std::ifstream in(out);
  std::string line, found;
  while (std::getline(in, line))
    if (line.rfind("rule table", 0) == 0) found = line;
  double top = 0, middle = 0;
  ASSERT_EQ(std::sscanf(found.c_str(), "rule table 1000 rows: top %lf ms per frame, middle %lf",
                        &top, &middle),
            2)
      << found;
  EXPECT_GT(top, 0);
  EXPECT_GT(middle, 0);
  std::printf("%s\n", found.c_str());
}

// As a user would: hovering tints a button, a click checks a checkbox, a press on a section's
// header shows its body, a right click opens a context menu and Escape closes it.
TEST(WidgetsWindow, HoverCheckExpandContextMenuAndEscape) {
  WidgetsWindowRun run(gallery::kFlowScene);
  ASSERT_NE(run.window, nullptr);
  ASSERT_TRUE(run.wait_for("window "));
  auto regions = regions_of(gallery::widget_state(gallery::kFlowScene, gallery::Language::English, false));
  auto at = [&](const std::string& id, float dx, float dy) {
    const toolkit::Rectangle r = regions[id];
    return run.screen_point(r.x + dx, r.y + dy);
  };
  ASSERT_TRUE(xdotool("mousemove " + at("hover", 20, 10)));
  ASSERT_TRUE(run.wait_for("hover 1\n"));
  ASSERT_TRUE(xdotool("mousemove " + at("check", 8, 8) + " click 1"));
  ASSERT_TRUE(run.wait_for("checked 1\n"));
  EXPECT_TRUE(run.wait_for("hover 0\n"));  // the tint fades once the pointer has left
  ASSERT_TRUE(xdotool("mousemove " + at("section", 60, 29) + " click 1"));
  ASSERT_TRUE(run.wait_for("section 1\n"));
  // The open section moved the menu's trigger down.
  auto opened = gallery::widget_state(gallery::kFlowScene, gallery::Language::English, false);
  opened.expanded = opened.checked = true;
  regions = regions_of(opened);
  ASSERT_TRUE(xdotool("mousemove " + at("menu", 30, 12) + " click 3"));
  ASSERT_TRUE(run.wait_for("menu open\n"));
  run.press(VK_ESCAPE);
  ASSERT_TRUE(run.wait_for("menu closed\n"));
}

// As a user would with a drop-down field: Down, Down and Enter choose the third option; Escape
// and Tab close the menu choosing nothing; Ctrl with the wheel over the closed field steps once.
TEST(WidgetsWindow, SelectKeysChooseEscapeAndTabCloseAndCtrlWheelStepsOnce) {
  WidgetsWindowRun run(gallery::kSelectScene);
  ASSERT_NE(run.window, nullptr);
  ASSERT_TRUE(run.wait_for("window "));
  const auto state = gallery::widget_state(gallery::kSelectScene, gallery::Language::English, false);
  const toolkit::Rectangle field = regions_of(state)["choice"];
  ASSERT_GT(field.width, 0);
  const std::string at = run.screen_point(field.x + 20, field.y + 16);

  ASSERT_TRUE(xdotool("mousemove " + at + " click 1"));
  ASSERT_TRUE(run.wait_for("select open\n", 1));
  run.press(VK_DOWN);
  run.press(VK_DOWN);
  run.press(VK_RETURN);
  ASSERT_TRUE(run.wait_for("chose 2 Third\n", 1));
  ASSERT_TRUE(run.wait_for("select closed\n", 1));

  ASSERT_TRUE(xdotool("mousemove " + at + " click 1"));
  ASSERT_TRUE(run.wait_for("select open\n", 2));
  run.press(VK_DOWN);
  run.press(VK_ESCAPE);
  ASSERT_TRUE(run.wait_for("select closed\n", 2));

  ASSERT_TRUE(xdotool("mousemove " + at + " click 1"));
  ASSERT_TRUE(run.wait_for("select open\n", 3));
  run.press(VK_UP);
  run.press(VK_TAB);
  ASSERT_TRUE(run.wait_for("select closed\n", 3));
  EXPECT_EQ(run.count("chose "), 1);  // Escape and Tab chose nothing

  // One notch toward the user with Ctrl held, as the wheel message carries it; the pointer
  // still rests on the field.
  PostMessageW(run.window, WM_MOUSEWHEEL, MAKEWPARAM(MK_CONTROL, static_cast<WORD>(-WHEEL_DELTA)), 0);
  ASSERT_TRUE(run.wait_for("chose 3 Fourth\n", 1));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(run.count("chose "), 2) << run.log();
  EXPECT_EQ(run.count("select open\n"), 3);
}

// The picker over fixture apps: typing opens it with nothing highlighted; Down and Enter send
// the found app's path as the field's text; from the field again, Up and Enter ask to browse.
TEST(WidgetsWindow, PickerSearchChooseAndBrowse) {
  WidgetsWindowRun run(gallery::kPickerScene);
  ASSERT_NE(run.window, nullptr);
  ASSERT_TRUE(run.wait_for("window "));
  auto regions =
      regions_of(gallery::widget_state(gallery::kPickerScene, gallery::Language::English, false));
  ASSERT_TRUE(regions.count(gallery::kPickerFieldId));
  const toolkit::Rectangle field = regions[gallery::kPickerFieldId];
  ASSERT_TRUE(xdotool("mousemove " + run.screen_point(field.x + 40, field.y + 12) + " click 1"));
  ASSERT_TRUE(run.wait_for("picker open\n"));
  ASSERT_TRUE(xdotool(std::string("type --delay 60 ") + gallery::kPickerSearchedApp));
  ASSERT_TRUE(run.wait_for(std::string("search ") + gallery::kPickerSearchedApp + "\n"));
  EXPECT_EQ(run.count("picker highlight "), run.count("picker highlight none"));
  run.press(VK_DOWN);
  ASSERT_TRUE(run.wait_for("picker highlight 0\n"));
  run.press(VK_RETURN);
  ASSERT_TRUE(run.wait_for(std::string("search ") + gallery::kPickerSearchedPath + "\n"));
  ASSERT_TRUE(run.wait_for("picker closed\n"));
  EXPECT_EQ(run.count("browse\n"), 0);

  ASSERT_TRUE(xdotool("mousemove " + run.screen_point(field.x + 60, field.y + 12) + " click 1"));
  ASSERT_TRUE(run.wait_for("picker open\n", 2));
  run.press(VK_UP);
  ASSERT_TRUE(run.wait_for("picker highlight 1\n"));  // the browse row, after the one app
  run.press(VK_RETURN);
  ASSERT_TRUE(run.wait_for("browse\n"));
  ASSERT_TRUE(run.wait_for("picker closed\n", 2));
}

}  // namespace
}  // namespace quellmark
