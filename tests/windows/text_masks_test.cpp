// Glyph masks kept per face, size and quarter-pixel phase: each must be the bytes DirectWrite
// rasterises for that glyph at that phase, however it was come by, and a text's kept mask must
// be found again only by a run that would lay out the same.

#include <windows.h>

#include <dwrite.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/windows/d2d_renderer.h"
#include "platform/windows/dwrite_text.h"
#include "platform/windows/text_masks.h"
#include "toolkit/controls.h"
#include "toolkit/renderer.h"

namespace quellmark {
namespace {

using platform::windows::ComPtr;
using platform::windows::D2DRenderer;
using platform::windows::DWriteText;
using platform::windows::TextMasks;
using toolkit::CoverageMask;
using toolkit::TextStyle;

std::unique_ptr<DWriteText> make_text() {
  auto made = DWriteText::create("en");
  EXPECT_TRUE(made) << failure_text(made);
  return made ? std::move(*made) : nullptr;
}

// The face the default 13 px style draws digits with; null without one.
ComPtr<IDWriteFontFace> digits_face(DWriteText& text) {
  auto line = text.simple_line("0 1", toolkit::default_text_style(13));
  return line ? line->face : nullptr;
}

// DirectWrite's own rasterisation of one glyph, made here apart from the cache.
CoverageMask direct_write_mask(IDWriteFactory& factory, IDWriteFontFace* face, float em,
                               UINT16 index, int phase) {
  const FLOAT advance = 0;
  DWRITE_GLYPH_RUN run{};
  run.fontFace = face;
  run.fontEmSize = em;
  run.glyphCount = 1;
  run.glyphIndices = &index;
  run.glyphAdvances = &advance;
  ComPtr<IDWriteGlyphRunAnalysis> analysis;
  CoverageMask mask;
  if (FAILED(factory.CreateGlyphRunAnalysis(&run, 1.0f, nullptr, DWRITE_RENDERING_MODE_NATURAL,
                                            DWRITE_MEASURING_MODE_NATURAL, phase / 4.0f, 0.0f,
                                            analysis.GetAddressOf()))) {
    ADD_FAILURE() << "no analysis for glyph " << index;
    return mask;
  }
  RECT r{};
  EXPECT_TRUE(SUCCEEDED(analysis->GetAlphaTextureBounds(DWRITE_TEXTURE_CLEARTYPE_3x1, &r)));
  if (r.right <= r.left || r.bottom <= r.top) return mask;
  mask.left = r.left;
  mask.top = r.top;
  mask.width = r.right - r.left;
  mask.height = r.bottom - r.top;
  std::vector<BYTE> rgb(static_cast<std::size_t>(mask.width) * mask.height * 3);
  EXPECT_TRUE(SUCCEEDED(analysis->CreateAlphaTexture(DWRITE_TEXTURE_CLEARTYPE_3x1, &r, rgb.data(),
                                                     static_cast<UINT32>(rgb.size()))));
  for (std::size_t i = 0; i < rgb.size(); i += 3)
    mask.alpha.push_back(static_cast<std::uint8_t>((rgb[i] + rgb[i + 1] + rgb[i + 2] + 1) / 3));
  return mask;
}

::testing::AssertionResult same_mask(const CoverageMask& got, const CoverageMask& want) {
  if (got.left != want.left || got.top != want.top || got.width != want.width ||
      got.height != want.height) {
    return ::testing::AssertionFailure()
           << "box " << got.left << "," << got.top << " " << got.width << "x" << got.height
           << ", DirectWrite's " << want.left << "," << want.top << " " << want.width << "x"
           << want.height;
  }
  std::size_t differ = 0;
  for (std::size_t i = 0; i < got.alpha.size() && i < want.alpha.size(); ++i)
    differ += got.alpha[i] != want.alpha[i];
  if (got.alpha.size() != want.alpha.size() || differ != 0)
    return ::testing::AssertionFailure() << differ << " of " << want.alpha.size() << " bytes differ";
  return ::testing::AssertionSuccess();
}

// Every glyph at every phase, asked for in an order that meets glyphs at their phases one by
// one, as numbers do: what the cache gives is what DirectWrite rasterises for it. Where
// DirectWrite draws a size's phases alike, a glyph is rasterised about once, not four times.
TEST(TextMasks, EveryPhaseOfAGlyphIsTheBytesDirectWriteRasterises) {
  auto text = make_text();
  ASSERT_TRUE(text);
  const TextStyle styles[] = {
      toolkit::default_text_style(13),
      {"Segoe UI", 600, 14, 18},
      {"", 700, 24, 30},
      toolkit::default_text_style(11.5f),
  };
  for (const TextStyle& style : styles) {
    for (float scale : {1.0f, 1.25f, 2.0f}) {
      SCOPED_TRACE(style.family + " " + std::to_string(style.size) + " at " +
                   std::to_string(scale));
      auto line = text->simple_line("0123456789 .%/:GHMBKsaeg", style);
      ASSERT_TRUE(line);
      IDWriteFontFace* face = line->face.Get();
      const float em = line->em * scale;
      TextMasks masks(text->factory());
      bool alike = true;
      std::size_t asked = 0;
      for (int turn = 0; turn < TextMasks::kPhases; ++turn) {
        for (std::size_t i = 0; i < line->glyphs.size(); ++i) {
          const int phase = static_cast<int>((i + turn * 3) % TextMasks::kPhases);
          const UINT16 index = line->glyphs[i];
          auto got = masks.glyph(face, em, index, phase);
          ASSERT_TRUE(got) << failure_text(got);
          ++asked;
          const CoverageMask want = direct_write_mask(*text->factory(), face, em, index, phase);
          EXPECT_TRUE(same_mask((*got)->mask, want)) << "glyph " << index << " phase " << phase;
          const CoverageMask first = direct_write_mask(*text->factory(), face, em, index, 0);
          if (!want.empty() && !same_mask(want, first)) alike = false;
        }
      }
      // Each glyph and phase was made once, one way or the other.
      EXPECT_EQ(masks.rasterised() + masks.shared_phases(), asked);
      if (alike) {
        // The four phases of the first glyph with ink decide; every other glyph once.
        EXPECT_LE(masks.rasterised(), line->glyphs.size() + 3);
      } else {
        EXPECT_EQ(masks.shared_phases(), 0u);
      }
    }
  }
}

// With a stand-in rasteriser: a renderer that places glyphs within a pixel is asked for every
// phase; one that ignores the fraction is asked once a glyph after the deciding one; one that
// differs at a single phase is found out; a glyph with no ink decides nothing.
TEST(TextMasks, PhasesAreSharedOnlyWhereTheRasteriserDrawsThemAlike) {
  auto text = make_text();
  ASSERT_TRUE(text);
  const ComPtr<IDWriteFontFace> kept_face = digits_face(*text);
  ASSERT_TRUE(kept_face);
  IDWriteFontFace* face = kept_face.Get();
  enum class Mode { WithinAPixel, IgnoresTheFraction, AllButTheLast };
  // Glyph 0 has no ink; the others' bytes tell glyph and, where the mode says, phase.
  auto stand_in = [](Mode mode, int index, int phase) {
    CoverageMask mask;
    if (index == 0) return mask;
    const bool shows_phase = mode == Mode::WithinAPixel ||
                             (mode == Mode::AllButTheLast && phase == TextMasks::kPhases - 1);
    mask.left = -1;
    mask.top = -index;
    mask.width = 3;
    mask.height = 2;
    mask.alpha = {static_cast<std::uint8_t>(index * 10), 255, 0, 7,
                  static_cast<std::uint8_t>(shows_phase ? 100 + phase : 99), 1};
    return mask;
  };
  const std::pair<int, int> asks[] = {{0, 0}, {0, 1}, {1, 0}, {1, 2}, {2, 1}, {2, 3},
                                      {3, 0}, {3, 1}, {3, 2}, {3, 3}, {1, 1}, {1, 3}};
  struct Case {
    Mode mode;
    int calls;
    std::size_t shared;
  };
  const Case cases[] = {
      {Mode::WithinAPixel, 12, 0},
      // (1, 2) finds (1, 0) alike and asks for (1, 1) and (1, 3); (2, 3) and (3, 1..3) share.
      {Mode::IgnoresTheFraction, 8, 4},
      {Mode::AllButTheLast, 12, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.mode));
    int calls = 0;
    TextMasks masks(text->factory(),
                    [&](IDWriteFontFace* f, float, std::uint16_t index, int phase)
                        -> Result<CoverageMask> {
                      EXPECT_EQ(f, face);
                      ++calls;
                      return stand_in(c.mode, index, phase);
                    });
    for (auto [index, phase] : asks) {
      auto got = masks.glyph(face, 13, static_cast<std::uint16_t>(index), phase);
      ASSERT_TRUE(got) << failure_text(got);
      EXPECT_TRUE(same_mask((*got)->mask, stand_in(c.mode, index, phase)))
          << "glyph " << index << " phase " << phase;
    }
    EXPECT_EQ(calls, c.calls);
    EXPECT_EQ(masks.shared_phases(), c.shared);
    // Another size is decided afresh.
    const int before = calls;
    ASSERT_TRUE(masks.glyph(face, 14, 1, 0));
    ASSERT_TRUE(masks.glyph(face, 14, 1, 1));
    EXPECT_GE(calls - before, 2);
  }
}

// A failed rasterisation is reported, and what was kept before stays usable.
TEST(TextMasks, ARefusedGlyphFailsWithoutSpoilingTheKeptOnes) {
  auto text = make_text();
  ASSERT_TRUE(text);
  const ComPtr<IDWriteFontFace> kept_face = digits_face(*text);
  ASSERT_TRUE(kept_face);
  IDWriteFontFace* face = kept_face.Get();
  TextMasks masks(text->factory(), [](IDWriteFontFace*, float, std::uint16_t index,
                                      int phase) -> Result<CoverageMask> {
    if (index == 9) return fail("refused");
    CoverageMask mask;
    mask.width = 1;
    mask.height = 1;
    mask.alpha = {static_cast<std::uint8_t>(index + phase)};
    return mask;
  });
  ASSERT_TRUE(masks.glyph(face, 13, 4, 0));
  EXPECT_FALSE(masks.glyph(face, 13, 9, 0));
  EXPECT_FALSE(masks.glyph(face, 13, 9, 2));
  auto again = masks.glyph(face, 13, 4, 0);
  ASSERT_TRUE(again);
  EXPECT_EQ((*again)->mask.alpha, std::vector<std::uint8_t>{4});
  auto other = masks.glyph(face, 13, 4, 2);  // phases differ here: asked for, not shared
  ASSERT_TRUE(other);
  EXPECT_EQ((*other)->mask.alpha, std::vector<std::uint8_t>{6});
  EXPECT_EQ(masks.shared_phases(), 0u);
}

// A kept text mask is found again by a run that differs only in colour or place, and by no run
// that differs in anything its layout depends on.
TEST(TextMasks, AKeptMaskIsFoundOnlyByARunLaidOutTheSame) {
  auto text = make_text();
  ASSERT_TRUE(text);
  D2DRenderer renderer(*text);
  const toolkit::TextRun base{"Usage: 12.5 %", toolkit::default_text_style(13), {0, 0, 0, 1},
                              {0, 0, 160, 20}, toolkit::TextAlign::Start,
                              toolkit::TextAlign::Center, toolkit::TextWrap::None};
  CoverageMask first;
  ASSERT_TRUE(renderer.text_mask(base, 1, first));
  ASSERT_EQ(renderer.kept_masks(), 1u);
  struct Change {
    const char* what;
    void (*apply)(toolkit::TextRun&);
    bool new_mask;
  };
  const Change changes[] = {
      {"colour", [](toolkit::TextRun& r) { r.color = {1, 0, 0, 1}; }, false},
      {"place",
       [](toolkit::TextRun& r) {
         r.bounds.x = 40.5f;
         r.bounds.y = 7;
       },
       false},
      {"text", [](toolkit::TextRun& r) { r.text = "Usage: 12.6 %"; }, true},
      {"family", [](toolkit::TextRun& r) { r.style.family = "Segoe UI"; }, true},
      {"weight", [](toolkit::TextRun& r) { r.style.weight = 700; }, true},
      {"size", [](toolkit::TextRun& r) { r.style.size = 14; }, true},
      {"line height", [](toolkit::TextRun& r) { r.style.line_height = 30; }, true},
      {"width", [](toolkit::TextRun& r) { r.bounds.width = 161; }, true},
      {"height", [](toolkit::TextRun& r) { r.bounds.height = 21; }, true},
      {"wrap", [](toolkit::TextRun& r) { r.wrap = toolkit::TextWrap::Word; }, true},
      {"across", [](toolkit::TextRun& r) { r.align_x = toolkit::TextAlign::End; }, true},
      {"down", [](toolkit::TextRun& r) { r.align_y = toolkit::TextAlign::Start; }, true},
  };
  for (const Change& c : changes) {
    SCOPED_TRACE(c.what);
    toolkit::TextRun run = base;
    c.apply(run);
    const std::size_t kept = renderer.kept_masks();
    CoverageMask mask;
    ASSERT_TRUE(renderer.text_mask(run, 1, mask));
    EXPECT_EQ(renderer.kept_masks(), kept + (c.new_mask ? 1 : 0));
    if (!c.new_mask) {
      EXPECT_TRUE(same_mask(mask, first));
    }
    // Met again, it is found.
    CoverageMask again;
    ASSERT_TRUE(renderer.text_mask(run, 1, again));
    EXPECT_EQ(renderer.kept_masks(), kept + (c.new_mask ? 1 : 0));
    EXPECT_TRUE(same_mask(again, mask));
  }
}

}  // namespace
}  // namespace quellmark
