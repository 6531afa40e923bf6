#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "settings/settings.h"
#include "settings/settings_compare.h"
#include "settings/validation.h"
#include "settings_test_support.h"

namespace quellmark {
namespace {

using settings_testing::exclusion;

const std::string kShare =
    "Dynamic Resource Zones foreground share must be between 1 and 99 percent.";
const std::string kIndex =
    "Dynamic Resource Zones supports logical processor indices 0 through 63 only.";
const std::string kCustom =
    "Dynamic Resource Zones requires a nonempty custom background selection.";
const std::string kMissing =
    "Dynamic Resource Zones requires an explicit dynamic_resource_zone_settings block. Disable "
    "dynamic_resource_zones_enabled or provide foreground_share_percent, "
    "background_processor_selection and specific_processors.";

struct ZoneCase {
  const char* what;
  std::uint8_t share;
  ProcessorSelection selection;
  std::vector<std::uint8_t> processors;
  bool enabled;
  std::string message;  // empty: passes
};

TEST(SettingsValidation, ZoneChecksRunInOrder) {
  const auto C = ProcessorSelection::Custom;
  const auto L = ProcessorSelection::LeastUsed;
  const std::vector<ZoneCase> cases = {
      {"defaults", 75, L, {}, true, ""},
      {"share 0 while off", 0, L, {}, false, kShare},
      {"share 100 while off", 100, L, {}, false, kShare},
      {"share 1 and 99 pass", 1, L, {}, true, ""},
      {"share 99", 99, L, {}, true, ""},
      {"index 63 passes", 50, C, {63}, true, ""},
      {"index 64 fails while off", 50, L, {2, 64}, false, kIndex},
      {"share before index", 0, C, {64}, true, kShare},
      {"index before empty custom", 50, C, {64}, true, kIndex},
      {"empty custom while on", 50, C, {}, true, kCustom},
      {"empty custom while off", 50, C, {}, false, ""},
  };
  for (const ZoneCase& c : cases) {
    SCOPED_TRACE(c.what);
    const DynamicResourceZoneSettings zone{c.share, c.selection, c.processors};
    const Result<void> result = validate_dynamic_resource_zones(zone, c.enabled);
    if (c.message.empty()) {
      EXPECT_TRUE(result.has_value());
    } else {
      ASSERT_FALSE(result.has_value());
      EXPECT_EQ(result.error().message, c.message);
    }
  }
}

TEST(SettingsValidation, WireRecordsGetTheDefaultBlockOnlyWhileZonesAreOff) {
  AdaptiveEngineProcessSettingsWire wire;
  wire.fields.dynamic_resource_zone_settings.foreground_share_percent = 10;  // never used
  wire.fields.reaction_time_ms = 2500;
  Result<AdaptiveEngineProcessSettings> read = adaptive_engine_process_settings_from_wire(wire);
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->dynamic_resource_zone_settings, DynamicResourceZoneSettings{});
  EXPECT_EQ(read->reaction_time_ms, 2500u);

  wire.fields.dynamic_resource_zones_enabled = true;
  read = adaptive_engine_process_settings_from_wire(wire);
  ASSERT_FALSE(read.has_value());
  EXPECT_EQ(read.error().message, kMissing);

  wire.dynamic_resource_zone_settings =
      DynamicResourceZoneSettings{40, ProcessorSelection::Custom, {3}};
  read = adaptive_engine_process_settings_from_wire(wire);
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->dynamic_resource_zone_settings.foreground_share_percent, 40);

  wire.dynamic_resource_zone_settings->specific_processors.clear();
  read = adaptive_engine_process_settings_from_wire(wire);
  ASSERT_FALSE(read.has_value());
  EXPECT_EQ(read.error().message, kCustom);

  wire.fields.dynamic_resource_zones_enabled = false;
  wire.dynamic_resource_zone_settings->foreground_share_percent = 0;
  read = adaptive_engine_process_settings_from_wire(wire);
  ASSERT_FALSE(read.has_value());
  EXPECT_EQ(read.error().message, kShare);
}

