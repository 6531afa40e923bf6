/*
 * Drives the Background Efficiency pass cycle by cycle against a fake system that starts with a
 * game in front and a tool without a window. A cycle steps the clock, reads the system through
 * fresh observations and evaluates the pass, while settings, claims, records and failure counts
 * stay in the fixture and carry over to the next cycle. Tests change the settings or the fake
 * system between cycles, then check process attributes, the returned status or the new log lines.
 * Priority class 0x20 is the value before the pass acts, 0x40 the lowered one.
 */
#include "features/background_efficiency_pass.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "control/control_fixture.h"
#include "core/windows_path.h"
#include "features/pass_test_support.h"
#include "support/fake_system.h"

namespace quellmark {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr std::uint32_t kGame = 4312, kTool = 5000;
const std::string kToolPath = "C:\\Tools\\tool.exe";

class BackgroundEfficiency : public ::testing::Test, public testing::ControlFixture {
 public:
  BackgroundEfficiency() {
    set_failure_suppression_threshold(3);
    add_game();
    processes.add(kTool, "tool.exe", kToolPath);
    windows.add(1, kGame);
    windows.foreground = 1;
    settings.background_efficiency.enabled = true;
  }

  // With `facts`, the runner's instance facts as a cycle lends them.
  BackgroundEfficiencyStatus cycle(InstanceFacts* facts = nullptr) {
    clock.offset += std::chrono::seconds(10);
    ObservationProviders providers = system_observation_providers(processes, windows);
    // Without a value in `audio` the stock providers stay as they are, which the tests treat as
    // audio unknown; an empty set would instead mean that nothing is playing. The replacement has
    // to happen before the providers are moved into the observations.
    if (audio) providers.audio_sessions = [this] { return audio; };
    RuntimeObservations observations(std::move(providers), facts);
    return evaluate_background_efficiency(env, failures, state, settings, observations, log);
  }

  // Drains the log: entries read once are not returned again, which is why some tests call it just
  // to drop the lines of their setup.
  std::vector<std::string> new_entries() {
    std::vector<std::string> texts;
    for (const ActionLogEntry& entry : entries_.take(log))
      texts.push_back(testing::describe_entry(entry, false));
    return texts;
  }

  testing::FakeWindowQueries windows;
  testing::PassClock clock;
  PassEnvironment env{context, clock};
  ActionLog log{clock};
  Settings settings;
  FailureCountMap failures;
  PriorityEfficiencyState state;
  std::optional<ProcessIdSet> audio;

