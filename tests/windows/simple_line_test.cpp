// Numbers on one line, or wrapped after spaces, are measured and drawn from their glyphs'
// advances, with no layout: what that gives must be what DirectWrite's own layout of the same
// text measures and draws, to the last byte of the mask, and every text it cannot promise that
// for must go to DirectWrite.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "platform/windows/d2d_renderer.h"
#include "platform/windows/dwrite_text.h"
#include "platform/windows/simple_text.h"
#include "platform/windows/wide.h"
#include "toolkit/controls.h"
#include "toolkit/renderer.h"
#include "test_paths.h"

namespace quellmark {
namespace {

using platform::windows::ComPtr;
using platform::windows::D2DRenderer;
using platform::windows::DWriteText;
using platform::windows::SimpleText;
using toolkit::CoverageMask;
using toolkit::Rectangle;
using toolkit::TextAlign;
using toolkit::TextRun;
using toolkit::TextStyle;
using toolkit::TextWrap;

constexpr float kUnbounded = std::numeric_limits<float>::infinity();

std::unique_ptr<DWriteText> make_text(std::string_view locale, bool simple) {
  auto made = DWriteText::create(locale);
  EXPECT_TRUE(made) << failure_text(made);
  if (!made) return nullptr;
  (*made)->use_simple_lines(simple);
  return std::move(*made);
}

// The simple path and DirectWrite's, side by side.
struct Pair {
  explicit Pair(std::string_view locale)
      : simple(make_text(locale, true)), laid_out(make_text(locale, false)) {
    if (simple) simple_masks = std::make_unique<D2DRenderer>(*simple);
    if (laid_out) laid_out_masks = std::make_unique<D2DRenderer>(*laid_out);
  }
  bool ready() const { return simple_masks && laid_out_masks; }
  std::unique_ptr<DWriteText> simple, laid_out;
  std::unique_ptr<D2DRenderer> simple_masks, laid_out_masks;
};

TextRun run_of(const std::string& text, const TextStyle& style, Rectangle box, TextAlign x,
               TextAlign y, TextWrap wrap) {
  return TextRun{text, style, {0, 0, 0, 1}, box, x, y, wrap};
}

void expect_same_mask(const CoverageMask& got, const CoverageMask& want) {
  EXPECT_EQ(got.left, want.left);
  EXPECT_EQ(got.top, want.top);
  EXPECT_EQ(got.width, want.width);
  EXPECT_EQ(got.height, want.height);
  ASSERT_EQ(got.alpha.size(), want.alpha.size());
  std::size_t differ = 0;
  for (std::size_t i = 0; i < got.alpha.size(); ++i)
    differ += got.alpha[i] != want.alpha[i];
  EXPECT_EQ(differ, 0u) << "of " << got.alpha.size() << " bytes";
}

const char* const kNumbers[] = {
    "Usage: 582.2 MB / 23.5 GB",
    "2.3%",
    "Usage: 2.3%",
    "Freq: 2.60 GHz",
    "Read: 1.2 MB/s",
    "17.7 % 11 71 -7",
    "AVAVAV To Te Wa y. 4",
    "  42  ",
    // Every code point it takes, in both faces.
    "ABCDEFGHIJKLMNOPQRSTUVWXYZ 0123456789",
    "abcdeghijklmnopqrstuvwxyz 0123456789",
    "(#12) [x=3, y=-4] {~<>|\\_@$&*+!?;} 0",
};

const TextStyle kStyles[] = {
    {"", 400, 13, 18},
    {"Segoe UI", 600, 14, 1.3f * 14},
    {"", 700, 20, 0},  // spaced from its size
    {"", 400, 11.5f, 15.3f},
};

TEST(DWriteSimpleLine, MeasuresAndDrawsNumbersAsDirectWriteLaysThemOut) {
  const TextAlign aligns[] = {TextAlign::Start, TextAlign::Center, TextAlign::End};
  std::size_t compared = 0;
  for (const char* locale : {"en-us", "zh-tw"}) {
    Pair pair(locale);
    ASSERT_TRUE(pair.ready());
    for (const char* number : kNumbers) {
      for (const TextStyle& style : kStyles) {
        const std::string text = number;
        SCOPED_TRACE(std::string(locale) + " \"" + text + "\" at " + std::to_string(style.size) +
                     " weight " + std::to_string(style.weight));
        ASSERT_TRUE(pair.simple->simple_line(text, style)) << "declined";
        const auto want = pair.laid_out->measure(text, style, kUnbounded, TextWrap::None);
        const auto got = pair.simple->measure(text, style, kUnbounded, TextWrap::None);
        EXPECT_NEAR(got.width, want.width, 0.001f);
        EXPECT_NEAR(got.height, want.height, 0.001f);
        // Wrapped in a box just its width, trailing spaces and all, it is still one line.
        DWRITE_TEXT_METRICS whole{};
        auto unbounded = pair.laid_out->layout(text, style, {kUnbounded, kUnbounded},
                                               TextWrap::None, TextAlign::Start, TextAlign::Start);
        ASSERT_TRUE(unbounded && SUCCEEDED(unbounded->GetMetrics(&whole)));
        const float full = whole.widthIncludingTrailingWhitespace;
        const auto wrapped = pair.simple->measure(text, style, full, TextWrap::Word);
        EXPECT_NEAR(wrapped.width, want.width, 0.001f);
        EXPECT_NEAR(wrapped.height, want.height, 0.001f);

        struct Box {
          float width;
          float height;
          TextWrap wrap;
        };
        const Box boxes[] = {
            {300, 40, TextWrap::None},
            {full, want.height, TextWrap::Word},  // a widget sized to its text
            {full + 7.3f, want.height + 0.6f, TextWrap::Word},
            {want.width * 0.6f, want.height, TextWrap::None},  // cut at its box
            {want.width + 3, want.height - 5, TextWrap::None},
        };
        for (const Box& box : boxes) {
          for (TextAlign x : aligns) {
            for (TextAlign y : aligns) {
              for (float scale : {1.0f, 2.0f, 1.25f}) {
                SCOPED_TRACE("box " + std::to_string(box.width) + " x " +
                             std::to_string(box.height) + " align " +
                             std::to_string(static_cast<int>(x)) + "," +
                             std::to_string(static_cast<int>(y)) + " at " + std::to_string(scale));
                const TextRun run =
                    run_of(text, style, {0, 0, box.width, box.height}, x, y, box.wrap);
                CoverageMask a, b;
                ASSERT_TRUE(pair.simple_masks->text_mask(run, scale, a));
                ASSERT_TRUE(pair.laid_out_masks->text_mask(run, scale, b));
                ASSERT_FALSE(b.empty());
                expect_same_mask(a, b);
                ++compared;
              }
            }
          }
        }
      }
    }
    // Not one layout for all of that.
    EXPECT_EQ(pair.simple->layouts_made(), 0u);
    EXPECT_GT(pair.laid_out->layouts_made(), 100u);
  }
  EXPECT_EQ(compared, 2 * std::size(kNumbers) * std::size(kStyles) * 5 * 9 * 3);
}

TEST(DWriteSimpleLine, TextsDirectWriteMightShapeOtherwiseGoThroughALayout) {
  const TextStyle style = kStyles[0];
  struct Case {
    const char* name;
    std::string text;
    float width;  // the box measured and drawn in
    TextWrap wrap;
  };
  const Case cases[] = {
      {"an f, which starts ligatures", "office 12 fl", kUnbounded, TextWrap::None},
      {"a lone f", "12 f", kUnbounded, TextWrap::None},
      {"a quote beside a letter", "It's 12", kUnbounded, TextWrap::None},
      {"quotes", "x\"1\"y", kUnbounded, TextWrap::None},
      {"a caret, one cluster with what it follows", "2^10", kUnbounded, TextWrap::None},
      {"a backtick", "~`1", kUnbounded, TextWrap::None},
      {"Chinese", "\xE5\x83\xB9\xE6\xA0\xBC 12", kUnbounded, TextWrap::None},
      {"an accented letter", "caf\xC3\xA9 12", kUnbounded, TextWrap::None},
      {"no digit", "Usage: none", kUnbounded, TextWrap::None},
      {"a tab", "1\t2", kUnbounded, TextWrap::None},
      {"over forty code points", std::string(38, 'x') + "123", kUnbounded, TextWrap::None},
      {"wrapped where a '/' meets a letter", "Read: 1.2 MB/s up 23.5 MB/s", 90, TextWrap::Word},
      // The box is the width DirectWrite measures, without the trailing spaces.
      {"trailing spaces past a box", "  42  ", 0, TextWrap::Word},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pair pair("en-us");
    ASSERT_TRUE(pair.ready());
    const float width =
        c.width > 0 ? c.width
                    : pair.laid_out->measure(c.text, style, kUnbounded, TextWrap::None).width;
    if (c.width == 0) pair.laid_out = make_text("en-us", false);  // counts afresh
    ASSERT_TRUE(pair.laid_out);
    pair.laid_out_masks = std::make_unique<D2DRenderer>(*pair.laid_out);
    if (c.wrap == TextWrap::None) {
      EXPECT_FALSE(pair.simple->simple_line(c.text, style));
    } else {
      // Simple in itself, but not on one line in that box.
      ASSERT_TRUE(pair.simple->simple_line(c.text, style));
    }
    const auto got = pair.simple->measure(c.text, style, width, c.wrap);
    EXPECT_EQ(pair.simple->layouts_made(), 1u);
    EXPECT_EQ(got, pair.laid_out->measure(c.text, style, width, c.wrap));
    const TextRun run = run_of(c.text, style, {0, 0, width == kUnbounded ? 400 : width, 80},
                               TextAlign::Center, TextAlign::Center, c.wrap);
    CoverageMask a, b;
    ASSERT_TRUE(pair.simple_masks->text_mask(run, 1, a));
    // Drawn from a layout: the measurement's, taken into the box, or a new one.
    EXPECT_EQ(pair.simple->layouts_made() + pair.simple->layouts_taken(), 2u);
    ASSERT_TRUE(pair.laid_out_masks->text_mask(run, 1, b));
    expect_same_mask(a, b);
  }
  // The wrapped case really wraps.
  auto text = make_text("en-us", true);
  ASSERT_TRUE(text);
  const auto one_line =
      text->measure("Read: 1.2 MB/s up 23.5 MB/s", style, kUnbounded, TextWrap::None);
  EXPECT_GT(text->measure("Read: 1.2 MB/s up 23.5 MB/s", style, 90, TextWrap::Word).height,
            one_line.height);
}

// DirectWrite's width of `text` on one line, trailing spaces left out.
float one_line_width(DWriteText& text, const std::string& s, const TextStyle& style) {
  return text.measure(s, style, kUnbounded, TextWrap::None).width;
}

// The width up to each word's end, and the widest word's.
struct Words {
  std::vector<float> ends;
  float widest = 0;
};
Words words_of(DWriteText& text, const std::string& s, const TextStyle& style) {
  Words words;
  std::size_t word = 0;
  for (std::size_t i = 0; i <= s.size(); ++i) {
    if (i < s.size() && s[i] != ' ') continue;
    if (i > word) {
      words.widest = std::max(words.widest, one_line_width(text, s.substr(word, i - word), style));
      words.ends.push_back(one_line_width(text, s.substr(0, i), style));
    }
    word = i + 1;
  }
  return words;
}

// Boxes that end the first line at each break and just before it, at each word's edge, and the
// text's own width once wrapped: every one at least as wide as the widest word.
std::vector<float> break_widths(DWriteText& text, const std::string& s, const TextStyle& style) {
  const auto [ends, widest] = words_of(text, s, style);
  std::vector<float> widths;
  for (float end : ends) {
    widths.push_back(end);                     // the line ends exactly at the box's edge
    widths.push_back(std::nextafter(end, 0));  // a hair too narrow: the word goes down
    widths.push_back(end + 0.4f);
  }
  widths.push_back(widest);
  widths.push_back(text.measure(s, style, 119, TextWrap::Word).width);  // sized to its text
  widths.push_back(119);
  std::erase_if(widths, [widest](float w) { return w < widest; });
  return widths;
}

struct Wrapped {
  std::string text;
  std::size_t lines;  // at least this many in the narrowest of its boxes
  // Runs of spaces, which Wine's layouts let hang in part only: where that decides a break, a
  // layout is made.
  bool space_runs = false;
};
const Wrapped kWrapped[] = {
    {"Usage: 543.9 MB / 23.5 GB", 4},
    {"Usage: 512.0 MB / 23.5 GB", 4},
    {"Usage: 599.7 MB / 23.5 GB", 4},
    {"Usage: 1.2 GB / 23.5 GB", 4},
    {"Read 12.5 MB, write 3.25 MB", 5},  // four breaks
    {"Core 3: 45% at 2.6 GHz", 4},
    {"Page 1/2 on 12", 3},
    {"Usage:  543.9  MB  now", 3, true},
    {"Usage: 543.9 MB ", 3},  // a trailing space
    {"Temp 45 C;  up 2 days  ", 4, true},
    {"ABCDEFGHIJKLM 0123456789 NOPQRSTUVWXYZ", 3},  // every letter
    {"abcdeghijklm 0123456789 nopqrstuvwxyz", 3},   // but the 'f'
};

TEST(DWriteSimpleLine, WrapsAfterSpacesAsDirectWriteDoes) {
  const TextAlign aligns[] = {TextAlign::Start, TextAlign::Center, TextAlign::End};
  std::size_t compared = 0;
  for (const char* locale : {"en-us", "zh-tw"}) {
    Pair pair(locale);
    ASSERT_TRUE(pair.ready());
    for (const Wrapped& wrapped : kWrapped) {
      for (const TextStyle& style : kStyles) {
        const std::string& text = wrapped.text;
        SCOPED_TRACE(std::string(locale) + " \"" + text + "\" at " + std::to_string(style.size) +
                     " weight " + std::to_string(style.weight));
        ASSERT_TRUE(pair.simple->simple_line(text, style)) << "declined";
        const float line = pair.laid_out->measure(text, style, kUnbounded, TextWrap::None).height;
        std::size_t most_lines = 0;
        std::size_t wrapped_here = 0;
        for (const float width : break_widths(*pair.laid_out, text, style)) {
          SCOPED_TRACE("width " + std::to_string(width));
          const auto want = pair.laid_out->measure(text, style, width, TextWrap::Word);
          const std::size_t made = pair.simple->layouts_made();
          const auto got = pair.simple->measure(text, style, width, TextWrap::Word);
          const bool here = pair.simple->layouts_made() == made;
          ASSERT_TRUE(here || wrapped.space_runs) << "declined";
          ASSERT_NEAR(got.width, want.width, 0.001f);
          ASSERT_NEAR(got.height, want.height, 0.001f);
          const auto lines = static_cast<std::size_t>(std::lround(want.height / line));
          most_lines = std::max(most_lines, lines);
          wrapped_here += here && lines > 1;
          for (const float height : {want.height, want.height + 7.3f, want.height - 9}) {
            for (TextAlign x : aligns) {
              for (TextAlign y : aligns) {
                for (float scale : {1.0f, 2.0f, 1.25f}) {
                  SCOPED_TRACE("height " + std::to_string(height) + " align " +
                               std::to_string(static_cast<int>(x)) + "," +
                               std::to_string(static_cast<int>(y)) + " at " +
                               std::to_string(scale));
                  const TextRun run =
                      run_of(text, style, {0, 0, width, height}, x, y, TextWrap::Word);
                  CoverageMask a, b;
                  ASSERT_TRUE(pair.simple_masks->text_mask(run, scale, a));
                  ASSERT_TRUE(pair.laid_out_masks->text_mask(run, scale, b));
                  ASSERT_FALSE(b.empty());
                  expect_same_mask(a, b);
                  // One difference tells; thousands more would only bury it.
                  ASSERT_FALSE(HasFailure());
                  ++compared;
                }
              }
            }
          }
          // Nor drawn with one.
          EXPECT_TRUE(!here || pair.simple->layouts_made() == made) << "drawn from a layout";
        }
        EXPECT_GE(most_lines, wrapped.lines);
        EXPECT_GE(wrapped_here, 2u);
      }
    }
    EXPECT_GT(pair.laid_out->layouts_made(), 100u);
  }
  EXPECT_GT(compared, 2 * std::size(kWrapped) * std::size(kStyles) * 5 * 27 * 3);
}

// What might break elsewhere than after a space, or inside a word, goes to DirectWrite.
TEST(DWriteSimpleLine, TextsThatMightBreakElsewhereGoThroughALayout) {
  const TextStyle style = kStyles[0];
  struct Case {
    const char* name;
    std::string text;
  };
  const Case cases[] = {
      {"a '-' before a letter", "CPU-bound 12 in 16 cores"},
      {"a '-' between digits", "Ports 80-443 and 8080"},
      {"a '-' alone", "Usage 12 - 3 MB now"},
      {"a '/' before a letter", "Read: 1.2 MB/s up 23.5 MB/s"},
      {"a '/' after a letter", "Usage 12 GB/1 in 23.5 GB"},
      {"a '/' after a space before a digit", "Usage 543.9 MB /23.5 GB"},
      {"leading spaces", "  Usage: 543.9 MB / 23.5 GB"},
      {"a '.' after a space", "Usage .5 GB on 23.5 GB"},
      {"a '.' before a digit after a letter", "Version a.5 in 12.5 here"},
      {"two marks in a row", "Usage 12.. in 23.5 GB"},
      {"a '%' before a letter", "Load 45%now at 2.6 GHz"},
      {"a '%' after a letter", "Load x% at 2.6 GHz"},
      {"brackets", "Disk (2) holds 12.5 GB"},
      {"a '!'", "Done! 12 items moved"},
      {"a '+'", "Usage 12 +3 MB today"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pair pair("en-us");
    ASSERT_TRUE(pair.ready());
    // Wide enough for every word, too narrow for the whole.
    const float width = std::max(words_of(*pair.laid_out, c.text, style).widest,
                                 0.6f * one_line_width(*pair.laid_out, c.text, style));
    pair.laid_out = make_text("en-us", false);  // counts afresh
    ASSERT_TRUE(pair.laid_out);
    pair.laid_out_masks = std::make_unique<D2DRenderer>(*pair.laid_out);
    ASSERT_TRUE(pair.simple->simple_line(c.text, style));  // simple on one line
    const auto got = pair.simple->measure(c.text, style, width, TextWrap::Word);
    EXPECT_EQ(pair.simple->layouts_made(), 1u);
    const auto want = pair.laid_out->measure(c.text, style, width, TextWrap::Word);
    EXPECT_EQ(got, want);
    EXPECT_GT(want.height, 1.5f * style.line_height);  // it wraps
    const TextRun run = run_of(c.text, style, {0, 0, width, 80}, TextAlign::Center,
                               TextAlign::Center, TextWrap::Word);
    CoverageMask a, b;
    ASSERT_TRUE(pair.simple_masks->text_mask(run, 1, a));
    EXPECT_EQ(pair.simple->layouts_made() + pair.simple->layouts_taken(), 2u);
    ASSERT_TRUE(pair.laid_out_masks->text_mask(run, 1, b));
    expect_same_mask(a, b);
  }
  // A word wider than the box: DirectWrite breaks inside it, or lets it out of the box.
  Pair pair("en-us");
  ASSERT_TRUE(pair.ready());
  const std::string text = "Usage: 543.9 MB / 23.5 GB";
  const float narrow = one_line_width(*pair.laid_out, "Usage:", style) - 1;
  EXPECT_EQ(pair.simple->measure(text, style, narrow, TextWrap::Word),
            pair.laid_out->measure(text, style, narrow, TextWrap::Word));
  EXPECT_EQ(pair.simple->layouts_made(), 1u);
  CoverageMask a, b;
  const TextRun run =
      run_of(text, style, {0, 0, narrow, 80}, TextAlign::End, TextAlign::Start, TextWrap::Word);
  ASSERT_TRUE(pair.simple_masks->text_mask(run, 1, a));
  ASSERT_TRUE(pair.laid_out_masks->text_mask(run, 1, b));
  expect_same_mask(a, b);
  EXPECT_EQ(pair.simple->layouts_made() + pair.simple->layouts_taken(), 2u);
}

// The Home page's memory detail changes every second and wraps in its card.
TEST(DWriteSimpleLine, TheMemoryDetailIsWrappedWithoutALayout) {
  Pair pair("en-us");
  ASSERT_TRUE(pair.ready());
  const TextStyle style = toolkit::default_text_style();
  const char* const details[] = {"Usage: 543.9 MB / 23.5 GB", "Usage: 544.1 MB / 23.5 GB",
                                 "Usage: 587.0 MB / 23.5 GB", "Usage: 501.3 MB / 23.5 GB"};
  for (const char* detail : details) {
    SCOPED_TRACE(detail);
    const auto m = pair.simple->measure(detail, style, 119, TextWrap::Word);
    EXPECT_EQ(m, pair.laid_out->measure(detail, style, 119, TextWrap::Word));
    EXPECT_NEAR(m.height, 2 * style.line_height, 0.001f);  // two lines
    const TextRun run = run_of(detail, style, {0, 0, 119, m.height}, TextAlign::Start,
                               TextAlign::Start, TextWrap::Word);
    for (float scale : {1.0f, 1.5f}) {
      CoverageMask a, b;
      ASSERT_TRUE(pair.simple_masks->text_mask(run, scale, a));
      ASSERT_TRUE(pair.laid_out_masks->text_mask(run, scale, b));
      expect_same_mask(a, b);
    }
  }
  EXPECT_EQ(pair.simple->layouts_made(), 0u);
  EXPECT_EQ(pair.simple->cached_layouts(), 0u);
  EXPECT_EQ(pair.laid_out->layouts_made(), std::size(details));
}

// A face without a glyph for a code point would leave it to a fallback font in a layout.
TEST(DWriteSimpleLine, AFaceMissingAGlyphDeclines) {
  auto text = make_text("en-us", true);
  ASSERT_TRUE(text);
  // An icon font: digits, '-' and small letters, nothing else of ASCII.
  const std::filesystem::path file =
      std::filesystem::path(platform::windows::to_wide(QUELLMARK_SOURCE_DIR)) / "build" / "npm" /
      "node_modules" / "lucide-static" / "font" / "lucide.ttf";
  ASSERT_TRUE(std::filesystem::exists(file)) << file.string();
  ComPtr<IDWriteFontFile> font_file;
  ASSERT_TRUE(SUCCEEDED(
      text->factory()->CreateFontFileReference(file.c_str(), nullptr, font_file.GetAddressOf())));
  IDWriteFontFile* files[] = {font_file.Get()};
  ComPtr<IDWriteFontFace> icons;
  ASSERT_TRUE(SUCCEEDED(text->factory()->CreateFontFace(DWRITE_FONT_FACE_TYPE_TRUETYPE, 1, files, 0,
                                                        DWRITE_FONT_SIMULATIONS_NONE,
                                                        icons.GetAddressOf())));
  SimpleText simple;
  struct Case {
    const char* text;
    bool simple;
  };
  const Case cases[] = {
      {"12-34", true}, {"abc9", true}, {"12.5", false}, {"12 34", false}, {"up 12", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto line = simple.line(c.text, *icons.Get(), 16);
    ASSERT_EQ(line.has_value(), c.simple);
    if (!line) continue;
    ASSERT_EQ(line->glyphs.size(), std::string_view(c.text).size());
    for (std::uint16_t glyph : line->glyphs)
      EXPECT_NE(glyph, 0u);
  }
  EXPECT_EQ(simple.cached_faces(), 1u);
}

// The point of it all: a figure that changes every second costs no layout, and once its digits
// have been drawn, no rasterising either.
TEST(DWriteSimpleLine, ANewNumberIsMeasuredAndDrawnWithoutALayout) {
  auto text = make_text("en-us", true);
  ASSERT_TRUE(text);
  D2DRenderer renderer(*text);
  const TextStyle style = kStyles[0];
  auto show = [&](const std::string& number) {
    const auto m = text->measure(number, style, kUnbounded, TextWrap::None);
    CoverageMask mask;
    EXPECT_TRUE(renderer.text_mask(run_of(number, style, {0, 0, m.width, m.height},
                                          TextAlign::Start, TextAlign::Center, TextWrap::None),
                                   1, mask));
    EXPECT_FALSE(mask.empty());
  };
  const char* const numbers[] = {"Usage: 582.2 MB / 23.5 GB", "Usage: 583.5 MB / 23.5 GB",
                                 "Usage: 2.3%", "Usage: 22.5 MB / 3.8 GB"};
  for (const char* number : numbers)
    show(number);
  EXPECT_GT(renderer.text_masks().rasterised(), 10u);
  // Shown again, each comes from its kept mask.
  const std::size_t rasterised = renderer.text_masks().rasterised();
  const std::size_t kept = renderer.kept_masks();
  EXPECT_EQ(kept, std::size(numbers));
  for (const char* number : numbers)
    show(number);
  EXPECT_EQ(renderer.text_masks().rasterised(), rasterised);
  EXPECT_EQ(renderer.kept_masks(), kept);
  EXPECT_EQ(text->layouts_made(), 0u);
  EXPECT_EQ(text->cached_layouts(), 0u);
  EXPECT_LE(text->simple_text().figures().bytes, SimpleText::kMaxBytes);
  EXPECT_EQ(text->simple_text().cached_faces(), 1u);

  // A new interface language may bring another font: nothing drawn before is reused.
  CoverageMask english, chinese;
  const TextRun run = run_of("Usage: 2.3%", style, {0, 0, 200, 20}, TextAlign::Start,
                             TextAlign::Start, TextWrap::None);
  ASSERT_TRUE(renderer.text_mask(run, 1, english));
  text->set_locale("zh-tw");
  ASSERT_NE(text->resolve_family(""), "DejaVu Sans");
  ASSERT_TRUE(renderer.text_mask(run, 1, chinese));
  EXPECT_EQ(renderer.kept_masks(), 1u);
  EXPECT_NE(english.alpha, chinese.alpha);
  EXPECT_EQ(text->layouts_made(), 0u);
}

}  // namespace
}  // namespace quellmark
