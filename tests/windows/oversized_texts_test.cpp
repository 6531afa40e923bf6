// A drop-down and a text field handed a megabyte of text, laid out and drawn through DirectWrite:
// the stored plan a drop-down cannot find shows as its label, and a field shows its value. Both
// are laid out and drawn bounded, in well under a second.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "recovery/power_plans.h"
#include "support/toolkit/harness.h"
#include "toolkit/text_input.h"
#include "toolkit/user_interface.h"
#include "toolkit/widgets.h"
#include "ui/widgets/steppers.h"
#include "windows/render_pixels.h"

namespace quellmark {
namespace {

using namespace toolkit;

// DirectWrite, with the longest text it was handed kept.
class WatchedText final : public TextMeasurer {
 public:
  explicit WatchedText(TextMeasurer& inner) : inner_(inner) {}
  TextMetrics measure(std::string_view text, const TextStyle& style, float max_width,
                      TextWrap wrap) override {
    longest = std::max(longest, text.size());
    return inner_.measure(text, style, max_width, wrap);
  }
  std::vector<float> cluster_positions(std::string_view text, const TextStyle& style,
                                       std::vector<std::size_t>* byte_offsets) override {
    longest = std::max(longest, text.size());
    return inner_.cluster_positions(text, style, byte_offsets);
  }
  std::size_t longest = 0;

 private:
  TextMeasurer& inner_;
};

using OversizedTexts = quellmark::testing::SceneFixture;

// Pixels in `box` unlike the box's own background, read where no letter stands.
int letters_in(const platform::windows::PngImage& image, quellmark::testing::PixelBox box,
               int background_x, int background_y) {
  const auto at = image.at(background_x, background_y);
  return quellmark::testing::count_not_near(image, box, {at.r, at.g, at.b});
}

TEST_F(OversizedTexts, ADropDownAndAFieldLayOutAndDrawBoundedThroughDirectWrite) {
  const std::string huge(1 << 20, 'g');
  const std::size_t kept = bounded_text(huge).size();
  const std::vector<PowerPlanInfo> plans = {
      {"381b4222-f694-41f0-9685-ff5bb260df2e", "Balanced", true}};
  auto on_plan = [](ui::PowerPlanChoice p) { return AnyMessage(std::move(p.guid)); };
  Element view =
      Column(elements(Element(ui::power_plan_select_by_activity(plans, huge, on_plan)
                                  .width(Length::fixed(300))),
                      Element(TextInput("", huge)
                                  .on_input([](std::string v) { return AnyMessage(std::move(v)); })
                                  .width(Length::fixed(300)))))
          .spacing(10)
          .padding(Padding::all(10));
  WatchedText text(*text_);
  const auto start = std::chrono::steady_clock::now();
  UserInterface ui(std::move(view), Size{400, 100}, Tree(), text);
  const platform::windows::PngImage image =
      draw("oversized-texts", {400, 100}, 1,
           [&](Renderer& renderer) { ui.draw(renderer, Cursor::unavailable()); });
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_LE(text.longest, kept);
  // Both boxes hold drawn letters, inside their borders and left of the drop-down's chevron.
  EXPECT_GT(letters_in(image, {24, 16, 260, 36}, 15, 26), 200);
  EXPECT_GT(letters_in(image, {20, 56, 290, 76}, 14, 66), 200);

  // What reaches the renderer is bounded too.
  toolkit::testing::RecordingRenderer recorded;
  ui.draw(recorded, Cursor::unavailable());
  ASSERT_FALSE(recorded.calls.empty());
  for (const std::string& call : recorded.calls)
    EXPECT_LE(call.size(), 2 * kept + 200);
}

}  // namespace
}  // namespace quellmark
