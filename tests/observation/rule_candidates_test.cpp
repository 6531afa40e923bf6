#include "observation/rule_candidates.h"

#include <gtest/gtest.h>

#include <vector>

#include "observation/process_lists.h"
#include "support/fake_system.h"

namespace quellmark {
namespace {

using testing::FakePathResolver;

using SingleListCheck = bool (*)(platform::PathResolver&, std::string_view, RulePaths);

struct NamedCheck {
  const char* name;
  SingleListCheck check;
};

const NamedCheck kSingleListChecks[] = {
    {"priority exclusion", can_add_priority_exclusion},
    {"foreground power plan", can_add_foreground_power_plan_rule},
    {"running app power plan", can_add_running_app_power_plan_rule},
    {"cpu limiter", can_add_cpu_limiter_rule},
    {"memory trim", can_add_memory_trim_exclusion},
    {"timer resolution", can_add_timer_resolution_rule},
    {"background efficiency", can_add_background_efficiency_rule},
    {"cpu allocation",
     [](platform::PathResolver& files, std::string_view candidate, RulePaths rules) {
       return can_add_cpu_allocation_rule(files, candidate, rules, {});
     }},
};

TEST(RuleCandidates, OnlyAbsentAbsolutePathsAreAddable) {
  const std::vector<std::string> rules = {"", "   ", "C:\\Games\\Old.exe", " D:/Tools/tool.exe "};
  struct Case {
    const char* candidate;
    bool addable;
  };
  const Case cases[] = {
      {"C:\\Games\\New.exe", true},
      {"  \\\\server\\share\\New.exe ", true},
      {"", false},
      {"New.exe", false},
      {"Games\\New.exe", false},
      {"C:New.exe", false},
      {"\\Games\\New.exe", false},
      {"C:\\Games\\Old.exe", false},
      {"C:/Games/Old.exe", false},     // slashes differ only
      {"D:\\Tools\\tool.exe", false},  // the rule's own spaces and slashes do not matter
  };
  for (const NamedCheck& check : kSingleListChecks) {
    for (const Case& c : cases) {
      FakePathResolver files;
      EXPECT_EQ(check.check(files, c.candidate, rules), c.addable)
          << check.name << ": " << c.candidate;
    }
  }
}

TEST(RuleCandidates, AnotherLetterCaseOfTheSameFileIsNotAddedTwice) {
  const std::vector<std::string> rules = {"C:\\Games\\Game.exe"};
  FakePathResolver files;
  files.existing = {{"C:\\Games\\Game.exe", "\\\\?\\C:\\Games\\Game.exe"},
                    {"c:\\games\\GAME.EXE", "\\\\?\\C:\\Games\\Game.exe"},
                    {"C:\\GAMES\\game.exe", "\\\\?\\C:\\GAMES\\game.exe"}};
  EXPECT_FALSE(can_add_timer_resolution_rule(files, "c:\\games\\GAME.EXE", rules));
  // A different file in a case-sensitive folder is a new executable.
  EXPECT_TRUE(can_add_timer_resolution_rule(files, "C:\\GAMES\\game.exe", rules));
}

TEST(RuleCandidates, FixedNameTests) {
  struct Case {
    const char* what;
    const char* candidate;
    std::vector<bool> addable;  // in the order of kSingleListChecks
  };
  const Case cases[] = {
      {"explorer",
       "C:\\Somewhere\\Explorer.exe",
       {false, true, false, false, false, true, false, false}},
      {"svchost",
       "C:\\Windows\\System32\\svchost.exe",
       {true, true, true, false, true, true, true, true}},
      {"searchapp",
       "C:\\Windows\\SearchApp.exe",
       {true, true, false, false, false, true, true, false}},
      {"searchhost",
       "C:\\Windows\\SearchHost.exe",
       {true, true, false, false, false, true, false, false}},
      {"realtek audio",
       "C:\\Drivers\\RtkAudUService64.exe",
       {true, true, true, true, true, true, true, false}},
      {"ordinary", "C:\\Games\\game.exe", {true, true, true, true, true, true, true, true}},
  };
  for (const Case& c : cases) {
    for (std::size_t i = 0; i < std::size(kSingleListChecks); ++i) {
      FakePathResolver files;
      EXPECT_EQ(kSingleListChecks[i].check(files, c.candidate, {}), c.addable[i])
          << c.what << " / " << kSingleListChecks[i].name;
    }
  }
}

TEST(RuleCandidates, CpuAllocationListsBlockEachOther) {
  FakePathResolver files;
  const std::vector<std::string> soft = {"C:\\a.exe"};
  const std::vector<std::string> hard = {"C:\\b.exe"};
  EXPECT_FALSE(can_add_cpu_allocation_rule(files, "C:\\a.exe", {}, soft));
  EXPECT_FALSE(can_add_cpu_allocation_rule(files, "C:\\b.exe", hard, {}));
  EXPECT_FALSE(can_add_cpu_allocation_rule(files, "C:\\b.exe", soft, hard));
  EXPECT_TRUE(can_add_cpu_allocation_rule(files, "C:\\c.exe", soft, hard));
}

TEST(RuleCandidates, NewAppPowerPlanRule) {
  const AppPowerPlanRule rule = new_app_power_plan_rule(
      "C:/Games/Game.exe ", std::string("381b4222-f694-41f0-9685-ff5bb260df2e"));
  EXPECT_EQ(rule.name, "Game.exe ");  // named from the path as given
  EXPECT_EQ(rule.executable_path, "C:\\Games\\Game.exe");
  EXPECT_EQ(rule.power_plan_guid, "381b4222-f694-41f0-9685-ff5bb260df2e");
  EXPECT_TRUE(rule.enabled);

  const std::string invalid = "C:\\Games\\\xFF\xFE.exe";
  EXPECT_EQ(new_app_power_plan_rule(invalid, std::nullopt).name, invalid);
  EXPECT_EQ(new_app_power_plan_rule("C:\\Games\\", std::nullopt).name, "C:\\Games\\");
}

TEST(RuleCandidates, CpuAllocationExclusion) {
  EXPECT_TRUE(is_cpu_allocation_excluded("C:\\Windows\\dwm.exe"));
  EXPECT_TRUE(is_cpu_allocation_excluded(" RTKAUDUSERVICE64.EXE "));
  EXPECT_FALSE(is_cpu_allocation_excluded("C:\\Windows\\System32\\svchost.exe"));
}

}  // namespace
}  // namespace quellmark
