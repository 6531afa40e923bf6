#include "ui/widgets/executable_icon.h"

#include <gtest/gtest.h>

#include "support/fake_icon_graphics.h"

namespace quellmark::ui {
namespace {

using quellmark::testing::FakeIconGraphics;
using Step = FakeIconGraphics::Step;

const platform::NativePath kNotepad{"C:\\windows\\notepad.exe", true, {}};

TEST(ExecutableIcon, EveryFailurePathFreesWhatItMade) {
  for (Step step : {Step::Extract, Step::Dc, Step::Dib, Step::Select,
                    Step::Draw}) {
    FakeIconGraphics g;
    g.failing = {step};
    EXPECT_FALSE(extract_executable_icon(g, kNotepad)) << static_cast<int>(step);
    EXPECT_TRUE(g.live.empty()) << static_cast<int>(step);
  }
}

TEST(ExecutableIcon, DrawsAt64PutsThePreviousObjectBackAndFreesInOrder) {
  FakeIconGraphics g;
  auto bmp = extract_executable_icon(g, kNotepad);
  ASSERT_TRUE(bmp);
  EXPECT_TRUE(g.live.empty());
  const std::vector<std::string> want = {
      "extract C:\\windows\\notepad.exe 64", "dc", "dib 64x64", "select bitmap", "draw 64",
      "select previous", "delete object", "delete dc", "destroy icon"};
  EXPECT_EQ(g.calls, want);

  ASSERT_EQ(bmp->size(), 16438u);
  const std::vector<std::uint8_t> header = {
      'B', 'M', 0x36, 0x40, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,   // file header
      40, 0, 0, 0, 64, 0, 0, 0, 0xC0, 0xFF, 0xFF, 0xFF,      // size, width, height -64
      1, 0, 32, 0, 0, 0, 0, 0, 0, 0x40, 0, 0,                // planes, bits, BI_RGB, image size
      0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};       // resolutions, colours
  EXPECT_EQ(std::vector<std::uint8_t>(bmp->begin(), bmp->begin() + 54), header);
  // The section was cleared before drawing: the corner stays transparent black.
  EXPECT_EQ((*bmp)[54 + 3], 0);
}

TEST(ExecutableIcon, DecodingKeepsRealAlphaAndFillsIconsDrawnWithout) {
  FakeIconGraphics g;
  auto with_alpha = decode_icon_bmp(*extract_executable_icon(g, kNotepad));
  ASSERT_TRUE(with_alpha);
  EXPECT_EQ(with_alpha->pixels[0], 0u);
  EXPECT_EQ(with_alpha->pixels[32 * 64 + 32], 0xC81E140Au);  // A 200, R 30, G 20, B 10

  g.alpha = 0;
  auto without = decode_icon_bmp(*extract_executable_icon(g, kNotepad));
  ASSERT_TRUE(without);
  EXPECT_EQ(without->pixels[32 * 64 + 32] >> 24, 255u);
  EXPECT_EQ(without->pixels[0] >> 24, 0u);

  std::vector<std::uint8_t> truncated(100, 0);
  EXPECT_FALSE(decode_icon_bmp(truncated));
}

}  // namespace
}  // namespace quellmark::ui
