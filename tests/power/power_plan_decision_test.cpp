/*
 * Tests how a power plan is chosen and applied, from single inputs up to the whole decision. The
 * first groups call the separate parts with plain values: input activity, CPU load rules, the
 * precedence between rule families, the wait between attempts and the delay until the next wake.
 * The PlanDecision fixture then runs decide_power_plan on simulated processes, windows and power
 * schemes, where the decision state, control state and log persist between calls, and checks
 * switches, journal and log entries together. The last test covers the status derived from the two
 * states.
 */
#include "power/power_plan_decision.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "recovery/power_plans.h"
#include "runtime/runtime_fixture.h"
#include "support/fake_power_api.h"
#include "support/power_plan_guids.h"

namespace quellmark {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::RuntimeFixture;
using Comparison = CpuLoadComparison;
using Source = PowerPlanSource;
using testing::kBalanced;
using testing::kHigh;
using testing::kSaver;
using testing::kUltimate;
// Starting 1000 s after the epoch leaves room to place instants before the start without reaching
// the epoch at once.
const Instant t0 = Instant{} + 1000s;

// A clock the test sets; every read sees the same instant until it moves.
class StepClock final : public Clock {
 public:
  Instant now() const override { return at; }
  // Wall time is as far from its epoch as the steady instant is from its own, so t0 reads as
  // 00:16:40 UTC on 1 January 1970 and both clocks move together.
  WallTime wall_now() const override { return WallTime{} + (at - Instant{}); }
  Instant at = t0;
};

// ---- input activity -------------------------------------------------------------------------

TEST(PlanInputActivity, EnabledKindsDecideAndTheNewestInputCounts) {
  struct Case {
    const char* name;
    InputDetectionSettings kinds;
    // The four instants are, in order, the newest keyboard, mouse and controller input, and the
    // time since which the controller has been polled.
    InputInstants input;
    ActivityState expected;
  };
  const Instant now = t0 + 1000s;
  // Idle is decided on whole seconds while the exact duration is still reported: 299900 ms
  // truncates to 299 and stays active against a timeout of 300. A default state means unknown,
  // which is the answer when no enabled kind has an instant. An input later than now gives zero
  // and not a negative duration.
  const Case cases[] = {
      {"no kind enabled", {false, false, false}, {now, now, now, now}, {}},
      {"an enabled kind without input", {true, true, false}, {now - 5s, std::nullopt, {}, {}}, {}},
      {"the newest of keyboard and mouse",
       {true, true, false},
       {now - 20s, now - 7s, std::nullopt, std::nullopt},
       {7s, InputActivity::Active}},
      {"a disabled kind's newer input is ignored",
       {true, false, false},
       {now - 400s, now - 1s, std::nullopt, std::nullopt},
       {400s, InputActivity::Idle}},
      {"a silent controller counts from the start of its poll",
       {false, false, true},
       {std::nullopt, std::nullopt, std::nullopt, now - 42s},
       {42s, InputActivity::Active}},
      {"the controller's own input first",
       {false, false, true},
       {std::nullopt, std::nullopt, now - 3s, now - 42s},
       {3s, InputActivity::Active}},
      {"299.9 s is not yet 300 whole seconds",
       {true, false, false},
       {now - 299900ms, {}, {}, {}},
       {299900ms, InputActivity::Active}},
      {"300 whole seconds is idle",
       {true, false, false},
       {now - 300s, {}, {}, {}},
       {300s, InputActivity::Idle}},
      {"an input after now counts as now",
       {true, false, false},
       {now + 5s, {}, {}, {}},
       {0s, InputActivity::Active}},
  };
  for (const Case& c : cases) {
    ByActivitySettings section;
    section.idle_timeout_seconds = 300;
    section.input_detection = c.kinds;
    EXPECT_EQ(evaluate_input_activity(section, c.input, now), c.expected) << c.name;
  }
}

// ---- By CPU Load ----------------------------------------------------------------------------

ByCpuLoadRule load_rule(std::string name, Comparison comparison, std::uint8_t threshold,
                        std::optional<std::string> plan = kHigh, std::uint64_t duration = 0) {
  // A duration of 0 lets the rule match on its first qualifying reading, so tests that are not
  // about timing need a single call.
  ByCpuLoadRule rule;
  rule.enabled = true;
  rule.name = std::move(name);
  rule.comparison = comparison;
  rule.threshold_percent = threshold;
  rule.duration_seconds = duration;
  rule.power_plan_guid = std::move(plan);
  return rule;
}

ByCpuLoadSettings load_section(std::vector<ByCpuLoadRule> rules) {
  ByCpuLoadSettings section;
  section.enabled = true;
  section.rules = std::move(rules);
  return section;
}

TEST(PlanByCpuLoad, ComparisonsAreInclusiveAndBoundedAt100) {
  struct Case {
    const char* name;
    ByCpuLoadRule rule;
    float load;
    bool matches;
  };
  // The bounds may come in either order, and a missing upper one stands for 100.
  auto between = [](std::uint8_t low, std::optional<std::uint8_t> high) {
    ByCpuLoadRule rule = load_rule("between", Comparison::Between, low);
    rule.upper_threshold_percent = high;
    return rule;
  };
  // For 70 and 30 the range is 30 to 70 with both ends included. Thresholds above 100 are lowered
  // to 100, so a rule at 150 can still match a full load; without that it could never apply.
  const Case cases[] = {
      {"at or above, at the threshold", load_rule("r", Comparison::AtOrAbove, 70), 70, true},
      {"at or above, just under", load_rule("r", Comparison::AtOrAbove, 70), 69.9f, false},
      {"at or below, at the threshold", load_rule("r", Comparison::AtOrBelow, 30), 30, true},
      {"at or below, just over", load_rule("r", Comparison::AtOrBelow, 30), 30.1f, false},
      {"a threshold above 100 is 100", load_rule("r", Comparison::AtOrAbove, 150), 100, true},
      {"between 70 and 30 holds 30", between(70, 30), 30, true},
      {"between 70 and 30 holds 50", between(70, 30), 50, true},
      {"between 70 and 30 holds 70", between(70, 30), 70, true},
      {"between 70 and 30 not 29.9", between(70, 30), 29.9f, false},
      {"between 70 and 30 not 70.1", between(70, 30), 70.1f, false},
      {"between 70 and nothing holds 100", between(70, std::nullopt), 100, true},
      {"between 70 and nothing not 69", between(70, std::nullopt), 69, false},
      {"an upper bound above 100 is 100", between(90, 200), 100, true},
      {"else never matches by load", load_rule("r", Comparison::Else, 0), 50, false},
  };
  for (const Case& c : cases) {
    // Fresh timers for every case, because a count left from another rule would belong to a
    // different list.
    CpuLoadRuleTimers timers;
    StepClock clock;
    ByCpuLoadRule rule = c.rule;
    // An else rule with a plan is chosen when nothing matches by load, so its plan is removed to
    // leave the choice empty.
    if (rule.comparison == Comparison::Else) rule.power_plan_guid.reset();
    const auto chosen = choose_by_cpu_load(timers, load_section({rule}), c.load, clock);
    EXPECT_EQ(chosen.has_value(), c.matches) << c.name;
  }
}

// The count starts at the first qualifying reading and is judged in whole seconds. Starting at t0,
// the rule is refused at 9.9 s and chosen at 10 s.
TEST(PlanByCpuLoad, TheConditionMustHoldForItsWholeDuration) {
  CpuLoadRuleTimers timers;
  StepClock clock;
  const ByCpuLoadSettings section =
      load_section({load_rule("Busy", Comparison::AtOrAbove, 80, kHigh, 10)});
  EXPECT_FALSE(choose_by_cpu_load(timers, section, 90, clock));
  clock.at += 9900ms;
  EXPECT_FALSE(choose_by_cpu_load(timers, section, 90, clock)) << "9.9 s is not 10 whole seconds";
  clock.at += 100ms;
  // The choice reports the load of the current reading, 85, and not the one that started the
  // count.
  EXPECT_EQ(choose_by_cpu_load(timers, section, 85, clock), (CpuLoadChoice{"Busy", kHigh, 0, 85}));
  // One reading out of range starts the count again.
  clock.at += 1s;
  // This reading falls 11 s after t0. The next qualifying one, at 12 s, starts a new count, so the
  // rule is refused at 21 s and chosen at 22 s.
  EXPECT_FALSE(choose_by_cpu_load(timers, section, 50, clock));
  clock.at += 1s;
  EXPECT_FALSE(choose_by_cpu_load(timers, section, 90, clock));
  clock.at += 9s;
  EXPECT_FALSE(choose_by_cpu_load(timers, section, 90, clock));
  clock.at += 1s;
  EXPECT_TRUE(choose_by_cpu_load(timers, section, 90, clock));
}

TEST(PlanByCpuLoad, TheEarlierRuleDecidesAndTheLaterKeepsCounting) {
  CpuLoadRuleTimers timers;
  StepClock clock;
  ByCpuLoadSettings section =
      load_section({load_rule("First", Comparison::AtOrAbove, 50, kHigh),
                    load_rule("Second", Comparison::AtOrAbove, 60, kSaver, 5)});
  // The first rule has no duration and decides at once, but the second is still evaluated, so its
  // count starts in the same call.
  EXPECT_EQ(choose_by_cpu_load(timers, section, 70, clock)->name, "First");
  ASSERT_EQ(timers.since.size(), 2u);
  // The entries of since run parallel to the rules, so index 1 is the second rule's start.
  EXPECT_EQ(timers.since[1], t0);
  clock.at += 5s;
  // The first rule goes away: the second has held for 5 s already.
  section.rules[0].enabled = false;
  // The timers keep the list of rules they were counted for. Disabling one rule makes the list
  // differ, so the second rule's 5 s are lost and it must hold for another 5 s from here.
  EXPECT_EQ(choose_by_cpu_load(timers, section, 70, clock), std::nullopt)
      << "an edit of the list starts every count again";
  clock.at += 5s;
  EXPECT_EQ(choose_by_cpu_load(timers, section, 70, clock)->name, "Second");
}

TEST(PlanByCpuLoad, ElseBranchesAndRulesWithoutAPlan) {
  StepClock clock;
  struct Case {
    const char* name;
    std::vector<ByCpuLoadRule> rules;
    std::optional<CpuLoadChoice> expected;
  };
  // The load in this test is 42.5, below 80, so this rule does not qualify and can offer only its
  // else branch.
  ByCpuLoadRule high = load_rule("High CPU Active", Comparison::AtOrAbove, 80, kHigh);
  high.else_enabled = true;
  high.else_power_plan_guid = kSaver;
  // The branch is still enabled but has no plan, which must not stop the search for a later else.
  ByCpuLoadRule high_without_else_plan = high;
  high_without_else_plan.else_power_plan_guid.reset();
  const ByCpuLoadRule plain_else = load_rule("Otherwise", Comparison::Else, 0, kBalanced);
  // All rules are tried by load before any else is considered, so a qualifying rule at index 1
  // beats an else at index 0. An else branch is told apart by " else" after the rule's name, while
  // an else rule keeps its name as it is.
  const Case cases[] = {
      {"no rule qualifies: the else branch",
       {high},
       CpuLoadChoice{"High CPU Active else", kSaver, 0, 42.5f}},
      {"an else rule", {plain_else}, CpuLoadChoice{"Otherwise", kBalanced, 0, 42.5f}},
      {"the first rule offering an else wins",
       {high_without_else_plan, plain_else, high},
       CpuLoadChoice{"Otherwise", kBalanced, 1, 42.5f}},
      {"a qualifying rule beats any else",
       {high, load_rule("Low", Comparison::AtOrBelow, 50, kUltimate)},
       CpuLoadChoice{"Low", kUltimate, 1, 42.5f}},
      {"a match without a plan is passed over",
       {load_rule("No plan", Comparison::AtOrBelow, 50, std::nullopt),
        load_rule("Later", Comparison::AtOrBelow, 60, kHigh)},
       CpuLoadChoice{"Later", kHigh, 1, 42.5f}},
      {"a disabled rule offers nothing",
       {[&] {
         ByCpuLoadRule off = high;
         off.enabled = false;
         return off;
       }()},
       std::nullopt},
  };
  for (const Case& c : cases) {
    CpuLoadRuleTimers timers;
    EXPECT_EQ(choose_by_cpu_load(timers, load_section(c.rules), 42.5f, clock), c.expected)
        << c.name;
  }
}

// A count must not survive a gap in which the load was unknown or the section was off; otherwise a
// rule could match on time during which its condition was never seen to hold.
TEST(PlanByCpuLoad, NoValidLoadOrNoRulesDropsTheCounts) {
  StepClock clock;
  CpuLoadRuleTimers timers;
  ByCpuLoadSettings section =
      load_section({load_rule("Busy", Comparison::AtOrAbove, 50, kHigh, 60)});
  EXPECT_FALSE(choose_by_cpu_load(timers, section, 70, clock));
  EXPECT_EQ(timers.since.size(), 1u);
  EXPECT_FALSE(choose_by_cpu_load(timers, section, std::nullopt, clock));
  // The remembered rules go together with their start times, so the next valid reading begins from
  // an empty state.
  EXPECT_TRUE(timers.rules.empty());
  EXPECT_TRUE(timers.since.empty());
  (void)choose_by_cpu_load(timers, section, 70, clock);
  // The call just before filled the timers again, so the empty list below is the work of the
  // disabled section.
  section.enabled = false;
  EXPECT_FALSE(choose_by_cpu_load(timers, section, 70, clock));
  EXPECT_TRUE(timers.since.empty());
}

// ---- precedence ----------------------------------------------------------------------------

ByForegroundRule foreground_rule(std::string name, std::string path,
                                 std::optional<std::string> plan) {
  return {true, std::move(name), std::move(path), std::move(plan)};
}

// The order under test is: master switch, pause on mains power, By Foreground, By Running App, By
// CPU Load, the user's activity, By Time and last the default Active plan. A family that matches
// without a plan to offer usually passes the decision on, and its own reason appears if nothing
// else applies.
TEST(PlanPrecedence, TheFirstFamilyThatAppliesDecides) {
  testing::FakePathResolver paths;
  const std::string game = "C:\\Games\\game.exe";
  const RunningAppMatch editor{"Editing", "editor.exe", kSaver, 2, 77};
  // 91.25 is exact in binary and lies halfway between two printed values; rounding to the even
  // digit gives the 91.2% expected below.
  const CpuLoadChoice busy{"Busy", kUltimate, 1, 91.25f};
  const ByTimeChoice night{"Night", kBalanced, 3};
  const ActivityState idle{400s, InputActivity::Idle};
  const ActivityState active{2s, InputActivity::Active};
  const ActivityState unknown{};

  // The foreground rule is in place from the start but cannot match until a case sets
  // foreground_path, so the other cases are undisturbed by it.
  auto base = [] {
    Settings s = default_settings();
    s.general.enabled = true;
    s.by_activity.power_plans.power_save_guid = kSaver;
    s.by_activity.power_plans.performance_guid = kHigh;
    s.by_foreground.enabled = true;
    s.by_foreground.rules = {foreground_rule("Game", "C:\\Games\\game.exe", kHigh)};
    return s;
  };
  struct Case {
    const char* name;
    std::function<void(Settings&, PlanFamilyInputs&)> setup;
    // The fields are the rule's index, the reason, the plan and the source. The index is empty
    // where no rule of a list decided, as with activity and the default plan.
    PowerPlanDecision expected;
  };
  // The first foreground rule that matches ends that family's search: with "No plan" ahead of
  // "Later" for the same path, "Later" is never used and By CPU Load decides. Activity behaves
  // differently depending on what it can apply: an idle user with a plan beats By Time, but
  // without one gives way, and so does an active user while switching on resume is off.
  const Case cases[] = {
      {"master switch off",
       [&](Settings& s, PlanFamilyInputs& in) {
         s.general.enabled = false;
         in.foreground_path = game;
       },
       {std::nullopt, "Automation is disabled.", std::nullopt, Source::AutomationDisabled}},
      {"paused on AC",
       [&](Settings& s, PlanFamilyInputs& in) {
         s.general.pause_power_plan_switching_while_plugged_in = true;
         in.power = PowerLine::Ac;
         in.foreground_path = game;
       },
       {std::nullopt, "Power-plan switching is paused while plugged in.", std::nullopt,
        Source::PausedWhilePluggedIn}},
      {"the pause does not apply on battery",
       [&](Settings& s, PlanFamilyInputs& in) {
         s.general.pause_power_plan_switching_while_plugged_in = true;
         in.power = PowerLine::Battery;
         in.foreground_path = game;
       },
       {0, game + " matched foreground rule 'Game'.", kHigh, Source::ByForeground}},
      {"nor with an unknown source",
       [&](Settings& s, PlanFamilyInputs& in) {
         s.general.pause_power_plan_switching_while_plugged_in = true;
         in.running_app = editor;
       },
       {2, "editor.exe is running and matched By Running App rule 'Editing'.", kSaver,
        Source::ByRunningApp}},
      {"By Foreground over By Running App",
       [&](Settings&, PlanFamilyInputs& in) {
         in.foreground_path = "c:\\games\\GAME.exe";
         in.running_app = editor;
       },
       {0, "c:\\games\\GAME.exe matched foreground rule 'Game'.", kHigh, Source::ByForeground}},
      {"a first matching foreground rule without a plan passes to the next family",
       [&](Settings& s, PlanFamilyInputs& in) {
         s.by_foreground.rules = {foreground_rule("Other", "C:\\Other\\other.exe", kSaver),
                                  foreground_rule("No plan", game, std::nullopt),
                                  foreground_rule("Later", game, kUltimate)};
         in.foreground_path = game;
         in.by_cpu_load = busy;
       },
       {1, "CPU load is 91.2% and matched rule 'Busy'.", kUltimate, Source::ByCpuLoad}},
      {"a disabled foreground rule is skipped",
       [&](Settings& s, PlanFamilyInputs& in) {
         s.by_foreground.rules = {foreground_rule("Off", game, kSaver),
                                  foreground_rule("On", game, kUltimate)};
         s.by_foreground.rules[0].enabled = false;
         in.foreground_path = game;
       },
       {1, game + " matched foreground rule 'On'.", kUltimate, Source::ByForeground}},
      {"By Foreground disabled",
       [&](Settings& s, PlanFamilyInputs& in) {
         s.by_foreground.enabled = false;
         in.foreground_path = game;
         in.by_time = night;
       },
       {3, "By Time rule 'Night' is active.", kBalanced, Source::ByTime}},
      {"By Running App over By CPU Load",
       [&](Settings&, PlanFamilyInputs& in) {
         in.running_app = editor;
         in.by_cpu_load = busy;
       },
       {2, "editor.exe is running and matched By Running App rule 'Editing'.", kSaver,
        Source::ByRunningApp}},
      {"By CPU Load over an idle user",
       [&](Settings& s, PlanFamilyInputs& in) {
         s.by_activity.enabled = true;
         in.activity = idle;
         in.by_cpu_load = busy;
       },
       {1, "CPU load is 91.2% and matched rule 'Busy'.", kUltimate, Source::ByCpuLoad}},
      {"an idle user with a plan over By Time",
       [&](Settings& s, PlanFamilyInputs& in) {
         s.by_activity.enabled = true;
         in.activity = idle;
         in.by_time = night;
       },
       {std::nullopt, "User input has been idle past the configured timeout.", kSaver,
        Source::IdlePlan}},
      {"an idle user without a plan gives way to By Time",
       [&](Settings& s, PlanFamilyInputs& in) {
         s.by_activity.enabled = true;
         s.by_activity.power_plans.power_save_guid.reset();
         in.activity = idle;
         in.by_time = night;
       },
       {3, "By Time rule 'Night' is active.", kBalanced, Source::ByTime}},
      {"an idle user without a plan and nothing else",
       [&](Settings& s, PlanFamilyInputs& in) {
         s.by_activity.enabled = true;
         s.by_activity.power_plans.power_save_guid.reset();
         in.activity = idle;
       },
       {std::nullopt,
        "User input has been idle past the configured timeout. Select the required power plan "
        "first.",
        std::nullopt, Source::NoPlan}},
      {"an active user with switching off gives way to By Time",
       [&](Settings& s, PlanFamilyInputs& in) {
         s.by_activity.enabled = true;
         s.by_activity.switch_to_performance_on_resume = false;
         in.activity = active;
         in.by_time = night;
       },
       {3, "By Time rule 'Night' is active.", kBalanced, Source::ByTime}},
      {"an active user with switching off",
       [&](Settings& s, PlanFamilyInputs& in) {
         s.by_activity.enabled = true;
         s.by_activity.switch_to_performance_on_resume = false;
         in.activity = active;
       },
       {std::nullopt, "Recent user input detected; Active plan switching is disabled.",
        std::nullopt, Source::ActivePlan}},
      {"an active user",
       [&](Settings& s, PlanFamilyInputs& in) {
         s.by_activity.enabled = true;
         in.activity = active;
         in.by_time = night;
       },
       {std::nullopt, "Recent user input detected; using the Active plan.", kHigh,
        Source::ActivePlan}},
      {"an active user with no kind watched",
       [&](Settings& s, PlanFamilyInputs& in) {
         s.by_activity.enabled = true;
         s.by_activity.input_detection = {false, false, false};
         in.activity = active;
       },
       {std::nullopt, "Recent user input detected, but no input detection types are enabled.",
        std::nullopt, Source::ActivePlan}},
      {"activity unknown",
       [&](Settings& s, PlanFamilyInputs& in) {
         s.by_activity.enabled = true;
         in.activity = unknown;
       },
       {std::nullopt, "Input activity could not be detected.", std::nullopt, Source::NoPlan}},
      {"nothing applies: the default Active plan",
       [&](Settings&, PlanFamilyInputs&) {},
       {std::nullopt, "Using the configured default Active plan.", kHigh, Source::ActivePlan}},
      {"nothing applies and no Active plan",
       [&](Settings& s, PlanFamilyInputs&) { s.by_activity.power_plans.performance_guid.reset(); },
       {std::nullopt,
        "Using the configured default Active plan. Select the required power plan first.",
        std::nullopt, Source::NoPlan}},
  };
  for (const Case& c : cases) {
    // Each case changes its own settings and inputs, so no change leaks into the next one.
    Settings settings = base();
    PlanFamilyInputs inputs;
    c.setup(settings, inputs);
    EXPECT_EQ(choose_power_plan(settings, inputs, paths), c.expected) << c.name;
  }
}

// A missing reading becomes Unknown, which the pause on mains power does not treat as plugged in.
TEST(PlanPrecedence, PowerSourceReadings) {
  EXPECT_EQ(power_line_from(platform::AcLine::Offline), PowerLine::Battery);
  EXPECT_EQ(power_line_from(platform::AcLine::Online), PowerLine::Ac);
  EXPECT_EQ(power_line_from(std::nullopt), PowerLine::Unknown);
}

TEST(PlanAttempts, TheSamePlanWaits15WholeSeconds) {
  // A pair of the plan last tried and the time of that attempt.
  const auto attempt = std::optional<std::pair<std::string, Instant>>{{kHigh, t0}};
  struct Case {
    const char* name;
    std::string plan;
    Instant now;
    bool recent;
  };
  // Elapsed time is cut to whole seconds, so 14.9 s counts as 14 and still waits. GUIDs are
  // compared by value, so braces and capitals do not get round the wait, while another plan is not
  // held back. An attempt that lies after now also counts as recent.
  const Case cases[] = {
      {"at once", kHigh, t0, true},
      {"14.9 s later", kHigh, t0 + 14900ms, true},
      {"15 s later", kHigh, t0 + 15s, false},
      {"written otherwise", "{8C5E7FDA-E8BF-4A96-9A85-A6E23A8C635C}", t0 + 3s, true},
      {"another plan", kSaver, t0 + 1s, false},
      {"an attempt after now", kHigh, t0 - 1h, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(plan_attempt_is_recent(c.plan, c.now, attempt), c.recent) << c.name;
  EXPECT_FALSE(plan_attempt_is_recent(kHigh, t0, std::nullopt));
}

// ---- the returned delay --------------------------------------------------------------------

TEST(PlanDelay, EachFamilyAsksForItsWake) {
  // An arbitrary moment; the boundaries in the cases are given relative to it.
  const WallTime wall = WallTime{} + 1000h;
  // By CPU Load and By Time are switched off first, so each case gets wakes only from the sections
  // it turns on itself.
  auto settings_with = [](std::function<void(Settings&)> change) {
    Settings s = default_settings();
    s.general.enabled = true;
    s.by_cpu_load.enabled = false;
    s.by_time.enabled = false;
    change(s);
    return s;
  };
  // This rule needs neither days nor times, because the next boundary is handed to the function
  // ready-made.
  ByTimeRule night;
  night.enabled = true;
  night.power_plan_guid = kSaver;
  ByRunningAppRule app{true, "Editor", "C:\\Apps\\editor.exe", kSaver};
  const auto cpu = [](Settings& s) {
    s.by_cpu_load = load_section({load_rule("Busy", Comparison::AtOrAbove, 80, kHigh)});
  };
  const auto time = [&](Settings& s) {
    s.by_time.enabled = true;
    s.by_time.rules = {night};
  };
  const auto activity = [](Settings& s) {
    s.by_activity.enabled = true;
    s.by_activity.idle_timeout_seconds = 300;
    s.by_activity.power_plans.power_save_guid = kSaver;
  };
  struct Case {
    const char* name;
    Settings settings;
    // False stands for a machine on which no event thread runs, so the decision has to be repeated
    // at the check interval.
    bool events = true;
    ActivityState activity;
    std::optional<WallTime> boundary;
    // An empty value means that no timed wake is wanted.
    std::optional<std::chrono::nanoseconds> expected;
  };
  // Each family that could still change the decision proposes a wait and the smallest wins. By CPU
  // Load and By Running App ask for 1 s. A time boundary is held between 1 s and 3600 s. Activity
  // asks for what is left of the timeout, 300 s less 100.5 s making 199.5 s, and has no 1 s
  // minimum: 299.5 s leaves 500 ms. A family that has no usable plan or path asks for nothing.
  const Case cases[] = {
      {"nothing to wait for", settings_with([](Settings&) {}), true, {}, {}, std::nullopt},
      {"no events thread: the check interval",
       settings_with([](Settings&) {}),
       false,
       {},
       {},
       1000ms},
      {"the interval is at least 250 ms",
       settings_with([](Settings& s) { s.general.check_interval_ms = 10; }),
       false,
       {},
       {},
       250ms},
      {"and at most 60 s",
       settings_with([](Settings& s) { s.general.check_interval_ms = 600000; }),
       false,
       {},
       {},
       60s},
      {"By CPU Load", settings_with(cpu), true, {}, {}, 1s},
      {"By CPU Load with only an else plan",
       settings_with([](Settings& s) {
         ByCpuLoadRule rule = load_rule("Busy", Comparison::AtOrAbove, 80, std::nullopt);
         rule.else_enabled = true;
         rule.else_power_plan_guid = kSaver;
         s.by_cpu_load = load_section({rule});
       }),
       true,
       {},
       {},
       1s},
      {"By CPU Load without any plan",
       settings_with([](Settings& s) {
         s.by_cpu_load = load_section({load_rule("Busy", Comparison::AtOrAbove, 80, std::nullopt)});
       }),
       true,
       {},
       {},
       std::nullopt},
      {"By Time: the next boundary", settings_with(time), true, {}, wall + 30min, 30min},
      {"a boundary closer than 1 s", settings_with(time), true, {}, wall + 300ms, 1s},
      {"a boundary past an hour", settings_with(time), true, {}, wall + 5h, 3600s},
      {"By Time without a boundary", settings_with(time), true, {}, std::nullopt, 1000ms},
      {"By Time and By CPU Load",
       settings_with([&](Settings& s) {
         cpu(s);
         time(s);
       }),
       true,
       {},
       wall + 30min,
       1s},
      {"By Running App",
       settings_with([&](Settings& s) {
         time(s);
         s.by_running_app.enabled = true;
         s.by_running_app.rules = {app};
       }),
       true,
       {},
       wall + 30min,
       1s},
      {"a By Running App rule without an absolute path",
       settings_with([&](Settings& s) {
         s.by_running_app.enabled = true;
         s.by_running_app.rules = {{true, "Editor", "editor.exe", kSaver}};
       }),
       true,
       {},
       {},
       std::nullopt},
      {"By Activity before the timeout",
       settings_with(activity),
       true,
       {100500ms, InputActivity::Active},
       {},
       199500ms},
      {"By Activity without input", settings_with(activity), true, {}, {}, 1000ms},
      {"By Activity once idle",
       settings_with(activity),
       true,
       {300s, InputActivity::Idle},
       {},
       std::nullopt},
      {"By Activity without an idle plan",
       settings_with([&](Settings& s) {
         activity(s);
         s.by_activity.power_plans.power_save_guid.reset();
       }),
       true,
       {},
       {},
       std::nullopt},
      {"the smallest wins",
       settings_with([&](Settings& s) {
         activity(s);
         time(s);
       }),
       true,
       {299500ms, InputActivity::Active},
       wall + 30min,
       500ms},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(power_plan_decision_delay(c.settings, c.events, c.activity, c.boundary, wall),
              c.expected)
        << c.name;
  }
}

// A 64-bit count of nanoseconds spans about 292 years, so converting the largest 64-bit number of
// seconds would overflow and could turn into a short or negative wait.
TEST(PlanDelay, AnEnormousIdleTimeoutStaysInRange) {
  Settings s = default_settings();
  s.by_activity.enabled = true;
  s.by_activity.idle_timeout_seconds = std::numeric_limits<std::uint64_t>::max();
  s.by_activity.power_plans.power_save_guid = kSaver;
  const auto delay =
      power_plan_decision_delay(s, true, {1s, InputActivity::Active}, {}, WallTime{});
  ASSERT_TRUE(delay);
  EXPECT_GT(*delay, 24h * 365 * 50);
  // Half the range leaves room for callers that add the delay to a current instant.
  EXPECT_LT(t0.time_since_epoch() + *delay, std::chrono::nanoseconds::max() / 2);
}

// ---- deciding and applying on the simulated machine -----------------------------------------

class PlanDecision : public ::testing::Test {
 protected:
  // By CPU Load and By Time are off, so without further setup the default Active plan, kHigh, is
  // decided while kBalanced is active. A bare decide() therefore performs a switch.
  PlanDecision() {
    for (const std::string& plan : {kBalanced, kHigh, kSaver, kUltimate})
      power_.schemes.push_back({*parse_power_plan_guid(plan), plan, "", {}});
    power_.active = *parse_power_plan_guid(kBalanced);
    settings_.general.enabled = true;
    settings_.by_cpu_load.enabled = false;
    settings_.by_time.enabled = false;
    settings_.by_activity.power_plans.performance_guid = kHigh;
    fixture_.system.processes.add(kGame, "game.exe", "C:\\Games\\game.exe");
    // The game has a window but is not in the foreground until a test names window 1 there.
    fixture_.system.windows.add(1, kGame);
  }

  // Makes one whole decision. Observations are built anew each time, so every decision sees the
  // simulated system as it is now, while the decision state, the control state and the log carry
  // over from call to call.
  PlanDecisionResult decide() {
    RuntimeObservations observations(
        system_observation_providers(fixture_.system.processes, fixture_.system.windows));
    PlanDecisionCall call{state_,
                          control_,
                          plans_,
                          fixture_.system.processes,
                          fixture_.system.paths,
                          log_,
                          settings_,
                          observations,
                          fixture_.clock};
    // Both are callbacks that read the fixture's fields when they are invoked, so a test may
    // change load_ or ac_line_ between decisions.
    call.cpu_sample = [this] { return CpuLoadSample{load_, {}, {}}; };
    call.ac_line = [this] { return ac_line_; };
    call.running_app = running_app_;
    // With the event thread running, a returned delay comes from the rule families and not from
    // the check interval.
    call.event_thread_running = true;
    call.failure_threshold = threshold_;
    return decide_power_plan(call);
  }

  std::string active() { return format_power_plan_guid(*power_.active); }
  // Picks the activation calls out of the recorded ones, which lets a test show that no attempt
  // was made even where other calls were.
  std::vector<std::string> set_calls() {
    std::vector<std::string> out;
    for (const std::string& call : power_.calls)
      if (call.rfind("set_active", 0) == 0) out.push_back(call);
    return out;
  }
  std::vector<std::string> journal_words() {
    std::vector<std::string> out;
    for (const RecoveryCommand& command : fixture_.watchdog.commands())
      out.push_back(testing::journal_word(command));
    return out;
  }
  std::vector<ActionLogEntry> entries() { return action_log_entries(log_); }
  void want(const std::string& plan) { settings_.by_activity.power_plans.performance_guid = plan; }

  static constexpr std::uint32_t kGame = 4312;
  // Later members keep references to earlier ones: the plan context uses power_ and the fixture's
  // client, and the log uses its clock. The order of declaration has to keep that.
  RuntimeFixture fixture_;
  testing::FakePowerApi power_;
  PowerPlanContext plans_{power_, fixture_.client};
  PowerPlanDecisionState state_;
  PowerPlanControlState control_;
  ActionLog log_{fixture_.clock};
  Settings settings_ = default_settings();
  std::optional<float> load_;
  std::optional<platform::AcLine> ac_line_ = platform::AcLine::Online;
  std::optional<RunningAppMatch> running_app_;
  // The number of failed switches after which a plan is no longer tried.
  std::uint8_t threshold_ = 3;
};

// Follows one switch from start to end: the foreground rule wins over a running app that also
// matched, a second decision finds nothing to do, and choosing the user's own plan again closes
// the cycle.
TEST_F(PlanDecision, ASwitchIsJournaledLoggedAndRemembersTheUsersPlan) {
  running_app_ = RunningAppMatch{"Editing", "editor.exe", kSaver, 0, 77};
  settings_.by_foreground.enabled = true;
  settings_.by_foreground.rules = {foreground_rule("Game", "C:\\Games\\game.exe", kUltimate)};
  fixture_.system.windows.foreground = 1;

  const PlanDecisionResult result = decide();
  EXPECT_FALSE(result.error);
  EXPECT_EQ(active(), kUltimate);
  EXPECT_EQ(state_.decision->source, Source::ByForeground);
  // The user's plan is remembered as the one to return to; the other three fields agree on the new
  // plan, which marks it as our own switch.
  EXPECT_EQ(control_.original_plan, kBalanced);
  EXPECT_EQ(control_.switched_to_plan, kUltimate);
  EXPECT_EQ(control_.applied_plan, kUltimate);
  EXPECT_EQ(control_.last_observed_plan, kUltimate);
  EXPECT_THAT(journal_words(), ElementsAre("begin", "commit"));
  const auto logged = entries();
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0].feature, ActionLogFeature::by_foreground);
  EXPECT_EQ(logged[0].result, ActionResult::Apply);
  EXPECT_EQ(logged[0].process_name, "editor.exe") << "the running app's name, whoever decided";
  EXPECT_EQ(logged[0].process_id, std::nullopt);
  EXPECT_EQ(logged[0].reason,
            "C:\\Games\\game.exe matched foreground rule 'Game'. Applied "
            "power plan " +
                kUltimate + ".");

  // Already active: no Windows call, no entry.
  power_.calls.clear();
  const int reads = power_.get_active_calls;
  // One second is too short for the periodic look at the active plan, which runs every 10 s, so
  // even the read is left out.
  fixture_.clock.advance(1s);
  (void)decide();
  EXPECT_TRUE(power_.calls.empty());
  EXPECT_EQ(power_.get_active_calls, reads);
  EXPECT_EQ(entries().size(), 1u);

  // Back to the user's plan: nothing is left to restore.
  fixture_.system.windows.foreground.reset();
  running_app_.reset();
  want(kBalanced);
  (void)decide();
  // The plan now wanted is the remembered original, so both fields empty and a later stop has
  // nothing to undo.
  EXPECT_EQ(active(), kBalanced);
  EXPECT_EQ(control_.original_plan, std::nullopt);
  EXPECT_EQ(control_.switched_to_plan, std::nullopt);
}

TEST_F(PlanDecision, ACriticalOrUnreadableForegroundNeverDecides) {
  settings_.by_foreground.enabled = true;
  settings_.by_foreground.rules = {foreground_rule("Game", "C:\\Games\\game.exe", kUltimate)};
  fixture_.system.windows.foreground = 1;
  // An unknown critical flag is treated like a critical process, and so is a process that cannot
  // be opened: the path is withheld and no rule can match it.
  const std::function<void(testing::FakeProcess&)> spoilers[] = {
      [](testing::FakeProcess& p) { p.critical = true; },
      [](testing::FakeProcess& p) { p.critical = std::nullopt; },
      [](testing::FakeProcess& p) { p.allowed_access = 0; },
  };
  for (const auto& spoil : spoilers) {
    testing::FakeProcess& game = *fixture_.system.processes.find(kGame);
    // The simulated process is shared by all rounds, so the previous spoiler is undone before the
    // next is applied.
    game.critical = false;
    game.allowed_access = 0xFFFFFFFF;
    spoil(game);
    RuntimeObservations observations(
        system_observation_providers(fixture_.system.processes, fixture_.system.windows));
    EXPECT_EQ(
        foreground_plan_path(fixture_.system.processes, observations, settings_.by_foreground),
        std::nullopt);
  }
  // Without a rule that could match, the foreground is not even opened.
  fixture_.system.processes.find(kGame)->allowed_access = 0xFFFFFFFF;
  // A rule without a plan could not lead to a switch, so there is no need to open the process; the
  // empty list of opens proves that it was not.
  settings_.by_foreground.rules[0].power_plan_guid.reset();
  fixture_.system.processes.opens.clear();
  RuntimeObservations observations(
      system_observation_providers(fixture_.system.processes, fixture_.system.windows));
  EXPECT_EQ(foreground_plan_path(fixture_.system.processes, observations, settings_.by_foreground),
            std::nullopt);
  EXPECT_TRUE(fixture_.system.processes.opens.empty());
  // The counterpart to the refusals above: with a plan in the rule and access allowed, the same
  // process yields its path.
  settings_.by_foreground.rules[0].power_plan_guid = kUltimate;
  EXPECT_EQ(foreground_plan_path(fixture_.system.processes, observations, settings_.by_foreground),
            "C:\\Games\\game.exe");
}

TEST_F(PlanDecision, PausedOnAcNothingIsSwitchedOrLogged) {
  // The fixture starts on A/C power, so this setting alone is enough to pause.
  settings_.general.pause_power_plan_switching_while_plugged_in = true;
  (void)decide();
  EXPECT_EQ(state_.decision->reason, "Power-plan switching is paused while plugged in.");
  EXPECT_EQ(active(), kBalanced);
  EXPECT_TRUE(entries().empty());
  // On battery the default Active plan applies.
  ac_line_ = platform::AcLine::Offline;
  fixture_.clock.advance(10s);
  (void)decide();
  EXPECT_EQ(active(), kHigh);
}

// Each round makes one attempt, then asks again too early. Attempts fall 15 s apart and the third
// failure reaches the threshold, after which the plan is left alone however much time passes.
TEST_F(PlanDecision, AFailingPlanStopsAtTheThresholdWhileAnotherIsStillTried) {
  const std::string failure =
      "Power plan application failed: PowerSetActiveScheme failed with error code 5.";
  for (int attempt = 0; attempt < 3; ++attempt) {
    // The codes are used up in order: the first answers the activation of kHigh, the second the
    // return to the previous plan.
    power_.set_active_codes = {5, 0};  // denied; going back works
    EXPECT_EQ(decide().error, failure) << attempt;
    // The same plan is not tried again within 15 s.
    fixture_.clock.advance(14s);
    // No error here means that no attempt was made, since an attempt would have met the scripted
    // failure or switched the plan.
    EXPECT_EQ(decide().error, std::nullopt);
    fixture_.clock.advance(1s);
  }
  EXPECT_EQ(control_.switch_failures.at(kHigh).failures, 3u);
  const std::size_t sets = set_calls().size();
  // 60 s is well past the 15 s wait, so what holds the plan back now is the count of 3.
  fixture_.clock.advance(60s);
  EXPECT_EQ(decide().error, std::nullopt);
  EXPECT_EQ(set_calls().size(), sets) << "suppressed at 3";
  EXPECT_EQ(power_plan_status(state_, control_).switch_failed, true);

  const auto logged = entries();
  // Three attempts gave three entries; the decisions that skipped the plan wrote none, so a
  // suppressed plan does not fill the log.
  ASSERT_EQ(logged.size(), 3u);
  EXPECT_EQ(logged[0].result, ActionResult::Fail);
  EXPECT_EQ(logged[0].feature, ActionLogFeature::by_activity);
  EXPECT_EQ(logged[0].reason,
            "Using the configured default Active plan. Power plan switch failed: " + failure);
  EXPECT_EQ(active(), kBalanced);
  // Every failed switch is closed with a cancel, so the journal keeps no open entry for a plan
  // that never became active.
  EXPECT_THAT(journal_words(),
              ElementsAre("begin", "cancel", "begin", "cancel", "begin", "cancel"));

  // Another plan is tried at once, and succeeds.
  want(kSaver);
  // Failures are counted per plan and the wait applies to the plan last tried, so kHigh's record
  // does not hold kSaver back.
  EXPECT_EQ(decide().error, std::nullopt);
  EXPECT_EQ(active(), kSaver);
  // The suppressed plan comes back once it is seen active: the user picked it.
  power_.active = *parse_power_plan_guid(kHigh);
  want(kHigh);
  // 10 s make the periodic look at the active plan due. It finds kHigh active, which shows that
  // the plan works, and its failures are forgotten.
  fixture_.clock.advance(10s);
  (void)decide();
  EXPECT_TRUE(control_.switch_failures.empty());
}

TEST_F(PlanDecision, AFailedCheckSwitchesNothingAndCountsNoFailure) {
  // The read of the active plan fails before any switch begins. Since nothing was tried, neither a
  // failure nor an attempt may be recorded; otherwise a read error would count towards suppressing
  // the plan.
  power_.get_active_code = 120;
  const PlanDecisionResult result = decide();
  EXPECT_EQ(result.error, "PowerGetActiveScheme failed with error code 120.");
  EXPECT_TRUE(set_calls().empty());
  EXPECT_TRUE(control_.switch_failures.empty());
  EXPECT_EQ(control_.last_switch_attempt, std::nullopt);
  const auto logged = entries();
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0].reason,
            "Using the configured default Active plan. Power plan switch failed: "
            "PowerGetActiveScheme failed with error code 120.");
  // The choice itself did not depend on the failed read, so it is kept and can be shown as the
  // target.
  EXPECT_EQ(state_.decision->plan_guid, kHigh) << "the decision is still stored";
  EXPECT_THAT(journal_words(), IsEmpty());
}

