/*
 * Runs the settings file functions on real temporary folders and checks what lands on disk, what
 * comes back and how errors read. Loading by folder and importing by path differ in one point: a
 * missing file loads as the defaults but is an error on import. Saving and exporting must refuse a
 * bad configuration before anything on disk changes. Errors share the form of a failed action, the
 * full path and a reason, so the tests build the expected text from the same path they pass in.
 * Listing the folder afterwards catches temporary files left behind.
 */
#include "settings/settings_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "core/paths.h"
#include "settings/battery_profile.h"
#include "settings/reader_values.h"
#include "settings/settings_compare.h"
#include "settings/settings_writer.h"
#include "settings/toml/reader.h"
#include "settings/validation.h"
#include "support/temp_dir.h"

namespace quellmark {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

// Returns folders and stray temporaries as well as the expected file, so comparing with an exact
// list also catches extras. The iteration order is unspecified; callers here expect at most one
// entry and so need no sorting.
std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> out;
  for (const auto& entry : fs::directory_iterator(dir)) {
    out.push_back(path_to_utf8(entry.path().filename()));
  }
  return out;
}

// A configuration unlike the defaults, with a battery profile and non-ASCII text.
Settings edited_settings() {
  // The values set below differ from the defaults, so a loader that dropped a field and fell back
  // to its default would break the round trip.
  Settings settings = default_settings();
  settings.general.startup_with_windows = true;
  settings.general.check_interval_ms = 2500;
  settings.process_priority.enabled = true;
  ProcessExclusionRule rule;
  rule.enabled = true;
  // Backslashes, quotes and a non-ASCII letter in one path make the round trip test how the writer
  // quotes strings and how the reader undoes it.
  rule.executable_path = "C:\\Programme\\Spiele \"Ärger\"\\game.exe";
  rule.process_background_priority = PriorityClass::Idle;
  settings.process_priority.exclusions.push_back(rule);
  Settings& battery = ensure_battery_profile(settings);
  // Process priority is on in the main profile and off here, so a reader or writer that mixed up
  // the two profiles would not give equal settings.
  battery.process_priority.enabled = false;
  return settings;
}

// A preset whose zone share the validation refuses.
Settings settings_with_zero_share_preset() {
  // Everything else stays at its default, so the share of 0 is the only ground for refusal. The
  // preset's name reappears in the expected error.
  Settings settings = default_settings();
  AdaptiveEnginePreset preset;
  preset.name = "Quiet";
  preset.adaptive_engine_process.dynamic_resource_zone_settings.foreground_share_percent = 0;
  settings.adaptive_engine_presets.push_back(preset);
  return settings;
}

