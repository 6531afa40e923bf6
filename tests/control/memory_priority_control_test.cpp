#include "control/memory_priority_control.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "control/control_fixture.h"

namespace quellmark {
namespace {

using testing::ControlFixture;
using O = ControlOwner;

class MemoryPriorityControl : public ::testing::Test, public ControlFixture {
 protected:
  MemoryPriorityControl() { add_game(); }

  // What the Memory Priority pass does: file the claim, apply the claim in force.
  void claim(O owner, std::uint8_t level) {
    const MemoryPriorityRequest request{target_of(4312), BoundMode::Exact, level, owner};
    auto& claims = owner == O::MemoryPriority ? state.defaults_claims : state.engine_claims;
    claims[process_claim_key(request.target)] = request;
    const auto key = process_claim_key(request.target);
    const MemoryPriorityRequest& in_force =
        state.defaults_claims.count(key) ? state.defaults_claims[key] : state.engine_claims[key];
    ASSERT_TRUE(apply_memory_priority(context, state, in_force, true));
  }
  std::uint32_t memory() { return control.attributes(4312).memory_priority; }

  MemoryPriorityState state;
};

TEST_F(MemoryPriorityControl, DefaultsWinAndHandOverToTheEngine) {
  claim(O::AdaptiveEngine, 0);  // very low
  claim(O::MemoryPriority, 1);  // low
  EXPECT_EQ(memory(), 2u);
  RestoreReport report = reconcile_memory_priority_claims(context, state, O::MemoryPriority, {});
  EXPECT_TRUE(report.failures.empty());
  EXPECT_EQ(report.restored, 1u);
  EXPECT_EQ(memory(), 1u);
  ASSERT_EQ(state.values.records.size(), 1u);
  EXPECT_EQ(state.values.records.begin()->second.owner, O::AdaptiveEngine);
  EXPECT_EQ(state.values.records.begin()->second.original, 5u);

  report = reconcile_memory_priority_claims(context, state, O::AdaptiveEngine, {});
  EXPECT_EQ(report.restored, 1u);
  EXPECT_EQ(memory(), 5u);
  EXPECT_TRUE(state.values.records.empty());
}

TEST_F(MemoryPriorityControl, EngineReleaseLeavesTheDefaultsInForce) {
  claim(O::MemoryPriority, 1);
  claim(O::AdaptiveEngine, 0);
  EXPECT_EQ(memory(), 2u);
  const int writes = control.writes;
  RestoreReport report = reconcile_memory_priority_claims(context, state, O::AdaptiveEngine, {});
  EXPECT_EQ(report.restored, 0u);
  EXPECT_EQ(control.writes, writes);
  EXPECT_EQ(memory(), 2u);
}

TEST_F(MemoryPriorityControl, WantedClaimsStayAndManualRecordsSurvive) {
  claim(O::MemoryPriority, 2);
  const std::set<ProcessClaimKey> wanted = {process_claim_key(target_of(4312))};
  EXPECT_EQ(reconcile_memory_priority_claims(context, state, O::MemoryPriority, wanted).restored,
            0u);
  EXPECT_EQ(memory(), 3u);
  ASSERT_TRUE(restore_all_memory_priorities(context, state));
  EXPECT_EQ(memory(), 5u);

  ASSERT_TRUE(apply_memory_priority(context, state,
                                    {target_of(4312), BoundMode::Exact, 0, O::ProcessList}, true));
  EXPECT_EQ(reconcile_memory_priority_claims(context, state, O::MemoryPriority, {}).restored, 0u);
  EXPECT_EQ(memory(), 1u);
}

TEST_F(MemoryPriorityControl, OtherOwnersAreRefusedAsAReportEntry) {
  claim(O::MemoryPriority, 0);
  RestoreReport report = reconcile_memory_priority_claims(context, state, O::GpuPriority, {});
  ASSERT_EQ(report.failures.size(), 1u);
  EXPECT_EQ(report.failures[0].error.text(), "This owner cannot control Memory Priority policy.");
  EXPECT_EQ(report.failures[0].process_name, "Memory Priority");
  EXPECT_EQ(report.failures[0].process_id, 0u);
  EXPECT_EQ(state.defaults_claims.size(), 1u);
}

TEST_F(MemoryPriorityControl, ExitedProcessIsForgotten) {
  claim(O::MemoryPriority, 0);
  processes.exit(4312);
  RestoreReport report = reconcile_memory_priority_claims(context, state, O::MemoryPriority, {});
  EXPECT_TRUE(report.failures.empty());
  EXPECT_EQ(report.restored, 0u);
  EXPECT_TRUE(state.values.records.empty());
  EXPECT_EQ(journal().back(), "forget");
}

TEST_F(MemoryPriorityControl, VerificationTextNamesTheProperty) {
  control.stored = [](const std::string&, std::uint32_t, std::uint32_t) { return 3u; };
  auto result = apply_memory_priority(context, state,
                                      {target_of(4312), BoundMode::Exact, 0, O::ProcessList}, true);
  EXPECT_EQ(result.error().text(),
            "Memory Priority verification returned 3, expected 1. Compensation failed: "
            "Compensation returned 3, expected 5..");
  EXPECT_EQ(state.values.records.size(), 1u);  // the change may remain
}

}  // namespace
}  // namespace quellmark
