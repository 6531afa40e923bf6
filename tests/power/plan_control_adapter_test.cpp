// The managed plan upkeep over the runner's own power plan control: the same control state the
// plan decision keeps, journaled switches, and the rule-driven switch that the copy replaced
// still restored at stop.

#include "power/plan_control_adapter.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "runtime/runtime_fixture.h"
#include "support/fake_machine_marks.h"
#include "support/fake_power_api.h"
#include "support/power_plan_guids.h"

namespace quellmark {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using testing::RuntimeFixture;
using testing::kBalanced;
using testing::kHigh;
using testing::kSaver;
// The GUID the simulated API gives to a copy of kBalanced. A copy of another plan gets a different
// one, so tests that start elsewhere read it from the control state.
const std::string kCopy = "ada00001-f694-41f0-9685-ff5bb260df2e";

// The adapter under test works on state_, the same object that restore_power_plans_at_stop
// receives. That sharing is what lets these tests follow a rule's switch, the copy laid over it
// and the final restore as one sequence.
class PlanControlAdapter : public ::testing::Test {
 protected:
  PlanControlAdapter() {
    for (const std::string& plan : {kBalanced, kHigh, kSaver})
      power_.schemes.push_back({*parse_power_plan_guid(plan), plan, "", {}});
    power_.active = *parse_power_plan_guid(kBalanced);
    settings_.general.enabled = true;
    settings_.adaptive_engine.enabled = true;
    settings_.adaptive_engine.processor_power_policy_enabled = true;
  }

  // Runs one upkeep pass 500 ms after the last. The result is the error text, or nothing when the
  // pass succeeded.
  std::optional<std::string> upkeep() {
    fixture_.clock.advance(500ms);
    return maintain_managed_adaptive_plan(upkeep_, settings_, 10, {}, services_);
  }
  std::string active() { return format_power_plan_guid(*power_.active); }
  // Lists every journal command so far; a begin also shows the original and expected plans by
  // their first eight digits, as in "begin 381b4222>ada00001". std::get throws for an entry of
  // another kind, so the helper fits journals that hold power plan entries alone.
  std::vector<std::string> journal() {
    std::vector<std::string> out;
    for (const RecoveryCommand& command : fixture_.watchdog.commands()) {
      out.push_back(testing::journal_word(command));
      if (const auto* begin = std::get_if<RecoveryCommand::Begin>(&command.value)) {
        const auto& plan = std::get<RecoveryEntry::PowerPlan>(begin->entry.value);
        out.back() += " " + plan.original_guid.substr(0, 8) + ">" + plan.expected_guid.substr(0, 8);
      }
    }
    return out;
  }
  // What the decision leaves after switching from the user's plan to `to`.
  void rule_switched(const std::string& to) {
    // Sets the active plan and the four state fields together; if they disagreed, the next check
    // would take the plan for one changed from outside.
    power_.active = *parse_power_plan_guid(to);
    state_.original_plan = kBalanced;
    state_.switched_to_plan = to;
    state_.applied_plan = to;
    state_.last_observed_plan = to;
  }

