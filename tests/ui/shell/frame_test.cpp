// The main window's frame: its sizes, the sidebar's search, the header's fit rule and texts, the
// side panel, the unsaved-changes bar, the update notice and the editor modal.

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
#include "ui/strings/strings.h"
#include "ui/ui_fixture.h"
#include "ui/widgets/page_nav.h"

namespace quellmark {
namespace {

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

class Frame : public ::testing::Test {
 protected:
  void SetUp() override {
    set_current_locale("en");
    ui.start(testing::quiet_ui_options());
  }
  AppState& state() { return ui.state(); }
  // The view follows the state once a message has been handled.
  void refresh() { ui.send(msg::PageSearchChanged{state().page_search}); }
  bool shown(const std::string& id) {
    ui.draw();
    return testing::region_of(ui, id).has_value();
  }
  testing::UiFixture ui;
};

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

// --- Side panel

TEST_F(Frame, SidePanelDispatch) {
  std::set<Page> none;
  for (Page page : all_pages()) {
    PowerSourceReading power(platform::AcLine::Online);
    if (!side_panel_view(state(), page, power)) none.insert(page);
  }
  EXPECT_EQ(none, (std::set<Page>{Page::Home, Page::PowerPlanControl, Page::QuellmarkFeatures,
                                  Page::CpuControl, Page::PriorityControl, Page::Settings,
                                  Page::Advanced, Page::QuellmarkBehaviour,
                                  Page::LanguageAndAppearance, Page::ExperimentalFeatures,
                                  Page::Win32PrioritySeparation, Page::About}));
  for (Page page : {Page::AdvancedPowerPlanTuning, Page::CpuSetsSoft, Page::ProcessorAffinityHard,
                    Page::ProcessList, Page::ActionLog, Page::AdaptiveEngine})
    EXPECT_EQ(side_panel_kind(page), SidePanelKind::PageOwned) << page_label_key(page);
}

TEST_F(Frame, SidePanelButtons) {
  state().settings.edit_draft([](Settings& s) { s.memory_trim.enabled = false; });
  auto trim = side_panel_action(state(), Page::MemoryTrim);
  ASSERT_TRUE(trim);
  EXPECT_EQ(trim->label_key, "memory_trim.trim_now");
  EXPECT_FALSE(trim->message);  // disabled while Memory Trim is off
  state().settings.edit_draft([](Settings& s) { s.memory_trim.enabled = true; });
  trim = side_panel_action(state(), Page::MemoryTrim);
  ASSERT_TRUE(trim && trim->message);
  const auto* sent = std::get_if<msg::MemoryTrim>(&*trim->message);
  ASSERT_NE(sent, nullptr);
  EXPECT_TRUE(std::holds_alternative<MemoryTrimMessage::TrimNow>(sent->message.value));

  for (Page page : {Page::ByCpuLoad, Page::ByTime}) {
    auto create = side_panel_action(state(), page);
    ASSERT_TRUE(create && create->message);
    EXPECT_EQ(create->label_key, "common.create");
    const auto* rules = std::get_if<msg::PowerRules>(&*create->message);
    ASSERT_NE(rules, nullptr);
    EXPECT_EQ(rules->by_cpu_load, page == Page::ByCpuLoad);
    EXPECT_TRUE(std::holds_alternative<PowerRulesMessage::AddRule>(rules->message.value));
  }
  EXPECT_FALSE(side_panel_action(state(), Page::ProcessPriority));
}

TEST_F(Frame, TheSidePanelToggleCollapsesTheColumn) {
  ui.send(msg::NavigateTo{Page::ProcessPriority});
  ui.draw();
  const auto open = testing::region_of(ui, "side_panel");
  ASSERT_TRUE(open);
  EXPECT_EQ(open->width, frame_sizes(1120).side_panel);
  const auto toggle = testing::region_of(ui, "side_panel.toggle");
  ASSERT_TRUE(toggle);
  testing::click(ui, *toggle);
  EXPECT_TRUE(state().side_panel_collapsed);
  ui.draw();
  EXPECT_EQ(testing::region_of(ui, "side_panel")->width, kCollapsedColumn);
}

// --- Unsaved-changes bar and modals

TEST_F(Frame, UnsavedBarTestsInOrder) {
  struct Case {
    const char* name;
    bool settings, tuning, editor_elsewhere, invalid;
    UnsavedReason reason;
  };
  const Case cases[] = {
      {"nothing", false, false, false, false, UnsavedReason::None},
      {"settings", true, false, false, false, UnsavedReason::SettingsDiffer},
      {"settings first", true, true, true, true, UnsavedReason::SettingsDiffer},
      {"tuning", false, true, false, true, UnsavedReason::TuningPending},
      {"editor on another page", false, false, true, true, UnsavedReason::EditorOpen},
      {"invalid draft", false, false, false, true, UnsavedReason::InvalidDraft},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    state().settings.discard_settings_draft();
    if (c.settings)
      state().settings.edit_draft(
          [](Settings& s) { s.general.hide_to_tray = !s.general.hide_to_tray; });
    state().plan_tuning_page.has_pending_edits = c.tuning;
    if (c.editor_elsewhere) {
      state().by_cpu_load_page.editor.emplace(default_settings());
    } else {
      state().by_cpu_load_page.editor.reset();
    }
    state().timer_resolution_page.drafts.clear();
    if (c.invalid) {
      state().timer_resolution_page.drafts.edit(timer_resolution_value_field(0, {}), "abc", 10000);
    }
    ui.send(msg::NavigateTo{Page::ByTime});
    EXPECT_EQ(unsaved_bar_reason(state()), c.reason);
    // The By CPU Load editor is not this page's: no modal, the bar instead.
    EXPECT_FALSE(shown(kEditorModalId));
    EXPECT_EQ(shown(kUnsavedBarId), c.reason != UnsavedReason::None);
  }
}

TEST_F(Frame, TheUnsavedBarLeavesTheSidePanelToggleWithinReach) {
  for (Page page : {Page::ProcessPriority, Page::ActionLog}) {
    SCOPED_TRACE(page_label_key(page));
    ui.send(msg::NavigateTo{page});
    state().side_panel_collapsed = false;
    state().settings.edit_draft(
        [](Settings& s) { s.general.hide_to_tray = !s.general.hide_to_tray; });
    refresh();
    ASSERT_TRUE(shown(kUnsavedBarId));
    const auto bar = testing::region_of(ui, kUnsavedBarId);
    const auto panel = testing::region_of(ui, "side_panel");
    const auto toggle = testing::region_of(ui, "side_panel.toggle");
    ASSERT_TRUE(bar && panel && toggle);
    // In the main column's lower right corner, clear of the side panel.
    EXPECT_EQ(bar->width, 360);
    EXPECT_LE(bar->right(), panel->x - 8 - 16 + 0.5f);
    EXPECT_NEAR(bar->bottom(), 760 - 16, 0.5f);
    testing::click(ui, *toggle);
    EXPECT_TRUE(state().side_panel_collapsed);
    ui.send(msg::Discard{});
  }
}

TEST_F(Frame, TheUnsavedBarsRoomLetsTheLastRowScrollClearOfItAndTakeTyping) {
  ui.send(msg::NavigateTo{Page::ByActivity});
  ui.send(msg::ByActivity{{ByActivityMessage::SetEnabled{true}}});
  ui.draw();
  const auto bar = testing::region_of(ui, kUnsavedBarId);
  const auto page = testing::region_of(ui, "page_content");
  ASSERT_TRUE(bar && page);
  // The page's last row is the check interval, showing its stored 1000.
  auto interval_drawn = [this]() -> std::optional<toolkit::Rectangle> {
    for (const std::string& call : ui.draw()) {
      float x = 0, y = 0, w = 0, h = 0;
      if (std::sscanf(call.c_str(), "text '1000' %f,%f %fx%f", &x, &y, &w, &h) == 4)
        return toolkit::Rectangle{x, y, w, h};
    }
    return std::nullopt;
  };
  // As far down as the wheel goes.
  ui.harness().send({toolkit::CursorMoved{page->center()},
                     toolkit::WheelScrolled{toolkit::WheelScrolled::Unit::Lines, 0, -100}});
  const auto interval = interval_drawn();
  ASSERT_TRUE(interval);
  EXPECT_LE(interval->bottom(), bar->y - 16);
  EXPECT_GE(interval->y, page->y);

  // Typed there, the value arrives.
  testing::click(ui, *interval);
  ui.harness().send({toolkit::KeyPressed{toolkit::Key::character("a"), {false, true, false, false}, ""}});
  for (const char* c : {"2", "0", "0", "0"}) {
    ui.harness().send({toolkit::KeyPressed{toolkit::Key::character(c), {}, c}});
    ui.draw();
  }
  EXPECT_EQ(state().settings.draft().general.check_interval_ms, 2000u);
}

// Where every control of the window lies (unscrolled layout bounds, in tree order) but the
// unsaved-changes card's own.
class ControlWalk final : public toolkit::CollectingOperation {
 public:
  void control(toolkit::ControlKind, const toolkit::Rectangle& bounds) override {
    controls.push_back(bounds);
  }
  void finish() override {}
  std::vector<toolkit::Rectangle> controls;
};

std::vector<toolkit::Rectangle> laid_out_controls(testing::UiFixture& ui) {
  ui.draw();
  ControlWalk walk;
  ui.harness().runtime().user_interface()->operate(walk);
  if (const auto card = testing::region_of(ui, kUnsavedBarId)) {
    std::erase_if(walk.controls,
                  [&](const toolkit::Rectangle& r) { return card->contains(r.center()); });
  }
  return walk.controls;
}

// The boxes that start above `above`, one a line.
std::string describe(const std::vector<toolkit::Rectangle>& boxes, float above) {
  std::string out;
  for (const toolkit::Rectangle& r : boxes) {
    if (r.y >= above) continue;
    char line[64];
    std::snprintf(line, sizeof line, "%.1f,%.1f %.1fx%.1f\n", r.x, r.y, r.width, r.height);
    out += line;
  }
  return out;
}

// The first change on a page with a typed field brings up the unsaved-changes card, which takes
// its room at the column's foot: no control of the page moves for it, neither in the default
// window nor in windows just tall enough for the page until the card comes (where the page then
// overflows and shows its scrollbar).
TEST(UnsavedBarRoom, APagesControlsKeepTheirBoxesWhenTheCardComes) {
  struct Case {
    const char* name;
    Page page;
    std::function<void(Settings&)> settings;
    std::vector<AppMessage> opened;  // sections opened first, so the field shows
    AppMessage typed;                // the field's text as the first keystrokes leave it
  };
  using Suspension = AppSuspensionMessage;
  using Trim = MemoryTrimMessage;
  using Limiter = CpuLimiterMessage;
  using Timer = TimerResolutionMessage;
  using Adaptive = AdaptiveEngineMessage;
  const std::vector<Case> cases = {
      {"App Suspension's delay", Page::AppSuspension, {}, {},
       msg::AppSuspension{{Suspension::TimingChanged{0, "450"}}}},
      {"Memory Trim's memory load", Page::MemoryTrim, {},
       {msg::MemoryTrim{{Trim::ToggleSection{0}}}}, msg::MemoryTrim{{Trim::MemoryLoadThreshold{"70"}}}},
      {"the CPU Limiter's default", Page::CpuLimiter, {},
       {msg::CpuLimiter{{Limiter::ToggleDefaultsExpanded{}}}},
       msg::CpuLimiter{{Limiter::PercentDraftChanged{std::nullopt, "40", 0}}}},
      {"a Timer Resolution rule's request", Page::TimerResolution,
       [](Settings& s) {
         s.timer_resolution.rules.push_back({true, "C:\\Games\\Game.exe", 10000});
       },
       {}, msg::TimerResolution{{Timer::RuleValueChanged{"2", 0}}}},
      {"By Activity's idle timeout", Page::ByActivity, {}, {},
       msg::ByActivity{{ByActivityMessage::IdleTimeoutChanged{"120"}}}},
      {"the failure threshold", Page::QuellmarkBehaviour, {}, {},
       msg::Settings{{SettingsMessage::SuppressionThresholdChanged{"7"}}}},
      {"the Adaptive Engine's reaction time", Page::AdaptiveEngine, {},
       {msg::AdaptiveEngine{{Adaptive::ToggleCpuSection{0}}}},
       msg::AdaptiveEngine{{Adaptive::NumberEdited{adaptive_page::kReactionTime.field, "600"}}}},
  };
  auto open = [](testing::UiFixture& ui, const Case& c, float height) {
    testing::UiOptions options = testing::quiet_ui_options();
    if (c.settings) c.settings(options.settings);
    ui.start(options);
    ui.harness().send({toolkit::WindowResized{{1120, height}}});
    ui.send(msg::NavigateTo{c.page});
    for (const AppMessage& m : c.opened) ui.send(m);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<float> heights = {760};
    {
      // Heights at which the page's content fits its column by 8 to 120 px: less than the card
      // takes, so the card's coming makes it overflow.
      testing::UiFixture measuring;
      open(measuring, c, 760);
      measuring.draw();
      const auto page = testing::page_scroller(measuring);
      ASSERT_TRUE(page);
      const float beside_page = 760 - page->bounds.height;
      for (float spare : {8.0f, 64.0f, 120.0f})
        heights.push_back(page->content.height + beside_page + spare);
    }
    for (const float height : heights) {
      SCOPED_TRACE("window height " + std::to_string(height));
      testing::UiFixture ui;
      open(ui, c, height);
      const std::vector<toolkit::Rectangle> before = laid_out_controls(ui);
      ASSERT_FALSE(testing::region_of(ui, kUnsavedBarId));
      ui.send(c.typed);
      const std::vector<toolkit::Rectangle> after = laid_out_controls(ui);
      const auto card = testing::region_of(ui, kUnsavedBarId);
      ASSERT_TRUE(card);
      // What starts below the card's room is out of view now, and a list may not build it.
      const float room = card->y - 16;
      EXPECT_EQ(describe(after, room), describe(before, room));
    }
  }
}

TEST_F(Frame, TheSettingsComparisonIsMadeByTheUpdate) {
  state().settings.edit_draft(
      [](Settings& s) { s.general.hide_to_tray = !s.general.hide_to_tray; });
  // Not yet: no message has been handled since the edit.
  EXPECT_EQ(unsaved_bar_reason(state()), UnsavedReason::None);
  refresh();
  EXPECT_EQ(unsaved_bar_reason(state()), UnsavedReason::SettingsDiffer);
  ui.send(msg::Discard{});
  EXPECT_EQ(unsaved_bar_reason(state()), UnsavedReason::None);
  // Compared again after every edit, also one that puts the value back.
  for (bool differs : {true, false}) {
    state().settings.edit_draft(
        [](Settings& s) { s.general.hide_to_tray = !s.general.hide_to_tray; });
    refresh();
    EXPECT_EQ(unsaved_bar_reason(state()),
              differs ? UnsavedReason::SettingsDiffer : UnsavedReason::None);
  }
}

TEST_F(Frame, AnEditorOnTheCurrentPageIsAModalOverAnOpaqueBackdrop) {
  ui.send(msg::NavigateTo{Page::ByCpuLoad});
  state().by_cpu_load_page.editor.emplace(default_settings());
  refresh();
  ASSERT_TRUE(shown(kEditorModalId));
  EXPECT_FALSE(shown(kUnsavedBarId));
  // The backdrop: black at 0.45 over the whole window.
  bool backdrop = false;
  for (const auto& quad : ui.harness().renderer.quads) {
    if (quad.bounds.width == 1120 && quad.bounds.height == 760 && quad.background.a == 0.45f &&
        quad.background.r == 0 && quad.background.g == 0 && quad.background.b == 0)
      backdrop = true;
  }
  EXPECT_TRUE(backdrop);
  // A click on the backdrop reaches nothing below it.
  const auto crumb = testing::region_of(ui, breadcrumb_id(0));
  ASSERT_TRUE(crumb);
  testing::click(ui, *crumb);
  EXPECT_EQ(state().current_page, Page::ByCpuLoad);
  // Another page hides the modal; its editor stays open and keeps the bar up.
  ui.send(msg::NavigateTo{Page::ByTime});
  EXPECT_FALSE(shown(kEditorModalId));
  EXPECT_TRUE(shown(kUnsavedBarId));
}

// --- Update notice and content

TEST_F(Frame, TheUpdateNoticeReplacesEverythingUnlessAnExitIsPending) {
  state().settings_ui.update_notice_visible = true;
  state().settings_ui.latest_version = "v9.9.9";
  state().settings.edit_draft(
      [](Settings& s) { s.general.hide_to_tray = !s.general.hide_to_tray; });
  refresh();
  EXPECT_TRUE(shown(kUpdateNoticeId));
  EXPECT_FALSE(shown(kSidebarId));
  EXPECT_FALSE(shown(kUnsavedBarId));
  const auto texts = testing::drawn_texts(ui.draw());
  EXPECT_EQ(texts, (std::vector<std::string>{translate_or_key("about.updates"), "v9.9.9",
                                             translate_or_key("about.download_update"),
                                             translate_or_key("common.cancel")}));
  // Without a release link the download button sends nothing.
  const auto download = testing::region_of(ui, "button.about.download_update");
  ASSERT_TRUE(download);
  testing::click(ui, *download);
  EXPECT_TRUE(ui.shell.opened_urls.empty());
  EXPECT_TRUE(state().settings_ui.update_notice_visible);

  state().exit_pending = true;
  refresh();
  EXPECT_FALSE(shown(kUpdateNoticeId));
  EXPECT_TRUE(shown(kSidebarId));
  EXPECT_TRUE(shown(kUnsavedBarId));
}

TEST_F(Frame, TheUpdateNoticeCancelDismissesIt) {
  state().settings_ui.update_notice_visible = true;
  refresh();
  ui.draw();
  const auto cancel = testing::region_of(ui, "button.common.cancel");
  ASSERT_TRUE(cancel);
  testing::click(ui, *cancel);
  EXPECT_FALSE(state().settings_ui.update_notice_visible);
}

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
