// The main window's frame: the header's fit rule, texts and power source, the feature information
// panel, and the ghost buttons at rest.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "settings/settings_compare.h"
#include "support/toolkit/harness.h"
#include "toolkit/operation.h"
#include "ui/pages/adaptive_engine/model.h"
#include "ui/pages/app_suspension/state.h"
#include "ui/pages/by_activity/state.h"
#include "ui/pages/cpu_limiter/state.h"
#include "ui/pages/memory_trim/state.h"
#include "ui/pages/priority/state.h"
#include "ui/pages/settings/state.h"
#include "ui/pages/timer_resolution/state.h"
#include "ui/shell/frame.h"
#include "ui/shell/frame_fixture.h"
#include "ui/strings/strings.h"
#include "ui/ui_fixture.h"
#include "ui/widgets/page_nav.h"

namespace quellmark {
namespace {

using frame_testing::Frame;

// --- Header

TEST(HeaderFit, TitleAndButtonShareALineOnlyWhenTheyFit) {
  toolkit::testing::FixedTextMeasurer measurer;
  set_current_locale("en");
  // Each byte is half the size wide: 14 px at the title's 28.
  const std::vector<Page> home{Page::Home};
  const std::vector<Page> member{Page::Home, Page::ProcessList};
  const float home_width = 14.0f * static_cast<float>(ui::nav_label(Page::Home).size());
  EXPECT_FLOAT_EQ(breadcrumb_width(home, measurer), home_width);
  EXPECT_FLOAT_EQ(
      breadcrumb_width(member, measurer),
      home_width + 14.0f * static_cast<float>(ui::nav_label(Page::ProcessList).size()) + 38);
  EXPECT_FLOAT_EQ(feature_info_button_width(measurer),
                  6.5f * static_cast<float>(translate_or_key("common.feature_info").size()) + 54);

  struct Case {
    float window;
    bool collapsed;
    float side_panel;
    float title;
    float button;
    bool fits;
  };
  // At 1100: sidebar 240, gutter 12, so available = 1100 - 240 - side - 24 - 8.
  const Case cases[] = {
      {1100, false, 0, 700, 118, true},   // needs 828, 828 available
      {1100, false, 0, 700, 119, false},  // one pixel over
      {1100, false, 240, 500, 78, true},  // 588 of 588
      {1100, false, 240, 500, 79, false},
      {1100, true, 240, 600, 100, true},      // collapsed: 1100 - 56 - 240 - 32 = 772
      {1100, false, 56, 600, 100, true},      // collapsed panel: 1100 - 240 - 56 - 32 = 772
      {1280, false, 268.8f, 600, 100, true},  // 1280 - 240 - 268.8 - 48 = 723.2
      {1280, false, 268.8f, 620, 100, false},
      {2000, false, 320, 1300, 0, true},  // 2000 - 264 - 320 - 48 = 1368
      {2000, false, 320, 1359, 0, false},
  };
  for (const Case& c : cases) {
    HeaderFitInput in;
    in.window_width = c.window;
    in.sizes = frame_sizes(c.window);
    in.sidebar_collapsed = c.collapsed;
    in.side_panel_width = c.side_panel;
    in.title_width = c.title;
    in.button_width = c.button;
    SCOPED_TRACE(std::to_string(c.window) + " title " + std::to_string(c.title));
    EXPECT_EQ(header_fits_one_line(in), c.fits);
  }
}

TEST(HeaderTexts, IntroductionAndFeatureKeys) {
  set_current_locale("en");
  auto joined = [](std::vector<std::string> keys) {
    std::string text;
    for (const std::string& key : keys)
      text += (text.empty() ? "" : "\n\n") + translate_or_key(key);
    return text;
  };
  struct Case {
    Page page;
    std::vector<std::string> keys;  // in the order the text shows them
  };
  const Case cases[] = {
      {Page::CpuLimiter,
       {"cpu_limiter.intro_1", "cpu_limiter.intro_2", "cpu_limiter.intro_3", "cpu_limiter.intro_4",
        "cpu_limiter.intro_5"}},
      {Page::AdvancedPowerPlanTuning, {"processor_power.help"}},
      {Page::Win32PrioritySeparation, {"settings.win32_priority_separation_warning"}},
      {Page::ByTime,
       {"by_time.intro_1", "by_time.intro_2", "common.power_plan_priority",
        "common.power_plan_pause_priority"}},
      {Page::ProcessorAffinityHard,
       {"processor_affinity_hard.intro_1", "processor_affinity_hard.intro_2",
        "cpu_allocation.rules_help", "processor_affinity_hard.warning"}},
      {Page::QuellmarkBehaviour, {"settings.intro_1", "settings.intro_2"}},
      {Page::Home, {}},
      {Page::PowerPlanControl, {}},
      {Page::Advanced, {}},
      {Page::ProcessList, {}},
      {Page::ActionLog, {}},
      {Page::LanguageAndAppearance, {}},
      {Page::ExperimentalFeatures, {}},
      {Page::About, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(page_label_key(c.page)));
    EXPECT_EQ(feature_info_text(c.page), joined(c.keys));
  }
  // A single key stands alone, without a blank line before it.
  EXPECT_EQ(feature_info_text(Page::AdvancedPowerPlanTuning).find('\n'), std::string::npos);
  EXPECT_EQ(feature_info_text(Page::Win32PrioritySeparation).rfind("\n", 0), std::string::npos);
  // Every key is in the English table, so no page shows a raw key.
  for (Page page : all_pages()) {
    for (const std::string& key : intro_keys(page))
      EXPECT_NE(translate_or_key(key), key);
    for (std::string_view key : FEATURE_INFO_KEYS(page))
      EXPECT_NE(translate_or_key(key), std::string(key));
  }
}

TEST(HeaderPower, PresentSourceFromTheAcLine) {
  EXPECT_EQ(present_power_source(platform::ac_line_of(0)), PowerProfile::OnBattery);
  EXPECT_EQ(present_power_source(platform::ac_line_of(1)), PowerProfile::PluggedIn);
  EXPECT_EQ(present_power_source(platform::ac_line_of(255)), std::nullopt);
  EXPECT_EQ(present_power_source(std::nullopt), std::nullopt);
}

TEST_F(Frame, TheHeaderShowsCrumbsAndTheSwitchOnlyWhereTheyBelong) {
  ui.draw();
  EXPECT_TRUE(testing::region_of(ui, breadcrumb_id(0)));
  EXPECT_FALSE(testing::region_of(ui, breadcrumb_id(1)));
  EXPECT_FALSE(testing::region_of(ui, kPowerSourceSwitchId));
  EXPECT_FALSE(testing::region_of(ui, "header.info_button"));

  ui.send(msg::NavigateTo{Page::ByCpuLoad});
  ui.draw();
  const auto title = testing::region_of(ui, breadcrumb_id(2));
  const auto power = testing::region_of(ui, kPowerSourceSwitchId);
  ASSERT_TRUE(title && power);
  // The title always stands on its own line above the switch.
  EXPECT_GE(power->y, title->bottom());
  EXPECT_TRUE(testing::region_of(ui, "header.info_button"));
  // The first two crumbs navigate.
  const auto group = testing::region_of(ui, breadcrumb_id(1));
  ASSERT_TRUE(group);
  testing::click(ui, *group);
  EXPECT_EQ(state().current_page, Page::PowerPlanControl);
}

TEST_F(Frame, ThePowerSourceIsReadOncePerPassAndOnlyWhereItShows) {
  // A source of the window's own: the runtime's thread reads the machine's at its own pace.
  testing::FakePowerSource power;
  ui.services().power_source = &power;
  ui.send(msg::NavigateTo{Page::MemoryTrim});
  ui.send(msg::ToggleFeatureInfo{});
  // One view pass, called directly: the window itself may run more than one pass per draw.
  int before = power.reads;
  (void)app_view(state(), 1280);
  // The header's switch and the status panel share one reading.
  EXPECT_EQ(power.reads - before, 1);
  // Pages without the switch or a panel that shows the source never ask for it.
  for (Page page : {Page::Home, Page::About, Page::Settings}) {
    SCOPED_TRACE(page_label_key(page));
    ui.send(msg::NavigateTo{page});
    before = power.reads;
    (void)app_view(state(), 1280);
    EXPECT_EQ(power.reads, before);
  }
}

TEST_F(Frame, TheFeatureInformationPanelIsAtMost160High) {
  ui.send(msg::NavigateTo{Page::CpuLimiter});
  ui.draw();
  EXPECT_FALSE(testing::region_of(ui, kFeatureInfoPanelId));
  ui.send(msg::ToggleFeatureInfo{});
  ui.draw();
  const auto panel = testing::region_of(ui, kFeatureInfoPanelId);
  ASSERT_TRUE(panel);
  EXPECT_LE(panel->height, 160);
  EXPECT_GT(panel->height, 100);  // five paragraphs need more than the panel holds
}

// The quads drawn inside a region with some colour in their background.
std::vector<toolkit::Quad> tinted_quads(testing::UiFixture& ui, const toolkit::Rectangle& region) {
  std::vector<toolkit::Quad> out;
  for (const toolkit::Quad& quad : ui.harness().renderer.quads) {
    const toolkit::Rectangle& b = quad.bounds;
    if (b.x >= region.x && b.y >= region.y && b.right() <= region.right() &&
        b.bottom() <= region.bottom() && quad.background.a > 0)
      out.push_back(quad);
  }
  return out;
}

TEST_F(Frame, GhostButtonsShowNoTintAtRest) {
  ui.send(msg::NavigateTo{Page::ProcessPriority});
  ui.harness().send({toolkit::CursorLeft{}});
  ui.draw();
  for (const std::string& id : {breadcrumb_id(0), breadcrumb_id(1), std::string(kSidebarToggleId),
                                std::string("side_panel.toggle")}) {
    SCOPED_TRACE(id);
    const auto region = testing::region_of(ui, id);
    ASSERT_TRUE(region);
    EXPECT_TRUE(tinted_quads(ui, *region).empty());
  }
  // Of the two power source items only the edited profile's is tinted.
  const auto power = testing::region_of(ui, kPowerSourceSwitchId);
  ASSERT_TRUE(power);
  int tinted_items = 0;
  for (const toolkit::Quad& quad : tinted_quads(ui, *power))
    if (quad.bounds.height == 32) ++tinted_items;
  EXPECT_EQ(tinted_items, 1);
}

}  // namespace
}  // namespace quellmark
