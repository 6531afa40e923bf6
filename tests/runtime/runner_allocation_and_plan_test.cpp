// The runner's share of CPU allocation and the active power plan: what they hold keeps it
// running, a power or session event re-reads the active plan, and restore-all gives both back.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "recovery/power_plans.h"
#include "runtime/runner.h"
#include "runtime/runtime_fixture.h"
#include "support/fake_power_api.h"
#include "support/power_plan_guids.h"

namespace quellmark {
namespace {

using namespace std::chrono_literals;
using testing::RuntimeFixture;
using testing::kBalanced;
using testing::kHigh;
using testing::kSaver;
// Checks how the runner treats two things it can hold at once: CPU masks set on a process and a
// switched power plan. Some tests write claims and plan fields straight into the control state and
// ask whether a cycle still sees work; others apply them to the fake machine first and then
// restore. A cycle and restore-all work on the same control state, so whatever one leaves there
// decides what the other does. No feature pass is installed, which keeps other features from
// adding work.
constexpr std::uint32_t kGame = 4312;

// Starts with three known plans, Balanced active, and one running game. The runner's services
// point at the fake power API, so a plan changed in the fake is what the runner reads next.
class RunnerAllocationAndPlan : public ::testing::Test {
 protected:
  RunnerAllocationAndPlan() {
    fixture_.system.processes.add(kGame, "game.exe", "C:\\Games\\game.exe");
    for (const std::string& plan : {kBalanced, kHigh, kSaver})
      power_.schemes.push_back({*parse_power_plan_guid(plan), plan, "", {}});
    power_.active = *parse_power_plan_guid(kBalanced);
    services_.power_plans = &power_;
  }

  // The creation time is read from the fake process itself, so the target identifies the very
  // process the machine reports and not just one with the same pid.
  ProcessTarget game() {
    return {"game.exe", "C:\\Games\\game.exe", fixture_.system.processes.find(kGame)->creation_time,
            kGame};
  }

  CycleResult cycle(RunnerState& state, PendingFlags flags = {}) {
    CycleInputs inputs;
    inputs.settings = std::make_shared<const Settings>(default_settings());
    inputs.pending = flags;
    return run_runner_cycle(state, services_, *shared_, std::move(inputs));
  }

  std::optional<std::string> runtime_error() {
    std::lock_guard lock(shared_->mutex);
    return shared_->state.runtime_error;
  }
  // Needs an active plan in the fake; an empty one would be dereferenced.
  std::string active() { return format_power_plan_guid(*power_.active); }

