// The rule tables' columns: fixed columns as wide as their measured titles, drop-down columns
// with room for their longest label while the row has it, titles that stay inside their columns,
// and the CPU Limiter's sliders starting at one x, in both shipped languages.

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <numeric>
#include <set>
#include <string>
#include <vector>

#include "settings/settings.h"
#include "support/fake_system.h"
#include "support/toolkit/harness.h"
#include "support/toolkit/regions.h"
#include "toolkit/controls.h"
#include "toolkit/user_interface.h"
#include "ui/pages/cpu_limiter/state.h"
#include "ui/pages/cpu_limiter/limiter_blocks.h"
#include "ui/strings/strings.h"
#include "ui/widgets/rule_table.h"
#include "ui/widgets/select.h"
#include "ui/widgets/steppers.h"

namespace quellmark::ui {
namespace {

using toolkit::testing::CapturingRenderer;
using toolkit::testing::FixedTextMeasurer;

constexpr float kUnbounded = std::numeric_limits<float>::infinity();

// A face wider than the fixed measurer's by `scale`, as DejaVu Sans stands in for Segoe UI under
// Wine.
class ScaledText final : public toolkit::TextMeasurer {
 public:
  explicit ScaledText(float scale) : scale_(scale) {}
  toolkit::TextMetrics measure(std::string_view text, const toolkit::TextStyle& style,
                               float max_width, toolkit::TextWrap wrap) override {
    toolkit::TextStyle wide = style;
    wide.size *= scale_;
    return inner_.measure(text, wide, max_width, wrap);
  }
  std::vector<float> cluster_positions(std::string_view text, const toolkit::TextStyle& style,
                                       std::vector<std::size_t>* byte_offsets) override {
    toolkit::TextStyle wide = style;
    wide.size *= scale_;
    return inner_.cluster_positions(text, wide, byte_offsets);
  }

