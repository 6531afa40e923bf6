// Saving, discarding and the exit: the checks that guard a save and their order, the prompt's
// states, the shutdown job (also when it cannot start), and the relaunch as administrator.

#include <gtest/gtest.h>

#include "ui/strings/strings.h"
#include "ui/app/update_parts.h"
#include "ui/pages/adaptive_engine/model.h"
#include "ui/ui_fixture.h"

namespace quellmark {
namespace {

ui::DraftField reaction_time() { return number_draft_field(adaptive_page::kReactionTime.field); }

class ExitFlow : public ::testing::Test {
 protected:
  void SetUp() override { start(); }
  void start(testing::UiOptions options = {}) {
    options.settings.general.check_for_updates = false;
    ui.start(options);
  }
  AppState& state() { return ui.state(); }
  void edit() {
    state().settings.edit_draft([](Settings& s) { s.general.hide_to_tray = !s.general.hide_to_tray; });
  }
  testing::UiFixture ui;
};

TEST_F(ExitFlow, SaveIsRefusedByTheFirstFailingCheckAndChangesNothing) {
  struct Case {
    const char* name;
    std::function<void(AppState&)> arrange;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"an editor is open, whatever else is wrong",
       [](AppState& s) {
         s.adaptive_engine_page.editor_settings = default_settings();
         s.adaptive_engine_page.number_drafts.edit(reaction_time(), "", 1000);
         s.cpu_limiter_page.percent_drafts.edit(cpu_limiter_percent_field("", 0), "0", 50);
       },
       translate_or_key("unsaved.message")},
      {"the adaptive engine's field comes before the CPU limiter's",
       [](AppState& s) {
         s.adaptive_engine_page.number_drafts.edit(reaction_time(), "", 1000);
         s.cpu_limiter_page.percent_drafts.edit(cpu_limiter_percent_field("", 0), "0", 50);
       },
       "Reaction time: 250..5000"},
      {"the CPU limiter's before By Activity's",
       [](AppState& s) {
         s.cpu_limiter_page.percent_drafts.edit(cpu_limiter_percent_field("", 0), "50", 50);
         s.cpu_limiter_page.percent_drafts.edit(cpu_limiter_percent_field("", 1), "101", 50);
         s.by_activity_drafts.edit(by_activity_timing_field(false), "0", 300);
       },
       translate_or_key("cpu_limiter.invalid_limit")},
      {"rule drafts before By Activity's",
       [](AppState& s) {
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
         s.timer_resolution_page.drafts.edit(timer_resolution_value_field(0, {}), "0", 10000);
       },
       translate_or_key("unsaved.message")},
      {"the custom colour text",
       [](AppState& s) { s.settings_ui.drafts.edit(accent_color_field(), "#12", 0x4CC2FF); },
       translate_or_key("unsaved.message")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::UiFixture fresh;
    fresh.start(testing::quiet_ui_options());
    AppState& s = fresh.state();
    s.settings.edit_draft([](Settings& d) { d.general.hide_to_tray = true; });
    c.arrange(s);
    fresh.send(msg::Save{});
    EXPECT_EQ(s.status, c.text);
    EXPECT_TRUE(fresh.persistence->saved.empty());
    EXPECT_TRUE(s.settings.has_unsaved_changes());
  }
}

TEST_F(ExitFlow, ASaveWritesRegistersPublishesAndClearsTheDrafts) {
  edit();
  state().settings_ui.latest_version = "1.0.0";
  state().settings.edit_draft([](Settings& s) { s.general.startup_with_windows = true; });
  ui.send(msg::Save{});
  EXPECT_TRUE(state().status.empty());
  ASSERT_EQ(ui.persistence->saved.size(), 1u);
  EXPECT_EQ(ui.registration->calls, std::vector<bool>{true});
  EXPECT_FALSE(state().settings.has_unsaved_changes());
  EXPECT_FALSE(state().settings_ui.latest_version);
  std::lock_guard lock(ui.shared->mutex);
  EXPECT_TRUE(ui.shared->state.settings->general.hide_to_tray);
}

TEST_F(ExitFlow, AFailedRegistrationDoesNotUndoTheSave) {
  ui.registration->failure = "Failed to write startup registry value: Access is denied.";
  edit();
  ui.send(msg::Save{});
  EXPECT_EQ(ui.persistence->saved.size(), 1u);
  EXPECT_EQ(state().status, "Failed to write startup registry value: Access is denied.");
}

TEST_F(ExitFlow, TheExitPromptsStates) {
  state().status = "Earlier failure.";
  ui.send(msg::ExitRequested{});
  EXPECT_TRUE(state().exit_pending);
  EXPECT_TRUE(state().status.empty());
  // A second request keeps a status set in between.
  state().status = "Save failed.";
  ui.send(msg::ExitRequested{});
  EXPECT_EQ(state().status, "Save failed.");
  ui.send(msg::CancelExit{});
  EXPECT_FALSE(state().exit_pending);
  EXPECT_TRUE(state().status.empty());

  ui.send(msg::ExitRequested{});
  edit();
  ui.send(msg::Discard{});
  EXPECT_FALSE(state().exit_pending);
  EXPECT_FALSE(state().settings.has_unsaved_changes());
}

TEST_F(ExitFlow, AFailedSaveAndExitKeepsAsking) {
  ui.persistence->save_failure = "Failed to save C:\\Q\\settings.toml: disk full";
  edit();
  ui.send(msg::ExitRequested{});
  ui.send(msg::Save{});
  EXPECT_TRUE(state().exit_pending);
  EXPECT_FALSE(state().exiting);
  EXPECT_EQ(state().status, "Failed to save C:\\Q\\settings.toml: disk full");
}

TEST_F(ExitFlow, TuningThatCannotBeAppliedStopsAPendingExit) {
  ui.pages().tuning_applies = false;
  state().plan_tuning_page.has_pending_edits = true;
  edit();
  ui.send(msg::ExitRequested{});
  ui.send(msg::Save{});
  EXPECT_EQ(ui.persistence->saved.size(), 1u);  // the settings are saved
  EXPECT_EQ(state().status, "The tuning could not be applied.");
  EXPECT_TRUE(state().exit_pending);
  EXPECT_FALSE(state().exiting);
}

TEST_F(ExitFlow, ExitWithoutSavingDiscardsShutsDownAndEnds) {
  edit();
  ui.send(msg::ExitRequested{});
  ui.send(msg::ExitWithoutSaving{});
  EXPECT_TRUE(state().exiting);
  EXPECT_FALSE(state().settings.has_unsaved_changes());
  EXPECT_TRUE(state().status.empty());
  ASSERT_TRUE(ui.wait_until([&] { return ui.exit_requested(); }));
  std::lock_guard lock(ui.shared->mutex);
  EXPECT_TRUE(ui.shared->state.stopped);
}

TEST_F(ExitFlow, AShutdownThreadThatCannotStartStillEndsTheExit) {
  ui.threads.refuse("Not enough memory resources are available (os error 8)");
  ui.send(msg::ExitRequested{});
  ui.send(msg::ExitWithoutSaving{});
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
  state().exiting = true;
  ui.send(msg::Save{});
  EXPECT_TRUE(ui.persistence->saved.empty());
  exit_requested().store(true);
  ui.send(msg::Tick{});
  EXPECT_TRUE(exit_requested().exchange(false));
}

TEST_F(ExitFlow, RelaunchAsAdministratorWithoutUnsavedChangesExitsAtOnce) {
  ui.send(msg::RelaunchAsAdmin{});
  EXPECT_EQ(ui.self.relaunch_arguments,
            std::vector<std::string>{"--quellmark-elevated-relaunch"});
  // No prompt the waiting elevated copy would depend on: the shutdown starts at once.
  EXPECT_TRUE(state().exiting);
  ASSERT_TRUE(ui.wait_until([&] { return ui.exit_requested(); }));
}

TEST_F(ExitFlow, RelaunchWithUnsavedChangesIsRefusedUpFront) {
  edit();
  ui.send(msg::RelaunchAsAdmin{});
  EXPECT_TRUE(ui.self.relaunch_arguments.empty());
  EXPECT_EQ(state().status, translate_or_key("unsaved.message"));
  EXPECT_FALSE(state().exiting);

  ui.state().status.clear();
  ui.send(msg::Discard{});
  ui.self.relaunch_succeeds = false;  // the prompt declined
  ui.send(msg::RelaunchAsAdmin{});
  EXPECT_EQ(ui.self.relaunch_arguments.size(), 1u);
  EXPECT_FALSE(state().exiting);
  EXPECT_TRUE(state().status.empty());
}

TEST_F(ExitFlow, AProfileSwitchWaitsForOpenEditorsAndClearsEveryDraft) {
  state().by_cpu_load_page.editor.emplace(default_settings());
  ui.send(msg::SelectProfile{PowerProfile::OnBattery});
  EXPECT_EQ(state().status, translate_or_key("unsaved.message"));
  EXPECT_EQ(state().profile, PowerProfile::PluggedIn);
  state().by_cpu_load_page.editor.reset();
  state().by_activity_drafts.edit(by_activity_timing_field(false), "12", 300);
  state().cpu_limiter_page.percent_drafts.edit(cpu_limiter_percent_field("", 2), "50", 50);
  ui.send(msg::SelectProfile{PowerProfile::OnBattery});
  EXPECT_EQ(state().profile, PowerProfile::OnBattery);
  EXPECT_EQ(state().settings.edited_profile(), PowerProfile::OnBattery);
  EXPECT_TRUE(state().by_activity_drafts.empty());
  EXPECT_TRUE(state().cpu_limiter_page.percent_drafts.empty());
}

TEST_F(ExitFlow, DiscardPutsTheSavedLanguageBack) {
  ui.send(msg::Settings{{SettingsMessage::SetLanguage{Language::ZhTw}}});
  EXPECT_EQ(*current_locale(), "zh-TW");
  ui.send(msg::Discard{});
  EXPECT_EQ(*current_locale(), "en");
}

TEST_F(ExitFlow, AColourPickerThatCannotStartReportsInALaterUpdateAndNeverRan) {
  ui.threads.refuse("The paging file is too small (os error 1455)");
  const toolkit::Task task = app_update(
      state(), msg::Settings{{SettingsMessage::PickAccentColor{}}});
  // The update that started it has not seen the answer.
  EXPECT_TRUE(state().settings_ui.color_picker_open);
  EXPECT_TRUE(state().status.empty());
  (void)task;
  state().settings_ui.color_picker_open = false;
  ui.send(msg::Settings{{SettingsMessage::PickAccentColor{}}});
  EXPECT_FALSE(state().settings_ui.color_picker_open);
  EXPECT_EQ(state().status, "The paging file is too small (os error 1455)");
  EXPECT_TRUE(ui.shell.color_calls.empty());
}

}  // namespace
}  // namespace quellmark