TEST(SettingsValidation, WholeSettingsReportMainThenPresetsThenBatteryProfile) {
  struct Case {
    const char* what;
    std::function<void(Settings&)> change;
    std::string message;
  };
  auto preset = [](std::string name, std::uint8_t share) {
    AdaptiveEnginePreset p;
    p.name = std::move(name);
    p.adaptive_engine_process.dynamic_resource_zone_settings.foreground_share_percent = share;
    return p;
  };
  const std::vector<Case> cases = {
      {"defaults", [](Settings&) {}, ""},
      {"main block has no prefix",
       [](Settings& s) {
         s.adaptive_engine_process.dynamic_resource_zone_settings.foreground_share_percent = 0;
       },
       kShare},
      {"preset named Night",
       [&](Settings& s) {
         s.adaptive_engine_presets = {preset("Day", 50), preset("Night", 0), preset("Late", 100)};
       },
       "Preset 'Night': " + kShare},
      {"main before preset",
       [&](Settings& s) {
         s.adaptive_engine_presets = {preset("Night", 0)};
         s.adaptive_engine_process.dynamic_resource_zone_settings.specific_processors = {64};
       },
       kIndex},
      {"preset uses its own switch",
       [&](Settings& s) {
         AdaptiveEnginePreset p = preset("Custom", 50);
         p.adaptive_engine_process.dynamic_resource_zones_enabled = true;
         p.adaptive_engine_process.dynamic_resource_zone_settings.background_processor_selection =
             ProcessorSelection::Custom;
         s.adaptive_engine_presets = {p};
       },
       "Preset 'Custom': " + kCustom},
      {"battery profile",
       [](Settings& s) {
         s.on_battery.emplace(default_settings());
         s.on_battery->adaptive_engine_process.dynamic_resource_zone_settings
             .specific_processors = {70};
       },
       kIndex},
      {"battery profile preset",
       [&](Settings& s) {
         s.on_battery.emplace(default_settings());
         s.on_battery->adaptive_engine_presets = {preset("Trip", 0)};
       },
       "Preset 'Trip': " + kShare},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Settings s = default_settings();
    c.change(s);
    const Result<void> result = validate_dynamic_resource_zones_in_settings(s);
    if (c.message.empty()) {
      EXPECT_TRUE(result.has_value());
    } else {
      ASSERT_FALSE(result.has_value());
      EXPECT_EQ(result.error().message, c.message);
    }
  }
}

TEST(SettingsValidation, HiddenPriorityLevelsMoveToTheHighestBasicValue) {
  Settings s = default_settings();
  s.gpu_priority.foreground_priority = PriorityClass::High;
  s.process_priority.background_priority = PriorityClass::Realtime;
  s.process_priority.visible_window_priority = PriorityClass::Idle;
  s.thread_priority.background_priority = ThreadPriorityLevel::TimeCritical;
  s.io_priority.visible_window_priority = IoPriorityLevel::Critical;
  s.io_priority.foreground_priority = IoPriorityLevel::High;
  s.memory_priority.foreground_priority = MemoryPriorityLevel::Normal;
  s.adaptive_engine_process.focus_process_priority = PriorityClass::Realtime;
  s.adaptive_engine_process.io_priority.background_priority = IoPriorityLevel::Critical;
  s.adaptive_engine_process.thread_priority.foreground_priority = ThreadPriorityLevel::TimeCritical;
  s.adaptive_engine_process.gpu_priority.visible_window_priority = PriorityClass::High;
  s.on_battery.emplace(default_settings());
  s.on_battery->gpu_priority.background_priority = PriorityClass::Realtime;

  Settings expected = clone_settings(s);
  expected.gpu_priority.foreground_priority = PriorityClass::AboveNormal;
  expected.process_priority.background_priority = PriorityClass::AboveNormal;
  expected.thread_priority.background_priority = ThreadPriorityLevel::Highest;
  expected.io_priority.visible_window_priority = IoPriorityLevel::Normal;
  expected.io_priority.foreground_priority = IoPriorityLevel::Normal;
  expected.adaptive_engine_process.focus_process_priority = PriorityClass::AboveNormal;
  expected.adaptive_engine_process.io_priority.background_priority = IoPriorityLevel::Normal;
  expected.adaptive_engine_process.thread_priority.foreground_priority =
      ThreadPriorityLevel::Highest;
  expected.adaptive_engine_process.gpu_priority.visible_window_priority =
      PriorityClass::AboveNormal;
  expected.on_battery->gpu_priority.background_priority = PriorityClass::AboveNormal;

  restrict_priorities_to_basic_values(s);
  EXPECT_TRUE(settings_eq(s, expected));
}

