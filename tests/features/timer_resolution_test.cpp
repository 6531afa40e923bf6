/*
 * Checks how a timer resolution request follows the foreground app, from the rounding of values to
 * the release at restore. Each cycle reads the foreground through new observations, picks a rule,
 * and begins, keeps or ends a period on a fake timer that records its calls. The state carries the
 * held request and its owner to the next cycle, so many tests run one cycle to obtain a request,
 * discard its log lines, then change one thing and run again. Resolutions are in units of 100 ns,
 * so 10000 is 1 ms, while the timer calls take whole milliseconds.
 */
#include "features/timer_resolution.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "control/control_fixture.h"
#include "features/pass_test_support.h"
#include "support/fake_system.h"
#include "support/fake_system_timer.h"

namespace quellmark {
namespace {

using ::testing::ElementsAre;
using testing::FakeSystemTimer;
using ::testing::IsEmpty;

constexpr std::uint32_t kGame = 4312, kEditor = 5000;
const std::string kGamePath = "C:\\Games\\game.exe";
const std::string kEditorPath = "C:\\Tools\\editor.exe";
constexpr std::uint32_t kU32Max = 0xFFFFFFFF;

// The desired value is rounded up to a whole millisecond and held between the bounds: 15001 is
// just over 1.5 ms and becomes 20000. For the largest 32-bit value the round-up would give
// 4294970000, which does not fit, so the result stays at the type's maximum.
TEST(TimerResolutionValues, EffectiveRequestIsWholeMillisecondsInsideTheRange) {
  struct Case {
    std::uint32_t desired, bound_a, bound_b, expected;
  };
  const std::vector<Case> cases = {
      {5000, 10000, 1000000, 10000},   // below the device's 1 ms
      {15000, 10000, 1000000, 20000},  // 1.5 ms rounds up
      {15001, 10000, 1000000, 20000},
      {20000, 10000, 1000000, 20000},  // already whole
      {0, 0, 0, 1},                    // 1 ms clamped to [1, 1]
      {15001, 1000000, 10000, 20000},  // bounds in either order
      {5000000, 10000, 1000000, 1000000},
      {kU32Max, 10000, kU32Max, kU32Max},  // the round-up saturates
  };
  for (const Case& c : cases) {
    EXPECT_EQ(effective_timer_request_100ns(c.desired, c.bound_a, c.bound_b), c.expected)
        << c.desired << " in " << c.bound_a << ".." << c.bound_b;
  }
}

TEST(TimerResolutionValues, MillisecondTextsAndDeviceRange) {
  EXPECT_EQ(format_timer_resolution_ms(5000), "0.500 ms");
  EXPECT_EQ(format_timer_resolution_ms(10000), "1.00 ms");
  EXPECT_EQ(format_timer_resolution_ms(20000), "2.00 ms");
  EXPECT_EQ(format_timer_resolution_ms(100000), "10.000 ms");
  EXPECT_EQ(format_timer_resolution_ms(156250), "15.625 ms");

  struct Case {
    platform::TimerCapabilities caps;
    std::uint32_t minimum, maximum;
  };
  // Periods in milliseconds are multiplied by 10000. With {5, 2} the maximum would come to 20000,
  // below the minimum, and is raised to 50000.
  const std::vector<Case> cases = {
      {{1, 1000000}, 10000, kU32Max},  // 10^10 does not fit
      {{0, 0}, 10000, 10000},          // the minimum is at least 1 ms, the maximum at least that
      {{5, 2}, 50000, 50000},
      {{2, 15}, 20000, 150000},
  };
  for (const Case& c : cases) {
    const TimerResolutionRange range = timer_resolution_range(c.caps);
    EXPECT_EQ(range.minimum_100ns, c.minimum) << c.caps.period_min_ms;
    EXPECT_EQ(range.maximum_100ns, c.maximum) << c.caps.period_max_ms;
  }
}

TimerResolutionRule rule(std::string path, std::uint32_t desired, bool enabled = true) {
  return TimerResolutionRule{enabled, std::move(path), desired};
}

// The members are public because the case table further down changes them through a
// TimerResolution reference, which C++ would not allow from a test's derived class if they were
// protected.
class TimerResolution : public ::testing::Test, public testing::ControlFixture {
 public:
  TimerResolution() {
    add_game();
    processes.add(kEditor, "editor.exe", kEditorPath);
    // The foreground is set by window, not by process: window 1 belongs to the game and window 2
    // to the editor, so setting foreground to 2 switches apps.
    windows.add(1, kGame);
    windows.add(2, kEditor);
    windows.foreground = 1;
    settings.general.enabled = true;
    settings.timer_resolution.enabled = true;
    settings.timer_resolution.rules = {rule(kGamePath, 20000), rule(kEditorPath, 10000)};
  }

