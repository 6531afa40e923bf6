// Which CPU allocation rules count and govern a process, the masks the program builds itself,
// and the summary lines of a restore.

#include "features/cpu_allocation_rules.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "features/pass_test_support.h"
#include "observation/process_lists.h"
#include "support/fake_system.h"

namespace quellmark {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

CpuAllocationRule rule(std::string path, std::uint64_t focus, std::uint64_t visible = 0,
                       std::uint64_t background = 0, bool enabled = true) {
  return {enabled, std::move(path), focus, visible, background};
}

TEST(CpuAllocationRules, OnlyUsableRulesMatchOrGiveANameForTheFilter) {
  struct Case {
    CpuAllocationRule rule;
    const char* image_path;
    bool matches;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {rule("C:\\Apps\\Game.EXE", 0, 0, 0xF0), "c:\\apps\\game.exe", true, {"game.exe"}},
      {rule("\\\\server\\share\\tool.exe", 1), "\\\\server\\share\\tool.exe", true, {"tool.exe"}},
      {rule("C:\\Apps\\game.exe", 1, 1, 1, false), "C:\\Apps\\game.exe", false, {}},
      {rule("C:\\Apps\\game.exe", 0, 0, 0), "C:\\Apps\\game.exe", false, {}},
      {rule("game.exe", 1), "game.exe", false, {}},
      {rule("C:game.exe", 1), "C:game.exe", false, {}},
      {rule("\\Apps\\game.exe", 1), "\\Apps\\game.exe", false, {}},
      {rule("C:\\Apps\\", 1), "C:\\Apps\\", true, {}},
      // White space around the path does not keep the rule from the name filter.
      {rule("  C:\\Apps\\game.exe \t", 1), "C:\\Apps\\game.exe", true, {"game.exe"}},
  };
  for (const Case& c : cases) {
    testing::FakePathResolver paths;
    const std::vector<CpuAllocationRule> rules{c.rule};
    EXPECT_EQ(find_cpu_allocation_rule(paths, rules, c.image_path) != nullptr, c.matches)
        << c.rule.executable_path;
    EXPECT_EQ(next_cpu_allocation_rule_name(rules),
              std::set<std::string>(c.names.begin(), c.names.end()))
        << c.rule.executable_path;
  }
}

TEST(CpuAllocationRules, TheFirstUsableRuleForAnExecutableGoverns) {
  testing::FakePathResolver paths;
  const std::vector<CpuAllocationRule> rules{
      rule("C:\\Apps\\game.exe", 0, 0, 0),  // not usable: passed over
      rule("C:/Apps/game.exe", 0x3),
      rule("C:\\Apps\\game.exe", 0xC),
      rule("D:\\Other\\GAME.exe", 0x30),
  };
  const CpuAllocationRule* found = find_cpu_allocation_rule(paths, rules, "C:\\Apps\\game.exe");
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found, &rules[1]);
  EXPECT_EQ(find_cpu_allocation_rule(paths, rules, "E:\\game.exe"), nullptr);
  EXPECT_THAT(next_cpu_allocation_rule_name(rules), ElementsAre("game.exe"));
}

TEST(CpuAllocationRules, BuiltInExclusionsGoByFileName) {
  const std::pair<const char*, bool> cases[] = {
      {"Explorer.EXE", true},          {"C:\\Windows\\explorer.exe", true},
      {" RtkAudUService64.exe", true}, {"C:\\Windows\\System32\\audiodg.exe", true},
      {"explorer2.exe", false},        {"C:\\Apps\\game.exe", false},
  };
  for (const auto& [path, excluded] : cases)
    EXPECT_EQ(is_cpu_allocation_excluded(path), excluded) << path;
}

TEST(CpuAllocationRules, OnlyAffinityWarnsOnSeveralProcessorGroups) {
  testing::FakeSystemInfo system;
  EXPECT_EQ(cpu_allocation_active_status(CpuAllocationMethod::ProcessorAffinityHard, system),
            "Processor Affinity (Hard) active.");
  system.group_count = 2;
  EXPECT_EQ(cpu_allocation_active_status(CpuAllocationMethod::ProcessorAffinityHard, system),
            "Processor Affinity (Hard) active. Multi-group CPU detected: affinity can only "
            "control CPUs in the process primary processor group. Apps that are not "
            "processor-group-aware may not use the full CPU.");
  EXPECT_EQ(cpu_allocation_active_status(CpuAllocationMethod::CpuSetsSoft, system),
            "CPU Sets (Soft) active.");
}