// The folder of the executable wins while it is usable, even if a working directory is known. When
// both lookups fail the result is ".", so the caller gets a path in every case and no error.
TEST(SettingsDirectory, FallsBackFromExecutableToWorkingDirectoryToDot) {
  const platform::OsError no_cwd{platform::OsErrorKind::Failed, 5, "denied"};
  struct Case {
    Result<std::string> executable;
    platform::OsResult<std::string> working;
    std::string expected;
  };
  const Case cases[] = {
      {std::string("C:\\Tools\\Quellmark"), std::string("C:\\Users\\me"), "C:\\Tools\\Quellmark"},
      {fail("no path"), std::string("C:\\Users\\me"), "C:\\Users\\me"},
      {std::string(""), std::string("C:\\Users\\me"), "C:\\Users\\me"},
      {fail("no path"), Err<platform::OsError>{no_cwd}, "."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(choose_settings_directory(c.executable, c.working), c.expected);
  }
}

// Loading must have no side effects: the listing stays empty, so the defaults are handed back
// without being written out.
TEST(SettingsFile, MissingFileLoadsDefaultsAndCreatesNothing) {
  TempDir dir;
  Result<Settings> loaded = load_settings_file(path_to_utf8(dir.path()));
  ASSERT_TRUE(loaded) << loaded.error().message;
  EXPECT_TRUE(settings_eq(*loaded, default_settings()));
  EXPECT_TRUE(names_in(dir.path()).empty());

  // A missing folder is the same as a missing file.
  Result<Settings> in_missing_folder = load_settings_file(path_to_utf8(dir / "absent"));
  ASSERT_TRUE(in_missing_folder) << in_missing_folder.error().message;
  EXPECT_TRUE(settings_eq(*in_missing_folder, default_settings()));
  // Looking for a file in an absent folder must not create that folder either.
  EXPECT_FALSE(fs::exists(dir / "absent"));
}

TEST(SettingsFile, SaveThenLoadGivesEqualSettingsAndLeavesNoTemporary) {
  TempDir dir;
  // The escaped bytes are the UTF-8 form of a u with diaeresis. On Windows a narrow string given
  // straight to std::filesystem is read in the active code page, so the path has to pass through
  // the UTF-8 helpers.
  const std::string folder = path_to_utf8(dir / "Einstellungen \xC3\xBC");
  const Settings settings = edited_settings();
  // The folder does not exist yet: saving creates it.
  ASSERT_TRUE(save_settings_file(folder, settings));
  EXPECT_EQ(names_in(path_from_utf8(folder)), std::vector<std::string>{"settings.toml"});
  EXPECT_EQ(read_file(path_from_utf8(settings_file_path(folder))), *settings_toml_text(settings));

  Result<Settings> loaded = load_settings_file(folder);
  ASSERT_TRUE(loaded) << loaded.error().message;
  EXPECT_TRUE(settings_eq(*loaded, settings));

  // A second save replaces the whole file.
  ASSERT_TRUE(save_settings_file(folder, default_settings()));
  // Any tail of the first, edited text would break this equality.
  EXPECT_EQ(read_file(path_from_utf8(settings_file_path(folder))),
            *settings_toml_text(default_settings()));
  EXPECT_EQ(names_in(path_from_utf8(folder)).size(), 1u);
}

TEST(SettingsFile, UnreadableFilesGiveTheReadOrParseTemplateAndStayUnchanged) {
  TempDir dir;
  const std::string folder = path_to_utf8(dir.path());
  const std::string path = settings_file_path(folder);
  struct Case {
    std::string content;
    // An entry ending in a space leaves the rest of the message open; any other entry is the
    // complete message.
    std::string expected_prefix;
  };
  // The byte E9 opens a multi-byte UTF-8 sequence, but a quote follows, so the first file fails
  // while being read, before parsing. The second has an unclosed table header. The third is
  // well-formed TOML with a number where a boolean belongs, and it is reported as a parse failure
  // too.
  const Case cases[] = {
      {"[general]\nlanguage = \"caf\xE9\"\n",
       "Failed to read " + path + ": stream did not contain valid UTF-8"},
      {"[general\nenabled = true\n", "Failed to parse " + path + ": "},
      {"[general]\nenabled = 3\n", "Failed to parse " + path + ": "},
  };
  for (const Case& c : cases) {
    write_file(path_from_utf8(path), c.content);
    Result<Settings> loaded = load_settings_file(folder);
    ASSERT_FALSE(loaded) << c.content;
    // With a start position of 0, rfind can match only at the very beginning, which makes this a
    // starts-with test.
    EXPECT_EQ(loaded.error().message.rfind(c.expected_prefix, 0), 0u) << loaded.error().message;
    if (c.expected_prefix.back() == ' ') {
      EXPECT_GT(loaded.error().message.size(), c.expected_prefix.size());
    } else {
      EXPECT_EQ(loaded.error().message, c.expected_prefix);
    }
    EXPECT_EQ(read_file(path_from_utf8(path)), c.content);
    EXPECT_EQ(names_in(dir.path()).size(), 1u);
  }
}

// A file larger than any settings document is refused by its size, before a byte of it is read,
// at start and on import alike, and left as it is. One at the bound is read and parsed.
TEST(SettingsFile, AFileLargerThanADocumentIsRefusedUnreadAndUnchanged) {
  TempDir dir;
  const std::string folder = path_to_utf8(dir.path());
  const std::string path = settings_file_path(folder);
  // Sparse: the size is what the refusal looks at.
  write_file(path_from_utf8(path), "");
  // One byte over the bound is the smallest size that must be refused.
  fs::resize_file(path_from_utf8(path), tomldoc::kMaxDocumentBytes + 1);
  // Taken after the resize, which changes the time itself.
  const auto written = fs::last_write_time(path_from_utf8(path));
  const std::string refusal = "Failed to read " + path + ": the file is " +
                              std::to_string(tomldoc::kMaxDocumentBytes + 1) +
                              " bytes, more than the " +
                              std::to_string(tomldoc::kMaxDocumentBytes) + " bytes allowed";
  // Loading derives the path from the folder and importing takes it as given, yet both must give
  // the same text. Both calls finish before the first pass of the loop.
  for (const Result<Settings>& read : {load_settings_file(folder), import_settings_file(path)}) {
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().message, refusal);
  }
  EXPECT_EQ(fs::file_size(path_from_utf8(path)), tomldoc::kMaxDocumentBytes + 1);
  EXPECT_EQ(fs::last_write_time(path_from_utf8(path)), written);
  EXPECT_EQ(names_in(dir.path()).size(), 1u);

  // At the bound the file is read: its zero bytes are what the parser refuses.
  fs::resize_file(path_from_utf8(path), tomldoc::kMaxDocumentBytes);
  // The size check lets the exact bound through, and zero bytes are valid UTF-8, so the failure
  // moves from the read template to the parse template.
  Result<Settings> at_bound = load_settings_file(folder);
  ASSERT_FALSE(at_bound);
  EXPECT_EQ(at_bound.error().message.rfind("Failed to parse " + path + ": ", 0), 0u)
      << at_bound.error().message.substr(0, 200);
}