TEST_F(PlanDecision, LeavingItsOwnSwitchKeepsThatSwitchJournaledWhenItFails) {
  // The first decision switches from kBalanced to kHigh and commits it. That committed switch is
  // the one that has to survive the failure below.
  EXPECT_FALSE(decide().error);
  ASSERT_EQ(active(), kHigh);
  // Activating the next plan fails, and so does going back to ours: our switch is still active
  // and must stay journaled as it was, with the user's plan to return to.
  power_.set_active_codes = {5, 5};
  want(kSaver);
  // One second suffices because kSaver is not the plan last tried, so the 15 s wait does not
  // apply.
  fixture_.clock.advance(1s);
  EXPECT_EQ(decide().error,
            "Power plan application failed: PowerSetActiveScheme failed with error code 5. "
            "Restoring the previous plan also failed: PowerSetActiveScheme failed with error code "
            "5.");
  EXPECT_EQ(active(), kHigh);
  // The cancel closes the second begin alone and the first commit stands. Cancelling more would
  // lose the way back to kBalanced while our kHigh is still active.
  EXPECT_THAT(journal_words(), ElementsAre("begin", "commit", "begin", "cancel"));
  EXPECT_EQ(control_.original_plan, kBalanced);
}

TEST_F(PlanDecision, ThePlansOfTheRulesAreComparedInTheirCanonicalForm) {
  want("{8C5E7FDA-E8BF-4A96-9A85-A6E23A8C635C}");
  EXPECT_FALSE(decide().error);
  EXPECT_EQ(active(), kHigh);
  // The state holds the lower-case form without braces, not the text from the settings, so later
  // comparisons do not depend on how a plan was written.
  EXPECT_EQ(control_.switched_to_plan, kHigh);
  power_.calls.clear();
  // 20 s exceed both the 15 s wait and the 10 s check interval, so a missing activation call can
  // be credited to the comparison: the text with spaces around it names the plan that is already
  // active.
  fixture_.clock.advance(20s);
  want("  8c5e7fda-e8bf-4a96-9a85-a6e23a8c635c ");
  (void)decide();
  EXPECT_TRUE(set_calls().empty());

  // A plan text that is no GUID fails once per 15 s under its own key.
  want("High performance");
  fixture_.clock.advance(20s);
  EXPECT_EQ(decide().error, "Invalid power plan GUID.");
  // A text that is no GUID has no canonical form, so it is counted under its lower-case spelling.
  EXPECT_EQ(control_.switch_failures.count("high performance"), 1u);
}

