// The top-level update's routing: the exit filter, page messages against the edited profile's
// settings, executable picks for every page, and the results of the background jobs.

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

// Sends messages to the top-level update and checks which page state, settings profile or status
// line they change. Most tests go through tables whose cases pair a message with a predicate on
// the state, so that a message's effect is what shows it arrived. `edits()` counts changes to the
// draft and is compared before and after a send. The first table boots a fresh fixture for each
// case because `exiting` stays set; the others reuse the fixture's application, so the order of
// their cases can matter. Static assertions check the routing at build time.
TEST_F(AppRouting, WhileExitingOnlyJobResultsGetThrough) {
  struct Case {
    const char* name;
    AppMessage message;
    // True once the message's effect shows in the state. For the messages that must be held back,
    // the test expects this to be false.
    std::function<bool(AppState&)> handled;
  };
  auto plans = std::make_shared<const Result<std::vector<PowerPlanInfo>, std::string>>(
      std::vector<PowerPlanInfo>{{"guid", "Balanced", true}});
  ProcessListMessage loaded{ProcessListMessage::SnapshotLoaded{}};
  ProcessListMessage refresh{ProcessListMessage::Refresh{}};
  SettingsMessage check{SettingsMessage::UpdateCheckResult{
      UpdateChannel::PreRelease,
      std::make_shared<const Result<ReleaseInfo, std::string>>(ReleaseInfo{"0.9.1", {}})}};
  const std::vector<Case> cases = {
      {"power plans", msg::PowerPlansLoaded{plans},
       [](AppState& s) { return s.power_plans.size() == 1; }},
      {"dashboard sample", msg::Home{{HomeMessage::DashboardSampled{SystemMetricsSample{}}}},
       [](AppState& s) { return !s.home_page.sample_pending; }},
      {"running apps",
       msg::RunningAppsLoaded{std::make_shared<const Result<std::vector<RunningApp>, std::string>>(
           std::vector<RunningApp>{})},
       [](AppState& s) { return !s.running_apps_loading; }},
      {"update check result", msg::Settings{check},
       [](AppState& s) { return s.settings_ui.latest_version == "0.9.1"; }},
      {"snapshot loaded", msg::ProcessList{loaded},
       [](AppState& s) { return !s.process_list_page.snapshot_loading; }},
      {"refresh", msg::ProcessList{refresh},
       [](AppState& s) { return s.process_list_page.snapshot_loading; }},
      {"navigation", msg::NavigateTo{Page::ByTime},
       [](AppState& s) { return s.current_page == Page::ByTime; }},
      {"dismiss", msg::DismissStatus{}, [](AppState& s) { return s.status.empty(); }},
      {"save", msg::Save{},
       [](AppState& s) { return s.settings.persisted_revision() != 1; }},
      {"page edit", msg::MemoryTrim{{MemoryTrimMessage::SearchChanged{"C:\\a.exe"}}},
       [](AppState& s) { return s.memory_trim_page.search_text == "C:\\a.exe"; }},
  };
  // Matched to the cases by name: these five must take effect and the other five must not. A case
  // renamed above has to be renamed here as well.
  const std::set<std::string> passing = {"power plans", "dashboard sample", "running apps",
                                         "update check result", "snapshot loaded"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UiFixture fresh;
    testing::UiOptions options;
    options.settings = quiet_settings();
    fresh.start(options);
    AppState& state = fresh.state();
    // Each value starts as the opposite of what a handled message would leave: the text is there
    // to be dismissed, and the flags are set so that a result can clear them.
    state.status = "kept";
    state.home_page.sample_pending = true;
    state.running_apps_loading = true;
    state.power_plans_loading = true;
    state.settings_ui.update_check_running = true;
    // Out until its answer arrives: a snapshot passes, a refresh is held back.
    state.process_list_page.snapshot_loading = c.name != std::string("refresh");
    // Gives a save something to write, so one that slipped through would move the persisted
    // revision on from 1.
    state.settings.edit_draft([](Settings& s) { s.general.hide_to_tray = true; });
    state.exiting = true;
    fresh.send(std::move(const_cast<AppMessage&>(c.message)));
    EXPECT_EQ(c.handled(state), passing.count(c.name) == 1);
  }
}

TEST_F(AppRouting, ADroppedColourPickStillClearsItsFlag) {
  AppState& state = ui.state();
  state.exiting = true;
  state.settings_ui.color_picker_open = true;
  // The pick carries an error. While exiting its text must not reach the status line, but the flag
  // that marks the dialog as open is cleared all the same.
  ui.send(msg::Settings{{SettingsMessage::ColorPicked{
      std::make_shared<const Result<std::optional<std::uint32_t>, std::string>>(
          Err<std::string>{"Color dialog failed (0x0000FFFF)"}),
      false, 0}}});
  EXPECT_FALSE(state.settings_ui.color_picker_open);
  EXPECT_TRUE(state.status.empty());
}