// Only loading by folder may treat absence as a first start. An import names one particular file,
// so handing back the defaults would hide that it was not there.
TEST(SettingsFile, ImportOfAMissingFileIsAReadFailureNotTheDefaults) {
  TempDir dir;
  const std::string path = path_to_utf8(dir / "nowhere.toml");
  Result<Settings> imported = import_settings_file(path);
  ASSERT_FALSE(imported);
  const std::string prefix = "Failed to read " + path + ": ";
  EXPECT_EQ(imported.error().message.rfind(prefix, 0), 0u) << imported.error().message;
  // Requires the system's error number to be part of the text but leaves open which number it is.
  EXPECT_NE(imported.error().message.find("(os error "), std::string::npos);
}

TEST(SettingsFile, ExportCreatesTheFolderAndImportReadsItBack) {
  TempDir dir;
  // Two folder levels are absent, so the export has to create the parents as well.
  const std::string path = path_to_utf8(dir.path() / "backup" / "2026" / "mine.toml");
  const Settings settings = edited_settings();
  ASSERT_TRUE(export_settings_file(path, settings));
  EXPECT_EQ(names_in(dir.path() / "backup" / "2026"), std::vector<std::string>{"mine.toml"});

  Result<Settings> imported = import_settings_file(path);
  ASSERT_TRUE(imported) << imported.error().message;
  EXPECT_TRUE(settings_eq(*imported, settings));
}

