#include "features/dynamic_priority_boost.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "control/control_fixture.h"
#include "features/pass_test_support.h"
#include "support/fake_system.h"

namespace quellmark {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::kOwnPid;
using O = ControlOwner;

constexpr std::uint32_t kGame = 4312, kTool = 5000, kOther = 5001;
const std::string kGamePath = "C:\\Games\\game.exe";
const std::string kToolPath = "C:\\Tools\\tool.exe";

class DynamicPriorityBoost : public ::testing::Test, public testing::ControlFixture {
 public:
  DynamicPriorityBoost() {
    set_failure_suppression_threshold(3);
    add_game();
    processes.add(kTool, "tool.exe", kToolPath);
    processes.add(kOther, "other.exe", "C:\\Tools\\other.exe");
    windows.add(1, kGame);
    windows.foreground = 1;
    DynamicPriorityBoostSettings& section = settings.dynamic_priority_boost;
    section.enabled = true;
    section.foreground_boost = TriState::Enabled;
    section.background_boost = TriState::Disabled;
  }

  PriorityDefaultsStatus cycle() {
    clock.offset += std::chrono::seconds(60);
    RuntimeObservations observations(system_observation_providers(processes, windows));
    return evaluate_dynamic_priority_boost(env, failures, state, log, restraint, settings,
                                           observations);
  }

  std::vector<std::string> new_entries() {
    std::vector<std::string> texts;
    for (const ActionLogEntry& entry : entries_.take(log)) {
      EXPECT_EQ(entry.feature, ActionLogFeature::dynamic_priority_boost);
      texts.push_back(testing::describe_entry(entry, false));
    }
    return texts;
  }

  bool boost_off(std::uint32_t pid) { return control.attributes(pid).boost_disabled; }
  std::optional<ControlOwner> record_owner(std::uint32_t pid) {
    for (const auto& [key, record] : state.records) {
      if (key.process_id == pid) return record.owner;
    }
    return std::nullopt;
  }

  static PriorityDefaultsStatus released(std::string text, bool enabled) {
    return testing::released_status(std::move(text), enabled);
  }

  testing::FakeWindowQueries windows;
  testing::PassClock clock;
  PassEnvironment env{context, clock};
  ActionLog log{clock};
  Settings settings;
  FailureCountMap failures;
  PriorityBoostState state;
  bool restraint = false;

