#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "settings/settings.h"
#include "settings/settings_writer.h"
#include "settings_test_support.h"

namespace quellmark {
namespace {

using settings_testing::document_of;
using settings_testing::exclusion;
using settings_testing::parse_independently;
using settings_testing::read_golden;

// The block of lines that starts with `header` and ends before the next blank line.
std::string block(const std::string& document, const std::string& header) {
  const std::size_t begin = document.find("\n" + header + "\n");
  if (begin == std::string::npos) return "<no " + header + ">";
  const std::size_t end = document.find("\n\n", begin + 1);
  return document.substr(begin + 1, end == std::string::npos ? std::string::npos : end - begin);
}

std::vector<std::string> headers(const std::string& document) {
  std::vector<std::string> out;
  std::size_t pos = 0;
  while (pos < document.size()) {
    const std::size_t end = document.find('\n', pos);
    const std::string line = document.substr(pos, end - pos);
    if (!line.empty() && line.front() == '[') out.push_back(line);
    pos = end == std::string::npos ? document.size() : end + 1;
  }
  return out;
}

std::size_t position(const std::string& document, const std::string& line) {
  const std::size_t at = document.find("\n" + line + "\n");
  return at == std::string::npos ? std::string::npos : at + 1;
}

TEST(SettingsWriter, DefaultDocumentMatchesTheGoldenFileByteForByte) {
  const std::string golden = read_golden("default_settings.toml");
  ASSERT_FALSE(golden.empty());
  EXPECT_EQ(document_of(default_settings()), golden);
}

TEST(SettingsWriter, DefaultDocumentHasTwentyFiveSectionsAndParses) {
  const std::string text = document_of(default_settings());
  EXPECT_EQ(text.rfind("adaptive_engine_presets = []\ncpu_allocation_presets = []\n"
                       "advanced_power_plan_tuning_presets = []\n\n[general]\n",
                       0),
            0u);
  const toml::table root = parse_independently(text);
  EXPECT_EQ(root.size(), 25u);
  EXPECT_FALSE(root.contains("on_battery"));
  EXPECT_EQ(text.find("on_battery"), std::string::npos);
  EXPECT_EQ(text.back(), '\n');
  EXPECT_EQ(text.find("\n\n\n"), std::string::npos);
}

struct QuotingCase {
  const char* what;
  std::string value;
  std::string written;
};

TEST(SettingsWriter, StringsTakeTheFirstQuotingRungThatHoldsThem) {
  const std::vector<QuotingCase> cases = {
      {"plain", "Night Idle Plan", R"("Night Idle Plan")"},
      {"tab stays basic", "a\tb", "\"a\tb\""},
      {"empty", "", R"("")"},
      {"path", R"(C:\Program Files\App\app.exe)", R"('C:\Program Files\App\app.exe')"},
      {"double quote", R"(say "hi")", R"('say "hi"')"},
      {"path with single quote", R"(C:\Bob's\app.exe)", R"('''C:\Bob's\app.exe''')"},
      {"line feed", "one\ntwo", "\"\"\"one\ntwo\"\"\""},
      {"quote and apostrophe", R"(it's "x")", R"("""it's "x"""")"},
      {"leading line feed", "\nx", "\"\"\"\n\nx\"\"\""},
      {"backslash and line feed", "a\\b\nc", "'''a\\b\nc'''"},
      {"triple double and apostrophe", R"(""" and ')", R"('''""" and '''')"},
      {"carriage return", "a\rb", R"("a\rb")"},
      {"carriage return and line feed", "a\r\nb", "\"\"\"a\\r\nb\"\"\""},
      {"escape with backslash", "a\x01\\b", R"("a\u0001\\b")"},
      {"three of each and a line feed", "\"\"\"'''\\\n", "\"\"\"\\\"\\\"\\\"'''\\\\\n\"\"\""},
      {"delete character", "a\x7f", R"("a\u007F")"},
  };
  for (const QuotingCase& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string written = toml_quote_string(c.value);
    EXPECT_EQ(written, c.written);
    const toml::table parsed = parse_independently("v = " + written + "\n");
    EXPECT_EQ(parsed["v"].value<std::string>(), c.value);
  }
}

TEST(SettingsWriter, OneCpuAllocationPresetBecomesATableBetweenTheAllocationAndLimiterTables) {
  Settings settings = default_settings();
  settings.cpu_allocation_presets.push_back({"Gaming", 0xF0});
  settings.advanced_power_plan_tuning_presets.push_back(
      {"Quiet", {5, 10, 80, 50, BoostMode::Enabled}});
  const std::string text = document_of(settings);
  EXPECT_EQ(text.rfind("adaptive_engine_presets = []\n\n[general]\n", 0), 0u);
  EXPECT_EQ(text.find("cpu_allocation_presets = []"), std::string::npos);
  EXPECT_EQ(block(text, "[[cpu_allocation_presets]]"),
            "[[cpu_allocation_presets]]\nname = \"Gaming\"\ncore_mask = 240\n");
  EXPECT_EQ(block(text, "[[advanced_power_plan_tuning_presets]]"),
            "[[advanced_power_plan_tuning_presets]]\nname = \"Quiet\"\n");
  EXPECT_EQ(block(text, "[advanced_power_plan_tuning_presets.values]"),
            "[advanced_power_plan_tuning_presets.values]\ncore_parking_min = 5\n"
            "performance_min = 10\nperformance_max = 80\nboost_policy = 50\n"
            "boost_mode = \"enabled\"\n");
  const std::size_t hard = position(text, "[processor_affinity_hard]");
  const std::size_t preset = position(text, "[[cpu_allocation_presets]]");
  const std::size_t tuning = position(text, "[[advanced_power_plan_tuning_presets]]");
  const std::size_t limiter = position(text, "[cpu_limiter]");
  EXPECT_LT(hard, preset);
  EXPECT_LT(preset, tuning);
  EXPECT_LT(tuning, limiter);
  const toml::table root = parse_independently(text);
  EXPECT_EQ(root["cpu_allocation_presets"][0]["core_mask"].value<std::int64_t>(), 240);
  EXPECT_EQ(
      root["advanced_power_plan_tuning_presets"][0]["values"]["boost_mode"].value<std::string>(),
      "enabled");
}

TEST(SettingsWriter, PlainListsStayOnOneLineUpToOneElement) {
  Settings settings = default_settings();
  settings.by_time.rules[0].days = {Weekday::Mon};
  settings.general.accent.custom_colors = {16711680, 255};
  ByTimeRule none = settings.by_time.rules[0];
  none.days.clear();
  settings.by_time.rules.push_back(none);
  const std::string text = document_of(settings);
  EXPECT_NE(text.find("\ndays = [\"mon\"]\n"), std::string::npos);
  EXPECT_NE(text.find("\ndays = []\n"), std::string::npos);
  EXPECT_NE(text.find("\ncustom_colors = [\n    16711680,\n    255,\n]\n"), std::string::npos);
  const toml::table root = parse_independently(text);
  EXPECT_EQ(root["general"]["accent"]["custom_colors"][1].value<std::int64_t>(), 255);
}

TEST(SettingsWriter, AbsentOptionalsLeaveNoLineAndPresentOnesSitInDeclarationOrder) {
  Settings settings = default_settings();
  ByCpuLoadRule& rule = settings.by_cpu_load.rules[0];
  rule.comparison = CpuLoadComparison::Between;
  rule.upper_threshold_percent = 40;
  rule.power_plan_guid = "381b4222-f694-41f0-9685-ff5bb260df2e";
  rule.else_power_plan_guid = "a1841308-3541-4fab-bc81-f71556f20b4a";
  settings.by_activity.power_plans.power_save_guid = "a1841308-3541-4fab-bc81-f71556f20b4a";
  settings.by_foreground.rules.push_back({true, "Game", R"(C:\Games\game.exe)", std::nullopt});
  const std::string text = document_of(settings);
  EXPECT_EQ(block(text, "[[by_cpu_load.rules]]"),
            "[[by_cpu_load.rules]]\nenabled = true\nname = \"Low CPU Idle\"\n"
            "comparison = \"between\"\nthreshold_percent = 15\nupper_threshold_percent = 40\n"
            "duration_seconds = 60\npower_plan_guid = \"381b4222-f694-41f0-9685-ff5bb260df2e\"\n"
            "else_enabled = false\n"
            "else_power_plan_guid = \"a1841308-3541-4fab-bc81-f71556f20b4a\"\n");
  EXPECT_EQ(block(text, "[by_activity.power_plans]"),
            "[by_activity.power_plans]\n"
            "power_save_guid = \"a1841308-3541-4fab-bc81-f71556f20b4a\"\n");
  EXPECT_EQ(block(text, "[[by_foreground.rules]]"),
            "[[by_foreground.rules]]\nenabled = true\nname = \"Game\"\n"
            "executable_path = 'C:\\Games\\game.exe'\n");
  EXPECT_EQ(text.find("power_plan_guid = \"\""), std::string::npos);
  parse_independently(text);
}

TEST(SettingsWriter, ExclusionRulesWriteOnlyTheTierValuesThatAreSet) {
  Settings settings = default_settings();
  settings.process_priority.exclusions.push_back(exclusion(R"(C:\A\a.exe)"));
  ProcessExclusionRule with_default = exclusion(R"(C:\B\b.exe)", false);
  with_default.process_foreground_priority = PriorityClass::Default;
  with_default.memory_background_priority = MemoryPriorityLevel::VeryLow;
  settings.process_priority.exclusions.push_back(with_default);
  const std::string text = document_of(settings);
  EXPECT_EQ(block(text, "[[process_priority.exclusions]]"),
            "[[process_priority.exclusions]]\nenabled = true\nexecutable_path = 'C:\\A\\a.exe'\n");
  EXPECT_NE(text.find("[[process_priority.exclusions]]\nenabled = false\nexecutable_path = "
                      "'C:\\B\\b.exe'\nprocess_foreground_priority = \"default\"\n"
                      "memory_background_priority = \"very_low\"\n"),
            std::string::npos);
  // The section's own plain keys stay above its rule tables.
  EXPECT_EQ(block(text, "[process_priority]").find("exclusions"), std::string::npos);
  parse_independently(text);
}

TEST(SettingsWriter, AdaptiveEngineProcessWritesNestedTablesAfterItsPlainKeys) {
  Settings settings = default_settings();
  settings.adaptive_engine_process.specific_processors = {2, 3};
  settings.adaptive_engine_process.custom_rules.push_back(exclusion(R"(C:\X\x.exe)"));
  const std::string text = document_of(settings);
  const std::string plain = block(text, "[adaptive_engine_process]");
  EXPECT_NE(plain.find("\nspecific_processors = [\n    2,\n    3,\n]\n"), std::string::npos);
  EXPECT_EQ(plain.find("custom_rules"), std::string::npos);
  const std::size_t zones =
      position(text, "[adaptive_engine_process.dynamic_resource_zone_settings]");
  const std::size_t gpu = position(text, "[adaptive_engine_process.gpu_priority]");
  const std::size_t rules = position(text, "[[adaptive_engine_process.custom_rules]]");
  EXPECT_LT(gpu, zones);
  EXPECT_LT(zones, rules);
  EXPECT_LT(rules, position(text, "[process_priority]"));
  parse_independently(text);
}

TEST(SettingsWriter, AdaptiveEnginePresetsNestTheirTablesUnderThePresetName) {
  Settings settings = default_settings();
  AdaptiveEnginePreset preset;
  preset.name = "Night";
  preset.adaptive_engine_process.dynamic_resource_zone_settings.foreground_share_percent = 60;
  settings.adaptive_engine_presets.push_back(preset);
  const std::string text = document_of(settings);
  EXPECT_EQ(
      text.rfind("cpu_allocation_presets = []\nadvanced_power_plan_tuning_presets = []\n\n", 0),
      0u);
  const std::vector<std::string> expected = {
      "[[adaptive_engine_presets]]",
      "[adaptive_engine_presets.base_processor_policy]",
      "[adaptive_engine_presets.background_pressure_profile]",
      "[adaptive_engine_presets.focus_and_launch_profile]",
      "[adaptive_engine_presets.adaptive_engine_process]",
      "[adaptive_engine_presets.adaptive_engine_process.io_priority]",
      "[adaptive_engine_presets.adaptive_engine_process.thread_priority]",
      "[adaptive_engine_presets.adaptive_engine_process.dynamic_priority_boost]",
      "[adaptive_engine_presets.adaptive_engine_process.gpu_priority]",
      "[adaptive_engine_presets.adaptive_engine_process.dynamic_resource_zone_settings]",
      "[by_activity]",
  };
  const std::vector<std::string> all = headers(text);
  const auto first = std::find(all.begin(), all.end(), expected.front());
  ASSERT_NE(first, all.end());
  EXPECT_EQ(std::vector<std::string>(first, first + expected.size()), expected);
  const toml::table root = parse_independently(text);
  EXPECT_EQ(root["adaptive_engine_presets"][0]["adaptive_engine_process"]
                ["dynamic_resource_zone_settings"]["foreground_share_percent"]
                    .value<std::int64_t>(),
            60);
}

TEST(SettingsWriter, BatteryProfileIsTheLastSectionWithItsOwnPresetKeys) {
  Settings settings = default_settings();
  settings.on_battery.emplace(default_settings());
  settings.on_battery->process_priority.enabled = true;
  std::string text = document_of(settings);
  const std::string main_part = document_of(default_settings());
  ASSERT_EQ(text.compare(0, main_part.size(), main_part), 0);
  EXPECT_EQ(
      text.substr(main_part.size(), 120),
      std::string("\n[on_battery]\nadaptive_engine_presets = []\ncpu_allocation_presets = []\n"
                  "advanced_power_plan_tuning_presets = []\n\n[on_battery.general]\n")
          .substr(0, 120));
  std::vector<std::string> battery_headers;
  for (const std::string& h : headers(text.substr(main_part.size())))
    battery_headers.push_back(h);
  EXPECT_EQ(battery_headers.size(), headers(main_part).size() + 1);
  toml::table root = parse_independently(text);
  EXPECT_EQ(root.size(), 26u);
  EXPECT_EQ(root["on_battery"]["process_priority"]["enabled"].value<bool>(), true);

  // With every preset list filled the profile has no header of its own.
  Settings filled = default_settings();
  AdaptiveEnginePreset preset;
  preset.name = "A";
  filled.adaptive_engine_presets.push_back(preset);
  filled.cpu_allocation_presets.push_back({"B", 1});
  filled.advanced_power_plan_tuning_presets.push_back({"C", {}});
  Settings with_battery = filled;
  with_battery.on_battery.emplace(filled);
  text = document_of(with_battery);
  EXPECT_EQ(text.find("[on_battery]"), std::string::npos);
  EXPECT_NE(text.find("\n\n[[on_battery.adaptive_engine_presets]]\nname = \"A\"\n"),
            std::string::npos);
  EXPECT_NE(text.find("\n\n[[on_battery.cpu_allocation_presets]]\n"), std::string::npos);
  EXPECT_NE(text.find("\n\n[on_battery.general]\n"), std::string::npos);
  root = parse_independently(text);
  EXPECT_EQ(root["on_battery"]["cpu_allocation_presets"][0]["name"].value<std::string>(), "B");
}

TEST(SettingsWriter, SixtyFourBitValuesAboveTheTomlRangeStopTheWriting) {
  struct Case {
    const char* what;
    void (*change)(Settings&);
  };
  const std::vector<Case> cases = {
      {"preset mask with bit 63",
       [](Settings& s) {
         s.cpu_allocation_presets.push_back({"Top", 1ull << 63});
       }},
      {"rule mask",
       [](Settings& s) {
         s.cpu_sets_soft.rules.push_back({true, R"(C:\a.exe)", 1, 1, 0x8000000000000001ull});
       }},
      {"interval", [](Settings& s) { s.general.check_interval_ms = ~0ull; }},
      {"battery profile",
       [](Settings& s) {
         s.on_battery.emplace(default_settings());
         s.on_battery->app_suspension.background_delay_seconds = 9223372036854775808ull;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Settings settings = default_settings();
    c.change(settings);
    Result<std::string> text = settings_toml_text(settings);
    ASSERT_FALSE(text.has_value());
    EXPECT_EQ(text.error().message, "out-of-range value for u64 type");
  }
  Settings largest = default_settings();
  largest.cpu_allocation_presets.push_back({"Max", 9223372036854775807ull});
  const std::string text = document_of(largest);
  EXPECT_NE(text.find("core_mask = 9223372036854775807\n"), std::string::npos);
  EXPECT_EQ(
      parse_independently(text)["cpu_allocation_presets"][0]["core_mask"].value<std::int64_t>(),
      INT64_MAX);
}

TEST(SettingsWriter, BatteryProfilesNestedBeyondTheBoundAreRefused) {
  auto nested = [](int depth) {
    Settings root = default_settings();
    Settings* at = &root;
    for (int i = 0; i < depth; ++i)
      at = &at->on_battery.emplace(default_settings());
    return root;
  };
  const Result<std::string> deepest = settings_toml_text(nested(kMaxBatteryProfileDepth));
  ASSERT_TRUE(deepest.has_value());
  EXPECT_NE(deepest->find("[on_battery.on_battery.general]"), std::string::npos);
  parse_independently(*deepest);
  const Result<std::string> too_deep = settings_toml_text(nested(kMaxBatteryProfileDepth + 1));
  ASSERT_FALSE(too_deep.has_value());
  EXPECT_EQ(too_deep.error().message,
            "Battery profiles nested more than 8 levels deep cannot be written.");
}

TEST(SettingsWriter, EveryRecordKindParsesBackToTheWrittenValues) {
  Settings s = default_settings();
  s.general.language = Language::ZhTw;
  s.general.accent.source = AccentSource::Custom;
  s.app_suspension.suspendable_apps.push_back({true, R"(C:\Chat\chat.exe)", true, false, 1024,
                                               NetworkThresholdUnit::Kilobytes, 7,
                                               NetworkThresholdUnit::Megabits});
  s.background_efficiency.custom_rules.push_back(
      {true, "C:/Tools/tool.exe", TriState::Enabled, TriState::Default, TriState::Disabled});
  s.cpu_limiter.rules.push_back({false, R"(C:\It's\x.exe)", TriState::Enabled, TriState::Default,
                                 TriState::Disabled, 10, 20, 30});
  s.timer_resolution.rules.push_back({true, "D:\\Audio\\daw.exe", 5000});
  s.by_running_app.rules.push_back({true, "Render", R"(C:\R\r.exe)", "guid-1"});
  s.memory_trim.exclusions.push_back(exclusion("C:\\M\\m.exe"));
  const std::string text = document_of(s);
  EXPECT_NE(text.find("\nlanguage = \"zh-tw\"\n"), std::string::npos);
  toml::table root = parse_independently(text);
  EXPECT_EQ(root["general"]["language"].value<std::string>(), "zh-tw");
  auto app = root["app_suspension"]["suspendable_apps"][0];
  EXPECT_EQ(app["executable_path"].value<std::string>(), R"(C:\Chat\chat.exe)");
  EXPECT_EQ(app["network_download_threshold_bytes"].value<std::int64_t>(), 1024);
  EXPECT_EQ(app["network_upload_threshold_unit"].value<std::string>(), "megabits");
  EXPECT_EQ(root["background_efficiency"]["custom_rules"][0]["background_efficiency_mode"]
                .value<std::string>(),
            "disabled");
  EXPECT_EQ(root["cpu_limiter"]["rules"][0]["executable_path"].value<std::string>(),
            R"(C:\It's\x.exe)");
  EXPECT_EQ(
      root["cpu_limiter"]["rules"][0]["background_allowed_cpu_time_percent"].value<std::int64_t>(),
      30);
  EXPECT_EQ(root["timer_resolution"]["rules"][0]["desired_100ns"].value<std::int64_t>(), 5000);
  EXPECT_EQ(root["by_running_app"]["rules"][0]["power_plan_guid"].value<std::string>(), "guid-1");
  EXPECT_EQ(root["memory_trim"]["exclusions"][0]["enabled"].value<bool>(), true);
}

}  // namespace
}  // namespace quellmark