  RuntimeFixture fixture_;
  testing::FakePowerApi power_;
  testing::RecordingWakeWords words_;
  RunnerServices services_ =
      fixture_.services([] { return std::vector<std::unique_ptr<FeaturePass>>{}; });
  std::shared_ptr<RuntimeShared> shared_ = fixture_.shared(default_settings(), words_);
  RunnerState state_{fixture_.clock.now(), {}};
};

TEST_F(RunnerAllocationAndPlan, HeldClaimsRecordsAndTheAdaptivePlanKeepTheRunnerAlive) {
  // The baseline: with nothing held and nothing configured, the runner may end. Each part below
  // adds one thing and expects the opposite.
  EXPECT_FALSE(cycle(state_).work_left);

  const CpuAllocationClaim claim{CpuAllocationMethod::ProcessorAffinityHard, 0x3, game(),
                                 ControlOwner::ProcessorAffinityHard};
  // Claims are filed by owner first and then by process. The entry is written directly, without
  // touching the process's mask.
  state_.controls.cpu_allocation.claims[claim.owner][process_claim_key(claim.target)] = claim;
  EXPECT_TRUE(cycle(state_).work_left);
  state_.controls.cpu_allocation.claims.clear();
  // An entry waiting for its retry stays across the cycle and bounds the sleep; an immediate one
  // is handled in the cycle itself (the handoff tests).
  state_.controls.cpu_allocation.pending[process_claim_key(claim.target)] = {
      PendingCpuAllocationKind::RestoreAgain, std::nullopt, 0, claim.owner};
  // The retry is 10 s away, so the cycle leaves the entry alone and may sleep no longer than that.
  state_.due[static_cast<std::size_t>(ScheduledStep::CpuAllocationRetry)] =
      fixture_.clock.now() + 10s;
  const CycleResult waiting = cycle(state_);
  EXPECT_TRUE(waiting.work_left);
  ASSERT_TRUE(waiting.wait);
  EXPECT_LE(*waiting.wait, std::chrono::nanoseconds(10s));
  state_.controls.cpu_allocation.pending.clear();

  // Claims and retries are cleared by now, so only this record can keep the runner going.
  state_.controls.power_plan.adaptive_plan = ManagedAdaptivePlan{kBalanced, kHigh, {}, {}, true, 0};
  EXPECT_TRUE(cycle(state_).work_left);
}

TEST_F(RunnerAllocationAndPlan, PowerOrSessionEventReadsTheActivePlan) {
  PowerPlanControlState& plan = state_.controls.power_plan;
  // Both events must lead to the same read. The first round clears the plan fields, so each round
  // sets them again.
  for (const bool power_event : {true, false}) {
    // The runner believes it switched from Balanced to High, but Saver is active. Someone else
    // chose it, so the remembered original must be dropped instead of being brought back later.
    plan.applied_plan = kHigh;
    plan.original_plan = kBalanced;
    plan.switched_to_plan = kHigh;
    power_.active = *parse_power_plan_guid(kSaver);  // the user picked it while asleep
    PendingFlags flags;
    (power_event ? flags.power_changed : flags.session_changed) = true;
    fixture_.clock.advance(1s);
    cycle(state_, flags);
    EXPECT_EQ(plan.last_observed_plan, kSaver);
    EXPECT_FALSE(plan.original_plan);
    EXPECT_FALSE(plan.applied_plan);
  }
  // The counter is taken after the event cycles, so one more read in the quiet cycle would show.
  const int reads = power_.get_active_calls;
  cycle(state_);
  EXPECT_EQ(power_.get_active_calls, reads) << "no event, no read";

  power_.get_active_code = 5;
  PendingFlags session;
  session.session_changed = true;
  cycle(state_, session);
  EXPECT_EQ(runtime_error(), "PowerGetActiveScheme failed with error code 5.");
}

TEST_F(RunnerAllocationAndPlan, RestoreAllGivesTheMaskAndThePlanBack) {
  CpuSetInventory inventory(fixture_.system.system);
  const CpuAllocationClaim claim{CpuAllocationMethod::ProcessorAffinityHard, 0x3, game(),
                                 ControlOwner::AdaptiveEngine};
  ASSERT_TRUE(apply_cpu_allocation(fixture_.context, state_.controls.cpu_allocation, inventory,
                                   claim, true));
  // The mask 0x3 allows CPUs 0 and 1. Restoring must bring back 0xFF, the eight CPUs the process
  // had before.
  ASSERT_EQ(fixture_.control.attributes(kGame).affinity, 0x3u);
  PowerPlanContext plans{power_, fixture_.client};
  // The switch returns the plan that was active before it, which is what restore-all has to go
  // back to.
  auto previous = switch_active_power_plan(plans, kHigh);
  ASSERT_TRUE(previous);
  PowerPlanControlState& plan = state_.controls.power_plan;
  // Restore-all works from these fields: the original says where to return, and the switched-to
  // plan shows that the active one is still the runner's doing.
  plan.original_plan = *previous;
  plan.switched_to_plan = kHigh;
  plan.applied_plan = kHigh;

  EXPECT_EQ(restore_all(state_, services_), std::nullopt);
  EXPECT_EQ(fixture_.control.attributes(kGame).affinity, 0xFFu);
  EXPECT_EQ(active(), kBalanced);
  EXPECT_FALSE(cpu_allocation_holds_work(state_.controls.cpu_allocation));
  EXPECT_FALSE(plan.original_plan);
}

TEST_F(RunnerAllocationAndPlan, RestoreAllReportsWhatStayed) {
  CpuSetInventory inventory(fixture_.system.system);
  const CpuAllocationClaim claim{CpuAllocationMethod::ProcessorAffinityHard, 0x3, game(),
                                 ControlOwner::ProcessorAffinityHard};
  // The mask is applied before the failure is armed; otherwise no claim would be held and nothing
  // could fail to be restored.
  ASSERT_TRUE(apply_cpu_allocation(fixture_.context, state_.controls.cpu_allocation, inventory,
                                   claim, true));
  // Error 5 is Windows' access denied, which the message words as a denial.
  fixture_.control.failures["GetProcessAffinityMask"] = {5};
  state_.controls.power_plan.original_plan = kBalanced;
  state_.controls.power_plan.switched_to_plan = kHigh;
  // The active plan must match the one switched to, or it would pass for the user's own choice and
  // no return would be tried.
  power_.active = *parse_power_plan_guid(kHigh);
  // Every switch fails, both the return to Balanced and the attempt to go back after it, so error
  // 31 appears twice in the text.
  power_.set_active_code = 31;
  // The two failures are joined by a semicolon, CPU allocation first: the first one does not keep
  // the plan from being tried.
  EXPECT_EQ(restore_all(state_, services_),
            "CPU allocation restoration failed: Processor Affinity (Hard) game.exe (4312): Windows "
            "denied CPU allocation access during GetProcessAffinityMask.; Cannot restore original "
            "power plan " +
                kBalanced +
                ": Power plan application failed: PowerSetActiveScheme failed with error code "
                "31. Restoring the previous plan also failed: PowerSetActiveScheme failed with "
                "error code 31.");
}

}  // namespace
}  // namespace quellmark
