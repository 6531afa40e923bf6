// The gallery photographs the window's root view in each state, in both themes and languages:
// the backdrop dims everything outside the card, the card holds the dialog's colour, and every
// button the state offers has drawn content where the layout put it.

#include <windows.h>

#include <gtest/gtest.h>

#include <map>

#include "platform/windows/dwrite_text.h"
#include "platform/windows/offscreen_png.h"
#include "platform/windows/wide.h"
#include "support/temp_dir.h"
#include "toolkit/operation.h"
#include "toolkit/user_interface.h"
#include "ui/strings/strings.h"
#include "windows/gallery/root_scenes.h"
#include "windows/render_pixels.h"
#include "windows/support/gallery_runs.h"

namespace quellmark {
namespace {

namespace pw = platform::windows;
using testing::box_of;
using testing::PixelBox;
using testing::rgb;
using testing::Rgb;
using testing::run_gallery;

// The laid-out rectangles of one scene by region id. The language is a parameter because the texts
// differ between languages; the theme is not, so the light and the dark shot of a scene are
// checked against the same rectangles.
std::map<std::string, toolkit::Rectangle> regions_of(const std::string& scene, bool chinese) {
  return testing::regions_of_scene(gallery::root_scene_view, gallery::root_scene_size(), scene,
                                   chinese);
}

TEST(RootViewShots, EveryStatePhotographedInBothThemesAndLanguages) {
  testing::TempDir dir;
  // Everything below reads the pictures this run writes into the temporary folder, so a failed run
  // ends the test here.
  ASSERT_EQ(run_gallery(L"--root \"" + dir.path().wstring() + L"\""), 0);

  // The buttons each scene must offer, by text key. A scene that shows the card has to be listed,
  // because buttons.at throws for a missing key.
  const std::map<std::string, std::vector<std::string>> buttons = {
      {"root-normal", {}},
      {"root-status", {"common.done"}},
      {"root-asking", {"common.cancel", "tray.exit"}},
      {"root-asking-unsaved",
       {"common.cancel", "exit_prompt.save_and_exit", "exit_prompt.without_saving"}},
      {"root-exiting", {}},
      {"root-timer-refusal", {"common.done"}},
  };
  testing::for_each_scene_shot(
      dir.path(), gallery::root_scene_names(), gallery::root_scene_size(), gallery::root_shot_name,
      [&buttons](const std::string& scene, bool dark, bool chinese, const pw::PngImage& shot) {
        const pw::PngImage* image = &shot;
        const auto theme = gallery::root_theme(dark);
        const Rgb background = rgb(theme->palette.background);
        const auto regions = regions_of(scene, chinese);
        const auto card = regions.find(kExitPromptCardId);
        if (scene == "root-normal") {
          EXPECT_EQ(card, regions.end());
          EXPECT_TRUE(testing::close_to(image->at(1100, 740), background));
          return;
        }
        // The backdrop: the background under black at 45 %.
        const Rgb dimmed{static_cast<int>(background.r * 0.55 + 0.5),
                         static_cast<int>(background.g * 0.55 + 0.5),
                         static_cast<int>(background.b * 0.55 + 0.5)};
        EXPECT_TRUE(testing::close_to(image->at(1100, 740), dimmed, 12));
        EXPECT_TRUE(testing::close_to(image->at(5, 5), dimmed, 12));
        // The lines below dereference the iterator. A failed ASSERT leaves only this lambda call.
        ASSERT_NE(card, regions.end());
        EXPECT_EQ(card->second.width, 640);
        const Rgb card_colour = rgb(theme->extended.background.weak.color);
        EXPECT_TRUE(testing::close_to(
            image->at(static_cast<int>(card->second.x) + 4, static_cast<int>(card->second.y) + 4),
            card_colour));
        for (const auto& key : buttons.at(scene)) {
          const auto button = regions.find(exit_prompt_button_id(key));
          ASSERT_NE(button, regions.end()) << key;
          // A button that was laid out but never painted would show only the card's colour in its
          // box and count close to zero.
          EXPECT_GE(testing::count_not_near(*image, box_of(button->second), card_colour), 40)
              << key;
        }
        // The reverse check: a button region that the table does not list for the scene is a
        // failure. For root-exiting the list is empty, so a single button there fails. The prefix
        // is cut off to get the key, as in exit_prompt.button.common.done, which gives
        // common.done.
        for (const auto& [id, bounds] : regions) {
          if (id.rfind("exit_prompt.button.", 0) != 0) continue;
          const std::string key = id.substr(std::string("exit_prompt.button.").size());
          const auto& offered = buttons.at(scene);
          EXPECT_NE(std::find(offered.begin(), offered.end(), key), offered.end()) << key;
        }
      });
}

}  // namespace
}  // namespace quellmark