 private:
  testing::NewEntries entries_;
};

TEST_F(BackgroundEfficiency, AppliesOnceThenStaysSilent) {
  BackgroundEfficiencyStatus status = cycle();
  EXPECT_EQ(status.status_text, "Background Efficiency active.");
  EXPECT_EQ(status.applied_processes, 1u);
  EXPECT_EQ(control.attributes(kTool).priority_class, 0x40u);
  EXPECT_EQ(control.attributes(kGame).priority_class, 0x20u);
  EXPECT_THAT(new_entries(),
              ElementsAre("Apply 5000 tool.exe: EcoQoS enabled; process priority lowered."));
  // The status repeats in full, applied_processes included, since that counts what is held and not
  // what was newly written; the write counter shows that the second cycle changed nothing.
  const int writes = control.writes;
  EXPECT_EQ(cycle(), status);
  EXPECT_EQ(control.writes, writes);
  EXPECT_THAT(new_entries(), IsEmpty());
}

// Execution speed 0x1, ignore timer resolution 0x4.
TEST_F(BackgroundEfficiency, TheTimerResolutionBitFollowsTheAudioSessions) {
  struct Case {
    const char* name;
    std::optional<ProcessIdSet> audio;
    platform::PowerThrottlingValue own;
    std::uint32_t state_mask;
  };
  // `own` is the tool's throttling before the pass. If audio is known and the tool is not playing,
  // both bits are set: 0x1 | 0x4 = 0x5; a playing tool gets 0x1 alone. Unknown audio is treated
  // like playing, so the 0x4 bit is not added, but one the tool had itself survives: 0x4 | 0x1 =
  // 0x5.
  const std::vector<Case> cases = {
      {"silent while audio is known", ProcessIdSet{kGame}, {1, 0, 0}, 0x5},
      {"playing audio", ProcessIdSet{kTool}, {1, 0, 0}, 0x1},
      {"audio unknown", std::nullopt, {1, 0, 0}, 0x1},
      {"audio unknown, its own bit kept", std::nullopt, {1, 0x4, 0x4}, 0x5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    audio = c.audio;
    control.attributes(kTool).power_throttling = c.own;
    const BackgroundEfficiencyStatus status = cycle();
    EXPECT_EQ(control.attributes(kTool).power_throttling.control_mask, c.own.control_mask | 0x5);
    EXPECT_EQ(control.attributes(kTool).power_throttling.state_mask, c.state_mask);
    // A state of 0x5 is not enough: in the last case the timer bit is the tool's own, so the
    // process is not counted as throttled. Only the first case gives 1.
    EXPECT_EQ(status.throttled_processes, c.state_mask == 0x5 && c.audio ? 1u : 0u);
    settings.general.enabled = false;
    cycle();
    settings.general.enabled = true;
    EXPECT_EQ(control.attributes(kTool).power_throttling.state_mask, c.own.state_mask);
  }
}

TEST_F(BackgroundEfficiency, AggressiveProtectsOnlyTheCoreSystemNames) {
  // searchhost.exe is on the safe list but not among the nine core processes.
  processes.add(6000, "searchhost.exe", "C:\\Windows\\System32\\searchhost.exe");
  processes.add(6001, "csrss.exe", "C:\\Windows\\System32\\csrss.exe");
  settings.background_efficiency.aggressiveness = EfficiencyAggressiveness::Safe;
  cycle();
  EXPECT_EQ(control.attributes(6000).priority_class, 0x20u);
  settings.background_efficiency.aggressiveness = EfficiencyAggressiveness::Aggressive;
  cycle();
  EXPECT_EQ(control.attributes(6000).priority_class, 0x40u);
  EXPECT_EQ(control.attributes(6001).priority_class, 0x20u);
}

// The aggressive list leaves explorer.exe to the open's own check of built-in names, which the
// instance facts must not answer for it.
TEST_F(BackgroundEfficiency, WithInstanceFactsTheOpenStillRefusesABuiltInImage) {
  processes.add(6000, "explorer.exe", "C:\\Windows\\explorer.exe");
  settings.background_efficiency.aggressiveness = EfficiencyAggressiveness::Aggressive;
  InstanceFacts facts;
  cycle(&facts);
  EXPECT_EQ(control.attributes(6000).priority_class, 0x20u);
  EXPECT_EQ(control.attributes(kTool).priority_class, 0x40u);
  EXPECT_THAT(
      new_entries(),
      ElementsAre("Apply 5000 tool.exe: EcoQoS enabled; process priority lowered.",
                  "Skip 6000 explorer.exe: Built-in Windows processes cannot be modified."));
}

TEST_F(BackgroundEfficiency, OutcomesOfAFailedApply) {
  struct Case {
    std::uint32_t code;
    std::uint64_t skipped, denied, failed;
    bool unavailable;
    bool suppressed;
  };
  // Codes 5 and 87 suppress the tool after one failure, while 31 is only the first of the 3
  // failures that the fixture's threshold asks for.
  const std::vector<Case> cases = {
      {5, 1, 1, 0, false, true},   // access denied
      {87, 0, 0, 0, true, true},   // not supported for this process: unavailable
      {31, 0, 0, 1, false, false}  // any other code fails
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    // Without this, the suppression left by code 5 would keep the pass from trying the tool in the
    // next case.
    failures.clear();
    control.failures["GetProcessInformation"] = {c.code};
    const BackgroundEfficiencyStatus status = cycle();
    EXPECT_EQ(status.access_denied_processes, c.denied);
    EXPECT_EQ(status.failed_actions, c.failed);
    EXPECT_EQ(status.throttling_unavailable, c.unavailable);
    EXPECT_EQ(check_failure_suppressed(failures, kToolPath).suppressed, c.suppressed);
    EXPECT_TRUE(state.priority_claims[ControlOwner::BackgroundEfficiency].empty());
    EXPECT_EQ(control.attributes(kTool).priority_class, 0x20u);
  }
}

// The plain release: both properties come back, the process is counted once, nothing is left.
TEST_F(BackgroundEfficiency, AToolThatComesToTheFrontGetsItsClassAndThrottlingBack) {
  control.attributes(kTool).power_throttling = {1, 0, 0};
  cycle();
  ASSERT_EQ(control.attributes(kTool).priority_class, 0x40u);
  ASSERT_NE(control.attributes(kTool).power_throttling.state_mask, 0u);
  new_entries();

  // The tool takes over the foreground, which makes the game a background process in the same
  // step: one cycle both releases and applies, and the log shows the release first.
  windows.add(2, kTool);
  windows.foreground = 2;
  const BackgroundEfficiencyStatus status = cycle();
  EXPECT_EQ(control.attributes(kTool).priority_class, 0x20u);
  EXPECT_EQ(control.attributes(kTool).power_throttling.control_mask, 0u);
  EXPECT_EQ(control.attributes(kTool).power_throttling.state_mask, 0u);
  EXPECT_EQ(status.failed_actions, 0u);
  EXPECT_EQ(status.applied_processes, 1u);  // the game, in the background now
  EXPECT_THAT(new_entries(),
              ElementsAre("Restore - : Restored Background Efficiency for 1 process(es): process "
                          "no longer matches Background Efficiency.",
                          "Apply 4312 game.exe: EcoQoS enabled; process priority lowered."));
  // The record maps can't simply be expected empty, as the game's records from this cycle are in
  // them; what matters is that none carries the tool's pid.
  for (const AppliedRecords* records :
       {&state.priority_class.records, &state.power_throttling_records}) {
    for (const auto& [key, record] : *records)
      EXPECT_NE(key.process_id, kTool);
  }
  EXPECT_FALSE(mirror_holds(process_key(kTool, "priority_class")));
  EXPECT_FALSE(mirror_holds(process_key(kTool, "power_throttling")));
}

// A process that already had Efficiency Mode loses its claims when a later read fails; its
// record must still be released once it stops being a candidate.
TEST_F(BackgroundEfficiency, ARecordWithoutAClaimIsRestoredOnceUnwanted) {
  cycle();
  ASSERT_EQ(control.attributes(kTool).priority_class, 0x40u);
  // The injected error hits a read in a cycle where the tool is already lowered. That counts as a
  // failed action, but the tool's record must survive, because the later restore depends on it.
  control.failures["GetProcessInformation"] = {31};
  EXPECT_EQ(cycle().failed_actions, 1u);
  EXPECT_EQ(control.attributes(kTool).priority_class, 0x40u);  // kept until unwanted
  new_entries();

  // The tool comes to the front: its class and throttling come back.
  windows.add(2, kTool);
  windows.foreground = 2;
  // A listed code fails one call. The tool's restore uses it up, since it comes before the game is
  // lowered through the same function; the class therefore stays at 0x40, and the next cycle, with
  // no error left, can finish the restore.
  control.failures["SetPriorityClass"] = {5};
  BackgroundEfficiencyStatus status = cycle();
  EXPECT_EQ(status.failed_actions, 1u);
  EXPECT_EQ(control.attributes(kTool).priority_class, 0x40u);

  // The denied restore is tried again the next cycle.
  status = cycle();
  EXPECT_EQ(control.attributes(kTool).priority_class, 0x20u);
  EXPECT_EQ(control.attributes(kTool).power_throttling.control_mask, 0u);
  EXPECT_EQ(status.applied_processes, 1u);  // the game alone, in the background now
  EXPECT_THAT(new_entries(), ::testing::Contains(::testing::HasSubstr(
                                 "Restored Background Efficiency for 1 process(es)")));
}

TEST_F(BackgroundEfficiency, GatesReleaseEverything) {
  struct Case {
    std::function<void()> set;
    std::string text;
    bool enabled;
  };
  // `enabled` tells the two kinds of gate apart: a switch that is off reports false, a pause for
  // lack of information reports true.
  const std::vector<Case> cases = {
      {[&] { settings.general.enabled = false; }, "Automation disabled.", false},
      {[&] { settings.background_efficiency.enabled = false; }, "Background Efficiency disabled.",
       false},
      {[&] { windows.foreground.reset(); }, "Paused: foreground app is unknown.", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    settings = Settings{};
    settings.background_efficiency.enabled = true;
    windows.foreground = 1;
    cycle();
    ASSERT_EQ(control.attributes(kTool).priority_class, 0x40u);
    c.set();
    const BackgroundEfficiencyStatus status = cycle();
    EXPECT_EQ(status.status_text, c.text);
    EXPECT_EQ(status.enabled, c.enabled);
    EXPECT_EQ(control.attributes(kTool).priority_class, 0x20u);
  }
}

// Each gate gives back what the pass holds under its own reason; a pause keeps the failure
// counts, switching off forgets them.
TEST_F(BackgroundEfficiency, EachGateReleasesWithItsReason) {
  struct Case {
    std::string reason;
    std::string text;
    bool enabled;
    // Takes the fixture as a parameter instead of capturing it. The lambdas are written inside a
    // test derived from it, where C++ gives no access to protected members through a base
    // reference, so the members they touch have to be public.
    std::function<void(BackgroundEfficiency&)> close;
  };
  const std::vector<Case> cases = {
      {"automation disabled", "Automation disabled.", false,
       [](BackgroundEfficiency& t) { t.settings.general.enabled = false; }},
      {"Background Efficiency disabled", "Background Efficiency disabled.", false,
       [](BackgroundEfficiency& t) { t.settings.background_efficiency.enabled = false; }},
      {"foreground app is unknown", "Paused: foreground app is unknown.", true,
       [](BackgroundEfficiency& t) { t.windows.foreground.reset(); }},
      {"visible windows are unavailable", "Paused: visible windows are unavailable.", true,
       [](BackgroundEfficiency& t) { t.windows.enumeration_fails = true; }},
      {"current Windows session is unknown", "Paused: current Windows session is unknown.", true,
       [](BackgroundEfficiency& t) { t.processes.find(testing::kOwnPid)->session.reset(); }},
      {"process list unavailable", "Failed to read running process list.", true,
       [](BackgroundEfficiency& t) { t.processes.snapshot_fails = true; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    settings = Settings{};
    settings.background_efficiency.enabled = true;
    // Turned on for the sake of the visible windows case, which depends on the pass asking for
    // them.
    settings.background_efficiency.visible_window_detection_enabled = true;
    windows.foreground = 1;
    windows.enumeration_fails = false;
    processes.snapshot_fails = false;
    processes.find(testing::kOwnPid)->session = 1;
    ASSERT_EQ(cycle().status_text, "Background Efficiency active.");
    ASSERT_EQ(control.attributes(kTool).priority_class, 0x40u);
    new_entries();
    // The planted failure gives the gate something to keep or to forget; without it the map would
    // be empty after a pause too.
    failures[normalize_process_path(kToolPath)] = {false, 2};

    c.close(*this);
    // The release works even in the case where the process list can't be read, so it must not come
    // to depend on a snapshot.
    const BackgroundEfficiencyStatus status = cycle();
    EXPECT_EQ(status.status_text, c.text);
    EXPECT_EQ(status.enabled, c.enabled);
    EXPECT_EQ(status.applied_processes, 0u);
    EXPECT_EQ(control.attributes(kTool).priority_class, 0x20u);
    EXPECT_THAT(new_entries(), ElementsAre("Restore - : Restored Background Efficiency for 1 "
                                           "process(es): " +
                                           c.reason + "."));
    EXPECT_EQ(failures.empty(), !c.enabled);
  }
}

// With several observations missing at once, the windows are asked for before the session and
// the process list.
TEST_F(BackgroundEfficiency, MissingVisibleWindowsPauseBeforeTheSessionAndTheProcessList) {
  // The foreground stays known, so the pass gets past that gate and then has three observations
  // missing; the text names the one it met first.
  settings.background_efficiency.visible_window_detection_enabled = true;
  windows.enumeration_fails = true;
  processes.snapshot_fails = true;
  processes.find(testing::kOwnPid)->session.reset();
  EXPECT_EQ(cycle().status_text, "Paused: visible windows are unavailable.");
}

TEST_F(BackgroundEfficiency, TheLayerDecidesAndTheFirstEnabledRuleOverrides) {
  processes.add(6000, "editor.exe", "C:\\Tools\\editor.exe");
  windows.add(2, 6000);  // a visible window, not in front
  BackgroundEfficiencySettings& section = settings.background_efficiency;
  section.visible_window_detection_enabled = true;
  // Skipped because it is not enabled, although its path fits the tool and its last field would
  // switch the tool off.
  BackgroundEfficiencyRule off_but_disabled{false, kToolPath, TriState::Default, TriState::Default,
                                            TriState::Disabled};
  // The first enabled rule for the tool. Its three settings are Default, so the layer's decision
  // stands. The spaces around the path must not hinder the match: if they did, never_reached would
  // apply and the tool would stay at 0x20.
  BackgroundEfficiencyRule keeps_the_switch{true, " " + kToolPath + " ", TriState::Default,
                                            TriState::Default, TriState::Default};
  BackgroundEfficiencyRule never_reached{true, kToolPath, TriState::Default, TriState::Default,
                                         TriState::Disabled};
  BackgroundEfficiencyRule editor_on{true, "C:\\Tools\\editor.exe", TriState::Default,
                                     TriState::Enabled, TriState::Default};
  struct Case {
    const char* name;
    bool foreground_detection;
    std::vector<BackgroundEfficiencyRule> rules;
    bool game, tool, editor;
  };
  // Window 1 belongs to the game in front, window 2 to the editor, and the tool has none, so by
  // layer the tool alone is lowered. In the last case editor_on lowers the editor despite its
  // visible window.
  const std::vector<Case> cases = {
      {"by layer", true, {}, false, true, false},
      // The foreground app is never judged by its window: without foreground detection it is
      // background, although it has a visible window.
      {"foreground detection off", false, {}, true, true, false},
      {"rules", true, {off_but_disabled, keeps_the_switch, never_reached, editor_on}, false, true,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    section.foreground_detection_enabled = c.foreground_detection;
    section.custom_rules = c.rules;
    cycle();
    EXPECT_EQ(control.attributes(kGame).priority_class == 0x40u, c.game);
    EXPECT_EQ(control.attributes(kTool).priority_class == 0x40u, c.tool);
    EXPECT_EQ(control.attributes(6000).priority_class == 0x40u, c.editor);
    // Releases whatever this case lowered, so a class of 0x40 seen in the next case was set by
    // that case.
    settings.general.enabled = false;
    cycle();
    settings.general.enabled = true;
  }
}

}  // namespace
}  // namespace quellmark
