// By CPU Load and By Time through the shell: the rule editor's copy, its drafts and Save, the
// list's own switches, the rule statuses from the runtime's published decision, and the editor
// as drawn.

#include "settings/settings_compare.h"
#include "ui/pages/shared/power_plan_fixture.h"
#include "ui/pages/shared/power_rule_status.h"
#include "ui/drawn_text.h"
#include "support/toolkit/fit_check.h"
#include "support/toolkit/harness.h"
#include "toolkit/user_interface.h"
#include "ui/widgets/rule_table.h"

namespace quellmark {
namespace {

using M = PowerRulesMessage;
using F = PowerRuleDraftField;
using testing::kBalanced;
using testing::kHigh;
using testing::three_plans;

// The helpers' first argument picks the page: true is By CPU Load, false is By Time. draft() is
// the settings being edited, while an open editor works on a copy of its own, so a test has to
// look at the right one of the two.
class PowerRules : public testing::PowerPlanPages {};

// AddRule puts the rule in the editor's copy and gives it a row key at once. Cancel drops the copy
// but leaves that key, so three keys stand for two rules until the next edit trims the list.
TEST_F(PowerRules, AddThenCancelLeavesTheSettingsAndTheSpareRowKeyGoesAtTheNextEdit) {
  const Settings before = clone_settings(draft());
  rules(true, {M::AddRule{}});
  ASSERT_TRUE(page(true).editor);
  EXPECT_TRUE(page(true).editing_new_rule);
  EXPECT_EQ(page(true).editing_index, 2u);  // after the two default rules
  EXPECT_EQ(page(true).row_keys.size(), 3u);
  // A valid text, so both a draft and a changed value in the copy exist for Cancel to throw away.
  typed(true, F::Threshold, 2, "44");
  rules(true, {M::CancelRule{}});
  EXPECT_FALSE(page(true).editor);
  EXPECT_TRUE(page(true).drafts.empty());
  EXPECT_TRUE(settings_eq(draft(), before));
  // The keys of the two default rules. They must come through as the same numbers, not merely as
  // two keys, because a field's draft is looked up by its row's key.
  const std::vector<std::uint64_t> kept(page(true).row_keys.begin(), page(true).row_keys.begin() + 2);
  EXPECT_EQ(page(true).row_keys.size(), 3u);
  // With no editor open this message changes the settings themselves; with one open it changes the
  // copy.
  rules(true, {M::SetRuleEnabled{0, false}});
  EXPECT_EQ(page(true).row_keys, kept);
  EXPECT_FALSE(draft().by_cpu_load.rules[0].enabled);
}

// A new rule is appended on Save rather than put back at the index it was opened with. Here it is
// opened as index 2, "Meanwhile" takes index 2 in the settings, and the saved rule ends at index
// 3.
TEST_F(PowerRules, ANewRuleTakesItsDefaultsAndGoesAfterRulesAddedMeanwhile) {
  // The plans come before AddRule because the new rule takes the plan that is active at the moment
  // it is made.
  plans(three_plans());
  rules(true, {M::AddRule{}});
  const ByCpuLoadRule fresh = clone_by_cpu_load_rule(editing_cpu_rule());
  EXPECT_EQ(fresh.name, "New By CPU Load Rule");
  EXPECT_TRUE(fresh.enabled);
  EXPECT_EQ(fresh.comparison, CpuLoadComparison::AtOrBelow);
  EXPECT_EQ(fresh.threshold_percent, 20);
  EXPECT_FALSE(fresh.upper_threshold_percent);
  EXPECT_EQ(fresh.duration_seconds, 30u);
  EXPECT_EQ(fresh.power_plan_guid, kBalanced);
  EXPECT_FALSE(fresh.else_enabled);
  // The else plan is filled in although its branch is off.
  EXPECT_EQ(fresh.else_power_plan_guid, kBalanced);

  // While the editor is open another rule reaches the settings.
  state().settings.edit_draft([](Settings& s) {
    // This goes straight to the settings, past the editor, whose copy does not learn of it.
    ByCpuLoadRule other;
    other.name = "Meanwhile";
    s.by_cpu_load.rules.push_back(std::move(other));
  });
  // Index 2 counts in the editor's copy, where it is still the new rule, not in the settings,
  // where it is now "Meanwhile".
  typed(true, F::Threshold, 2, "35");
  rules(true, {M::SaveRule{}});
  EXPECT_FALSE(page(true).editor);
  ASSERT_EQ(draft().by_cpu_load.rules.size(), 4u);
  EXPECT_EQ(draft().by_cpu_load.rules[2].name, "Meanwhile");
  EXPECT_EQ(draft().by_cpu_load.rules[3].name, "New By CPU Load Rule");
  EXPECT_EQ(draft().by_cpu_load.rules[3].threshold_percent, 35);
  // Save brings the keys level with the rules again: two defaults, "Meanwhile" and the new one.
  EXPECT_EQ(page(true).row_keys.size(), 4u);

  rules(false, {M::AddRule{}});
  const ByTimeRule& time = editing_time_rule();
  EXPECT_EQ(time.name, "New By Time Rule");
  EXPECT_EQ(time.days, (std::vector<Weekday>{Weekday::Mon, Weekday::Tue, Weekday::Wed, Weekday::Thu,
                                             Weekday::Fri, Weekday::Sat, Weekday::Sun}));
  EXPECT_EQ(time.start_time, "22:00");
  EXPECT_EQ(time.end_time, "08:00");
  EXPECT_EQ(time.power_plan_guid, kBalanced);
}

TEST_F(PowerRules, WithoutAnActivePlanANewRuleAndItsElseBranchNameNoPlan) {
  std::vector<PowerPlanInfo> none_active = three_plans();
  // The first plan is the active one of the three. All three stay listed, so what is tested is the
  // lack of an active plan, not an empty list.
  none_active[0].active = false;
  plans(none_active);
  rules(true, {M::AddRule{}});
  EXPECT_FALSE(editing_cpu_rule().power_plan_guid);
  EXPECT_FALSE(editing_cpu_rule().else_power_plan_guid);
  // Switching the branch on tries to fill an empty else plan from the active one; with none active
  // it stays empty and the switch still takes effect.
  rules(true, {M::SetElseEnabled{2, true}});
  EXPECT_TRUE(editing_cpu_rule().else_enabled);
  EXPECT_FALSE(editing_cpu_rule().else_power_plan_guid);

  // With an active plan the branch takes it, and keeps a plan it already has.
  plans(three_plans());
  // No Cancel before this: EditRule replaces the new rule's editor that is still open, and the
  // checks below read rule 0.
  rules(true, {M::EditRule{0}});
  const M on{M::SetElseEnabled{0, true}};
  const M off{M::SetElseEnabled{0, false}};
  // Off first, so that the later switch to on is a real change however the default rule stands.
  // The empty else plan is then filled with the active plan.
  rules(true, off);
  rules(true, {M::SelectElsePowerPlan{0, std::nullopt}});  // no plan
  rules(true, on);
  EXPECT_EQ(editing_cpu_rule().else_power_plan_guid, kBalanced);
  rules(true, {M::SelectElsePowerPlan{0, kHigh}});
  // Switching off does not clear the else plan, so kHigh is still there when the branch comes back
  // on and the active plan is not put in its place.
  rules(true, off);
  rules(true, on);
  EXPECT_EQ(editing_cpu_rule().else_power_plan_guid, kHigh);
}

// Each text goes to its field's draft; only a valid one reaches the rule, and only drafts that are
// all valid let Save through.
TEST_F(PowerRules, DraftsAreKeptAsTypedAndOnlyValidOnesAreStored) {
  struct Case {
    bool by_cpu_load;
    F field;
    const char* text;
    // True when the text must both reach the rule and let Save close the editor.
    bool valid;
  };
  // A threshold runs from 0 to 100 and a duration from 0 to 86400. One leading plus is taken,
  // spaces are not. 4294967396 is 2^32 + 100, which would pass as 100 if the number were cut to 32
  // bits before the range check.
  const Case cases[] = {
      {true, F::Threshold, "101", false},  {true, F::Threshold, "+100", true},
      {true, F::Threshold, "100", true},   {true, F::Threshold, " 5", false},
      {true, F::Threshold, "5 ", false},   {true, F::Threshold, "", false},
      {true, F::Threshold, "+", false},    {true, F::Threshold, "-1", false},
      {true, F::Threshold, "1e2", false},  {true, F::UpperThreshold, "80", true},
      {true, F::UpperThreshold, "4294967396", false},
      {true, F::Duration, "86401", false}, {true, F::Duration, "86400", true},
      {true, F::Duration, "0", true},      {true, F::Duration, "007", true},
      {false, F::StartTime, "24:00", false}, {false, F::StartTime, "7.30", false},
      {false, F::StartTime, "23:00", true},  {false, F::StartTime, "7:05", true},
      {false, F::EndTime, "06:60", false},   {false, F::EndTime, "06:30x", false},
      {false, F::EndTime, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + (c.by_cpu_load ? " (load)" : " (time)"));
    // Valid cases really are saved, so a later case starts from what an earlier one stored: after
    // "100" is saved, " 5" must leave 100. That is why the old value is read from the copy each
    // time instead of being written out as a constant.
    rules(c.by_cpu_load, {M::EditRule{0}});
    const Settings before = clone_settings(*page(c.by_cpu_load).editor);
    typed(c.by_cpu_load, c.field, 0, c.text);
    // The reference is to the page's state, not to its editor, so it can still be read after Save
    // has closed the editor.
    PowerRulesPageState& p = page(c.by_cpu_load);
    // From here to the end of the loop body the name typed means this draft and hides the helper
    // called above; inside the load branch it is hidden once more by the parsed number.
    const ui::FieldDraft* typed =
        p.drafts.find(power_rule_draft_field(p.row_keys[0], c.field).key);
    ASSERT_NE(typed, nullptr);
    EXPECT_EQ(typed->text, c.text);
    // Cancel empties the drafts at the end of every round, so the answer rests on this one text.
    EXPECT_EQ(power_rule_drafts_are_valid(p), c.valid);
    if (c.by_cpu_load) {
      const ByCpuLoadRule& r = editing_cpu_rule();
      const ByCpuLoadRule& was = before.by_cpu_load.rules[0];
      // An invalid text must not get to std::stoull, which throws on "" and would read " 5" as 5.
      // The plus is stepped over, and "007" is read in base ten as 7.
      const std::uint64_t typed = c.valid ? std::stoull(c.text[0] == '+' ? c.text + 1 : c.text) : 0;
      if (c.field == F::Threshold) {
        EXPECT_EQ(r.threshold_percent, c.valid ? typed : was.threshold_percent);
      } else if (c.field == F::UpperThreshold) {
        EXPECT_EQ(r.upper_threshold_percent,
                  c.valid ? std::optional<std::uint8_t>(static_cast<std::uint8_t>(typed))
                          : was.upper_threshold_percent);
      } else {
        EXPECT_EQ(r.duration_seconds, c.valid ? typed : was.duration_seconds);
      }
    } else {
      // Times are stored as the text typed, not in a padded form: "7:05" stays "7:05".
      const std::string& stored = c.field == F::StartTime ? editing_time_rule().start_time
                                                            : editing_time_rule().end_time;
      const std::string& old = c.field == F::StartTime ? before.by_time.rules[0].start_time
                                                         : before.by_time.rules[0].end_time;
      EXPECT_EQ(stored, c.valid ? std::string(c.text) : old);
    }
    // Save keeps an editor with an invalid draft open and closes a valid one.
    rules(c.by_cpu_load, {M::SaveRule{}});
    // A valid text has closed the editor by now, so the Cancel below matters for the invalid ones,
    // whose editor is still open and would carry its draft into the next round.
    EXPECT_EQ(p.editor.has_value(), !c.valid);
    rules(c.by_cpu_load, {M::CancelRule{}});
  }
}

// Save writes back the rule at the editing index alone. The editor holds a copy of the settings,
// and copying all of it back would undo edits made elsewhere while it was open.
TEST_F(PowerRules, SaveCarriesOnlyTheEditedRuleBack) {
  rules(true, {M::EditRule{1}});
  typed(true, F::Duration, 1, "90");
  // A change to another rule of the copy stays in the copy.
  rules(true, {M::SetRuleEnabled{0, false}});
  rules(true, {M::RuleNameChanged{1, ""}});
  rules(true, {M::SaveRule{}});
  EXPECT_TRUE(draft().by_cpu_load.rules[0].enabled);
  EXPECT_EQ(draft().by_cpu_load.rules[1].duration_seconds, 90u);
  // The update stores a blank name; only the editor's Save button refuses one.
  EXPECT_EQ(draft().by_cpu_load.rules[1].name, "");

  // An edited rule that has gone from the settings meanwhile is dropped.
  rules(true, {M::EditRule{1}});
  // The editor was opened on index 1, and the settings now end at index 0. Save finds no place for
  // the rule, so it writes nothing, adds nothing and still closes the editor.
  state().settings.edit_draft([](Settings& s) { s.by_cpu_load.rules.resize(1); });
  rules(true, {M::SaveRule{}});
  EXPECT_FALSE(page(true).editor);
  EXPECT_EQ(draft().by_cpu_load.rules.size(), 1u);
}

// Drafts hang on row keys, not on indexes. When rule 0 goes, rule 1 moves to index 0, and its
// draft "50" must move with it instead of being lost or taking the place of "abc".
TEST_F(PowerRules, RemovingARuleDropsItsDraftsAndKeepsTheOtherKeys) {
  rules(true, {M::EditRule{0}});
  typed(true, F::Threshold, 0, "abc");
  typed(true, F::Threshold, 1, "50");
  // Both keys are read before the removal, since afterwards the first can no longer be found
  // through the list.
  const std::uint64_t first = page(true).row_keys[0];
  const std::uint64_t second = page(true).row_keys[1];
  rules(true, {M::RemoveRule{0}});
  PowerRulesPageState& p = page(true);
  // Gives the key under which a row's threshold draft is kept, for a row that may already be gone.
  const auto threshold = [](std::uint64_t key) {
    return power_rule_draft_field(key, PowerRuleDraftField::Threshold).key;
  };
  EXPECT_EQ(p.drafts.find(threshold(first)), nullptr);
  ASSERT_NE(p.drafts.find(threshold(second)), nullptr);
  EXPECT_EQ(p.drafts.find(threshold(second))->text, "50");
  EXPECT_EQ(p.row_keys, std::vector<std::uint64_t>{second});
  // "abc" was the one invalid draft. Left behind, it would block Save for a rule the user can no
  // longer see.
  EXPECT_TRUE(power_rule_drafts_are_valid(p));
  // Out of the list: nothing.
  rules(true, {M::RemoveRule{5}});
  typed(true, F::Threshold, 5, "x");
  // The copy began with two rules and lost one above; index 5 removes no other.
  EXPECT_EQ(p.editor->by_cpu_load.rules.size(), 1u);
  EXPECT_TRUE(power_rule_drafts_are_valid(p)) << "the text past the list is dropped";
}

TEST_F(PowerRules, DaysAreSetOnceAndClearedEverywhere) {
  rules(false, {M::EditRule{0}});
  auto day = [&](Weekday d, bool on) {
    rules(false, {M::SetDay{0, d, on}});
  };
  day(Weekday::Mon, false);
  // The default rule names all seven days, so clearing one leaves six.
  EXPECT_EQ(editing_time_rule().days.size(), 6u);
  day(Weekday::Mon, true);
  // Sent twice on purpose: setting a day that is already set must not add it again.
  day(Weekday::Mon, true);
  EXPECT_EQ(std::count(editing_time_rule().days.begin(), editing_time_rule().days.end(), Weekday::Mon), 1);
  // A day set again goes to the end of the list, not back to its place in the week, so the order
  // of days is not to be relied on.
  EXPECT_EQ(editing_time_rule().days.back(), Weekday::Mon);
  // A stored list may name a day twice; clearing it removes both.
  page(false).editor->by_time.rules[0].days = {Weekday::Mon, Weekday::Tue, Weekday::Mon};
  // Stopping at the first match would leave the second Monday in the list.
  day(Weekday::Mon, false);
  EXPECT_EQ(editing_time_rule().days, std::vector<Weekday>{Weekday::Tue});
}

// Choosing Between fills an empty upper threshold with 100. Leaving Between does not clear the
// value, so 80 is still there on the return and is not overwritten by 100.
TEST_F(PowerRules, BetweenGetsAnUpperThresholdOnlyWhenItHasNone) {
  rules(true, {M::EditRule{0}});
  const M between{M::SelectComparison{0, CpuLoadComparison::Between}};
  rules(true, between);
  EXPECT_EQ(editing_cpu_rule().upper_threshold_percent, 100);
  typed(true, F::UpperThreshold, 0, "80");
  rules(true, {M::SelectComparison{0, CpuLoadComparison::AtOrAbove}});
  rules(true, between);
  EXPECT_EQ(editing_cpu_rule().upper_threshold_percent, 80);
}

TEST_F(PowerRules, OnBatteryOnlyTheBatteryProfilesSectionsChange) {
  const Settings before = clone_settings(draft());
  // The profile is chosen before the editor opens, because a switch is refused while a rule editor
  // is open.
  ui.send(msg::SelectProfile{PowerProfile::OnBattery});
  rules(false, {M::SetEnabled{true}});
  rules(false, {M::AddRule{}});
  // Index 1 is the new rule, after the battery profile's single default By Time rule.
  typed(false, F::StartTime, 1, "23:00");
  rules(false, {M::SaveRule{}});
  // The battery profile is optional and is dereferenced below, so the test has to stop here if it
  // is absent.
  ASSERT_TRUE(draft().on_battery);
  EXPECT_TRUE(draft().on_battery->by_time.enabled);
  ASSERT_EQ(draft().on_battery->by_time.rules.size(), 2u);
  EXPECT_EQ(draft().on_battery->by_time.rules[1].start_time, "23:00");
  // The sections at the top level belong to the plugged-in profile and must be as they were before
  // the switch.
  EXPECT_EQ(draft().by_time, before.by_time);
  EXPECT_EQ(draft().by_cpu_load, before.by_cpu_load);
}

// --- Statuses

struct StatusCase {
  // One call of power_rule_status_label: first and second are the plans a rule may name, its own
  // and that of its else branch, and expected is a translation key, not the translated text.
  const char* name;
  bool live, well_formed, current;
  std::optional<std::string> first, second;
  PowerPlanStatus status;
  std::string_view expected;
};

// Builds a published decision for rule 0 with a plain plan as its target. Source is the number of
// the deciding feature, compared with the one handed to power_rule_status_label.
PowerPlanStatus deciding(std::uint8_t source, std::optional<std::string> target,
                         std::optional<std::string> active, bool failed = false) {
  PowerPlanStatus status;
  status.rule_index = 0;
  status.source = source;
  status.target_kind = PowerPlanTargetKind::DecisionPlan;
  status.target_plan_guid = std::move(target);
  status.active_plan_guid = std::move(active);
  status.switch_failed = failed;
  return status;
}

// The checks run in a fixed order and the first that holds gives the label, so several cases carry
// a status that would read as applied if an earlier check did not stop it.
TEST(PowerRuleStatus, FirstMatchWins) {
  // The same plan as kBalanced in capitals. The braced text below is two characters longer and
  // therefore counts as a different plan.
  const std::string upper = "381B4222-F694-41F0-9685-FF5BB260DF2E";
  const std::string braced = "{" + kBalanced + "}";
  // Differs from the plain applied case in the target's kind alone, and that turns applied into
  // waiting.
  PowerPlanStatus adaptive = deciding(5, kBalanced, kBalanced);
  adaptive.target_kind = PowerPlanTargetKind::ManagedAdaptivePlan;
  // Applied needs target and active to be the same plan: target kBalanced with active kHigh is
  // waiting, even for a rule that names both. The blank plan has a blank target too, so matching
  // texts are not enough. The last case is also not the current rule, yet reads unknown, so the
  // missing active plan is looked at before that.
  const StatusCase cases[] = {
      {"not live, whatever the runtime says", false, true, true, kBalanced, {},
       deciding(5, kBalanced, kBalanced), "common.inactive"},
      {"no days or a bad time", true, false, true, kBalanced, {}, deciding(5, kBalanced, kBalanced),
       "common.unknown"},
      {"no plan", true, true, true, {}, {}, deciding(5, kBalanced, kBalanced), "common.unknown"},
      {"a blank plan", true, true, true, std::string("  "), {}, deciding(5, "  ", kBalanced),
       "common.unknown"},
      {"applied", true, true, true, kBalanced, {}, deciding(5, kBalanced, kBalanced), "common.applied"},
      {"applied through the second plan", true, true, true, kHigh, kBalanced,
       deciding(5, kBalanced, kBalanced), "common.applied"},
      {"target and active are different plans of the rule", true, true, true, kHigh, kBalanced,
       deciding(5, kBalanced, kHigh), "common.waiting"},
      // ASCII case aside, the texts must be the same: braces make another length.
      {"stored in capitals, reported in small letters", true, true, true, upper, {},
       deciding(5, kBalanced, kBalanced), "common.applied"},
      {"stored braced, reported without", true, true, true, braced, {},
       deciding(5, kBalanced, kBalanced), "common.waiting"},
      {"the switch failed", true, true, true, kBalanced, {}, deciding(5, kBalanced, kHigh, true),
       "common.error"},
      {"another feature decides", true, true, true, kBalanced, {}, deciding(4, kBalanced, kBalanced),
       "common.waiting"},
      {"the managed plan is the target", true, true, true, kBalanced, {}, adaptive,
       "common.waiting"},
      {"not the current rule", true, true, false, kBalanced, {}, deciding(5, kBalanced, kBalanced),
       "common.waiting"},
      {"no active plan observed yet", true, true, false, kBalanced, {}, PowerPlanStatus{},
       "common.unknown"},
  };
  for (const StatusCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case asks on behalf of feature 5, so a status from source 4 is another feature's
    // decision.
    EXPECT_EQ(power_rule_status_label(c.live, c.well_formed, c.current, 5, c.first, c.second,
                                      c.status),
              c.expected);
  }
}

// The page's rows read the section, the master switch and the published status.
TEST_F(PowerRules, TheRowsShowAppliedWaitingAndInactive) {
  state().settings.edit_draft([](Settings& s) {
    // A row is live only with the master switch, the section and the rule itself all on; each is
    // set here so that the defaults play no part.
    s.general.enabled = true;
    s.by_cpu_load.enabled = true;
    // Both default rules name the same, active plan. The decision's rule index 0 is then all that
    // tells the first row, applied, from the second, waiting.
    for (ByCpuLoadRule& r : s.by_cpu_load.rules) {
      r.enabled = true;
      r.power_plan_guid = kBalanced;
    }
    // Cloned after the loop, so it has the active plan as well and is inactive for no other reason
    // than its own switch.
    ByCpuLoadRule off = clone_by_cpu_load_rule(s.by_cpu_load.rules[0]);
    off.name = "Switched off";
    off.enabled = false;
    s.by_cpu_load.rules.push_back(std::move(off));
    // The else plan counts only while the branch is on.
    ByCpuLoadRule only_else;
    // It has no plan of its own and its else branch is left off, so the row has no plan to go by
    // and reads unknown.
    only_else.name = "Else only";
    only_else.enabled = true;
    only_else.else_power_plan_guid = kHigh;
    s.by_cpu_load.rules.push_back(std::move(only_else));
  });
  ui.send(msg::NavigateTo{Page::ByCpuLoad});
  // The state is written directly here, without a message, so refresh() has to follow before the
  // rows are read.
  state().snapshot.power_plan_status =
      std::make_shared<const PowerPlanStatus>(deciding(5, kBalanced, kBalanced));
  refresh();
  auto badge = [&](std::size_t row) {
    // The badge is the first text in a row and the name the second. A row with fewer texts gives
    // "?", which fails the comparison instead of reading past the end.
    const std::vector<std::string> in_row = texts_in(power_rule_row_id(row));
    return in_row.size() >= 2 ? in_row[0] : std::string("?");
  };
  EXPECT_EQ(badge(0), translate_or_key("common.applied"));
  EXPECT_EQ(badge(1), translate_or_key("common.waiting"));
  EXPECT_EQ(badge(2), translate_or_key("common.inactive"));
  EXPECT_EQ(badge(3), translate_or_key("common.unknown"));
  EXPECT_EQ(texts_in(power_rule_row_id(3)).at(1), "Else only");

  // The master switch off: every row inactive.
  state().settings.edit_draft([](Settings& s) { s.general.enabled = false; });
  refresh();
  // The published decision still says that rule 0 is applied; the master switch outranks it.
  for (std::size_t row = 0; row < 4; ++row) EXPECT_EQ(badge(row), translate_or_key("common.inactive"));
}

TEST_F(PowerRules, AnEmptyListShowsItsTextWithoutAHeader) {
  state().settings.edit_draft([](Settings& s) { s.by_time.rules.clear(); });
  ui.send(msg::NavigateTo{Page::ByTime});
  const std::vector<std::string> drawn = texts();
  EXPECT_NE(std::find(drawn.begin(), drawn.end(), translate_or_key("common.no_custom_rules")),
            drawn.end());
  EXPECT_EQ(std::find(drawn.begin(), drawn.end(), translate_or_key("common.rule_name")), drawn.end());
}

// A rule's name reads whole, over lines at its spaces, or as a dozen letters and an ellipsis at
// least, at any page width: where the page cannot give the name column that room beside the
// others, the table scrolls sideways. The status column keeps its width throughout.
TEST(PowerRulesTable, NamesReadWholeOrAsADozenLettersAtEveryWidth) {
  // This test has no fixture, so it sets the language itself; the column titles are looked up by
  // their translated text below.
  set_current_locale("en");
  toolkit::testing::FixedTextMeasurer text;
  Settings settings = default_settings();
  ByCpuLoadRule word = clone_by_cpu_load_rule(settings.by_cpu_load.rules[0]);
  // No spaces, so this name cannot be broken over lines and has to be cut where its column is
  // narrow.
  word.name = "Supercalifragilisticexpialidocious";
  settings.by_cpu_load.rules.push_back(std::move(word));
  ByCpuLoadRule short_name = clone_by_cpu_load_rule(settings.by_cpu_load.rules[0]);
  // Even a four-letter name must get the least width, since what is measured below is the room the
  // column gives, not the text.
  short_name.name = "Idle";
  settings.by_cpu_load.rules.push_back(std::move(short_name));
  const PowerRulesPageState page;
  const PowerPlanStatus status;
  // Counts characters in UTF-8 by skipping continuation bytes. The ellipsis is three bytes long
  // and counts as one.
  auto letters = [](std::string_view s) {
    return static_cast<std::size_t>(std::count_if(
        s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
  };
  // Twelve letters and "…" in the fixed measurer.
  const float least_name = 7.0f * 15;
  for (float width : {900.0f, 520.0f, 420.0f, 330.0f}) {
    SCOPED_TRACE(width);
    // A new interface with an empty tree for every width, so no scroll position or layout comes
    // over from the width before.
    toolkit::UserInterface ui(power_rules_page_view(page, true, settings, status), {width, 900},
                              toolkit::Tree(), text);
    toolkit::testing::CapturingRenderer drawn;
    ui.draw(drawn, toolkit::Cursor::unavailable());
    for (const ByCpuLoadRule& rule : settings.by_cpu_load.rules) {
      SCOPED_TRACE(rule.name);
      // A shortened run keeps the full name in whole, so a name is found whether it was cut or
      // not.
      const toolkit::TextRun* run = nullptr;
      for (const toolkit::TextRun& r : drawn.texts)
        if (r.text == rule.name || r.whole == rule.name) run = &r;
      ASSERT_NE(run, nullptr);
      // The least width is 7 × 15 = 105, so anything from 104.5 up passes.
      EXPECT_GE(run->bounds.width, least_name - 0.5f);
      // An empty whole means that the text was drawn uncut; it is measured again with its own
      // wrapping to show that it does fit its box.
      if (run->whole.empty()) {
        EXPECT_LE(text.measure(run->text, run->style, run->bounds.width, run->wrap).width,
                  run->bounds.width + 0.5f);
      } else {
        EXPECT_GE(letters(run->text), 12u + 1);  // and the ellipsis
      }
    }
    const toolkit::TextRun* status_title = drawn.text(translate_or_key("common.status"));
    const toolkit::TextRun* rule_title = drawn.text(translate_or_key("common.rule_name"));
    ASSERT_NE(status_title, nullptr);
    ASSERT_NE(rule_title, nullptr);
    // The distance between the two titles is the same at every width, which shows that the status
    // column is not squeezed to make room for names.
    EXPECT_FLOAT_EQ(rule_title->bounds.x - status_title->bounds.x, ui::kStatusColumn + 12);
    // Too narrow for every column, the table scrolls: the actions lie past the page's edge,
    // where the table's own scroller brings them, and no text is cut by anything else.
    if (width <= 330) {
      // Of the widths above, only 330 comes here. The title may be missing from the drawing
      // altogether or run past the right edge; both mean that the table scrolls.
      const toolkit::TextRun* actions = drawn.text(translate_or_key("common.actions"));
      EXPECT_TRUE(actions == nullptr || actions->bounds.right() > width);
    }
    for (const std::string& problem :
         testing::check_fit(power_rules_page_view(page, true, settings, status), {width, 900}, text)
             .problems)
      ADD_FAILURE() << problem;
  }
}

// --- The editor as drawn

TEST_F(PowerRules, TheEditorOpensFromCreateAndFromARowsEditButton) {
  ui.send(msg::NavigateTo{Page::ByCpuLoad});
  ASSERT_TRUE(click_on("side_panel.action"));
  ASSERT_TRUE(page(true).editor);
  // At most 800 by 760, inside the window's 16-pixel margin, centred.
  const auto card = region(kEditorModalId);
  ASSERT_TRUE(card);
  EXPECT_EQ(card->width, 800);
  // The window is 1120 by 760. Its height leaves 760 - 32 = 728, less than the 760 allowed, while
  // 1120 - 32 = 1088 leaves room for the full width of 800.
  EXPECT_EQ(card->height, 760 - 2 * 16);
  EXPECT_NEAR(card->center().x, 1120 / 2, 0.5);
  EXPECT_NEAR(card->center().y, 760 / 2, 0.5);
  EXPECT_TRUE(shows(translate_or_key("common.create")));
  EXPECT_TRUE(shows("New By CPU Load Rule"));
  ASSERT_TRUE(click_on(power_rule_editor_id("cancel")));
  EXPECT_FALSE(page(true).editor);
  EXPECT_FALSE(region(kEditorModalId));

  // The pencil of the second row.
  const auto row = region(power_rule_row_id(1));
  ASSERT_TRUE(row);
  // The point is worked out from the row's right edge, 12 + 80 - 16 = 76 to the left of it, so
  // this breaks if the actions column changes its width or the order of its buttons.
  testing::click(ui, {row->right() - 12 - 80 + 16, row->y + row->height / 2 - 1, 2, 2});
  ASSERT_TRUE(page(true).editor);
  EXPECT_FALSE(page(true).editing_new_rule);
  EXPECT_EQ(page(true).editing_index, 1u);
  EXPECT_TRUE(shows(translate_or_key("common.edit")));
}

// A row's Edit tip stands on a panel of its own, and goes with the editor it opened: the pointer
// that pressed Cancel is far from the row, though the dialog kept its moves from the page.
TEST_F(PowerRules, ARowsEditTipHasItsPanelAndGoesWhenTheEditorCloses) {
  ui.send(msg::NavigateTo{Page::ByCpuLoad});
  const auto edit = region(power_rule_edit_id(1));
  ASSERT_TRUE(edit);
  const toolkit::Point pencil = edit->center();
  const std::string tip = translate_or_key("common.edit");
  // Where the frame drew the tip's text, if it did.
  auto tip_text = [&]() -> std::optional<toolkit::Rectangle> {
    // Every call draws a new frame, so the result is always for the pointer and editor as they are
    // now.
    const auto boxes = testing::drawn_text_boxes(ui.draw(), tip);
    if (boxes.empty()) return std::nullopt;
    return boxes.front();
  };

  ui.harness().send({toolkit::CursorMoved{pencil}});
  const auto text = tip_text();
  ASSERT_TRUE(text) << "the pointer over the pencil shows its tip";
  // The tip stands above the pointer and does not cover the button.
  EXPECT_LT(text->bottom(), pencil.y);
  bool panel = false;
  // These are the quads of the frame that tip_text() has just drawn, so that call has to come
  // first.
  for (const toolkit::Quad& quad : ui.harness().renderer.quads) {
    const toolkit::Rectangle& b = quad.bounds;
    // The quad must enclose the text with at most 12 to spare each way; without that limit the row
    // or the page background would count as the tip's panel.
    const bool around = b.x <= text->x && b.y <= text->y && b.right() >= text->right() &&
                        b.bottom() >= text->bottom() && b.width <= text->width + 12 &&
                        b.height <= text->height + 12;
    panel = panel || (around && quad.background.a > 0 && quad.border.width == 1 &&
                      quad.border.color.a > 0);
  }
  EXPECT_TRUE(panel) << "the tip is drawn on its framed panel";

  testing::click(ui, {pencil.x - 1, pencil.y - 1, 2, 2});
  ASSERT_TRUE(page(true).editor);
  const auto cancel = region(power_rule_editor_id("cancel"));
  ASSERT_TRUE(cancel);
  // Makes sure that Cancel is well away from the pencil. Were the two close, a tip still on show
  // after the click could be right.
  EXPECT_GT(std::abs(cancel->center().x - pencil.x) + std::abs(cancel->center().y - pencil.y),
            100);
  testing::click(ui, *cancel);
  ASSERT_FALSE(page(true).editor);
  EXPECT_FALSE(tip_text()) << "the tip went with the editor";
  // Back over the pencil, it shows again.
  ui.harness().send({toolkit::CursorMoved{pencil}});
  EXPECT_TRUE(tip_text());
}

// Here the button itself is pressed. The SaveRule message would store a blank name, so the rule
// against one lives in the button's enabled state.
TEST_F(PowerRules, SaveIsOfferedOnlyForValidDraftsAndANamedRule) {
  ui.send(msg::NavigateTo{Page::ByCpuLoad});
  rules(true, {M::EditRule{0}});
  typed(true, F::Threshold, 0, "150");
  EXPECT_TRUE(shows("150"));
  const std::uint8_t stored = editing_cpu_rule().threshold_percent;
  // The click finds the button although it is disabled, so the check that counts is the editor
  // still being open after it.
  ASSERT_TRUE(click_on(power_rule_editor_id("save")));
  EXPECT_TRUE(page(true).editor) << "Save is disabled";
  EXPECT_EQ(editing_cpu_rule().threshold_percent, stored);

  // The draft is valid from here on, which leaves the blank name as the sole reason for Save to be
  // refused.
  typed(true, F::Threshold, 0, "55");
  rules(true, {M::RuleNameChanged{0, " \t "}});
  ASSERT_TRUE(click_on(power_rule_editor_id("save")));
  EXPECT_TRUE(page(true).editor) << "a blank name disables Save";
  rules(true, {M::RuleNameChanged{0, "Quiet"}});
  ASSERT_TRUE(click_on(power_rule_editor_id("save")));
  EXPECT_FALSE(page(true).editor);
  EXPECT_EQ(draft().by_cpu_load.rules[0].threshold_percent, 55);
  EXPECT_EQ(draft().by_cpu_load.rules[0].name, "Quiet");
}

// The editor's selects mark a listed plan only for its very text: one written otherwise shows as
// it is stored, so the user sees that the rule names it another way.
TEST_F(PowerRules, TheEditorsSelectsMarkAStoredPlanByItsExactText) {
  plans(three_plans());
  ui.send(msg::NavigateTo{Page::ByCpuLoad});
  // Set before EditRule, because the editor shows the copy it takes on opening. The first text is
  // the Balanced plan in capitals and braces; the else plan is none of the three listed.
  state().settings.edit_draft([](Settings& s) {
    s.by_cpu_load.rules[0].power_plan_guid = "{381B4222-F694-41F0-9685-FF5BB260DF2E}";
    s.by_cpu_load.rules[0].comparison = CpuLoadComparison::Else;
    s.by_cpu_load.rules[0].else_enabled = true;
    s.by_cpu_load.rules[0].else_power_plan_guid = "0b1ce5a7-0000-4000-8000-00000000dead";
  });
  rules(true, {M::EditRule{0}});
  const std::vector<std::string> drawn = texts();
  auto has = [&](const std::string& text) {
    return std::find(drawn.begin(), drawn.end(), text) != drawn.end();
  };
  // This is the label the listed plan would have if the stored text were matched loosely.
  EXPECT_FALSE(has("Balanced (active)"));
  EXPECT_TRUE(has("{381B4222-F694-41F0-9685-FF5BB260DF2E}"));
  // A plan not in the list shows as stored; the else comparison leaves its field empty.
  EXPECT_TRUE(has("0b1ce5a7-0000-4000-8000-00000000dead"));
  for (const char* key : {"by_cpu_load.comparison_at_or_below", "by_cpu_load.comparison_at_or_above",
                          "by_cpu_load.comparison_between"})
    EXPECT_FALSE(has(translate_or_key(key))) << key;
  // Upper threshold only for between.
  EXPECT_FALSE(region(power_rule_editor_id("upper_threshold")));
  rules(true, {M::SelectComparison{0, CpuLoadComparison::Between}});
  EXPECT_TRUE(shows(translate_or_key("by_cpu_load.comparison_between")));
  EXPECT_TRUE(region(power_rule_editor_id("upper_threshold")));
}

TEST_F(PowerRules, ADurationBeyondADayShowsAsADay) {
  // Written straight to the settings, since typing 100000 would be refused. The field shows the
  // value cut to 24 × 60 × 60 = 86400.
  state().settings.edit_draft([](Settings& s) { s.by_cpu_load.rules[0].duration_seconds = 100000; });
  ui.send(msg::NavigateTo{Page::ByCpuLoad});
  rules(true, {M::EditRule{0}});
  EXPECT_TRUE(shows("86400"));
  EXPECT_FALSE(shows("100000"));
}

// --- What the shell refuses while an editor is open

TEST(PowerPlanEditors, SaveImportAndProfileSwitchWaitForAnOpenEditor) {
  struct Case {
    const char* name;
    AppMessage open;
    // True for an editor that can hold unsaved work. A built-in preset is only on show, so nothing
    // has to wait for it.
    bool refuses;
  };
  auto preset = [](PresetEditorKind kind) {
    return AppMessage(
        msg::AdvancedPowerPlanTuning{{AdvancedPowerPlanTuningMessage::OpenPresetEditor{kind}}});
  };
  const Case cases[] = {
      {"By CPU Load's rule editor", msg::PowerRules{true, {M::AddRule{}}}, true},
      {"By Time's rule editor", msg::PowerRules{false, {M::EditRule{0}}}, true},
      {"a new preset", preset(PresetEditorKind::New), true},
      {"a custom preset", preset(PresetEditorKind::EditCustom), true},
      {"a built-in preset on show", preset(PresetEditorKind::ViewBuiltIn), false},
  };
  const std::string refusal = translate_or_key("unsaved.message");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new shell for every case, so an editor, a status text or a saved file from one case cannot
    // decide the next.
    testing::UiFixture ui;
    auto options = testing::quiet_ui_options();
    // Put in place before the start, for the case that edits a custom preset.
    options.settings.advanced_power_plan_tuning_presets.push_back({"Quiet", {0, 5, 50, 0, BoostMode::Disabled}});
    ui.start(options);
    AppState& state = ui.state();
    ui.send(c.open);
    // An unsaved change gives the final Save something to write; without it an empty list of saved
    // files would prove nothing.
    state.settings.edit_draft([](Settings& s) { s.general.hide_to_tray = true; });
    ui.send(msg::SelectProfile{PowerProfile::OnBattery});
    EXPECT_EQ(state.status == refusal, c.refuses);
    EXPECT_EQ(state.profile == PowerProfile::PluggedIn, c.refuses);
    // Where the switch went through, this goes back to the first profile so that the steps below
    // start alike for every case.
    ui.send(msg::SelectProfile{PowerProfile::PluggedIn});
    // The refusal is cleared before each further step; left standing, it would pass for the answer
    // to the next message.
    state.status.clear();
    ui.send(msg::OpenSettingsFileDialog{false});
    EXPECT_EQ(state.status == refusal, c.refuses);
    state.status.clear();
    ui.send(msg::Save{});
    EXPECT_EQ(state.status == refusal, c.refuses);
    // The status text alone could mislead, so this checks that a refused Save wrote nothing and an
    // allowed one did write.
    EXPECT_EQ(ui.persistence->saved.empty(), c.refuses);
  }
}

}  // namespace
}  // namespace quellmark