TEST(CpuAllocationRules, TargetKeyUsesTheLowerCasedNormalizedPath) {
  const CpuAllocationTarget target{
      "game.exe", " C:/Apps/Game.exe", 0x3, 1234, 77, CpuAllocationMethod::ProcessorAffinityHard};
  const ProcessClaimKey key = cpu_allocation_target_key(target);
  EXPECT_EQ(key.path_key, "c:\\apps\\game.exe");
  EXPECT_EQ(key.creation_time, 1234u);
  EXPECT_EQ(key.process_id, 77u);
}

LogicalProcessor cpu(std::uint64_t index, std::uint64_t core) {
  return {index, core, 0, CoreKind::Uniform};
}

TEST(CpuAllocationRules, OneThreadPerCoreTakesEachCoresFirstProcessor) {
  EXPECT_EQ(one_thread_per_core_mask({}), 0u);
  const std::vector<LogicalProcessor> smt{cpu(0, 0), cpu(1, 0), cpu(2, 1), cpu(3, 1)};
  EXPECT_EQ(one_thread_per_core_mask(smt), 0b0101u);
  // Index 70 marks its core without a bit, so the sibling listed after it adds nothing either.
  const std::vector<LogicalProcessor> wide{cpu(0, 0), cpu(70, 5), cpu(5, 5), cpu(63, 6)};
  EXPECT_EQ(one_thread_per_core_mask(wide), 0x8000'0000'0000'0001ull);
}

TEST(CpuAllocationRules, ANewRuleAllowsEveryProcessorButNeverBit63) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> topology;
    std::uint32_t processor_count;
    std::uint64_t mask;
  };
  const Case cases[] = {
      {"failed topology, 12 processors", {}, 12, 0xFFF},
      {"failed topology, none reported", {}, 0, 0x1},
      {"failed topology, 64 processors", {}, 64, 0x7FFF'FFFF'FFFF'FFFF},
      {"failed topology, 200 processors", {}, 200, 0x7FFF'FFFF'FFFF'FFFF},
      {"two cores with two threads",
       testing::CoreRecordsBuilder().core(0, {{0x3, 0}}).core(0, {{0xC, 0}}).bytes, 1, 0xF},
      {"a sparse topology",
       testing::CoreRecordsBuilder().core(0, {{0x1, 0}}).core(0, {{0x100, 0}}).bytes, 1, 0x101},
      {"64 processors on one core", testing::CoreRecordsBuilder().core(0, {{~0ull, 0}}).bytes, 1,
       0x7FFF'FFFF'FFFF'FFFF},
  };
  for (const Case& c : cases) {
    testing::FakeSystemInfo system;
    system.core_records = c.topology;
    system.processor_count = c.processor_count;
    const CpuAllocationRule made = new_cpu_allocation_rule("C:\\Apps\\Game.exe", system);
    EXPECT_EQ(made, (CpuAllocationRule{false, "C:\\Apps\\Game.exe", c.mask, c.mask, c.mask}))
        << c.name;
  }
}

TEST(CpuAllocationRules, RestoreLinesCountPropertiesPerOwner) {
  testing::PassClock clock;
  ActionLog log(clock);
  log_cpu_allocation_property_changes({}, "automation disabled", log);
  EXPECT_THAT(action_log_entries(log), IsEmpty());

  log_cpu_allocation_property_changes(
      {ControlOwner::ProcessorAffinityHard, ControlOwner::CpuSetsSoft,
       ControlOwner::ProcessorAffinityHard},
      "CPU allocation precedence changed", log);
  log_cpu_allocation_property_changes(
      {ControlOwner::AdaptiveEngine, ControlOwner::AdaptiveEngine, ControlOwner::AdaptiveEngine},
      cpu_allocation_unmatched_reason(ActionLogFeature::adaptive_engine), log);
  std::vector<std::string> lines;
  for (const ActionLogEntry& entry : action_log_entries(log))
    lines.push_back(testing::describe_entry(entry, true));
  EXPECT_THAT(
      lines,
      ElementsAre(
          "cpu_sets_soft Restore - : Restored 1 CPU allocation property: CPU allocation "
          "precedence changed.",
          "processor_affinity_hard Restore - : Restored 2 CPU allocation properties: CPU "
          "allocation precedence changed.",
          "adaptive_engine Restore - : Restored 3 CPU allocation properties: process no longer "
          "matches a CPU allocation rule."));
}

TEST(CpuAllocationRules, UnmatchedReasonNamesTheMode) {
  EXPECT_EQ(cpu_allocation_unmatched_reason(ActionLogFeature::cpu_sets_soft),
            "process no longer matches a CPU Sets (Soft) rule");
  EXPECT_EQ(cpu_allocation_unmatched_reason(ActionLogFeature::processor_affinity_hard),
            "process no longer matches a Processor Affinity (Hard) rule");
}

}  // namespace
}  // namespace quellmark
