// The process details: what the details job reads of live processes through the control layer,
// what the Rulesets tab's messages do to the rule lists, and what the tab, the availability of
// the actions and the context menu offer.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/runtime_fixture.h"
#include "support/toolkit/harness.h"
#include "toolkit/user_interface.h"
#include "ui/pages/cpu_limiter/rule_tier_edits.h"
#include "ui/pages/process_details/process_details_update.h"
#include "ui/pages/process_details/process_details_view.h"
#include "ui/pages/process_list/process_details_loading.h"
#include "ui/pages/process_list/process_list_views.h"
#include "ui/pages/process_list/process_rows.h"
#include "ui/strings/strings.h"
#include "ui/widgets/core_choices.h"

namespace quellmark {
namespace {

using testing::kOwnPid;
using D = ProcessDetailsMessage;

constexpr const char* kToolPath = "C:\\Apps\\tool.exe";

// Makes a rule of whichever list type is asked for, with only the switch and the path set. The
// other fields keep their defaults, so a comparison with such a rule also shows that nothing else
// was edited.
template <class Rule>
Rule named(bool enabled, std::string path) {
  Rule rule;
  rule.enabled = enabled;
  rule.executable_path = std::move(path);
  return rule;
}

// A process row that passes the checks for being controlled and suspended: it can be changed, is
// not critical, runs under no service account and is in session 1. Tests then spoil one property
// at a time.
ProcessSnapshotEntry entry(std::uint32_t pid, std::string path, std::uint64_t created) {
  ProcessSnapshotEntry r;
  r.pid = pid;
  // The name is cut from the path before the path is moved away below, so these two steps cannot
  // be swapped. The result is dereferenced unchecked, so the path given must have a last
  // component.
  r.name = std::string(*last_path_component(path));
  r.image_path = platform::NativePath{std::move(path), true, {}};
  r.creation_time = created;
  r.can_set_information = true;
  r.critical = kMarkNo;
  r.service_account = kMarkNo;
  r.session_id = 1;
  r.user_name = "alice";
  return r;
}

// Runs the details job against simulated processes and threads. The rows given to it are a
// snapshot and may name processes that have since exited.
class DetailsLoading : public ::testing::Test {
 protected:
  ProcessSnapshotEntry add(std::uint32_t pid, std::uint64_t created) {
    // The simulated process and the returned row get the same pid and creation time. Windows
    // reuses pids, so the two together are what identifies a process.
    machine.system.processes.add(pid, "tool.exe", "C:\\Apps\\tool.exe").creation_time = created;
    return entry(pid, "C:\\Apps\\tool.exe", created);
  }
  // The rows stand in the order in which the job is to try them.
  ProcessDetails load(std::vector<ProcessSnapshotEntry> rows, bool other_sessions = false) {
    ProcessSelection selection{std::move(rows), "C:\\Apps\\tool.exe", "tool.exe", false};
    return load_process_details(std::move(selection), other_sessions, machine.context,
                                machine.threads);
  }
  testing::RuntimeFixture machine;
};

// The first process has exited before loading, so every value must come from pid 11. The exited
// one still counts as part of the selection, which keeps its two rows.
TEST_F(DetailsLoading, ValuesComeFromTheFirstProcessThatAnswers) {
  const ProcessSnapshotEntry gone = add(10, 1);
  const ProcessSnapshotEntry second = add(11, 2);
  machine.system.processes.exit(10);
  auto& a = machine.control.attributes(11);
  a.priority_class = 0x4000;  // below normal
  a.io_priority = 2;          // normal
  a.gpu_priority = 5;         // realtime
  a.memory_priority = 5;      // normal
  a.boost_disabled = true;
  machine.threads.add(110, 11, 3);  // between the named levels: normal
  machine.threads.add(111, 11, 3);
  const ProcessDetails details = load({gone, second});
  // One entry per feature in the order of the feature numbers. The thread entry is {1, 4} because
  // both threads have the value 3, which has no level of its own and is read as normal. The
  // disabled boost becomes level 2 of feature 5.
  EXPECT_EQ(details.current_values, (std::vector<ui::PriorityChoice>{
                                        {0, 5}, {1, 4}, {2, 3}, {3, 1}, {4, 5}, {5, 2}}));
  EXPECT_EQ(details.efficiency_state, kMarkNo);
  EXPECT_EQ(details.selection.rows.size(), 2u);
}

// Threads at 0 and 2 have no common level, so the search goes on to the next process, whose two
// threads at -2 give level 6. Thread priority is looked for on its own here, even though the first
// process is readable.
TEST_F(DetailsLoading, ThreadsAtDifferentPrioritiesGiveNoneAndTheNextProcessIsRead) {
  const ProcessSnapshotEntry mixed = add(20, 1);
  const ProcessSnapshotEntry uniform = add(21, 2);
  machine.threads.add(200, 20, 0);
  machine.threads.add(201, 20, 2);
  machine.threads.add(210, 21, -2);
  machine.threads.add(211, 21, -2);
  EXPECT_EQ(load({mixed, uniform}).current_values[1], (ui::PriorityChoice{1, 6}));
  // Alone, the mixed process gives no thread priority at all.
  for (const ui::PriorityChoice& c : load({mixed}).current_values) EXPECT_NE(c.kind, 1);
}

// The group is on only if its readable processes all are, off if one is not, and unknown once none
// can be read.
TEST_F(DetailsLoading, EfficiencyModeOfTheGroup) {
  const ProcessSnapshotEntry a = add(30, 1);
  const ProcessSnapshotEntry b = add(31, 2);
  // Sets both the idle priority class and the throttling state of one process.
  const auto on = [&](std::uint32_t pid) {
    auto& attributes = machine.control.attributes(pid);
    attributes.priority_class = 0x40;
    attributes.power_throttling = {1, 1, 1};
  };
  EXPECT_EQ(load({a, b}).efficiency_state, kMarkNo);
  on(30);
  EXPECT_EQ(load({a, b}).efficiency_state, kMarkNo);  // mixed
  on(31);
  EXPECT_EQ(load({a, b}).efficiency_state, kMarkYes);
  machine.system.processes.exit(30);
  machine.system.processes.exit(31);
  EXPECT_EQ(load({a, b}).efficiency_state, kMarkUnknown);  // none readable
}

TEST_F(DetailsLoading, ProtectedAndOwnProcessesAreNeverRead) {
  const ProcessSnapshotEntry own = entry(kOwnPid, "C:\\Tools\\quellmark.exe", 5);
  // This process is alive in the simulation and could be read. Only the mark set on its row keeps
  // the job from doing so.
  ProcessSnapshotEntry critical = add(40, 1);
  critical.critical = kMarkYes;
  for (const auto& rows : {std::vector<ProcessSnapshotEntry>{own}, {critical}}) {
    const ProcessDetails details = load(rows);
    EXPECT_TRUE(details.current_values.empty());
    EXPECT_EQ(details.efficiency_state, kMarkUnknown);
  }
}

// Maps raw Windows values to level numbers. The same number means different things per feature: 5
// is level 1 for GPU and level 5 for memory, and has no level for process or I/O priority, where
// no value is returned.
TEST(DetailsValues, WindowsValuesAsChoices) {
  const struct {
    std::uint32_t windows;
    std::optional<std::uint8_t> process, io, gpu, memory;
  } cases[] = {
      {0, std::nullopt, 5, 6, std::nullopt}, {1, std::nullopt, 4, 5, 1},
      {2, std::nullopt, 3, 4, 2},            {4, std::nullopt, 1, 2, 4},
      {5, std::nullopt, std::nullopt, 1, 5}, {6, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
      {0x100, 1, std::nullopt, std::nullopt, std::nullopt},
      {0x8000, 3, std::nullopt, std::nullopt, std::nullopt},
      {0x40, 6, std::nullopt, std::nullopt, std::nullopt}};
  for (const auto& c : cases) {
    EXPECT_EQ(process_priority_choice_of(c.windows), c.process) << c.windows;
    EXPECT_EQ(io_priority_choice_of(c.windows), c.io) << c.windows;
    EXPECT_EQ(gpu_priority_choice_of(c.windows), c.gpu) << c.windows;
    EXPECT_EQ(memory_priority_choice_of(c.windows), c.memory) << c.windows;
  }
  // Threads differ from the other features: a value between or beyond the named ones, such as 3,
  // -14 or 99, falls back to level 4, normal, instead of giving none.
  const std::pair<std::int32_t, std::uint8_t> threads[] = {
      {15, 1}, {2, 2}, {1, 3}, {0, 4}, {-1, 5}, {-2, 6}, {-15, 7}, {3, 4}, {-14, 4}, {99, 4}};
  for (auto [windows, choice] : threads) EXPECT_EQ(thread_priority_choice_of(windows), choice);
}

// --- Rule editing

class RuleEdits : public ::testing::Test {
 protected:
  void SetUp() override { set_current_locale("en"); }
  // The settings are changed in place and carried over to the next edit of the same test.
  void edit(std::string_view path, D::Value message) {
    update_process_details(settings, path, D{std::move(message)}, paths, processors);
  }
  Settings settings = default_settings();
  testing::FakePathResolver paths;
  // Four processors with one core each, so the mask of the whole machine is 0xF.
  std::vector<LogicalProcessor> processors = {{0, 0, 0, CoreKind::Uniform},
                                              {1, 1, 0, CoreKind::Uniform},
                                              {2, 2, 0, CoreKind::Uniform},
                                              {3, 3, 0, CoreKind::Uniform}};
};

// Covers a path relative to a drive's current folder, one without a drive and a bare name. None of
// them identifies one file, so no kind of edit may act on them.
TEST_F(RuleEdits, APathThatIsNotAbsoluteChangesNothing) {
  // A rule with the very same text is present, so switching the limiter off for "C:tool.exe" would
  // remove it if the path were not refused first.
  settings.cpu_limiter.rules.push_back(named<CpuLimiterRule>(true, "C:tool.exe"));
  const Settings before = clone_settings(settings);
  for (const char* path : {"C:tool.exe", "\\Apps\\tool.exe", "tool.exe"}) {
    for (D::Value m : std::initializer_list<D::Value>{
             D::SetCpuLimiterOn{true}, D::SetCpuLimiterOn{false}, D::SetAdaptiveEngineIncluded{false},
             D::SetBackgroundEfficiencyIncluded{false}, D::SetCpuAllocationOn{true, true},
             D::SetAppPowerPlan{"{guid}", true}, D::ResetPriorityRules{PriorityFeature::process_priority},
             D::SetPriority{ui::WindowScope::Foreground, PriorityFeature::process_priority, {0, 4}}}) {
      edit(path, m);
    }
    EXPECT_TRUE(settings_eq(settings, before)) << path;
  }
}

// Matching ignores the direction of slashes and spaces around a stored path, so "C:/Apps/tool.exe"
// finds and removes "  C:\Apps\tool.exe ".
TEST_F(RuleEdits, ForwardSlashesMatchAndNewRulesStoreBackslashes) {
  settings.cpu_limiter.rules.push_back(named<CpuLimiterRule>(true, "  C:\\Apps\\tool.exe "));
  settings.cpu_limiter.rules.push_back(named<CpuLimiterRule>(true, "   "));
  edit("C:/Apps/tool.exe", D::SetCpuLimiterOn{false});
  ASSERT_EQ(settings.cpu_limiter.rules.size(), 1u);  // a blank path names nothing
  edit("C:/Apps/tool.exe", D::SetCpuLimiterOn{true});
  ASSERT_EQ(settings.cpu_limiter.rules.size(), 2u);
  // The blank rule still holds index 0, so the new one is appended at 1. It starts with the
  // default mode and 50 percent for the background.
  const CpuLimiterRule& added = settings.cpu_limiter.rules[1];
  EXPECT_EQ(added.executable_path, "C:\\Apps\\tool.exe");
  EXPECT_EQ(added.focus_mode, TriState::Default);
  EXPECT_EQ(added.background_allowed_cpu_time_percent, 50);
  edit("C:/Apps/tool.exe", D::SetCpuLimiterOn{true});  // already named
  EXPECT_EQ(settings.cpu_limiter.rules.size(), 2u);
  // Switching on has no effect for a process that must not be frozen, and the list keeps its two
  // rules.
  edit("C:\\Windows\\svchost.exe", D::SetCpuLimiterOn{true});  // freeze protected
  EXPECT_EQ(settings.cpu_limiter.rules.size(), 2u);
}

// Two rules name the same path. Edits go to the first even though it is disabled, and the second
// must stay exactly as it was.
TEST_F(RuleEdits, CpuLimiterModeAndPercentEditTheFirstRuleAndClampThePercent) {
  settings.cpu_limiter.rules = {named<CpuLimiterRule>(false, "C:\\Apps\\tool.exe"),
                                named<CpuLimiterRule>(true, "C:\\Apps\\tool.exe")};
  // Pairs of the percentage sent and the one stored. The range is 1 to 100: 0 is raised to 1 and
  // 255 lowered to 100.
  const std::pair<std::uint8_t, std::uint8_t> percents[] = {{0, 1}, {1, 1}, {100, 100}, {255, 100},
                                                            {37, 37}};
  for (auto [given, stored] : percents) {
    edit(kToolPath, D::SetCpuLimiterPercent{ui::WindowScope::VisibleWindow, given});
    EXPECT_EQ(settings.cpu_limiter.rules[0].visible_window_allowed_cpu_time_percent, stored);
  }
  edit(kToolPath, D::SetCpuLimiterMode{ui::WindowScope::Background, TriState::Disabled});
  EXPECT_EQ(settings.cpu_limiter.rules[0].background_mode, TriState::Disabled);
  EXPECT_EQ(settings.cpu_limiter.rules[1], (named<CpuLimiterRule>(true, "C:\\Apps\\tool.exe")));
  // The page's own edits, with an index past the list.
  set_rule_tier_percent(settings.cpu_limiter, 2, 0, CpuLimiterTier::Focus);
  // The list has the indexes 0 and 1, so index 2 is just past its end. The call must neither write
  // there nor add a rule.
  set_rule_tier_mode(settings.cpu_limiter, 2, CpuLimiterTier::Focus, TriState::Enabled);
  EXPECT_EQ(settings.cpu_limiter.rules.size(), 2u);
}

// Rules in these two lists work in opposite senses to a plain switch: an enabled rule in the
// adaptive engine's list means left out, and having no rule means included.
TEST_F(RuleEdits, AdaptiveEngineAndBackgroundEfficiencyInclusion) {
  ProcessExclusionRule disabled;
  disabled.executable_path = kToolPath;
  disabled.process_background_priority = PriorityClass::Idle;
  settings.adaptive_engine_process.custom_rules.push_back(disabled);
  EXPECT_TRUE(adaptive_engine_includes(paths, settings, kToolPath));  // disabled: included
  // The first edit enables the existing rule instead of adding another, and so keeps its idle
  // background priority. The second finds the work done and changes nothing.
  edit(kToolPath, D::SetAdaptiveEngineIncluded{false});
  edit(kToolPath, D::SetAdaptiveEngineIncluded{false});
  ASSERT_EQ(settings.adaptive_engine_process.custom_rules.size(), 1u);
  EXPECT_TRUE(settings.adaptive_engine_process.custom_rules[0].enabled);
  EXPECT_EQ(settings.adaptive_engine_process.custom_rules[0].process_background_priority,
            PriorityClass::Idle);
  EXPECT_FALSE(adaptive_engine_includes(paths, settings, kToolPath));
  // Including the app again deletes the rule, and the priority stored in it goes too.
  edit(kToolPath, D::SetAdaptiveEngineIncluded{true});
  EXPECT_TRUE(settings.adaptive_engine_process.custom_rules.empty());

  auto& efficiency = settings.background_efficiency;
  BackgroundEfficiencyRule enabled = named<BackgroundEfficiencyRule>(true, kToolPath);
  enabled.focus_efficiency_mode = TriState::Enabled;
  // An enabled and a disabled rule for the same path. Leaving the app out has to reduce them to
  // one rule with the mode disabled in all three tiers, overwriting the focus mode set above.
  efficiency.custom_rules = {enabled, named<BackgroundEfficiencyRule>(false, kToolPath)};
  edit(kToolPath, D::SetBackgroundEfficiencyIncluded{false});
  ASSERT_EQ(efficiency.custom_rules.size(), 1u);
  EXPECT_EQ(efficiency.custom_rules[0], (BackgroundEfficiencyRule{true, kToolPath, TriState::Disabled,
                                                                  TriState::Disabled,
                                                                  TriState::Disabled}));
  EXPECT_FALSE(background_efficiency_includes(paths, settings, kToolPath));
  // All three default: the section's switches decide.
  efficiency.custom_rules[0] = named<BackgroundEfficiencyRule>(true, kToolPath);
  // With both of these off no tier applies efficiency mode, so the app counts as not included.
  efficiency.background_efficiency_mode = false;
  efficiency.foreground_detection_enabled = false;
  EXPECT_FALSE(background_efficiency_includes(paths, settings, kToolPath));
  // One tier is enough: once visible windows are detected and have efficiency mode on, the app is
  // included although its rule still says default everywhere.
  efficiency.visible_window_detection_enabled = true;
  efficiency.visible_window_efficiency_mode = true;
  EXPECT_TRUE(background_efficiency_includes(paths, settings, kToolPath));
  edit(kToolPath, D::SetBackgroundEfficiencyIncluded{true});
  EXPECT_TRUE(efficiency.custom_rules.empty());
}

// An app may be in the hard affinity list or the soft CPU sets list, but not in both. The last
// flag of these messages picks the list, with true for the soft one.
TEST_F(RuleEdits, CpuAllocationOnlyInOneListAndMasksWithinTheMachine) {
  // This rule is disabled, yet it still blocks a soft rule for the same path. It has to be removed
  // from the hard list before the soft one accepts the app.
  settings.processor_affinity_hard.rules.push_back(CpuAllocationRule{false, kToolPath, 1, 1, 1});
  edit(kToolPath, D::SetCpuAllocationOn{true, true});
  EXPECT_TRUE(settings.cpu_sets_soft.rules.empty());  // the hard list names it
  edit(kToolPath, D::SetCpuAllocationOn{false, false});
  edit(kToolPath, D::SetCpuAllocationOn{true, true});
  ASSERT_EQ(settings.cpu_sets_soft.rules.size(), 1u);
  // A new rule allows every processor in all three tiers, which is 0xF on this machine of four.
  EXPECT_EQ(settings.cpu_sets_soft.rules[0], (CpuAllocationRule{true, kToolPath, 0xF, 0xF, 0xF}));
  // Bits for processors that do not exist are dropped: 0xF0F3 and 0xF have 0x3 in common. The next
  // edit changes the background only, so the visible-window mask keeps 0xF.
  edit(kToolPath, D::SetCpuAllocationMask{0xF0F3, ui::WindowScope::Foreground, true});
  edit(kToolPath, D::SetCpuAllocationMask{0x4, ui::WindowScope::Background, true});
  EXPECT_EQ(settings.cpu_sets_soft.rules[0].focus_core_mask, 0x3u);
  EXPECT_EQ(settings.cpu_sets_soft.rules[0].background_core_mask, 0x4u);
  EXPECT_EQ(settings.cpu_sets_soft.rules[0].visible_window_core_mask, 0xFu);
  edit(kToolPath, D::SetCpuAllocationMask{0x1, ui::WindowScope::Foreground, false});
  EXPECT_TRUE(settings.processor_affinity_hard.rules.empty());  // no rule there, none made
  edit("C:\\Windows\\explorer.exe", D::SetCpuAllocationOn{true, false});
  EXPECT_TRUE(settings.processor_affinity_hard.rules.empty());  // excluded from allocation
}

TEST_F(RuleEdits, PriorityValuesAndTheirReset) {
  const auto feature = PriorityFeature::process_priority;
  edit(kToolPath, D::SetPriority{ui::WindowScope::Foreground, feature, {0, 1}});  // realtime hidden
  EXPECT_TRUE(settings.process_priority.exclusions.empty());
  // Level 6 is idle and on offer without the full lists, so the edit creates an enabled rule. Only
  // the tier named is set, and the foreground stays empty.
  edit(kToolPath, D::SetPriority{ui::WindowScope::Background, feature, {0, 6}});
  ASSERT_EQ(settings.process_priority.exclusions.size(), 1u);
  // This refers to an element of the list, so it holds only while nothing is added or removed. The
  // edits below change the rule in place, and it is not used again once further rules are
  // appended.
  ProcessExclusionRule& rule = settings.process_priority.exclusions[0];
  EXPECT_TRUE(rule.enabled);
  EXPECT_EQ(rule.process_background_priority, PriorityClass::Idle);
  EXPECT_FALSE(rule.process_foreground_priority);
  rule.enabled = false;
  // Setting a level switches a disabled rule back on. For visible windows level 0 is stored as
  // Default, as unset would mean following the background, whereas for the background, in the next
  // edit, level 0 clears the field.
  edit(kToolPath, D::SetPriority{ui::WindowScope::VisibleWindow, feature, {0, 0}});
  EXPECT_TRUE(rule.enabled);
  EXPECT_EQ(rule.process_visible_window_priority, PriorityClass::Default);
  edit(kToolPath, D::SetPriority{ui::WindowScope::Background, feature, {0, 0}});
  EXPECT_FALSE(rule.process_background_priority);
  settings.thread_priority.exclusions.push_back(named<ProcessExclusionRule>(true, kToolPath));
  // Prepares the reset with a disabled rule for the same app written with forward slashes and a
  // rule for another app. The reset must remove both rules of the tool, disabled or not, and leave
  // the other app and the thread priority list alone.
  settings.process_priority.exclusions.push_back(named<ProcessExclusionRule>(false, "C:/Apps/tool.exe"));
  settings.process_priority.exclusions.push_back(named<ProcessExclusionRule>(true, "C:\\Apps\\other.exe"));
  edit(kToolPath, D::ResetPriorityRules{feature});
  ASSERT_EQ(settings.process_priority.exclusions.size(), 1u);
  EXPECT_EQ(settings.process_priority.exclusions[0].executable_path, "C:\\Apps\\other.exe");
  EXPECT_EQ(settings.thread_priority.exclusions.size(), 1u);
}

TEST_F(RuleEdits, AppPowerPlans) {
  settings.by_foreground.rules.push_back(ByForegroundRule{false, "tool", kToolPath, "{old}"});
  settings.by_running_app.rules.push_back(ByRunningAppRule{true, "tool", kToolPath, "{run}"});
  // True selects the foreground list, false the running-app list. The existing rule is reused: it
  // gets the new plan and is enabled, with no second one added.
  edit(kToolPath, D::SetAppPowerPlan{"{new}", true});
  ASSERT_EQ(settings.by_foreground.rules.size(), 1u);
  EXPECT_EQ(settings.by_foreground.rules[0], (ByForegroundRule{true, "tool", kToolPath, "{new}"}));
  // No plan means that the app's rule is removed from the chosen list only.
  edit(kToolPath, D::SetAppPowerPlan{std::nullopt, true});
  EXPECT_TRUE(settings.by_foreground.rules.empty());
  EXPECT_EQ(settings.by_running_app.rules.size(), 1u);  // the other list stays
  edit("C:/Apps/new.exe", D::SetAppPowerPlan{"{p}", false});
  ASSERT_EQ(settings.by_running_app.rules.size(), 2u);
  // The rule's name is taken from the last part of the path, and the path is stored with
  // backslashes although it was given with slashes.
  EXPECT_EQ(settings.by_running_app.rules[1],
            (ByRunningAppRule{true, "new.exe", "C:\\Apps\\new.exe", "{p}"}));
}

// The default always holds index 0 here, so the plan at position i in the list is option i + 1. A
// stored plan that is not listed gets an extra entry at the end, so the select can still show that
// something is set.
TEST(PowerPlanOptions, DefaultThePlansAndTheStoredPlanNoneCarries) {
  set_current_locale("en");
  const std::vector<PowerPlanInfo> plans = {{"{381b4222-f694-41f0-9685-ff5bb260df2e}", "Balanced", true},
                                            {"{a1841308-3541-4fab-bc81-f71556f20b4a}", "Saver", false}};
  auto labels = [](const AppPowerPlanOptions& o) {
    std::vector<std::string> out;
    for (const auto& c : o.options) out.push_back(c.label);
    return out;
  };
  const AppPowerPlanOptions none = app_power_plan_options(plans, std::nullopt);
  EXPECT_EQ(labels(none), (std::vector<std::string>{"Default", "Balanced", "Saver"}));
  EXPECT_EQ(none.selected, 0u);
  // GUIDs match byte for byte: one that differs from a listed plan's only in letter case is not
  // that plan.
  const AppPowerPlanOptions cased =
      app_power_plan_options(plans, "{A1841308-3541-4FAB-BC81-F71556F20B4A}");
  EXPECT_EQ(labels(cased),
            (std::vector<std::string>{"Default", "Balanced", "Saver", "Selected plan unavailable"}));
  EXPECT_EQ(cased.selected, 3u);
  // The extra entry carries the stored GUID unchanged, so showing the select does not lose the
  // setting.
  EXPECT_EQ(cased.options.back().guid, "{A1841308-3541-4FAB-BC81-F71556F20B4A}");
  const AppPowerPlanOptions exact =
      app_power_plan_options(plans, "{a1841308-3541-4fab-bc81-f71556f20b4a}");
  EXPECT_EQ(labels(exact).size(), 3u);
  // Saver is the second plan, hence option 2, and no extra entry is added.
  EXPECT_EQ(exact.selected, 2u);
  const AppPowerPlanOptions gone = app_power_plan_options(plans, "{deadbeef-0000-0000-0000-000000000000}");
  EXPECT_EQ(labels(gone).back(), "Selected plan unavailable");
  EXPECT_EQ(gone.selected, 3u);
  EXPECT_EQ(gone.options.back().guid, "{deadbeef-0000-0000-0000-000000000000}");
  // With no plans at all the default is still offered in front of the stored one.
  EXPECT_EQ(labels(app_power_plan_options({}, "{x}")),
            (std::vector<std::string>{"Default", "Selected plan unavailable"}));
}

// A mask has a bit for each logical processor number. The expected six are all, performance,
// efficiency, and then the same three again with one logical processor per core.
TEST(CoreChoices, SixChoicesByKindAndCore) {
  set_current_locale("en");
  // Processors 0 and 1 share core 0, while 2 and 3 have a core each. Number 70 lies beyond a
  // 64-bit mask and has to be left out.
  const std::vector<LogicalProcessor> hybrid = {{0, 0, 1, CoreKind::Performance},
                                                {1, 0, 1, CoreKind::Performance},
                                                {2, 1, 0, CoreKind::Efficiency},
                                                {3, 2, 0, CoreKind::Efficiency},
                                                {70, 3, 0, CoreKind::Efficiency}};
  // All is 0xF. One per core drops processor 1, the second on core 0, which leaves bits 0, 2 and
  // 3, or 0xD. Likewise 0x3 shrinks to 0x1, while the efficiency cores give 0xC both times.
  const std::vector<std::uint64_t> masks = {0xF, 0x3, 0xC, 0xD, 0x1, 0xC};
  const auto choices = ui::build_core_choices(hybrid);
  ASSERT_EQ(choices.size(), 6u);
  for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(choices[i].mask, masks[i]) << i;
  EXPECT_EQ(choices[0].label, "All");
  // A uniform machine: no performance or efficiency cores.
  const std::vector<LogicalProcessor> uniform = {{0, 0, 0, CoreKind::Uniform},
                                                 {1, 1, 0, CoreKind::Uniform}};
  const auto plain = ui::build_core_choices(uniform);
  EXPECT_EQ(plain[1].mask, 0u);
  EXPECT_EQ(plain[2].mask, 0u);
  // With one logical processor on each core, taking one per core changes nothing.
  EXPECT_EQ(plain[3].mask, plain[0].mask);
}

// --- What the selection allows

TEST(ActionAvailability, WhatTheSelectionAllows) {
  ProcessListPageState state;
  state.own_process_id = kOwnPid;
  const ProcessSnapshotEntry tool = entry(10, "C:\\Apps\\tool.exe", 100);
  // Copies the good row and lets the case alter it, so a failure points to the one property that
  // was changed.
  auto changed = [&](auto change) {
    ProcessSnapshotEntry r = tool;
    change(r);
    return r;
  };
  // No case allows suspend without control. An unknown critical mark is treated like a critical
  // process. Session 0, no session, a service account and freeze protection leave control in place
  // and rule out suspending only.
  const struct {
    const char* name;
    ProcessSnapshotEntry row;
    bool control, suspend;
  } cases[] = {
      {"plain", tool, true, true},
      {"own", changed([](auto& r) { r.pid = kOwnPid; }), false, false},
      {"idle", changed([](auto& r) { r.pid = 0; }), false, false},
      {"no path", changed([](auto& r) { r.image_path.reset(); }), false, false},
      {"no set", changed([](auto& r) { r.can_set_information = false; }), false, false},
      {"critical", changed([](auto& r) { r.critical = kMarkYes; }), false, false},
      {"mark unknown", changed([](auto& r) { r.critical = kMarkUnknown; }), false, false},
      {"protected", entry(11, "C:\\Windows\\csrss.exe", 5), false, false},
      {"session 0", changed([](auto& r) { r.session_id = 0; }), true, false},
      {"no session", changed([](auto& r) { r.session_id.reset(); }), true, false},
      {"service", changed([](auto& r) { r.service_account = kMarkYes; }), true, false},
      {"freeze protected", entry(12, "C:\\Windows\\svchost.exe", 5), true, false},
  };
  for (const auto& c : cases) {
    const ProcessSelection selection{{c.row}, "", c.row.name, false};
    const ProcessActionAvailability a = process_action_availability(state, selection, {});
    EXPECT_EQ(a.can_control, c.control) << c.name;
    EXPECT_EQ(a.can_suspend, c.suspend) << c.name;
  }

  // A child in the snapshot makes a tree; one created before the parent does not.
  ProcessSnapshotEntry child = entry(20, "C:\\Apps\\child.exe", 200);
  child.parent_pid = 10;
  // This row names pid 10 as its parent but was created at 50, before the tool's 100. Its real
  // parent was therefore an earlier process with the same pid.
  ProcessSnapshotEntry older = entry(21, "C:\\Apps\\old.exe", 50);
  older.parent_pid = 10;
  const ProcessSelection single{{tool}, "C:\\Apps\\tool.exe", "tool.exe", false};
  state.rows = {tool, older};
  EXPECT_FALSE(process_action_availability(state, single, {}).has_tree);
  state.rows = {tool, older, child};
  const ProcessActionAvailability tree = process_action_availability(state, single, {});
  EXPECT_TRUE(tree.has_tree);
  // Having a tree does not change the label for a single process. It speaks of a tree only when
  // the selection holds several, as in the group below.
  EXPECT_STREQ(tree.stop_label_key, "process_list.stop_process");
  const ProcessSelection group{{tool, child}, "C:\\Apps\\tool.exe", "tool.exe", false};
  // Only pid 20 of the two is suspended, which is enough for the group to count as suspended and
  // offer resuming.
  const ProcessActionAvailability both = process_action_availability(state, group, {20});
  EXPECT_STREQ(both.stop_label_key, "process_list.stop_process_tree");
  EXPECT_TRUE(both.is_suspended);
  EXPECT_STREQ(both.suspend_label_key, "process_list.resume_process");
}

// The menu's entries as drawn, and the ones enabled.
std::vector<std::string> menu_texts(const ProcessListPageState& state,
                                    const ProcessSelection& selection,
                                    const std::vector<std::uint32_t>& suspended) {
  // The menu gets its labels and flags from the availability check, so a test through here covers
  // the two together.
  const ProcessActionAvailability a = process_action_availability(state, selection, suspended);
  static const Settings settings = default_settings();
  const ProcessContextMenuInput input{a.suspend_label_key, selection, state,    settings,
                                      {0, 0},              a.is_suspended, a.can_suspend,
                                      a.can_control,       a.single,       a.has_tree};
  toolkit::testing::FixedTextMeasurer text;
  toolkit::UserInterface ui(process_context_menu(input), {1200, 900}, toolkit::Tree(), text);
  toolkit::testing::RecordingRenderer renderer;
  ui.draw(renderer, toolkit::Cursor::unavailable());
  std::vector<std::string> texts;
  for (const std::string& call : renderer.calls) {
    // A drawn text is recorded as a line starting with "text '". The 6 skipped characters are that
    // prefix, and the cut is made at the last quote followed by a space, so an apostrophe inside a
    // label survives.
    if (call.rfind("text '", 0) == 0) texts.push_back(call.substr(6, call.rfind("' ") - 6));
  }
  return texts;
}

TEST(ContextMenu, EntriesFollowTheSelection) {
  set_current_locale("en");
  ProcessListPageState state;
  state.own_process_id = kOwnPid;
  const ProcessSnapshotEntry tool = entry(10, "C:\\Apps\\tool.exe", 100);
  state.rows = {tool};
  const ProcessSelection single{{tool}, "C:\\Apps\\tool.exe", "tool.exe", false};
  EXPECT_EQ(menu_texts(state, single, {}),
            (std::vector<std::string>{"Efficiency mode", "Priority Control", "Suspend process",
                                      "Stop process", "Open process rule details",
                                      "Open process location", "Properties"}));
  // Three processes of one program, of which the test marks only pid 12 as suspended.
  const ProcessSelection group{{tool, entry(11, "C:\\Apps\\tool.exe", 101),
                                entry(12, "C:\\Apps\\tool.exe", 102)},
                               "C:\\Apps\\tool.exe", "tool.exe", false};
  const auto grouped = menu_texts(state, group, {12});
  // The count compares whole texts, so "Stop process" does not match "Stop process tree". The tree
  // entry replaces the single one and does not stand beside it.
  EXPECT_EQ(std::count(grouped.begin(), grouped.end(), "Stop process tree"), 1);
  EXPECT_EQ(std::count(grouped.begin(), grouped.end(), "Stop process"), 0);
  EXPECT_EQ(grouped[2], "Temporarily resume process");

  // The priority submenu with Dynamic Priority Boost's levels: no default among them.
  state.context_submenu = 5;
  // Each level must be drawn exactly once. A process always has the boost either on or off, and
  // the menu acts on the live process, so a default would have nothing to set.
  const auto levels = menu_texts(state, single, {});
  EXPECT_EQ(std::count(levels.begin(), levels.end(), "Dynamic Priority Boost"), 1);
  EXPECT_EQ(std::count(levels.begin(), levels.end(), "Enabled"), 1);
  EXPECT_EQ(std::count(levels.begin(), levels.end(), "Disabled"), 1);
  EXPECT_EQ(std::count(levels.begin(), levels.end(), "Default"), 0);
}

TEST(ContextMenu, StaysInsideTheVisibleArea) {
  // The page spans 100 to 1100 across and 50 to 750 down. For a menu of 300 by 200 the last
  // fitting corner is 1100 - 300 = 800 and 750 - 200 = 550. When the menu is larger than the page
  // that limit falls before the page's own corner, and the corner wins.
  const toolkit::Rectangle page{100, 50, 1000, 700};
  EXPECT_EQ(context_menu_offset({400, 300}, {300, 200}, page), (toolkit::Point{400, 300}));
  // Near the bottom-right corner: moved left and up just enough.
  EXPECT_EQ(context_menu_offset({1050, 720}, {300, 200}, page), (toolkit::Point{800, 550}));
  // Larger than the page: its top left at the page's.
  EXPECT_EQ(context_menu_offset({500, 500}, {1200, 900}, page), (toolkit::Point{100, 50}));
}

}  // namespace
}  // namespace quellmark
