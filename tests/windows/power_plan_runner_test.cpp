// The runner's power plan steps against the real power calls under Wine, which lacks most of
// them: a plan switch that cannot read the active plan or whose activation does not take, and a
// managed plan that cannot be copied, end in their own texts as the runtime error, with no
// journal entry left and nothing held.

#include <windows.h>

#include <gtest/gtest.h>

#include "platform/windows/machine_marks.h"
#include "platform/windows/power_api.h"
#include "recovery/power_plans.h"
#include "runtime/runner.h"
#include "runtime/plan_runner_fixture.h"
#include "support/power_plan_guids.h"

namespace quellmark {
namespace {

using namespace std::chrono_literals;
using testing::kBalanced;
using testing::kSaver;

// The real power calls, but with an active plan to read: Wine answers PowerGetActiveScheme with
// ERROR_CALL_NOT_IMPLEMENTED, which would stop the managed plan before the calls behind it.
class AnsweredActivePlan final : public platform::PowerApi {
 public:
  AnsweredActivePlan(platform::PowerApi& real, platform::PowerGuid active)
      : real_(real), active_(active) {}

  platform::OsResult<std::optional<platform::PowerGuid>> active_scheme() override {
    return std::optional<platform::PowerGuid>(active_);
  }
  Result<std::vector<platform::PowerGuid>, platform::PowerEnumerateError> enumerate_schemes()
      override {
    return real_.enumerate_schemes();
  }
  Result<std::string, platform::PowerTextError> read_friendly_name(
      const platform::PowerGuid& scheme) override {
    return real_.read_friendly_name(scheme);
  }
  Result<std::string, platform::PowerTextError> read_description(
      const platform::PowerGuid& scheme) override {
    return real_.read_description(scheme);
  }
  platform::OsResult<void> set_active_scheme(const platform::PowerGuid& scheme) override {
    return real_.set_active_scheme(scheme);
  }
  platform::OsResult<void> delete_scheme(const platform::PowerGuid& scheme) override {
    return real_.delete_scheme(scheme);
  }
  platform::OsResult<std::uint32_t> read_ac_value(const platform::PowerGuid& scheme,
                                                  const platform::PowerGuid& sub,
                                                  const platform::PowerGuid& setting) override {
    return real_.read_ac_value(scheme, sub, setting);
  }
  platform::OsResult<std::uint32_t> read_dc_value(const platform::PowerGuid& scheme,
                                                  const platform::PowerGuid& sub,
                                                  const platform::PowerGuid& setting) override {
    return real_.read_dc_value(scheme, sub, setting);
  }
  platform::OsResult<void> write_ac_value(const platform::PowerGuid& scheme,
                                          const platform::PowerGuid& sub,
                                          const platform::PowerGuid& setting,
                                          std::uint32_t value) override {
    return real_.write_ac_value(scheme, sub, setting, value);
  }
  platform::OsResult<void> write_dc_value(const platform::PowerGuid& scheme,
                                          const platform::PowerGuid& sub,
                                          const platform::PowerGuid& setting,
                                          std::uint32_t value) override {
    return real_.write_dc_value(scheme, sub, setting, value);
  }
  platform::OsResult<std::optional<platform::PowerGuid>> duplicate_scheme(
      const platform::PowerGuid& source) override {
    return real_.duplicate_scheme(source);
  }
  platform::OsResult<void> write_friendly_name(const platform::PowerGuid& scheme,
                                               const std::uint8_t* buffer,
                                               std::uint32_t size) override {
    return real_.write_friendly_name(scheme, buffer, size);
  }
  platform::OsResult<void> write_description(const platform::PowerGuid& scheme,
                                             const std::uint8_t* buffer,
                                             std::uint32_t size) override {
    return real_.write_description(scheme, buffer, size);
  }

 private:
  platform::PowerApi& real_;
  platform::PowerGuid active_;
};

class WinePowerPlanRunner : public ::testing::Test {
 protected:
  bool switch_failed() { return runner_.status().switch_failed; }

