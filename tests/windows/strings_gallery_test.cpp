// The longest text of every area, photographed as the gallery does at the main column's width at
// the smallest window (380 px) and at the side panel's (228 px), in both languages and themes:
// every text is a real table text, wraps inside its column without being cut, and draws.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>
#include <string>

#include "core/text.h"
#include "platform/windows/dwrite_text.h"
#include "platform/windows/offscreen_png.h"
#include "platform/windows/offscreen_view.h"
#include "support/temp_dir.h"
#include "ui/strings/strings.h"
#include "ui/strings/table_text.h"
#include "windows/gallery/gallery.h"
#include "windows/gallery/strings_scene.h"
#include "windows/render_pixels.h"
#include "windows/support/gallery_runs.h"

namespace quellmark {
namespace {

namespace pw = platform::windows;

testing::Rgb rgb(toolkit::Color c) {
  return {static_cast<int>(c.r * 255 + 0.5f), static_cast<int>(c.g * 255 + 0.5f),
          static_cast<int>(c.b * 255 + 0.5f)};
}

// The widest run of the text that a line break cannot split: characters between spaces and
// ideographs (a line may break next to an ideograph).
float widest_unbreakable(pw::DWriteText& text, std::string_view utf8,
                         const toolkit::TextStyle& style) {
  float widest = 0;
  std::string run;
  auto flush = [&] {
    if (!run.empty())
      widest = std::max(widest, text.measure(run, style, 1.0e6f, toolkit::TextWrap::None).width);
    run.clear();
  };
  for (const char32_t cp : testing::code_points(utf8)) {
    if (cp == U' ' || testing::is_cjk_ideograph(cp)) {
      flush();
    } else {
      append_utf8(run, cp);
    }
  }
  flush();
  return widest;
}

TEST(StringsGallery, LongestTextOfEachAreaWrapsInsideTheColumnAndDraws) {
  testing::TempDir dir;
  for (float column : {gallery::kMainColumnWidth, gallery::kSidePanelWidth}) {
    for (auto language : {gallery::Language::English, gallery::Language::Chinese}) {
      for (bool dark : {false, true}) {
        const char* locale = language == gallery::Language::Chinese ? "zh-TW" : "en";
        SCOPED_TRACE(std::string(locale) + " " + std::to_string(column) + (dark ? " dark" : ""));
        auto made = pw::DWriteText::create(gallery::locale_of(language));
        ASSERT_TRUE(made) << failure_text(made);
        pw::DWriteText& text = **made;

        const auto keys = gallery::longest_keys(locale);
        ASSERT_EQ(keys.size(), 45u);
        std::set<std::string_view> areas;
        for (std::string_view key : keys) areas.insert(key.substr(0, key.find('.')));
        EXPECT_EQ(areas.size(), 45u);

        const float width = column + 2 * gallery::kScenePadding;
        const auto layout = gallery::lay_out(gallery::texts_view(keys, locale, column), width, text);
        gallery::State state;
        state.dark = dark;
        pw::ViewShot shot;
        shot.size = {width, std::ceil(layout.height)};
        shot.theme = gallery::theme_of(state);
        shot.text = &text;
        const auto file = dir / "shot.png";
        ASSERT_TRUE(pw::render_view_to_png(file, gallery::texts_view(keys, locale, column), shot));
        auto image = pw::read_png(file);
        ASSERT_TRUE(image);
        ASSERT_EQ(image->width, static_cast<std::uint32_t>(width));
        const testing::Rgb background = rgb(shot.theme->palette.background);

        int wrapped = 0;
        for (std::string_view key : keys) {
          SCOPED_TRACE(std::string(key));
          const auto shown = translate(locale, key);
          ASSERT_TRUE(shown);  // a real text, not the key
          ASSERT_TRUE(layout.regions.contains(std::string(key)));
          const toolkit::Rectangle r = layout.regions.at(std::string(key));
          const auto style = gallery::scene_text_style();
          const auto fitted = text.measure(*shown, style, column, toolkit::TextWrap::Word);
          const auto one_line = text.measure(*shown, style, 1.0e6f, toolkit::TextWrap::None);
          // As tall as all of its wrapped lines: nothing cut off.
          EXPECT_NEAR(r.height, fitted.height, 0.5f);
          // Wider than the column only by a word that cannot be broken, such as a Windows
          // function name with the punctuation that sticks to it.
          const float word = widest_unbreakable(text, *shown, style);
          EXPECT_LE(fitted.width, std::max(column, word) + 0.5f);
          if (fitted.width > column + 0.5f) {
            std::printf("%s at %.0f px: %s is %.0f px and cannot wrap\n", std::string(key).c_str(),
                        column, locale, word);
          }
          EXPECT_LE(r.bottom(), static_cast<float>(image->height));
          if (one_line.width > column) {
            ++wrapped;
            EXPECT_GE(fitted.height, 2 * style.line_height - 0.5f);
          }
          const int ink = testing::count_not_near(
              *image, {static_cast<int>(r.x), static_cast<int>(r.y), static_cast<int>(r.right()),
                       static_cast<int>(r.bottom())},
              background);
          EXPECT_GE(ink, std::max(20, static_cast<int>(fitted.width * fitted.height * 0.02f)));
        }
        EXPECT_GT(wrapped, 10);  // the long help texts really wrap
      }
    }
  }
}

// The rows of the Chinese wording rules, as the gallery photographs them for reading: each draws
// its whole text in both themes and languages.
TEST(StringsGallery, TheWordingRowsDrawInEveryLook) {
  testing::TempDir dir;
  ASSERT_EQ(testing::run_gallery(L"--wording \"" + dir.path().wstring() + L"\""), 0);
  const auto keys = gallery::wording_keys();
  for (auto language : {gallery::Language::English, gallery::Language::Chinese}) {
    const bool zh = language == gallery::Language::Chinese;
    const char* locale = zh ? "zh-TW" : "en";
    auto made = pw::DWriteText::create(gallery::locale_of(language));
    ASSERT_TRUE(made) << failure_text(made);
    const float width = gallery::kMainColumnWidth + 2 * gallery::kScenePadding;
    const auto layout = gallery::lay_out(gallery::texts_view(keys, locale, gallery::kMainColumnWidth),
                                         width, **made);
    for (bool dark : {false, true}) {
      const std::string name =
          std::string("wording") + (dark ? "-dark" : "-light") + (zh ? "-zh" : "-en") + ".png";
      SCOPED_TRACE(name);
      auto image = pw::read_png(dir.path() / name);
      ASSERT_TRUE(image);
      ASSERT_EQ(image->width, static_cast<std::uint32_t>(width));
      gallery::State state;
      state.dark = dark;
      const testing::Rgb background = rgb(gallery::theme_of(state)->palette.background);
      for (std::string_view key : keys) {
        SCOPED_TRACE(std::string(key));
        ASSERT_TRUE(translate(locale, key));
        const toolkit::Rectangle r = layout.regions.at(std::string(key));
        EXPECT_LE(r.bottom(), static_cast<float>(image->height));
        EXPECT_GE(testing::count_not_near(*image,
                                          {static_cast<int>(r.x), static_cast<int>(r.y),
                                           static_cast<int>(r.right()), static_cast<int>(r.bottom())},
                                          background),
                  20);
      }
    }
  }
}

}  // namespace
}  // namespace quellmark