TEST_F(PlanDecision, AnEngagedManagedPlanSuspendsTheRules) {
  // The fifth field marks the managed plan as engaged; the first two are the plan to restore and
  // the copy.
  control_.adaptive_plan = ManagedAdaptivePlan{kBalanced, kUltimate, {}, {}, true, 0};
  power_.active = *parse_power_plan_guid(kUltimate);
  settings_.by_cpu_load = load_section({load_rule("Busy", Comparison::AtOrAbove, 0, kSaver)});
  const PlanDecisionResult result = decide();
  EXPECT_EQ(result.delay, 1s) << "the rules still ask for their wake";
  // The decision is skipped altogether: none is stored and the active plan is not even read, so
  // the rules cannot take the copy for a foreign plan or switch away from it.
  EXPECT_EQ(state_.decision, std::nullopt);
  EXPECT_EQ(power_.get_active_calls, 0);
  EXPECT_EQ(active(), kUltimate);
  const PowerPlanStatus status = power_plan_status(state_, control_);
  // While the copy is engaged, the status names it as the target in place of a decided plan.
  EXPECT_EQ(status.target_plan_guid, kUltimate);
  EXPECT_EQ(status.target_kind, PowerPlanTargetKind::ManagedAdaptivePlan);
}

TEST_F(PlanDecision, ByTimeDecidesByTheLocalClockAndWakesAtItsBoundary) {
  // UTC+2 all year; the test clock's wall time is 1000 s after 1970-01-01 00:00 UTC (02:16:40).
  const platform::RuleBasedTimeZone zone(2h);
  ByTimeRule night;
  night.enabled = true;
  night.name = "Night";
  night.days = {Weekday::Thu};  // 1 January 1970 was a Thursday
  night.start_time = "02:00";
  night.end_time = "03:00";
  night.power_plan_guid = kSaver;
  settings_.by_time.enabled = true;
  settings_.by_time.rules = {night};
  // Without a default plan, any switch in this test must come from the By Time rule, and its
  // absence shows in the reason at the end.
  settings_.by_activity.power_plans.performance_guid.reset();

  StepClock clock;
  RuntimeObservations observations(
      system_observation_providers(fixture_.system.processes, fixture_.system.windows));
  // Built by hand because decide() passes no time zone and uses the fixture's clock, whereas the
  // dates here rest on StepClock's wall time.
  PlanDecisionCall call{
      state_,    control_,     plans_, fixture_.system.processes, fixture_.system.paths, log_,
      settings_, observations, clock};
  call.time_zone = &zone;
  call.event_thread_running = true;
  const PlanDecisionResult result = decide_power_plan(call);
  EXPECT_EQ(state_.decision->reason, "By Time rule 'Night' is active.");
  EXPECT_EQ(state_.decision->rule_index, 0u);
  EXPECT_EQ(active(), kSaver);
  // From 02:16:40 to 03:00:00 local is 43 minutes and 20 seconds, which lies between the limits of
  // 1 s and 1 hour and so is returned unchanged.
  EXPECT_EQ(result.delay, 43min + 20s) << "until 03:00 local";
  ASSERT_EQ(entries().size(), 1u);
  EXPECT_EQ(entries()[0].feature, ActionLogFeature::by_time);

  // Without a zone no rule applies.
  call.time_zone = nullptr;
  // The local time is now 02:17:00, still inside the window, so the missing zone is what keeps the
  // rule from applying.
  clock.at += 20s;
  (void)decide_power_plan(call);
  EXPECT_EQ(state_.decision->reason,
            "Using the configured default Active plan. Select the required power plan first.");
}