  platform::windows::WindowsPowerApi power_;
  platform::windows::WindowsMachineMarks marks_;
  testing::PlanRunnerFixture runner_{power_, marks_};
};

TEST_F(WinePowerPlanRunner, AFailingPlanSwitchIsTheRuntimeErrorAndLeavesNoJournalEntry) {
  runner_.settings.by_time.enabled = true;
  runner_.settings.by_time.rules = {testing::every_day_rule("Day", "00:00", "23:59", kSaver)};
  const std::string failure = "PowerGetActiveScheme failed with error code 120.";

  // The decision's reading of the active plan fails first: nothing is switched.
  runner_.cycle();
  EXPECT_EQ(runner_.runtime_error(), failure);
  // Then the switch itself, which cannot read the plan it would leave.
  runner_.machine.clock.advance(1s);
  PendingFlags foreground;
  foreground.foreground_changed = true;
  runner_.cycle(foreground);
  EXPECT_EQ(runner_.runtime_error(), failure);
  EXPECT_TRUE(switch_failed());
  EXPECT_EQ(runner_.state->controls.power_plan.switch_failures.at(kSaver).failures, 1u);

  const auto logged = action_log_entries(runner_.state->log);
  ASSERT_EQ(logged.size(), 2u);
  for (const ActionLogEntry& entry : logged) {
    EXPECT_EQ(entry.feature, ActionLogFeature::by_time);
    EXPECT_EQ(entry.result, ActionResult::Fail);
    EXPECT_EQ(entry.reason, "By Time rule 'Day' is active. Power plan switch failed: " + failure);
  }
  EXPECT_TRUE(runner_.machine.watchdog.commands().empty()) << "nothing was journaled";
  EXPECT_FALSE(runner_.state->controls.power_plan.original_plan);

  // With the plan to leave answered, the switch is journaled and reaches the real activation.
  AnsweredActivePlan answered(power_, *parse_power_plan_guid(kBalanced));
  runner_.services.power_plans = &answered;
  runner_.machine.clock.advance(15s);
  runner_.cycle(foreground);
  // Wine's activation reports success without changing anything, so the read-back catches it.
  const std::string unverified = "Power plan verification expected " + kSaver +
                                 ", but Windows reported " + kBalanced + ".";
  EXPECT_EQ(runner_.runtime_error(), unverified);
  EXPECT_EQ(runner_.state->controls.power_plan.switch_failures.at(kSaver).failures, 2u);
  EXPECT_EQ(action_log_entries(runner_.state->log).back().reason,
            "By Time rule 'Day' is active. Power plan switch failed: " + unverified);
  std::vector<std::string> words;
  for (const RecoveryCommand& command : runner_.machine.watchdog.commands())
    words.push_back(testing::journal_word(command));
  EXPECT_EQ(words, (std::vector<std::string>{"begin", "cancel"})) << "the intent is withdrawn";
  EXPECT_TRUE(runner_.machine.client.state->journal_mirror.empty());
  EXPECT_FALSE(runner_.state->controls.power_plan.original_plan);
}

TEST_F(WinePowerPlanRunner, TheManagedPlansMissingCallsAreTheRuntimeError) {
  runner_.settings.adaptive_engine.enabled = true;
  runner_.settings.adaptive_engine.processor_power_policy_enabled = true;
  // Through the real calls alone the first one Wine lacks is the read of the active plan.
  runner_.cycle();
  EXPECT_EQ(runner_.runtime_error(), "PowerGetActiveScheme failed with error code 120.");
  EXPECT_FALSE(runner_.state->controls.power_plan.adaptive_plan);

  // With the active plan answered, the copy itself is what Wine cannot make.
  AnsweredActivePlan answered(power_, *parse_power_plan_guid(kBalanced));
  runner_.services.power_plans = &answered;
  for (int i = 0; i < 3; ++i) {
    runner_.machine.clock.advance(500ms);
    runner_.cycle();
    EXPECT_EQ(runner_.runtime_error(), "PowerDuplicateScheme failed with error code 127.") << i;
  }
  EXPECT_FALSE(runner_.state->controls.power_plan.adaptive_plan);
  EXPECT_FALSE(runner_.state->controls.power_plan.cleanup_deadline);
  EXPECT_FALSE(runner_.state->plan_upkeep.mark) << "no copy, no mark";
  EXPECT_TRUE(runner_.machine.watchdog.commands().empty()) << "nothing was journaled";
}

}  // namespace
}  // namespace quellmark
