/*
 * Checks what the file dialogs are set up with: kind, title and filter keys, extensions and
 * proposed file name. The export names contain a date that local_date_text derives from an instant
 * and a UTC offset, so that function is checked first and its result passed on. A last test covers
 * which chosen paths count as an executable.
 */
#include "backend/file_dialog.h"

#include <gtest/gtest.h>

namespace quellmark {
namespace {

// Day 0 is the clock's epoch, so a test can name an instant by day and hour without a time zone.
WallTime utc(int days_since_epoch, int hour) {
  return WallTime{} + std::chrono::days(days_since_epoch) + std::chrono::hours(hour);
}

TEST(FileDialogs, ProposedNamesCarryTheLocalDate) {
  // 2026-12-18 20:00 UTC is already 2026-12-19 in Taipei (+08:00).
  const WallTime at = utc(20805, 20);
  // With offset zero the day is still the 18th, which shows that the 8 hours alone move it: 20:00
  // + 8 h is 04:00 on the 19th.
  ASSERT_EQ(local_date_text(at, std::chrono::seconds(0)), "2026-12-18");
  const std::string local = local_date_text(at, std::chrono::hours(8));
  EXPECT_EQ(local, "2026-12-19");
  EXPECT_EQ(settings_export_dialog(local).file_name, "quellmark_0.9.1-alpha_2026-12-19.toml");
  EXPECT_EQ(action_log_export_dialog(local).file_name,
            "quellmark_action_log_0.9.1-alpha_2026-12-19.csv");
  // West of Greenwich the local date can lag.
  EXPECT_EQ(local_date_text(utc(20805, 3), -std::chrono::hours(5)), "2026-12-17");
}

TEST(FileDialogs, TheFourDialogs) {
  const FileDialogSpec exported = settings_export_dialog("2026-01-02");
  EXPECT_EQ(exported.kind, platform::FileDialogRequest::Kind::Save);
  EXPECT_EQ(exported.title_key, "settings.export_settings");
  EXPECT_EQ(exported.filter_key, "settings.settings_files");
  EXPECT_EQ(exported.extensions, std::vector<std::string>{"toml"});
  EXPECT_TRUE(exported.starts_in_settings_directory);

  const FileDialogSpec imported = settings_import_dialog();
  EXPECT_EQ(imported.kind, platform::FileDialogRequest::Kind::Open);
  EXPECT_EQ(imported.file_name, "settings.toml");

  const FileDialogSpec executable = executable_dialog();
  EXPECT_EQ(executable.title_key, "common.select_executable");
  EXPECT_EQ(executable.filter_key, "common.executable_files");
  EXPECT_EQ(executable.extensions, std::vector<std::string>{"exe"});
  EXPECT_FALSE(executable.starts_in_settings_directory);
  // The file name is optional, and this dialog proposes none.
  EXPECT_FALSE(executable.file_name);

  const FileDialogSpec log = action_log_export_dialog("2026-01-02");
  EXPECT_EQ(log.title_key, "action_log.export_csv");
  EXPECT_EQ(log.filter_key, "action_log.csv_files");
  EXPECT_EQ(log.extensions, std::vector<std::string>{"csv"});
}

TEST(FileDialogs, OnlyAnExeExtensionPicksAnExecutable) {
  struct Case {
    const char* path;
    bool picked;
  };
  // Case is ignored and only the last extension counts. A bare ".exe" has no name before the dot
  // and is refused, and a dot in a folder name is not an extension.
  const Case cases[] = {
      {"C:\\Tools\\tool.EXE", true},  {"C:\\Tools\\tool.exe", true},
      {"C:\\Tools\\tool.exe.txt", false}, {"C:\\Tools\\exe", false},
      {"C:\\Tools\\.exe", false},     {"C:\\Tools.exe\\tool", false},
  };
  for (const Case& c : cases) EXPECT_EQ(has_exe_extension(c.path), c.picked) << c.path;
}

}  // namespace
}  // namespace quellmark
