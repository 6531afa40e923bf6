// The top-level update's routing of executable picks to every page that takes one, and of the
// background jobs' results.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>

#include "core/windows_path.h"
#include "settings/settings_compare.h"
#include "ui/app/routing.h"
#include "ui/strings/strings.h"
#include "support/fake_registry.h"
#include "ui/app/app_routing_fixture.h"
#include "ui/ui_fixture.h"

namespace quellmark {
namespace {

using routing_testing::AppRouting;
using routing_testing::quiet_settings;
using testing::UiFixture;

TEST_F(AppRouting, PicksReachEveryPageThatTakesAnExecutable) {
  using Field = std::function<const std::string&(const AppState&)>;
  const Field priority = [](const AppState& s) -> const std::string& {
    return s.priority_pages.search;
  };
  const std::map<Page, Field> takes = {
      {Page::ProcessPriority, priority},
      {Page::ThreadPriority, priority},
      {Page::DynamicPriorityBoost, priority},
      {Page::IoPriority, priority},
      {Page::GpuPriority, priority},
      {Page::MemoryPriority, priority},
      {Page::CpuLimiter, [](const AppState& s) -> const std::string& {
         return s.cpu_limiter_page.search_text;
       }},
      {Page::CpuSetsSoft, [](const AppState& s) -> const std::string& {
         return s.cpu_sets_page.executable_path_input;
       }},
      {Page::ProcessorAffinityHard, [](const AppState& s) -> const std::string& {
         return s.affinity_page.executable_path_input;
       }},
      {Page::AdaptiveEngine, [](const AppState& s) -> const std::string& {
         return s.adaptive_engine_page.custom_rule_path;
       }},
      {Page::BackgroundEfficiency, [](const AppState& s) -> const std::string& {
         return s.background_efficiency_page.search_text;
       }},
      {Page::AppSuspension, [](const AppState& s) -> const std::string& {
         return s.app_suspension_page.search_text;
       }},
      {Page::ByRunningApp, [](const AppState& s) -> const std::string& {
         return s.by_running_app_page.search;
       }},
      {Page::ByForeground, [](const AppState& s) -> const std::string& {
         return s.by_foreground_page.search;
       }},
      {Page::MemoryTrim, [](const AppState& s) -> const std::string& {
         return s.memory_trim_page.search_text;
       }},
      {Page::TimerResolution, [](const AppState& s) -> const std::string& {
         return s.timer_resolution_page.executable_path_input;
       }},
  };
  // Where each picking page holds the path, or none of them.
  const auto filled = [&](const AppState& s) {
    std::set<Page> holding;
    for (const auto& [page, field] : takes)
      if (field(s) == "C:\\Tools\\tool.exe") holding.insert(page);
    return holding;
  };
  for (Page page : all_pages()) {
    SCOPED_TRACE(static_cast<int>(page_id(page)));
    UiFixture fresh;
    fresh.start(testing::quiet_ui_options());
    fresh.send(msg::ExecutablePicked{"C:\\Tools\\tool.exe", PowerProfile::PluggedIn, page});
    std::set<Page> expected;
    if (takes.count(page) == 1) {
      // The six priority pages share their search.
      for (const auto& [other, field] : takes)
        if (page_priority_feature(page) ? page_priority_feature(other).has_value() : other == page)
          expected.insert(other);
    }
    EXPECT_EQ(filled(fresh.state()), expected);
  }
  // No path, or a pick made for the other profile: dropped.
  ui.send(msg::ExecutablePicked{std::nullopt, PowerProfile::PluggedIn, Page::MemoryTrim});
  ui.send(msg::ExecutablePicked{"C:\\a.exe", PowerProfile::OnBattery, Page::MemoryTrim});
  EXPECT_TRUE(ui.state().memory_trim_page.search_text.empty());
}

// The shared priority section's own update behind the shell: a pick lands in the search, Add
// takes it into the battery profile being edited.
TEST_F(AppRouting, APickedExecutableBecomesAnExclusionOfTheEditedProfile) {
  AppState& state = ui.state();
  ui.send(msg::SelectProfile{PowerProfile::OnBattery});
  ui.shell.dialog_answer = "C:\\Tools\\tool.exe";
  ui.send(msg::PriorityPage{PriorityFeature::io_priority,
                            {ui::PriorityPageMessage::PickExecutable{}}});
  ASSERT_TRUE(ui.wait_until([&] { return state.priority_pages.search == "C:\\Tools\\tool.exe"; }));
  const std::uint64_t before = edits();
  ui.send(msg::PriorityPage{PriorityFeature::io_priority, {ui::PriorityPageMessage::AddExclusion{}}});
  EXPECT_EQ(edits(), before + 1);
  EXPECT_TRUE(state.priority_pages.search.empty());
  ASSERT_TRUE(state.settings.draft().on_battery);
  const auto& added = state.settings.draft().on_battery->io_priority.exclusions;
  ASSERT_EQ(added.size(), 1u);
  EXPECT_EQ(added[0].executable_path, normalize_process_path("C:\\Tools\\tool.exe"));
  EXPECT_TRUE(state.settings.draft().io_priority.exclusions.empty());
  // The same path again is refused.
  ui.send(msg::PriorityPage{PriorityFeature::io_priority,
                            {ui::PriorityPageMessage::SearchChanged{"C:\\Tools\\tool.exe"}}});
  ui.send(msg::PriorityPage{PriorityFeature::io_priority, {ui::PriorityPageMessage::AddExclusion{}}});
  EXPECT_EQ(state.settings.draft().on_battery->io_priority.exclusions.size(), 1u);
}

TEST_F(AppRouting, APickOpensTheExecutableDialogAndOnlyAnExeComesBack) {
  ui.shell.dialog_answer = "C:\\Tools\\tool.EXE";
  ui.send(msg::MemoryTrim{{MemoryTrimMessage::PickExecutable{}}});
  ASSERT_TRUE(ui.wait_until(
      [&] { return ui.state().memory_trim_page.search_text == "C:\\Tools\\tool.EXE"; }));
  {
    std::lock_guard lock(ui.shell.mutex);
    ASSERT_EQ(ui.shell.dialogs.size(), 1u);
    EXPECT_EQ(ui.shell.dialogs[0].title, translate_or_key("common.select_executable"));
    EXPECT_EQ(ui.shell.dialogs[0].extensions, std::vector<std::string>{"exe"});
    EXPECT_EQ(ui.shell.dialogs[0].parent, &ui.harness().window.native_handle);
  }
  ui.shell.dialog_answer = "C:\\Tools\\notes.exe.txt";
  ui.send(msg::CpuLimiter{{CpuLimiterMessage::PickExecutable{}}});
  ASSERT_TRUE(ui.wait_until([&] {
    std::lock_guard lock(ui.shell.mutex);
    return ui.shell.dialogs.size() == 2;
  }));
  ui.wait_until([] { return false; }, std::chrono::milliseconds(200));
  EXPECT_TRUE(ui.state().cpu_limiter_page.search_text.empty());
}

TEST_F(AppRouting, JobResults) {
  AppState& state = ui.state();
  state.power_plans = {{"old", "Old", false}};
  state.power_plans_loading = true;
  ui.send(msg::PowerPlansLoaded{std::make_shared<const Result<std::vector<PowerPlanInfo>, std::string>>(
      Err<std::string>{"No Windows power plans were detected."})});
  EXPECT_EQ(state.status, "No Windows power plans were detected.");
  EXPECT_FALSE(state.power_plans_loaded);
  EXPECT_EQ(state.power_plans.size(), 1u);  // the earlier list stays

  // App Suspension is kept away from the apps that run only in session 0 or as a service.
  RunningApp app;
  app.executable_path.text = "C:\\Apps\\app.exe";
  app.interactive = true;
  RunningApp service;
  service.executable_path.text = "C:\\Apps\\service.exe";
  service.interactive = false;
  ui.send(msg::RunningAppsLoaded{std::make_shared<const Result<std::vector<RunningApp>, std::string>>(
      std::vector<RunningApp>{app, service})});
  EXPECT_EQ(state.non_interactive_app_paths, std::vector<std::string>{"C:\\Apps\\service.exe"});
  EXPECT_EQ(state.running_apps.size(), 2u);

  // While the process list is paused, the list is dropped.
  state.process_list_page.population_paused = true;
  ui.send(msg::RunningAppsLoaded{std::make_shared<const Result<std::vector<RunningApp>, std::string>>(
      std::vector<RunningApp>{})});
  EXPECT_EQ(state.running_apps.size(), 2u);

  ui.send(msg::ShowStatus{std::nullopt});
  EXPECT_EQ(state.status, "No Windows power plans were detected.");
  ui.send(msg::ShowStatus{"Trim failed."});
  EXPECT_EQ(state.status, "Trim failed.");
}


// Views and page updates share one cache of path answers; the running-app list arrives every
// few seconds, and only one that differs from the list shown forgets what the cache learnt.
TEST_F(AppRouting, PathAnswersLastUntilADifferentRunningAppListArrives) {
  AppState& state = ui.state();
  auto arrive = [&](std::vector<std::string> paths) {
    std::vector<RunningApp> apps;
    for (std::string& path : paths) {
      RunningApp app;
      app.name = "app.exe";
      app.executable_path.text = std::move(path);
      apps.push_back(std::move(app));
    }
    ui.send(msg::RunningAppsLoaded{
        std::make_shared<const Result<std::vector<RunningApp>, std::string>>(std::move(apps))});
  };
  arrive({"C:\\Apps\\a.exe"});
  (void)state.paths.final_path("C:\\Apps\\A.EXE");
  ASSERT_EQ(state.paths.size(), 1u);
  arrive({"C:\\Apps\\a.exe"});
  EXPECT_EQ(state.paths.size(), 1u);
  arrive({"C:\\Apps\\a.exe", "C:\\Apps\\b.exe"});
  EXPECT_EQ(state.paths.size(), 0u);
  (void)state.paths.final_path("C:\\Apps\\A.EXE");
  // While the process list is paused the list is dropped, and the answers with it stay.
  state.process_list_page.population_paused = true;
  arrive({"C:\\Apps\\c.exe"});
  EXPECT_EQ(state.paths.size(), 1u);

  // A page update that adds a path keeps what the cache learnt.
  ui.send(msg::PriorityPage{PriorityFeature::io_priority,
                            ui::PriorityPageMessage{ui::PriorityPageMessage::SearchChanged{
                                "C:\\Apps\\d.exe"}}});
  ui.send(msg::PriorityPage{PriorityFeature::io_priority,
                            ui::PriorityPageMessage{ui::PriorityPageMessage::AddExclusion{}}});
  EXPECT_EQ(state.settings.draft().io_priority.exclusions.size(), 1u);
  EXPECT_EQ(state.paths.size(), 1u);
}

}  // namespace
}  // namespace quellmark
