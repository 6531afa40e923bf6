#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

#include "support/toolkit/harness.h"
#include "support/toolkit/regions.h"
#include "toolkit/user_interface.h"
#include "ui/widgets/blocks.h"
#include "ui/widgets/field_drafts.h"
#include "ui/widgets/history_chart.h"
#include "ui/widgets/steppers.h"
#include "ui/widgets/widget_fixture.h"

namespace quellmark::ui {
namespace {

using namespace toolkit;

std::vector<HistoryChartPoint> samples(int n) {
  std::vector<HistoryChartPoint> out;
  for (int i = 0; i < n; ++i)
    out.push_back({std::to_string(i) + "%", std::to_string(2 * i) + "%", i * 10.0, i * 5.0});
  return out;
}

TEST(ChartCaption, AgeInSecondsOrTheLatestSample) {
  const HistoryChartPoint s{"12%", "3 MB/s", 12, 3};
  EXPECT_EQ(chart_caption(27, s), "2s ago: 12% / 3 MB/s");
  EXPECT_EQ(chart_caption(29, s), "Latest sample: 12% / 3 MB/s");
  set_current_locale("zh-TW");
  EXPECT_EQ(chart_caption(29, s).find("Latest"), std::string::npos);
  set_current_locale("en");
}

class ChartHover : public testing::WidgetTest {
 protected:
  // A 290 by 110 chart: slot i at x = 10 i.
  testing::Mounted chart(int n) {
    return testing::Mounted(
        HistoryChart(samples(n), 100).width(Length::fixed(290)).height(Length::fixed(110)),
        {400, 200}, text);
  }
  std::optional<unsigned> hovered(testing::Mounted& m) {
    return m.tree().state.get<HistoryChartState>().hovered;
  }
};

TEST_F(ChartHover, SlotsWithoutSamplesAndTheCaptionBandHoverNothing) {
  struct Case {
    int samples;
    Point at;
    std::optional<unsigned> slot;
  };
  const Case cases[] = {
      {5, {100, 40}, std::nullopt},  // slot 10 is empty with five samples
      {5, {270, 40}, 27u},
      {5, {289, 40}, 29u},
      {30, {0, 0}, 0u},
      {30, {150, 90}, std::nullopt},  // in the bottom band
      {0, {150, 40}, std::nullopt},
  };
  for (const Case& c : cases) {
    auto m = chart(c.samples);
    m.send(CursorMoved{c.at}, Cursor::available(c.at), clock.now());
    EXPECT_EQ(hovered(m), c.slot) << c.samples << " at " << c.at.x << "," << c.at.y;
  }
}

TEST_F(ChartHover, MovingWithinASlotAsksForNothingAndLeavingClears) {
  auto m = chart(30);
  m.send(CursorMoved{{270, 40}}, Cursor::available({270, 40}), clock.now());
  EXPECT_TRUE(m.asked_for_frame());
  m.send(CursorMoved{{272, 30}}, Cursor::available({272, 30}), clock.now());
  EXPECT_FALSE(m.asked_for_frame());
  m.draw(renderer);
  EXPECT_NE(renderer.calls.back().find("'2s ago: 27% / 54%'"), std::string::npos)
      << renderer.calls.back();
  m.send(CursorLeft{}, Cursor::unavailable(), clock.now());
  EXPECT_EQ(hovered(m), std::nullopt);
  EXPECT_TRUE(m.asked_for_frame());
}

TEST_F(ChartHover, NoSamplesDrawsBackgroundGridAndFlatLines) {
  auto m = chart(0);
  m.draw(renderer);
  // Clipped to the chart: strokes may not overshoot into the card around it.
  const std::vector<std::string> want = {"clip+ 0,0 290x110",   "quad 0,0 290x110",
                                         "line 0,0 290,0 w1",   "line 0,41 290,41 w1",
                                         "line 0,82 290,82 w1", "polyline 30 w1.8",
                                         "polyline 30 w1.8",    "clip-"};
  EXPECT_EQ(renderer.calls, want);
}

TEST(StepperParse, DigitsAfterOnePlusWithinTheRange) {
  const StepperRange idle{1, 3600}, interval{250, 60000};
  struct Case {
    const char* text;
    StepperRange range;
    std::uint64_t step;
    StepperValues want;
  };
  const Case cases[] = {
      {"", idle, 1, {}},
      {"abc", idle, 1, {}},
      {" 5", idle, 1, {}},
      {"5 ", idle, 1, {}},
      {"+", idle, 1, {}},
      {"-", idle, 1, {}},
      {"-5", idle, 1, {}},
      {"+5", idle, 1, {4, 6}},
      {"0005", idle, 1, {4, 6}},
      {"3600", idle, 1, {3599, std::nullopt}},
      {"4000", idle, 1, {}},
      {"1", idle, 1, {std::nullopt, 2}},
      {"260", interval, 250, {250, 510}},
      {"300", interval, 250, {250, 550}},
      {"250", interval, 250, {std::nullopt, 500}},
      {"60000", interval, 250, {59750, std::nullopt}},
      {"100", interval, 250, {}},
      {"123456789012345678901", idle, 1, {}},  // 21 digits
      {"18446744073709551616", {0, std::numeric_limits<std::uint64_t>::max()}, 1, {}},
      {"18446744073709551615", idle, 1, {}},  // read, but out of range
      {"18446744073709551615", {0, std::numeric_limits<std::uint64_t>::max()}, 1,
       {18446744073709551614u, std::nullopt}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parse_stepper_value(c.text, c.range, c.step), c.want) << '"' << c.text << '"';
  }
}

class StepperLook : public testing::WidgetTest {};

// The step icons keep their own colour, so a button that cannot step must dim its icon itself.
TEST_F(StepperLook, AButtonThatCannotStepDrawsItsIconAtHalfStrength) {
  struct Case {
    const char* text;
    int dimmed;
  };
  const Case cases[] = {{"300", 0}, {"250", 1}, {"60000", 1}, {"abc", 2}};
  const DraftField field{"interval", "by_activity.check_interval", 250, 60000};
  for (const Case& c : cases) {
    FieldDrafts drafts;
    drafts.edit(field, c.text, 1000);
    testing::Mounted m(numeric_stepper_by_activity(drafts, field, 1000, 250, kUnitMilliseconds,
                                                   [](std::string) { return AnyMessage{}; }),
                       {600, 80}, text);
    m.draw(renderer);
    EXPECT_EQ(std::count(renderer.calls.begin(), renderer.calls.end(), "opacity+ 0.5"), c.dimmed)
        << c.text;
  }
}

TEST(PowerPlanPicker, NoneFirstActiveMarkedAndAVanishedPlanShownByItsGuid) {
  const std::vector<PowerPlanInfo> plans = {
      {"{a}", "Balanced", true}, {"{b}", "Power saver", false}, {"{b}", "Copy", false}};
  auto none = power_plan_options(plans, std::nullopt);
  ASSERT_EQ(none.options.size(), 4u);
  EXPECT_EQ(none.options[0], (PowerPlanChoice{"None", std::nullopt}));
  EXPECT_EQ(none.options[1].label, "Balanced (active)");
  EXPECT_EQ(none.selected_index, 0u);
  auto twice = power_plan_options(plans, "{b}");
  EXPECT_EQ(twice.selected.label, "Power saver");
  EXPECT_EQ(twice.selected_index, 2u);
  auto gone = power_plan_options(plans, "{c}");
  EXPECT_EQ(gone.selected, (PowerPlanChoice{"{c}", "{c}"}));
  EXPECT_EQ(gone.selected_index, std::nullopt);
  // Only the very text selects a listed plan: another letter case shows the stored GUID.
  EXPECT_EQ(power_plan_options(plans, "{A}").selected, (PowerPlanChoice{"{A}", "{A}"}));
  EXPECT_EQ(power_plan_options(plans, "{A}").selected_index, std::nullopt);
}


// An out-of-range draft tells its range at once in a tip under the field, inside the window: the
// field keeps its place and width at every row width, valid or not.
TEST(DraftRange, IsShownUnderTheFieldWithoutMovingIt) {
  set_current_locale("en");
  const DraftField field{"drafted", "common.default", 1, 3600};
  toolkit::testing::FixedTextMeasurer text;
  constexpr float kField = 80;
  for (const float width : {400.0f, 120.0f, kField}) {
    SCOPED_TRACE(width);
    std::optional<Rectangle> valid_box;
    for (const char* typed : {"3600", "3601"}) {
      FieldDrafts drafts;
      drafts.edit(field, typed, 60);
      // The field at the row's right end, as a labelled row places it.
      Element view = Row(elements(Space(Length::fill(), Length::fixed(10)),
                                  draft_text_field(drafts, field, "60", kField,
                                                   [](std::string) { return AnyMessage(0); })));
      UserInterface ui(Container(std::move(view)).width(Length::fixed(width)), {width, 200},
                       Tree(), text);
      quellmark::testing::Regions regions;
      ui.operate(regions);
      ASSERT_TRUE(regions.found.contains("drafted"));
      const Rectangle input = regions.found.at("drafted");
      EXPECT_FLOAT_EQ(input.width, kField);
      EXPECT_FLOAT_EQ(input.right(), width);
      if (!valid_box) valid_box = input;
      EXPECT_EQ(input, *valid_box);

      toolkit::testing::CapturingRenderer drawn;
      ui.draw(drawn, Cursor::unavailable());
      const TextRun* range = drawn.text("1..3600");
      if (std::string(typed) == "3600") {
        EXPECT_EQ(range, nullptr) << "a valid draft shows no range";
        continue;
      }
      ASSERT_NE(range, nullptr);
      EXPECT_GE(range->bounds.y, input.bottom());
      EXPECT_GE(range->bounds.x, 0.0f);
      EXPECT_LE(range->bounds.right(), width + 0.01f);
    }
  }
}

}  // namespace
}  // namespace quellmark::ui
