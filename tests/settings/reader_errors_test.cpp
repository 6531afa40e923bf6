// Broken settings documents: each must fail with its exact message, at the right key path, and
// the entry point must name the file and locate the failure by line and column.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/message_text.h"
#include "core/paths.h"
#include "core/text.h"
#include "settings/reader_document.h"
#include "settings/settings_file.h"
#include "settings/settings_reader.h"
#include "settings/settings_store.h"
#include "settings/validation.h"
#include "settings_test_support.h"
#include "reader_documents.h"
#include "support/fake_settings_store.h"
#include "support/temp_dir.h"

namespace quellmark {
namespace {

using reader_testing::document;
using reader_testing::inline_profile;
using reader_testing::section_value;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

// The keys a general section needs to be complete. With them present, the one entry a case adds is
// what decides the outcome.
const std::string kGeneralKeys =
    "enabled = true, startup_with_windows = false, check_interval_ms = 1000";

// The added entry comes last, after the required keys, so those are read without complaint before
// the reader reaches it.
std::string general_with(const std::string& entry) {
  return "general = { " + kGeneralKeys + ", " + entry + " }";
}

// The process section with `entry` added (or, for an existing key, a duplicate refused by TOML).
std::string process_with(const std::string& entry) {
  std::string value = section_value("adaptive_engine_process");
  // The value ends in " }", so two characters from the end is just behind the last entry:
  // "custom_rules = [] }" becomes "custom_rules = [], entry }".
  value.insert(value.size() - 2, ", " + entry);
  return "adaptive_engine_process = " + value;
}

// Swaps one entry of the process section for `entry`, which has to bring its own key. The key must
// be present in the section, and must not be the last one, because the end of the old entry is
// found by the comma after it.
std::string process_replacing(const std::string& key, const std::string& entry) {
  std::string value = section_value("adaptive_engine_process");
  // The leading space makes the whole key match. Without it, background_efficiency_mode would be
  // found inside focus_process_background_efficiency_mode, which comes earlier. The + 1 keeps that
  // space in the text.
  const std::size_t at = value.find(" " + key + " = ") + 1;
  // The old value ends at the next comma, so it must not contain ", " itself; the new entry may,
  // as in "specific_processors = [0, -1]".
  const std::size_t end = value.find(", ", at);
  value.replace(at, end - at, entry);
  return "adaptive_engine_process = " + value;
}

// Wraps profiles from the inside out and hangs the result under on_battery of a complete document.
// The root does not count as a level: nested_profiles(1) is a document with one plain battery
// profile.
std::string nested_profiles(int levels) {
  std::string value = inline_profile();
  // Starts at 1 because the innermost profile already exists; for nine levels the loop wraps eight
  // times.
  for (int i = 1; i < levels; ++i)
    value = inline_profile("on_battery = " + value);
  return document({}, "on_battery = " + value);
}

// The order matters as much as the names, because the expected message lists them in this
// sequence. The 44 entries also match the element count in the message for a process section given
// as a short array.
const char* const kProcessKeys[] = {
    "process_priority_enabled",
    "process_priority_foreground_detection_enabled",
    "process_priority_visible_window_detection_enabled",
    "process_priority_preserve_foreground",
    "process_priority_preserve_visible_window",
    "process_priority_preserve_background",
    "background_efficiency_enabled",
    "focus_process_background_efficiency_override_enabled",
    "visible_window_background_efficiency_override_enabled",
    "focus_process_background_efficiency_mode",
    "visible_window_background_efficiency_mode",
    "background_efficiency_mode",
    "focus_process_priority",
    "background_priority",
    "visible_window_priority",
    "io_priority",
    "thread_priority",
    "dynamic_priority_boost",
    "gpu_priority",
    "memory_priority_enabled",
    "memory_priority_foreground_detection_enabled",
    "memory_priority_visible_window_detection_enabled",
    "memory_priority_preserve_foreground",
    "memory_priority_preserve_visible_window",
    "memory_priority_preserve_background",
    "focus_process_memory_priority",
    "visible_window_memory_priority",
    "background_memory_priority",
    "cpu_pressure_restraint_enabled",
    "limit_background_processors_enabled",
    "dynamic_resource_zones_enabled",
    "dynamic_resource_zone_settings",
    "cpu_allocation_method",
    "background_processor_selection",
    "processor_limit_percent",
    "specific_processors",
    "foreground_or_system_cpu_threshold_percent",
    "background_app_cpu_threshold_percent",
    "cpu_recovery_threshold_percent",
    "reaction_time_ms",
    "cpu_restraint_time_seconds",
    "cpu_recovery_time_seconds",
    "maximum_restrained_apps",
    "custom_rules",
};

// Renders the keys the way the reader lists more than two choices: "one of", then names in
// backquotes with commas between. A test compares the whole message, so spacing counts.
std::string process_key_list() {
  std::string names = "one of ";
  bool first = true;
  for (const char* key : kProcessKeys) {
    if (!first) names += ", ";
    first = false;
    names += "`" + std::string(key) + "`";
  }
  return names;
}

// One broken document and the exact failure it must give. Both message and path are compared in
// full, so rewording a reader message means changing the rows here.
struct BrokenCase {
  const char* name;
  std::string text;
  std::string message;
  // The keys from the root down to the failure. Array positions do not appear: a bad element in
  // the rules of by_time gives {"by_time", "rules"}. For a missing field the path ends at the
  // table that lacks it, so it is empty when a whole section is missing.
  std::vector<std::string> key_path;
};

// The array rows rest on positions. A record written as an array reports the position of the first
// required element that is absent, not the number given. For the process section, [true, true,
// true] fills positions 0 to 2, positions 3 to 5 may be left out, and position 6 is required,
// hence "invalid length 6".
std::vector<BrokenCase> broken_cases() {
  // Parentheses, not braces, give nine copies of the name. The count has to stay one above
  // kMaxBatteryProfileDepth, which is the depth the last row builds.
  const std::vector<std::string> on_battery_9(9, "on_battery");
  // Dates and times reach the sections as a table with one special key. A section that ignores
  // unknown keys therefore reports its first missing field, as general does, while a closed one
  // such as adaptive_engine refuses the special key by name. Floats are quoted in full and with a
  // fraction, so 1e3 appears as 1000.0.
  return {
      {"empty text", "", "missing field `general`", {}},
      {"byte-order mark alone", "\xEF\xBB\xBF", "missing field `general`", {}},
      {"without adaptive_engine",
       document("adaptive_engine"),
       "missing field `adaptive_engine`",
       {}},
      {"missing process section",
       document("adaptive_engine_process"),
       "missing field `adaptive_engine_process`",
       {}},
      {"bad section reported before missing one",
       document("general", "timer_resolution = { enabled = 3 }"),
       "invalid type: integer `3`, expected a boolean",
       {"timer_resolution", "enabled"}},
      {"section key differs in case",
       document("general", "General = 5"),
       "missing field `general`",
       {}},
      // Wrong types.
      {"section as string",
       document("general", "general = \"on\""),
       "invalid type: string \"on\", expected struct GeneralSettings",
       {"general"}},
      {"section as escaped string",
       document("general", R"(general = "a\"b\\c\n")"),
       R"(invalid type: string "a\"b\\c\n", expected struct GeneralSettings)",
       {"general"}},
      {"section as float",
       document("general", "general = 1e3"),
       "invalid type: floating point `1000.0`, expected struct GeneralSettings",
       {"general"}},
      {"section as infinity", document("general", "general = -inf"),
       "invalid type: floating point `-inf`, expected struct GeneralSettings", {"general"}},
      {"section as not-a-number", document("general", "general = nan"),
       "invalid type: floating point `NaN`, expected struct GeneralSettings", {"general"}},
      {"section as large float", document("general", "general = 1e20"),
       "invalid type: floating point `100000000000000000000.0`, expected struct GeneralSettings",
       {"general"}},
      {"section as control character", document("general", "general = \"a\\u0001\\t\""),
       "invalid type: string \"a\\u{1}\\t\", expected struct GeneralSettings", {"general"}},
      {"section as boolean",
       document("general", "general = true"),
       "invalid type: boolean `true`, expected struct GeneralSettings",
       {"general"}},
      {"section as date",
       document("general", "general = 1979-05-27"),
       "missing field `enabled`",
       {"general"}},
      {"closed section as time",
       document("adaptive_engine", "adaptive_engine = 07:32:00"),
       "unknown field `$__toml_private_datetime`, expected one of `enabled`, "
       "`processor_power_policy_enabled`, `base_processor_policy`, "
       "`background_pressure_profile`, `focus_and_launch_profile`",
       {"adaptive_engine"}},
      {"boolean as string",
       document("general", general_with("hide_to_tray = \"true\"")),
       "invalid type: string \"true\", expected a boolean",
       {"general", "hide_to_tray"}},
      {"u8 as float",
       document({}, "advanced = { execution_failure_suppression_threshold = 1.5 }"),
       "invalid type: floating point `1.5`, expected u8",
       {"advanced", "execution_failure_suppression_threshold"}},
      {"u8 as whole float",
       document({}, "advanced = { execution_failure_suppression_threshold = 2.0 }"),
       "invalid type: floating point `2.0`, expected u8",
       {"advanced", "execution_failure_suppression_threshold"}},
      {"list as inline table",
       document({}, "memory_trim = { enabled = true, exclusions = {} }"),
       "invalid type: map, expected a sequence",
       {"memory_trim", "exclusions"}},
      {"list as integer",
       document("by_time", "by_time = { enabled = true, rules = 5 }"),
       "invalid type: integer `5`, expected a sequence",
       {"by_time", "rules"}},
      {"rule as integer",
       document("by_time", "by_time = { enabled = true, rules = [5] }"),
       "invalid type: integer `5`, expected struct ByTimeRule",
       {"by_time", "rules"}},
      {"battery profile as string",
       document({}, "on_battery = \"x\""),
       "invalid type: string \"x\", expected struct Settings",
       {"on_battery"}},
      {"battery profile as date-time",
       document({}, "on_battery = 1979-05-27T07:32:00Z"),
       "missing field `general`",
       {"on_battery"}},
      {"process section as string",
       document("adaptive_engine_process", "adaptive_engine_process = \"x\""),
       "invalid type: string \"x\", expected struct AdaptiveEngineProcessSettingsWire",
       {"adaptive_engine_process"}},
      {"process flag as tri-state name",
       document("adaptive_engine_process",
                process_replacing("background_efficiency_mode",
                                  "background_efficiency_mode = \"enabled\"")),
       "invalid type: string \"enabled\", expected a boolean",
       {"adaptive_engine_process", "background_efficiency_mode"}},
      // Out of range.
      {"u64 negative",
       document("general",
                "general = { enabled = true, "
                "startup_with_windows = false, check_interval_ms = -1 }"),
       "invalid value: integer `-1`, expected u64",
       {"general", "check_interval_ms"}},
      {"u8 too large",
       document({}, "advanced = { execution_failure_suppression_threshold = 256 }"),
       "invalid value: integer `256`, expected u8",
       {"advanced", "execution_failure_suppression_threshold"}},
      {"u32 list element negative",
       document("general", general_with("accent = { custom_colors = [1, -1] }")),
       "invalid value: integer `-1`, expected u32",
       {"general", "accent", "custom_colors"}},
      {"u32 too large",
       document("general", general_with("accent = { custom_color = 4294967296 }")),
       "invalid value: integer `4294967296`, expected u32",
       {"general", "accent", "custom_color"}},
      {"processor index negative",
       document("adaptive_engine_process",
                process_replacing("specific_processors", "specific_processors = [0, -1]")),
       "invalid value: integer `-1`, expected u8",
       {"adaptive_engine_process", "specific_processors"}},
      {"zone share out of u8",
       document("adaptive_engine_process", process_with("dynamic_resource_zone_settings = { "
                                                        "foreground_share_percent = 300, "
                                                        "background_processor_selection = "
                                                        "\"custom\", specific_processors = [] }")),
       "invalid value: integer `300`, expected u8",
       {"adaptive_engine_process", "dynamic_resource_zone_settings", "foreground_share_percent"}},
      // Unknown enumeration names.
      {"theme in wrong case",
       document("general", general_with("theme_mode = \"Dark\"")),
       "unknown variant `Dark`, expected one of `system`, `light`, `dark`",
       {"general", "theme_mode"}},
      {"update channel of two",
       document("general", general_with("update_channel = \"beta\"")),
       "unknown variant `beta`, expected `stable` or `pre_release`",
       {"general", "update_channel"}},
      {"language in wrong case",
       document("general", general_with("language = \"zh-TW\"")),
       "unknown variant `zh-TW`, expected `english` or `zh-tw`",
       {"general", "language"}},
      {"action log mode",
       document({}, "advanced = { action_log_mode = \"Full\" }"),
       "unknown variant `Full`, expected one of `off`, `error`, `warning`, `full`",
       {"advanced", "action_log_mode"}},
      {"empty name",
       document("general", general_with("theme_mode = \"\"")),
       "unknown variant ``, expected one of `system`, `light`, `dark`",
       {"general", "theme_mode"}},
      {"table form name",
       document("general", general_with("theme_mode = { Dark = {} }")),
       "unknown variant `Dark`, expected one of `system`, `light`, `dark`",
       {"general", "theme_mode"}},
      {"enum as integer",
       document("general", general_with("theme_mode = 2")),
       "wanted string or table",
       {"general", "theme_mode"}},
      {"enum as array",
       document("general", general_with("theme_mode = [\"dark\"]")),
       "wanted string or table",
       {"general", "theme_mode"}},
      {"enum as empty table",
       document("general", general_with("theme_mode = {}")),
       "wanted exactly 1 element, found 0 elements",
       {"general", "theme_mode"}},
      {"enum as two entries",
       document("general", general_with("theme_mode = { dark = {}, light = {} }")),
       "wanted exactly 1 element, more than 1 element",
       {"general", "theme_mode"}},
      {"enum entry not empty",
       document("general", general_with("theme_mode = { dark = { x = 1 } }")),
       "expected empty table",
       {"general", "theme_mode"}},
      {"enum entry scalar",
       document("general", general_with("theme_mode = { dark = 1 }")),
       "expected table, found integer",
       {"general", "theme_mode"}},
      {"weekday element empty table",
       document("by_time",
                "by_time = { enabled = true, rules = [{ name = \"n\", days = [{}], "
                "start_time = \"a\", end_time = \"b\" }] }"),
       "wanted exactly 1 element, found 0 elements",
       {"by_time", "rules", "days"}},
      {"processor selection list",
       document("adaptive_engine_process",
                process_replacing("background_processor_selection",
                                  "background_processor_selection = \"some\"")),
       "unknown variant `some`, expected one of `least_used`, `least_used_performance_cores`, "
       "`least_used_efficiency_cores`, `performance_cores`, `efficiency_cores`, "
       "`all_cores_no_smt`, `performance_cores_no_smt`, `custom`",
       {"adaptive_engine_process", "background_processor_selection"}},
      // Missing, duplicate and unknown fields.
      {"general without two keys",
       document("general", "general = { startup_with_windows = true }"),
       "missing field `enabled`",
       {"general"}},
      {"app suspension without delay",
       document({}, "app_suspension = { enabled = true }"),
       "missing field `background_delay_seconds`",
       {"app_suspension"}},
      {"cpu load present without rules",
       document({}, "by_cpu_load = { enabled = true }"),
       "missing field `rules`",
       {"by_cpu_load"}},
      {"exclusion rule without path",
       document({}, "process_priority = { enabled = true, exclusions = [{ enabled = true }] }"),
       "missing field `executable_path`",
       {"process_priority", "exclusions"}},
      {"process section without embedded sections",
       document("adaptive_engine_process",
                "adaptive_engine_process = { process_priority_enabled = true }"),
       "missing field `background_efficiency_enabled`",
       {"adaptive_engine_process"}},
      {"unknown key in closed section",
       document("adaptive_engine", "adaptive_engine = { enabled = true, extra = 1 }"),
       "unknown field `extra`, expected one of `enabled`, `processor_power_policy_enabled`, "
       "`base_processor_policy`, `background_pressure_profile`, `focus_and_launch_profile`",
       {"adaptive_engine"}},
      {"misspelt process key",
       document("adaptive_engine_process", process_with("process_priority_enable = true")),
       "unknown field `process_priority_enable`, expected " + process_key_list(),
       {"adaptive_engine_process"}},
      {"unknown key in zone block",
       document("adaptive_engine_process",
                process_with("dynamic_resource_zone_settings = { foreground_share_percent = 50, "
                             "background_processor_selection = \"least_used\", "
                             "specific_processors = [], extra = 1 }")),
       "unknown field `extra`, expected one of `foreground_share_percent`, "
       "`background_processor_selection`, `specific_processors`",
       {"adaptive_engine_process", "dynamic_resource_zone_settings"}},
      {"preset as date-time",
       document("adaptive_engine_presets", "adaptive_engine_presets = [1979-05-27]"),
       "unknown field `$__toml_private_datetime`, expected one of `name`, "
       "`processor_power_policy_enabled`, `base_processor_policy`, "
       "`background_pressure_profile`, `focus_and_launch_profile`, `adaptive_engine_process`",
       {"adaptive_engine_presets"}},
      {"first faulty entry wins",
       document("general", general_with("theme_mode = 1, language = 2")),
       "wanted string or table",
       {"general", "theme_mode"}},
      // Wrong record length.
      {"section as empty array",
       document({}, "cpu_limiter = []"),
       "invalid length 0, expected struct CpuLimiterSettings with 5 elements",
       {"cpu_limiter"}},
      {"rule array without name",
       document("by_time", "by_time = { enabled = true, rules = [[true]] }"),
       "invalid length 1, expected struct ByTimeRule with 6 elements",
       {"by_time", "rules"}},
      {"cpu load rule skips optional element",
       document({}, "by_cpu_load = { enabled = true, rules = [[true, \"n\", \"between\", 1, 2]] }"),
       "invalid length 5, expected struct ByCpuLoadRule with 9 elements",
       {"by_cpu_load", "rules"}},
      {"power plans array of one",
       document("by_activity", "by_activity = [true, 1, true, [], [\"guid\"]]"),
       "invalid length 1, expected struct PowerPlanSettings with 2 elements",
       {"by_activity"}},
      {"process section as short array",
       document("adaptive_engine_process", "adaptive_engine_process = [true, true, true]"),
       "invalid length 6, expected struct AdaptiveEngineProcessSettingsWire with 44 elements",
       {"adaptive_engine_process"}},
      {"battery profile as empty array",
       document({}, "on_battery = []"),
       "invalid length 0, expected struct Settings with 26 elements",
       {"on_battery"}},
      {"preset array only name",
       document({}, "cpu_allocation_presets = [[\"only\"]]"),
       "invalid length 1, expected struct CpuAllocationPreset with 2 elements",
       {"cpu_allocation_presets"}},
      // Checks on the process settings.
      {"zones on without block",
       document("adaptive_engine_process",
                process_replacing("dynamic_resource_zones_enabled",
                                  "dynamic_resource_zones_enabled = true")),
       std::string(kZoneBlockMissingMessage),
       {"adaptive_engine_process"}},
      {"zone share zero with zones off",
       document("adaptive_engine_process",
                process_with("dynamic_resource_zone_settings = [0, \"least_used\", [64]]")),
       std::string(kZoneShareMessage),
       {"adaptive_engine_process"}},
      // Too deep a nesting.
      {"battery profiles nine deep", nested_profiles(kMaxBatteryProfileDepth + 1),
       battery_profile_depth_message(), on_battery_9},
  };
}

// Uses read_settings_document(), which returns the bare message, key path and span. The wrapping
// with file name and line is checked by other tests below.
TEST(ReaderBrokenDocuments, EachFailsWithItsMessageAndKeyPath) {
  for (const BrokenCase& c : broken_cases()) {
    SCOPED_TRACE(c.name);
    ReadResult<Settings> read = read_settings_document(c.text);
    // A document that reads by mistake ends the whole test, since there is no error to inspect;
    // the mismatches below are recorded and the loop goes on.
    ASSERT_FALSE(read.has_value()) << c.text;
    EXPECT_EQ(read.error().message, c.message) << c.text;
    EXPECT_EQ(read.error().key_path, c.key_path);
    // Everything but an empty document can be located.
    if (!c.text.empty() && c.text != "\xEF\xBB\xBF") {
      EXPECT_TRUE(read.error().span.has_value());
    }
  }
}

// The counterpart to the nine-deep row: exactly the permitted depth must read, so the two together
// pin the limit from both sides.
TEST(ReaderBrokenDocuments, EightBatteryProfilesAreStillRead) {
  ReadResult<Settings> read = read_settings_document(nested_profiles(kMaxBatteryProfileDepth));
  // The error is touched only when the assertion fails, because the streamed text is evaluated
  // only then.
  ASSERT_TRUE(read.has_value()) << read.error().message;
  // Borrowed pointers into `read`, which has to stay alive during the walk.
  const Settings* level = &*read;
  int depth = 0;
  // Follows on_battery until it is empty, which it is in the innermost profile, and counts the
  // steps. The root itself is not counted, matching nested_profiles().
  while (level->on_battery) {
    level = level->on_battery.get();
    ++depth;
  }
  EXPECT_EQ(depth, kMaxBatteryProfileDepth);
}

TEST(ReaderBrokenDocuments, ReportNamesFileLineAndColumn) {
  const std::string text = document({}, "[advanced]\naction_log_mode = \"Full\"");
  Result<Settings> read = parse_settings_toml("C:\\Users\\me\\settings.toml", text);
  ASSERT_FALSE(read.has_value());
  const std::string& message = read.error().message;
  // rfind with position 0 can match only at the very start, so this is a prefix test that does not
  // search the rest of the message.
  EXPECT_EQ(message.rfind("Failed to parse C:\\Users\\me\\settings.toml: TOML parse error at "
                          "line 9, column 19\n",
                          0),
            0u)
      << message;
  // The report has to quote the faulty source line as well as its position.
  EXPECT_NE(message.find("action_log_mode = \"Full\""), std::string::npos) << message;
  const std::string tail =
      "unknown variant `Full`, expected one of `off`, `error`, `warning`, `full`";
  ASSERT_GE(message.size(), tail.size());
  EXPECT_NE(message.find(tail), std::string::npos) << message;
}

// These texts are not valid TOML, so the failure comes before any settings field is looked at, yet
// it must carry the same prefix and position as the others.
TEST(ReaderBrokenDocuments, SyntaxErrorsUseTheDocumentReadersReport) {
  const struct {
    std::string text;
    std::string first_line;
  } cases[] = {
      {"general = { enabled = true\n", "TOML parse error at line 1, column 27"},
      {document() + "[general]\nenabled = true\n", "TOML parse error at line 9, column 1"},
      {"a = 1\na = 2\n", "TOML parse error at line 2, column 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Result<Settings> read = parse_settings_toml("settings.toml", c.text);
    ASSERT_FALSE(read.has_value());
    // The line break after the position is part of the prefix, so column 2 cannot pass for column
    // 27.
    EXPECT_EQ(
        read.error().message.rfind("Failed to parse settings.toml: " + c.first_line + "\n", 0), 0u)
        << read.error().message;
  }
}

// A value of any size is quoted short, so the message stays a message: the start-up notice lays
// it out whole.
TEST(ReaderBrokenDocuments, HugeValuesAreQuotedShort) {
  // Ten megabytes of a letter that is allowed in a bare key too, so the same text serves as a
  // string value and as a key.
  const std::string huge(10 * 1024 * 1024, 'e');
  std::string huge_wide;  // 界 over and over: a cut must land between characters
  for (int i = 0; i < 1'000'000; ++i) huge_wide += "\xE7\x95\x8C";
  // The rows differ in where the long text stands, as a value, a variant key, a field name or a
  // repeated key, so that no way of quoting it is left uncut.
  const struct {
    const char* name;
    std::string text;
    std::string message_start;
  } cases[] = {
      {"unknown variant", document("general", general_with("language = \"" + huge + "\"")),
       "unknown variant `eeee"},
      {"unknown variant of wide characters",
       document("general", general_with("language = \"" + huge_wide + "\"")),
       "unknown variant `\xE7\x95\x8C"},
      {"variant named by a table key",
       document("general", general_with("theme_mode = { " + huge + " = {} }")),
       "unknown variant `eeee"},
      {"string for a boolean", document("general", general_with("hide_to_tray = \"" + huge + "\"")),
       "invalid type: string \"eeee"},
      {"unknown field of a closed record",
       document("adaptive_engine_process", process_with(huge + " = 1")), "unknown field `eeee"},
      {"duplicate key", document({}, huge + " = 1\n" + huge + " = 2"), "duplicate key `eeee"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Result<Settings> read = parse_settings_toml("settings.toml", c.text);
    ASSERT_FALSE(read.has_value());
    const std::string& message = read.error().message;
    // Counts UTF-8 characters by skipping continuation bytes, whose top two bits are 10. For E7 95
    // 8C only the first byte counts, so the three bytes make one character.
    const auto characters = [](std::string_view text) {
      std::size_t count = 0;
      for (const char byte : text) count += (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
      return count;
    };
    // Cutting inside a three-byte character would leave a partial sequence, which this check
    // catches.
    EXPECT_TRUE(is_valid_utf8(message));
    // The located line and the message up to its list of expected names: what quotes the value.
    const std::size_t last_line = message.rfind('\n') + 1;
    // The list of expected names is left out of the count: the 44 process keys alone exceed the
    // limit. A message without ", expected", such as the one for a duplicate key, is counted to
    // its end.
    const std::string_view quoting =
        std::string_view(message).substr(0, message.find(", expected", last_line));
    // Applies to the quoted source line as well, which must be shortened too. The substr keeps a
    // failing test from printing megabytes.
    EXPECT_LE(characters(quoting), 500u) << message.substr(0, 2000);
    EXPECT_EQ(message.compare(last_line, c.message_start.size(), c.message_start), 0)
        << message.substr(0, 2000);
    // The ellipsis marks a shortened value. It is looked for from the last line on, so one in the
    // source line above does not count.
    EXPECT_NE(message.find("\u2026", last_line), std::string::npos) << message.substr(0, 2000);
  }
}

// Texts and lists longer than any use are refused where they stand, whatever their size: nothing
// could act on them, and laying one out would cost the window. The file is read at start as the
// program reads it; the refusal names its line and column, and the file stays as it was.
TEST(ReaderBrokenDocuments, TextsAndListsLongerThanAnyUseAreRefusedWhereTheyStand) {
  auto hard_rule = [](const std::string& path) {
    return document("processor_affinity_hard",
                    "processor_affinity_hard = { enabled = true, rules = [{ executable_path = '" +
                        path +
                        "', focus_core_mask = 1, visible_window_core_mask = 1, "
                        "background_core_mask = 1 }] }");
  };
  auto preset = [](const std::string& name) {
    return document("cpu_allocation_presets",
                    "cpu_allocation_presets = [{ name = \"" + name + "\", core_mask = 1 }]");
  };
  // A By Time rule with one of its entries replaced.
  auto by_time_rule = [](const std::string& key, const std::string& value) {
    // A complete rule without a plan GUID. The single day keeps ", " out of its values, which the
    // search for the end of an entry relies on.
    std::string rule =
        "name = \"Night\", days = [\"mon\"], start_time = \"22:00\", end_time = \"06:00\"";
    const std::size_t at = rule.find(key + " = ");
    // A key the rule does not have, such as power_plan_guid, is appended, so the same helper
    // serves both optional and required entries.
    if (at == std::string::npos) {
      rule += ", " + key + " = " + value;
    } else {
      // end_time is the last entry and has no comma after it, so npos here means replacing up to
      // the end of the text.
      const std::size_t end = rule.find(", ", at);
      rule.replace(at, end == std::string::npos ? std::string::npos : end - at,
                   key + " = " + value);
    }
    return document("by_time", "by_time = { enabled = true, rules = [{ " + rule + " }] }");
  };
  // Adds quotes but escapes nothing, so the text must not contain quotes or backslashes.
  auto quoted = [](const std::string& text) { return "\"" + text + "\""; };
  // `rule_entries` is either empty or ends with ", ", because the GUID entry is joined straight
  // onto it.
  auto guid_in = [&](const std::string& section, const std::string& rule_entries,
                     const std::string& key, const std::string& guid) {
    return document(section, section + " = { enabled = true, rules = [{ " + rule_entries + key +
                                 " = " + quoted(guid) + " }] }");
  };
  // Supplies the other entries of a CPU load rule, so the plan under `key` is the only thing wrong
  // with it.
  auto cpu_load_guid = [&](const std::string& key, const std::string& guid) {
    return guid_in("by_cpu_load",
                   "name = \"Busy\", comparison = \"at_or_above\", threshold_percent = 80, "
                   "duration_seconds = 10, ",
                   key, guid);
  };
  auto activity_plan = [&](const std::string& key, const std::string& guid) {
    return document("by_activity",
                    "by_activity = { enabled = false, idle_timeout_seconds = 300, "
                    "switch_to_performance_on_resume = true, power_plans = { " +
                        key + " = " + quoted(guid) + " } }");
  };
  // Repeats one element `count` times. The limits count entries, not distinct values, so 64 times
  // the same day is still accepted and the 65th is refused.
  auto list_of = [](const std::string& element, std::size_t count) {
    std::string list = "[";
    for (std::size_t i = 0; i < count; ++i) {
      if (i != 0) list += ", ";
      list += element;
    }
    return list + "]";
  };
  auto colors = [&](std::size_t count) {
    return document(
        "general", general_with("accent = { custom_colors = " + list_of("16777215", count) + " }"));
  };
  auto processors = [&](std::size_t count) {
    return document(
        "adaptive_engine_process",
        process_replacing("specific_processors", "specific_processors = " + list_of("3", count)));
  };
  // 1 << 20 is 1,048,576 characters, the length quoted in the message below; the two have to
  // change together.
  const std::string mb(1 << 20, 'g');
  const std::string mb_guid = "invalid length 1048576, expected a GUID (characters) of at most 128";
  const std::string guid = "{381b4222-f694-41f0-9685-ff5bb260df2e}";
  // Shows that the path limit counts UTF-16 units: 3 + 16,381 * 2 = 32,765, so "ab" reaches
  // exactly 32,767, while "a" and one more wide character make 32,768. The same text is over
  // 65,000 bytes long, so a limit in bytes would refuse it, and a limit in characters would let
  // the longer one pass.
  std::string wide_path = "C:\\";  // 32,765 units: 16,381 characters of two units each
  for (int i = 0; i < 16381; ++i) wide_path += "\xF0\x9F\x98\x80";
  const struct {
    const char* name;
    std::string text;
    // Holds the limits as plain numbers, while several texts are built from constants such as
    // kMaxCustomColors, so a changed constant shows up as a failing message.
    std::string message;  // empty: read
    // Searched from the end because a key such as "rules = " also occurs in earlier sections. The
    // faulty section comes last in the document, so the last match is the right one.
    std::string at;       // what stands just before the refused value, last in the text
  } cases[] = {
      {"1 MB path", hard_rule("C:\\" + std::string(1 << 20, 'a')),
       "invalid length 1048579, expected a path (UTF-16 units) of at most 32767",
       "executable_path = "},
      {"the longest path", hard_rule("C:\\" + std::string(32764, 'a')), "", ""},
      {"one unit more", hard_rule("C:\\" + std::string(32765, 'a')),
       "invalid length 32768, expected a path (UTF-16 units) of at most 32767",
       "executable_path = "},
      {"characters of two units", hard_rule(wide_path + "ab"), "", ""},
      {"a character of two units over", hard_rule(wide_path + "a\xF0\x9F\x98\x80"),
       "invalid length 32768, expected a path (UTF-16 units) of at most 32767",
       "executable_path = "},
      {"1 MB preset name", preset(std::string(1 << 20, 'n')),
       "invalid length 1048576, expected a name (characters) of at most 1024", "name = "},
      {"the longest name", preset(std::string(1024, 'n')), "", ""},
      // Plan GUIDs, wherever a rule or mode names a plan.
      {"1 MB By Time plan", by_time_rule("power_plan_guid", quoted(mb)), mb_guid,
       "power_plan_guid = "},
      {"a By Time plan", by_time_rule("power_plan_guid", quoted(guid)), "", ""},
      {"the longest GUID", by_time_rule("power_plan_guid", quoted(std::string(128, 'g'))), "", ""},
      {"one character more", by_time_rule("power_plan_guid", quoted(std::string(129, 'g'))),
       "invalid length 129, expected a GUID (characters) of at most 128", "power_plan_guid = "},
      {"1 MB By Foreground plan", guid_in("by_foreground", "", "power_plan_guid", mb), mb_guid,
       "power_plan_guid = "},
      {"1 MB By CPU Load plan", cpu_load_guid("power_plan_guid", mb), mb_guid,
       "power_plan_guid = "},
      {"1 MB By CPU Load other plan", cpu_load_guid("else_power_plan_guid", mb), mb_guid,
       "else_power_plan_guid = "},
      {"1 MB By Running App plan",
       guid_in("by_running_app", "executable_path = 'C:\\\\a.exe', ", "power_plan_guid", mb),
       mb_guid, "power_plan_guid = "},
      {"1 MB power saving plan", activity_plan("power_save_guid", mb), mb_guid,
       "power_save_guid = "},
      {"1 MB performance plan", activity_plan("performance_guid", mb), mb_guid,
       "performance_guid = "},
      // Clock times: one the rule merely never matches still loads.
      {"1 MB start time", by_time_rule("start_time", quoted(mb)),
       "invalid length 1048576, expected a time (characters) of at most 64", "start_time = "},
      {"1 MB end time", by_time_rule("end_time", quoted(mb)),
       "invalid length 1048576, expected a time (characters) of at most 64", "end_time = "},
      {"a time past midnight", by_time_rule("start_time", quoted("25:61")), "", ""},
      {"the longest time", by_time_rule("end_time", quoted(std::string(64, '9'))), "", ""},
      {"a time one character longer", by_time_rule("end_time", quoted(std::string(65, '9'))),
       "invalid length 65, expected a time (characters) of at most 64", "end_time = "},
      // Lists.
      {"500,000 saved colours", colors(500'000),
       "invalid length 500000, expected a list of at most 64 colours", "custom_colors = "},
      {"a full palette", colors(kMaxCustomColors), "", ""},
      {"one colour more", colors(kMaxCustomColors + 1),
       "invalid length 65, expected a list of at most 64 colours", "custom_colors = "},
      {"the most days", by_time_rule("days", list_of("\"sun\"", kMaxDayEntries)), "", ""},
      {"one day more", by_time_rule("days", list_of("\"sun\"", kMaxDayEntries + 1)),
       "invalid length 65, expected a list of at most 64 days", "days = "},
      {"the most processor indexes", processors(kMaxProcessorIndexEntries), "", ""},
      {"one processor index more", processors(kMaxProcessorIndexEntries + 1),
       "invalid length 257, expected a list of at most 256 processor indexes",
       "specific_processors = "},
      {"one rule more than a list holds",
       document("by_foreground",
                "by_foreground = { rules = " + list_of("{}", kMaxListRecords + 1) + " }"),
       "invalid length 100001, expected a list of at most 100000 records", "rules = "},
  };
  // One folder serves all rows; each row overwrites the settings file and opens a new store on it.
  TempDir dir;
  const std::string folder = path_to_utf8(dir.path());
  const std::string path = settings_file_path(folder);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Written before the store is opened, because the load whose error is checked happens on
    // opening.
    write_file(path_from_utf8(path), c.text);
    ReportedExecutableMerge merge;
    merge.paths_match = testing::same_text_paths;
    // The store reads and writes a real file in the temporary folder, while start-up registration
    // is a fake, so the test does not touch the one of the machine.
    SettingsStore store =
        open_settings_store(std::make_unique<SettingsFilePersistence>(folder),
                            std::make_unique<testing::FakeStartupRegistration>(), std::move(merge));
    // Rows at exactly the limit: they only have to load, and the checks on the refusal do not
    // apply.
    if (c.message.empty()) {
      EXPECT_FALSE(store.load_error()) << store.load_error()->substr(0, 300);
      continue;
    }
    ASSERT_TRUE(store.load_error());
    const std::string& message = *store.load_error();
    // The line and column where the value starts; the lines before it are short and ASCII.
    ASSERT_NE(c.text.rfind(c.at), std::string::npos);
    // The byte offset of the first character of the refused value, which is where the report must
    // point, not at its key.
    const std::size_t value_at = c.text.rfind(c.at) + c.at.size();
    // On the first line no earlier break is found, and npos + 1 wraps to 0, the correct start.
    const std::size_t line_start = c.text.rfind('\n', value_at - 1) + 1;
    const std::size_t line =
        1 + static_cast<std::size_t>(std::count(c.text.begin(), c.text.begin() + line_start, '\n'));
    const std::string located = "Failed to parse " + path + ": TOML parse error at line " +
                                std::to_string(line) + ", column " +
                                std::to_string(value_at - line_start + 1) + "\n";
    EXPECT_EQ(message.rfind(located, 0), 0u) << located << message.substr(0, 300);
    EXPECT_NE(message.find(c.message), std::string::npos) << message.substr(0, 300);
    // Bounds the report as a whole, in bytes, with the quoted source line included, even when that
    // line is a megabyte long.
    EXPECT_LE(message.size(), 4000u);
    // Refused, the file is left for the user to mend: nothing saves over it.
    SettingsStoreResult<bool> saved = store.set_master_switch(false);
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().kind, SettingsStoreErrorKind::AutoSaveDisabled);
    // Compared byte for byte, so a rewrite that kept the meaning but changed the text would fail
    // too.
    EXPECT_EQ(read_file(path_from_utf8(path)), c.text);
  }
}

// Settings with each preset list holding `cpu`, `adaptive` and `tuning` entries (CPU allocation,
// adaptive engine, tuning; at most the reader's bound), as the program writes them.
std::string presets_file(std::size_t cpu, std::size_t adaptive, std::size_t tuning) {
  // The defaults must bring no presets of their own in the lists that are counted later, or the
  // sizes would be off.
  Settings settings = default_settings();
  // Distinct names, p0, p1 and so on, so that no two entries of a list are alike as written.
  for (std::size_t i = 0; i < cpu; ++i)
    settings.cpu_allocation_presets.push_back({"p" + std::to_string(i), 1});
  for (std::size_t i = 0; i < adaptive; ++i) {
    AdaptiveEnginePreset preset;
    preset.name = "a" + std::to_string(i);
    settings.adaptive_engine_presets.push_back(std::move(preset));
  }
  for (std::size_t i = 0; i < tuning; ++i)
    settings.advanced_power_plan_tuning_presets.push_back({"t" + std::to_string(i), {}});
  Result<std::string> text = settings_toml_text(settings);
  // A failure to write becomes an empty string, which the caller has to check for before using the
  // text.
  return text ? *text : std::string();
}

// `text` with the first entry of the list `key` written twice: one more than the program
// writes.
std::string with_one_more(std::string text, const std::string& key) {
  // The writer puts each preset under its own [[key]] header, and the line break makes the match
  // cover the whole header line.
  const std::string header = "[[" + key + "]]\n";
  const std::size_t first = text.find(header);
  // The text from the first header to the second is one complete entry, including any nested
  // tables written below it. If there is no first header, the search is skipped and npos carried
  // on.
  const std::size_t second = first == std::string::npos ? first : text.find(header, first + 1);
  // With fewer than two entries there is no end to cut at; the empty result is caught by the
  // test's check for empty text.
  if (second == std::string::npos) return {};
  // The copy goes in directly before the second entry, so 256 entries become 257 and the first two
  // are identical. The test still expects the refusal for length.
  text.insert(second, text.substr(first, second - first));
  return text;
}

// Presets fill a drop-down or a picker each: a list longer than a user keeps is refused where it
// starts, on start and on import alike, and nothing is saved over the file.
TEST(ReaderBrokenDocuments, PresetListsLongerThanAUserKeepsAreRefusedOnStartAndOnImport) {
  // Taken from the reader's constant, while the refusal text below spells out 256 and 257; both
  // must agree.
  const std::size_t most = kMaxPresetRecords;
  const std::string full = presets_file(most, most, most);
  ASSERT_FALSE(full.empty());
  const struct {
    const char* name;
    std::string text;
    // Tells the two kinds of row apart: null means the text must load and import, otherwise it
    // names the list that must be refused.
    const char* header;  // where the refused list starts; null: read
  } cases[] = {
      {"every list at its most", full, nullptr},
      {"one CPU preset more", with_one_more(full, "cpu_allocation_presets"),
       "[[cpu_allocation_presets]]"},
      {"one adaptive engine preset more", with_one_more(full, "adaptive_engine_presets"),
       "[[adaptive_engine_presets]]"},
      {"one tuning preset more", with_one_more(full, "advanced_power_plan_tuning_presets"),
       "[[advanced_power_plan_tuning_presets]]"},
  };
  TempDir dir;
  const std::string folder = path_to_utf8(dir.path());
  const std::string path = settings_file_path(folder);
  const std::string imported = path_to_utf8(dir.path() / "imported.toml");
  // Default settings as text, a file known to read, used as the state that a failed import must
  // leave alone.
  const std::string before = *settings_toml_text(default_settings());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.text.empty());
    const std::string refusal = "invalid length 257, expected a list of at most 256 presets";
    // Builds everything anew on each call, because the persistence, the registration and the merge
    // are moved into the store.
    auto open_store = [&] {
      ReportedExecutableMerge merge;
      merge.paths_match = testing::same_text_paths;
      return open_settings_store(std::make_unique<SettingsFilePersistence>(folder),
                                 std::make_unique<testing::FakeStartupRegistration>(),
                                 std::move(merge));
    };
    // At start.
    write_file(path_from_utf8(path), c.text);
    {
      // Lives in its own block, so this store is gone before the file is rewritten for the import
      // half.
      SettingsStore store = open_store();
      if (c.header == nullptr) {
        EXPECT_FALSE(store.load_error()) << store.load_error()->substr(0, 300);
        EXPECT_EQ(store.persisted().cpu_allocation_presets.size(), most);
      } else {
        ASSERT_TRUE(store.load_error());
        const std::string& message = *store.load_error();
        // Finds the first entry of the list, so the report must point to where the list starts and
        // not to the entry that is one too many.
        const std::size_t at = c.text.find(c.header);
        ASSERT_NE(at, std::string::npos);
        const std::size_t line =
            1 + static_cast<std::size_t>(std::count(c.text.begin(), c.text.begin() + at, '\n'));
        // The prefix stops after "column ", so the line is checked exactly and the column is left
        // open.
        EXPECT_EQ(message.rfind("Failed to parse " + path + ": TOML parse error at line " +
                                    std::to_string(line) + ", column ",
                                0),
                  0u)
            << message.substr(0, 300);
        EXPECT_NE(message.find(refusal), std::string::npos) << message.substr(0, 300);
        // Saving must be refused while the file on disk could not be loaded, so the text found
        // there stays as it was.
        EXPECT_FALSE(store.set_master_switch(false));
        EXPECT_EQ(read_file(path_from_utf8(path)), c.text);
      }
    }
    // Imported over a file that reads.
    write_file(path_from_utf8(path), before);
    write_file(path_from_utf8(imported), c.text);
    // Opened on the file that reads, so a failure from here on can come only from the import.
    SettingsStore store = open_store();
    ASSERT_FALSE(store.load_error());
    auto result = store.import_settings(imported);
    if (c.header == nullptr) {
      EXPECT_TRUE(result);
      // An import replaces what the store holds, so the full list is visible at once.
      EXPECT_EQ(store.persisted().advanced_power_plan_tuning_presets.size(), most);
      continue;
    }
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, SettingsStoreErrorKind::ImportFailed);
    // The import has to give the same reason as the load at start, and not just fail.
    EXPECT_NE(result.error().text.find(refusal), std::string::npos);
    // A refused import must leave both sides untouched: the file here and the settings in memory
    // below, where the default list of CPU presets is empty.
    EXPECT_EQ(read_file(path_from_utf8(path)), before);
    EXPECT_TRUE(store.persisted().cpu_allocation_presets.empty());
  }
}

