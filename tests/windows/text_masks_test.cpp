// A text's kept mask must be found again only by a run that would lay out the same.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/windows/d2d_renderer.h"
#include "platform/windows/dwrite_text.h"
#include "toolkit/controls.h"
#include "toolkit/renderer.h"

namespace quellmark {
namespace {

using platform::windows::D2DRenderer;
using platform::windows::DWriteText;
using toolkit::CoverageMask;
using toolkit::TextStyle;

std::unique_ptr<DWriteText> make_text() {
  auto made = DWriteText::create("en");
  EXPECT_TRUE(made) << failure_text(made);
  return made ? std::move(*made) : nullptr;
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
