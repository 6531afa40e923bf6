// Saving, discarding and the exit: the checks that guard a save and their order, the prompt's
// states, the shutdown job (also when it cannot start), and the relaunch as administrator.

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ui/strings/strings.h"
#include "ui/app/update_parts.h"
#include "ui/pages/adaptive_engine/model.h"
#include "ui/ui_fixture.h"

namespace quellmark {
namespace {

// Names the reaction time's draft the way the page does, from the field in its own table, so a
// text stored here is the one the save check reads.
ui::DraftField reaction_time() { return number_draft_field(adaptive_page::kReactionTime.field); }

class ExitFlow : public ::testing::Test {
 protected:
  void SetUp() override { start(); }
  void start(testing::UiOptions options = {}) {
    // Applied to whatever options come in, so a test passing its own cannot bring the update check
    // back.
    options.settings.general.check_for_updates = false;
    ui.start(options);
  }
  AppState& state() { return ui.state(); }
  // It toggles, so a second call in one test would return the draft to the saved value and leave
  // nothing unsaved.
  void edit() {
    state().settings.edit_draft([](Settings& s) { s.general.hide_to_tray = !s.general.hide_to_tray; });
  }
  testing::UiFixture ui;
};

// Most cases break several checks at once, and the text in the status shows which one answered
// first. From the first five follows the order: open editor, adaptive engine, CPU limiter, rule
// drafts, By Activity. The last two cases each break a single check and show only that it refuses
// the save.
TEST_F(ExitFlow, SaveIsRefusedByTheFirstFailingCheckAndChangesNothing) {
  struct Case {
    const char* name;
    std::function<void(AppState&)> arrange;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"an editor is open, whatever else is wrong",
       [](AppState& s) {
         // An open editor together with an empty reaction time and a limit of 0: the editor's
         // general text has to win over both field messages.
         s.adaptive_engine_page.editor_settings = default_settings();
         s.adaptive_engine_page.number_drafts.edit(reaction_time(), "", 1000);
         s.cpu_limiter_page.percent_drafts.edit(cpu_limiter_percent_field("", 0), "0", 50);
       },
       translate_or_key("unsaved.message")},
      {"the adaptive engine's field comes before the CPU limiter's",
       [](AppState& s) {
         // An empty text is no number within 250..5000. The limiter's 0 is there as well, and its
         // message must not be the one shown.
         s.adaptive_engine_page.number_drafts.edit(reaction_time(), "", 1000);
         s.cpu_limiter_page.percent_drafts.edit(cpu_limiter_percent_field("", 0), "0", 50);
       },
       "Reaction time: 250..5000"},
      {"the CPU limiter's before By Activity's",
       [](AppState& s) {
         // The first draft, 50, lies within a percentage's range and the second, 101, does not, so
         // the check has to go on past a draft that is in order.
         s.cpu_limiter_page.percent_drafts.edit(cpu_limiter_percent_field("", 0), "50", 50);
         s.cpu_limiter_page.percent_drafts.edit(cpu_limiter_percent_field("", 1), "101", 50);
         s.by_activity_drafts.edit(by_activity_timing_field(false), "0", 300);
       },
       translate_or_key("cpu_limiter.invalid_limit")},
      {"rule drafts before By Activity's",
       [](AppState& s) {
         // The 101 gives the general unsaved text. Had By Activity's timing been checked first,
         // its own message would stand in the status.
         s.by_cpu_load_page.drafts.edit(power_rule_draft_field(0, PowerRuleDraftField::Threshold),
                                        "101", 20);
         s.by_activity_drafts.edit(by_activity_timing_field(true), "10", 1000);
       },
       translate_or_key("unsaved.message")},
      {"By Activity's timing",
       [](AppState& s) { s.by_activity_drafts.edit(by_activity_timing_field(true), "60001", 1000); },
       translate_or_key("by_activity.invalid_timing")},
      {"the timer resolution text",
       [](AppState& s) {
         // A value of 0 is refused with the general text, since the expected status is the same
         // one that an open editor gives.
         s.timer_resolution_page.drafts.edit(timer_resolution_value_field(0, {}), "0", 10000);
       },
       translate_or_key("unsaved.message")},
      {"the custom colour text",
       [](AppState& s) { s.settings_ui.drafts.edit(accent_color_field(), "#12", 0x4CC2FF); },
       translate_or_key("unsaved.message")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new fixture for each case, because drafts and a status left by one case would decide the
    // result of the next. The one started in SetUp() is not used here.
    testing::UiFixture fresh;
    fresh.start(testing::quiet_ui_options());
    AppState& s = fresh.state();
    // Gives the save something to write. Without it, an empty list of saved settings would not
    // show that the save was refused.
    s.settings.edit_draft([](Settings& d) { d.general.hide_to_tray = true; });
    c.arrange(s);
    fresh.send(msg::Save{});
    EXPECT_EQ(s.status, c.text);
    EXPECT_TRUE(fresh.persistence->saved.empty());
    // The refused save leaves the draft in place, so the user can correct the text and save again.
    EXPECT_TRUE(s.settings.has_unsaved_changes());
  }
}

TEST_F(ExitFlow, ASaveWritesRegistersPublishesAndClearsTheDrafts) {
  edit();
  // Stands for the result of an earlier update check; the successful save is expected to drop it.
  state().settings_ui.latest_version = "1.0.0";
  // Asks for the start with Windows, so that the registration has a value, true, to receive.
  state().settings.edit_draft([](Settings& s) { s.general.startup_with_windows = true; });
  ui.send(msg::Save{});
  EXPECT_TRUE(state().status.empty());
  ASSERT_EQ(ui.persistence->saved.size(), 1u);
  // Comparing the whole list checks both that it was registered with true and that this happened
  // once.
  EXPECT_EQ(ui.registration->calls, std::vector<bool>{true});
  EXPECT_FALSE(state().settings.has_unsaved_changes());
  EXPECT_FALSE(state().settings_ui.latest_version);
  // The state shared with the runtime is read only under its mutex; the lock lasts to the end of
  // the test.
  std::lock_guard lock(ui.shared->mutex);
  // The edit has arrived in the settings the runtime works from, not only in the file.
  EXPECT_TRUE(ui.shared->state.settings->general.hide_to_tray);
}

TEST_F(ExitFlow, AFailedRegistrationDoesNotUndoTheSave) {
  ui.registration->failure = "Failed to write startup registry value: Access is denied.";
  edit();
  ui.send(msg::Save{});
  // The settings stay written. Only the status tells that the registration went wrong, so a
  // failure there must not be taken for a failed save.
  EXPECT_EQ(ui.persistence->saved.size(), 1u);
  EXPECT_EQ(state().status, "Failed to write startup registry value: Access is denied.");
}

TEST_F(ExitFlow, TheExitPromptsStates) {
  // A text from before the request; the first request has to clear it, or the prompt would open
  // with a failure that has nothing to do with the exit.
  state().status = "Earlier failure.";
  ui.send(msg::ExitRequested{});
  EXPECT_TRUE(state().exit_pending);
  EXPECT_TRUE(state().status.empty());
  // A second request keeps a status set in between.
  state().status = "Save failed.";
  ui.send(msg::ExitRequested{});
  EXPECT_EQ(state().status, "Save failed.");
  // Cancelling clears the status along with the prompt. Otherwise the text would stay behind and
  // show as the status dialog.
  ui.send(msg::CancelExit{});
  EXPECT_FALSE(state().exit_pending);
  EXPECT_TRUE(state().status.empty());

  ui.send(msg::ExitRequested{});
  // The change is made while the prompt is already open, so Discard has two things to do: close
  // the prompt and return the draft to the saved settings.
  edit();
  ui.send(msg::Discard{});
  EXPECT_FALSE(state().exit_pending);
  EXPECT_FALSE(state().settings.has_unsaved_changes());
}

TEST_F(ExitFlow, AFailedSaveAndExitKeepsAsking) {
  ui.persistence->save_failure = "Failed to save C:\\Q\\settings.toml: disk full";
  edit();
  ui.send(msg::ExitRequested{});
  // The same message as a plain save; with exit_pending set, a success would go on to the exit. A
  // failure keeps the prompt open and puts its reason in the status.
  ui.send(msg::Save{});
  EXPECT_TRUE(state().exit_pending);
  EXPECT_FALSE(state().exiting);
  EXPECT_EQ(state().status, "Failed to save C:\\Q\\settings.toml: disk full");
}

TEST_F(ExitFlow, TuningThatCannotBeAppliedStopsAPendingExit) {
  // Pending values without a plan to write them to.
  state().plan_tuning_page.has_pending_edits = true;
  state().plan_tuning_page.target_plan.reset();
  edit();
  ui.send(msg::ExitRequested{});
  ui.send(msg::Save{});
  EXPECT_EQ(ui.persistence->saved.size(), 1u);  // the settings are saved
  // A save that wrote the settings can still end with a failure, here the missing plan. That is
  // enough to hold the exit, since leaving now would lose the pending tuning values.
  EXPECT_EQ(state().status, translate_or_key("processor_power.no_active_plan"));
  EXPECT_TRUE(state().exit_pending);
  EXPECT_FALSE(state().exiting);
}

TEST_F(ExitFlow, ExitWithoutSavingDiscardsShutsDownAndEnds) {
  edit();
  ui.send(msg::ExitRequested{});
  ui.send(msg::ExitWithoutSaving{});
  // The state changes within the update itself, while the end comes later: the shutdown runs as a
  // job on its own thread, so the test has to wait for it.
  EXPECT_TRUE(state().exiting);
  EXPECT_FALSE(state().settings.has_unsaved_changes());
  EXPECT_TRUE(state().status.empty());
  ASSERT_TRUE(ui.wait_until([&] { return ui.exit_requested(); }));
  // The job sets stopped from its thread, so it is read under the mutex.
  std::lock_guard lock(ui.shared->mutex);
  EXPECT_TRUE(ui.shared->state.stopped);
}

TEST_F(ExitFlow, AShutdownThreadThatCannotStartStillEndsTheExit) {
  // From here a thread asked for by the interface fails to start, and the shutdown job is the one
  // this exit needs.
  ui.threads.refuse("Not enough memory resources are available (os error 8)");
  ui.send(msg::ExitRequested{});
  ui.send(msg::ExitWithoutSaving{});
  // Checked without waiting: with no job to wait for, the failed start itself has to lead to the
  // end, or the window would stay on the exiting card forever.
  EXPECT_TRUE(ui.exit_requested());
  {
    // The job never ran: the runtime is stopped only by the teardown.
    std::lock_guard lock(ui.shared->mutex);
    EXPECT_FALSE(ui.shared->state.stopped);
  }
}

TEST_F(ExitFlow, WhileExitingTicksAndSavesDoNothing) {
  ui.threads.refuse("refused (os error 8)");  // the shutdown never completes here
  edit();
  ui.send(msg::ExitRequested{});
  // Set by hand, with no shutdown job behind it, so the state stays at exiting for the messages
  // below.
  state().exiting = true;
  ui.send(msg::Save{});
  // The draft has a change, so the empty list means that the save was ignored and not that there
  // was nothing to write.
  EXPECT_TRUE(ui.persistence->saved.empty());
  // This is the program-wide flag, not the fixture's exit_requested(), which tells whether the
  // interface has ended.
  exit_requested().store(true);
  ui.send(msg::Tick{});
  // A tick while exiting must leave the flag as it was, so it still reads true. The exchange also
  // puts it back to false, because it outlives this fixture and would reach the tests that follow.
  EXPECT_TRUE(exit_requested().exchange(false));
}

TEST_F(ExitFlow, RelaunchAsAdministratorWithoutUnsavedChangesExitsAtOnce) {
  ui.send(msg::RelaunchAsAdmin{});
  EXPECT_EQ(ui.self.relaunch_arguments,
            std::vector<std::string>{"--quellmark-elevated-relaunch"});
  // No prompt the waiting elevated copy would depend on: the shutdown starts at once.
  EXPECT_TRUE(state().exiting);
  // Waits for the shutdown job, since the elevated copy can only take over when this one really
  // ends.
  ASSERT_TRUE(ui.wait_until([&] { return ui.exit_requested(); }));
}

TEST_F(ExitFlow, RelaunchWithUnsavedChangesIsRefusedUpFront) {
  edit();
  ui.send(msg::RelaunchAsAdmin{});
  // No arguments recorded means the system was never asked: the check for unsaved changes comes
  // before the elevation prompt.
  EXPECT_TRUE(ui.self.relaunch_arguments.empty());
  EXPECT_EQ(state().status, translate_or_key("unsaved.message"));
  EXPECT_FALSE(state().exiting);

  // Removes the refusal's text, so that the empty status at the end says something about the
  // declined relaunch.
  ui.state().status.clear();
  ui.send(msg::Discard{});
  ui.self.relaunch_succeeds = false;  // the prompt declined
  ui.send(msg::RelaunchAsAdmin{});
  // One entry in all: the refused attempt added none, and this one was made even though it did not
  // succeed.
  EXPECT_EQ(ui.self.relaunch_arguments.size(), 1u);
  EXPECT_FALSE(state().exiting);
  // Declining is the user's own choice, so it is not reported as a failure, and the program keeps
  // running.
  EXPECT_TRUE(state().status.empty());
}

TEST_F(ExitFlow, AProfileSwitchWaitsForOpenEditorsAndClearsEveryDraft) {
  // An open editor blocks the switch, as it blocks a save, because its contents belong to the
  // profile being edited.
  state().by_cpu_load_page.editor.emplace(default_settings());
  ui.send(msg::SelectProfile{PowerProfile::OnBattery});
  EXPECT_EQ(state().status, translate_or_key("unsaved.message"));
  EXPECT_EQ(state().profile, PowerProfile::PluggedIn);
  state().by_cpu_load_page.editor.reset();
  // Typed drafts do not hold the switch back as the editor did. They are dropped, so that a number
  // typed for one profile cannot end up in the other.
  state().by_activity_drafts.edit(by_activity_timing_field(false), "12", 300);
  state().cpu_limiter_page.percent_drafts.edit(cpu_limiter_percent_field("", 2), "50", 50);
  ui.send(msg::SelectProfile{PowerProfile::OnBattery});
  EXPECT_EQ(state().profile, PowerProfile::OnBattery);
  // The page state and the settings store each keep the edited profile, and the two have to move
  // together; if only one did, edits would go to a profile that is not the one shown.
  EXPECT_EQ(state().settings.edited_profile(), PowerProfile::OnBattery);
  EXPECT_TRUE(state().by_activity_drafts.empty());
  EXPECT_TRUE(state().cpu_limiter_page.percent_drafts.empty());
}

// How far down the page's own scroller stands; none without one.
std::optional<float> page_scrolled(testing::UiFixture& ui) {
  ui.draw();
  const auto page = testing::page_scroller(ui);
  if (!page) return std::nullopt;
  return page->state->offset().y;
}

// Save, Discard and a switch of the edited profile drop each page's drafts, typed texts and
// editors, and leave what it shows as the user left it: its open sections, its tab, where it is
// scrolled to.
TEST(ClearPageDrafts, EveryPageKeepsItsSectionsTabAndScrollWhileItsDraftsGo) {
  // One row of the table: how to bring a page into a used state, and two ways to look at it
  // afterwards. What view returns has to survive the clearing, and what drafted finds has to be
  // gone.
  struct Case {
    const char* name;
    Page page;
    std::vector<AppMessage> done;  // sections opened, a tab chosen, texts typed
    // What the page shows that no draft is: unchanged by the three.
    std::function<std::string(const AppState&)> view;
    // Whether a draft, a typed text or an editor of the page is left; none for a page whose
    // drafts this table does not make.
    std::function<bool(const AppState&)> drafted;
    // Short enough for the page to scroll, also under the unsaved-changes card when the steps
    // changed a setting.
    float window_height = 320;
  };
  // Turns an array of flags into text, so that {true, false, true} becomes "101". Arrays of
  // different lengths can then be compared in one way, and a failure prints which section differs.
  auto flags = [](auto const& array) {
    std::string out;
    for (bool b : array) out += b ? '1' : '0';
    return out;
  };
  using Trim = MemoryTrimMessage;
  using Suspension = AppSuspensionMessage;
  using Limiter = CpuLimiterMessage;
  using Timer = TimerResolutionMessage;
  using Adaptive = AdaptiveEngineMessage;
  using Allocation = CpuAllocationMessage;
  using Priority = ui::PriorityPageMessage;
  using Efficiency = BackgroundEfficiencyMessage;
  const std::string path = "C:\\Tools\\App.exe";
  // The view functions that use flags hold it by reference, so it has to be declared before this
  // table and outlive it.
  const std::vector<Case> cases = {
      {"Memory Trim", Page::MemoryTrim,
       {msg::MemoryTrim{{Trim::ToggleSection{0}}}, msg::MemoryTrim{{Trim::ToggleSection{2}}},
        msg::MemoryTrim{{Trim::SearchChanged{path}}},
        msg::MemoryTrim{{Trim::MemoryLoadThreshold{"70"}}}},
       [&](const AppState& s) { return flags(s.memory_trim_page.expanded); },
       [](const AppState& s) {
         // Joined with "or" for both uses: before the clearing one remaining text is enough to
         // show that the steps worked, while afterwards every one of them has to be gone.
         return !s.memory_trim_page.search_text.empty() || !s.memory_trim_page.drafts.empty();
       },
       460},
      {"App Suspension", Page::AppSuspension,
       {msg::AppSuspension{{Suspension::ToggleSection{1}}},
        msg::AppSuspension{{Suspension::SearchChanged{path}}},
        msg::AppSuspension{{Suspension::TimingChanged{0, "450"}}}},
       [&](const AppState& s) { return flags(s.app_suspension_page.expanded_groups); },
       [](const AppState& s) {
         return !s.app_suspension_page.search_text.empty() ||
                !s.app_suspension_page.drafts.empty();
       },
       460},
      // The search is not among what the CPU Limiter drops: it stays with the page's view.
      {"CPU Limiter", Page::CpuLimiter,
       {msg::CpuLimiter{{Limiter::ToggleDefaultsExpanded{}}},
        msg::CpuLimiter{{Limiter::SearchChanged{path}}},
        msg::CpuLimiter{{Limiter::PercentDraftChanged{std::nullopt, "40", 0}}}},
       [](const AppState& s) {
         // The search text is part of the view here: from a collapsed group and an empty search,
         // "0 " becomes "1 C:\Tools\App.exe", and all of that has to stay.
         return std::to_string(s.cpu_limiter_page.defaults_expanded) + " " +
                s.cpu_limiter_page.search_text;
       },
       [](const AppState& s) {
         return !s.cpu_limiter_page.percent_drafts.empty() || s.cpu_limiter_page.editor_open();
       },
       460},
      {"Timer Resolution", Page::TimerResolution,
       {msg::TimerResolution{{Timer::ExecutablePathChanged{path}}},
        msg::TimerResolution{{Timer::RuleValueChanged{"2", 0}}}},
       [](const AppState&) { return std::string(); },
       [](const AppState& s) {
         return !s.timer_resolution_page.executable_path_input.empty() ||
                !s.timer_resolution_page.drafts.empty();
       },
       460},
      {"By Activity", Page::ByActivity,
       {msg::ByActivity{{ByActivityMessage::IdleTimeoutChanged{"120"}}}},
       [](const AppState&) { return std::string(); },
       [](const AppState& s) { return !s.by_activity_drafts.empty(); },
       460},
      {"By Foreground", Page::ByForeground,
       {msg::ProcessPowerPlans{false, {ProcessPowerPlansMessage::SearchChanged{path}}}},
       [](const AppState&) { return std::string(); },
       [](const AppState& s) { return !s.by_foreground_page.search.empty(); }},
      {"By Running App", Page::ByRunningApp,
       {msg::ProcessPowerPlans{true, {ProcessPowerPlansMessage::SearchChanged{path}}}},
       [](const AppState&) { return std::string(); },
       [](const AppState& s) { return !s.by_running_app_page.search.empty(); }},
      {"Process Priority", Page::ProcessPriority,
       {msg::PriorityPage{PriorityFeature::process_priority,
                          {Priority::ToggleScopeSection{ui::WindowScope::VisibleWindow}}},
        msg::PriorityPage{PriorityFeature::process_priority, {Priority::SearchChanged{path}}}},
       [&](const AppState& s) {
         // The priority pages share one state with a row of flags for each feature. All rows are
         // strung together, so a clearing that closed a section of another feature would show as
         // well.
         std::string out;
         for (const auto& feature : s.priority_pages.expanded) out += flags(feature);
         return out;
       },
       [](const AppState& s) { return !s.priority_pages.search.empty(); }},
      {"Background Efficiency", Page::BackgroundEfficiency,
       {msg::BackgroundEfficiency{{Efficiency::ToggleSection{1}}},
        msg::BackgroundEfficiency{{Efficiency::SearchChanged{path}}}},
       [&](const AppState& s) { return flags(s.background_efficiency_page.expanded); },
       [](const AppState& s) { return !s.background_efficiency_page.search_text.empty(); }},
      {"CPU Sets", Page::CpuSetsSoft,
       {msg::CpuAllocation{false, {Allocation::ShowPresets{true}}},
        msg::CpuAllocation{false, {Allocation::ExecutablePathChanged{path}}}},
       [](const AppState& s) { return std::to_string(s.cpu_sets_page.show_presets); },
       [](const AppState& s) {
         // Three separate leftovers count here: the typed path, the core choices made for rules,
         // and an open preset dialog.
         return !s.cpu_sets_page.executable_path_input.empty() ||
                !s.cpu_sets_page.rule_core_choices.empty() || s.cpu_sets_page.preset_dialog_open;
       }},
      {"Adaptive Engine", Page::AdaptiveEngine,
       {msg::AdaptiveEngine{{Adaptive::SelectTab{3}}},
        msg::AdaptiveEngine{{Adaptive::CustomRulePathChanged{path}}},
        msg::AdaptiveEngine{{Adaptive::SelectTab{0}}},
        msg::AdaptiveEngine{{Adaptive::ToggleCpuSection{0}}},
        msg::AdaptiveEngine{{Adaptive::NumberEdited{adaptive_page::kReactionTime.field, "600"}}},
        msg::AdaptiveEngine{{Adaptive::SelectTab{2}}},
        msg::AdaptiveEngine{{Adaptive::TogglePrioritySection{1}}},
        msg::AdaptiveEngine{{Adaptive::SetSidePanelView{1}}}},
       [&](const AppState& s) {
         const AdaptiveEnginePageState& a = s.adaptive_engine_page;
         // Tab, both groups of section flags and the side panel's mode go into one text, separated
         // by spaces, so a change to any of them breaks the comparison. The steps visit several
         // tabs because each message is sent with its own tab selected.
         return std::to_string(a.selected_tab[0]) + " " + flags(a.cpu_sections_expanded[0]) +
                " " + flags(a.priority_sections_expanded[0]) + " " +
                std::to_string(a.side_panel_mode);
       },
       [](const AppState& s) {
         const AdaptiveEnginePageState& a = s.adaptive_engine_page;
         return !a.number_drafts.empty() || !a.custom_rule_path.empty() || a.editor_open();
       },
       460},
      {"Advanced Power Plan Tuning", Page::AdvancedPowerPlanTuning,
       {msg::AdvancedPowerPlanTuning{{AdvancedPowerPlanTuningMessage::ToggleSection{1}}}},
       [&](const AppState& s) { return flags(s.plan_tuning_page.expanded); }, nullptr},
      {"Quellmark Behaviour", Page::QuellmarkBehaviour,
       {msg::Settings{{SettingsMessage::SuppressionThresholdChanged{"7"}}}},
       [](const AppState&) { return std::string(); },
       [](const AppState& s) { return !s.settings_ui.drafts.empty(); },
       460},
  };
  struct Clearing {
    const char* name;
    AppMessage message;
  };
  // The fixture starts on PluggedIn, so selecting OnBattery is a real change of profile.
  const Clearing clearings[] = {{"Save", msg::Save{}},
                                {"Discard", msg::Discard{}},
                                {"a profile change", msg::SelectProfile{PowerProfile::OnBattery}}};
  // One page and one of the three; a failed step ends that pair only.
  auto check = [](const Case& c, const Clearing& clearing) {
    // Each pair gets its own fixture, so sections opened or settings saved by one cannot reach the
    // next.
    testing::UiFixture ui;
    testing::UiOptions options = testing::quiet_ui_options();
    // Enough rules for Timer Resolution to scroll without the card too.
    for (const char* game : {"Game", "Racer", "Flight", "Arena"}) {
      options.settings.timer_resolution.rules.push_back(
          {true, std::string("C:\\Games\\") + game + ".exe", 10000});
    }
    ui.start(options);
    // The height is set before the page is opened, so its first layout already has the size the
    // scrolling depends on.
    ui.harness().send({toolkit::WindowResized{{1120, c.window_height}}});
    ui.send(msg::NavigateTo{c.page});
    // Taken after the navigation and before the steps, as the value the steps must move away from.
    const std::string untouched = c.view(ui.state());
    for (const AppMessage& m : c.done) ui.send(m);
    const std::string shown = c.view(ui.state());
    if (!shown.empty()) {
      // If the steps left the view as it was, the comparison after the clearing would also pass
      // for a page that had been reset.
      ASSERT_NE(shown, untouched) << "the steps changed nothing shown";
    }
    if (c.drafted) {
      // The same guard for the drafts: without one to begin with, finding none afterwards would
      // prove nothing.
      ASSERT_TRUE(c.drafted(ui.state()));
    }
    const auto page = testing::region_of(ui, "page_content");
    ASSERT_TRUE(page);
    // The wheel acts on what lies under the pointer, so the pointer is first moved to the middle
    // of the page. Minus one line scrolls down, which makes the offset greater than 0.
    ui.harness().send({toolkit::CursorMoved{page->center()},
                       toolkit::WheelScrolled{toolkit::WheelScrolled::Unit::Lines, 0, -1}});
    const auto scrolled = page_scrolled(ui);
    ASSERT_TRUE(scrolled);
    // A page that fits its window stays at 0, and so would one thrown back to the top. This is why
    // the table chooses heights at which each page is too long.
    ASSERT_GT(*scrolled, 0);

    ui.send(clearing.message);
    // An empty status shows that the clearing was not refused. The texts typed in the steps
    // therefore have to be acceptable ones, such as 600 for the reaction time, which allows
    // 250..5000.
    ASSERT_TRUE(ui.state().status.empty()) << ui.state().status;
    EXPECT_EQ(c.view(ui.state()), shown);
    if (c.drafted) {
      EXPECT_FALSE(c.drafted(ui.state()));
    }
    // Draws again before reading. A save or a discard can take the unsaved-changes card away and
    // give the page more room, and the offset still has to be exactly the same.
    EXPECT_EQ(page_scrolled(ui), scrolled);
  };
  for (const Case& c : cases) {
    for (const Clearing& clearing : clearings) {
      SCOPED_TRACE(std::string(c.name) + " after " + clearing.name);
      check(c, clearing);
    }
  }
}

TEST_F(ExitFlow, DiscardPutsTheSavedLanguageBack) {
  ui.send(msg::Settings{{SettingsMessage::SetLanguage{Language::ZhTw}}});
  // The language changes as soon as it is chosen, before any save, so it is more than a value in
  // the draft.
  EXPECT_EQ(*current_locale(), "zh-TW");
  ui.send(msg::Discard{});
  // Discard must therefore also switch the active locale. Restoring the draft alone would leave
  // the interface in the language that was given up.
  EXPECT_EQ(*current_locale(), "en");
}

TEST_F(ExitFlow, AColourPickerThatCannotStartReportsInALaterUpdateAndNeverRan) {
  ui.threads.refuse("The paging file is too small (os error 1455)");
  // Calls the update directly and keeps the task it returns. ui.send() would run the task as well,
  // and its answer would already be in the state by the time of the checks.
  const toolkit::Task task = app_update(
      state(), msg::Settings{{SettingsMessage::PickAccentColor{}}});
  // The update that started it has not seen the answer.
  EXPECT_TRUE(state().settings_ui.color_picker_open);
  EXPECT_TRUE(state().status.empty());
  (void)task;
  // The kept task never delivers its answer, so the flag is put back by hand before the second
  // attempt.
  state().settings_ui.color_picker_open = false;
  ui.send(msg::Settings{{SettingsMessage::PickAccentColor{}}});
  // Through ui.send() the answer arrives: it resets the flag, so the picker can be opened again,
  // and brings the reason into the status.
  EXPECT_FALSE(state().settings_ui.color_picker_open);
  EXPECT_EQ(state().status, "The paging file is too small (os error 1455)");
  EXPECT_TRUE(ui.shell.color_calls.empty());
}

}  // namespace
}  // namespace quellmark