  // One pass of the feature. The observations last for this call only, so each cycle sees the
  // fakes as they are now; timer, state and log persist.
  TimerResolutionStatus cycle() {
    RuntimeObservations observations(system_observation_providers(processes, windows));
    return evaluate_timer_resolution(context, timer, state, log, settings, observations);
  }

  // Returns the log lines added since the last call, so a bare call drops those of a setup cycle.
  // It still checks the feature of each entry it drops.
  std::vector<std::string> new_entries() {
    std::vector<std::string> texts;
    for (const ActionLogEntry& entry : entries_.take(log)) {
      EXPECT_EQ(entry.feature, ActionLogFeature::timer_resolution);
      texts.push_back(testing::describe_entry(entry, false));
    }
    return texts;
  }

  // The status of a held request of the game rule on the default device.
  TimerResolutionStatus active(std::uint32_t request, const std::string& owner) {
    TimerResolutionStatus status;
    status.status_text = "Timer resolution request active.";
    status.request_owner = owner;
    status.current_request = request;
    // The default device's shortest period is 1 ms, and its maximum stands at the 32-bit limit.
    // Error, failed and refusal keep their defaults, so comparing with this status also rules out
    // a failure.
    status.minimum_supported = 10000;
    status.maximum_supported = kU32Max;
    status.enabled = true;
    return status;
  }

  testing::FakeWindowQueries windows;
  testing::PassClock clock;
  FakeSystemTimer timer;
  ActionLog log{clock};
  Settings settings;
  // Must stay declared after timer: members are destroyed in reverse order, and a state that still
  // holds a period ends it through the timer as it goes away.
  TimerResolutionState state;