TEST(SettingsValidation, ExclusionRulesOfTheFourPriorityListsAreRewritten) {
  Settings s = default_settings();
  ProcessExclusionRule process = exclusion(R"(C:\p.exe)");
  process.process_foreground_priority = PriorityClass::Default;
  s.process_priority.exclusions.push_back(process);
  ProcessExclusionRule thread = exclusion(R"(C:\t.exe)");
  thread.thread_background_priority = ThreadPriorityLevel::TimeCritical;
  s.thread_priority.exclusions.push_back(thread);
  ProcessExclusionRule io = exclusion(R"(C:\i.exe)");
  io.io_foreground_priority = IoPriorityLevel::Critical;
  io.io_visible_window_priority = IoPriorityLevel::Low;
  io.process_foreground_priority = PriorityClass::Realtime;  // not this list's feature
  s.io_priority.exclusions.push_back(io);
  ProcessExclusionRule gpu = exclusion(R"(C:\g.exe)");
  gpu.gpu_background_priority = PriorityClass::Default;
  s.gpu_priority.exclusions.push_back(gpu);
  // Lists that are never rewritten.
  ProcessExclusionRule untouched = exclusion(R"(C:\u.exe)");
  untouched.process_foreground_priority = PriorityClass::High;
  untouched.thread_background_priority = ThreadPriorityLevel::TimeCritical;
  s.memory_trim.exclusions.push_back(untouched);
  s.adaptive_engine_process.custom_rules.push_back(untouched);
  s.adaptive_engine_process.gpu_priority.exclusions.push_back(untouched);
  s.memory_priority.exclusions.push_back(untouched);
  s.dynamic_priority_boost.exclusions.push_back(untouched);
  AdaptiveEnginePreset preset;
  preset.name = "Keep";
  preset.adaptive_engine_process.focus_process_priority = PriorityClass::Realtime;
  s.adaptive_engine_presets.push_back(preset);

  Settings expected = clone_settings(s);
  ProcessExclusionRule& p = expected.process_priority.exclusions[0];
  p.process_foreground_priority.reset();
  p.process_visible_window_priority = PriorityClass::Default;
  ProcessExclusionRule& t = expected.thread_priority.exclusions[0];
  t.thread_background_priority = ThreadPriorityLevel::Highest;
  t.thread_visible_window_priority = ThreadPriorityLevel::Highest;
  ProcessExclusionRule& i = expected.io_priority.exclusions[0];
  i.io_foreground_priority = IoPriorityLevel::Normal;
  ProcessExclusionRule& g = expected.gpu_priority.exclusions[0];
  g.gpu_background_priority.reset();
  g.gpu_visible_window_priority = PriorityClass::Default;

  restrict_priorities_to_basic_values(s);
  EXPECT_EQ(s.process_priority.exclusions, expected.process_priority.exclusions);
  EXPECT_EQ(s.thread_priority.exclusions, expected.thread_priority.exclusions);
  EXPECT_EQ(s.io_priority.exclusions, expected.io_priority.exclusions);
  EXPECT_EQ(s.gpu_priority.exclusions, expected.gpu_priority.exclusions);
  EXPECT_TRUE(settings_eq(s, expected));
}

}  // namespace
}  // namespace quellmark
