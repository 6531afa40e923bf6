#include "control/efficiency_mode.h"

#include <gtest/gtest.h>

#include <vector>

#include "control/control_fixture.h"
#include "observation/process_snapshot.h"

namespace quellmark {
namespace {

using testing::ControlFixture;

class GroupEfficiencyMode : public ::testing::Test, public ControlFixture {
 protected:
  GroupEfficiencyMode() {
    for (std::uint32_t pid : {1u, 2u, 3u})
      processes.add(pid, "a.exe", "C:\\Apps\\a.exe");
    group = {target_of(1), target_of(2), target_of(3)};
  }
  void make_efficient(std::uint32_t pid) {
    control.attributes(pid).power_throttling = {1, 1, 1};
    control.attributes(pid).priority_class = 0x40;
  }
  std::uint8_t read(bool allow_other_session = true) {
    return read_group_efficiency_mode(context, group, allow_other_session);
  }

  std::vector<ProcessTarget> group;
};

TEST_F(GroupEfficiencyMode, TheFirstTargetThatOpensAndReadsAnswers) {
  make_efficient(2);
  processes.exit(1);  // gone before the read
  EXPECT_EQ(read(), kMarkYes);
  EXPECT_EQ(processes.live_handles, 0);

  // Throttling alone, or the idle class alone, is not Efficiency Mode.
  control.attributes(2).priority_class = 0x20;
  EXPECT_EQ(read(), kMarkNo);
  make_efficient(2);
  control.attributes(2).power_throttling = {1, 1, 0};
  EXPECT_EQ(read(), kMarkNo);

  // A target whose reads fail passes the question on.
  make_efficient(2);
  control.failures["GetProcessInformation"] = {31};
  EXPECT_EQ(read(), kMarkNo);  // the third, not throttled
  EXPECT_EQ(read_group_efficiency_mode(context, {}, true), kMarkUnknown);
}

TEST_F(GroupEfficiencyMode, TargetsTheOpenCheckRefusesAreNeverRead) {
  make_efficient(2);
  make_efficient(3);
  for (std::uint32_t pid : {1u, 2u, 3u})
    processes.find(pid)->protection_level = 0x31;
  EXPECT_EQ(read(), kMarkUnknown);
  EXPECT_EQ(control.calls["GetPriorityClass"], 0);

  // Another session's process counts only where the caller may open it.
  processes.find(2)->protection_level = platform::kProtectionLevelNone;
  processes.find(2)->session = 2;
  EXPECT_EQ(read(false), kMarkUnknown);
  EXPECT_EQ(read(true), kMarkYes);

  // The program itself and a target that names another instance are refused too.
  group = {target_of(testing::kOwnPid), target_of(2)};
  group[1].creation_time += 1;
  EXPECT_EQ(read(), kMarkUnknown);
  EXPECT_EQ(control.calls["GetPriorityClass"], 1);
}

}  // namespace
}  // namespace quellmark
