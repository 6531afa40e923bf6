// By Running App: the earlier rule whose app runs in the user's session decides; a rule without
// a plan never matches.

#include "features/running_app_match.h"

#include <gtest/gtest.h>

#include "control/control_fixture.h"
#include "support/fake_system.h"

namespace quellmark {
namespace {

constexpr const char* kGuidA = "11111111-2222-3333-4444-555555555555";
constexpr const char* kGuidB = "aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee";

ByRunningAppRule rule(std::string name, std::string path, std::optional<std::string> plan) {
  return {true, std::move(name), std::move(path), std::move(plan)};
}

// The tests share a current match that outlives each call: match() passes it in, and the asserts
// show it come back updated or cleared. Two apps run from the start, the editor added before the
// game, so list order and rule order can be set against each other.
class RunningAppMatchTest : public ::testing::Test, public testing::ControlFixture {
 protected:
  RunningAppMatchTest() {
    settings.by_running_app.enabled = true;
    processes.add(200, "editor.exe", "C:\\Apps\\Editor.exe");
    processes.add(300, "game.exe", "D:\\Games\\game.exe");
  }

  // Builds new observations on each call, so a process added, changed or ended between two calls
  // is seen, while current carries the previous result forward.
  std::optional<RunningAppMatch> match() {
    RuntimeObservations observations(system_observation_providers(processes, windows));
    return match_running_app(context, settings, observations, current);
  }

  testing::FakeWindowQueries windows;
  Settings settings;
  std::optional<RunningAppMatch> current;
};

TEST_F(RunningAppMatchTest, TheEarlierRuleWinsWhateverTheSnapshotOrder) {
  // Both paths need normalising before they match: one has spaces around it, the other has forward
  // slashes and lower case. The empty name makes the trimmed path the label.
  settings.by_running_app.rules = {rule("", " D:\\Games\\game.exe ", kGuidA),
                                   rule("  Writing  ", "c:/apps/editor.exe", kGuidB)};
  const RunningAppMatch expected{"D:\\Games\\game.exe", "game.exe", kGuidA, 0, 300};
  EXPECT_EQ(match(), expected);
  EXPECT_EQ(current, expected);

  processes.exit(300);
  const RunningAppMatch editor{"Writing", "editor.exe", kGuidB, 1, 200};
  EXPECT_EQ(match(), editor);
}

TEST_F(RunningAppMatchTest, RulesThatCannotMatchArePassedOver) {
  processes.add(400, "explorer.exe", "C:\\Windows\\explorer.exe");
  processes.add(500, "other.exe", "C:\\Apps\\other.exe").session = 2;
  processes.add(600, "crit.exe", "C:\\Apps\\crit.exe").critical = true;
  processes.add(700, "copy.exe", "E:\\Elsewhere\\copy.exe");
  ByRunningAppRule disabled = rule("off", "C:\\Apps\\Editor.exe", kGuidA);
  disabled.enabled = false;
  // The editor is running, so the first two rules fail only for the missing plan and the off
  // switch. The copy.exe rule fails because the running copy.exe lies in another folder: the whole
  // path counts, not the file name.
  settings.by_running_app.rules = {
      rule("no plan", "C:\\Apps\\Editor.exe", std::nullopt),
      disabled,
      rule("blank", "   ", kGuidA),
      rule("excluded", "C:\\Windows\\explorer.exe", kGuidA),
      rule("other session", "C:\\Apps\\other.exe", kGuidA),
      rule("critical", "C:\\Apps\\crit.exe", kGuidA),
      rule("same name, other copy", "C:\\Apps\\copy.exe", kGuidA),
      rule("no file name", "C:\\Apps\\", kGuidA),
  };
  EXPECT_EQ(match(), std::nullopt);
  // Passed-over rules still take up a position, so with eight of them in front this one reports
  // index 8.
  settings.by_running_app.rules.push_back(rule("last", "C:\\Apps\\Editor.exe", kGuidB));
  auto found = match();
  ASSERT_TRUE(found);
  EXPECT_EQ(found->label, "last");
  EXPECT_EQ(found->rule_index, 8u);
}

TEST_F(RunningAppMatchTest, AMatchThatOnlyDiffersInLetterCaseIsKept) {
  settings.by_running_app.rules = {rule("Games", "D:\\Games\\game.exe", kGuidB)};
  // A match found afresh would read game.exe and the lower-case GUID. Getting the stored spelling
  // back shows that the old match was kept.
  current = RunningAppMatch{"Games", "GAME.EXE", "AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE", 0, 300};
  const RunningAppMatch kept = *current;
  EXPECT_EQ(match(), kept);
  // The same plan written in braces is the same match too.
  current->power_plan_guid = "{aaaaaaaa-BBBB-cccc-DDDD-eeeeeeeeeeee}";
  const RunningAppMatch braced = *current;
  EXPECT_EQ(match(), braced);
  // Another plan is another match.
  settings.by_running_app.rules[0].power_plan_guid = kGuidA;
  EXPECT_EQ(match(), (RunningAppMatch{"Games", "game.exe", kGuidA, 0, 300}));
}

TEST_F(RunningAppMatchTest, EveryFailureClearsTheMatch) {
  settings.by_running_app.rules = {rule("Games", "D:\\Games\\game.exe", kGuidA)};
  const std::function<void()> breakers[] = {
      [&] { settings.general.enabled = false; },
      [&] { settings.by_running_app.enabled = false; },
      [&] { processes.find(testing::kOwnPid)->session = std::nullopt; },
      [&] { processes.snapshot_fails = true; },
      [&] { processes.exit(300); },
  };
  for (const auto& breaker : breakers) {
    // Undoes whatever the previous breaker did, and match() must succeed before the next one runs;
    // otherwise an empty result would prove nothing.
    settings.general.enabled = true;
    settings.by_running_app.enabled = true;
    processes.find(testing::kOwnPid)->session = 1;
    processes.snapshot_fails = false;
    if (!processes.find(300)) processes.add(300, "game.exe", "D:\\Games\\game.exe");
    ASSERT_TRUE(match());
    breaker();
    EXPECT_EQ(match(), std::nullopt);
    EXPECT_EQ(current, std::nullopt);
  }
}

}  // namespace
}  // namespace quellmark
