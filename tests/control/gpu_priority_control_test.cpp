#include "control/gpu_priority_control.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "control/control_fixture.h"

namespace quellmark {
namespace {

using testing::ControlFixture;
using O = ControlOwner;

class GpuPriorityControl : public ::testing::Test, public ControlFixture {
 protected:
  GpuPriorityControl() { add_game(); }

  ControlResult<ApplyOutcome> apply(std::uint8_t level, O owner = O::GpuPriority,
                                    BoundMode mode = BoundMode::Exact) {
    return apply_gpu_priority_policy(context, state, {target_of(4312), mode, level, owner}, true);
  }
  std::int32_t gpu() { return control.attributes(4312).gpu_priority; }

  GpuPriorityState state;
};

TEST_F(GpuPriorityControl, WritesFiveMinusTheLevelAndRestores) {
  EXPECT_EQ(apply(0, O::MemoryPriority).error().text(),
            "This owner cannot control GPU Priority policy.");
  ASSERT_EQ(*apply(1), ApplyOutcome::Applied);
  EXPECT_EQ(gpu(), 4);
  EXPECT_EQ(*apply(1), ApplyOutcome::AlreadySet);
  // At least above normal: the process's own normal class does not satisfy it, high does.
  EXPECT_EQ(*apply(2, O::GpuPriority, BoundMode::RaiseOnly), ApplyOutcome::Applied);
  EXPECT_EQ(gpu(), 3);
  RestoreReport report = release_unwanted_gpu_priority_targets(context, state, {});
  EXPECT_EQ(report.restored, 1u);
  EXPECT_EQ(gpu(), 2);
  EXPECT_TRUE(state.pending_releases.empty());
}

TEST_F(GpuPriorityControl, FailureTexts) {
  control.failures["GetGpuPriority"] = {0xC000000D, 0xC000010A, 0xC0000022};
  EXPECT_EQ(
      apply(0).error(),
      ControlError::unavailable("GPU scheduling priority is not available yet for this process."));
  EXPECT_EQ(apply(0).error(), ControlError::process_exited());
  EXPECT_EQ(apply(0).error(), ControlError::failed("NTSTATUS 0xC0000022."));
  control.attributes(4312).gpu_priority = -3;
  EXPECT_EQ(apply(0).error(), ControlError::failed("Windows returned invalid GPU priority -3."));
  EXPECT_EQ(gpu_priority_error(3, 0xFFFFFFFF).text(), "GPU priority 4294967295 is out of range.");
  EXPECT_TRUE(journal().empty());
}

TEST_F(GpuPriorityControl, FailedReleaseKeepsTheRecordWithoutATimedRetry) {
  ASSERT_TRUE(apply(5));
  control.failures["SetGpuPriority"] = {0xC0000022};
  RestoreReport report = release_unwanted_gpu_priority_targets(context, state, {});
  ASSERT_EQ(report.failures.size(), 1u);
  EXPECT_EQ(state.records.size(), 1u);
  EXPECT_FALSE(state.retry_at);
  EXPECT_EQ(release_unwanted_gpu_priority_targets(context, state, {}).restored, 1u);
  EXPECT_EQ(gpu(), 2);
}

}  // namespace
}  // namespace quellmark