TEST(PlanStatus, WhatTheInterfaceIsShown) {
  PowerPlanDecisionState decision;
  PowerPlanControlState control;
  PowerPlanStatus before = power_plan_status(decision, control);
  EXPECT_EQ(before, PowerPlanStatus{});
  // 255 is the source reported before any decision exists; the sources themselves are reported by
  // their number, such as 4 for By Time.
  EXPECT_EQ(before.source, 255);
  EXPECT_EQ(before.target_kind, PowerPlanTargetKind::None);

  control.last_observed_plan = kBalanced;
  decision.decision = PowerPlanDecision{4, "By Time rule 'Night' is active.",
                                        "{A1841308-3541-4FAB-BC81-F71556F20B4A}", Source::ByTime};
  PowerPlanStatus status = power_plan_status(decision, control);
  EXPECT_EQ(status.rule_index, 4u);
  EXPECT_EQ(status.active_plan_guid, kBalanced);
  // The target is shown as the decision has it, braces and capitals included, while the active
  // plan comes from the control state's last observation.
  EXPECT_EQ(status.target_plan_guid, "{A1841308-3541-4FAB-BC81-F71556F20B4A}");
  EXPECT_EQ(status.target_kind, PowerPlanTargetKind::DecisionPlan);
  EXPECT_EQ(status.reason, "By Time rule 'Night' is active.");
  EXPECT_EQ(status.source, 4);
  EXPECT_FALSE(status.switch_failed);
  // The failure is recorded for kSaver in its own spelling while the decision holds the braced
  // one, so the flag below appears only if both are brought to one form.
  mark_power_plan_switch_failed(control, kSaver);
  EXPECT_TRUE(power_plan_status(decision, control).switch_failed) << "keyed canonically";

  // A decision without a plan has no target and therefore no failed switch to report, even though
  // kSaver's failure is still recorded.
  decision.decision = PowerPlanDecision{std::nullopt, "Input activity could not be detected.",
                                        std::nullopt, Source::NoPlan};
  status = power_plan_status(decision, control);
  EXPECT_EQ(status.target_kind, PowerPlanTargetKind::None);
  EXPECT_FALSE(status.switch_failed);
  EXPECT_EQ(status.source, 8);

  // A managed plan that is not engaged is no target.
  control.adaptive_plan = ManagedAdaptivePlan{kBalanced, kUltimate, {}, {}, false, 0};
  EXPECT_EQ(power_plan_status(decision, control).target_kind, PowerPlanTargetKind::None);
}

}  // namespace
}  // namespace quellmark
