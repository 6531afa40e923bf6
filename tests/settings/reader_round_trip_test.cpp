// Writes settings with the program's writer and reads them back with the program's reader: every
// value must come back equal, including paths with quotes and backslashes and non-ASCII names.

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "settings/settings.h"
#include "settings/reader_document.h"
#include "settings/settings_compare.h"
#include "settings/settings_reader.h"
#include "settings/settings_writer.h"
#include "settings/toml/reader.h"
#include "settings_test_support.h"

namespace quellmark {
namespace {

using settings_testing::document_of;
using settings_testing::exclusion;

ProcessExclusionRule every_override(std::string path) {
  ProcessExclusionRule rule = exclusion(std::move(path), false);
  rule.process_foreground_priority = PriorityClass::High;
  rule.process_visible_window_priority = PriorityClass::Default;
  rule.process_background_priority = PriorityClass::Idle;
  rule.thread_foreground_priority = ThreadPriorityLevel::TimeCritical;
  rule.thread_visible_window_priority = ThreadPriorityLevel::Lowest;
  rule.thread_background_priority = ThreadPriorityLevel::Idle;
  rule.dynamic_priority_boost_foreground = TriState::Enabled;
  rule.dynamic_priority_boost_visible_window = TriState::Default;
  rule.dynamic_priority_boost_background = TriState::Disabled;
  rule.io_foreground_priority = IoPriorityLevel::Critical;
  rule.io_visible_window_priority = IoPriorityLevel::Low;
  rule.io_background_priority = IoPriorityLevel::VeryLow;
  rule.gpu_foreground_priority = PriorityClass::Realtime;
  rule.gpu_visible_window_priority = PriorityClass::Normal;
  rule.gpu_background_priority = PriorityClass::BelowNormal;
  rule.memory_foreground_priority = MemoryPriorityLevel::Medium;
  rule.memory_visible_window_priority = MemoryPriorityLevel::BelowNormal;
  rule.memory_background_priority = MemoryPriorityLevel::VeryLow;
  return rule;
}

// Every section differs from the defaults, every list has entries, every optional is present.
Settings fully_populated() {
  const std::string odd_path = R"(C:\Program Files\"Quoted" App's\ünï 日本\run.exe)";
  const std::string unc_path = R"(\\server\share\tab	and 'single'.exe)";
  Settings s = default_settings();
  s.general = {false,
               true,
               true,
               true,
               false,
               false,
               UpdateChannel::Stable,
               ThemeMode::Dark,
               {AccentSource::Custom, 0xABCDEF, {0, 0xFFFFFF, 5030655}},
               Language::ZhTw,
               true,
               false,
               false,
               AnimationMode::On,
               true,
               0};
  s.advanced = {ActionLogMode::Error, 255, true, true};
  s.adaptive_engine = {true,
                       false,
                       {1, 2, 3, 250, BoostMode::EfficientAggressiveAtGuaranteed},
                       {4, BoostMode::Enabled, 5, BoostMode::AggressiveAtGuaranteed},
                       {6, BoostMode::Disabled, 4294967295u, BoostMode::Aggressive}};

  AdaptiveEngineProcessSettings& p = s.adaptive_engine_process;
  p.process_priority_enabled = false;
  p.process_priority_foreground_detection_enabled = false;
  p.process_priority_preserve_background = true;
  p.background_efficiency_mode = false;
  p.focus_process_priority = PriorityClass::Realtime;
  p.io_priority.exclusions = {every_override(odd_path)};
  p.thread_priority.exclusions = {exclusion(unc_path)};
  p.dynamic_priority_boost.exclusions = {exclusion("C:\\boost.exe")};
  p.gpu_priority.exclusions = {exclusion("C:\\gpu.exe")};
  p.memory_priority_enabled = true;
  p.memory_priority_preserve_visible_window = false;
  p.background_memory_priority = MemoryPriorityLevel::Normal;
  p.dynamic_resource_zones_enabled = true;
  p.dynamic_resource_zone_settings = {1, ProcessorSelection::Custom, {0, 17, 63}};
  p.cpu_allocation_method = CpuAllocationMethod::ProcessorAffinityHard;
  p.background_processor_selection = ProcessorSelection::PerformanceCoresNoSmt;
  p.processor_limit_percent = 255;
  p.specific_processors = {3, 1, 2};
  p.reaction_time_ms = 9223372036854775807ull;
  p.maximum_restrained_apps = 0;
  p.custom_rules = {every_override(unc_path), exclusion("C:\\custom.exe")};

  AdaptiveEnginePreset preset;
  preset.name = "Ausgewogen – 平衡 \"quiet\"";
  preset.processor_power_policy_enabled = false;
  preset.base_processor_policy = {7, 8, 9, 10, BoostMode::EfficientEnabled};
  preset.background_pressure_profile = {11, BoostMode::Aggressive, 12, BoostMode::Enabled};
  preset.focus_and_launch_profile = {13, BoostMode::EfficientAggressive, 14, BoostMode::Disabled};
  preset.adaptive_engine_process = p;
  preset.adaptive_engine_process.dynamic_resource_zones_enabled = false;
  preset.adaptive_engine_process.dynamic_resource_zone_settings = {
      99, ProcessorSelection::Custom, {}};
  s.adaptive_engine_presets = {preset, preset};
  s.adaptive_engine_presets[1].name = "Line\nbreak\\tab\t";

  s.by_activity = {true, 0, false, {false, true, false}, {"power-save-guid", "perf-guid"}};
  s.by_foreground = {true,
                     {{true, "Spiel ünïcödé", odd_path, "a1b2c3d4-0000-0000-0000-000000000000"},
                      {false, "", unc_path, "guid-2"}}};
  s.by_time = {true,
               {{false, "Nacht 夜", {Weekday::Sun, Weekday::Sun, Weekday::Wed}, "25:99", "", "g"},
                {true, "", {}, "00:00", "23:59", "other"}}};
  s.by_cpu_load = {true,
                   {{false, "Between", CpuLoadComparison::Between, 10, 200, 0, "low", true, "else"},
                    {true, "Else", CpuLoadComparison::Else, 255, 0, 5, "x", false, "y"}}};
  s.background_efficiency = {
      true,
      false,
      true,
      true,
      true,
      false,
      EfficiencyAggressiveness::Balanced,
      {{false, odd_path, TriState::Enabled, TriState::Default, TriState::Disabled}}};
  s.app_suspension = {true,
                      0,
                      true,
                      1,
                      2,
                      true,
                      3,
                      true,
                      4,
                      {{false, unc_path, false, false, 0, NetworkThresholdUnit::Gigabits, 7,
                        NetworkThresholdUnit::Kilobits}}};
  s.cpu_sets_soft = {true, {{false, odd_path, 0, 1, 0x7FFF'FFFF'FFFF'FFFFull}}};
  s.processor_affinity_hard = {true, {{true, "C:\\hard.exe", 2, 3, 4}}};
  s.cpu_allocation_presets = {{"Even cores – 偶数", 0x5555}, {"All", 0xFF}};
  s.advanced_power_plan_tuning_presets = {{"Tuned ✓", {9, 8, 7, 6, BoostMode::Aggressive}}};
  s.cpu_limiter = {
      true,
      1,
      2,
      3,
      {{false, odd_path, TriState::Enabled, TriState::Disabled, TriState::Default, 0, 99, 255}}};
  s.by_running_app = {true, {{false, "Render – レンダー", unc_path, "plan"}}};
  s.process_priority.enabled = true;
  s.process_priority.foreground_priority = PriorityClass::High;
  s.process_priority.exclusions = {every_override(odd_path)};
  s.thread_priority.visible_window_priority = ThreadPriorityLevel::Highest;
  s.thread_priority.exclusions = {every_override(unc_path)};
  s.dynamic_priority_boost.background_boost = TriState::Enabled;
  s.dynamic_priority_boost.exclusions = {every_override("C:\\d.exe")};
  s.io_priority.preserve_background_priority = false;
  s.io_priority.exclusions = {every_override("C:\\io.exe")};
  s.gpu_priority.visible_window_detection_enabled = true;
  s.gpu_priority.exclusions = {every_override("C:\\g.exe")};
  s.memory_priority.background_priority = MemoryPriorityLevel::VeryLow;
  s.memory_priority.exclusions = {every_override("C:\\m.exe")};
  s.memory_trim = {true, 0, 0, 1, {every_override(odd_path)}};
  s.timer_resolution = {true, 5000, {{false, unc_path, 0}}};

  Settings battery = s;
  battery.general.theme_mode = ThemeMode::Light;
  battery.by_time.rules.pop_back();
  Settings inner = default_settings();
  inner.general.language = Language::ZhTw;
  battery.on_battery.emplace(inner);
  s.on_battery.emplace(battery);
  return s;
}

Settings read_back(const Settings& settings) {
  const std::string text = document_of(settings);
  Result<Settings> back = parse_settings_toml("C:\\Users\\me\\settings.toml", text);
  EXPECT_TRUE(back.has_value()) << (back ? "" : back.error().message) << "\n" << text;
  return back ? *back : Settings{};
}

TEST(ReaderRoundTrip, DefaultSettingsReadBackEqual) {
  const Settings defaults = default_settings();
  const Settings back = read_back(defaults);
  EXPECT_TRUE(settings_eq(back, defaults));
  EXPECT_FALSE(back.on_battery.has_value());
}

TEST(ReaderRoundTrip, GoldenDefaultDocumentReadsAsDefaults) {
  Result<Settings> back =
      parse_settings_toml("settings.toml", settings_testing::read_golden("default_settings.toml"));
  ASSERT_TRUE(back.has_value()) << back.error().message;
  EXPECT_TRUE(settings_eq(*back, default_settings()));
}

TEST(ReaderRoundTrip, FullyPopulatedSettingsReadBackEqual) {
  const Settings s = fully_populated();
  const Settings back = read_back(s);
  EXPECT_TRUE(settings_eq(back, s));
  // Narrows a failure down to a section.
  EXPECT_EQ(back.general, s.general);
  EXPECT_EQ(back.adaptive_engine, s.adaptive_engine);
  EXPECT_EQ(back.adaptive_engine_process, s.adaptive_engine_process);
  EXPECT_EQ(back.adaptive_engine_presets, s.adaptive_engine_presets);
  EXPECT_EQ(back.by_foreground, s.by_foreground);
  EXPECT_EQ(back.by_time, s.by_time);
  EXPECT_EQ(back.by_cpu_load, s.by_cpu_load);
  EXPECT_EQ(back.process_priority, s.process_priority);
  EXPECT_EQ(back.memory_trim, s.memory_trim);
  ASSERT_TRUE(back.on_battery.has_value());
  EXPECT_EQ(back.on_battery->general.theme_mode, ThemeMode::Light);
  ASSERT_TRUE(back.on_battery->on_battery.has_value());
  EXPECT_EQ(back.on_battery->on_battery->general.language, Language::ZhTw);
}

// Walks the reader's own field tables: every key of every record must be in the written
// document at least once, so a key the writer forgets fails here even where a default would
// have hidden it.
TEST(ReaderRoundTrip, EveryFieldOfEveryRecordIsWrittenAndReadBack) {
  const Settings s = fully_populated();
  const std::string text = document_of(s);
  Result<tomldoc::Value, tomldoc::ParseError> document = tomldoc::parse_document(text);
  ASSERT_TRUE(document.has_value()) << document.error().report;

  // record -> key -> present in at least one instance
  std::map<std::string, std::map<std::string, bool>, std::less<>> found;
  ReadContext context;
  context.observe_field = [&](std::string_view record, std::string_view key, bool present) {
    bool& seen = found[std::string(record)][std::string(key)];
    seen = seen || present;
  };
  ReadResult<Settings> back = deserialize_settings(*document, context);
  ASSERT_TRUE(back.has_value()) << back.error().message;
  EXPECT_TRUE(settings_eq(*back, s));

  const std::vector<SettingsRecordFields> tables = settings_record_fields();
  ASSERT_GT(tables.size(), 30u);
  std::set<std::string_view> listed;
  for (const SettingsRecordFields& table : tables) {
    listed.insert(table.record);
    auto record = found.find(table.record);
    if (record == found.end()) {
      ADD_FAILURE() << "the fixture never reaches " << table.record;
      continue;
    }
    for (std::string_view key : table.keys) {
      auto field = record->second.find(std::string(key));
      EXPECT_TRUE(field != record->second.end() && field->second)
          << table.record << " field `" << key << "` is never written";
    }
    EXPECT_EQ(record->second.size(), table.keys.size()) << table.record;
  }
  // A record read through a table of its own must be listed, or its fields go unchecked.
  for (const auto& [record, keys] : found)
    EXPECT_TRUE(listed.count(record)) << record << " has no entry in settings_record_fields()";
}

TEST(ReaderRoundTrip, LeadingByteOrderMarkIsSkippedOnce) {
  const std::string text = document_of(default_settings());
  Result<Settings> once = parse_settings_toml("s.toml", "\xEF\xBB\xBF" + text);
  ASSERT_TRUE(once.has_value()) << once.error().message;
  EXPECT_TRUE(settings_eq(*once, default_settings()));
  Result<Settings> twice = parse_settings_toml("s.toml", "\xEF\xBB\xBF\xEF\xBB\xBF" + text);
  ASSERT_FALSE(twice.has_value());
  EXPECT_EQ(twice.error().message.rfind("Failed to parse s.toml: TOML parse error at line 1", 0),
            0u)
      << twice.error().message;
}

}  // namespace
}  // namespace quellmark
