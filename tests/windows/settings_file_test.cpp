// The settings file on a real Windows folder: atomic replacement, a save that fails while
// another program holds the file, and the folder beside the running executable.

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/paths.h"
#include "platform/windows/handle.h"
#include "platform/windows/self_process.h"
#include "settings/settings_compare.h"
#include "settings/settings_file.h"
#include "settings/settings_writer.h"
#include "support/temp_dir.h"

namespace quellmark {
namespace {

namespace fs = std::filesystem;
using platform::windows::UniqueHandle;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

// Gives bare file names as UTF-8, in whatever order the directory iterator yields them. That order
// is unspecified, so a test expecting more than one name would have to sort first. A folder that
// does not exist makes the iterator throw.
std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> out;
  for (const auto& entry : fs::directory_iterator(dir)) {
    out.push_back(path_to_utf8(entry.path().filename()));
  }
  return out;
}

// Changes one plain flag and adds one list entry, so a round trip covers both kinds of value. Each
// call builds an equal value, which lets the tests call it again for the expected side.
Settings edited_settings() {
  Settings settings = default_settings();
  settings.general.start_minimized = true;
  ProcessExclusionRule rule;
  rule.enabled = true;
  // The three escaped bytes are one non-ASCII character in UTF-8.
  rule.executable_path = "C:\\Program Files\\\xE5\xBF\xAB\\app.exe";
  settings.io_priority.exclusions.push_back(rule);
  return settings;
}

// Opens `path` the way a program that refuses sharing would.
UniqueHandle hold_exclusively(const fs::path& path) {
  // Share mode 0 refuses every other open of the file until this handle closes. OPEN_EXISTING
  // means the file must be written before this is called.
  return UniqueHandle(CreateFileW(path.wstring().c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
}

TEST(WindowsSettingsFile, SaveReplacesTheWholeFileAtomically) {
  TempDir dir;
  const std::string folder = path_to_utf8(dir.path());
  const fs::path target = dir / "settings.toml";
  // The old content is 200,001 bytes, so a save that only wrote over its beginning would leave a
  // tail of '#' and fail the comparison below.
  write_file(target, std::string(200000, '#') + "\n");
  ASSERT_TRUE(save_settings_file(folder, edited_settings()));
  // The expected text comes from the settings writer itself, so this checks the bytes that reach
  // the disk, not the TOML format.
  EXPECT_EQ(read_file(target), *settings_toml_text(edited_settings()));
  // A single name also shows that no temporary file stays beside the target.
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"settings.toml"});

  Result<Settings> loaded = load_settings_file(folder);
  ASSERT_TRUE(loaded) << loaded.error().message;
  EXPECT_TRUE(settings_eq(*loaded, edited_settings()));
}

TEST(WindowsSettingsFile, SaveWhileTheFileIsHeldKeepsTheOldContentAndNoTemporary) {
  TempDir dir;
  const std::string folder = path_to_utf8(dir.path());
  const fs::path target = dir / "settings.toml";
  const std::string previous = *settings_toml_text(default_settings());
  write_file(target, previous);
  {
    // The inner scope ends the hold before the file is read back below; with sharing refused, that
    // read would fail too.
    UniqueHandle held = hold_exclusively(target);
    ASSERT_TRUE(held) << GetLastError();
    Result<void> saved = save_settings_file(folder, edited_settings());
    ASSERT_FALSE(saved);
    const std::string prefix = "Failed to save " + settings_file_path(folder) + ": ";
    // Searching backwards from position 0 can match only at the start, so 0 means the message
    // begins with the prefix. The system's own wording after it is not compared.
    EXPECT_EQ(saved.error().message.rfind(prefix, 0), 0u) << saved.error().message;
    EXPECT_NE(saved.error().message.find("(os error "), std::string::npos);
  }
  EXPECT_EQ(read_file(target), previous);
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"settings.toml"});
}