TEST_F(AppRouting, PageMessagesReachTheirPagesAndCountOneDraftEdit) {
  struct Case {
    const char* name;
    AppMessage message;
    std::function<bool(const AppState&)> reached;  // the page shows the message's effect
    int counted;  // draft edits: the page's own, none added by the shell
  };
  constexpr auto kMachine = platform::RegistryRoot::LocalMachine;
  // The priority separation case refreshes from the registry, so the key and its value must be
  // there before the message is sent; 0x26 is what the page then has to show.
  ui.registry.add_key(kMachine, kPriorityControlKey);
  ui.registry.put_dword(kMachine, kPriorityControlKey, kPrioritySeparationValueName, 0x26);
  // A message that starts no job, so nothing but the message itself reaches the page.
  ProcessListMessage percentages{ProcessListMessage::SetMetricsAsPercentage{true}};
  const std::vector<Case> cases = {
      {"app suspension", msg::AppSuspension{{AppSuspensionMessage::SearchChanged{"x"}}},
       [](const AppState& s) { return s.app_suspension_page.search_text == "x"; }, 1},
      {"memory trim", msg::MemoryTrim{{MemoryTrimMessage::SearchChanged{"x"}}},
       [](const AppState& s) { return s.memory_trim_page.search_text == "x"; }, 1},
      {"timer resolution",
       msg::TimerResolution{{TimerResolutionMessage::ExecutablePathChanged{"x"}}},
       [](const AppState& s) { return s.timer_resolution_page.executable_path_input == "x"; }, 1},
      {"priority separation",
       msg::Win32PrioritySeparation{{Win32PrioritySeparationMessage::Refresh{}}},
       [](const AppState& s) { return s.priority_separation_page.current_value == 0x26u; }, 0},
      {"plan tuning",
       msg::AdvancedPowerPlanTuning{{AdvancedPowerPlanTuningMessage::OpenPresetEditor{}}},
       [](const AppState& s) { return s.plan_tuning_page.preset_editor.has_value(); }, 1},
      {"by cpu load", msg::PowerRules{true, {PowerRulesMessage::AddRule{}}},
       [](const AppState& s) { return s.by_cpu_load_page.editor && !s.by_time_page.editor; }, 1},
      {"by time", msg::PowerRules{false, {PowerRulesMessage::AddRule{}}},
       [](const AppState& s) { return s.by_time_page.editor.has_value(); }, 1},
      {"gpu priority",
       msg::PriorityPage{PriorityFeature::gpu_priority,
                         {ui::PriorityPageMessage::SearchChanged{"x"}}},
       [](const AppState& s) { return s.priority_pages.search == "x"; }, 1},
      {"background efficiency",
       msg::BackgroundEfficiency{{BackgroundEfficiencyMessage::SearchChanged{"x"}}},
       [](const AppState& s) { return s.background_efficiency_page.search_text == "x"; }, 1},
      {"affinity", msg::CpuAllocation{true, {CpuAllocationMessage::ExecutablePathChanged{"x"}}},
       [](const AppState& s) {
         // Both CPU allocation pages take the same message type and the flag picks one. The
         // sibling's field must stay empty, or the message went to both.
         return s.affinity_page.executable_path_input == "x" &&
                s.cpu_sets_page.executable_path_input.empty();
       },
       1},
      {"adaptive engine", msg::AdaptiveEngine{{AdaptiveEngineMessage::CustomRulePathChanged{"x"}}},
       [](const AppState& s) { return s.adaptive_engine_page.custom_rule_path == "x"; }, 1},
      {"cpu limiter", msg::CpuLimiter{{CpuLimiterMessage::SearchChanged{"x"}}},
       [](const AppState& s) { return s.cpu_limiter_page.search_text == "x"; }, 1},
      {"by running app",
       msg::ProcessPowerPlans{true, {ProcessPowerPlansMessage::SearchChanged{"x"}}},
       [](const AppState& s) {
         // This holds only while the foreground page has not been written to, so this case has to
         // stay ahead of the next one. In the same way "by cpu load" comes before "by time".
         return s.by_running_app_page.search == "x" && s.by_foreground_page.search.empty();
       },
       1},
      {"by foreground",
       msg::ProcessPowerPlans{false, {ProcessPowerPlansMessage::SearchChanged{"x"}}},
       [](const AppState& s) { return s.by_foreground_page.search == "x"; }, 1},
      // Only the details panel's edits change the settings.
      {"process list", msg::ProcessList{percentages},
       [](const AppState& s) { return s.process_list_page.metrics_as_percentage; }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::uint64_t before = edits();
    ui.send(c.message);
    EXPECT_TRUE(c.reached(ui.state()));
    // The difference is exact: a message the page counts once would show 2 here if the shell added
    // an edit of its own.
    EXPECT_EQ(edits() - before, static_cast<std::uint64_t>(c.counted));
  }
}

TEST_F(AppRouting, TheFirstEditOnBatteryMakesTheBatteryProfileAndEditsOnlyIt) {
  AppState& state = ui.state();
  ui.send(msg::SelectProfile{PowerProfile::OnBattery});
  ASSERT_EQ(state.profile, PowerProfile::OnBattery);
  ASSERT_FALSE(state.settings.draft().on_battery);
  // Read before the first edit, as the number both profiles are measured against at the end.
  const std::size_t main_rules = state.settings.draft().by_time.rules.size();
  ui.send(msg::PowerRules{false, {PowerRulesMessage::AddRule{}}});
  ASSERT_TRUE(state.settings.draft().on_battery);
  // A copy of the main settings without a battery profile of its own.
  EXPECT_FALSE(state.settings.draft().on_battery->on_battery);
  // Still equal to the starting settings, because adding a rule only opens the editor. The rule
  // itself arrives with `SaveRule`, after which the battery profile has one more and the main one
  // the same number as before.
  EXPECT_TRUE(settings_eq(*state.settings.draft().on_battery, quiet_settings()));
  // The rule the editor adds lands in the battery profile alone.
  ui.send(msg::PowerRules{false, {PowerRulesMessage::SaveRule{}}});
  EXPECT_EQ(state.settings.draft().on_battery->by_time.rules.size(), main_rules + 1);
  EXPECT_EQ(state.settings.draft().by_time.rules.size(), main_rules);
}

TEST_F(AppRouting, SharedSettingsChangeTheMainProfileWhicheverIsEdited) {
  AppState& state = ui.state();
  ui.send(msg::SelectProfile{PowerProfile::OnBattery});
  ui.send(msg::PowerRules{false, {PowerRulesMessage::AddRule{}}});  // makes the profile
  // Sent while the battery profile is being edited, yet the main profile has to change too. The
  // battery profile must exist by now, since its copy of both values is read below.
  ui.send(msg::GroupOverview{{GroupOverviewMessage::SetPausePlanSwitchingWhilePluggedIn{true}}});
  ui.send(msg::ActionLog{{ActionLogMessage::SetLogMode{ActionLogMode::Error}}});
  const Settings& draft = state.settings.draft();
  EXPECT_TRUE(draft.general.pause_power_plan_switching_while_plugged_in);
  EXPECT_TRUE(draft.on_battery->general.pause_power_plan_switching_while_plugged_in);
  EXPECT_EQ(draft.advanced.action_log_mode, ActionLogMode::Error);
  EXPECT_EQ(draft.on_battery->advanced.action_log_mode, ActionLogMode::Error);
}

TEST_F(AppRouting, RuntimeRequestsThatCannotBeQueuedShowTheirText) {
  ui.state().settings.edit_draft([](Settings& s) {
    // `FreezeOrThaw{0}` names its app by position, so the list needs an entry at index 0.
    AppSuspensionRule rule;
    rule.executable_path = "C:\\Games\\game.exe";
    s.app_suspension.suspendable_apps.push_back(rule);
  });
  // Shown frozen: a thaw may always be asked for.
  auto status = std::make_shared<RuntimeStatus>(*ui.state().snapshot.status);
  status->app_suspension.suspended_paths = {"C:\\Games\\game.exe"};
  ui.state().snapshot.status = status;
  // Comes before both requests: with the runtime stopped neither can be queued, and each must show
  // that in the status line.
  ui.runtime->shutdown_automation_runtime();
  ui.send(msg::MemoryTrim{{MemoryTrimMessage::TrimNow{}}});
  EXPECT_EQ(ui.state().status, "The automation runtime has stopped.");
  // Both requests end in the same text; without clearing it, the second check would pass on what
  // the first one left.
  ui.state().status.clear();
  ui.send(msg::AppSuspension{{AppSuspensionMessage::FreezeOrThaw{0}}});
  EXPECT_EQ(ui.state().status, "The automation runtime has stopped.");
}

TEST_F(AppRouting, ByActivityKeepsOneInputSourceAndReadsItsNumbers) {
  using M = ByActivityMessage;
  // Sends one message and returns a copy of the section as the draft then holds it.
  auto by_activity = [&](M message) {
    ui.send(msg::ByActivity{std::move(message)});
    return ui.state().settings.draft().by_activity;
  };
  by_activity({M::SetMouseInput{false}});
  by_activity({M::SetControllerInput{false}});
  const std::uint64_t before = edits();
  // Mouse and controller are already off, so this would switch off the last source. The keyboard
  // stays on instead, and this one message counts two draft edits.
  ByActivitySettings section = by_activity({M::SetKeyboardInput{false}});
  EXPECT_TRUE(section.input_detection.keyboard);
  EXPECT_TRUE(section.switch_to_performance_on_resume);
  EXPECT_EQ(edits() - before, 2u);

  struct Case {
    const char* text;
    std::uint64_t stored;
  };
  // One draft from the first text on: a refused text puts back what the field held before it.
  const std::uint64_t start = ui.state().settings.draft().by_activity.idle_timeout_seconds;
  // If the field already held 30, the first case could not tell an accepted "+30" from a refused
  // one.
  ASSERT_NE(start, 30u);
  // "+30" is accepted and stored as 30. "30 " is then refused for its trailing space and gives
  // back `start`, not the 30 just stored. 0 and 3601 are out of range, while 3600 is the highest
  // value taken.
  const Case idle[] = {{"+30", 30},    {"30 ", start}, {"0", start},
                       {"3601", start}, {"-5", start},  {"3600", 3600}};
  for (const Case& c : idle) {
    EXPECT_EQ(by_activity({M::IdleTimeoutChanged{c.text}}).idle_timeout_seconds,
              c.stored)
        << c.text;
  }
  // 249 is just below the lowest interval and leaves the 1000 ms in place; 250 is accepted.
  by_activity({M::CheckIntervalChanged{"249"}});
  EXPECT_EQ(ui.state().settings.draft().general.check_interval_ms, 1000u);
  by_activity({M::CheckIntervalChanged{"250"}});
  EXPECT_EQ(ui.state().settings.draft().general.check_interval_ms, 250u);
  EXPECT_EQ(ui.state().by_activity_drafts.shown(by_activity_timing_field(true).key, ""), "250");
}

TEST_F(AppRouting, ClearingTheLogEmptiesItAtOnceAndScrollsToTheTop) {
  AppState& state = ui.state();
  state.snapshot.action_log_entries =
      std::make_shared<const std::vector<ActionLogEntry>>(std::vector<ActionLogEntry>(3));
  // A position away from the top, so that the 0 expected below can only come from clearing.
  state.action_log_page.scroll_offset.set(40);
  ui.send(msg::ActionLog{{ActionLogMessage::ClearLog{}}});
  // Checked straight after the send with no wait: the shown list is emptied by the update itself,
  // not by a later snapshot.
  EXPECT_TRUE(state.snapshot.action_log_entries->empty());
  EXPECT_EQ(state.action_log_page.scroll_offset.get(), 0);
}


// A message that carries a page's message but that no router overload takes fails the router's
// check, so adding one without routing it does not build; the messages the shell handles itself
// carry none and pass.
struct UnroutedPageMessage {
  HomeMessage message;
};
static_assert(!RoutedPageMessage<UnroutedPageMessage>);
// A single unrouted alternative is enough to fail the whole variant, even beside one that is
// routed.
static_assert(!every_page_message_routed<std::variant<msg::Home, UnroutedPageMessage>>);
static_assert(every_page_message_routed<std::variant<msg::Home, msg::Wake, msg::Tick>>);
static_assert(RoutedPageMessage<msg::Home> && RoutedPageMessage<msg::GroupOverview>);

TEST_F(AppRouting, APageAsksTheShellToNavigateAndTheShellDoes) {
  struct Case {
    const char* name;
    AppMessage message;
    Page expected;
  };
  const Case cases[] = {
      {"home card", msg::Home{{HomeMessage::OpenPage{Page::MemoryTrim}}}, Page::MemoryTrim},
      {"group card", msg::GroupOverview{{GroupOverviewMessage::OpenPage{Page::CpuLimiter}}},
       Page::CpuLimiter},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from Home, so reaching the expected page is the work of its own message and
    // not left over from the case before.
    ui.send(msg::NavigateTo{Page::Home});
    ASSERT_EQ(ui.state().current_page, Page::Home);
    const std::uint64_t before = edits();
    ui.send(c.message);
    EXPECT_EQ(ui.state().current_page, c.expected);
    // Going to another page is not a change to the settings, so the draft's count must stand
    // still.
    EXPECT_EQ(edits(), before);
  }
}

}  // namespace
}  // namespace quellmark
