// A text drawn after it was measured takes the measurement's layout into its box: what it lays
// out and draws must be what a layout made for that box gives.

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "platform/windows/dwrite_text.h"
#include "platform/windows/glyph_run_sink.h"

namespace quellmark {
namespace {

using platform::windows::ComPtr;
using platform::windows::DWriteText;
using toolkit::Size;
using toolkit::TextAlign;
using toolkit::TextStyle;
using toolkit::TextWrap;

constexpr float kUnbounded = std::numeric_limits<float>::infinity();
const TextStyle kLabel{"Segoe UI", 600, 14, 1.3f * 14};
const TextStyle kBody{"", 400, 13, 18};

std::unique_ptr<DWriteText> make_text(std::string_view locale) {
  auto made = DWriteText::create(locale);
  EXPECT_TRUE(made) << failure_text(made);
  if (!made) return nullptr;
  // Numbers on one line would need no layout at all; these are about the layouts that are made.
  (*made)->use_simple_lines(false);
  return std::move(*made);
}

// Every glyph a layout draws and where.
class GlyphPlaces final : public platform::windows::GlyphRunSink {
 public:
  struct Run {
    float x, y, em;
    std::vector<UINT16> glyphs;
    std::vector<float> advances;
    std::vector<float> offsets;  // advance then ascender offset, per glyph
    std::wstring text;
    friend bool operator==(const Run&, const Run&) = default;
  };
  std::vector<Run> runs;

  HRESULT STDMETHODCALLTYPE DrawGlyphRun(void*, FLOAT x, FLOAT y, DWRITE_MEASURING_MODE,
                                         const DWRITE_GLYPH_RUN* run,
                                         const DWRITE_GLYPH_RUN_DESCRIPTION* description,
                                         IUnknown*) override {
    Run r{x, y, run->fontEmSize, {}, {}, {}, {}};
    r.glyphs.assign(run->glyphIndices, run->glyphIndices + run->glyphCount);
    if (run->glyphAdvances)
      r.advances.assign(run->glyphAdvances, run->glyphAdvances + run->glyphCount);
    for (UINT32 i = 0; run->glyphOffsets && i < run->glyphCount; ++i) {
      r.offsets.push_back(run->glyphOffsets[i].advanceOffset);
      r.offsets.push_back(run->glyphOffsets[i].ascenderOffset);
    }
    if (description && description->string)
      r.text.assign(description->string, description->stringLength);
    runs.push_back(std::move(r));
    return S_OK;
  }
};

std::vector<GlyphPlaces::Run> glyphs_of(IDWriteTextLayout& layout) {
  GlyphPlaces places;
  EXPECT_TRUE(SUCCEEDED(layout.Draw(nullptr, &places, 0, 0)));
  return places.runs;
}

std::vector<DWRITE_LINE_METRICS> lines_of(IDWriteTextLayout& layout) {
  UINT32 count = 0;
  layout.GetLineMetrics(nullptr, 0, &count);
  std::vector<DWRITE_LINE_METRICS> lines(count);
  EXPECT_TRUE(SUCCEEDED(layout.GetLineMetrics(lines.data(), count, &count)));
  return lines;
}

// That two layouts lay out and draw alike, to the last bit.
void expect_same_layout(IDWriteTextLayout& taken, IDWriteTextLayout& fresh) {
  DWRITE_TEXT_METRICS a{}, b{};
  ASSERT_TRUE(SUCCEEDED(taken.GetMetrics(&a)));
  ASSERT_TRUE(SUCCEEDED(fresh.GetMetrics(&b)));
  EXPECT_EQ(a.left, b.left);
  EXPECT_EQ(a.top, b.top);
  EXPECT_EQ(a.width, b.width);
  EXPECT_EQ(a.widthIncludingTrailingWhitespace, b.widthIncludingTrailingWhitespace);
  EXPECT_EQ(a.height, b.height);
  EXPECT_EQ(a.layoutWidth, b.layoutWidth);
  EXPECT_EQ(a.layoutHeight, b.layoutHeight);
  EXPECT_EQ(a.lineCount, b.lineCount);
  const auto la = lines_of(taken), lb = lines_of(fresh);
  ASSERT_EQ(la.size(), lb.size());
  for (std::size_t i = 0; i < la.size(); ++i) {
    SCOPED_TRACE("line " + std::to_string(i));
    EXPECT_EQ(la[i].length, lb[i].length);
    EXPECT_EQ(la[i].height, lb[i].height);
    EXPECT_EQ(la[i].baseline, lb[i].baseline);
  }
  const auto ga = glyphs_of(taken), gb = glyphs_of(fresh);
  ASSERT_FALSE(gb.empty());
  ASSERT_EQ(ga.size(), gb.size());
  for (std::size_t i = 0; i < ga.size(); ++i) {
    SCOPED_TRACE("run " + std::to_string(i));
    EXPECT_EQ(ga[i].x, gb[i].x);
    EXPECT_EQ(ga[i].y, gb[i].y);
    EXPECT_EQ(ga[i], gb[i]);
  }
}

struct Case {
  const char* name;
  const char* locale;
  std::string text;
  TextStyle style;
  float measured_width;
  TextWrap wrap;
  Size box;
  TextAlign align_x;
  TextAlign align_y;
  bool several_lines;  // whether the drawn layout comes to several lines: the box is seen to count
};

const Case kCases[] = {
    {"a number in its box", "en-us", "3.9%", kLabel, kUnbounded, TextWrap::None, {40, 20},
     TextAlign::Start, TextAlign::Start, false},
    {"right aligned and centred down", "en-us", "Usage: 774.1 MB / 23.5 GB", kBody, kUnbounded,
     TextWrap::None, {300, 40}, TextAlign::End, TextAlign::Center, false},
    {"centred both ways", "en-us", "Hello", kLabel, kUnbounded, TextWrap::None, {120, 60},
     TextAlign::Center, TextAlign::Center, false},
    {"wrapped narrower than measured", "en-us", "The quick brown fox jumps over the lazy dog",
     kBody, kUnbounded, TextWrap::Word, {90, 200}, TextAlign::Start, TextAlign::End, true},
    {"wrapped at the width measured", "en-us", "The quick brown fox jumps over the lazy dog",
     kBody, 90, TextWrap::Word, {90, 100}, TextAlign::Center, TextAlign::Start, true},
    {"measured wrapped, drawn wide", "en-us", "The quick brown fox jumps over the lazy dog",
     kBody, 90, TextWrap::Word, {600, 30}, TextAlign::End, TextAlign::Start, false},
    {"unwrapped cut by a narrow box", "en-us", "Usage: 774.1 MB / 23.5 GB", kBody, kUnbounded,
     TextWrap::None, {30, 20}, TextAlign::Start, TextAlign::Start, false},
    {"Chinese wrapped", "zh-tw",
     "\xE7\xB9\x81\xE9\xAB\x94\xE4\xB8\xAD\xE6\x96\x87\xE7\x9A\x84\xE8\xA8\xAD\xE5\xAE\x9A",
     kLabel, kUnbounded, TextWrap::Word, {40, 100}, TextAlign::Center, TextAlign::Center, true},
};

TEST(DWriteLayoutReuse, ADrawnTextTakesItsMeasurementsLayoutAndLaysItOutAsANewOneWould) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto text = make_text(c.locale);
    auto other = make_text(c.locale);
    ASSERT_TRUE(text && other);
    const auto measured = text->measure(c.text, c.style, c.measured_width, c.wrap);
    EXPECT_EQ(text->layouts_made(), 1u);
    const std::size_t measured_bytes = text->cached_layout_bytes();