TEST(SettingsFile, RefusedConfigurationsTouchNoFile) {
  TempDir dir;
  const std::string folder = path_to_utf8(dir.path());
  const std::string path = settings_file_path(folder);
  // This text is only a marker: any write, complete or partial, would replace it.
  write_file(path_from_utf8(path), "previous\n");

  Settings too_large = default_settings();
  // TOML integers are signed 64-bit values with a maximum of 2^63 - 1, while this field can hold
  // 2^64 - 1. Writing it would produce a file that the reader could not take back.
  too_large.general.check_interval_ms = std::numeric_limits<std::uint64_t>::max();

  // One preset more than the reader takes, in each list the presets fill.
  Settings cpu_presets = default_settings();
  cpu_presets.cpu_allocation_presets.assign(kMaxPresetRecords + 1, {"p", 1});
  Settings adaptive_presets = default_settings();
  adaptive_presets.adaptive_engine_presets.resize(kMaxPresetRecords + 1);
  Settings tuning_presets = default_settings();
  tuning_presets.advanced_power_plan_tuning_presets.resize(kMaxPresetRecords + 1);

  struct Case {
    Settings settings;
    std::string error;
  };
  // The named settings are moved into the table and must not be used after it.
  const Case cases[] = {
      {settings_with_zero_share_preset(), "Preset 'Quiet': " + std::string(kZoneShareMessage)},
      {std::move(too_large), std::string(kU64OutOfRangeMessage)},
      {std::move(cpu_presets), "More than 256 CPU allocation presets cannot be written."},
      {std::move(adaptive_presets), "More than 256 adaptive engine presets cannot be written."},
      {std::move(tuning_presets), "More than 256 power plan tuning presets cannot be written."},
  };
  for (const Case& c : cases) {
    Result<void> saved = save_settings_file(folder, c.settings);
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().message, "Failed to save " + path + ": " + c.error);
    EXPECT_EQ(read_file(path_from_utf8(path)), "previous\n");
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"settings.toml"});

    // Export is refused before its folder is even created.
    const std::string export_path = path_to_utf8(dir / "new-folder" / "out.toml");
    Result<void> exported = export_settings_file(export_path, c.settings);
    ASSERT_FALSE(exported);
    // The reason is the same as for saving; only the action and the path in front of it differ.
    EXPECT_EQ(exported.error().message, "Failed to export " + export_path + ": " + c.error);
    EXPECT_FALSE(fs::exists(dir / "new-folder"));
  }
}

TEST(SettingsFile, FailedWriteReportsTheSaveTemplateAndLeavesNoTemporary) {
  TempDir dir;
  // A folder in the file's place cannot be replaced.
  const std::string folder = path_to_utf8(dir.path());
  const std::string path = settings_file_path(folder);
  // The inner folder makes the obstacle non-empty and lets the end of this part check that nothing
  // inside it was removed.
  fs::create_directories(path_from_utf8(path) / "inner");
  Result<void> saved = save_settings_file(folder, edited_settings());
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().message.rfind("Failed to save " + path + ": ", 0), 0u)
      << saved.error().message;
  EXPECT_NE(saved.error().message.find("(os error "), std::string::npos);
  // The obstacle is the only entry, so a temporary written before the failed replacement must be
  // gone again.
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"settings.toml"});
  EXPECT_TRUE(fs::is_directory(path_from_utf8(path) / "inner"));

  // A folder that cannot be created: its place is taken by a file.
  write_file(dir / "plain", "x");
  const std::string blocked = path_to_utf8(dir / "plain" / "sub");
  Result<void> blocked_save = save_settings_file(blocked, default_settings());
  ASSERT_FALSE(blocked_save);
  // The message names the settings file that was to be written, not the folder whose creation
  // failed.
  EXPECT_EQ(blocked_save.error().message.rfind("Failed to save " + settings_file_path(blocked), 0),
            0u)
      << blocked_save.error().message;
  EXPECT_EQ(read_file(dir / "plain"), "x");
}

// The folder is fixed at construction, so loading and saving take no path, while export and import
// still do.
TEST(SettingsFilePersistence, OperatesOnSettingsTomlInItsFolder) {
  TempDir dir;
  SettingsFilePersistence persistence(path_to_utf8(dir.path()));
  Result<Settings> first = persistence.load_settings_file();
  ASSERT_TRUE(first);
  EXPECT_TRUE(settings_eq(*first, default_settings()));

  const Settings settings = edited_settings();
  ASSERT_TRUE(persistence.save_settings_file(settings));
  EXPECT_TRUE(fs::exists(dir / "settings.toml"));
  Result<Settings> loaded = persistence.load_settings_file();
  ASSERT_TRUE(loaded);
  EXPECT_TRUE(settings_eq(*loaded, settings));

  const std::string exported = path_to_utf8(dir / "copy.toml");
  // Exports the defaults while settings.toml holds the edited settings. Getting the defaults back
  // shows that the import read the named file and not the one in the folder.
  ASSERT_TRUE(persistence.export_settings_file(exported, default_settings()));
  Result<Settings> imported = persistence.import_settings_file(exported);
  ASSERT_TRUE(imported);
  EXPECT_TRUE(settings_eq(*imported, default_settings()));
}

}  // namespace
}  // namespace quellmark