  // Members are built in this order, and the later ones keep references to the earlier ones, so a
  // new member belongs after everything it refers to.
  RuntimeFixture fixture_;
  testing::FakePowerApi power_;
  testing::FakeMachineMarks marks_;
  PowerPlanContext plans_{power_, fixture_.client};
  PowerPlanControlState state_;
  PowerPlanControlAdapter control_{plans_, state_};
  LoadServices load_{fixture_.clock, fixture_.system.system, fixture_.system.counters,
                     fixture_.system.processes};
  AdaptiveLoadSampler sampler_;
  AdaptivePlanServices services_{load_, sampler_, power_, marks_, control_};
  AdaptivePlanUpkeep upkeep_;
  Settings settings_ = default_settings();
};

TEST_F(PlanControlAdapter, TheCopyIsKeptInTheControlStateAndSwitchedToJournaled) {
  ASSERT_EQ(upkeep(), std::nullopt);
  ASSERT_TRUE(state_.adaptive_plan);
  EXPECT_EQ(state_.adaptive_plan->restore_plan_guid, kBalanced);
  EXPECT_EQ(state_.adaptive_plan->plan_guid, kCopy);
  EXPECT_TRUE(state_.adaptive_plan->engaged);
  EXPECT_EQ(state_.adaptive_plan->profile,
            static_cast<std::uint8_t>(AdaptiveProfileKind::FocusAndLaunch));
  EXPECT_TRUE(state_.adaptive_plan->written_values);
  EXPECT_EQ(state_.last_observed_plan, kCopy);
  EXPECT_EQ(state_.applied_plan, kCopy);
  EXPECT_FALSE(state_.cleanup_deadline);
  EXPECT_EQ(active(), kCopy);
  // The begin is written with both plans and the commit follows once the switch has succeeded.
  EXPECT_THAT(journal(), ElementsAre("begin 381b4222>ada00001", "commit"));

  // The record reads back as the upkeep wrote it.
  const auto record = control_.adaptive_plan();
  ASSERT_TRUE(record);
  EXPECT_EQ(record->profile, AdaptiveProfileKind::FocusAndLaunch);
  EXPECT_EQ(record->plan_guid, kCopy);

  // Turning the policy off makes the next pass go back and delete the copy. The way back is
  // journaled as a switch of its own, with the two plans exchanged.
  settings_.adaptive_engine.processor_power_policy_enabled = false;
  ASSERT_EQ(upkeep(), std::nullopt);
  EXPECT_EQ(active(), kBalanced);
  EXPECT_FALSE(power_.find(*parse_power_plan_guid(kCopy)));
  EXPECT_FALSE(state_.adaptive_plan);
  EXPECT_THAT(journal(), ElementsAre("begin 381b4222>ada00001", "commit", "begin ada00001>381b4222",
                                     "commit"));
}

// Two return points are stacked here: the copy remembers kHigh, the plan it replaced, while
// original_plan still holds the user's kBalanced. Ending the copy undoes the upper one, and
// stopping undoes the lower one.
TEST_F(PlanControlAdapter, ARulesSwitchUnderTheCopyIsStillUndoneAtStop) {
  rule_switched(kHigh);
  ASSERT_EQ(upkeep(), std::nullopt);
  EXPECT_EQ(state_.adaptive_plan->restore_plan_guid, kHigh);
  EXPECT_EQ(state_.original_plan, kBalanced) << "the user's plan is still the one to go back to";
  EXPECT_EQ(active(), state_.adaptive_plan->plan_guid);

  settings_.adaptive_engine.enabled = false;
  ASSERT_EQ(upkeep(), std::nullopt);
  EXPECT_EQ(active(), kHigh) << "back to the plan the copy replaced";
  EXPECT_EQ(state_.applied_plan, kHigh);
  // applied_plan is kHigh again after the copy ended, so the rule's switch still counts as ours
  // and is undone here.
  EXPECT_EQ(restore_power_plans_at_stop(plans_, state_, fixture_.clock.now()), std::nullopt);
  EXPECT_EQ(active(), kBalanced);
}

TEST_F(PlanControlAdapter, SomeoneElsesPlanBeforeTheCopyDropsTheOldReturnPoint) {
  rule_switched(kHigh);
  power_.active = *parse_power_plan_guid(kSaver);  // the user picks Power saver
  // Before the watch would notice, the copy's own reading of the active plan does.
  state_.next_check = fixture_.clock.now() + 1h;
  // With the next check an hour away, only the reading taken before copying can notice kSaver. It
  // differs from the applied kHigh, so the old return point is dropped and the copy records kSaver
  // as the plan to restore.
  ASSERT_EQ(upkeep(), std::nullopt);
  EXPECT_EQ(state_.adaptive_plan->restore_plan_guid, kSaver);
  EXPECT_FALSE(state_.original_plan);
  EXPECT_FALSE(state_.switched_to_plan);

  settings_.adaptive_engine.enabled = false;
  ASSERT_EQ(upkeep(), std::nullopt);
  // original_plan is empty by now, so the stop has nothing to undo and must not bring kBalanced
  // back.
  EXPECT_EQ(restore_power_plans_at_stop(plans_, state_, fixture_.clock.now()), std::nullopt);
  EXPECT_EQ(active(), kSaver) << "the user's choice stays";
}

}  // namespace
}  // namespace quellmark
