// The forms a settings document may take beyond what the writer emits: records as arrays in
// field order, enumerations as one-entry tables, left-out keys and sections, keys the program
// does not know, and date-times where a record is expected.

#include <gtest/gtest.h>

#include <string>

#include "settings/reader_document.h"
#include "settings/settings.h"
#include "settings/settings_compare.h"
#include "reader_documents.h"

namespace quellmark {
namespace {

using reader_testing::document;
using reader_testing::inline_profile;
using reader_testing::section_value;

// Reads a document that is expected to be valid. A failed read is recorded with EXPECT, so the
// test carries on with a default-constructed Settings, and later expectations in the same test may
// then fail too. The first failure in the output holds the reader's message and the document text.
// The error is fetched just on the failing branch, because a successful result has no error to
// give.
Settings read_ok(const std::string& text) {
  ReadResult<Settings> read = read_settings_document(text);
  EXPECT_TRUE(read.has_value()) << (read ? "" : read.error().message) << "\n" << text;
  return read ? *read : Settings{};
}

// Two kinds of leaving out are checked here: a section that is absent as a whole, and a key that
// is absent from a section that is present. The first half compares whole sections, mostly with
// default_settings(). The second half looks inside the required sections that document() writes.
TEST(ReaderForms, RequiredSectionsAloneLeaveTheRestAtDefaults) {
  const Settings s = read_ok(document());
  const Settings d = default_settings();
  EXPECT_EQ(s.advanced, d.advanced);
  // The expected value comes from its own function, not from d, so this line makes no claim about
  // what default_settings() holds for the section.
  EXPECT_EQ(s.by_cpu_load, default_by_cpu_load_settings());
  EXPECT_EQ(s.background_efficiency, d.background_efficiency);
  EXPECT_EQ(s.app_suspension, d.app_suspension);
  EXPECT_EQ(s.cpu_allocation_presets, d.cpu_allocation_presets);
  EXPECT_EQ(s.by_running_app, d.by_running_app);
  EXPECT_EQ(s.process_priority, d.process_priority);
  EXPECT_EQ(s.memory_trim, d.memory_trim);
  EXPECT_EQ(s.timer_resolution, d.timer_resolution);
  EXPECT_FALSE(s.on_battery.has_value());
  // Left-out keys of present tables take the reading defaults.
  EXPECT_EQ(s.general.update_channel, UpdateChannel::PreRelease);
  EXPECT_EQ(s.general.animation_mode, AnimationMode::System);
  EXPECT_EQ(s.general.accent, AccentSettings{});
  EXPECT_EQ(s.by_activity.input_detection, InputDetectionSettings{});
  EXPECT_EQ(s.by_foreground, ByForegroundSettings{});
  // These defaults are written out as literals because they belong to keys left out of a section
  // that is present. Changing a reading default means changing the value here as well.
  const AdaptiveEngineProcessSettings& p = s.adaptive_engine_process;
  EXPECT_TRUE(p.process_priority_foreground_detection_enabled);
  EXPECT_FALSE(p.process_priority_preserve_foreground);
  EXPECT_TRUE(p.memory_priority_preserve_background);
  EXPECT_EQ(p.dynamic_resource_zone_settings,
            (DynamicResourceZoneSettings{75, ProcessorSelection::LeastUsed, {}}));
  EXPECT_EQ(p.io_priority.foreground_priority, IoPriorityLevel::Normal);
  EXPECT_EQ(p.gpu_priority.foreground_priority, PriorityClass::AboveNormal);
  EXPECT_EQ(s.adaptive_engine.background_pressure_profile,
            (AdaptivePowerBoostValues{80, BoostMode::EfficientAggressive, 60,
                                      BoostMode::EfficientEnabled}));
}

TEST(ReaderForms, EnumerationsReadAsNamesAndOneEntryTables) {
  const std::string general =
      "general = { enabled = true, startup_with_windows = false, "
      "check_interval_ms = 0x10, ";
  // An enumeration value may be a plain string or a table whose single key is the name. The value
  // under that key carries nothing, and both an empty table and an empty array are accepted for
  // it.
  for (const std::string theme : {"\"dark\"", "{ dark = {} }", "{ dark = [] }"}) {
    SCOPED_TRACE(theme);
    const Settings s = read_ok(document("general", general + "theme_mode = " + theme + " }"));
    EXPECT_EQ(s.general.theme_mode, ThemeMode::Dark);
    // The document writes the interval in hexadecimal, and 0x10 is 16.
    EXPECT_EQ(s.general.check_interval_ms, 16u);
  }
  // The same one-entry table can come from a header: [general.theme_mode.dark] makes theme_mode a
  // table with the single key dark. The header has to come after the plain keys of [general],
  // since keys written below it would belong to dark. The interval of 0 is kept as it stands.
  const Settings header = read_ok(
      document("general",
               "[general]\nenabled = true\nstartup_with_windows = true\ncheck_interval_ms = 0\n"
               "[general.theme_mode.dark]\n"));
  EXPECT_EQ(header.general.theme_mode, ThemeMode::Dark);
  EXPECT_EQ(header.general.check_interval_ms, 0u);

  const Settings s = read_ok(
      document({},
               "by_cpu_load = { enabled = true, rules = [{ name = \"e\", comparison = \"else\", "
               "threshold_percent = 150, duration_seconds = 0 }] }\n"
               "thread_priority = { enabled = true, background_priority = \"lowest\" }"));
  // Stops the test on a wrong count, because the next line indexes the list and an empty vector
  // would make that undefined behaviour.
  ASSERT_EQ(s.by_cpu_load.rules.size(), 1u);
  const ByCpuLoadRule& rule = s.by_cpu_load.rules[0];
  EXPECT_EQ(rule.comparison, CpuLoadComparison::Else);
  // The reader keeps 150 unchanged; it neither clamps the threshold to 100 nor rejects it.
  EXPECT_EQ(rule.threshold_percent, 150);
  EXPECT_TRUE(rule.enabled);
  EXPECT_FALSE(rule.else_enabled);
  EXPECT_FALSE(rule.upper_threshold_percent.has_value());
  EXPECT_EQ(s.thread_priority.background_priority, ThreadPriorityLevel::Lowest);
}

// Unknown keys appear at four places: the top level, a section, a rule inside a list, and a
// section that holds nothing else. Their values include a mixed array, a date and a nested table,
// so skipping has to cope with values of differing shapes. The empty second rule still counts as a
// rule and takes its defaults.
TEST(ReaderForms, UnknownKeysAreSkippedInOpenRecords) {
  const Settings s = read_ok(document("by_foreground",
                                      "comment = { anything = [1, \"x\", 1979-05-27] }\n"
                                      "by_foreground = { enabled = true, note = 1979-05-27, "
                                      "rules = [{ name = \"g\", extra = { deep = [] } }, {}] }\n"
                                      "advanced = { only_unknown = 5 }"));
  EXPECT_TRUE(s.by_foreground.enabled);
  ASSERT_EQ(s.by_foreground.rules.size(), 2u);
  EXPECT_EQ(s.by_foreground.rules[0].name, "g");
  EXPECT_TRUE(s.by_foreground.rules[1].enabled);
  EXPECT_EQ(s.advanced, AdvancedSettings{});
}

// A date stands for a nested record and a time of day for a whole section. Both give the same
// result as a default-constructed record.
TEST(ReaderForms, DateTimesStandForEmptyRecordsWithoutRequiredKeys) {
  const Settings s = read_ok(
      document("general",
               "general = { enabled = true, startup_with_windows = false, check_interval_ms = 1, "
               "accent = 1979-05-27 }\nadvanced = 07:32:00\n"));
  EXPECT_EQ(s.general.accent, AccentSettings{});
  EXPECT_EQ(s.advanced, AdvancedSettings{});
}

// Each list pairs a rule written as a table with one written as a short array, so both forms have
// to fill in the same left-out fields. The expected values are literals: comparing with a
// default-constructed rule would test against the model's defaults instead of the reader's.
TEST(ReaderForms, RuleDefaultsDifferFromTheModel) {
  const Settings s = read_ok(document(
      {},
      "cpu_limiter = { enabled = true, rules = [{ executable_path = \"a\" }, [true, \"b\"]] }\n"
      "app_suspension = { enabled = true, background_delay_seconds = 0, "
      "suspendable_apps = [{ executable_path = \"c\" }, [false, \"d\"]] }\n"
      "background_efficiency = { enabled = true, custom_rules = [{ executable_path = \"e\" }, "
      "[true, \"f\"]] }\n"
      "timer_resolution = { enabled = true, rules = [{ executable_path = \"t\" }] }"));
  ASSERT_EQ(s.cpu_limiter.rules.size(), 2u);
  for (const CpuLimiterRule& rule : s.cpu_limiter.rules) {
    EXPECT_TRUE(rule.enabled);
    EXPECT_EQ(rule.focus_mode, TriState::Default);
    EXPECT_EQ(rule.focus_allowed_cpu_time_percent, 50);
    EXPECT_EQ(rule.background_allowed_cpu_time_percent, 50);
  }
  ASSERT_EQ(s.app_suspension.suspendable_apps.size(), 2u);
  const AppSuspensionRule& app = s.app_suspension.suspendable_apps[0];
  EXPECT_TRUE(app.network_wake_enabled);
  EXPECT_TRUE(app.audio_wake_enabled);
  // The two thresholds have different defaults, 1 for download and 0 for upload, so they can't
  // share one constant.
  EXPECT_EQ(app.network_download_threshold_bytes, 1u);
  EXPECT_EQ(app.network_upload_threshold_bytes, 0u);
  EXPECT_FALSE(s.app_suspension.suspendable_apps[1].enabled);
  EXPECT_EQ(s.app_suspension.suspendable_apps[1].network_download_threshold_bytes, 1u);
  for (const BackgroundEfficiencyRule& rule : s.background_efficiency.custom_rules) {
    EXPECT_EQ(rule.focus_efficiency_mode, TriState::Disabled);
    EXPECT_EQ(rule.background_efficiency_mode, TriState::Disabled);
  }
  ASSERT_EQ(s.timer_resolution.rules.size(), 1u);
  EXPECT_EQ(s.timer_resolution.rules[0].desired_100ns, 10000u);
}

// The same settings are read twice, once with keys and once by position, and the results must be
// equal. Moving a field in the reader's order breaks the array form while the table form still
// passes.
TEST(ReaderForms, RecordsReadPositionallyAsTheirTables) {
  const Settings table = read_ok(document(
      "by_activity",
      "by_activity = { enabled = true, idle_timeout_seconds = 5, "
      "switch_to_performance_on_resume = false, input_detection = { mouse = false }, "
      "power_plans = { power_save_guid = \"s\", performance_guid = \"p\" } }\n"
      "by_cpu_load = { enabled = true, rules = [{ enabled = false, name = \"n\", "
      "comparison = \"between\", threshold_percent = 1, upper_threshold_percent = 2, "
      "duration_seconds = 3 }] }\n"
      "process_priority = { enabled = true, exclusions = [{ executable_path = \"x\", "
      "process_foreground_priority = \"high\" }] }\n"
      "advanced_power_plan_tuning_presets = [{ name = \"T\", values = { core_parking_min = 1, "
      "performance_min = 2, performance_max = 3, boost_policy = 4, boost_mode = \"enabled\" } }]"));
  // In process_priority the exclusions are the tenth element, so the nine before them must be
  // written out. The table form names just the first of those nine, which means the other eight
  // here have to repeat the reading defaults for the sections to match. The two elements after the
  // exclusions are ignored.
  const Settings array = read_ok(document(
      "by_activity",
      "by_activity = [true, 5, false, [true, false], [\"s\", \"p\"]]\n"
      "by_cpu_load = [true, [[false, \"n\", \"between\", 1, 2, 3]]]\n"
      "process_priority = [true, true, \"default\", false, \"below_normal\", \"below_normal\", "
      "true, true, true, [[true, \"x\", \"high\"]], \"surplus\", {}]\n"
      "advanced_power_plan_tuning_presets = [[\"T\", [1, 2, 3, 4, \"enabled\"]]]"));
  EXPECT_EQ(array.by_activity, table.by_activity);
  // The second element of [true, false] is the mouse flag; the controller flag still ends up true.
  EXPECT_FALSE(array.by_activity.input_detection.mouse);
  EXPECT_TRUE(array.by_activity.input_detection.controller);
  EXPECT_EQ(array.by_cpu_load, table.by_cpu_load);
  EXPECT_EQ(array.process_priority, table.process_priority);
  ASSERT_EQ(array.process_priority.exclusions.size(), 1u);
  // The exclusion array ends after its third element, the foreground priority, so this optional
  // field stays empty.
  EXPECT_FALSE(array.process_priority.exclusions[0].process_visible_window_priority.has_value());
  EXPECT_EQ(array.advanced_power_plan_tuning_presets, table.advanced_power_plan_tuning_presets);
}

// An empty array reads like an empty table when the record requires nothing. The second rule gives
// four elements, and the fourth is the power plan.
TEST(ReaderForms, RecordsWithoutRequiredElementsAcceptEmptyArrays) {
  const Settings s = read_ok(
      document("by_foreground",
               "advanced = []\nby_foreground = [false, [[], [false, \"n\", \"p\", \"g\"]]]"));
  EXPECT_EQ(s.advanced, AdvancedSettings{});
  ASSERT_EQ(s.by_foreground.rules.size(), 2u);
  EXPECT_TRUE(s.by_foreground.rules[0].enabled);
  EXPECT_EQ(s.by_foreground.rules[1].power_plan_guid, "g");
}

TEST(ReaderForms, BatteryProfileAsArrayFollowsSectionPositions) {
  // Positions 0 to 16; 17 to 25 are left out.
  const std::string profile =
      "[" + section_value("general") + ", [], " + section_value("adaptive_engine") + ", [], " +
      section_value("by_activity") + ", {}, " + section_value("by_time") +
      ", [false, []], [false], [false, 7], [false], [true], [], [], [false], [false], " +
      section_value("adaptive_engine_process") + "]";
  // The profile has 17 elements. The 7 read back below is the second value of position 9, and
  // position 11 is the one that turns on processor_affinity_hard, so a shifted section order shows
  // up in these checks.
  const Settings s = read_ok(document({}, "on_battery = " + profile));
  ASSERT_TRUE(s.on_battery.has_value());
  const Settings& battery = *s.on_battery;
  EXPECT_EQ(battery.app_suspension.background_delay_seconds, 7u);
  EXPECT_TRUE(battery.processor_affinity_hard.enabled);
  EXPECT_TRUE(battery.by_cpu_load.rules.empty());
  EXPECT_EQ(battery.timer_resolution, default_settings().timer_resolution);
  EXPECT_FALSE(battery.on_battery.has_value());

  // Without element 16 the first missing required section is reported.
  const std::string short_profile = profile.substr(0, profile.rfind(", {")) + "]";
  // The cut is made at the last ", {" in the text, which must be the start of element 16. That
  // holds as long as the process section is an inline table with no further ", {" inside it. What
  // remains is positions 0 to 15, closed again with a bracket.
  ReadResult<Settings> read = read_settings_document(document({}, "on_battery = " + short_profile));
  ASSERT_FALSE(read.has_value());
  EXPECT_EQ(read.error().message, "invalid length 16, expected struct Settings with 26 elements");
}

TEST(ReaderForms, ProcessSettingsArrayLengths) {
  const struct {
    int elements;
    // The number in the message is the position of the first required element that is missing,
    // which need not be the array's length. With 3 elements, positions 3 to 5 can be left out and
    // position 6 is reported; with 31 elements, position 31 can be left out and 32 is reported.
    std::string message;
  } cases[] = {
      {0, "invalid length 0, expected struct AdaptiveEngineProcessSettingsWire with 44 elements"},
      {3, "invalid length 6, expected struct AdaptiveEngineProcessSettingsWire with 44 elements"},
      {31, "invalid length 32, expected struct AdaptiveEngineProcessSettingsWire with 44 elements"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.elements);
    std::string array = "[";
    // The filler has to suit the field at each position, so that the missing elements are what
    // makes the read fail. A field inserted into or moved within the section shifts these index
    // ranges.
    for (int i = 0; i < c.elements; ++i) {
      if (i > 0) array += ", ";
      // Booleans where booleans go, the embedded sections and the enumerations as readable values.
      if (i >= 12 && i <= 14) {
        array += "\"normal\"";
      } else if (i >= 15 && i <= 18) {
        array += "[true]";
      } else if (i >= 25 && i <= 27) {
        array += "\"low\"";
      } else {
        array += "true";
      }
    }
    array += "]";
    ReadResult<Settings> read = read_settings_document(
        document("adaptive_engine_process", "adaptive_engine_process = " + array));
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error().message, c.message);
  }
}

TEST(ReaderForms, PresetsCarryTheirOwnValidatedProcessSettings) {
  const std::string preset =
      "{ name = \"P\", processor_power_policy_enabled = false, "
      "base_processor_policy = [1, 2, 3, 250, \"aggressive\"], "
      "background_pressure_profile = [1, \"enabled\", 2, \"disabled\"], "
      "focus_and_launch_profile = [3, \"enabled\", 4, \"disabled\"], adaptive_engine_process = " +
      section_value("adaptive_engine_process") + " }";
  const Settings s =
      read_ok(document("adaptive_engine_presets", "adaptive_engine_presets = [" + preset + "]"));
  ASSERT_EQ(s.adaptive_engine_presets.size(), 1u);
  // A boost policy of 250 is kept as written, without clamping to 100.
  EXPECT_EQ(s.adaptive_engine_presets[0].base_processor_policy.boost_policy, 250u);
  EXPECT_EQ(s.adaptive_engine_presets[0].adaptive_engine_process, s.adaptive_engine_process);

  std::string zones_on = preset;
  const std::string flag = "dynamic_resource_zones_enabled = false";
  // The flag must occur in the section text with exactly this spelling and spacing. If it did not,
  // find would return npos and replace would throw std::out_of_range.
  zones_on.replace(zones_on.find(flag), flag.size(), "dynamic_resource_zones_enabled = true");
  ReadResult<Settings> read = read_settings_document(
      document("adaptive_engine_presets", "adaptive_engine_presets = [" + zones_on + "]"));
  ASSERT_FALSE(read.has_value());
  // The path names the list and the key inside the preset, but not the preset's index in the list.
  EXPECT_EQ(read.error().key_path,
            (std::vector<std::string>{"adaptive_engine_presets", "adaptive_engine_process"}));
  EXPECT_TRUE(read.error().span.has_value());
}

// Two profiles are nested, and the inner one has no on_battery key of its own, so the third level
// must be empty. The ASSERTs guard the dereferences that follow them.
TEST(ReaderForms, NestedBatteryProfileKeepsItsOwnProfile) {
  const Settings s = read_ok(document(
      {}, "on_battery = " + inline_profile("on_battery = " + inline_profile("advanced = []"))));
  ASSERT_TRUE(s.on_battery.has_value());
  ASSERT_TRUE(s.on_battery->on_battery.has_value());
  EXPECT_FALSE(s.on_battery->on_battery->on_battery.has_value());
}

}  // namespace
}  // namespace quellmark
