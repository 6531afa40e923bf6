#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "core/text.h"
#include "observation/process_path.h"
#include "settings/core_mask.h"
#include "settings/runtime_settings.h"
#include "settings/settings.h"
#include "settings/settings_compare.h"
#include "settings/settings_writer.h"
#include "settings_test_support.h"

namespace quellmark {
namespace {

using settings_testing::exclusion;

// The text side of path matching: normalized paths equal ignoring ASCII case.
bool paths_equal_ignoring_case(std::string_view a, std::string_view b) {
  return ascii_iequals(normalize_process_path(a), normalize_process_path(b));
}

ReportedExecutableMerge merge_with(std::uint64_t every_processor = 0xFF) {
  return ReportedExecutableMerge{every_processor, paths_equal_ignoring_case};
}

ReportedExecutables report(ReportedExecutableList list, std::vector<std::string> paths) {
  ReportedExecutables reported;
  reported[static_cast<std::size_t>(list)] = std::move(paths);
  return reported;
}

TEST(SettingsRuntimeCompose, TakesInterfacePreferencesButNotFeaturesFromTheDraft) {
  Settings persisted = default_settings();
  persisted.cpu_allocation_presets.push_back({"Saved", 3});
  persisted.on_battery.emplace(default_settings());
  persisted.on_battery->memory_trim.enabled = true;
  Settings draft = clone_settings(persisted);
  draft.general.language = Language::ZhTw;
  draft.general.theme_mode = ThemeMode::Dark;
  draft.general.accent.custom_colors = {7};
  draft.general.check_interval_ms = 5000;
  draft.general.enabled = false;
  draft.advanced.show_advanced_controls = true;
  draft.process_priority.enabled = true;
  draft.adaptive_engine_presets.push_back(AdaptiveEnginePreset{});

  const Settings snapshot = compose_runtime_settings(draft, persisted);
  EXPECT_EQ(snapshot.general.language, Language::ZhTw);
  EXPECT_EQ(snapshot.general.theme_mode, ThemeMode::Dark);
  EXPECT_EQ(snapshot.general.accent.custom_colors, std::vector<std::uint32_t>{7});
  EXPECT_EQ(snapshot.general.check_interval_ms, 5000u);
  EXPECT_TRUE(snapshot.general.enabled);  // the master switch stays as saved
  EXPECT_TRUE(snapshot.advanced.show_advanced_controls);
  EXPECT_FALSE(snapshot.process_priority.enabled);
  EXPECT_TRUE(snapshot.adaptive_engine_presets.empty());
  EXPECT_TRUE(snapshot.cpu_allocation_presets.empty());
  ASSERT_TRUE(snapshot.on_battery.has_value());
  EXPECT_EQ(snapshot.on_battery->general, snapshot.general);
  EXPECT_EQ(snapshot.on_battery->advanced, snapshot.advanced);
  EXPECT_TRUE(snapshot.on_battery->cpu_allocation_presets.empty());
  EXPECT_TRUE(snapshot.on_battery->memory_trim.enabled);
  // The inputs are left alone.
  EXPECT_EQ(persisted.cpu_allocation_presets.size(), 1u);
}

TEST(SettingsReportedExecutables, ActingListsSwitchOffAndExclusionListsSwitchOn) {
  Settings s = default_settings();
  s.app_suspension.suspendable_apps.push_back({true, R"(C:\Chat\chat.exe)", false, false, 5,
                                               NetworkThresholdUnit::Megabytes, 0,
                                               NetworkThresholdUnit::Bytes});
  s.io_priority.exclusions.push_back(exclusion(R"(C:\Tools\tool.exe)", false));

  ReportedExecutables reported;
  auto at = [&](ReportedExecutableList list) -> std::vector<std::string>& {
    return reported[static_cast<std::size_t>(list)];
  };
  at(ReportedExecutableList::AppSuspension) = {"c:/chat/CHAT.exe", R"(C:\New\new.exe)"};
  at(ReportedExecutableList::CpuSetsSoft) = {R"(C:\Game\game.exe)"};
  at(ReportedExecutableList::ProcessorAffinityHard) = {R"(\\server\share\app.exe)"};
  at(ReportedExecutableList::CpuLimiter) = {R"(  C:\Busy\busy.exe  )"};
  at(ReportedExecutableList::IoPriority) = {R"(C:\TOOLS\tool.exe)"};
  at(ReportedExecutableList::MemoryTrim) = {
      "relative\\x.exe", "x.exe", "", R"(\rooted.exe)", "C:drive-relative.exe", R"(D:\Trim\t.exe)"};

  EXPECT_TRUE(merge_reported_executables(s, reported, merge_with(0xF)));

  ASSERT_EQ(s.app_suspension.suspendable_apps.size(), 2u);
  EXPECT_FALSE(s.app_suspension.suspendable_apps[0].enabled);
  EXPECT_EQ(s.app_suspension.suspendable_apps[0].network_download_threshold_bytes, 5u);
  const AppSuspensionRule new_app{
      false, R"(C:\New\new.exe)",         true, true,
      1,     NetworkThresholdUnit::Bytes, 0,    NetworkThresholdUnit::Bytes};
  EXPECT_EQ(s.app_suspension.suspendable_apps[1], new_app);
  EXPECT_EQ(s.cpu_sets_soft.rules,
            std::vector<CpuAllocationRule>({{false, R"(C:\Game\game.exe)", 0xF, 0xF, 0xF}}));
  EXPECT_EQ(s.processor_affinity_hard.rules,
            std::vector<CpuAllocationRule>({{false, R"(\\server\share\app.exe)", 0xF, 0xF, 0xF}}));
  EXPECT_EQ(s.cpu_limiter.rules,
            std::vector<CpuLimiterRule>({{false, R"(C:\Busy\busy.exe)", TriState::Default,
                                          TriState::Default, TriState::Default, 50, 50, 50}}));
  ASSERT_EQ(s.io_priority.exclusions.size(), 1u);
  EXPECT_TRUE(s.io_priority.exclusions[0].enabled);
  EXPECT_EQ(s.memory_trim.exclusions,
            std::vector<ProcessExclusionRule>{exclusion(R"(D:\Trim\t.exe)")});
  EXPECT_TRUE(s.process_priority.exclusions.empty());

  // The same report again changes nothing.
  const Settings merged = clone_settings(s);
  EXPECT_FALSE(merge_reported_executables(s, reported, merge_with(0xF)));
  EXPECT_TRUE(settings_eq(s, merged));
}

TEST(SettingsReportedExecutables, EachListReachesItsOwnRules) {
  using L = ReportedExecutableList;
  const std::vector<std::pair<L, std::vector<ProcessExclusionRule>& (*)(Settings&)>> cases = {
      {L::AdaptiveEngine, [](Settings & s) -> auto& {return s.adaptive_engine_process.custom_rules;
}
}  // namespace
, {L::IoPriority, [](Settings& s) -> auto& {return s.io_priority.exclusions;
}  // namespace quellmark
}
, {L::ProcessPriority, [](Settings& s) -> auto& {return s.process_priority.exclusions;
}
}
, {L::ThreadPriority, [](Settings& s) -> auto& {return s.thread_priority.exclusions;
}
}
, {L::DynamicPriorityBoost, [](Settings& s) -> auto& {return s.dynamic_priority_boost.exclusions;
}
}
, {L::GpuPriority, [](Settings& s) -> auto& {return s.gpu_priority.exclusions;
}
}
, {L::MemoryPriority, [](Settings& s) -> auto& {return s.memory_priority.exclusions;
}
}
, {L::MemoryTrim, [](Settings& s) -> auto& {return s.memory_trim.exclusions;
}
}
,
}
;
for (const auto& [list, rules] : cases) {
  SCOPED_TRACE(static_cast<int>(list));
  Settings s = default_settings();
  s.on_battery.emplace(default_settings());
  ASSERT_TRUE(merge_reported_executables(s, report(list, {R"(C:\App\app.exe)"}), merge_with()));
  Settings expected = default_settings();
  expected.on_battery.emplace(default_settings());
  rules(expected).push_back(exclusion(R"(C:\App\app.exe)"));
  EXPECT_TRUE(settings_eq(s, expected));
}
}

TEST(SettingsCoreMasks, BuiltMasksNeverSetBit63) {
  EXPECT_EQ(core_mask_for_processor_count(0), 0x1u);
  EXPECT_EQ(core_mask_for_processor_count(1), 0x1u);
  EXPECT_EQ(core_mask_for_processor_count(8), 0xFFu);
  EXPECT_EQ(core_mask_for_processor_count(62), 0x3FFF'FFFF'FFFF'FFFFull);
  EXPECT_EQ(core_mask_for_processor_count(63), 0x7FFF'FFFF'FFFF'FFFFull);
  EXPECT_EQ(core_mask_for_processor_count(64), 0x7FFF'FFFF'FFFF'FFFFull);
  EXPECT_EQ(core_mask_for_processor_count(1000), 0x7FFF'FFFF'FFFF'FFFFull);
  EXPECT_EQ(cap_built_core_mask(~0ull), 0x7FFF'FFFF'FFFF'FFFFull);
  EXPECT_EQ(cap_built_core_mask(0x8000'0000'0000'0005ull), 0x5u);

  // A machine with 64 logical processors: the merged rules still save.
  Settings s = default_settings();
  ASSERT_TRUE(merge_reported_executables(
      s, report(ReportedExecutableList::CpuSetsSoft, {R"(C:\Big\big.exe)"}), merge_with(~0ull)));
  ASSERT_EQ(s.cpu_sets_soft.rules.size(), 1u);
  EXPECT_EQ(s.cpu_sets_soft.rules[0].background_core_mask, 0x7FFF'FFFF'FFFF'FFFFull);
  EXPECT_TRUE(settings_toml_text(s).has_value());

  // A mask the user set with bit 63 still fails to save.
  s.cpu_sets_soft.rules[0].focus_core_mask = ~0ull;
  const Result<std::string> text = settings_toml_text(s);
  ASSERT_FALSE(text.has_value());
  EXPECT_EQ(text.error().message, "out-of-range value for u64 type");
}

}  // namespace
}  // namespace quellmark
