// The home page through the shell: its arrangement at the breakpoint, the tiles, the Enabled
// Features panel over the settings in view, and what its buttons and the samples do.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "support/toolkit/regions.h"
#include "toolkit/layout.h"
#include "ui/app/app_message.h"
#include "ui/app/app_state.h"
#include "ui/pages/home/state.h"
#include "ui/strings/strings.h"
#include "ui/ui_fixture.h"
#include "ui/widgets/widget_fixture.h"

namespace quellmark {
namespace {

using testing::UiFixture;

class HomePage : public ::testing::Test {
 protected:
  void SetUp() override { set_current_locale("en"); }
  void start(testing::UiOptions options = testing::quiet_ui_options()) { ui.start(options); }

  // The page laid out alone at `width`, as the router offers it; the regions of its ids.
  std::map<std::string, toolkit::Rectangle> layout(float width) {
    const AppState& state = ui.state();
    ui::testing::Mounted mounted(
        home_page_view(home_view_of(state.home_page), shown_settings(state), *state.snapshot.status,
                       width),
        toolkit::Size{width, 3000}, text);
    testing::Regions regions;
    mounted.element().widget().operate(mounted.tree(), toolkit::Layout(mounted.node()), regions);
    return regions.found;
  }

  // A direct edit of the store, then a message, so the next view is built from it.
  void edit(const std::function<void(Settings&)>& change) {
    ui.state().settings.edit_draft(change);
    ui.send(msg::DismissStatus{});
  }
  std::vector<std::string> texts() { return testing::drawn_texts(ui.draw()); }
  bool shows(const std::string& text) {
    const auto all = texts();
    return std::find(all.begin(), all.end(), text) != all.end();
  }