 private:
  testing::NewEntries entries_;
};

TEST_F(TimerResolution, HoldsTheForegroundRulesRequestAndCallsNothingWhileItStays) {
  EXPECT_EQ(cycle(), active(20000, kGamePath));
  EXPECT_THAT(timer.take_calls(), ElementsAre("timeGetDevCaps", "timeBeginPeriod(2)"));
  EXPECT_THAT(new_entries(),
              ElementsAre("Apply - " + kGamePath + ": Requested timer resolution 2.00 ms while " +
                          kGamePath + " is foreground."));

  EXPECT_EQ(cycle(), active(20000, kGamePath));
  EXPECT_THAT(timer.take_calls(), ElementsAre("timeGetDevCaps"));
  EXPECT_THAT(new_entries(), IsEmpty());
  EXPECT_EQ(timer.held(), 1);
}

TEST_F(TimerResolution, RequestsAreRoundedUpToWholeMillisecondsOfTheDevice) {
  struct Case {
    std::uint32_t desired;
    std::uint32_t caps_min_ms;
    std::uint32_t request;
    const char* begin;
    const char* end;
  };
  // Windows wants timeEndPeriod to be given the same value as the timeBeginPeriod it matches, so
  // each row pins both. In the last row 1 ms is below the device's 4 ms and is raised to it.
  const std::vector<Case> cases = {
      {5000, 1, 10000, "timeBeginPeriod(1)", "timeEndPeriod(1)"},
      {15000, 1, 20000, "timeBeginPeriod(2)", "timeEndPeriod(2)"},
      {15001, 1, 20000, "timeBeginPeriod(2)", "timeEndPeriod(2)"},
      {10000, 4, 40000, "timeBeginPeriod(4)", "timeEndPeriod(4)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.desired);
    timer.caps.period_min_ms = c.caps_min_ms;
    settings.timer_resolution.rules = {rule(kGamePath, c.desired)};
    {
      // A state local to this block starts with nothing held, and its release at the closing brace
      // comes before the calls are checked.
      TimerResolutionState fresh;
      RuntimeObservations observations(system_observation_providers(processes, windows));
      EXPECT_EQ(evaluate_timer_resolution(context, timer, fresh, log, settings, observations)
                    .current_request,
                c.request);
    }
    // The state's end of life ends the period it held.
    EXPECT_THAT(timer.take_calls(), ElementsAre("timeGetDevCaps", c.begin, c.end));
    EXPECT_EQ(timer.held(), 0);
  }
}

TEST_F(TimerResolution, AChangeOfValueEndsTheOldPeriodBeforeBeginningTheNew) {
  cycle();
  timer.take_calls();
  new_entries();

  windows.foreground = 2;
  EXPECT_EQ(cycle(), active(10000, kEditorPath));
  // The old period ends first, so the two do not overlap, and the log tells the release before the
  // new request.
  EXPECT_THAT(timer.take_calls(),
              ElementsAre("timeGetDevCaps", "timeEndPeriod(2)", "timeBeginPeriod(1)"));
  EXPECT_THAT(new_entries(),
              ElementsAre("Restore - " + kGamePath +
                              ": Released previous timer resolution request 2.00 ms.",
                          "Apply - " + kEditorPath + ": Requested timer resolution 1.00 ms while " +
                              kEditorPath + " is foreground."));
  EXPECT_EQ(timer.held(), 1);
}

TEST_F(TimerResolution, SwitchingBetweenAppsOfTheSameValueCallsAndLogsNothing) {
  // 15000 rounds up to 20000, the value already held. The comparison is on the rounded request,
  // not on what the rule asks for, so only the owner changes.
  settings.timer_resolution.rules = {rule(kGamePath, 20000), rule(kEditorPath, 15000)};
  cycle();
  timer.take_calls();
  new_entries();

  windows.foreground = 2;
  EXPECT_EQ(cycle(), active(20000, kEditorPath)) << "the owner follows the matching rule";
  EXPECT_THAT(timer.take_calls(), ElementsAre("timeGetDevCaps"));
  EXPECT_THAT(new_entries(), IsEmpty());
}

TEST_F(TimerResolution, TheFirstMatchingRuleDecides) {
  // The first rule names an app that is not in front and the second is disabled, so the third
  // decides once its leading spaces are trimmed. The 40000 rule for the same app is not reached.
  settings.timer_resolution.rules = {rule("C:\\Games\\other.exe", 50000),
                                     rule(kGamePath, 30000, false), rule("  " + kGamePath, 20000),
                                     rule(kGamePath, 40000)};
  EXPECT_EQ(cycle().current_request, 20000u);
  EXPECT_THAT(timer.take_calls(), ElementsAre("timeGetDevCaps", "timeBeginPeriod(2)"));
}

TEST_F(TimerResolution, ARelativeRuleMatchesOnlyBesideAnAbsoluteOne) {
  processes.find(kGame)->image_path = testing::native_path("game.exe");
  // With only a relative path the rule set counts as empty, and the pass stops before it queries
  // the device.
  settings.timer_resolution.rules = {rule("game.exe", 20000)};
  TimerResolutionStatus status = cycle();
  EXPECT_EQ(status.status_text, "No timer resolution foreground rules configured.");
  EXPECT_THAT(timer.take_calls(), IsEmpty());

  // One absolute rule is enough to let the pass go on, and then the relative rule matches the
  // game, although the added rule names an app that is not in front.
  settings.timer_resolution.rules.push_back(rule(kEditorPath, 10000));
  EXPECT_EQ(cycle(), active(20000, "game.exe"));
}

TEST_F(TimerResolution, EveryStateWithoutAMatchWithdrawsTheRequest) {
  struct Case {
    const char* name;
    std::function<void(TimerResolution&)> set;
    std::function<void(TimerResolution&)> reset;
    std::string reason;
    std::string status_text;
    bool enabled;
    // False when the pass returns before timeGetDevCaps, as it does without a usable rule.
    bool range_known;
    // The gate's refusal of the foreground app the rule names, told once.
    std::optional<std::string> refusal = std::nullopt;
  };
  const std::string critical = "Critical or unverifiable processes cannot be modified.";
  const std::vector<Case> cases = {
      {"feature off", [](TimerResolution& t) { t.settings.timer_resolution.enabled = false; },
       [](TimerResolution& t) { t.settings.timer_resolution.enabled = true; },
       "timer resolution control disabled", "Timer resolution control disabled.", false, true},
      {"master off", [](TimerResolution& t) { t.settings.general.enabled = false; },
       [](TimerResolution& t) { t.settings.general.enabled = true; }, "automation disabled",
       "Timer resolution control disabled.", false, true},
      {"both off",
       [](TimerResolution& t) {
         // With both switches off the log gives the reason of the master switch, so that one takes
         // precedence.
         t.settings.general.enabled = false;
         t.settings.timer_resolution.enabled = false;
       },
       [](TimerResolution& t) {
         t.settings.general.enabled = true;
         t.settings.timer_resolution.enabled = true;
       },
       "automation disabled", "Timer resolution control disabled.", false, true},
      {"no usable rule",
       [](TimerResolution& t) {
         for (auto& r : t.settings.timer_resolution.rules)
           r.enabled = false;
       },
       [](TimerResolution& t) {
         for (auto& r : t.settings.timer_resolution.rules)
           r.enabled = true;
       },
       "no timer resolution foreground rules are enabled",
       "No timer resolution foreground rules configured.", true, false},
      {"foreground unknown", [](TimerResolution& t) { t.windows.foreground.reset(); },
       [](TimerResolution& t) { t.windows.foreground = 1; }, "foreground app is unknown",
       "Paused: foreground app is unknown.", true, true},
      {"foreground critical", [](TimerResolution& t) { t.processes.find(kGame)->critical = true; },
       [](TimerResolution& t) { t.processes.find(kGame)->critical = false; },
       "foreground app cannot be modified", critical, true, true, critical},
      {"critical state unreadable",
       [](TimerResolution& t) { t.processes.find(kGame)->critical.reset(); },
       [](TimerResolution& t) { t.processes.find(kGame)->critical = false; },
       "foreground app cannot be modified", critical, true, true, critical},
      {"no rule matches",
       [](TimerResolution& t) {
         // The editor rule remains, so rules are configured but none fits the game in front. The
         // reset puts the game rule back at the start of the list.
         t.settings.timer_resolution.rules.erase(t.settings.timer_resolution.rules.begin());
       },
       [](TimerResolution& t) {
         t.settings.timer_resolution.rules.insert(t.settings.timer_resolution.rules.begin(),
                                                  rule(kGamePath, 20000));
       },
       "no foreground timer resolution rule matched", "Waiting for a matching foreground app.",
       true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Past the log's window for repeated skips, so each case's first line is its own.
    clock.offset += std::chrono::seconds(kActionLogSkipRepeatWindowMs / 1000 + 1);
    ASSERT_EQ(cycle(), active(20000, kGamePath));
    timer.take_calls();
    new_entries();

    c.set(*this);
    TimerResolutionStatus expected;
    expected.status_text = c.status_text;
    expected.enabled = c.enabled;
    expected.refusal = c.refusal;
    if (c.range_known) {
      expected.minimum_supported = 10000;
      expected.maximum_supported = kU32Max;
    }
    EXPECT_EQ(cycle(), expected);
    EXPECT_EQ(timer.held(), 0);
    std::vector<std::string> lines;
    if (c.refusal) lines.push_back("Skip 4312 game.exe: " + *c.refusal);
    lines.push_back("Restore - " + kGamePath + ": Released timer resolution request 2.00 ms: " +
                    c.reason + ".");
    EXPECT_EQ(new_entries(), lines);
    // Nothing held: nothing more to call or log.
    EXPECT_EQ(cycle(), expected);
    // A refused app is still refused in the status, but its Skip line is not repeated within the
    // log's window.
    EXPECT_THAT(new_entries(), IsEmpty());
    c.reset(*this);
  }
}

TEST_F(TimerResolution, AFailedDeviceQueryKeepsTheRequestAndReportsItself) {
  cycle();
  new_entries();
  // The failure is in the query, so the status gives no range and names no owner, yet the period
  // itself is left running.
  timer.caps_result = FakeSystemTimer::kNoCanDo;

  TimerResolutionStatus expected;
  expected.status_text = "Timer resolution query failed.";
  expected.error = "timeGetDevCaps failed with error 97.";
  expected.failed = true;
  expected.enabled = true;
  EXPECT_EQ(cycle(), expected);
  EXPECT_THAT(new_entries(), ElementsAre("Fail - System: timeGetDevCaps failed with error 97."));
  EXPECT_EQ(timer.held(), 1);
  EXPECT_TRUE(state.guard.active());

  timer.caps_result = 0;
  EXPECT_EQ(cycle(), active(20000, kGamePath));
  EXPECT_THAT(new_entries(), IsEmpty());
}

TEST_F(TimerResolution, AFailedReleaseKeepsTheGuardUntilTheNextCycleEndsIt) {
  cycle();
  new_entries();
  timer.take_calls();
  windows.foreground = 2;
  // One failure is queued, so the next timeEndPeriod fails and the one after it succeeds.
  timer.end_results = {FakeSystemTimer::kNoCanDo};

  // The game stays the owner though the editor is in front: its period could not be ended, and no
  // new one is begun on top of it.
  TimerResolutionStatus expected = active(20000, kGamePath);
  expected.status_text = "Timer resolution request update failed.";
  expected.failed = true;
  expected.error = "timeEndPeriod failed with error 97.";
  EXPECT_EQ(cycle(), expected);
  EXPECT_THAT(timer.take_calls(), ElementsAre("timeGetDevCaps", "timeEndPeriod(2)"));
  EXPECT_THAT(new_entries(), ElementsAre("Fail - " + kGamePath +
                                         ": Failed to release previous timer resolution request: "
                                         "timeEndPeriod failed with error 97."));
  EXPECT_EQ(timer.held(), 1);

  // The guard still holds the 2 ms period, so this cycle ends it before it begins the editor's 1
  // ms.
  EXPECT_EQ(cycle(), active(10000, kEditorPath));
  EXPECT_THAT(timer.take_calls(),
              ElementsAre("timeGetDevCaps", "timeEndPeriod(2)", "timeBeginPeriod(1)"));
  EXPECT_EQ(timer.held(), 1);
}

TEST_F(TimerResolution, AFailedBeginHoldsNothingAndForgetsTheOwner) {
  cycle();
  new_entries();
  windows.foreground = 2;
  timer.begin_results = {FakeSystemTimer::kNoCanDo};

  TimerResolutionStatus expected;
  expected.status_text = "Timer resolution request failed.";
  expected.error = "timeBeginPeriod failed with error 97.";
  expected.failed = true;
  expected.enabled = true;
  expected.minimum_supported = 10000;
  expected.maximum_supported = kU32Max;
  EXPECT_EQ(cycle(), expected);
  // The release had already succeeded when the begin failed, so the log has both lines and nothing
  // is held.
  EXPECT_THAT(new_entries(),
              ElementsAre("Restore - " + kGamePath +
                              ": Released previous timer resolution request 2.00 ms.",
                          "Fail - " + kEditorPath + ": timeBeginPeriod failed with error 97."));
  EXPECT_EQ(timer.held(), 0);
  EXPECT_FALSE(state.request_owner);

  EXPECT_EQ(cycle(), active(10000, kEditorPath)) << "the next cycle tries again";
}

TEST_F(TimerResolution, AFailedWithdrawalKeepsTheRequestAndSaysSo) {
  cycle();
  new_entries();
  settings.general.enabled = false;
  timer.end_results = {FakeSystemTimer::kNoCanDo};

  // Enabled is left false, as the master switch is off, but owner and request are still reported
  // because the period still runs.
  TimerResolutionStatus expected;
  expected.status_text = "Timer resolution control disabled.";
  expected.request_owner = kGamePath;
  expected.current_request = 20000;
  expected.minimum_supported = 10000;
  expected.maximum_supported = kU32Max;
  expected.failed = true;
  expected.error = "timeEndPeriod failed with error 97.";
  EXPECT_EQ(cycle(), expected);
  EXPECT_THAT(new_entries(),
              ElementsAre("Fail - " + kGamePath + ": timeEndPeriod failed with error 97."));
  EXPECT_EQ(timer.held(), 1);

  // The queued failure is used up, so this end succeeds. An empty result means success, and also
  // that there was nothing to end.
  EXPECT_EQ(end_timer_resolution_for_restore(state), std::nullopt);
  EXPECT_EQ(timer.held(), 0);
  EXPECT_FALSE(state.request_owner);
  EXPECT_EQ(end_timer_resolution_for_restore(state), std::nullopt) << "nothing left to end";
}

TEST_F(TimerResolution, RestoreReportsAnEndThatStillFailsAndTheGuardsEndOfLifeReleases) {
  {
    TimerResolutionState held;
    RuntimeObservations observations(system_observation_providers(processes, windows));
    evaluate_timer_resolution(context, timer, held, log, settings, observations);
    ASSERT_EQ(timer.held(), 1);
    timer.end_results = {FakeSystemTimer::kNoCanDo};
    // Restore returns its error as text and leaves the guard active, so the guard's end of life
    // can try once more.
    EXPECT_EQ(end_timer_resolution_for_restore(held),
              "Timer Resolution restoration failed: timeEndPeriod failed with MMRESULT 97.");
    EXPECT_TRUE(held.guard.active());
    EXPECT_EQ(timer.held(), 1);
  }
  EXPECT_EQ(timer.held(), 0);
  EXPECT_THAT(timer.take_calls(), ElementsAre("timeGetDevCaps", "timeBeginPeriod(2)",
                                              "timeEndPeriod(2)", "timeEndPeriod(2)"));
}

}  // namespace
}  // namespace quellmark