    auto taken = text->layout(c.text, c.style, c.box, c.wrap, c.align_x, c.align_y);
    ASSERT_TRUE(taken);
    EXPECT_EQ(text->layouts_made(), 1u);
    EXPECT_EQ(text->layouts_taken(), 1u);
    // One entry moved: nothing counted twice, nothing lost.
    EXPECT_EQ(text->cached_layouts(), 1u);
    EXPECT_EQ(text->cached_layout_bytes(), measured_bytes);

    auto fresh = other->layout(c.text, c.style, c.box, c.wrap, c.align_x, c.align_y);
    ASSERT_TRUE(fresh);
    EXPECT_EQ(other->layouts_made(), 1u);
    EXPECT_EQ(other->layouts_taken(), 0u);
    EXPECT_EQ(other->cached_layout_bytes(), measured_bytes);
    expect_same_layout(*taken.Get(), *fresh.Get());
    DWRITE_TEXT_METRICS m{};
    taken->GetMetrics(&m);
    EXPECT_EQ(m.lineCount > 1, c.several_lines) << m.lineCount;

    // The draw keeps its layout; measuring again makes a new one and measures the same.
    EXPECT_EQ(text->layout(c.text, c.style, c.box, c.wrap, c.align_x, c.align_y).Get(),
              taken.Get());
    EXPECT_EQ(text->measure(c.text, c.style, c.measured_width, c.wrap), measured);
    EXPECT_EQ(text->layouts_made(), 2u);
    EXPECT_EQ(text->layout(c.text, c.style, c.box, c.wrap, c.align_x, c.align_y).Get(),
              taken.Get());
    EXPECT_EQ(text->layouts_taken(), 1u);
  }
}