 private:
  float scale_;
  FixedTextMeasurer inner_;
};

float width_of(toolkit::TextMeasurer& text, std::string_view s, float size = 14) {
  return text.measure(s, toolkit::default_text_style(size), kUnbounded, toolkit::TextWrap::None)
      .width;
}

float sum(const std::vector<float>& widths) {
  return std::accumulate(widths.begin(), widths.end(), 0.0f);
}

float spacing_of(std::size_t columns) { return 12.0f * static_cast<float>(columns - 1); }

TEST(RuleColumnWidths, FixedColumnsTakeTheWiderOfTheirWidthAndTheirTitle) {
  FixedTextMeasurer text;
  struct Case {
    const char* title;
    float least;
  };
  for (const Case c : {Case{"On", 48}, Case{"Enabled rule", 48}, Case{"Actions", 80},
                       Case{"Actions of the rule", 80}}) {
    const std::vector<RuleColumn> columns = {{c.title, c.least}, {"App", 0, 1}};
    const std::vector<float> widths = rule_column_widths(columns, 600, text);
    EXPECT_FLOAT_EQ(widths[0], std::max(c.least, width_of(text, c.title))) << c.title;
    EXPECT_FLOAT_EQ(sum(widths) + spacing_of(2), 600) << c.title;
  }
}

TEST(RuleColumnWidths, DropDownsGetTheirLongestLabelWhileTheRowHasRoom) {
  FixedTextMeasurer text;
  const std::vector<std::string> labels = {"Short", "A much longer label"};
  const float room = select_width_for_label(width_of(text, labels[1]));
  const std::vector<RuleColumn> columns = {{"Enable", 48},
                                           {"App name", 0, 2},
                                           {"Path", 0, 3},
                                           {"Mode", 0, 2, labels},
                                           {"Other", 0, 2, labels},
                                           {"Actions", 80}};
  struct Case {
    float row;
    bool roomy;
  };
  for (const Case c : {Case{1400, true}, Case{900, true}, Case{560, false}, Case{300, false}}) {
    const std::vector<float> widths = rule_column_widths(columns, c.row, text);
    const float free = c.row - spacing_of(columns.size()) - widths[0] - widths[5];
    const float plain_share = free * 2 / 11;
    for (std::size_t i : {3, 4}) {
      if (c.roomy) {
        EXPECT_GE(widths[i], room) << c.row;
      } else {
        EXPECT_GE(widths[i], plain_share - 0.01f) << c.row;
      }
    }
    // Text columns keep their portions between them.
    EXPECT_NEAR(widths[1] * 3, widths[2] * 2, 0.01f) << c.row;
    EXPECT_GE(widths[1], 0) << c.row;
    EXPECT_NEAR(sum(widths) + spacing_of(columns.size()), c.row, 0.01f) << c.row;
  }
}

// A table whose drop-down columns name a least below their longest label's room: it keeps
// every column at its least (readable names and paths, shortened drop-downs) before it scrolls,
// and between that and the room for every label the drop-downs give way, never the names.
TEST(RuleColumnWidths, ColumnsWithALeastKeepItBeforeTheTableScrolls) {
  FixedTextMeasurer text;
  const std::vector<std::string> labels = {"Default", "10 (Above Normal) and more"};
  const float room = select_width_for_label(width_of(text, labels[1]));
  ASSERT_GT(room, 106);
  std::vector<RuleColumn> tiers;
  for (const char* title : {"Focus", "Visible", "Background"})
    tiers.push_back({title, 0, 0, labels, false, 106});
  const RuleColumns columns = rule_columns(false, std::move(tiers), true);
  ASSERT_EQ(columns->size(), 7u);  // enable, name, path, three tiers, actions

  const std::vector<float> least = rule_column_widths(*columns, kUnbounded, text);
  EXPECT_FLOAT_EQ(least[1], kLeastNameColumn);
  EXPECT_FLOAT_EQ(least[2], kLeastPathColumn);
  for (std::size_t i : {3, 4, 5}) EXPECT_FLOAT_EQ(least[i], 106) << i;

  const float least_row = sum(least) + spacing_of(columns->size());
  const float roomy_row = least_row + 3 * (room - 106) + 40;
  for (const float row : {least_row, least_row + 60, roomy_row}) {
    const std::vector<float> widths = rule_column_widths(*columns, row, text);
    EXPECT_GE(widths[1], kLeastNameColumn - 0.01f) << row;
    EXPECT_GE(widths[2], kLeastPathColumn - 0.01f) << row;
    for (std::size_t i : {3, 4, 5}) {
      EXPECT_GE(widths[i], 106 - 0.01f) << row;
      if (row >= roomy_row) {
        EXPECT_GE(widths[i], room - 0.01f) << row;
      }
    }
    EXPECT_NEAR(sum(widths) + spacing_of(columns->size()), row, 0.01f) << row;
  }
  // Without readable names the path keeps the plain least, the name still its own: below it
  // the app's icon leaves no letter of the name.
  const RuleColumns plain = rule_columns(false, {{"Mode", 0, 0, labels}});
  const std::vector<float> plain_least = rule_column_widths(*plain, kUnbounded, text);
  EXPECT_FLOAT_EQ(plain_least[1], kLeastNameColumn);
  EXPECT_FLOAT_EQ(plain_least[2], kLeastTextColumn);
  EXPECT_FLOAT_EQ(plain_least[3], room);
}

TEST(RuleColumns, ThePagesColumnsKeepTheirPortionOrTakeTwo) {
  const RuleColumns columns =
      rule_columns(true, {{"Audio", 0, 1}, {"Download", 0, 3, {"KB"}}, {"Other"}});
  ASSERT_EQ(columns->size(), 8u);  // enable, status, name, path, three, actions
  EXPECT_EQ((*columns)[4].portion, 1);
  EXPECT_EQ((*columns)[5].portion, 3);
  EXPECT_EQ((*columns)[5].fit, std::vector<std::string>{"KB"});
  EXPECT_EQ((*columns)[6].portion, 2);
}

// Tier columns whose drop-downs offer the built-in choices and `presets` presets named "p<i>",
// one of them (`long_at`) named at length and one in wide Chinese letters.
struct PresetLabels {
  std::vector<std::string> labels;
  std::string longest;
};
PresetLabels preset_labels(std::size_t presets) {
  PresetLabels out;
  out.labels = {"All", "P-cores", "E-cores", "All cores no SMT"};
  for (std::size_t i = 0; i < presets; ++i) out.labels.push_back("p" + std::to_string(i));
  out.longest = "A preset named at some length";
  out.labels[out.labels.size() / 2] = out.longest;
  out.labels[out.labels.size() / 3] = "\u516d\u500b\u6548\u80fd\u6838\u5fc3";  // 18 bytes
  return out;
}

// A list of any length costs a layout the same few measurements: the longest-looking labels
// stand for the rest, and the widest of them still gets its room.
TEST(RuleColumnWidths, AColumnOfAHundredThousandLabelsIsMeasuredAFewTimesAndFitsItsWidest) {
  for (std::size_t presets : {std::size_t{40}, std::size_t{100'000}}) {
    SCOPED_TRACE(presets);
    const PresetLabels preset = preset_labels(presets);
    std::vector<RuleColumn> columns = {{"Enable", 48}, {"Name", 0, 2}};
    for (const char* title : {"Focus", "Visible", "Background"})
      columns.push_back({title, 0, 0, preset.labels});
    columns.push_back({"Actions", 80});
    FixedTextMeasurer text;
    const std::vector<float> widths = rule_column_widths(columns, 1600, text);
    // The two fixed titles and each column's candidates.
    EXPECT_LE(text.calls, 2 + 3 * static_cast<int>(kMeasuredFitLabels));
    for (std::size_t i : {2, 3, 4})
      EXPECT_GE(widths[i], select_width_for_label(width_of(text, preset.longest, kSelectTextSize)))
          << i;
  }
  // Wide letters count double: six Chinese letters look wider than twelve Latin ones.
  const std::vector<std::string> labels = {"abcdefghijkl", "\u516d\u500b\u6548\u80fd\u6838\u5fc3",
                                           "ab", "abc"};
  const std::vector<std::size_t> two = widest_looking(labels, 2);
  EXPECT_EQ(std::set<std::size_t>(two.begin(), two.end()), (std::set<std::size_t>{0, 1}));
  EXPECT_EQ(widest_looking(labels, 9).size(), 4u);
}

// The whole table, laid out at a wide page and at one it must scroll sideways on: a hundred
// thousand presets cost the layout exactly what forty do.
TEST(RuleTableLayout, AHundredThousandPresetsCostALayoutWhatAFewDo) {
  set_current_locale("en");
  quellmark::testing::FakePathResolver paths;
  auto measured = [&](std::size_t presets, float width) {
    const PresetLabels preset = preset_labels(presets);
    std::vector<RuleColumn> tiers;
    for (const char* title : {"Focus", "Visible", "Background"})
      tiers.push_back({title, 0, 0, preset.labels});
    const RuleColumns columns = rule_columns(false, std::move(tiers));
    RuleRows rows;
    for (std::uint64_t i = 0; i < 30; ++i) rows.keys.push_back(i);
    rows.build = [columns, &paths](std::size_t i) {
      std::vector<toolkit::Element> cells;
      for (int tier = 0; tier < 3; ++tier) cells.push_back(toolkit::Text("p" + std::to_string(i)));
      return ruled_row(rule_table_row(columns, paths, "C:\\Apps\\app" + std::to_string(i) + ".exe",
                                      {}, toolkit::Text("on"), std::nullopt, std::move(cells),
                                      toolkit::Text("x")));
    };
    FixedTextMeasurer text;
    toolkit::UserInterface ui(rule_table(columns, std::move(rows), "none"), {width, 700},
                              toolkit::Tree(), text);
    CapturingRenderer drawn;
    ui.draw(drawn, toolkit::Cursor::unavailable());
    return text.calls;
  };
  for (float width : {1600.0f, 500.0f}) {
    SCOPED_TRACE(width);
    const int few = measured(40, width);
    EXPECT_GT(few, 0);
    EXPECT_EQ(measured(100'000, width), few);
    EXPECT_LT(few, 20'000);
  }
}

// The fixed measurer, breaking lines between any two Chinese letters as DirectWrite does.
class ChineseLineBreaks final : public toolkit::TextMeasurer {
 public:
  toolkit::TextMetrics measure(std::string_view text, const toolkit::TextStyle& style,
                               float max_width, toolkit::TextWrap wrap) override {
    if (wrap == toolkit::TextWrap::None) return inner_.measure(text, style, max_width, wrap);
    std::string breakable;
    for (std::size_t i = 0; i < text.size(); ++i) {
      breakable += text[i];
      const bool ends = i + 1 == text.size() || (static_cast<unsigned char>(text[i + 1]) & 0xC0) != 0x80;
      if (ends && static_cast<unsigned char>(text[i]) >= 0x80) breakable += "\u200B";
    }
    return inner_.measure(breakable, style, max_width, wrap);
  }
  std::vector<float> cluster_positions(std::string_view text, const toolkit::TextStyle& style,
                                       std::vector<std::size_t>* byte_offsets) override {
    return inner_.cluster_positions(text, style, byte_offsets);
  }

 private:
  FixedTextMeasurer inner_;
};

// Column titles wrap between words, or are cut whole on one line: the line breaker would break
// a Chinese word between any two of its letters.
TEST(RuleTableHeader, TitlesWrapBetweenWordsOrAreCutWholeOnOneLine) {
  ChineseLineBreaks text;
  const std::string app_name = "\u61c9\u7528\u7a0b\u5f0f\u540d\u7a31";    // 6 letters, 126 px
  const std::string spaced = "\u57f7\u884c\u6a94 \u8def\u5f91";               // 3 + 2 letters
  const struct {
    std::string title;
    float column;
    bool wraps;  // over lines at its spaces; otherwise whole on one line or cut with "…"
  } cases[] = {
      {app_name, 200, true},  {app_name, 100, false},        {spaced, 200, true},
      {spaced, 80, false},    {"Executable path", 80, true}, {"Executable path", 60, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title + " in " + std::to_string(c.column));
    // The title's column beside a 48-px one, 12 apart.
    const RuleColumns columns = std::make_shared<const std::vector<RuleColumn>>(
        std::vector<RuleColumn>{{"On", 48}, {c.title, 0, 1}});
    toolkit::UserInterface ui(table_header(columns), {48 + 12 + c.column, 200}, toolkit::Tree(),
                              text);
    CapturingRenderer drawn;
    ui.draw(drawn, toolkit::Cursor::unavailable());
    const toolkit::TextRun* run = nullptr;
    for (const toolkit::TextRun& r : drawn.texts)
      if (r.text == c.title || r.whole == c.title) run = &r;
    ASSERT_NE(run, nullptr);
    const float one_line = width_of(text, run->text);
    if (c.wraps) {
      EXPECT_EQ(run->text, c.title);
      // Every line break falls at a space: no word is wider than the column.
      FixedTextMeasurer at_spaces;
      EXPECT_LE(at_spaces.measure(run->text, run->style, run->bounds.width, run->wrap).width,
                run->bounds.width + 0.5f);
    } else {
      EXPECT_EQ(run->wrap, toolkit::TextWrap::None);
      EXPECT_LE(one_line, run->bounds.width + 0.5f);
      EXPECT_EQ(run->text.substr(run->text.size() - 3), "\u2026");
    }
  }
}

struct LaidOutPage {
  CapturingRenderer drawn;
  std::vector<const toolkit::TextRun*> header;  // the titles, left to right
};

// The CPU Limiter page with two rules, laid out `width` wide and drawn.
void draw_limiter_page(toolkit::TextMeasurer& text, float width, LaidOutPage& out) {
  Settings settings = default_settings();
  settings.cpu_limiter.enabled = true;
  for (const char* path : {"C:\\Program Files\\Editor\\Code.exe", "D:\\Games\\Game.exe"}) {
    CpuLimiterRule rule;
    rule.enabled = true;
    rule.executable_path = path;
    settings.cpu_limiter.rules.push_back(rule);
  }
  const CpuLimiterPageState page;
  const CpuLimiterStatus status;
  quellmark::testing::FakePathResolver paths;
  toolkit::UserInterface ui(cpu_limiter_page_view(page, settings, {}, status, paths),
                            {width, 760}, toolkit::Tree(), text);
  ui.draw(out.drawn, toolkit::Cursor::unavailable());
  const toolkit::TextRun* enable = out.drawn.text(translate_or_key("common.enable"));
  ASSERT_NE(enable, nullptr);
  for (const toolkit::TextRun& run : out.drawn.texts)
    if (run.bounds.y == enable->bounds.y) out.header.push_back(&run);
  std::sort(out.header.begin(), out.header.end(),
            [](const toolkit::TextRun* a, const toolkit::TextRun* b) {
              return a->bounds.x < b->bounds.x;
            });
}

// The tier fields a drawn page shows at Follow Default, where every rule starts, and the width
// of the longest mode.
struct ModeFields {
  float longest = 0;
  std::vector<const toolkit::TextRun*> fields;
};
ModeFields mode_fields(const LaidOutPage& page, toolkit::TextMeasurer& text) {
  const std::vector<std::string> modes = limiter::mode_labels();
  ModeFields out;
  for (const std::string& mode : modes)
    out.longest = std::max(out.longest, width_of(text, mode, kSelectTextSize));
  for (const toolkit::TextRun& run : page.drawn.texts)
    if (run.text == modes[0]) out.fields.push_back(&run);
  return out;
}

class RuleTableLayout : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override { set_current_locale(GetParam()); }
  void TearDown() override { set_current_locale("en"); }
};

TEST_P(RuleTableLayout, TitlesStayInsideTheirColumnsAndFixedOnesAreWholeAtEveryWidth) {
  FixedTextMeasurer fixed;
  ScaledText wide(1.2f);
  for (toolkit::TextMeasurer* text : {static_cast<toolkit::TextMeasurer*>(&fixed),
                                      static_cast<toolkit::TextMeasurer*>(&wide)}) {
    for (float width : {1040.0f, 614.0f}) {
      LaidOutPage page;
      draw_limiter_page(*text, width, page);
      ASSERT_FALSE(::testing::Test::HasFatalFailure());
      // Too narrow for every column's least width, the table scrolls sideways and the titles
      // past the page's edge are not drawn until it does.
      const bool scrolled = page.header.size() < 8u;
      if (width >= 1040) {
        ASSERT_FALSE(scrolled);
      }
      ASSERT_GE(page.header.size(), 6u) << width;
      for (const char* key : {"common.enable", "common.status", "common.actions"}) {
        const toolkit::TextRun* title = page.drawn.text(translate_or_key(key));
        if (scrolled && std::string_view(key) == "common.actions") continue;
        ASSERT_NE(title, nullptr) << key << " at " << width;
        EXPECT_GE(title->bounds.width, width_of(*text, title->text)) << key << " at " << width;
      }
      for (std::size_t i = 0; i < page.header.size(); ++i) {
        const toolkit::TextRun& title = *page.header[i];
        const float drawn = title.wrap == toolkit::TextWrap::None
                                ? width_of(*text, title.text)
                                : text->measure(title.text, title.style, title.bounds.width,
                                                title.wrap)
                                      .width;
        EXPECT_LE(drawn, title.bounds.width + 0.01f) << title.text << " at " << width;
        if (i + 1 < page.header.size()) {
          EXPECT_LE(title.bounds.right(), page.header[i + 1]->bounds.x)
              << title.text << " at " << width;
        }
      }
    }
  }
}

TEST_P(RuleTableLayout, TierDropDownsShowTheLongestModeWholeOnAWidePageAndLineUpWithTheirTitles) {
  FixedTextMeasurer fixed;
  ScaledText wide(1.2f);
  for (toolkit::TextMeasurer* text : {static_cast<toolkit::TextMeasurer*>(&fixed),
                                      static_cast<toolkit::TextMeasurer*>(&wide)}) {
    LaidOutPage page;
    draw_limiter_page(*text, 1040, page);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    ASSERT_EQ(page.header.size(), 8u);
    // Every rule starts at Follow Default: its three fields show the shown label in full.
    const auto [longest, fields] = mode_fields(page, *text);
    ASSERT_EQ(fields.size(), 6u);
    for (std::size_t i = 0; i < fields.size(); ++i) {
      EXPECT_GE(fields[i]->bounds.width, longest) << i;
      // Focus, Visible Window and Background head the fifth to seventh columns.
      EXPECT_FLOAT_EQ(fields[i]->bounds.x - kSelectPadding.left, page.header[4 + i % 3]->bounds.x)
          << i;
    }
  }
}

// Where the page is too narrow for every column's least width, the table keeps that width and
// scrolls sideways: its drop-downs keep their longest label's room instead of shrinking to a
// chevron.
TEST_P(RuleTableLayout, OnANarrowPageTheTableScrollsSidewaysAndItsDropDownsStayWhole) {
  FixedTextMeasurer fixed;
  ScaledText wide(1.2f);
  for (toolkit::TextMeasurer* text : {static_cast<toolkit::TextMeasurer*>(&fixed),
                                      static_cast<toolkit::TextMeasurer*>(&wide)}) {
    LaidOutPage page;
    draw_limiter_page(*text, 614, page);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    // Only the fields that reach into the page are drawn.
    const auto [longest, fields] = mode_fields(page, *text);
    ASSERT_GE(fields.size(), 2u);
    float right = 0;
    for (const toolkit::TextRun* field : fields) {
      EXPECT_GE(field->bounds.width, longest);
      right = std::max(right, field->bounds.right());
    }
    EXPECT_GT(right, 614);
  }
}

INSTANTIATE_TEST_SUITE_P(Languages, RuleTableLayout, ::testing::Values("en", "zh-TW"));

class LimiterSliders : public RuleTableLayout {};

TEST_P(LimiterSliders, TheThreeDefaultsTracksStartAtOneXPastTheWidestLabel) {
  FixedTextMeasurer fixed;
  ScaledText wide(1.2f);
  for (toolkit::TextMeasurer* text : {static_cast<toolkit::TextMeasurer*>(&fixed),
                                      static_cast<toolkit::TextMeasurer*>(&wide)}) {
    std::vector<float> starts;
    float widest = 0;
    for (std::uint8_t tier = 0; tier < 3; ++tier) {
      toolkit::Element row = numeric_stepper_cpu_limiter(
          {}, cpu_limiter_percent_field("", tier), tier, 50,
          [](std::uint8_t) { return toolkit::AnyMessage(); },
          [](std::string) { return toolkit::AnyMessage(); });
      toolkit::Tree tree(row);
      const toolkit::Node node =
          row.widget().layout(tree, *text, toolkit::Limits{{0, 0}, {1040, kUnbounded}});
      ASSERT_EQ(node.children.size(), 2u);
      starts.push_back(node.children[1].bounds.x);
      CapturingRenderer drawn;
      row.widget().draw(tree, drawn, toolkit::Layout(node), toolkit::Cursor::unavailable(),
                        {0, 0, 1040, 760});
      ASSERT_FALSE(drawn.texts.empty());
      widest = std::max(widest, width_of(*text, drawn.texts.front().text));
    }
    EXPECT_EQ(starts[0], starts[1]);
    EXPECT_EQ(starts[1], starts[2]);
    EXPECT_GE(starts[0], widest);
  }
}

INSTANTIATE_TEST_SUITE_P(Languages, LimiterSliders, ::testing::Values("en", "zh-TW"));


// The search field keeps its own width with the Add button right after it; where the row is
// narrower, the field gives way and the button keeps its width inside the row.
TEST(RuleSearchRow, TheFieldGivesWayBeforeTheAddButton) {
  set_current_locale("en");
  FixedTextMeasurer text;
  auto bounds = [&text](float width, bool searching) {
    toolkit::Element row = rule_search_row(
        searching ? "notepad" : "", {}, [](std::string) { return toolkit::AnyMessage(0); },
        [] { return toolkit::AnyMessage(1); }, [] { return toolkit::AnyMessage(2); }, "search",
        "add");
    toolkit::UserInterface ui(toolkit::Container(std::move(row)).width(toolkit::Length::fixed(width)),
                              {width, 100}, toolkit::Tree(), text);
    quellmark::testing::Regions regions;
    ui.operate(regions);
    return std::pair{regions.found.at("search"), regions.found.at("add")};
  };
  for (bool searching : {false, true}) {
    SCOPED_TRACE(searching);
    const auto [own_field, own_add] = bounds(2000, searching);
    ASSERT_GT(own_add.width, 0);
    ASSERT_GT(own_field.width, 0);
    // Its own width leaves a wide row empty past the button.
    EXPECT_LT(own_add.right(), 2000 - 100);
    const float fits = own_field.width + 8 + own_add.width;
    for (float width : {fits + 50, fits, fits - 1, fits / 2, own_add.width + 8 + 20}) {
      SCOPED_TRACE(width);
      const auto [field, add] = bounds(width, searching);
      EXPECT_FLOAT_EQ(add.width, own_add.width);
      EXPECT_FLOAT_EQ(add.x, field.right() + 8);
      EXPECT_LE(add.right(), width + 0.01f);
      EXPECT_FLOAT_EQ(field.width, std::min(own_field.width, width - 8 - own_add.width));
    }
  }
}

}  // namespace
}  // namespace quellmark::ui
