#include "control/power_plan_control.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "control/control_fixture.h"
#include "control/scripted_journal.h"
#include "support/fake_power_api.h"

namespace quellmark {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using namespace std::chrono_literals;

const std::string kBalanced = "381b4222-f694-41f0-9685-ff5bb260df2e";
const std::string kHigh = "8c5e7fda-e8bf-4a96-9a85-a6e23a8c635c";
const std::string kSaver = "a1841308-3541-4fab-bc81-f71556f20b4a";
const std::string kAdaptive = "0b3f5c2e-1d4a-4c8b-9e7f-2a6d8c1e4b90";

class PowerPlanControl : public ::testing::Test,
                         public testing::JournalScript,
                         public testing::ControlFixture {
 protected:
  PowerPlanControl() : ControlFixture(script.answerer()) {
    for (const std::string& plan : {kBalanced, kHigh, kSaver, kAdaptive})
      power.schemes.push_back({guid(plan), plan, "", {}});
    power.active = guid(kBalanced);
  }

  static platform::PowerGuid guid(const std::string& text) { return *parse_power_plan_guid(text); }
  std::string active() { return format_power_plan_guid(*power.active); }
  void user_picks(const std::string& plan) { power.active = guid(plan); }

  // What the runner's decision keeps after a switch it made.
  void switched(const std::string& from, const std::string& to) {
    state.original_plan = from;
    state.switched_to_plan = to;
    state.applied_plan = to;
    state.last_observed_plan = to;
  }

  std::vector<RecoveryEntry::PowerPlan> begun() {
    std::vector<RecoveryEntry::PowerPlan> entries;
    for (const RecoveryCommand& command : commands()) {
      if (const auto* begin = std::get_if<RecoveryCommand::Begin>(&command.value))
        entries.push_back(std::get<RecoveryEntry::PowerPlan>(begin->entry.value));
    }
    return entries;
  }

  testing::FakePowerApi power;
  PowerPlanContext plans{power, client};
  PowerPlanControlState state;
  const Instant t0 = Instant{} + 1000s;
};

TEST_F(PowerPlanControl, TheActivePlanInAnyFormWritesNothingAndCountsUnderOneKey) {
  for (const std::string& form :
       std::vector<std::string>{kBalanced, "{381B4222-F694-41F0-9685-FF5BB260DF2E}",
                                "  381b4222-f694-41f0-9685-ff5bb260df2e\t",
                                "{{381b4222-F694-41f0-9685-ff5bb260df2e}}"}) {
    auto previous = switch_active_power_plan(plans, form);
    ASSERT_TRUE(previous) << form;
    EXPECT_EQ(*previous, kBalanced) << form;
    mark_power_plan_switch_failed(state, form);
  }
  EXPECT_TRUE(power.calls.empty());
  EXPECT_THAT(journal(), IsEmpty());
  ASSERT_EQ(state.switch_failures.size(), 1u);
  EXPECT_EQ(state.switch_failures.at(kBalanced).failures, 4u);
  clear_power_plan_switch_failure(state, " {381B4222-F694-41F0-9685-FF5BB260DF2E}");
  EXPECT_TRUE(state.switch_failures.empty());

  // A text that is no GUID is refused before anything is read, and keeps its plain key.
  const int reads = power.get_active_calls;
  EXPECT_EQ(failure_text(switch_active_power_plan(plans, "High performance")),
            "Invalid power plan GUID.");
  EXPECT_EQ(power.get_active_calls, reads);
  for (int i = 0; i < 300; ++i)
    mark_power_plan_switch_failed(state, "  Not A Plan ");
  EXPECT_EQ(state.switch_failures.at("not a plan").failures, 255u);
}

// A rule's switch that the journal refuses (at its begin, or at its commit, the plan then put
// back) is told, but counts nothing against the plan: only a switch Windows fails does.
TEST_F(PowerPlanControl, ASwitchTheJournalRefusesCountsNothingAgainstThePlan) {
  for (const char* step : {"begin", "commit"}) {
    SCOPED_TRACE(step);
    script.refuse(step);
    auto switched = switch_power_plan_for_rule(plans, state, kHigh);
    ASSERT_FALSE(switched);
    EXPECT_NE(failure_text(switched).find("refused by the test"), std::string::npos);
    EXPECT_EQ(active(), kBalanced);
    EXPECT_TRUE(state.switch_failures.empty());
  }
  power.set_active_codes = {31};
  EXPECT_FALSE(switch_power_plan_for_rule(plans, state, kHigh));
  ASSERT_EQ(state.switch_failures.size(), 1u);
  EXPECT_EQ(state.switch_failures.at(kHigh).failures, 1u);
}

TEST_F(PowerPlanControl, SwitchIsJournaledVerifiedAndCommitted) {
  auto previous = switch_active_power_plan(plans, "{8C5E7FDA-E8BF-4A96-9A85-A6E23A8C635C}");
  ASSERT_TRUE(previous) << previous.error().message;
  EXPECT_EQ(*previous, kBalanced);
  EXPECT_EQ(active(), kHigh);
  EXPECT_THAT(journal(), ElementsAre("begin", "commit"));
  // The journal holds the canonical texts the watchdog compares.
  EXPECT_EQ(begun().at(0), (RecoveryEntry::PowerPlan{kBalanced, kHigh}));
}

TEST_F(PowerPlanControl, FailedSwitches) {
  struct Row {
    const char* name;
    PlanSwitch direction;
    std::deque<std::uint32_t> set_codes;
    std::deque<std::uint32_t> get_codes;
    const char* refuse;
    bool activates_saver;
    std::string error;
    std::vector<std::string> words;
    std::string active_after;
  };
  const std::string set31 = "PowerSetActiveScheme failed with error code 31.";
  const Row rows[] = {
      {"read-back of another plan",
       PlanSwitch::Apply,
       {},
       {},
       nullptr,
       true,
       "Power plan verification expected " + kHigh + ", but Windows reported " + kSaver + ".",
       {"begin", "cancel"},
       kBalanced},
      {"application fails",
       PlanSwitch::Apply,
       {31},
       {},
       nullptr,
       false,
       "Power plan application failed: " + set31,
       {"begin", "cancel"},
       kBalanced},
      {"application and switch-back fail",
       PlanSwitch::Apply,
       {31, 31},
       {},
       nullptr,
       false,
       "Power plan application failed: " + set31 +
           " Restoring the previous plan also failed: " + set31,
       {"begin", "commit"},
       kBalanced},
      {"both fail and the commit too",
       PlanSwitch::Apply,
       {31, 31},
       {},
       "commit",
       false,
       "Power plan application failed: " + set31 + " Restoring the previous plan also failed: " +
           set31 + " Recovery commit also failed: refused by the test",
       {"begin", "commit"},
       kBalanced},
      {"over an earlier switch, still on its plan",
       PlanSwitch::ApplyOverSwitch,
       {31, 31},
       {},
       nullptr,
       false,
       "Power plan application failed: " + set31 +
           " Restoring the previous plan also failed: " + set31,
       {"begin", "cancel"},
       kBalanced},
      {"over an earlier switch, nothing readable after the failed way back",
       PlanSwitch::ApplyOverSwitch,
       {31, 31},
       {0, 31},
       nullptr,
       false,
       "Power plan application failed: " + set31 +
           " Restoring the previous plan also failed: " + set31,
       {"begin", "cancel"},
       kBalanced},
      // The activation went through: the new plan may be active, so the switch stays journaled.
      {"over an earlier switch, activated but never read back",
       PlanSwitch::ApplyOverSwitch,
       {0, 31},
       {0, 31, 31},
       nullptr,
       false,
       "Power plan verification failed: PowerGetActiveScheme failed with error code 31. "
       "Restoring the previous plan also failed: " +
           set31,
       {"begin", "commit"},
       kHigh},
      {"switching back over a failed restore",
       PlanSwitch::Restore,
       {31, 31},
       {},
       nullptr,
       false,
       "Power plan application failed: " + set31 +
           " Restoring the previous plan also failed: " + set31,
       {"begin", "cancel"},
       kBalanced},
      {"read-back fails",
       PlanSwitch::Apply,
       {},
       {0, 5},
       nullptr,
       false,
       "Power plan verification failed: PowerGetActiveScheme failed with error code 5.",
       {"begin", "cancel"},
       kBalanced},
      {"begin refused",
       PlanSwitch::Apply,
       {},
       {},
       "begin",
       false,
       "refused by the test",
       {"begin"},
       kBalanced},
      {"commit refused",
       PlanSwitch::Apply,
       {},
       {},
       "commit",
       false,
       "Power-plan recovery commit failed: refused by the test",
       {"begin", "commit", "cancel"},
       kBalanced},
      {"commit refused on the way back keeps the plan",
       PlanSwitch::Restore,
       {},
       {},
       "commit",
       false,
       "Power-plan recovery commit failed: refused by the test",
       {"begin", "commit", "cancel"},
       kHigh},
      {"commit refused and the way back fails",
       PlanSwitch::Apply,
       {0, 31},
       {},
       "commit",
       false,
       "Power-plan recovery commit failed: refused by the test Restoring the previous plan also "
       "failed: " +
           set31,
       {"begin", "commit"},
       kHigh},
      {"the active plan cannot be read",
       PlanSwitch::Apply,
       {},
       {5},
       nullptr,
       false,
       "PowerGetActiveScheme failed with error code 5.",
       {},
       kBalanced},
  };
  for (const Row& row : rows) {
    const std::size_t seen = journal().size();
    user_picks(kBalanced);
    power.set_active_codes = row.set_codes;
    power.get_active_codes = row.get_codes;
    if (row.activates_saver) power.activates_instead = guid(kSaver);
    if (row.refuse) script.refuse(row.refuse);
    auto switched = switch_active_power_plan(plans, kHigh, row.direction);
    ASSERT_FALSE(switched) << row.name;
    EXPECT_EQ(switched.error().message, row.error) << row.name;
    const auto words = journal();
    EXPECT_EQ(std::vector<std::string>(words.begin() + static_cast<long>(seen), words.end()),
              row.words)
        << row.name;
    EXPECT_EQ(active(), row.active_after) << row.name;
  }
}

TEST_F(PowerPlanControl, ChecksWithinTenSecondsReadOnce) {
  auto honour = [&](Instant now) {
    if (active_power_plan_check_due(state, now)) {
      ASSERT_TRUE(check_active_power_plan(plans, state, now));
    }
  };
  honour(t0);
  honour(t0 + 9s);
  EXPECT_EQ(power.get_active_calls, 1);
  EXPECT_EQ(state.last_observed_plan, kBalanced);
  honour(t0 + 10s);
  EXPECT_EQ(power.get_active_calls, 2);

  // A failed read is not retried sooner either.
  power.get_active_codes = {5};
  EXPECT_FALSE(check_active_power_plan(plans, state, t0 + 20s));
  EXPECT_FALSE(active_power_plan_check_due(state, t0 + 29s));
}

TEST_F(PowerPlanControl, PlanTheUserPickedIsNeverSwitchedBackOver) {
  ASSERT_TRUE(switch_active_power_plan(plans, kHigh));
  switched(kBalanced, kHigh);
  user_picks(kSaver);
  ASSERT_TRUE(check_active_power_plan(plans, state, t0));
  EXPECT_EQ(state.last_observed_plan, kSaver);
  EXPECT_FALSE(state.applied_plan);
  EXPECT_FALSE(state.original_plan);
  EXPECT_FALSE(state.switched_to_plan);

  power.calls.clear();
  EXPECT_EQ(restore_power_plans_at_stop(plans, state, t0 + 1s), std::nullopt);
  EXPECT_TRUE(power.calls.empty());
  EXPECT_EQ(active(), kSaver);
}

TEST_F(PowerPlanControl, StopSwitchesBackOnlyWhileTheSwitchedToPlanIsActive) {
  ASSERT_TRUE(switch_active_power_plan(plans, kHigh));
  switched(kBalanced, kHigh);
  EXPECT_EQ(restore_power_plans_at_stop(plans, state, t0), std::nullopt);
  EXPECT_EQ(active(), kBalanced);
  EXPECT_EQ(state.last_observed_plan, kBalanced);
  EXPECT_FALSE(state.original_plan);
  EXPECT_FALSE(state.switched_to_plan);
  EXPECT_FALSE(state.applied_plan);
  // The way back merges the journal entry away.
  EXPECT_EQ(begun().back(), (RecoveryEntry::PowerPlan{kHigh, kBalanced}));
  EXPECT_THAT(journal(), ElementsAre("begin", "commit", "begin", "commit"));

  // Another plan active without the check noticing (nothing applied): forgotten, not switched.
  state = {};
  state.original_plan = kBalanced;
  state.switched_to_plan = kHigh;
  user_picks(kSaver);
  power.calls.clear();
  EXPECT_EQ(restore_power_plans_at_stop(plans, state, t0), std::nullopt);
  EXPECT_TRUE(power.calls.empty());
  EXPECT_FALSE(state.original_plan);

  // A failed switch back keeps the plans for a later attempt.
  user_picks(kHigh);
  switched(kBalanced, kHigh);
  power.set_active_codes = {31};
  EXPECT_EQ(restore_power_plans_at_stop(plans, state, t0),
            "Cannot restore original power plan " + kBalanced +
                ": Power plan application failed: PowerSetActiveScheme failed with error code "
                "31.");
  EXPECT_EQ(state.original_plan, kBalanced);
  EXPECT_EQ(state.switched_to_plan, kHigh);

  // Without an active plan to read, nothing is switched and both steps say so.
  power.get_active_code = 5;
  EXPECT_EQ(restore_power_plans_at_stop(plans, state, t0),
            "restore adaptive power plan: PowerGetActiveScheme failed with error code 5.; restore "
            "original power plan: PowerGetActiveScheme failed with error code 5.");
}

// After Balanced to High, a rule's switch to Saver whose activation, way back and reading all
// fail changed nothing the calls could see: the first switch's entry stays as it was, leading a
// crash back to Balanced, and the decision keeps its plans.
TEST_F(PowerPlanControl, FailedSwitchOverAnEarlierSwitchKeepsItsEntry) {
  ASSERT_TRUE(switch_power_plan_for_rule(plans, state, kHigh));
  ASSERT_EQ(plan_switch_from_state(state), PlanSwitch::ApplyOverSwitch);
  const std::vector<RecoveryEntry> journaled = model.journal();
  ASSERT_EQ(journaled, (std::vector<RecoveryEntry>{{RecoveryEntry::PowerPlan{kBalanced, kHigh}}}));

  power.set_active_codes = {31, 31};
  power.get_active_codes = {0, 31};
  EXPECT_FALSE(switch_power_plan_for_rule(plans, state, kSaver));
  EXPECT_EQ(active(), kHigh);
  EXPECT_EQ(model.journal(), journaled);
  EXPECT_EQ(model.pending_count(), 0u);
  EXPECT_EQ(state.original_plan, kBalanced);
  EXPECT_EQ(state.applied_plan, kHigh);
  EXPECT_EQ(restore_power_plans_at_stop(plans, state, t0), std::nullopt);
  EXPECT_EQ(active(), kBalanced);
  EXPECT_TRUE(model.journal().empty());
}

// A stop whose check cannot read the active plan knows nothing new of who chose it: the plans to
// return to stay, so a later stop still switches back (and a later rule still extends the
// journaled switch rather than starting a new chain from the program's own plan).
TEST_F(PowerPlanControl, FailedCheckAtStopKeepsThePlansToReturnTo) {
  ASSERT_TRUE(switch_power_plan_for_rule(plans, state, kHigh));
  power.get_active_codes = {5, 5};
  EXPECT_EQ(restore_power_plans_at_stop(plans, state, t0),
            "restore adaptive power plan: PowerGetActiveScheme failed with error code 5.; restore "
            "original power plan: PowerGetActiveScheme failed with error code 5.");
  EXPECT_EQ(state.original_plan, kBalanced);
  EXPECT_EQ(state.switched_to_plan, kHigh);
  EXPECT_EQ(plan_switch_from_state(state), PlanSwitch::ApplyOverSwitch);

  EXPECT_EQ(restore_power_plans_at_stop(plans, state, t0 + 20s), std::nullopt);
  EXPECT_EQ(active(), kBalanced);
  EXPECT_FALSE(state.original_plan);
  EXPECT_TRUE(model.journal().empty());
}

TEST_F(PowerPlanControl, InactiveAdaptivePlanIsDeletedOnceNotActive) {
  state.adaptive_plan = ManagedAdaptivePlan{kBalanced, kAdaptive, {}, {}, false, 0};
  user_picks(kAdaptive);
  EXPECT_EQ(failure_text(cleanup_inactive_adaptive_plan(plans, state)),
            "Inactive Adaptive plan is currently active; cleanup deferred.");
  EXPECT_TRUE(state.adaptive_plan);
  EXPECT_TRUE(power_plan_control_holds_work(state));

  // A pending setup clean-up waits for its own deadline.
  state.cleanup_deadline = t0;
  user_picks(kBalanced);
  EXPECT_TRUE(cleanup_inactive_adaptive_plan(plans, state));
  EXPECT_TRUE(state.adaptive_plan);

  state.cleanup_deadline.reset();
  EXPECT_TRUE(cleanup_inactive_adaptive_plan(plans, state));
  EXPECT_FALSE(state.adaptive_plan);
  EXPECT_THAT(power.calls, ElementsAre("delete 0b3f5c2e"));
  EXPECT_FALSE(power_plan_control_holds_work(state));
}

TEST_F(PowerPlanControl, GivingTheEngagedAdaptivePlanUp) {
  // The adaptive plan is active and in use: back to its restore plan, then deleted.
  state.adaptive_plan = ManagedAdaptivePlan{kBalanced, kAdaptive, {}, {}, true, 2};
  state.switched_to_plan = kHigh;
  state.cleanup_deadline = t0;
  state.applied_plan = kAdaptive;
  user_picks(kAdaptive);
  ASSERT_TRUE(restore_original_power_plan(plans, state, t0));
  EXPECT_EQ(active(), kBalanced);
  EXPECT_EQ(state.last_observed_plan, kBalanced);
  EXPECT_EQ(state.applied_plan, kHigh);
  EXPECT_FALSE(state.adaptive_plan);
  EXPECT_FALSE(state.cleanup_deadline);
  EXPECT_THAT(power.calls, ElementsAre("set_active 381b4222", "delete 0b3f5c2e"));
  power.schemes.push_back({guid(kAdaptive), kAdaptive, "", {}});

  // Not active any more (the user moved on): deleted, and the rule plans forgotten.
  state.adaptive_plan = ManagedAdaptivePlan{kBalanced, kAdaptive, {}, {}, true, 2};
  state.original_plan = kBalanced;
  state.switched_to_plan = kHigh;
  state.applied_plan.reset();
  user_picks(kSaver);
  power.calls.clear();
  ASSERT_TRUE(restore_original_power_plan(plans, state, t0));
  EXPECT_THAT(power.calls, ElementsAre("delete 0b3f5c2e"));
  EXPECT_FALSE(state.original_plan);
  EXPECT_FALSE(state.switched_to_plan);
  EXPECT_EQ(active(), kSaver);

  // A failed switch back keeps the record as it was.
  power.schemes.push_back({guid(kAdaptive), kAdaptive, "", {}});
  state.adaptive_plan = ManagedAdaptivePlan{kBalanced, kAdaptive, {}, {}, true, 2};
  user_picks(kAdaptive);
  power.set_active_codes = {31};
  EXPECT_FALSE(restore_original_power_plan(plans, state, t0));
  ASSERT_TRUE(state.adaptive_plan);
  EXPECT_TRUE(state.adaptive_plan->engaged);
}

TEST_F(PowerPlanControl, UserSwitchReleasesTheAdaptivePlan) {
  state.adaptive_plan = ManagedAdaptivePlan{kBalanced, kAdaptive, {}, {}, true, 1};
  state.applied_plan = kAdaptive;
  user_picks(kSaver);
  ASSERT_TRUE(check_active_power_plan(plans, state, t0));
  EXPECT_FALSE(state.adaptive_plan);  // no longer in use and not active: deleted at once
  EXPECT_THAT(power.calls, ElementsAre("delete 0b3f5c2e"));
}

}  // namespace
}  // namespace quellmark
