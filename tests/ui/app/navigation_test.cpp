#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "support/fake_registry.h"
#include "ui/ui_fixture.h"

namespace quellmark {
namespace {

class Navigation : public ::testing::Test {
 protected:
  void SetUp() override {
    ui.start(testing::quiet_ui_options());
  }
  AppState& state() { return ui.state(); }
  std::size_t starts() { return ui.threads.starts().size(); }
  testing::UiFixture ui;
};

TEST_F(Navigation, RightAfterStartOnlyHomeIsInTheHistory) {
  EXPECT_EQ(state().history.pages, std::vector<Page>{Page::Home});
  EXPECT_EQ(state().history.index, 0u);
  EXPECT_FALSE(state().expanded_group);
  ui.send(msg::HistoryStep{false});
  ui.send(msg::HistoryStep{true});
  EXPECT_EQ(state().current_page, Page::Home);
}

TEST_F(Navigation, StepsBackKeepWhatLiesAheadUntilANewPageIsPushed) {
  ui.send(msg::NavigateTo{Page::ByCpuLoad});
  ui.send(msg::NavigateTo{Page::ByTime});
  ui.send(msg::HistoryStep{false});
  EXPECT_EQ(state().current_page, Page::ByCpuLoad);
  EXPECT_EQ(state().history.pages.size(), 3u);
  ui.send(msg::HistoryStep{false});
  EXPECT_EQ(state().current_page, Page::Home);
  ui.send(msg::NavigateTo{Page::ByActivity});
  EXPECT_EQ(state().history.pages, (std::vector<Page>{Page::Home, Page::ByActivity}));
  ui.send(msg::HistoryStep{true});
  EXPECT_EQ(state().current_page, Page::ByActivity);
  EXPECT_EQ(state().nav_path,
            (std::vector<Page>{Page::Home, Page::PowerPlanControl, Page::ByActivity}));
  EXPECT_EQ(state().expanded_group, Page::PowerPlanControl);
}

TEST_F(Navigation, HistoryStepsWaitWhileADialogOrAnEditorIsOpen) {
  ui.send(msg::NavigateTo{Page::About});
  state().status = "Something failed.";
  ui.send(msg::HistoryStep{false});
  EXPECT_EQ(state().current_page, Page::About);
  ui.send(msg::DismissStatus{});
  state().by_time_page.editor.emplace(default_settings());
  ui.send(msg::HistoryStep{false});
  EXPECT_EQ(state().current_page, Page::About);
  state().by_time_page.editor.reset();
  state().exit_pending = true;
  ui.send(msg::HistoryStep{false});
  EXPECT_EQ(state().current_page, Page::About);
  state().exit_pending = false;
  ui.send(msg::HistoryStep{false});
  EXPECT_EQ(state().current_page, Page::Home);
}

TEST_F(Navigation, ThePageAgainClosesTheFeatureInfoAndReloadsUnlessAListIsInFlight) {
  ui.send(msg::NavigateTo{Page::PowerPlanControl});
  ASSERT_TRUE(ui.wait_until([&] { return !state().power_plans_loading; }));
  state().feature_info_open = true;
  state().power_plans_loading = true;  // as if the list were still loading
  const std::size_t before = starts();
  ui.send(msg::NavigateTo{Page::PowerPlanControl});
  EXPECT_EQ(state().history.pages, (std::vector<Page>{Page::Home, Page::PowerPlanControl}));
  EXPECT_FALSE(state().feature_info_open);
  EXPECT_EQ(starts(), before);
  state().power_plans_loading = false;
  state().power_plans_loaded = true;
  ui.threads.hold();
  ui.send(msg::NavigateTo{Page::PowerPlanControl});
  EXPECT_EQ(starts(), before + 1);
  EXPECT_TRUE(state().power_plans_loading);
  EXPECT_FALSE(state().power_plans_loaded);
  ui.threads.release();
  EXPECT_TRUE(ui.wait_until([&] { return state().power_plans_loaded; }));
}

TEST_F(Navigation, GroupRowsFoldTheirGroupOrNavigate) {
  ui.send(msg::NavigateTo{Page::CpuControl});
  ui.send(msg::NavItemPressed{Page::CpuControl});
  EXPECT_FALSE(state().expanded_group);
  ui.send(msg::NavItemPressed{Page::CpuControl});
  EXPECT_EQ(state().expanded_group, Page::CpuControl);
  ui.send(msg::NavItemPressed{Page::PriorityControl});
  EXPECT_EQ(state().current_page, Page::PriorityControl);
}

TEST_F(Navigation, WhatEachPageLoadsOnArrival) {
  // What the page itself reads on arrival: set up before it opens, seen on it afterwards.
  struct PageRead {
    std::function<void(testing::UiFixture&)> before;
    std::function<bool(const AppState&)> read;
  };
  const PageRead separation_read{
      [](testing::UiFixture& ui) {
        ui.registry.add_key(platform::RegistryRoot::LocalMachine, kPriorityControlKey);
        ui.registry.put_dword(platform::RegistryRoot::LocalMachine, kPriorityControlKey,
                              kPrioritySeparationValueName, 0x26);
      },
      [](const AppState& s) { return s.priority_separation_page.current_value == 0x26u; }};
  const PageRead tuning_target{
      [](testing::UiFixture& ui) {
        ui.state().power_plans = {{"other", "Other", false}, {"active", "Active", true}};
      },
      [](const AppState& s) { return s.plan_tuning_page.target_plan == "active"; }};
  struct Case {
    Page page;
    std::optional<PageRead> page_read;
    bool plans;
    bool running_apps;
    bool process_snapshot = false;
  };
  const Case cases[] = {
      {Page::Win32PrioritySeparation, separation_read, false, false},
      {Page::AdvancedPowerPlanTuning, tuning_target, true, false},
      {Page::ByTime, std::nullopt, true, true},
      {Page::MemoryTrim, std::nullopt, false, true},
      {Page::ProcessList, std::nullopt, true, false, true},
      {Page::About, std::nullopt, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(page_id(c.page)));
    testing::UiFixture fresh;
    fresh.start(testing::quiet_ui_options());
    if (c.page_read) c.page_read->before(fresh);
    const std::size_t before = fresh.threads.starts().size();
    // What arrival itself does, before any list it asked for can come back.
    fresh.threads.hold();
    fresh.send(msg::NavigateTo{c.page});
    if (c.page_read) {
      EXPECT_TRUE(c.page_read->read(fresh.state()));
    }
    EXPECT_EQ(fresh.state().power_plans_loading, c.plans);
    EXPECT_EQ(fresh.state().running_apps_loading, c.running_apps);
    EXPECT_EQ(fresh.state().process_list_page.snapshot_loading, c.process_snapshot);
    EXPECT_EQ(fresh.threads.starts().size() - before,
              static_cast<std::size_t>(c.plans) + static_cast<std::size_t>(c.running_apps) +
                  static_cast<std::size_t>(c.process_snapshot));
    fresh.threads.release();
  }
}

TEST_F(Navigation, APausedProcessListIsNotRefreshedOnArrival) {
  state().process_list_page.population_paused = true;
  const std::size_t on_arrival = starts();
  ui.send(msg::NavigateTo{Page::ProcessList});
  EXPECT_FALSE(state().process_list_page.snapshot_loading);
  EXPECT_EQ(starts(), on_arrival + 1);  // the plan list alone
  // Nor do the rule pages reload their running apps.
  const std::size_t before = starts();
  ui.send(msg::NavigateTo{Page::MemoryTrim});
  EXPECT_EQ(starts(), before);
}

}  // namespace
}  // namespace quellmark