 private:
  testing::NewEntries entries_;
};

TEST_F(DynamicPriorityBoost, TiersAreClaimedOnceThenNothingChanges) {
  PriorityDefaultsStatus expected;
  expected.controlled_names = {"other.exe", "tool.exe"};
  expected.status_text = "Dynamic priority boost defaults active.";
  expected.scanned_processes = 4;
  expected.adjusted_processes = 2;
  expected.enabled = true;

  EXPECT_EQ(cycle(), expected);
  EXPECT_FALSE(boost_off(kGame));  // already as wanted: no write, no record
  EXPECT_TRUE(boost_off(kTool));
  EXPECT_TRUE(boost_off(kOther));
  EXPECT_FALSE(boost_off(kOwnPid));
  EXPECT_FALSE(record_owner(kGame));
  EXPECT_THAT(new_entries(), ElementsAre("Apply - : Priority boost updated for 2 processes."));

  const int writes = control.writes;
  EXPECT_EQ(cycle(), expected);
  EXPECT_EQ(control.writes, writes);
  EXPECT_THAT(new_entries(), IsEmpty());
}

TEST_F(DynamicPriorityBoost, SwitchingOffRestoresEveryRecordAndForgetsTheCounts) {
  settings.dynamic_priority_boost.foreground_boost = TriState::Disabled;
  struct Case {
    std::function<void(Settings&, bool)> set;
    std::string reason;
    std::string status;
  };
  const std::vector<Case> cases = {
      {[](Settings& s, bool on) { s.general.enabled = on; }, "automation disabled",
       "Automation disabled."},
      {[](Settings& s, bool on) { s.dynamic_priority_boost.enabled = on; },
       "dynamic priority boost defaults disabled", "Dynamic priority boost defaults disabled."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    ASSERT_EQ(cycle().adjusted_processes, 3u);
    new_entries();
    failures[kToolPath] = {false, 1};

    c.set(settings, false);
    EXPECT_EQ(cycle(), released(c.status, false));
    EXPECT_FALSE(boost_off(kGame));
    EXPECT_FALSE(boost_off(kTool));
    EXPECT_FALSE(boost_off(kOther));
    EXPECT_THAT(new_entries(),
                ElementsAre("Restore - : Restored dynamic priority boost for 3 processes: " +
                            c.reason + "."));
    EXPECT_THAT(failures, IsEmpty());
    EXPECT_TRUE(state.records.empty());
    c.set(settings, true);
  }
}

TEST_F(DynamicPriorityBoost, UnknownForegroundPausesOnlyWhenItMatters) {
  windows.foreground.reset();
  DynamicPriorityBoostSettings& section = settings.dynamic_priority_boost;

  section.foreground_boost = TriState::Disabled;
  section.background_boost = TriState::Disabled;
  PriorityDefaultsStatus status = cycle();
  EXPECT_EQ(status.status_text, "Dynamic priority boost defaults active.");
  EXPECT_EQ(status.adjusted_processes, 3u);
  new_entries();

  section.background_boost = TriState::Default;
  failures[kGamePath] = {false, 1};
  EXPECT_EQ(cycle(), released("Paused: foreground app is unknown.", true));
  EXPECT_FALSE(boost_off(kGame));
  EXPECT_FALSE(boost_off(kTool));
  EXPECT_THAT(new_entries(), ElementsAre("Restore - : Restored dynamic priority boost for 3 "
                                         "processes: foreground app is unknown."));
  EXPECT_EQ(failures.at(kGamePath), (FailureCount{false, 1}));
}

TEST_F(DynamicPriorityBoost, EachPauseReleasesWithItsReasonAndKeepsTheCounts) {
  settings.dynamic_priority_boost.visible_window_detection_enabled = true;
  struct Case {
    std::string reason;
    std::string status;
    std::function<void(DynamicPriorityBoost&, bool)> set;
  };
  const std::vector<Case> cases = {
      {"current Windows session is unknown", "Paused: current Windows session is unknown.",
       [](DynamicPriorityBoost& t, bool broken) {
         t.processes.find(kOwnPid)->session =
             broken ? std::nullopt : std::optional<std::uint32_t>(1);
       }},
      {"process list unavailable", "Failed to read running process list.",
       [](DynamicPriorityBoost& t, bool broken) { t.processes.snapshot_fails = broken; }},
      {"visible windows are unavailable", "Paused: visible windows are unavailable.",
       [](DynamicPriorityBoost& t, bool broken) { t.windows.enumeration_fails = broken; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    ASSERT_EQ(cycle().adjusted_processes, 2u);
    ASSERT_TRUE(boost_off(kTool));
    new_entries();
    failures[kToolPath] = {false, 2};

    c.set(*this, true);
    EXPECT_EQ(cycle(), released(c.status, true));
    EXPECT_FALSE(boost_off(kTool));
    EXPECT_FALSE(boost_off(kOther));
    EXPECT_THAT(new_entries(),
                ElementsAre("Restore - : Restored dynamic priority boost for 2 processes: " +
                            c.reason + "."));
    EXPECT_EQ(failures.at(kToolPath), (FailureCount{false, 2}));
    c.set(*this, false);
  }
}

TEST_F(DynamicPriorityBoost, FailedRestoreIsLoggedBeforeTheSummaryAndCounted) {
  settings.dynamic_priority_boost.foreground_boost = TriState::Disabled;
  ASSERT_EQ(cycle().adjusted_processes, 3u);
  new_entries();

  // The latest change is undone first: the other app, which is refused.
  control.failures["SetProcessPriorityBoost"] = {5};
  settings.dynamic_priority_boost.background_boost = TriState::Default;
  windows.foreground.reset();
  const PriorityDefaultsStatus status = cycle();
  EXPECT_THAT(new_entries(),
              ElementsAre("Fail 5001 other.exe: Access denied.",
                          "Restore - : Restored dynamic priority boost for 2 processes: foreground "
                          "app is unknown."));
  EXPECT_EQ(status.first_failure, "Restore other.exe (5001): Access denied.");
  EXPECT_EQ(status.failed_actions, 1u);
  EXPECT_EQ(failures.at("C:\\Tools\\other.exe").failures, 1u);
  EXPECT_TRUE(boost_off(kOther));
  EXPECT_FALSE(boost_off(kGame));
}

TEST_F(DynamicPriorityBoost, RulesExcludeOrOverrideByTier) {
  settings.dynamic_priority_boost.foreground_boost = TriState::Disabled;
  ASSERT_EQ(cycle().adjusted_processes, 3u);
  new_entries();

  ProcessExclusionRule game_rule;  // focus value default: the game is left alone
  game_rule.enabled = true;
  game_rule.executable_path = kGamePath;
  game_rule.dynamic_priority_boost_foreground = TriState::Default;
  game_rule.dynamic_priority_boost_background = TriState::Disabled;
  ProcessExclusionRule tool_rule;  // only a visible-window value: absent in the background
  tool_rule.enabled = true;
  tool_rule.executable_path = kToolPath;
  tool_rule.dynamic_priority_boost_visible_window = TriState::Disabled;
  ProcessExclusionRule other_rule;  // turns boosting back on in the background
  other_rule.enabled = true;
  other_rule.executable_path = "C:/Tools/other.exe";
  other_rule.dynamic_priority_boost_background = TriState::Enabled;
  settings.dynamic_priority_boost.exclusions = {game_rule, tool_rule, other_rule};

  const PriorityDefaultsStatus status = cycle();
  EXPECT_FALSE(boost_off(kGame));
  EXPECT_FALSE(boost_off(kTool));
  EXPECT_FALSE(boost_off(kOther));
  // The game and the tool leave the wanted set; the other app is rewritten to its original
  // state, which leaves its record in place until it is released.
  EXPECT_THAT(new_entries(),
              ElementsAre("Restore - : Restored dynamic priority boost for 2 processes: process "
                          "is excluded or no longer matches dynamic priority boost defaults.",
                          "Apply - : Priority boost updated for 1 process."));
  EXPECT_EQ(status.controlled_names, std::set<std::string>{"other.exe"});
}

TEST_F(DynamicPriorityBoost, AccessDeniedSuppressesAtOnceWithoutAnnouncement) {
  control.failures["SetProcessPriorityBoost"] = {5};
  PriorityDefaultsStatus status = cycle();
  EXPECT_THAT(new_entries(), ElementsAre("Skip 5000 tool.exe: Access denied when opening process.",
                                         "Apply - : Priority boost updated for 1 process."));
  EXPECT_EQ(status.skipped_processes, 1u);
  EXPECT_EQ(failures.at(kToolPath), (FailureCount{true, 3}));

  const int calls = control.calls["SetProcessPriorityBoost"];
  status = cycle();
  EXPECT_THAT(new_entries(), IsEmpty());
  EXPECT_THAT(status.suppressed_executables, IsEmpty());
  EXPECT_EQ(status.skipped_processes, 1u);
  EXPECT_EQ(control.calls["SetProcessPriorityBoost"], calls);
  EXPECT_FALSE(boost_off(kTool));
}

TEST_F(DynamicPriorityBoost, RepeatedFailuresStopTheRetriesWithOneAnnouncement) {
  settings.dynamic_priority_boost.background_boost = TriState::Enabled;
  settings.dynamic_priority_boost.foreground_boost = TriState::Disabled;
  // Each failed write is followed by a compensating write, which succeeds.
  control.failures["SetProcessPriorityBoost"] = {31, 0, 31, 0, 31, 0};
  for (std::uint8_t attempt = 1; attempt <= 3; ++attempt) {
    SCOPED_TRACE(attempt);
    const PriorityDefaultsStatus status = cycle();
    EXPECT_THAT(new_entries(), ElementsAre("Fail 4312 game.exe: SetProcessPriorityBoost failed "
                                           "with error 31."));
    EXPECT_EQ(status.first_failure,
              "Apply game.exe (4312): SetProcessPriorityBoost failed with error 31.");
    EXPECT_EQ(status.failed_actions, 1u);
    EXPECT_EQ(failures.at(kGamePath).failures, attempt);
  }
  PriorityDefaultsStatus status = cycle();
  EXPECT_THAT(new_entries(), ElementsAre("Skip 4312 game.exe: Stopped retrying Dynamic Priority "
                                         "Boost after 3 failed attempts."));
  EXPECT_EQ(status.suppressed_executables, std::vector<std::string>{kGamePath});
  EXPECT_EQ(status.skipped_processes, 1u);

  status = cycle();
  EXPECT_THAT(new_entries(), IsEmpty());
  EXPECT_THAT(status.suppressed_executables, IsEmpty());
  EXPECT_FALSE(boost_off(kGame));
}

TEST_F(DynamicPriorityBoost, ManualRecordsAndProtectedRowsAreLeftAlone) {
  ASSERT_EQ(*apply_priority_boost(context, state, {target_of(kTool), true, O::ProcessList}, true),
            ApplyOutcome::Applied);
  ProcessExclusionRule rule;  // the pass no longer wants the tool, but the change is manual
  rule.enabled = true;
  rule.executable_path = kToolPath;
  rule.dynamic_priority_boost_background = TriState::Default;
  settings.dynamic_priority_boost.exclusions.push_back(rule);
  processes.find(kOther)->critical = std::nullopt;  // unknown counts as critical
  processes.add(6000, "critical.exe", "C:\\Tools\\critical.exe").critical = true;
  processes.add(6001, "DWM.exe", "C:\\Windows\\System32\\dwm.exe");

  PriorityDefaultsStatus status = cycle();
  EXPECT_FALSE(boost_off(kOther));
  EXPECT_FALSE(boost_off(6000));
  EXPECT_FALSE(boost_off(6001));
  EXPECT_TRUE(boost_off(kTool));
  EXPECT_EQ(record_owner(kTool), O::ProcessList);
  EXPECT_EQ(status.adjusted_processes, 0u);
  EXPECT_THAT(status.controlled_names, IsEmpty());
  EXPECT_THAT(new_entries(), IsEmpty());

  settings.general.enabled = false;
  status = cycle();
  EXPECT_TRUE(boost_off(kTool));
  EXPECT_EQ(record_owner(kTool), O::ProcessList);
  EXPECT_THAT(new_entries(), IsEmpty());
}

TEST_F(DynamicPriorityBoost, EngineTakeOverFocusesTheForegroundProcessTree) {
  processes.add(4400, "game.exe", kGamePath);  // a second instance
  processes.add(4500, "helper.exe", "C:\\Games\\helper.exe").parent_pid = kGame;
  DynamicPriorityBoostSettings& own = settings.dynamic_priority_boost;
  own.foreground_boost = TriState::Disabled;
  own.background_boost = TriState::Default;

  // As the feature itself, every instance of the foreground executable is in focus.
  cycle();
  EXPECT_TRUE(boost_off(kGame));
  EXPECT_TRUE(boost_off(4400));
  EXPECT_FALSE(boost_off(4500));
  EXPECT_EQ(record_owner(kGame), O::DynamicPriorityBoost);
  new_entries();

  settings.adaptive_engine.enabled = true;
  AdaptiveEngineProcessSettings& engine = settings.adaptive_engine_process;
  engine.cpu_pressure_restraint_enabled = true;
  engine.dynamic_priority_boost.enabled = true;
  engine.dynamic_priority_boost.foreground_detection_enabled = false;  // forced on
  engine.dynamic_priority_boost.foreground_boost = TriState::Disabled;
  engine.dynamic_priority_boost.visible_window_boost = TriState::Default;
  engine.dynamic_priority_boost.background_boost = TriState::Default;
  engine.dynamic_priority_boost.exclusions.clear();
  engine.custom_rules.clear();

  // Without the restraint in force, the feature's own section still governs.
  cycle();
  EXPECT_EQ(record_owner(kGame), O::DynamicPriorityBoost);
  EXPECT_THAT(new_entries(), IsEmpty());

  restraint = true;
  cycle();
  EXPECT_TRUE(boost_off(kGame));
  EXPECT_FALSE(boost_off(4400));
  EXPECT_TRUE(boost_off(4500));
  EXPECT_EQ(record_owner(kGame), O::AdaptiveEngine);
  EXPECT_EQ(record_owner(4500), O::AdaptiveEngine);
  EXPECT_FALSE(record_owner(4400));
  EXPECT_THAT(new_entries(), ElementsAre("Restore - : Restored dynamic priority boost for 1 "
                                         "process: process is excluded or no longer matches "
                                         "dynamic priority boost defaults.",
                                         "Apply - : Priority boost updated for 1 process."));
}

}  // namespace
}  // namespace quellmark
