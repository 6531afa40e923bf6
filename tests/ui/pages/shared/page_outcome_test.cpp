// What the pages' updates ask of the shell: a message that only asks (Browse, the relaunch, the
// runner, a card, a file dialog) hands back exactly its request and leaves the settings alone, so
// a Browse on the battery profile never makes that profile; an edit still counts once.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/overloaded.h"
#include "support/fake_settings_store.h"
#include "support/fake_system.h"
#include "support/fake_ui_platform.h"
#include "ui/pages/action_log/state.h"
#include "ui/pages/adaptive_engine/state.h"
#include "ui/pages/app_suspension/state.h"
#include "ui/pages/background_efficiency/state.h"
#include "ui/pages/cpu_allocation/state.h"
#include "ui/pages/cpu_limiter/state.h"
#include "ui/pages/group_overview/state.h"
#include "ui/pages/home/state.h"
#include "ui/pages/memory_trim/state.h"
#include "ui/pages/priority/state.h"
#include "ui/pages/process_power_plans/state.h"
#include "ui/pages/settings/state.h"
#include "ui/pages/timer_resolution/state.h"

namespace quellmark {
namespace {

// The requests as short texts, so a case states what it expects in one line.
std::string describe(const ShellRequest& request) {
  namespace r = shell_request;
  // There is no catch-all branch, so a new kind of request does not compile here until it is given
  // a text. std::visit also needs one return type from all branches, which is why bare literals
  // are wrapped in std::string.
  return std::visit(
      Overloaded{
          [](const r::PickExecutable& m) { return "pick " + std::to_string(page_id(m.page)); },
          [](const r::RelaunchAsAdministrator&) { return std::string("relaunch"); },
          [](const r::Navigate& m) { return "navigate " + std::to_string(page_id(m.page)); },
          [](const r::AwaitRunner& m) {
            // The job is a variant of its own, so it takes a second visit. The text names just the
            // job, not the wait around it: a freeze reads "freeze " and the path.
            return std::visit(Overloaded{
                                  [](const r::TrimMemoryNow&) { return std::string("trim now"); },
                                  [](const r::FreezeOrThaw& f) {
                                    return std::string(f.freeze ? "freeze " : "thaw ") +
                                           f.executable_path;
                                  },
                              },
                              m.job);
          },
          [](const r::LoadPowerPlans&) { return std::string("load plans"); },
          [](const r::ShowStatus& m) { return "status " + m.text; },
          [](const r::ShowCrashProtectionNotice& m) { return "notice " + m.title_key; },
          [](const r::ClearActionLog&) { return std::string("clear log"); },
          [](const r::ChooseActionLogExportPath&) { return std::string("choose csv"); },
          [](const r::ExportActionLog& m) { return "export csv " + m.path; },
          [](const r::ChooseSettingsFile& m) {
            // One request type serves both directions, and the flag alone tells an export from an
            // import. The text spells it out so that a swapped flag fails a case.
            return std::string(m.export_file ? "choose export" : "choose import");
          },
          [](const r::ImportOrExportSettings& m) {
            return std::string(m.export_file ? "export " : "import ") + m.path;
          },
          [](const r::RebuildTheme&) { return std::string("theme"); },
          [](const r::RefreshTray&) { return std::string("tray"); },
      },
      request);
}

// Order and repeats are kept, so comparing with an expected list also catches a request sent twice
// or in the wrong order. An outcome without requests gives an empty list.
std::vector<std::string> described(const PageOutcome& outcome) {
  std::vector<std::string> texts;
  for (const ShellRequest& request : outcome.requests) texts.push_back(describe(request));
  return texts;
}

// One state for each page, shared by all cases of the table below. What one case leaves in a
// page's state is still there for the later cases that use that page.
struct Pages {
  MemoryTrimPageState memory_trim;
  CpuLimiterPageState cpu_limiter;
  CpuAllocationPageState soft;
  CpuAllocationPageState hard;
  AdaptiveEnginePageState adaptive;
  ui::PriorityPageState priority;
  ProcessPowerPlansPageState by_running_app;
  TimerResolutionPageState timer;
  BackgroundEfficiencyPageState efficiency;
  AppSuspensionPageState suspension;
  HomePageState home;
  ActionLogPageState action_log;
  SettingsPageState settings;
};

TEST(PageOutcome, AMessageThatOnlyAsksTheShellHandsBackItsRequestAndEditsNothing) {
  testing::StoreFixture store;
  // The battery profile is selected for editing but does not exist yet. That is the situation in
  // which a careless update would create it just by reaching for the settings to edit.
  store->set_edited_profile(PowerProfile::OnBattery);
  testing::FakePathResolver paths;
  testing::FakeThreadStarter threads;
  testing::FakeHttpsClient https;
  testing::FakeShellServices shell;
  // The empty last value means there is no window, which the colour dialog case at the end of the
  // table relies on.
  const SettingsPageServices settings_services{threads, https, shell, std::nullopt};
  Pages pages;
  const TimerResolutionStatus timer_status;
  const AppSuspensionStatus suspension_status;
  const std::vector<LogicalProcessor> processors{LogicalProcessor{}};
  struct Case {
    const char* name;
    // The lambdas run in the loop further down, not while the table is built. They hold the page
    // states and fakes by reference, so those locals have to be declared before the table and
    // outlive it.
    std::function<PageOutcome(SettingsStore&)> update;
    // The expected texts in order. An empty list means the message must ask for nothing at all, as
    // when a file dialog is closed without a choice.
    std::vector<std::string> asked;
  };
  const std::vector<Case> cases = {
      {"memory trim browse",
       [&](SettingsStore& s) {
         return update_memory_trim(pages.memory_trim, s, {MemoryTrimMessage::PickExecutable{}},
                                   paths);
       },
       {"pick 23"}},
      {"trim now",
       [&](SettingsStore& s) {
         return update_memory_trim(pages.memory_trim, s, {MemoryTrimMessage::TrimNow{}}, paths);
       },
       {"trim now"}},
      {"cpu limiter browse",
       [&](SettingsStore& s) {
         return update_cpu_limiter(pages.cpu_limiter, s, {CpuLimiterMessage::PickExecutable{}},
                                   paths);
       },
       {"pick 13"}},
      {"affinity browse",
       [&](SettingsStore& s) {
         // Both CPU allocation pages share one update function and one message type, and both
         // states are passed each time. The flag picks the page: true asks for page 24, false in
         // the next case for page 14. Mixing them up would return the chosen file to the wrong
         // page.
         return update_cpu_allocation(s, {CpuAllocationMessage::PickExecutable{}}, true,
                                      pages.soft, pages.hard, processors, paths);
       },
       {"pick 24"}},
      {"cpu sets browse",
       [&](SettingsStore& s) {
         return update_cpu_allocation(s, {CpuAllocationMessage::PickExecutable{}}, false,
                                      pages.soft, pages.hard, processors, paths);
       },
       {"pick 14"}},
      {"cpu sets relaunch",
       [&](SettingsStore& s) {
         return update_cpu_allocation(s, {CpuAllocationMessage::RelaunchAsAdmin{}}, false,
                                      pages.soft, pages.hard, processors, paths);
       },
       {"relaunch"}},
      {"adaptive relaunch",
       [&](SettingsStore& s) {
         return update_adaptive_engine(pages.adaptive, s,
                                       {AdaptiveEngineMessage::RelaunchAsAdministrator{}}, paths);
       },
       {"relaunch"}},
      {"adaptive browse",
       [&](SettingsStore& s) {
         return update_adaptive_engine(pages.adaptive, s, {AdaptiveEngineMessage::PickExecutable{}},
                                       paths);
       },
       {"pick 16"}},
      {"thread priority browse",
       [&](SettingsStore& s) {
         // The priority pages share this update as well. The page in the request has to follow
         // from the feature passed in, here thread priority and page 11.
         return ui::update_priority_exclusions_section(pages.priority, s,
                                                       PriorityFeature::thread_priority,
                                                       {ui::PriorityPageMessage::PickExecutable{}},
                                                       paths);
       },
       {"pick 11"}},
      {"by running app browse",
       [&](SettingsStore& s) {
         return update_process_power_plans(pages.by_running_app, true, s, {},
                                           {ProcessPowerPlansMessage::PickExecutable{}}, paths);
       },
       {"pick 19"}},
      {"timer browse",
       [&](SettingsStore& s) {
         return update_timer_resolution(pages.timer, s, timer_status,
                                        {TimerResolutionMessage::PickExecutable{}}, paths);
       },
       {"pick 31"}},
      {"efficiency browse",
       [&](SettingsStore& s) {
         return update_background_efficiency(pages.efficiency, s,
                                             {BackgroundEfficiencyMessage::PickExecutable{}}, paths);
       },
       {"pick 17"}},
      {"suspension browse",
       [&](SettingsStore& s) {
         return update_app_suspension(pages.suspension, s, suspension_status, {},
                                      {AppSuspensionMessage::PickExecutable{}}, paths);
       },
       {"pick 18"}},
      {"home card",
       [&](SettingsStore&) {
         return update_home(pages.home, {HomeMessage::OpenPage{Page::CpuLimiter}});
       },
       {"navigate 13"}},
      {"home crash protection line",
       [&](SettingsStore&) {
         // The notice carries a string key, not translated text, so this expectation does not
         // depend on the current language.
         return update_home(pages.home, {HomeMessage::ExplainCrashProtection{}});
       },
       {"notice home.crash_protection_off"}},
      {"group card",
       [&](SettingsStore& s) {
         return update_group_overview(s, {GroupOverviewMessage::OpenPage{Page::ByTime}});
       },
       {"navigate 26"}},
      {"log export",
       [&](SettingsStore& s) {
         // Exporting takes two messages. This one only asks for a path; the chosen path then comes
         // back in a second message, and that one asks for the export. If it comes back without a
         // path, the dialog was closed and nothing follows.
         return update_action_log(pages.action_log, s, {ActionLogMessage::ExportCsv{}});
       },
       {"choose csv"}},
      {"log export closed",
       [&](SettingsStore& s) {
         return update_action_log(pages.action_log, s, {ActionLogMessage::ExportPathChosen{}});
       },
       {}},
      {"log export chosen",
       [&](SettingsStore& s) {
         return update_action_log(pages.action_log, s,
                                  {ActionLogMessage::ExportPathChosen{"C:\\log.csv"}});
       },
       {"export csv C:\\log.csv"}},
      {"settings export",
       [&](SettingsStore& s) {
         return update_settings(pages.settings, s, {SettingsMessage::ExportSettings{}},
                                settings_services);
       },
       {"choose export"}},
      {"settings import chosen",
       [&](SettingsStore& s) {
         // The false is the export flag, so the chosen file is read as an import. The path must
         // reach the request unchanged.
         return update_settings(pages.settings, s,
                                {SettingsMessage::SettingsFileChosen{"C:\\s.toml", false}},
                                settings_services);
       },
       {"import C:\\s.toml"}},
      {"settings dialog closed",
       [&](SettingsStore& s) {
         return update_settings(pages.settings, s, {SettingsMessage::SettingsFileChosen{}},
                                settings_services);
       },
       {}},
      // No window yet: the colour dialog does not open, and nothing counts it as open.
      {"colour without a window",
       [&](SettingsStore& s) {
         return update_settings(pages.settings, s, {SettingsMessage::PickAccentColor{}},
                                settings_services);
       },
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Taken anew for each case, because the store is shared: an unwanted edit is then blamed on
    // the case that made it and not on those after it.
    const std::uint64_t before = store->draft_edit_count();
    const PageOutcome outcome = c.update(*store);
    EXPECT_EQ(described(outcome), c.asked);
    // The work is handed over as a request alone. A task returned beside it would be a second
    // effect that the request list does not show.
    EXPECT_TRUE(outcome.task.is_none());
    EXPECT_EQ(store->draft_edit_count(), before);
    // The edit count and the profile are checked separately, so a profile that came into being
    // without being counted as an edit is caught too.
    EXPECT_FALSE(store->draft().on_battery) << "a request made the battery profile";
  }
  // Checked after the loop because the page state outlives its case: a flag set by the colour case
  // would still be set here.
  EXPECT_FALSE(pages.settings.color_picker_open);
}

TEST(PageOutcome, AnEditOfTheBatteryProfileCountsOnceAndAsksNothing) {
  testing::StoreFixture store;
  store->set_edited_profile(PowerProfile::OnBattery);
  testing::FakePathResolver paths;
  MemoryTrimPageState page;
  // The opposite of the default is sent below, so the message is a real change whichever way the
  // default stands.
  const bool was = default_settings().memory_trim.enabled;
  const std::uint64_t before = store->draft_edit_count();
  const PageOutcome outcome =
      update_memory_trim(page, *store, {MemoryTrimMessage::SetEnabled{!was}}, paths);
  EXPECT_TRUE(outcome.requests.empty());
  EXPECT_EQ(store->draft_edit_count(), before + 1);
  // The first edit has to create the battery profile. This check is an ASSERT because the next
  // line dereferences the profile.
  ASSERT_TRUE(store->draft().on_battery);
  EXPECT_EQ(store->draft().on_battery->memory_trim.enabled, !was);
  // The main profile keeps its old value, which shows that the edit went to the battery profile
  // alone.
  EXPECT_EQ(store->draft().memory_trim.enabled, was);
}

// The sequence is failure, failure, sample, failure. The first failure is reported and the second
// is silent; the sample makes reporting possible again, so the last one is reported like the
// first. Without that silence, a lasting fault would repeat its status with every attempt.
TEST(PageOutcome, ADashboardFailureIsShownOnceUntilASampleArrives) {
  HomePageState page;
  // Set by hand, since no sample is requested here. A failure must clear it just as an answer
  // would, or the page would go on waiting for a sample that has already failed.
  page.sample_pending = true;
  const HomeMessage failed{HomeMessage::DashboardSampled{Err<std::string>{"gone"}}};
  EXPECT_EQ(described(update_home(page, failed)), std::vector<std::string>{"status gone"});
  EXPECT_FALSE(page.sample_pending);
  EXPECT_TRUE(described(update_home(page, failed)).empty());
  SystemMetricsSample sample;
  sample.memory_used_bytes = 7;
  EXPECT_TRUE(described(update_home(page, {HomeMessage::DashboardSampled{sample}})).empty());
  EXPECT_EQ(page.dashboard.latest_sample.memory_used_bytes, 7u);
  EXPECT_EQ(described(update_home(page, failed)), std::vector<std::string>{"status gone"});
  // Paused, a sample keeps out of the histories.
  update_home(page, {HomeMessage::SetMetricsPaused{true}});
  // A value different from the stored 7, so that a sample taken in while paused would show. The
  // latest sample has to stay at 7.
  sample.memory_used_bytes = 9;
  update_home(page, {HomeMessage::DashboardSampled{sample}});
  EXPECT_EQ(page.dashboard.latest_sample.memory_used_bytes, 7u);
}

}  // namespace
}  // namespace quellmark
