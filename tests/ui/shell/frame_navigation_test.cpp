// The main window's frame: its sizes, the sidebar's search and its collapsed strip, the page
// column's width and the router's pages.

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

TEST(FrameSizes, FollowTheWidthExactly) {
  struct Case {
    float width;
    FrameSizes sizes;
  };
  const Case cases[] = {
      {1100, {false, 12, 240, 240}},  // 198 and 231 both raised
      {1279.5f, {false, 12, 240, 268.695f}},
      {1280, {true, 20, 240, 268.8f}},  // 230.4 raised; 268.8 as it is
      {1400, {true, 20, 252, 294}},     // both inside their bounds
      {2000, {true, 20, 264, 320}},     // 360 and 420 lowered
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    const FrameSizes got = frame_sizes(c.width);
    EXPECT_EQ(got.wide, c.sizes.wide);
    EXPECT_EQ(got.gutter, c.sizes.gutter);
    EXPECT_NEAR(got.sidebar, c.sizes.sidebar, 0.01);
    EXPECT_NEAR(got.side_panel, c.sizes.side_panel, 0.01);
  }
}

// --- Sidebar search

TEST_F(Frame, MatchedPagesAndEntryVisibility) {
  struct Case {
    const char* search;
    Page page;
    bool matched;  // in the matched list
    bool shown;    // its entry shows
  };
  const Case cases[] = {
      {"", Page::Home, false, true},
      {"", Page::ByTime, false, true},
      // Blanks only: nothing matched, and no label holds two blanks.
      {"  ", Page::ByTime, false, false},
      {"  ", Page::Home, false, false},
      // Home is never matched; its label still shows it.
      {"home", Page::Home, false, true},
      {"hom", Page::Home, false, true},
      // The group's own page matches: every member is matched and shown.
      {"priority control", Page::GpuPriority, true, true},
      {"priority control", Page::ByTime, false, false},
      // Trimmed for matching, untrimmed for the label: " trim" is inside "memory trim".
      {" trim", Page::MemoryTrim, true, true},
      {"memory ", Page::MemoryPriority, true, true},
      // "Home " only by its label, which has no blank after it.
      {"home ", Page::Home, false, false},
      {"HOME", Page::Home, false, true},
      {"prio", Page::ThreadPriority, true, true},
      {"prio", Page::CpuLimiter, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("'") + c.search + "' on " + std::string(page_label_key(c.page)));
    const std::vector<Page> found = ui::search_matching_pages(c.search, false);
    EXPECT_EQ(std::find(found.begin(), found.end(), c.page) != found.end(), c.matched);
    EXPECT_EQ(ui::nav_entry_matches_search(c.page, c.search, found), c.shown);
    EXPECT_EQ(std::find(found.begin(), found.end(), Page::Home), found.end());
  }
}

TEST_F(Frame, TypingIfeoLeavesThePriorityGroupAndItsPages) {
  // Only the group's keywords hold the word; the group admits all of its pages.
  ui.send(msg::PageSearchChanged{"ifeo"});
  ui.draw();
  std::set<Page> visible;
  for (Page page : all_pages())
    if (testing::region_of(ui, nav_entry_id(page))) visible.insert(page);
  EXPECT_EQ(visible, (std::set<Page>{Page::PriorityControl, Page::ProcessPriority,
                                     Page::ThreadPriority, Page::DynamicPriorityBoost,
                                     Page::IoPriority, Page::GpuPriority, Page::MemoryPriority}));
  ASSERT_TRUE(shown(kSidebarClearId));
  ui.send(msg::PageSearchChanged{""});
  ui.draw();
  // Without a search only the expanded group is open: Home, the sections and no group's body.
  EXPECT_TRUE(testing::region_of(ui, nav_entry_id(Page::CpuControl)));
  EXPECT_FALSE(testing::region_of(ui, nav_entry_id(Page::CpuLimiter)));
  EXPECT_FALSE(testing::region_of(ui, nav_entry_id(Page::Advanced)));
}

