// DirectWrite text: font resolution, measurement, caret positions, and text drawn offscreen in
// English and Traditional Chinese. Under Wine "Segoe UI" is absent, so these also show the
// fallback to an installed family.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "platform/windows/d2d_renderer.h"
#include "platform/windows/dwrite_text.h"
#include "toolkit/renderer.h"
#include "windows/render_pixels.h"

namespace quellmark {
namespace {

using platform::windows::DWriteText;
using platform::windows::PngImage;
using platform::windows::widen_with_offsets;
using testing::PixelBox;
using testing::Rgb;
using toolkit::Renderer;
using toolkit::TextAlign;
using toolkit::TextRun;
using toolkit::TextStyle;
using toolkit::TextWrap;

// Checks text on two levels. Plain tests build an engine with make_text and compare the numbers it
// returns; the DWriteScene tests draw a frame, get it back as an image and search it for ink. The
// two meet where a run is measured with the same string and style that was drawn, so that a drawn
// edge can be held against a measured width. Which font answers depends on the machine, so sizes
// and positions are mostly checked as ranges, while byte offsets and cache counts are exact.
constexpr float kUnbounded = std::numeric_limits<float>::infinity();
constexpr Rgb kWhite{255, 255, 255};
// The line height is 1.3 * 14 = 18.2. Measured heights are compared with this value and not with
// the font size, so a test that changes the size sets the line height along with it.
const TextStyle kLabel{"Segoe UI", 600, 14, 1.3f * 14};
// Four characters of three bytes each, spelled as escapes so the bytes do not depend on the
// encoding the compiler assumes for the source.
const char* const kChinese = "\xE7\xB9\x81\xE9\xAB\x94\xE4\xB8\xAD\xE6\x96\x87";  // 繁體中文

// A failed create is recorded without ending the test, because a fatal assertion cannot be used in
// a function that returns a value. The caller gets null and has to assert on the pointer before
// using it.
std::unique_ptr<DWriteText> make_text(std::string_view locale = "en-us") {
  auto made = DWriteText::create(locale);
  EXPECT_TRUE(made) << failure_text(made);
  return made ? std::move(*made) : nullptr;
}

TEST(DWriteWiden, MapsEveryUnitBackToItsByte) {
  struct Case {
    const char* name;
    std::string utf8;
    std::wstring wide;
    // One entry per UTF-16 unit plus a closing entry equal to the byte length, so there is one
    // more entry than there are units; empty text gives just {0}.
    std::vector<std::size_t> offsets;
  };
  // Both halves of a surrogate pair point at the first byte of their character, hence {0, 0, 4,
  // 5}. Malformed input becomes one U+FFFD per byte, which keeps the offsets moving one by one.
  // The stray byte literal is split because "\xFFb" would be read as a single escape.
  const Case cases[] = {
      {"empty", "", L"", {0}},
      {"ascii", "ab", L"ab", {0, 1, 2}},
      {"two-byte", "a\xC3\xA9", L"a\u00E9", {0, 1, 3}},
      {"cjk", "\xE7\xB9\x81x", L"\u7E41x", {0, 3, 4}},
      {"surrogate pair", "\xF0\x9F\x98\x80!", L"\xD83D\xDE00!", {0, 0, 4, 5}},
      {"stray byte",
       "a\xFF"
       "b",
       L"a\uFFFDb",
       {0, 1, 2, 3}},
      {"truncated", "\xE7\xB9", L"\uFFFD\uFFFD", {0, 1, 2}},
      {"overlong", "\xC0\xAF", L"\uFFFD\uFFFD", {0, 1, 2}},
      {"encoded surrogate", "\xED\xA0\x80", L"\uFFFD\uFFFD\uFFFD", {0, 1, 2, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto w = widen_with_offsets(c.utf8);
    EXPECT_EQ(w.text, c.wide);
    EXPECT_EQ(w.byte_of_unit, c.offsets);
  }
}

TEST(DWriteFonts, MissingFamiliesResolveToInstalledOnes) {
  auto text = make_text();
  ASSERT_TRUE(text);
  // The empty name has to resolve like an unknown one, to a family that is really installed.
  for (const char* requested : {"Segoe UI", "", "No Such Family 4711"}) {
    SCOPED_TRACE(requested);
    const std::string family = text->resolve_family(requested);
    EXPECT_FALSE(family.empty());
    EXPECT_TRUE(text->has_family(family)) << family;
  }
  // An installed family is used as asked; the first installed fallback stands in for the rest.
  std::string first_installed;
  for (const char* f : platform::windows::kFallbackFamilies) {
    if (text->has_family(f)) {
      first_installed = f;
      break;
    }
  }
  ASSERT_FALSE(first_installed.empty()) << "none of the fallback families is installed";
  EXPECT_EQ(text->resolve_family("No Such Family 4711"), first_installed);
  EXPECT_EQ(text->resolve_family(first_installed), first_installed);
  // Where Segoe UI is installed it is used as asked, so this expectation holds only without it.
  if (!text->has_family("Segoe UI")) {
    EXPECT_EQ(text->resolve_family("Segoe UI"), first_installed);
  }
}

TEST(DWriteMeasure, WiderStringsMeasureWiderAndLinesHaveTheirHeight) {
  auto text = make_text();
  ASSERT_TRUE(text);
  const char* growing[] = {"i", "ii", "Hello", "Hello, world", "Hello, world and more"};
  // Starting from zero makes the first string prove that it has a width at all.
  float previous = 0;
  for (const char* s : growing) {
    const auto m = text->measure(s, kLabel, kUnbounded, TextWrap::None);
    EXPECT_GT(m.width, previous) << s;
    EXPECT_NEAR(m.height, kLabel.line_height, 0.5f) << s;
    previous = m.width;
  }
  TextStyle big = kLabel;
  big.size = 28;
  big.line_height = 1.3f * 28;
  const auto small_m = text->measure("Hello", kLabel, kUnbounded, TextWrap::None);
  const auto big_m = text->measure("Hello", big, kUnbounded, TextWrap::None);
  // Doubling the size should about double the width. The factor 1.6 leaves room for advances that
  // do not scale exactly: a width of 35 at size 14 must pass 56 at size 28.
  EXPECT_GT(big_m.width, small_m.width * 1.6f);
  EXPECT_NEAR(big_m.height, big.line_height, 0.5f);

  // A family that is not installed measures as its stand-in, never as nothing.
  TextStyle missing = kLabel;
  missing.family = "No Such Family 4711";
  TextStyle resolved = kLabel;
  resolved.family = text->resolve_family("No Such Family 4711");
  // The results are compared exactly, not within a tolerance, since both calls should end up with
  // the same font.
  EXPECT_EQ(text->measure("Hello", missing, kUnbounded, TextWrap::None),
            text->measure("Hello", resolved, kUnbounded, TextWrap::None));
}

TEST(DWriteMeasure, TraditionalChineseMeasuresLikeText) {
  auto text = make_text("zh-tw");
  ASSERT_TRUE(text);
  const auto one = text->measure("\xE7\xB9\x81", kLabel, kUnbounded, TextWrap::None);
  const auto four = text->measure(kChinese, kLabel, kUnbounded, TextWrap::None);
  EXPECT_GT(one.width, 5.0f);
  // Ideographs are about as wide as the font size, so four come to roughly 56 against 14 for one.
  // Asking for more than three times the width catches a character that was lost or collapsed.
  EXPECT_GT(four.width, one.width * 3);
  EXPECT_NEAR(four.height, kLabel.line_height, 0.5f);
}

TEST(DWriteMeasure, WrappingBreaksAtTheWidth) {
  auto text = make_text();
  ASSERT_TRUE(text);
  const std::string sentence = "The quick brown fox jumps over the lazy dog again and again";
  const auto line = text->measure(sentence, kLabel, kUnbounded, TextWrap::Word);
  const auto wrapped = text->measure(sentence, kLabel, 120, TextWrap::Word);
  const auto unwrapped = text->measure(sentence, kLabel, 120, TextWrap::None);
  // The sentence has to be clearly longer than 120, or the wrapped measurement below would have
  // nothing to break.
  EXPECT_GT(line.width, 200);
  EXPECT_LE(wrapped.width, 120.5f);
  // 2.5 * 18.2 is 45.5, so two lines (36.4) fail and three (54.6) pass.
  EXPECT_GE(wrapped.height, 2.5f * kLabel.line_height);
  // The height is a whole number of lines.
  const float lines = wrapped.height / kLabel.line_height;
  EXPECT_NEAR(lines, std::round(lines), 0.05f);
  // Without wrapping, the width limit must not affect the measurement: a limit of 120 gives the
  // same result as no limit.
  EXPECT_EQ(unwrapped, line);
}

TEST(DWriteCaret, ClusterPositionsStepThroughTheText) {
  auto text = make_text();
  ASSERT_TRUE(text);
  struct Case {
    const char* name;
    std::string text;
    // Byte offsets of the caret stops: the start of each cluster, then the end of the text.
    std::vector<std::size_t> offsets;
  };
  // In the mixed case the clusters take 1, 3, 4 and 1 bytes, giving 0, 1, 4, 8, 9. The emoji is
  // two UTF-16 units but a single stop, so the caret cannot land inside it.
  const Case cases[] = {
      {"empty", "", {0}},
      {"ascii", "Hello", {0, 1, 2, 3, 4, 5}},
      {"mixed",
       "a\xE7\xB9\x81\xF0\x9F\x98\x80"
       "b",
       {0, 1, 4, 8, 9}},
      {"trailing space", "ab ", {0, 1, 2, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::size_t> offsets;
    const auto positions = text->cluster_positions(c.text, kLabel, &offsets);
    EXPECT_EQ(offsets, c.offsets);
    // Fatal on purpose, because the lines below read the first element and index the rest.
    ASSERT_EQ(positions.size(), c.offsets.size());
    EXPECT_EQ(positions.front(), 0.0f);
    // Strictly growing positions mean that a trailing space also moves the caret, although it
    // draws nothing.
    for (std::size_t i = 1; i < positions.size(); ++i)
      EXPECT_GT(positions[i], positions[i - 1]);
    if (c.text.back() != ' ') {
      EXPECT_NEAR(positions.back(), text->measure(c.text, kLabel, kUnbounded, TextWrap::None).width,
                  0.5f);
    }
  }
  // Without a place for offsets the positions still come.
  EXPECT_EQ(text->cluster_positions("abc", kLabel, nullptr).size(), 4u);
}

TEST(DWriteCache, LayoutsAreReusedUntilTheLocaleChanges) {
  auto text = make_text();
  ASSERT_TRUE(text);
  auto a =
      text->layout("Hello", kLabel, {100, 20}, TextWrap::None, TextAlign::Start, TextAlign::Start);
  auto b =
      text->layout("Hello", kLabel, {100, 20}, TextWrap::None, TextAlign::Start, TextAlign::Start);
  auto c =
      text->layout("Hello", kLabel, {100, 20}, TextWrap::None, TextAlign::Center, TextAlign::Start);
  ASSERT_TRUE(a);
  // Comparing pointers shows that the second call returned the kept object and not an equal new
  // one. Alignment is part of the key, so the three calls leave two entries.
  EXPECT_EQ(a.Get(), b.Get());
  EXPECT_NE(a.Get(), c.Get());
  EXPECT_EQ(text->cached_layouts(), 2u);
  // A layout made under the old locale must not be served after the change, so the cache has to be
  // empty. The name is also kept in lower case, whatever case was passed in.
  text->set_locale("zh-TW");
  EXPECT_EQ(text->locale(), "zh-tw");
  EXPECT_EQ(text->cached_layouts(), 0u);
}

// The box of pixels that are not background, in device pixels; empty when there are none.
PixelBox ink(const PngImage& image, PixelBox within) {
  // Starts inside out, with the minimum at the far edges and the maximum at the near ones, so the
  // first ink pixel sets all four sides. Without ink the box stays inverted, {300, 40, 0, 0} for a
  // 300 by 40 area, which is why callers assert x0 < x1.
  PixelBox out{within.x1, within.y1, within.x0, within.y0};
  for (int y = within.y0; y < within.y1; ++y) {
    for (int x = within.x0; x < within.x1; ++x) {
      // The tolerance of 60 leaves out the faintest antialiased fringe, which would otherwise push
      // the box outwards.
      if (testing::close_to(image.at(x, y), kWhite, 60)) continue;
      out.x0 = std::min(out.x0, x);
      out.y0 = std::min(out.y0, y);
      // The far sides are exclusive: a single ink pixel at x = 5 gives the range 5 to 6.
      out.x1 = std::max(out.x1, x + 1);
      out.y1 = std::max(out.y1, y + 1);
    }
  }
  return out;
}

// Builds a single-line run at size 20 with a line height of 26, so a box 26 high holds exactly one
// line. Tests that need wrapping or alignment set it on the returned run.
TextRun run(std::string s, toolkit::Rectangle bounds, toolkit::Color color = {0, 0, 0, 1}) {
  TextRun r;
  r.text = std::move(s);
  r.style = kLabel;
  r.style.size = 20;
  r.style.line_height = 26;
  r.color = color;
  r.bounds = bounds;
  r.wrap = TextWrap::None;
  return r;
}

using DWriteScene = testing::SceneFixture;

TEST_F(DWriteScene, EnglishAndChineseTextDrawWhereTheyAreMeasured) {
  text_->set_locale("zh-tw");
  const TextRun english = run("Hello, world", {10, 10, 280, 26});
  const TextRun chinese = run(kChinese, {10, 50, 280, 26}, {0.8f, 0, 0, 1});
  const auto english_m = text_->measure(english.text, english.style, kUnbounded, TextWrap::None);
  const auto chinese_m = text_->measure(chinese.text, chinese.style, kUnbounded, TextWrap::None);
  PngImage image = draw("text", {300, 90}, 1, [&](Renderer& r) {
    r.draw_text(english);
    r.draw_text(chinese);
  });
  // Fatal because the pixel boxes below assume an image of this width.
  ASSERT_EQ(image.width, 300u);

  // The band ends at row 40, between the English box (10 to 36) and the Chinese one (from 50), so
  // neither run's ink counts for the other.
  const PixelBox e = ink(image, {0, 0, 300, 40});
  EXPECT_GT(testing::count_not_near(image, {0, 0, 300, 40}, kWhite), 80);
  EXPECT_GE(e.x0, 10);
  // The first letter may start a few pixels inside its box because of its side bearing, but never
  // to the left of it.
  EXPECT_LE(e.x0, 14);
  EXPECT_NEAR(e.x1, 10 + english_m.width, 4);
  EXPECT_GE(e.y0, 10);
  EXPECT_LE(e.y1, 38);

  const PixelBox c = ink(image, {0, 44, 300, 90});
  EXPECT_GT(testing::count_not_near(image, {0, 44, 300, 90}, kWhite), 80);
  EXPECT_GE(c.x0, 10);
  EXPECT_NEAR(c.x1, 10 + chinese_m.width, 4);
  // The Chinese run is red: its darkest pixels keep red over green and blue.
  int red = 0;
  for (int y = c.y0; y < c.y1; ++y) {
    for (int x = c.x0; x < c.x1; ++x) {
      const auto p = image.at(x, y);
      // Red at 0.8 is about 204. Edge pixels blend with the white background, which raises green
      // and blue, so only solid parts of the strokes count.
      if (p.r > 150 && p.g < 60 && p.b < 60) ++red;
    }
  }
  EXPECT_GT(red, 20);
  EXPECT_EQ(testing::count_not_near(image, {0, 80, 300, 90}, kWhite), 0);
}

TEST_F(DWriteScene, TextFollowsTranslationAndFadesWithOpacity) {
  const TextRun label = run("Faded", {0, 0, 100, 26});
  const PngImage image = draw("faded", {220, 60}, 1, [&](Renderer& r) {
    r.draw_text(label);
    // The same run is drawn again under both effects, and the pops come in the reverse order of
    // the pushes.
    r.push_translation({110, 20});
    r.push_opacity(0.5f);
    r.draw_text(label);
    r.pop_opacity();
    r.pop_translation();
  });
  ASSERT_EQ(image.width, 220u);
  // The first label's box ends at 100 and the moved one starts at 110, so splitting at 105 keeps
  // them apart.
  const PixelBox plain = ink(image, {0, 0, 105, 60});
  const PixelBox moved = ink(image, {105, 0, 220, 60});
  ASSERT_LT(moved.x0, moved.x1) << "nothing drawn under the translation";
  EXPECT_NEAR(moved.x0, plain.x0 + 110, 1);
  EXPECT_NEAR(moved.y0, plain.y0 + 20, 1);
  auto darkest = [&image](PixelBox b) {
    int least = 255;
    for (int y = b.y0; y < b.y1; ++y) {
      for (int x = b.x0; x < b.x1; ++x)
        least = std::min<int>(least, image.at(x, y).g);
    }
    return least;
  };
  EXPECT_LT(darkest(plain), 40);
  EXPECT_GT(darkest(moved), 100);  // half black over white, never full black
  // Half opacity gives about 128. Opacity that was ignored would come out near 0, and applied
  // twice about 191, so both fall outside the window.
  EXPECT_LT(darkest(moved), 160);
}

TEST_F(DWriteScene, ScaleEnlargesTextAroundTheSamePlace) {
  const TextRun label = run("Scaled", {10, 10, 150, 26});
  const PngImage one = draw("scale-1", {170, 46}, 1, [&](Renderer& r) { r.draw_text(label); });
  // The size passed to draw is in unscaled units: 170 by 46 at scale 2 yields an image of 340 by
  // 92.
  const PngImage two = draw("scale-2", {170, 46}, 2, [&](Renderer& r) { r.draw_text(label); });
  ASSERT_EQ(one.width, 170u);
  ASSERT_EQ(two.width, 340u);
  const PixelBox a = ink(one, {0, 0, 170, 46});
  const PixelBox b = ink(two, {0, 0, 340, 92});
  ASSERT_LT(a.x0, a.x1);
  ASSERT_LT(b.x0, b.x1);
  // Each edge in the small image is already rounded to a pixel and doubling doubles that error,
  // hence a few pixels of tolerance.
  EXPECT_NEAR(b.x0, 2 * a.x0, 3);
  EXPECT_NEAR(b.x1, 2 * a.x1, 4);
  EXPECT_NEAR(b.y0, 2 * a.y0, 3);
  EXPECT_NEAR(b.y1, 2 * a.y1, 4);
}

TEST_F(DWriteScene, AlignmentPlacesTheRunInItsBox) {
  struct Case {
    TextAlign x;
    TextAlign y;
  };
  const Case cases[] = {{TextAlign::Start, TextAlign::Start},
                        {TextAlign::Center, TextAlign::Center},
                        {TextAlign::End, TextAlign::End}};
  const TextRun base = run("Align", {10, 10, 280, 60});
  const auto m = text_->measure(base.text, base.style, kUnbounded, TextWrap::None);
  std::vector<TextRun> runs;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    TextRun r = base;
    // The boxes start at 10, 90 and 170 and are 60 high, so a gap of 20 keeps the rows apart.
    r.bounds.y = 10 + 80.0f * i;
    r.align_x = cases[i].x;
    r.align_y = cases[i].y;
    runs.push_back(r);
  }
  PngImage image = draw("align", {300, 250}, 1, [&](Renderer& r) {
    for (const auto& each : runs)
      r.draw_text(each);
  });
  ASSERT_EQ(image.width, 300u);
  for (std::size_t i = 0; i < runs.size(); ++i) {
    SCOPED_TRACE(i);
    const int top = static_cast<int>(runs[i].bounds.y);
    const PixelBox b = ink(image, {0, top, 300, top + 60});
    ASSERT_LT(b.x0, b.x1) << "nothing drawn";
    const float slack_x = 280 - m.width, slack_y = 60 - m.height;
    // The index doubles as the share of free space before the text: none, half, all. The cases
    // must therefore stay in the order Start, Center, End. With a measured height of 26 the
    // vertical slack is 34 and the tops move by 0, 17 and 34.
    const float expected_left = 10 + slack_x * static_cast<float>(i) / 2;
    const float expected_top = top + slack_y * static_cast<float>(i) / 2;
    EXPECT_NEAR(b.x0, expected_left, 4);
    EXPECT_GE(b.y0, expected_top);
    EXPECT_LE(b.y1, expected_top + m.height + 1);
  }
}

// Pixels of `image` inside `box` that are not background.
int ink_pixels(const PngImage& image, PixelBox box) {
  // Uses the same tolerance as ink, so the count and the box agree on what is ink.
  return testing::count_not_near(image, box, kWhite, 60);
}

// Text is drawn from glyphs rasterised once and kept; what it looks like must not move away from
// DirectWrite's own drawing of the same layouts, at any scale, in either script.
TEST_F(DWriteScene, TextFromKeptGlyphsLooksLikeDirectWritesOwn) {
  text_->set_locale("zh-tw");
  // The third run starts at a fractional position, so its glyphs fall between pixels even at scale
  // 1.
  const std::vector<TextRun> runs{
      run("Quellmark 100% CPU", {10, 8, 280, 26}),
      run(kChinese, {10, 44, 280, 26}, {0.8f, 0, 0, 1}),
      run("Fractional place", {10.4f, 80.6f, 280, 26}),
  };
  for (float scale : {1.0f, 1.25f, 2.0f}) {
    SCOPED_TRACE(scale);
    // Returns the drawing callback for one of the two paths. The flag is captured by value because
    // the parameter is gone by the time draw calls it.
    auto scene = [&](bool kept) {
      return [&, kept](Renderer& r) {
        auto* d2d = dynamic_cast<platform::windows::D2DRenderer*>(&r);
        ASSERT_NE(d2d, nullptr);
        d2d->use_text_masks(kept);
        for (const TextRun& t : runs)
          r.draw_text(t);
        // The bitmap count proves which path drew the frame. If the switch did nothing, both
        // images would come from the same path and the comparison would pass without testing
        // anything.
        if (kept) {
          EXPECT_EQ(d2d->cached_text_bitmaps(), runs.size());
        } else {
          EXPECT_EQ(d2d->cached_text_bitmaps(), 0u);
        }
      };
    };
    const int tag = static_cast<int>(scale * 100);
    const PngImage kept = draw("kept-" + std::to_string(tag), {300, 116}, scale, scene(true));
    const PngImage own = draw("own-" + std::to_string(tag), {300, 116}, scale, scene(false));
    ASSERT_EQ(kept.width, own.width);
    for (int i = 0; i < 3; ++i) {
      SCOPED_TRACE(i);
      // The bands cover 4 to 38, 40 to 74 and 76 to 110 before scaling, one for each run,
      // following their spacing of about 36.
      const int y0 = static_cast<int>(std::floor((i * 36 + 4) * scale));
      const PixelBox band{0, y0, static_cast<int>(kept.width),
                          static_cast<int>(std::floor((i * 36 + 38) * scale))};
      const PixelBox a = ink(kept, band), b = ink(own, band);
      ASSERT_LT(a.x0, a.x1) << "no text drawn from the kept glyphs";
      // Allows 2 pixels at scale 1 and 3 at scales 1.25 and 2.
      const int slack = static_cast<int>(std::ceil(scale)) + 1;
      EXPECT_NEAR(a.x0, b.x0, slack);
      EXPECT_NEAR(a.x1, b.x1, slack);
      EXPECT_NEAR(a.y0, b.y0, slack);
      EXPECT_NEAR(a.y1, b.y1, slack);
      // Edges can agree while the strokes are thinner or bolder, so the amount of ink is compared
      // too: 550 pixels against 500 gives 1.1 and passes, 700 against 500 gives 1.4 and fails.
      const double ratio = static_cast<double>(ink_pixels(kept, band)) / ink_pixels(own, band);
      EXPECT_GT(ratio, 0.8);
      EXPECT_LT(ratio, 1.25);
    }
    // The red run stays red.
    int red = 0;
    const PixelBox chinese = ink(kept, {0, static_cast<int>(40 * scale),
                                        static_cast<int>(kept.width), static_cast<int>(74 * scale)});
    for (int y = chinese.y0; y < chinese.y1; ++y) {
      for (int x = chinese.x0; x < chinese.x1; ++x) {
        const auto p = kept.at(x, y);
        if (p.r > 150 && p.g < 60 && p.b < 60) ++red;
      }
    }
    EXPECT_GT(red, 20);
  }
}

// A glyph is rasterised once for its face, size and place within a pixel: drawing the same
// text again, elsewhere, in another colour or in another layout costs no rasterising; another
// size does.
TEST_F(DWriteScene, GlyphsAreRasterisedOnceAndLayoutsKeptPerColour) {
  const TextRun first = run("Rasterised once", {0, 0, 200, 26});
  draw("once", {220, 140}, 1, [&](Renderer& r) {
    auto* d2d = dynamic_cast<platform::windows::D2DRenderer*>(&r);
    ASSERT_NE(d2d, nullptr);
    r.draw_text(first);
    const std::size_t glyphs = d2d->text_masks().rasterised();
    // The text has eleven different letters, so ten is a modest lower bound.
    EXPECT_GE(glyphs, 10u);
    // Every kept glyph was rasterised once or served from another phase of itself.
    EXPECT_EQ(d2d->text_masks().cached_glyphs(), glyphs + d2d->text_masks().shared_phases());
    TextRun moved = first;
    // A move by whole pixels keeps each glyph at the same place within its pixel, and the position
    // is not part of the layout, so this draw adds neither a glyph nor a bitmap.
    moved.bounds.y = 30;
    r.draw_text(moved);
    TextRun wider = first;
    wider.bounds = {0, 60, 210, 26};  // another layout of the same text
    r.draw_text(wider);
    TextRun blue = first;
    blue.bounds.y = 90;
    blue.color = {0, 0, 1, 1};
    r.draw_text(blue);
    EXPECT_EQ(d2d->text_masks().rasterised(), glyphs);
    // One bitmap each for the first layout in black and blue, one for the wider layout.
    EXPECT_EQ(d2d->cached_text_bitmaps(), 3u);
    TextRun larger = first;
    larger.bounds.y = 110;
    // Only the font size changes, so the growing count comes from the new size alone.
    larger.style.size = 24;
    r.draw_text(larger);
    EXPECT_GT(d2d->text_masks().rasterised(), glyphs);
  });
}

TEST_F(DWriteScene, UnwrappedTextIsCutAtItsBoxAndWrappedTextFlowsDown) {
  TextRun cut = run("Clipped text that runs on and on", {10, 10, 60, 26});
  TextRun flowing = run("Wrapped text that runs on and on", {10, 50, 120, 100});
  flowing.wrap = TextWrap::Word;
  // Measured with the same width and wrapping as the drawn box, so the height predicts where the
  // last line ends.
  const auto flowing_m =
      text_->measure(flowing.text, flowing.style, flowing.bounds.width, TextWrap::Word);
  PngImage image = draw("wrap", {300, 160}, 1, [&](Renderer& r) {
    r.draw_text(cut);
    r.draw_text(flowing);
  });
  ASSERT_EQ(image.width, 300u);
  EXPECT_GT(testing::count_not_near(image, {10, 10, 70, 36}, kWhite), 40);
  // The cut box ends at x = 70, and these rows lie above the wrapped run, so a single pixel here
  // would mean text spilling out of its box.
  EXPECT_EQ(testing::count_not_near(image, {70, 0, 300, 44}, kWhite), 0);
  const PixelBox f = ink(image, {0, 46, 300, 160});
  EXPECT_LE(f.x1, 131);
  EXPECT_GT(f.y1, 50 + 2 * 26);  // at least three lines
  // The tolerance is wide because the ink ends above the bottom of the last line, depending on its
  // letters.
  EXPECT_NEAR(f.y1, 50 + flowing_m.height, 10);
}

}  // namespace
}  // namespace quellmark