// Values of a real document replaced by values of other kinds: the reader must never
// crash or accept silently what it cannot hold, and every failure must be located in the text.
TEST(ReaderBrokenDocuments, ValuesReplacedByOtherKindsAreReadOrLocated) {
  // If the file could not be read and came back empty, the loop would not run at all; the failure
  // count at the end would then fail the test.
  const std::string golden = settings_testing::read_golden("default_settings.toml");
  // One value for each kind: string, negative integer, integer too large for a u8, float, boolean,
  // date, table and mixed array. The picks below are taken modulo 8, so a change in their number
  // has to be made there too.
  const char* const replacements[] = {"\"x\"", "-1",         "256", "1.5",
                                      "true",  "1979-05-27", "{}",  "[1, \"a\", { a = [] }]"};
  int failures = 0;
  // Only the first line with a given key text is tried; the same key in a later table is skipped,
  // which keeps the number of full parses down.
  std::set<std::string> tried;  // one line per key text
  std::size_t line_begin = 0;
  // Walks the text line by line. It counts on a line break at the end of the last line, from which
  // the next start is computed.
  while (line_begin < golden.size()) {
    const std::size_t line_end = golden.find('\n', line_begin);
    // The search may run past the current line, so the match counts only if it lies before
    // line_end. Headers and blank lines are skipped that way, and do not enter `tried`.
    const std::size_t equals = golden.find(" = ", line_begin);
    if (equals != std::string::npos && equals < line_end &&
        tried.insert(golden.substr(line_begin, equals - line_begin)).second) {
      const std::size_t value_begin = equals + 3;
      // A value that opens a bracket without closing it on the same line runs to the "]" at the
      // start of a later line; the + 2 takes in the line break and the bracket.
      const std::size_t value_end =
          golden[value_begin] == '[' && golden[line_end - 1] != ']'
              ? golden.find("\n]", value_begin) + 2  // a list over several lines
              : line_end;
      // Two kinds per key, rotating, so every kind meets many keys at a modest cost.
      const std::size_t key_number = tried.size();
      // The two picks lie three apart and so always differ. The first key has number 1 and gets
      // kinds 1 and 4, -1 and true; the sixth gets kinds 6 and 1.
      for (const std::size_t pick : {key_number % 8, (key_number + 3) % 8}) {
        const char* replacement = replacements[pick];
        // Only the value is exchanged; everything before and after it stays as in the file, so a
        // failure comes from this one value.
        const std::string text =
            golden.substr(0, value_begin) + replacement + golden.substr(value_end);
        Result<Settings> read = parse_settings_toml("settings.toml", text);
        // Some replacements fit their field, such as true for a boolean, and reading them is
        // correct.
        if (read) continue;
        ++failures;
        const std::string& message = read.error().message;
        // A failure without a position would lack this prefix. The message adds the key line and
        // the replacement, so the combination can be repeated by hand.
        ASSERT_EQ(message.rfind("Failed to parse settings.toml: TOML parse error at line ", 0), 0u)
            << message << "\n--- for ---\n"
            << golden.substr(line_begin, line_end - line_begin) << " -> " << replacement;
      }
    }
    line_begin = line_end + 1;
  }
  // Most replacements cannot be held by the field they stand in.
  EXPECT_GT(failures, 150);
}

}  // namespace
}  // namespace quellmark