  UiFixture ui;
  toolkit::testing::FixedTextMeasurer text;
};

// The tiles' rows, top to bottom, as their numbers of tiles.
std::vector<std::size_t> tile_rows(const std::map<std::string, toolkit::Rectangle>& regions) {
  std::map<float, std::size_t> rows;
  for (const auto& [id, r] : regions)
    if (id.rfind("home.tile.", 0) == 0) ++rows[r.y];
  std::vector<std::size_t> counts;
  for (const auto& [y, n] : rows) counts.push_back(n);
  return counts;
}

TEST_F(HomePage, WideFrom760AndRunsOfTilesByWidthAndAdvancedControls) {
  start();
  struct Case {
    float width;
    bool advanced;
    bool wide;
    std::vector<std::size_t> tiles;
  };
  const Case cases[] = {
      {760, false, true, {3, 3, 2}},   {759, false, false, {2, 2, 2, 2}},
      {760, true, true, {3, 3, 3}},    {759, true, false, {2, 2, 2, 2, 1}},
      {1400, false, true, {3, 3, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + (c.advanced ? " advanced" : ""));
    ui.state().settings.edit_draft(
        [&](Settings& s) { s.advanced.show_advanced_controls = c.advanced; });
    const auto regions = layout(c.width);
    const auto card = [&](int i) { return regions.at("home.card." + std::to_string(i)); };
    const toolkit::Rectangle panel = regions.at("home.enabled_features");
    if (c.wide) {
      EXPECT_EQ(card(0).y, card(2).y);
      EXPECT_EQ(card(3).y, panel.y);
      EXPECT_GT(card(3).y, card(0).y);
    } else {
      EXPECT_EQ(card(0).y, card(1).y);
      EXPECT_EQ(card(2).y, card(3).y);
      EXPECT_GT(card(2).y, card(0).y);
      EXPECT_GT(panel.y, card(2).y);
      EXPECT_EQ(panel.width, card(3).x + card(3).width - card(2).x);  // both cards' row
    }
    EXPECT_EQ(panel.height, 196);
    EXPECT_EQ(tile_rows(regions), c.tiles);
    // A last tile alone spans the row.
    if (c.tiles.back() == 1) {
      const toolkit::Rectangle last = regions.at("home.tile.27");  // the log's row is not last
      const toolkit::Rectangle about = regions.at("home.tile.33");
      EXPECT_GT(about.width, last.width);
    }
  }
}

// While no watchdog takes commands, the master switch's line says crash protection is off, in
// both languages; the next tick after a loss shows it.
TEST_F(HomePage, TheMasterSwitchLineSaysWhenCrashProtectionIsOff) {
  start();
  EXPECT_TRUE(shows("Master switch enabled"));
  ui.machine.client.commands_blocked = true;
  ui.send(msg::Tick{});
  EXPECT_TRUE(shows("Crash protection is off"));
  EXPECT_FALSE(shows("Master switch enabled"));
  set_current_locale("zh-TW");
  ui.send(msg::DismissStatus{});
  EXPECT_TRUE(shows("\u7576\u6a5f\u4fdd\u8b77\u5df2\u95dc\u9589"));
  set_current_locale("en");
  ui.machine.client.commands_blocked = false;
  ui.send(msg::Tick{});
  EXPECT_TRUE(shows("Master switch enabled"));
}

// What pressing the master switch's line sends, the page laid out at 1000 wide.
std::optional<HomeMessage> press_master_switch_line(const AppState& state,
                                                   toolkit::testing::FixedTextMeasurer& text) {
  ui::testing::Mounted mounted(home_page_view(home_view_of(state.home_page), shown_settings(state),
                                              *state.snapshot.status, 1000),
                               toolkit::Size{1000, 3000}, text);
  testing::Regions regions;
  mounted.element().widget().operate(mounted.tree(), toolkit::Layout(mounted.node()), regions);
  const toolkit::Point at = regions.found.at("home.master_switch").center();
  const toolkit::Cursor cursor = toolkit::Cursor::available(at);
  std::optional<HomeMessage> sent;
  for (const toolkit::Event& event :
       {toolkit::Event(toolkit::CursorMoved{at}),
        toolkit::Event(toolkit::ButtonPressed{toolkit::MouseButton::Left}),
        toolkit::Event(toolkit::ButtonReleased{toolkit::MouseButton::Left})}) {
    mounted.send(event, cursor, Instant{});
    for (toolkit::AnyMessage& m : mounted.messages)
      if (const auto* home = m.get<HomeMessage>()) sent = *home;
  }
  return sent;
}

// Pressed while crash protection is off, the red line says what that means and what to do (a
// restart of Quellmark), under the line's own words as the title, in both languages; while it is
// on, the line leads to the master switch.
TEST_F(HomePage, TheCrashProtectionLineTellsWhatItMeansAndWhatToDo) {
  start();
  auto pressed = press_master_switch_line(ui.state(), text);
  ASSERT_TRUE(pressed);
  const auto* open = std::get_if<HomeMessage::OpenPage>(&pressed->value);
  ASSERT_NE(open, nullptr);
  EXPECT_EQ(open->page, Page::QuellmarkBehaviour);

  ui.machine.client.commands_blocked = true;
  ui.send(msg::Tick{});
  struct Case {
    const char* locale;
    const char* title;
    const char* restart;  // the advice the text ends with
  };
  const Case cases[] = {
      {"en", "Crash protection is off",
       "Restart Quellmark to turn crash protection back on."},
      {"zh-TW", "\u7576\u6a5f\u4fdd\u8b77\u5df2\u95dc\u9589",
       "\u8acb\u91cd\u65b0\u555f\u52d5 Quellmark \u4ee5\u91cd\u65b0\u958b\u555f\u7576\u6a5f"
       "\u4fdd\u8b77\u3002"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale);
    set_current_locale(c.locale);
    pressed = press_master_switch_line(ui.state(), text);
    ASSERT_TRUE(pressed);
    ASSERT_TRUE(std::holds_alternative<HomeMessage::ExplainCrashProtection>(pressed->value));
    ui.send(msg::Home{*pressed});
    const std::string& shown = ui.state().status;
    EXPECT_TRUE(shown.ends_with(c.restart)) << shown;
    const auto all = texts();
    // The line itself and the dialog's title; no "Error".
    EXPECT_EQ(std::count(all.begin(), all.end(), std::string(c.title)), 2) << c.title;
    EXPECT_FALSE(shows(translate_or_key("common.error")));
    ui.send(msg::DismissStatus{});
  }
  set_current_locale("en");
  ui.machine.client.commands_blocked = false;
}

TEST_F(HomePage, TheEnabledFeaturesPanelFollowsTheSettingsInView) {
  testing::UiOptions options = testing::quiet_ui_options();
  start(options);
  // Nothing on: the count 0 and the empty text.
  EXPECT_TRUE(shows("0"));
  EXPECT_TRUE(shows("No features are enabled."));
  EXPECT_TRUE(shows("Master switch enabled"));

  // An unsaved edit shows at once, the master switch off too; the list keeps the feature.
  edit([](Settings& s) {
    s.memory_trim.enabled = true;
    s.general.enabled = false;
  });
  EXPECT_TRUE(shows("1"));
  EXPECT_TRUE(shows("Memory Trim"));
  EXPECT_TRUE(shows("0 trimmed"));
  EXPECT_TRUE(shows("Master switch disabled"));
  EXPECT_FALSE(shows("No features are enabled."));

  // On Battery chosen but absent: still the main draft.
  ui.send(msg::SelectProfile{PowerProfile::OnBattery});
  EXPECT_TRUE(shows("Memory Trim"));
  // Present: its own switches.
  edit([](Settings& s) {
    Settings battery = s;
    battery.memory_trim.enabled = false;
    battery.timer_resolution.enabled = true;
    s.on_battery.emplace(std::move(battery));
  });
  EXPECT_FALSE(shows("Memory Trim"));
  EXPECT_TRUE(shows("Timer Resolution"));
}

TEST_F(HomePage, TilesLinesAndTheMasterSwitchLinkOpenTheirPages) {
  // Saved so, with no unsaved-changes bar over the page.
  testing::UiOptions options = testing::quiet_ui_options();
  options.settings.memory_trim.enabled = true;
  start(options);
  struct Case {
    const char* id;
    Page page;
  };
  const Case cases[] = {
      {"home.tile.15", Page::ProcessList},
      {"home.master_switch", Page::QuellmarkBehaviour},
      {"home.feature.23", Page::MemoryTrim},
      {"home.tile.2", Page::QuellmarkFeatures},
  };
  for (const Case& c : cases) {
    ui.send(msg::NavigateTo{Page::Home});
    ui.draw();
    const auto region = testing::region_of(ui, c.id);
    ASSERT_TRUE(region) << c.id;
    testing::click(ui, *region);
    EXPECT_EQ(ui.state().current_page, c.page) << c.id;
    EXPECT_EQ(ui.state().history.pages.back(), c.page) << c.id;
  }
}

TEST_F(HomePage, PausingStopsStoringSamplesAndTwoPressesResume) {
  start();
  ui.draw();
  auto press_pause = [&] {
    const auto button = testing::region_of(ui, "home.pause");
    ASSERT_TRUE(button);
    testing::click(ui, *button);
    ui.draw();
  };
  press_pause();
  EXPECT_TRUE(ui.state().home_page.metrics_paused);
  EXPECT_TRUE(shows("Resume metrics"));
  SystemMetricsSample sample;
  sample.cpu.usage_percent = 42;
  ui.send(msg::Home{{HomeMessage::DashboardSampled{sample}}});
  EXPECT_TRUE(ui.state().home_page.dashboard.cpu_history.empty());
  EXPECT_FALSE(ui.state().home_page.sample_pending);
  press_pause();
  EXPECT_FALSE(ui.state().home_page.metrics_paused);
  ui.send(msg::Home{{HomeMessage::DashboardSampled{sample}}});
  EXPECT_EQ(ui.state().home_page.dashboard.cpu_history.size(), 1u);
  EXPECT_TRUE(shows("42.0%"));
  // A failed request shows its text and leaves the cards.
  ui.send(msg::Home{
      {HomeMessage::DashboardSampled{Err<std::string>{"receiving on a closed channel"}}}});
  EXPECT_EQ(ui.state().status, "receiving on a closed channel");
  EXPECT_EQ(ui.state().home_page.dashboard.cpu_history.size(), 1u);
}

// A By Time rule for every night from 22:00 to 08:00.
ByTimeRule every_night() {
  ByTimeRule night;
  night.enabled = true;
  night.name = "Night";
  night.days = {Weekday::Mon, Weekday::Tue, Weekday::Wed, Weekday::Thu,
                Weekday::Fri, Weekday::Sat, Weekday::Sun};
  night.start_time = "22:00";
  night.end_time = "08:00";
  night.power_plan_guid = "8c5e7fda-e8bf-4a96-9a85-a6e23a8c635c";
  return night;
}

// By Time on with `rule`, the machine in `zone` and its clock at `at`.
testing::UiOptions by_time_options(const ByTimeRule& rule, const platform::RuleBasedTimeZone& zone,
                                   WallTime at) {
  testing::UiOptions options = testing::quiet_ui_options();
  options.settings.by_time.enabled = true;
  options.settings.by_time.rules = {rule};
  options.before_boot = [&zone, at](UiFixture& f) {
    f.local_time.zone = &zone;
    f.clock.set(Instant{} + (at - WallTime{}));
  };
  return options;
}

TEST_F(HomePage, TheByTimeLineFollowsTheClockInTheMachinesZone) {
  // 2026-03-27 22:30 UTC is Friday 23:30 in a +01:00 zone.
  const platform::RuleBasedTimeZone zone(std::chrono::hours(1));
  start(by_time_options(every_night(), zone,
                        std::chrono::sys_days(std::chrono::year(2026) / 3 / 27) +
                            std::chrono::hours(22) + std::chrono::minutes(30)));
  ui.send(msg::Tick{});
  EXPECT_EQ(ui.state().home_page.by_time_text, "By Time 'Night' active until tomorrow 08:00.");
  EXPECT_TRUE(shows("By Time 'Night' active until tomorrow 08:00."));
  // Nine hours on (Saturday 08:30): the window has closed, tonight's is next.
  ui.advance(std::chrono::hours(9));
  EXPECT_TRUE(shows("Next By Time rule 'Night' at 22:00."));
  // Away from Home the line is not worked out.
  ui.send(msg::NavigateTo{Page::ActionLog});
  ui.advance(std::chrono::hours(14));
  EXPECT_EQ(ui.state().home_page.by_time_text, "Next By Time rule 'Night' at 22:00.");
}

// The line is worked out after every message; without a rule to look at it settles on the
// fixed text, and a Tick then finds nothing new in it.
TEST_F(HomePage, TheByTimeLineWithoutARuleAndWithOneAgain) {
  const platform::RuleBasedTimeZone zone(std::chrono::hours(0));
  const ByTimeRule night = every_night();
  start(by_time_options(night, zone,
                        std::chrono::sys_days(std::chrono::year(2026) / 3 / 27) +
                            std::chrono::hours(12)));
  const auto keep_rule = [&](bool kept) {
    ui.state().settings.edit_profile([&](Settings& s) {
      s.by_time.rules.clear();
      if (kept) s.by_time.rules.push_back(night);
    });
  };
  struct Step {
    const char* name;
    std::optional<bool> rule;  // kept or removed before the Tick
    const char* line;
    bool news;
  };
  const Step steps[] = {
      {"a rule ahead", std::nullopt, "Next By Time rule 'Night' at 22:00.", true},
      {"the same again", std::nullopt, "Next By Time rule 'Night' at 22:00.", false},
      {"the rule removed", false, "No active By Time rules", true},
      {"still none", std::nullopt, "No active By Time rules", false},
      {"the rule back", true, "Next By Time rule 'Night' at 22:00.", true},
  };
  ui.send(msg::Tick{});  // takes the runtime's first published status
  ui.state().home_page.by_time_text.clear();
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    if (step.rule) keep_rule(*step.rule);
    ui.send(msg::Tick{});
    EXPECT_EQ(ui.state().home_page.by_time_text, step.line);
    EXPECT_EQ(ui.state().view_unchanged, !step.news);
    EXPECT_TRUE(shows(step.line));
  }
}

}  // namespace
}  // namespace quellmark