TEST(WindowsSettingsFile, RefusedSaveKeepsTheFile) {
  TempDir dir;
  const std::string folder = path_to_utf8(dir.path());
  const fs::path target = dir / "settings.toml";
  write_file(target, "# mine\n");
  Settings settings = default_settings();
  AdaptiveEnginePreset preset;
  preset.name = "Zero";
  // 0 lies just under the lowest share the expected message allows, 1.
  preset.adaptive_engine_process.dynamic_resource_zone_settings.foreground_share_percent = 0;
  settings.adaptive_engine_presets.push_back(preset);
  Result<void> saved = save_settings_file(folder, settings);
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().message,
            "Failed to save " + settings_file_path(folder) +
                ": Preset 'Zero': Dynamic Resource Zones foreground share must be between 1 and "
                "99 percent.");
  // The comment line is not what the writer produces for these settings, so a rewrite would show
  // here.
  EXPECT_EQ(read_file(target), "# mine\n");
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"settings.toml"});
}

TEST(WindowsSettingsFile, MissingFolderIsCreatedOnSaveAndExport) {
  TempDir dir;
  // Two folder levels are missing, so the save has to create the parent as well.
  const std::string folder = path_to_utf8(dir.path() / "Quellmark" / "Daten");
  // Loading comes before saving: with no file it must give the defaults without an error, and must
  // not create the folder.
  Result<Settings> absent = load_settings_file(folder);
  ASSERT_TRUE(absent) << absent.error().message;
  EXPECT_TRUE(settings_eq(*absent, default_settings()));
  EXPECT_FALSE(fs::exists(path_from_utf8(folder)));

  ASSERT_TRUE(save_settings_file(folder, edited_settings()));
  EXPECT_EQ(names_in(path_from_utf8(folder)), std::vector<std::string>{"settings.toml"});
}

TEST(WindowsSettingsFile, ExportAndImportOfAFileTheUserPicks) {
  TempDir dir;
  const std::string picked =
      path_to_utf8(dir.path() / "Backups \xC3\xA4" / "zu Hause" / "quellmark-settings.toml");
  ASSERT_TRUE(export_settings_file(picked, edited_settings()));
  EXPECT_EQ(names_in(path_from_utf8(picked).parent_path()),
            std::vector<std::string>{"quellmark-settings.toml"});

  Result<Settings> imported = import_settings_file(picked);
  ASSERT_TRUE(imported) << imported.error().message;
  EXPECT_TRUE(settings_eq(*imported, edited_settings()));

  // Exporting over a file the user picked replaces it.
  ASSERT_TRUE(export_settings_file(picked, default_settings()));
  EXPECT_EQ(read_file(path_from_utf8(picked)), *settings_toml_text(default_settings()));

  const std::string missing = path_to_utf8(dir / "absent.toml");
  // Unlike loading from the settings folder, importing a missing file is an error.
  Result<Settings> not_there = import_settings_file(missing);
  ASSERT_FALSE(not_there);
  EXPECT_EQ(not_there.error().message.rfind("Failed to read " + missing + ": ", 0), 0u)
      << not_there.error().message;
  // Error 2 is Windows' "file not found". The folder itself exists here; a missing folder would
  // give 3 instead.
  EXPECT_NE(not_there.error().message.find("(os error 2)"), std::string::npos)
      << not_there.error().message;
}

TEST(WindowsSettingsFile, NonUtf8FileGivesTheReadTemplate) {
  TempDir dir;
  const std::string folder = path_to_utf8(dir.path());
  // The bytes FF and FE never occur in valid UTF-8.
  write_file(dir / "settings.toml", "[general]\nlanguage = \"\xFF\xFE\"\n");
  Result<Settings> loaded = load_settings_file(folder);
  ASSERT_FALSE(loaded);
  EXPECT_EQ(loaded.error().message, "Failed to read " + settings_file_path(folder) +
                                        ": stream did not contain valid UTF-8");
  // A failed load must leave the unreadable file as it was, byte for byte.
  EXPECT_EQ(read_file(dir / "settings.toml"), "[general]\nlanguage = \"\xFF\xFE\"\n");
}

TEST(WindowsSettingsFile, SettingsDirectoryIsTheExecutablesFolder) {
  wchar_t buffer[MAX_PATH];
  // A null module means the running executable. The returned length leaves out the terminating
  // null, so the path is built from exactly that many characters.
  const DWORD length = GetModuleFileNameW(nullptr, buffer, MAX_PATH);
  ASSERT_GT(length, 0u);
  const fs::path expected = fs::path(std::wstring(buffer, length)).parent_path();
  platform::windows::WindowsSelfProcess self;
  EXPECT_EQ(path_from_utf8(settings_directory(self)), expected);
}

}  // namespace
}  // namespace quellmark
