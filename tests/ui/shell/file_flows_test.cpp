// The settings files and the action log export: the dialogs' guard, export of the draft, import
// with its failures and effects, and the CSV written where the user chose.

#include <gtest/gtest.h>

#include "settings/settings_compare.h"
#include "support/temp_dir.h"
#include "ui/strings/strings.h"
#include "ui/ui_fixture.h"

namespace quellmark {
namespace {

// Sends settings and action log messages through a booted UI and checks what reaches the status
// text, the recorded dialogs and the files. Settings go to an in-memory persistence map, while the
// CSV goes to a real temporary folder. Messages that carry a chosen path start after the dialog
// step; only the settings export test runs through the dialog, with its answer set beforehand.
class FileFlows : public ::testing::Test {
 protected:
  void SetUp() override {
    ui.start(testing::quiet_ui_options());
  }
  AppState& state() { return ui.state(); }
  testing::UiFixture ui;
};

TEST_F(FileFlows, TheSettingsDialogsWaitForOpenEditorsAndValidDrafts) {
  // "#12" is too short for a colour, so this draft stays invalid and export must stop with the
  // unsaved message.
  state().settings_ui.drafts.edit(accent_color_field(), "#12", 0x4CC2FF);
  ui.send(msg::Settings{{SettingsMessage::ExportSettings{}}});
  EXPECT_EQ(state().status, translate_or_key("unsaved.message"));
  // With the invalid draft gone, only the open editor is left to hold back the import.
  state().settings_ui.drafts.clear();
  state().cpu_limiter_page.editor_copy.emplace();
  ui.send(msg::Settings{{SettingsMessage::ImportSettings{}}});
  std::lock_guard lock(ui.shell.mutex);
  EXPECT_TRUE(ui.shell.dialogs.empty());
}

TEST_F(FileFlows, ExportWritesTheDraftWithItsUnsavedEditsAndTheProposedName) {
  ui.clock.advance(std::chrono::hours(24 * 20805));
  ui.local_time.offset = std::chrono::hours(8);
  state().settings.edit_draft([](Settings& s) { s.general.hide_to_tray = true; });
  ui.shell.dialog_answer = "C:\\Backups\\mine.toml";
  ui.send(msg::Settings{{SettingsMessage::ExportSettings{}}});
  // The file may appear after the send returns, so the test waits; the assertion also keeps at()
  // below from throwing on a missing key.
  ASSERT_TRUE(ui.wait_until([&] { return ui.persistence->files.count("C:\\Backups\\mine.toml"); }));
  EXPECT_TRUE(ui.persistence->files.at("C:\\Backups\\mine.toml").general.hide_to_tray);
  EXPECT_TRUE(ui.persistence->saved.empty());  // settings.toml keeps the saved state
  std::lock_guard lock(ui.shell.mutex);
  ASSERT_EQ(ui.shell.dialogs.size(), 1u);
  EXPECT_EQ(ui.shell.dialogs[0].kind, platform::FileDialogRequest::Kind::Save);
  EXPECT_EQ(ui.shell.dialogs[0].title, translate_or_key("settings.export_settings"));
  ASSERT_TRUE(ui.shell.dialogs[0].file_name);
  // The first 22 characters are the fixed name and version; what follows them is not checked here.
  EXPECT_EQ(ui.shell.dialogs[0].file_name->substr(0, 22), "quellmark_0.9.1-alpha_");
}

TEST_F(FileFlows, AFailedImportChangesNothingAndAGoodOneReplacesBothCopies) {
  ui.send(msg::Settings{{SettingsMessage::SettingsFileChosen{"C:\\missing.toml", false}}});
  EXPECT_EQ(state().status, "Failed to read C:\\missing.toml: missing");
  // Emptied so that the later check proves the good import reports no error of its own.
  state().status.clear();

  Settings imported = default_settings();
  imported.general.language = Language::ZhTw;
  imported.general.startup_with_windows = true;
  ui.persistence->files["C:\\Backups\\other.toml"] = clone_settings(imported);
  // Set beforehand so that its absence after the import shows a reset.
  state().settings_ui.latest_version = "1.0.0";
  ui.send(msg::Settings{{SettingsMessage::SettingsFileChosen{"C:\\Backups\\other.toml", false}}});
  EXPECT_TRUE(state().status.empty());
  EXPECT_EQ(state().settings.persisted().general.language, Language::ZhTw);
  EXPECT_FALSE(state().settings.has_unsaved_changes());
  EXPECT_EQ(*current_locale(), "zh-TW");
  // Exactly one call: the failed import registered nothing, and the good one passed on the
  // imported startup flag.
  EXPECT_EQ(ui.registration->calls, std::vector<bool>{true});
  EXPECT_FALSE(state().settings_ui.latest_version);
  // The import switched the locale, which outlives the fixture, so English is put back for later
  // tests.
  set_current_locale("en");
}

TEST_F(FileFlows, TheActionLogIsWrittenAsCsvOrItsFailureShown) {
  ActionLogEntry entry;
  entry.sequence = 7;
  entry.timestamp_ms = 1'797'624'000'123;  // 2026-12-18 20:00:00.123 UTC
  entry.feature = ActionLogFeature::process_priority;
  entry.process_id = 42;
  entry.process_name = "game.exe";
  entry.result = ActionResult::Apply;
  // The comma makes the writer quote this field.
  entry.reason = "Priority updated, at once";
  state().snapshot.action_log_entries =
      std::make_shared<const std::vector<ActionLogEntry>>(std::vector<ActionLogEntry>{entry});
  // Eight hours move 20:00 UTC to 04:00 on the next day, so the expected row shows both the date
  // change and the offset.
  ui.local_time.offset = std::chrono::hours(8);
  testing::TempDir dir;
  const std::string path = (dir / "log.csv").string();
  ui.send(msg::ActionLog{{ActionLogMessage::ExportPathChosen{path}}});
  EXPECT_EQ(testing::read_file(dir / "log.csv"),
            "sequence,timestamp,feature,process_id,process_name,action,result,reason\n"
            "7,2026-12-19 04:00:00.123 +08:00,Process Priority,42,game.exe,Apply,Applied,"
            "\"Priority updated, at once\"\n");

  // Beneath a file, no folder can be made.
  const std::string nowhere = (dir / "log.csv" / "again.csv").string();
  ui.send(msg::ActionLog{{ActionLogMessage::ExportPathChosen{nowhere}}});
  EXPECT_FALSE(state().status.empty());
  // The path can appear only if the translated text has a placeholder for it.
  if (translate_or_key("status.action_log_export_failed").find("%{path}") != std::string::npos) {
    EXPECT_NE(state().status.find(nowhere), std::string::npos) << state().status;
  }
}

}  // namespace
}  // namespace quellmark
