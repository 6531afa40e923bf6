/*
 * Checks the predicates that decide from the settings alone whether the runner has work, whether
 * Windows events are needed and which step gates open. Each table case edits a fresh copy of
 * quiet_settings and compares the results, so cases do not influence one another. Predicate tables
 * go through expect_predicates, which evaluates six predicates per case and so also shows which
 * ones must stay false. StepGates instead pairs one gate function with one expected value. The
 * small rule builders give enabled rules, and the cases then take away one condition at a time.
 */
#include "runtime/work_predicates.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "settings/settings.h"

namespace quellmark {
namespace {

constexpr const char* kGame = "C:\\Games\\game.exe";
constexpr const char* kPlan = "381b4222-f694-41f0-9685-ff5bb260df2e";

// Defaults with an interface that does not follow Windows, so the events thread is needed only
// for automation.
Settings quiet_settings() {
  Settings settings = default_settings();
  // Either a system theme or a Windows accent is enough to need events, as two cases below show,
  // so both are replaced here. Leaving one at its default would make the events column true in
  // cases that configure nothing.
  settings.general.theme_mode = ThemeMode::Dark;
  settings.general.accent.source = AccentSource::Custom;
  return settings;
}

// The plan is optional because a missing plan and an empty text are different inputs: std::nullopt
// makes the rule useless, while "" still counts as a plan.
ByForegroundRule foreground_rule(std::string path, std::optional<std::string> plan) {
  ByForegroundRule rule;
  rule.enabled = true;
  rule.executable_path = std::move(path);
  rule.power_plan_guid = std::move(plan);
  return rule;
}

// A mask of 0 selects no processors, and the cases below expect such a rule to count as not
// configured.
CpuAllocationRule allocation_rule(std::string path, std::uint64_t mask) {
  CpuAllocationRule rule;
  rule.enabled = true;
  rule.executable_path = std::move(path);
  rule.background_core_mask = mask;
  return rule;
}

CpuLimiterRule limiter_rule(TriState focus, TriState visible, TriState background,
                            std::uint8_t percent = 50) {
  CpuLimiterRule rule;
  rule.enabled = true;
  rule.executable_path = kGame;
  rule.focus_mode = focus;
  rule.visible_window_mode = visible;
  rule.background_mode = background;
  // All three tiers get the same own percent; cases that need a single different tier overwrite
  // that field afterwards. Whether the own percent is used at all depends on the tier's mode.
  rule.focus_allowed_cpu_time_percent = percent;
  rule.visible_window_allowed_cpu_time_percent = percent;
  rule.background_allowed_cpu_time_percent = percent;
  return rule;
}

TEST(WorkPredicatesTest, RulePathUsableNeedsAnAbsolutePathAfterTrimming) {
  struct Case {
    const char* path;
    bool usable;
  };
  // Usable paths have a drive with a separator, in either slash style, or start with two
  // backslashes. "C:game.exe" and "\Games\game.exe" are refused because they depend on the current
  // directory or drive. Surrounding spaces, tabs and newlines are ignored, so a path of blanks
  // counts as empty and is refused.
  const std::vector<Case> cases = {
      {"C:\\Games\\game.exe", true},
      {"c:/games/game.exe", true},
      {"  \tC:\\Games\\game.exe \n", true},
      {"\\\\server\\share\\game.exe", true},
      {"\\\\?\\C:\\Games\\game.exe", true},
      {"\\\\.\\device", true},
      {"game.exe", false},
      {"C:game.exe", false},
      {"\\Games\\game.exe", false},
      {"", false},
      {"   ", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(rule_path_usable(c.path), c.usable) << '"' << c.path << '"';
  }
}

TEST(WorkPredicatesTest, TextualPathEqualityNormalizesAndIgnoresAsciiCase) {
  struct Case {
    const char* a;
    const char* b;
    bool equal;
  };
  // Equality needs a path on both sides: two empty texts do not match, and neither do a blank and
  // an empty one. Without that, rules whose path was not filled in yet would match each other.
  const std::vector<Case> cases = {
      {"C:\\Games\\Game.exe", "c:\\games\\game.EXE", true},
      {"C:/Games/game.exe", " C:\\Games\\game.exe ", true},
      {"C:\\Games\\game.exe", "C:\\Games\\other.exe", false},
      {"C:\\Games\\game.exe", "D:\\Games\\game.exe", false},
      {"", "", false},
      {"  ", "", false},
      {"C:\\Games\\game.exe", "", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(rule_paths_equal_textually(c.a, c.b), c.equal) << c.a << " vs " << c.b;
    // The swapped call checks that the result does not depend on which rule's path comes first.
    EXPECT_EQ(rule_paths_equal_textually(c.b, c.a), c.equal) << c.b << " vs " << c.a;
  }
}

// The tables fill this aggregate by position, so the order of the six flags matters: power plan,
// CPU limiter, hard affinity, process, work, events. For example, false, false, false, false,
// true, false means that there is work to do, but none of it per process and no Windows events are
// needed. A field added or moved here shifts the meaning of every row.
struct PredicateCase {
  const char* name;
  std::function<void(Settings&)> edit;
  bool power_plan;
  bool cpu_limiter;
  bool affinity_hard;
  bool process;
  bool work;
  bool events;
};

void expect_predicates(const std::vector<PredicateCase>& cases) {
  for (const PredicateCase& c : cases) {
    // Each case starts from new settings, so rules pushed by one edit do not reach the next.
    Settings settings = quiet_settings();
    c.edit(settings);
    // The trace adds the case name to each failure below, which otherwise names just the
    // predicate.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(power_plan_automation_configured(settings), c.power_plan) << "power plan";
    EXPECT_EQ(cpu_limiter_configured(settings), c.cpu_limiter) << "cpu limiter";
    EXPECT_EQ(processor_affinity_hard_configured(settings), c.affinity_hard) << "affinity hard";
    EXPECT_EQ(process_automation_configured(settings), c.process) << "process";
    EXPECT_EQ(automation_work_configured(settings), c.work) << "work";
    EXPECT_EQ(windows_events_needed(settings), c.events) << "events";
  }
}

// The events column is the subtle one here. A system theme or Windows accent needs events even
// with the master switch off, but an enabled adaptive engine removes that need unless a feature
// such as a power plan rule asks for events itself.
TEST(WorkPredicatesTest, MasterSwitchThemeAndAdaptiveEngine) {
  expect_predicates({
      {"nothing configured", [](Settings&) {}, false, false, false, false, false, false},
      {"default settings follow the Windows theme", [](Settings& s) { s = default_settings(); },
       false, false, false, false, false, true},
      {"system theme alone", [](Settings& s) { s.general.theme_mode = ThemeMode::System; }, false,
       false, false, false, false, true},
      {"windows accent alone", [](Settings& s) { s.general.accent.source = AccentSource::Windows; },
       false, false, false, false, false, true},
      {"master off with system theme",
       [](Settings& s) {
         // With the master switch off, the enabled process priority gives neither process
         // automation nor work; the events column stays true purely because of the system theme.
         s.general.enabled = false;
         s.general.theme_mode = ThemeMode::System;
         s.process_priority.enabled = true;
       },
       false, false, false, false, false, true},
      {"master off, adaptive engine on, system theme",
       [](Settings& s) {
         // The one relevant difference from the case before is the adaptive engine. It suppresses
         // the theme's need for events even while the master switch is off, and gives no work in
         // that state.
         s.general.enabled = false;
         s.general.theme_mode = ThemeMode::System;
         s.adaptive_engine.enabled = true;
       },
       false, false, false, false, false, false},
      {"adaptive engine alone", [](Settings& s) { s.adaptive_engine.enabled = true; }, false, false,
       false, false, true, false},
      {"adaptive engine alone beats a system theme",
       [](Settings& s) {
         // The engine counts as work but does not need events, and it wins over the system theme,
         // which alone would have turned the last column true.
         s.adaptive_engine.enabled = true;
         s.general.theme_mode = ThemeMode::System;
       },
       false, false, false, false, true, false},
      {"adaptive engine with a restraint switch",
       [](Settings& s) {
         s.adaptive_engine.enabled = true;
         // The engine alone is work but not process automation; one of its process switches turns
         // the process column true as well. The next case shows that such a switch does nothing
         // without the engine.
         s.adaptive_engine_process.dynamic_resource_zones_enabled = true;
       },
       false, false, false, true, true, false},
      {"adaptive switches without the engine",
       [](Settings& s) { s.adaptive_engine_process.cpu_pressure_restraint_enabled = true; }, false,
       false, false, false, false, false},
      {"adaptive engine with a per-process feature",
       [](Settings& s) {
         // Process priority alone needs events, as a later test shows. Together with the engine it
         // still counts as process automation, but the events column becomes false.
         s.adaptive_engine.enabled = true;
         s.process_priority.enabled = true;
       },
       false, false, false, true, true, false},
      {"adaptive engine with a power plan rule",
       [](Settings& s) {
         s.adaptive_engine.enabled = true;
         s.by_foreground.enabled = true;
         // A power plan rule brings the need for events back in spite of the engine, so the last
         // column is true here, unlike in the other engine cases of this test.
         s.by_foreground.rules.push_back(foreground_rule(kGame, kPlan));
       },
       true, false, false, false, true, true},
  });
}

TEST(WorkPredicatesTest, PowerPlanFamilies) {
  const auto foreground = [](std::string path, std::optional<std::string> plan) {
    // The path and plan are captured by value because the returned edit is stored in the table and
    // runs after this helper has returned.
    return [path, plan](Settings& s) {
      s.by_foreground.enabled = true;
      s.by_foreground.rules.push_back(foreground_rule(path, plan));
    };
  };
  expect_predicates({
      {"by foreground bare file name", foreground("game.exe", kPlan), false, false, false, false,
       false, false},
      {"by foreground drive-relative path", foreground("C:game.exe", kPlan), false, false, false,
       false, false, false},
      {"by foreground full path", foreground(kGame, kPlan), true, false, false, false, true, true},
      {"by foreground padded path", foreground("  C:\\Games\\game.exe  ", kPlan), true, false,
       false, false, true, true},
      {"by foreground UNC path", foreground("\\\\host\\share\\game.exe", kPlan), true, false, false,
       false, true, true},
      {"by foreground empty plan text counts", foreground(kGame, ""), true, false, false, false,
       true, true},
      {"by foreground without a plan", foreground(kGame, std::nullopt), false, false, false, false,
       false, false},
      {"by foreground rule disabled",
       [](Settings& s) {
         s.by_foreground.enabled = true;
         s.by_foreground.rules.push_back(foreground_rule(kGame, kPlan));
         // The rule is complete except for its own switch, which shows that an enabled section
         // with a valid path and plan is not enough.
         s.by_foreground.rules.back().enabled = false;
       },
       false, false, false, false, false, false},
      {"by foreground section disabled",
       [](Settings& s) { s.by_foreground.rules.push_back(foreground_rule(kGame, kPlan)); }, false,
       false, false, false, false, false},
      {"by foreground with master off",
       [](Settings& s) {
         // The master switch is part of the power plan predicate itself, so the first column is
         // false too. The CPU limiter predicate differs: it stays true with the master off.
         s.general.enabled = false;
         s.by_foreground.enabled = true;
         s.by_foreground.rules.push_back(foreground_rule(kGame, kPlan));
       },
       false, false, false, false, false, false},
      {"by activity power save plan",
       [](Settings& s) {
         s.by_activity.enabled = true;
         // A power save plan is sufficient by itself; the performance plan below has further
         // conditions.
         s.by_activity.power_plans.power_save_guid = kPlan;
       },
       true, false, false, false, true, true},
      {"by activity performance on resume",
       [](Settings& s) {
         s.by_activity.enabled = true;
         // One enabled kind of input detection is enough for the performance plan. The resume
         // switch is not touched, so this case also relies on its default being on.
         s.by_activity.input_detection = {false, false, true};
         s.by_activity.power_plans.performance_guid = kPlan;
       },
       true, false, false, false, true, true},
      {"by activity performance without any input detection",
       [](Settings& s) {
         s.by_activity.enabled = true;
         // Without any input detection, a resume can't be noticed, so the performance plan could
         // never be chosen and does not count.
         s.by_activity.input_detection = {false, false, false};
         s.by_activity.power_plans.performance_guid = kPlan;
       },
       false, false, false, false, false, false},
      {"by activity performance without resume switch",
       [](Settings& s) {
         s.by_activity.enabled = true;
         // Input detection keeps its default here, so the resume switch is the condition under
         // test.
         s.by_activity.switch_to_performance_on_resume = false;
         s.by_activity.power_plans.performance_guid = kPlan;
       },
       false, false, false, false, false, false},
      {"by activity disabled with plans",
       [](Settings& s) { s.by_activity.power_plans.power_save_guid = kPlan; }, false, false, false,
       false, false, false},
      {"by time rule with a plan",
       [](Settings& s) {
         s.by_time.enabled = true;
         // The default settings already contain time rules that are enabled but have no plan, so
         // adding a plan to the first is enough. at() throws if the defaults ever lose that rule,
         // instead of touching memory out of range.
         s.by_time.rules.at(0).power_plan_guid = kPlan;
       },
       true, false, false, false, true, true},
      {"by time disabled rule with a plan",
       [](Settings& s) {
         s.by_time.enabled = true;
         s.by_time.rules.at(0).power_plan_guid = kPlan;
         // The plan is present, so the rule's own switch alone decides the result.
         s.by_time.rules.at(0).enabled = false;
       },
       false, false, false, false, false, false},
      {"by time default rules have no plan", [](Settings& s) { s.by_time.enabled = true; }, false,
       false, false, false, false, false},
      {"by cpu load else plan",
       [](Settings& s) {
         s.by_cpu_load.enabled = true;
         // An else plan counts only together with its own switch. The next case sets the same plan
         // without else_enabled and expects nothing to be configured. The second default rule is
         // used, so a predicate that looked at just the first rule would fail.
         s.by_cpu_load.rules.at(1).else_enabled = true;
         s.by_cpu_load.rules.at(1).else_power_plan_guid = kPlan;
       },
       true, false, false, false, true, true},
      {"by cpu load else plan with else off",
       [](Settings& s) {
         s.by_cpu_load.enabled = true;
         s.by_cpu_load.rules.at(1).else_power_plan_guid = kPlan;
       },
       false, false, false, false, false, false},
      {"by cpu load rule plan",
       [](Settings& s) {
         s.by_cpu_load.enabled = true;
         s.by_cpu_load.rules.at(0).power_plan_guid = kPlan;
       },
       true, false, false, false, true, true},
      {"by running app is both a plan rule and a process feature",
       [](Settings& s) {
         s.by_running_app.enabled = true;
         // The fields are the enabled flag, a name, the executable path and the plan. This family
         // must watch running processes to choose a plan, so both the power plan and the process
         // column are true.
         s.by_running_app.rules.push_back({true, "game", kGame, kPlan});
       },
       true, false, false, true, true, true},
      {"by running app with a bare name",
       [](Settings& s) {
         s.by_running_app.enabled = true;
         // The bare file name fails the usable path check, and that clears the process column
         // along with the power plan column.
         s.by_running_app.rules.push_back({true, "game", "game.exe", kPlan});
       },
       false, false, false, false, false, false},
  });
}

TEST(WorkPredicatesTest, CpuLimiterEffectiveLimits) {
  const auto limiter = [](CpuLimiterRule rule, std::uint8_t section_percent = 50) {
    // The section percent is set for all three tiers, so a rule tier in Default mode gets the same
    // section limit whichever tier it is. With the default argument that limit is 50.
    return [rule, section_percent](Settings& s) {
      s.cpu_limiter.enabled = true;
      s.cpu_limiter.focus_allowed_cpu_time_percent = section_percent;
      s.cpu_limiter.visible_window_allowed_cpu_time_percent = section_percent;
      s.cpu_limiter.background_allowed_cpu_time_percent = section_percent;
      s.cpu_limiter.rules.push_back(rule);
    };
  };
  using T = TriState;
  CpuLimiterRule relative = limiter_rule(T::Enabled, T::Enabled, T::Enabled);
  // All tiers have a working limit of 50, which leaves the path as the sole reason for this rule
  // to be ignored.
  relative.executable_path = "game.exe";
  CpuLimiterRule one_zero = limiter_rule(T::Default, T::Default, T::Default);
  // Default mode would take the section's limit of 50 for this tier and ignore the rule's own
  // percent, yet an own percent of 0 still makes the whole rule unusable, including the two tiers
  // that keep 50.
  one_zero.background_allowed_cpu_time_percent = 0;
  CpuLimiterRule one_tier = limiter_rule(T::Disabled, T::Disabled, T::Enabled, 100);
  // The section limit is 100 in this case and the other two tiers are disabled, so the own
  // background limit of 50 is the one thing that can make the rule count.
  one_tier.background_allowed_cpu_time_percent = 50;
  CpuLimiterRule disabled_rule = limiter_rule(T::Enabled, T::Enabled, T::Enabled);
  disabled_rule.enabled = false;
  // A tier in Default mode takes the section's percent, Enabled takes the rule's own and Disabled
  // has no limit. A limit counts from 1 to 99: 0, 100 and 150 are all refused. In the "section
  // limit of 99" case the rule's own percent is 100, but its Default tier uses 99, so the limiter
  // is configured.
  expect_predicates({
      {"every tier disabled", limiter(limiter_rule(T::Disabled, T::Disabled, T::Disabled)), false,
       false, false, false, false, false},
      {"section limits of 100", limiter(limiter_rule(T::Default, T::Default, T::Default), 100),
       false, false, false, false, false, false},
      {"section limits above 100", limiter(limiter_rule(T::Default, T::Default, T::Default), 150),
       false, false, false, false, false, false},
      {"section limits of 0", limiter(limiter_rule(T::Default, T::Default, T::Default), 0), false,
       false, false, false, false, false},
      {"own limits of 100", limiter(limiter_rule(T::Enabled, T::Enabled, T::Enabled, 100)), false,
       false, false, false, false, false},
      {"section limit of 50", limiter(limiter_rule(T::Default, T::Disabled, T::Disabled)), false,
       true, false, true, true, true},
      {"section limit of 99", limiter(limiter_rule(T::Default, T::Disabled, T::Disabled, 100), 99),
       false, true, false, true, true, true},
      {"one own tier at 50", limiter(one_tier, 100), false, true, false, true, true, true},
      {"own limit of 1", limiter(limiter_rule(T::Enabled, T::Disabled, T::Disabled, 1)), false,
       true, false, true, true, true},
      {"an own percent of 0 spoils the rule", limiter(one_zero), false, false, false, false, false,
       false},
      {"relative path", limiter(relative), false, false, false, false, false, false},
      {"disabled rule", limiter(disabled_rule), false, false, false, false, false, false},
      {"section disabled",
       [](Settings& s) {
         // The rule is valid, but the section switch is left at its default, which is off.
         s.cpu_limiter.rules.push_back(
             limiter_rule(TriState::Enabled, TriState::Enabled, TriState::Enabled));
       },
       false, false, false, false, false, false},
      {"master off keeps the rule configured but gives no work",
       [limiter](Settings& s) {
         // The helper returns an edit, which is applied to the settings right away before the
         // master switch is cleared. The limiter stays configured in the second column, but
         // process, work and events are all false.
         limiter(limiter_rule(TriState::Enabled, TriState::Enabled, TriState::Enabled))(s);
         s.general.enabled = false;
       },
       false, true, false, false, false, false},
  });
}

TEST(WorkPredicatesTest, CpuAllocationRules) {
  const auto hard = [](CpuAllocationRule rule) {
    return [rule](Settings& s) {
      s.processor_affinity_hard.enabled = true;
      s.processor_affinity_hard.rules.push_back(rule);
    };
  };
  // The soft section is never switched on here, and the soft rule itself may be disabled. It still
  // overrides a hard rule with the same path, so the override depends on the presence of the soft
  // rule and not on whether it would be applied.
  const auto hard_and_soft = [hard](const char* soft_path, bool soft_enabled) {
    return [hard, soft_path, soft_enabled](Settings& s) {
      // The mask 0b11 makes the hard rule valid on its own, so a false result can be put down to
      // the soft rule pushed below.
      hard(allocation_rule(kGame, 0b11))(s);
      // Paths are compared as text after trimming and normalizing, so " c:/GAMES/game.exe "
      // overrides the rule for kGame. An empty soft path equals nothing and overrides nothing.
      CpuAllocationRule soft = allocation_rule(soft_path, 0b1);
      soft.enabled = soft_enabled;
      s.cpu_sets_soft.rules.push_back(soft);
    };
  };
  expect_predicates({
      {"hard rule", hard(allocation_rule(kGame, 0b11)), false, false, true, true, true, true},
      {"hard rule without a mask", hard(allocation_rule(kGame, 0)), false, false, false, false,
       false, false},
      {"hard rule with a bare name", hard(allocation_rule("game.exe", 1)), false, false, false,
       false, false, false},
      {"hard rule overridden by a disabled soft rule", hard_and_soft(kGame, false), false, false,
       false, false, false, false},
      {"hard rule overridden by a soft rule spelled differently",
       hard_and_soft(" c:/GAMES/game.exe ", false), false, false, false, false, false, false},
      {"soft rule for another executable", hard_and_soft("C:\\Games\\other.exe", false), false,
       false, true, true, true, true},
      {"soft rule with an empty path", hard_and_soft("", false), false, false, true, true, true,
       true},
      {"second hard rule not overridden",
       [hard_and_soft](Settings& s) {
         hard_and_soft(kGame, true)(s);
         // The override works per path: the rule for kGame is cancelled, but the one for
         // D:\tool.exe has no soft counterpart and keeps hard affinity configured.
         s.processor_affinity_hard.rules.push_back(allocation_rule("D:\\tool.exe", 4));
       },
       false, false, true, true, true, true},
      {"soft rule with a mask",
       [](Settings& s) {
         s.cpu_sets_soft.enabled = true;
         // With the section on and a nonzero mask, the soft rule is process automation in its own
         // right, while the hard affinity column stays false.
         s.cpu_sets_soft.rules.push_back(allocation_rule(kGame, 0b100));
       },
       false, false, false, true, true, true},
      {"soft rule without a mask",
       [](Settings& s) {
         s.cpu_sets_soft.enabled = true;
         // The path is usable and both switches are on, so the empty mask alone makes the rule
         // count for nothing.
         s.cpu_sets_soft.rules.push_back(allocation_rule(kGame, 0));
       },
       false, false, false, false, false, false},
  });
}

TEST(WorkPredicatesTest, PerProcessFeaturesAndOtherWork) {
  const auto suspension = [](const char* path) {
    // The pointer is captured as it is; that works because the callers pass string literals or
    // constants, which live for the whole program.
    return [path](Settings& s) {
      s.app_suspension.enabled = true;
      AppSuspensionRule rule;
      rule.enabled = true;
      rule.executable_path = path;
      // A usable app gives work and needs events but does not count as process automation, so the
      // process column stays false, unlike for the priority features in this table.
      s.app_suspension.suspendable_apps.push_back(rule);
    };
  };
  expect_predicates({
      {"background efficiency", [](Settings& s) { s.background_efficiency.enabled = true; }, false,
       false, false, true, true, true},
      {"process priority", [](Settings& s) { s.process_priority.enabled = true; }, false, false,
       false, true, true, true},
      {"thread priority", [](Settings& s) { s.thread_priority.enabled = true; }, false, false,
       false, true, true, true},
      {"dynamic priority boost", [](Settings& s) { s.dynamic_priority_boost.enabled = true; },
       false, false, false, true, true, true},
      {"io priority", [](Settings& s) { s.io_priority.enabled = true; }, false, false, false, true,
       true, true},
      {"gpu priority", [](Settings& s) { s.gpu_priority.enabled = true; }, false, false, false,
       true, true, true},
      {"memory priority", [](Settings& s) { s.memory_priority.enabled = true; }, false, false,
       false, true, true, true},
      {"memory trim", [](Settings& s) { s.memory_trim.enabled = true; }, false, false, false, true,
       true, true},
      {"app suspension with an app", suspension(kGame), false, false, false, false, true, true},
      {"app suspension without a usable app", suspension("game.exe"), false, false, false, false,
       false, false},
      {"app suspension with an app beats the adaptive engine",
       [suspension](Settings& s) {
         suspension(kGame)(s);
         // The engine alone would give work without events. App Suspension still needs them, so
         // the last column remains true, just as with a power plan rule.
         s.adaptive_engine.enabled = true;
       },
       false, false, false, false, true, true},
      {"timer resolution with a rule",
       [](Settings& s) {
         s.timer_resolution.enabled = true;
         // Timer resolution is the one feature in this table that gives work without needing
         // events when it is the sole one configured. The rule's fields are the enabled flag, the
         // path and the requested period.
         s.timer_resolution.rules.push_back({true, kGame, 5000});
       },
       false, false, false, false, true, false},
      {"timer resolution with a relative rule",
       [](Settings& s) {
         s.timer_resolution.enabled = true;
         // The path starts at the root but names no drive, so it is not absolute and the rule is
         // ignored.
         s.timer_resolution.rules.push_back({true, "\\game.exe", 5000});
       },
       false, false, false, false, false, false},
  });
}

// One row checks a single gate, unlike PredicateCase, whose rows check six results at once.
// Several rows therefore repeat an edit to show how different gates treat it.
struct GateCase {
  const char* name;
  // A plain function pointer is enough because the gates depend on nothing but the settings.
  bool (*gate)(const Settings&);
  std::function<void(Settings&)> edit;
  bool open;
};

TEST(WorkPredicatesTest, StepGates) {
  const auto master_off = [](std::function<void(Settings&)> edit) {
    return [edit](Settings& s) {
      // The edit runs first and the master switch is cleared after it, so an edit that touched the
      // switch could not turn it back on.
      edit(s);
      s.general.enabled = false;
    };
  };
  // This is the base for the embedded feature cases: the engine and one restraint are on, but all
  // four embedded features are off. Each case then switches on exactly the one it tests, so a gate
  // can't open through a default or through another feature. Process priority has no such embedded
  // part, and its gate stays closed under this edit.
  const auto adaptive_restraint = [](Settings& s) {
    s.adaptive_engine.enabled = true;
    s.adaptive_engine_process.cpu_pressure_restraint_enabled = true;
    s.adaptive_engine_process.thread_priority.enabled = false;
    s.adaptive_engine_process.dynamic_priority_boost.enabled = false;
    s.adaptive_engine_process.io_priority.enabled = false;
    s.adaptive_engine_process.gpu_priority.enabled = false;
  };
  const auto soft = [](std::string path, std::uint64_t mask) {
    // The section is switched on here, unlike in the override helper of CpuAllocationRules,
    // because this gate is about applying the soft rule itself.
    return [path, mask](Settings& s) {
      s.cpu_sets_soft.enabled = true;
      s.cpu_sets_soft.rules.push_back(allocation_rule(path, mask));
    };
  };
  const auto suspension = [](const char* path, bool enabled) {
    return [path, enabled](Settings& s) {
      s.app_suspension.enabled = true;
      AppSuspensionRule rule;
      rule.enabled = enabled;
      rule.executable_path = path;
      s.app_suspension.suspendable_apps.push_back(rule);
    };
  };
  // Polling needs controller detection and a plan that the input can affect: either a power save
  // plan, or a performance plan together with the resume switch. So (true, false, true, false)
  // opens the gate, (true, false, false, true) does not, and with detection off, no plan helps.
  const auto controller = [](bool detect, bool resume, bool save_plan, bool performance_plan) {
    return [=](Settings& s) {
      s.by_activity.enabled = true;
      s.by_activity.input_detection.controller = detect;
      s.by_activity.switch_to_performance_on_resume = resume;
      // A plan that is not requested is left at its default, which holds no plan, so each argument
      // decides about one plan alone.
      if (save_plan) s.by_activity.power_plans.power_save_guid = kPlan;
      if (performance_plan) s.by_activity.power_plans.performance_guid = kPlan;
    };
  };
  const std::function<void(Settings&)> background = [](Settings& s) {
    s.background_efficiency.enabled = true;
  };
  const std::function<void(Settings&)> hard = [](Settings& s) {
    s.processor_affinity_hard.enabled = true;
    // A mask of 1 selects one processor, the smallest selection that makes the rule count.
    s.processor_affinity_hard.rules.push_back(allocation_rule(kGame, 1));
  };
  const std::function<void(Settings&)> limiter = [](Settings& s) {
    s.cpu_limiter.enabled = true;
    s.cpu_limiter.rules.push_back(
        limiter_rule(TriState::Enabled, TriState::Disabled, TriState::Disabled));
  };

  // Most features appear with a valid configuration and again with the master switch off or one
  // condition missing, so a gate that ignored that condition would fail here.
  const std::vector<GateCase> cases = {
      {"nothing for background efficiency", background_efficiency_gate, [](Settings&) {}, false},
      {"background efficiency", background_efficiency_gate, background, true},
      {"background efficiency, master off", background_efficiency_gate, master_off(background),
       false},
      {"app suspension app", app_suspension_settings_gate, suspension(kGame, true), true},
      {"app suspension disabled app", app_suspension_settings_gate, suspension(kGame, false),
       false},
      {"app suspension relative app", app_suspension_settings_gate, suspension("C:game.exe", true),
       false},
      {"app suspension, master off", app_suspension_settings_gate,
       master_off(suspension(kGame, true)), false},
      {"soft rule", cpu_sets_soft_gate, soft(kGame, 2), true},
      {"soft rule without processors", cpu_sets_soft_gate, soft(kGame, 0), false},
      {"soft rule with a bare name", cpu_sets_soft_gate, soft("game.exe", 2), false},
      {"soft rule, master off", cpu_sets_soft_gate, master_off(soft(kGame, 2)), false},
      {"hard rule", processor_affinity_hard_gate, hard, true},
      {"hard rule, master off", processor_affinity_hard_gate, master_off(hard), false},
      {"limiter rule", cpu_limiter_gate, limiter, true},
      {"limiter rule, master off", cpu_limiter_gate, master_off(limiter), false},
      {"running app with plan", by_running_app_gate,
       [](Settings& s) {
         s.by_running_app.enabled = true;
         s.by_running_app.rules.push_back({true, "game", kGame, kPlan});
       },
       true},
      {"running app without plan", by_running_app_gate,
       [](Settings& s) {
         s.by_running_app.enabled = true;
         // The section, the rule and the path are the same as in the case before; the missing plan
         // alone closes the gate.
         s.by_running_app.rules.push_back({true, "game", kGame, std::nullopt});
       },
       false},
      {"adaptive engine without switches", adaptive_engine_gate,
       [](Settings& s) { s.adaptive_engine.enabled = true; }, false},
      {"adaptive engine limiting background processors", adaptive_engine_gate,
       [](Settings& s) {
         s.adaptive_engine.enabled = true;
         // The engine's own switch does not open this gate; a process switch must be on as well.
         // The case after this one shows the reverse, the process switch without the engine, which
         // is closed too.
         s.adaptive_engine_process.limit_background_processors_enabled = true;
       },
       true},
      {"adaptive switch without the engine", adaptive_engine_gate,
       [](Settings& s) { s.adaptive_engine_process.limit_background_processors_enabled = true; },
       false},
      {"load sampling", adaptive_load_sampling_gate,
       [](Settings& s) { s.adaptive_engine.enabled = true; }, true},
      {"load sampling, master off", adaptive_load_sampling_gate,
       master_off([](Settings& s) { s.adaptive_engine.enabled = true; }), false},
      {"plan upkeep", managed_plan_upkeep_settings_gate,
       [](Settings& s) { s.adaptive_engine.enabled = true; }, true},
      {"plan upkeep without the power policy", managed_plan_upkeep_settings_gate,
       [](Settings& s) {
         s.adaptive_engine.enabled = true;
         // The engine alone opens the upkeep gate in the case before, so the power policy is on by
         // default, and switching it off closes the gate although the engine keeps running.
         s.adaptive_engine.processor_power_policy_enabled = false;
       },
       false},
      {"process priority", process_priority_gate,
       [](Settings& s) { s.process_priority.enabled = true; }, true},
      {"process priority ignores the adaptive engine", process_priority_gate, adaptive_restraint,
       false},
      {"thread priority section", thread_priority_gate,
       [](Settings& s) { s.thread_priority.enabled = true; }, true},
      {"thread priority under restraint", thread_priority_gate,
       [adaptive_restraint](Settings& s) {
         adaptive_restraint(s);
         // The order matters: adaptive_restraint switches the embedded feature off, so the case
         // must switch it on afterwards.
         s.adaptive_engine_process.thread_priority.enabled = true;
       },
       true},
      {"thread priority embedded without restraint", thread_priority_gate,
       [](Settings& s) {
         // The embedded thread priority is on and so is the engine, but no restraint switch is.
         // The embedded settings take effect through a restraint, so the gate stays closed.
         s.adaptive_engine.enabled = true;
         s.adaptive_engine_process.thread_priority.enabled = true;
       },
       false},
      {"thread priority restraint without its switch", thread_priority_gate, adaptive_restraint,
       false},
      {"boost under restraint", dynamic_priority_boost_gate,
       [adaptive_restraint](Settings& s) {
         adaptive_restraint(s);
         // The section dynamic_priority_boost at the top level stays off, so the gate opens
         // through the engine's embedded copy.
         s.adaptive_engine_process.dynamic_priority_boost.enabled = true;
       },
       true},
      {"boost restraint with another switch", dynamic_priority_boost_gate,
       [adaptive_restraint](Settings& s) {
         adaptive_restraint(s);
         // Thread priority is the embedded feature that is on here, and it must not open the gate
         // for the priority boost.
         s.adaptive_engine_process.thread_priority.enabled = true;
       },
       false},
      {"io under restraint", io_priority_gate,
       [adaptive_restraint](Settings& s) {
         adaptive_restraint(s);
         // This is the second way into the I/O gate; the case that follows opens it through the
         // ordinary section without the engine.
         s.adaptive_engine_process.io_priority.enabled = true;
       },
       true},
      {"io section", io_priority_gate, [](Settings& s) { s.io_priority.enabled = true; }, true},
      {"gpu under restraint", gpu_priority_gate,
       [adaptive_restraint](Settings& s) {
         adaptive_restraint(s);
         s.adaptive_engine_process.gpu_priority.enabled = true;
       },
       true},
      {"gpu under restraint, master off", gpu_priority_gate,
       master_off([adaptive_restraint](Settings& s) {
         // The same edit opened the gate in the case before, so the master switch is shown to
         // cover the engine's path as well as the ordinary sections.
         adaptive_restraint(s);
         s.adaptive_engine_process.gpu_priority.enabled = true;
       }),
       false},
      {"memory priority", memory_priority_gate,
       [](Settings& s) { s.memory_priority.enabled = true; }, true},
      {"memory trim", memory_trim_settings_gate, [](Settings& s) { s.memory_trim.enabled = true; },
       true},
      {"memory trim, master off", memory_trim_settings_gate,
       master_off([](Settings& s) { s.memory_trim.enabled = true; }), false},
      {"timer resolution rule", timer_resolution_gate,
       [](Settings& s) {
         s.timer_resolution.enabled = true;
         // The enabled section needs at least one usable rule: the next case switches the section
         // on without adding any and expects the gate to stay closed.
         s.timer_resolution.rules.push_back({true, kGame, 5000});
       },
       true},
      {"timer resolution without rules", timer_resolution_gate,
       [](Settings& s) { s.timer_resolution.enabled = true; }, false},
      {"controller with power save plan", controller_poll_gate,
       controller(true, false, true, false), true},
      {"controller with performance on resume", controller_poll_gate,
       controller(true, true, false, true), true},
      {"controller with performance but no resume", controller_poll_gate,
       controller(true, false, false, true), false},
      {"controller detection off", controller_poll_gate, controller(false, true, true, true),
       false},
      {"controller, master off", controller_poll_gate,
       master_off(controller(true, true, true, true)), false},
  };
  for (const GateCase& c : cases) {
    // Starting from quiet_settings for each case keeps rules added by earlier edits out of the
    // gate under test.
    Settings settings = quiet_settings();
    c.edit(settings);
    // EXPECT_EQ lets the loop go on after a mismatch, so one run reports all failing gates, each
    // by its case name.
    EXPECT_EQ(c.gate(settings), c.open) << c.name;
  }
}

}  // namespace
}  // namespace quellmark