TEST_F(Frame, TypingIntoTheSearchFieldKeepsTheCaretAtTheEnd) {
  ui.draw();
  const auto field = testing::region_of(ui, kSidebarSearchId);
  ASSERT_TRUE(field);
  testing::click(ui, *field);
  for (const char* c : {"p", "r", "i", "o"}) {
    ui.harness().send({toolkit::KeyPressed{toolkit::Key::character(c), {}, c}});
    ui.draw();
  }
  EXPECT_EQ(state().page_search, "prio");
  ASSERT_TRUE(testing::region_of(ui, kSidebarClearId));
}

TEST_F(Frame, TheCollapsedSidebarIsAStripOfIconsThatNavigate) {
  ui.draw();
  const auto expanded = testing::region_of(ui, kSidebarId);
  ASSERT_TRUE(expanded);
  EXPECT_EQ(expanded->width, 240);
  ui.send(msg::ToggleNavigationCollapsed{});
  ui.draw();
  const auto strip = testing::region_of(ui, kSidebarId);
  ASSERT_TRUE(strip);
  // At once: no animation stands between the two widths.
  EXPECT_EQ(strip->width, kCollapsedColumn);
  // A group's icon goes to the group's page instead of opening it.
  const auto group = testing::region_of(ui, nav_entry_id(Page::CpuControl));
  ASSERT_TRUE(group);
  testing::click(ui, *group);
  EXPECT_EQ(state().current_page, Page::CpuControl);
  ui.draw();
  EXPECT_FALSE(testing::region_of(ui, nav_entry_id(Page::CpuLimiter)));
}

TEST_F(Frame, CountBadgesAndMarkersFollowTheEditedProfile) {
  state().settings.edit_draft([](Settings& s) {
    s.general.show_enabled_feature_counts_in_sidebar = true;
    s.cpu_limiter.enabled = true;
    s.cpu_sets_soft.enabled = true;
    s.memory_trim.enabled = false;
  });
  const Settings& s = state().settings.draft();
  EXPECT_EQ(enabled_feature_count(Page::CpuControl, s),
            1 + 1 + (s.processor_affinity_hard.enabled ? 1 : 0));
  EXPECT_FALSE(feature_switch_on(Page::MemoryTrim, s));
  EXPECT_TRUE(feature_switch_on(Page::CpuLimiter, s));
  // Pages without a switch never count.
  for (Page page : {Page::AdvancedPowerPlanTuning, Page::ProcessList, Page::Win32PrioritySeparation,
                    Page::About, Page::CpuControl})
    EXPECT_FALSE(feature_switch_on(page, s)) << page_label_key(page);
  Settings none = clone_settings(s);
  for (Page page : all_pages())
    if (bool* flag = feature_enabled_flag(none, page_id(page))) *flag = false;
  EXPECT_EQ(enabled_feature_count(Page::PriorityControl, none), 0);
}

// --- Page column and router

TEST_F(Frame, PageContentIsAtMost1040WideAndCentred) {
  ui.harness().send({toolkit::WindowResized{{2400, 900}}});
  ui.send(msg::NavigateTo{Page::ProcessPriority});
  ui.draw();
  const auto content = testing::region_of(ui, "page_content");
  const auto sidebar = testing::region_of(ui, kSidebarId);
  const auto panel = testing::region_of(ui, "side_panel");
  ASSERT_TRUE(content && sidebar && panel);
  EXPECT_EQ(content->width, kPageMaxWidth);
  EXPECT_EQ(sidebar->width, 264);
  EXPECT_EQ(panel->width, 320);
  // Centred in the main column between the sidebar and the panel's 8 px gaps and 20 px gutters.
  const float left = sidebar->right() + 8 + 20, right = panel->x - 8 - 20;
  EXPECT_NEAR(content->x - left, right - content->right(), 1);
}

