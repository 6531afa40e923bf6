// The group pages' cards: which cards and headings a group shows, and when a card says whether
// its feature is on, read from the profile being edited.

#include "ui/pages/group_overview/state.h"
#include "ui/pages/shared/power_plan_fixture.h"
#include "settings/settings_compare.h"
#include "ui/widgets/page_nav.h"
#include "ui/widgets/widget_fixture.h"

namespace quellmark {
namespace {

class GroupOverview : public testing::PowerPlanPages {
 protected:
  // The page as the router builds it for the current page.
  toolkit::Element overview_view() {
    return group_overview_page_view(state().current_page,
                                    state().settings.draft().general.show_feature_status_on_cards,
                                    shown_settings(state()));
  }
  // The overview of `page` as drawn alone, whatever view the router gives that page.
  std::vector<std::string> overview_of(Page page) {
    state().current_page = page;
    toolkit::testing::FixedTextMeasurer text;
    quellmark::ui::testing::Mounted mounted(overview_view(), {900, 1200}, text);
    toolkit::testing::RecordingRenderer renderer;
    mounted.draw(renderer);
    return testing::drawn_texts(renderer.calls);
  }
  static long count(const std::vector<std::string>& drawn, const std::string& text) {
    return std::count(drawn.begin(), drawn.end(), text);
  }
  void show_states(bool on) {
    state().settings.edit_draft([on](Settings& s) { s.general.show_feature_status_on_cards = on; });
  }
};

TEST_F(GroupOverview, ListsTheGroupsPagesWithHeadingsOnPowerPlanControlOnly) {
  show_states(false);
  const std::string automation = translate_or_key("power_plan_control.automation");
  const std::string advanced = translate_or_key("settings.advanced");
  struct Case {
    Page page;
    std::vector<Page> cards;
    bool headings;
  };
  const Case cases[] = {
      {Page::PowerPlanControl,
       {Page::ByForeground, Page::ByRunningApp, Page::ByCpuLoad, Page::ByActivity, Page::ByTime,
        Page::AdvancedPowerPlanTuning},
       true},
      {Page::CpuControl, {Page::CpuLimiter, Page::CpuSetsSoft, Page::ProcessorAffinityHard}, false},
      {Page::Advanced,
       {Page::AppSuspension, Page::TimerResolution, Page::Win32PrioritySeparation},
       false},
      // A page that lists only itself shows no card; one without a list shows nothing.
      {Page::ProcessList, {}, false},
      {Page::About, {}, false},
      {Page::ByActivity, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(page_id(c.page));
    const std::vector<std::string> drawn = overview_of(c.page);
    std::vector<std::string> expected;
    for (Page child : c.cards) {
      if (c.headings && child == Page::AdvancedPowerPlanTuning) expected.push_back(advanced);
      expected.push_back(quellmark::ui::nav_label(child));
    }
    if (c.headings) expected.insert(expected.begin(), automation);
    EXPECT_EQ(drawn, expected);
  }
}

// A card is a row button: no fill at rest, 58 px high, its content 10 px in from the left.
TEST_F(GroupOverview, ACardIsAGhostRowButton) {
  show_states(false);
  state().current_page = Page::CpuControl;
  toolkit::testing::FixedTextMeasurer text;
  quellmark::ui::testing::Mounted mounted(overview_view(), {900, 1200}, text);
  toolkit::testing::RecordingRenderer renderer;
  mounted.draw(renderer);
  for (const toolkit::Quad& quad : renderer.quads) {
    if (quad.bounds.height != 58) continue;
    EXPECT_EQ(quad.background.a, 0) << "a filled card at rest";
    EXPECT_EQ(quad.border.width, 0) << "a bordered card";
  }
  // The first card's icon: 10 px in, centred in the card's 58 px.
  const std::string icon = "image ";
  const auto first = std::find_if(renderer.calls.begin(), renderer.calls.end(),
                                  [&](const std::string& c) { return c.rfind(icon, 0) == 0; });
  ASSERT_NE(first, renderer.calls.end());
  EXPECT_NE(first->find(" 10,20 "), std::string::npos) << *first;
}

TEST_F(GroupOverview, StatesShowOnlyWithTheOptionAndComeFromTheEditedProfile) {
  const std::string enabled = translate_or_key("common.enabled");
  const std::string disabled = translate_or_key("common.disabled");
  state().settings.edit_draft([](Settings& s) {
    s.by_foreground.enabled = true;
    s.by_running_app.enabled = false;
    s.by_cpu_load.enabled = false;
    s.by_activity.enabled = false;
    s.by_time.enabled = false;
  });
  show_states(false);
  std::vector<std::string> drawn = overview_of(Page::PowerPlanControl);
  EXPECT_EQ(count(drawn, enabled) + count(drawn, disabled), 0);

  // Five switches; the tuning page has none.
  show_states(true);
  drawn = overview_of(Page::PowerPlanControl);
  EXPECT_EQ(count(drawn, enabled), 1);
  EXPECT_EQ(count(drawn, disabled), 4);
  EXPECT_EQ(drawn.back(), quellmark::ui::nav_label(Page::AdvancedPowerPlanTuning));

  // Editing the battery profile before it exists still shows the main switches.
  ui.send(msg::SelectProfile{PowerProfile::OnBattery});
  ASSERT_EQ(state().profile, PowerProfile::OnBattery);
  ASSERT_FALSE(draft().on_battery);
  drawn = overview_of(Page::PowerPlanControl);
  EXPECT_EQ(count(drawn, enabled), 1);

  // Once it exists its own switches show; the option itself stays the main profile's.
  state().settings.edit_draft([](Settings& s) {
    Settings& battery = s.on_battery.emplace(clone_settings(s));
    battery.by_foreground.enabled = false;
    battery.by_time.enabled = true;
    battery.by_cpu_load.enabled = true;
    battery.general.show_feature_status_on_cards = false;
  });
  drawn = overview_of(Page::PowerPlanControl);
  EXPECT_EQ(count(drawn, enabled), 2);
  EXPECT_EQ(count(drawn, disabled), 3);
}

TEST_F(GroupOverview, ACardOpensItsPage) {
  ui.send(msg::NavigateTo{Page::PowerPlanControl});
  ASSERT_TRUE(click_on(group_overview_card_id(Page::ByTime)));
  EXPECT_EQ(state().current_page, Page::ByTime);
}

}  // namespace
}  // namespace quellmark
