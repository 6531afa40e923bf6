// The watchdog waits a while for its own program's managed plan mark, and never for another's.

#include <gtest/gtest.h>

#include "recovery/power_plans.h"
#include "recovery/recovery_watchdog.h"
#include "support/fake_machine_marks.h"
#include "support/fake_power_api.h"
#include "support/fake_recovery_restore.h"
#include "support/memory_pipe.h"

namespace quellmark {
namespace {

using namespace std::chrono_literals;

const std::string kBalanced = "381b4222-f694-41f0-9685-ff5bb260df2e";
const std::string kOurs = "11111111-2222-3333-4444-555555555555";
const std::string kTheirs = "66666666-2222-3333-4444-555555555555";

class NoPaths final : public platform::PathResolver {
 public:
  platform::OsResult<std::string> final_path(std::string_view) override {
    return platform::os_error(platform::OsErrorKind::NotFound, 2, "not found");
  }
  platform::PathKind path_kind(std::string_view) override { return platform::PathKind::Unreadable; }
};

TEST(WatchdogPlanMarks, OwnPlanIsWaitedForAndAnotherSessionsPlanStays) {
  testing::FakePowerApi power;
  const std::string description = std::string(kManagedPlanDescriptionPrefix) + kBalanced;
  power.schemes = {{*parse_power_plan_guid(kBalanced), "Balanced", "", {}},
                   {*parse_power_plan_guid(kOurs), std::string(kManagedPlanName), description, {}},
                   {*parse_power_plan_guid(kTheirs), std::string(kManagedPlanName), description,
                    {}}};
  power.active = power.schemes[2].guid;  // the other session's plan is the machine's active one

  testing::FakeMachineMarks marks;
  // The program is still ending when its input closes; the other session lives on.
  marks.others[managed_plan_mark_name(kOurs)] = testing::FakeMachineMarks::Other::Held;
  marks.ends_after[managed_plan_mark_name(kOurs)] = 50ms;
  marks.others[managed_plan_mark_name(kTheirs)] = testing::FakeMachineMarks::Other::Held;

  // The program had switched to its plan (the switch journaled and committed).
  RecoveryCommand::Begin begin;
  begin.id = 1;
  begin.entry.value = RecoveryEntry::PowerPlan{kBalanced, kOurs};
  const std::string input = *write_recovery_command(RecoveryCommand{begin}) + "\n" +
                            *write_recovery_command(RecoveryCommand{RecoveryCommand::Commit{1}}) +
                            "\n";
  testing::StringReader reader(input);
  testing::StringWriter output, error;
  testing::FakeRecoveryRestore restore;
  NoPaths paths;
  WatchdogServices services{{reader, output, error}, restore, paths, power,
                            [](std::chrono::milliseconds) {}, &marks};
  EXPECT_EQ(run_watchdog_session(services), 0) << error.text;

  EXPECT_EQ(power.calls, std::vector<std::string>{"delete 11111111"})
      << "the journal entry is not restored over another's plan; only our copy goes";
  ASSERT_EQ(marks.probes.size(), 2u);
  EXPECT_EQ(marks.probes[0].second, kWatchdogOwnPlanMarkWait);
  EXPECT_EQ(marks.probes[1].second, 0ms);
  EXPECT_TRUE(power.find(*parse_power_plan_guid(kTheirs)));
}

}  // namespace
}  // namespace quellmark