// The width the gallery and the layout check give a page is the one the frame lays it out at:
// pages with and without a side panel, with the panel and the sidebar folded, from the least
// window to one past the page's greatest width.
TEST_F(Frame, PageColumnWidthIsTheLaidOutPageContent) {
  struct Case {
    float width, height;
    Page page;
    bool fold_sidebar, fold_panel;
  };
  const Case cases[] = {
      {900, 620, Page::ProcessPriority, false, false},
      {1120, 760, Page::ProcessPriority, false, false},
      {1120, 760, Page::ProcessPriority, false, true},
      {1120, 760, Page::ProcessPriority, true, false},
      {1120, 760, Page::Win32PrioritySeparation, false, false},
      {1120, 760, Page::CpuSetsSoft, false, false},
      {1280, 800, Page::TimerResolution, false, false},
      {1580, 960, Page::BackgroundEfficiency, false, true},
      {2400, 900, Page::ProcessPriority, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(static_cast<int>(c.width)) + " page " +
                 std::to_string(page_id(c.page)) + (c.fold_sidebar ? " sidebar folded" : "") +
                 (c.fold_panel ? " panel folded" : ""));
    ui.harness().send({toolkit::WindowResized{{c.width, c.height}}});
    ui.send(msg::NavigateTo{c.page});
    if (c.fold_sidebar) ui.send(msg::ToggleNavigationCollapsed{});
    if (c.fold_panel) ui.send(msg::ToggleSidePanel{});
    ui.draw();
    const auto content = testing::region_of(ui, "page_content");
    ASSERT_TRUE(content);
    const bool has_panel = side_panel_kind(c.page) != SidePanelKind::None;
    const float panel =
        side_panel_column_width(has_panel, state().side_panel_collapsed, frame_sizes(c.width));
    EXPECT_NEAR(content->width,
                page_column_width(c.width, state().settings.draft().general.navigation_collapsed,
                                  panel),
                0.5f);
    if (c.fold_sidebar) ui.send(msg::ToggleNavigationCollapsed{});
    if (c.fold_panel) ui.send(msg::ToggleSidePanel{});
  }
}

// Every page is built: none shows the empty stand-in column, and each page's content replaces
// the last one's.
TEST_F(Frame, EveryPageReplacesItsStandIn) {
  for (Page page : all_pages()) {
    SCOPED_TRACE(page_id(page));
    ui.send(msg::NavigateTo{page});
    ui.draw();
    EXPECT_FALSE(testing::region_of(ui, "page." + std::to_string(page_id(page))));
    EXPECT_EQ(testing::region_of(ui, by_activity_row_id("by_activity.check_interval")).has_value(),
              page == Page::ByActivity);
  }
}

// The six priority pages show the shared section, each sending its messages as its own feature.
TEST_F(Frame, TheRouterShowsTheSixPriorityPagesWithTheirFeatures) {
  for (PriorityFeature feature :
       {PriorityFeature::process_priority, PriorityFeature::thread_priority,
        PriorityFeature::io_priority, PriorityFeature::gpu_priority,
        PriorityFeature::memory_priority, PriorityFeature::dynamic_priority_boost}) {
    const Page page = priority_feature_page(feature);
    SCOPED_TRACE(page_id(page));
    ui.send(msg::NavigateTo{page});
    ui.draw();
    EXPECT_FALSE(testing::region_of(ui, "page." + std::to_string(page_id(page))));
    const auto search = testing::region_of(ui, ui::kPrioritySearchId);
    ASSERT_TRUE(search);
    testing::click(ui, *search);
    // The running apps the page asked for may land on either side of the key: find the key's.
    const std::size_t before = ui.handled().size();
    ui.harness().send({toolkit::KeyPressed{toolkit::Key::character("x"), {}, "x"}});
    const msg::PriorityPage* typed = nullptr;
    for (std::size_t i = before; i < ui.handled().size(); ++i) {
      if (const auto* page_message = std::get_if<msg::PriorityPage>(&ui.handled()[i])) {
        typed = page_message;
      }
    }
    ASSERT_NE(typed, nullptr);
    EXPECT_EQ(typed->feature, feature);
    // The six share one search, which each page's key adds to.
    const auto* changed =
        std::get_if<ui::PriorityPageMessage::SearchChanged>(&typed->message.value);
    ASSERT_NE(changed, nullptr);
    EXPECT_EQ(changed->text.back(), 'x');
    EXPECT_EQ(ui.state().priority_pages.search, changed->text);
    // Each page's title reads from its own feature's texts.
    const auto texts = testing::drawn_texts(ui.draw());
    const std::string title =
        translate_or_key(std::string(ui::priority_key_prefix(feature)) + ".enable");
    EXPECT_NE(std::find(texts.begin(), texts.end(), title), texts.end()) << title;
  }
}

}  // namespace
}  // namespace quellmark