TEST(DWriteLayoutReuse, OnlyAMeasurementOfTheSameTextStyleAndWrapIsTaken) {
  auto text = make_text("en-us");
  ASSERT_TRUE(text);
  const std::string s = "Usage: 774.1 MB / 23.5 GB";
  text->measure(s, kBody, kUnbounded, TextWrap::None);
  TextStyle bolder = kBody;
  bolder.weight = 700;
  TextStyle taller = kBody;
  taller.line_height = 24;
  text->layout(s, bolder, {300, 20}, TextWrap::None, TextAlign::Start, TextAlign::Start);
  text->layout(s, taller, {300, 20}, TextWrap::None, TextAlign::Start, TextAlign::Start);
  text->layout(s, kBody, {300, 20}, TextWrap::Word, TextAlign::Start, TextAlign::Start);
  text->layout(s + " ", kBody, {300, 20}, TextWrap::None, TextAlign::Start, TextAlign::Start);
  EXPECT_EQ(text->layouts_made(), 5u);
  EXPECT_EQ(text->layouts_taken(), 0u);
  text->layout(s, kBody, {300, 20}, TextWrap::None, TextAlign::Start, TextAlign::Start);
  EXPECT_EQ(text->layouts_made(), 5u);
  EXPECT_EQ(text->layouts_taken(), 1u);
  EXPECT_EQ(text->cached_layouts(), 5u);
}

TEST(DWriteLayoutReuse, ALayoutOnceDrawnIsNeverMovedToAnotherBox) {
  auto text = make_text("en-us");
  ASSERT_TRUE(text);
  // A draw in an unbounded box asks for the very layout the measurement made.
  text->measure("Hello", kLabel, kUnbounded, TextWrap::None);
  auto drawn =
      text->layout("Hello", kLabel, {kUnbounded, kUnbounded}, TextWrap::None, TextAlign::Start,
                   TextAlign::Start);
  ASSERT_TRUE(drawn);
  EXPECT_EQ(text->layouts_made(), 1u);
  auto boxed =
      text->layout("Hello", kLabel, {100, 20}, TextWrap::None, TextAlign::Center, TextAlign::Start);
  ASSERT_TRUE(boxed);
  EXPECT_NE(boxed.Get(), drawn.Get());
  EXPECT_EQ(text->layouts_made(), 2u);
  EXPECT_EQ(text->layouts_taken(), 0u);
  EXPECT_GT(drawn->GetMaxWidth(), 1000.0f);
  EXPECT_EQ(drawn->GetTextAlignment(), DWRITE_TEXT_ALIGNMENT_LEADING);
}

TEST(DWriteLayoutReuse, TheCaretStillFindsItsClustersAroundDraws) {
  auto text = make_text("en-us");
  auto other = make_text("en-us");
  ASSERT_TRUE(text && other);
  const std::string s = "Hello, \xE7\xB9\x81 world";
  std::vector<std::size_t> expected_offsets;
  const auto expected = other->cluster_positions(s, kLabel, &expected_offsets);
  ASSERT_GT(expected.size(), 2u);
  // The caret's layout is taken by a draw of its text, then asked for again.
  std::vector<std::size_t> offsets;
  EXPECT_EQ(text->cluster_positions(s, kLabel, &offsets), expected);
  auto drawn = text->layout(s, kLabel, {60, 20}, TextWrap::None, TextAlign::End, TextAlign::Center);
  ASSERT_TRUE(drawn);
  EXPECT_EQ(text->layouts_taken(), 1u);
  offsets.clear();
  EXPECT_EQ(text->cluster_positions(s, kLabel, &offsets), expected);
  EXPECT_EQ(offsets, expected_offsets);
  EXPECT_EQ(text->layouts_made(), 2u);
  // After a measurement and a draw too.
  text->measure(s + "!", kLabel, kUnbounded, TextWrap::None);
  text->layout(s + "!", kLabel, {60, 20}, TextWrap::None, TextAlign::Start, TextAlign::Start);
  EXPECT_EQ(text->cluster_positions(s + "!", kLabel, nullptr),
            other->cluster_positions(s + "!", kLabel, nullptr));
}

TEST(DWriteLayoutReuse, DroppedMeasurementsAreNotTaken) {
  auto text = make_text("en-us");
  ASSERT_TRUE(text);
  text->measure("first", kLabel, kUnbounded, TextWrap::None);
  // Enough other layouts to push the first out of the byte bound.
  const std::string pad(200, 'x');
  int i = 0;
  while (text->layout_figures().dropped == 0) {
    text->measure(std::to_string(i++) + pad, kLabel, kUnbounded, TextWrap::None);
    ASSERT_LT(i, 100000);
  }
  const std::size_t made = text->layouts_made();
  const std::size_t bytes = text->cached_layout_bytes();
  auto drawn =
      text->layout("first", kLabel, {80, 20}, TextWrap::None, TextAlign::Start, TextAlign::Start);
  ASSERT_TRUE(drawn);
  EXPECT_EQ(text->layouts_made(), made + 1);
  EXPECT_EQ(text->layouts_taken(), 0u);
  EXPECT_LE(text->cached_layout_bytes(), DWriteText::kMaxLayoutBytes);
  EXPECT_LE(bytes, DWriteText::kMaxLayoutBytes);
  // The newest measurements are still there to take.
  text->layout(std::to_string(i - 1) + pad, kLabel, {80, 20}, TextWrap::None, TextAlign::Start,
               TextAlign::Start);
  EXPECT_EQ(text->layouts_made(), made + 1);
  EXPECT_EQ(text->layouts_taken(), 1u);
}

}  // namespace
}  // namespace quellmark
