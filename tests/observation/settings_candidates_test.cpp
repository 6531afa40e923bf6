/*
 * Checks that a program already named in a settings list cannot be added there again, and which
 * lists count for each question. Each test starts from the default settings, adds one rule and
 * asks through a fake path resolver.
 */
#include "observation/settings_candidates.h"

#include <gtest/gtest.h>

#include "support/fake_system.h"

namespace quellmark {
namespace {

using testing::FakePathResolver;

ProcessExclusionRule exclusion(std::string path) {
  ProcessExclusionRule rule;
  rule.executable_path = std::move(path);
  return rule;
}

TEST(SettingsCandidates, PriorityFeatureChoosesItsOwnSection) {
  Settings settings = default_settings();
  settings.io_priority.exclusions.push_back(exclusion("C:\\Games\\game.exe"));
  FakePathResolver files;

  // The rule was stored with backslashes and the question uses forward slashes, so the two
  // spellings must compare as the same path.
  EXPECT_FALSE(can_add_priority_exclusion(files, "C:/Games/game.exe", PriorityFeature::io_priority,
                                          settings));
  // The same path stays acceptable for the features whose sections did not receive the rule, so
  // the lookup must follow the feature passed in.
  for (PriorityFeature other : {PriorityFeature::process_priority, PriorityFeature::thread_priority,
                                PriorityFeature::gpu_priority, PriorityFeature::memory_priority,
                                PriorityFeature::dynamic_priority_boost}) {
    EXPECT_TRUE(can_add_priority_exclusion(files, "C:/Games/game.exe", other, settings))
        << static_cast<int>(other);
  }
  // A built-in protected name is refused in every section.
  EXPECT_FALSE(can_add_priority_exclusion(files, "C:\\Windows\\explorer.exe",
                                          PriorityFeature::gpu_priority, settings));
}

TEST(SettingsCandidates, EitherCpuAllocationListBlocksBoth) {
  Settings settings = default_settings();
  CpuAllocationRule rule;
  rule.executable_path = "D:\\Tools\\encoder.exe";
  // Only the hard affinity list gets the rule. The question names no list, so a match in this one
  // is enough to refuse.
  settings.processor_affinity_hard.rules.push_back(rule);
  FakePathResolver files;
  EXPECT_FALSE(can_add_cpu_allocation_rule(files, "D:\\Tools\\encoder.exe", settings));
  EXPECT_TRUE(can_add_cpu_allocation_rule(files, "D:\\Tools\\other.exe", settings));
}

}  // namespace
}  // namespace quellmark
