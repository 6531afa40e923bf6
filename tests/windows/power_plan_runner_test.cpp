// The runner's power plan steps against the real power calls under Wine, which lacks most of
// them: a plan switch that cannot read the active plan and a managed plan that cannot be copied
// both end in their own texts as the runtime error, with nothing journaled and nothing held.

#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/windows/machine_marks.h"
#include "platform/windows/power_api.h"
#include "recovery/power_plans.h"
#include "runtime/runner.h"
#include "runtime/runtime_fixture.h"

namespace quellmark {
namespace {

using namespace std::chrono_literals;

const std::string kBalanced = "381b4222-f694-41f0-9685-ff5bb260df2e";
const std::string kSaver = "a1841308-3541-4fab-bc81-f71556f20b4a";

// The real power calls, but with an active plan to read: Wine answers PowerGetActiveScheme with
// ERROR_CALL_NOT_IMPLEMENTED, which would stop the managed plan before the calls behind it.
class AnsweredActivePlan final : public platform::PowerApi {
 public:
  AnsweredActivePlan(platform::PowerApi& real, platform::PowerGuid active)
      : real_(real), active_(active) {}

  std::uint32_t get_active_scheme(std::optional<platform::PowerGuid>& scheme) override {
    scheme = active_;
    return 0;
  }
  std::uint32_t enumerate_scheme(std::uint32_t index, platform::PowerGuid& scheme) override {
    return real_.enumerate_scheme(index, scheme);
  }
  std::uint32_t read_friendly_name(const platform::PowerGuid& scheme, std::uint8_t* buffer,
                                   std::uint32_t& size) override {
    return real_.read_friendly_name(scheme, buffer, size);
  }
  std::uint32_t read_description(const platform::PowerGuid& scheme, std::uint8_t* buffer,
                                 std::uint32_t& size) override {
    return real_.read_description(scheme, buffer, size);
  }
  std::uint32_t set_active_scheme(const platform::PowerGuid& scheme) override {
    return real_.set_active_scheme(scheme);
  }
  std::uint32_t delete_scheme(const platform::PowerGuid& scheme) override {
    return real_.delete_scheme(scheme);
  }
  std::uint32_t read_ac_value(const platform::PowerGuid& scheme, const platform::PowerGuid& sub,
                              const platform::PowerGuid& setting, std::uint32_t& value) override {
    return real_.read_ac_value(scheme, sub, setting, value);
  }
  std::uint32_t read_dc_value(const platform::PowerGuid& scheme, const platform::PowerGuid& sub,
                              const platform::PowerGuid& setting, std::uint32_t& value) override {
    return real_.read_dc_value(scheme, sub, setting, value);
  }
  std::uint32_t write_ac_value(const platform::PowerGuid& scheme, const platform::PowerGuid& sub,
                               const platform::PowerGuid& setting, std::uint32_t value) override {
    return real_.write_ac_value(scheme, sub, setting, value);
  }
  std::uint32_t write_dc_value(const platform::PowerGuid& scheme, const platform::PowerGuid& sub,
                               const platform::PowerGuid& setting, std::uint32_t value) override {
    return real_.write_dc_value(scheme, sub, setting, value);
  }
  std::uint32_t duplicate_scheme(const platform::PowerGuid& source,
                                 std::optional<platform::PowerGuid>& duplicate) override {
    return real_.duplicate_scheme(source, duplicate);
  }
  std::uint32_t write_friendly_name(const platform::PowerGuid& scheme, const std::uint8_t* buffer,
                                    std::uint32_t size) override {
    return real_.write_friendly_name(scheme, buffer, size);
  }
  std::uint32_t write_description(const platform::PowerGuid& scheme, const std::uint8_t* buffer,
                                  std::uint32_t size) override {
    return real_.write_description(scheme, buffer, size);
  }

 private:
  platform::PowerApi& real_;
  platform::PowerGuid active_;
};

class WinePowerPlanRunner : public ::testing::Test {
 protected:
  WinePowerPlanRunner() {
    services_.marks = &marks_;
    services_.system = &fixture_.system.system;
    services_.counters = &fixture_.system.counters;
    services_.time_zone = &zone_;
    settings_.general.enabled = true;
    settings_.adaptive_engine.enabled = false;
    settings_.by_cpu_load.enabled = false;
    settings_.by_time.enabled = false;
  }

  CycleResult cycle(PendingFlags flags = {}) {
    CycleInputs inputs;
    inputs.settings = std::make_shared<const Settings>(settings_);
    inputs.pending = flags;
    inputs.event_thread_running = true;
    return run_runner_cycle(*state_, services_, *shared_, std::move(inputs));
  }
  std::optional<std::string> runtime_error() {
    std::lock_guard lock(shared_->mutex);
    return shared_->state.runtime_error;
  }
  bool switch_failed() {
    std::lock_guard lock(shared_->mutex);
    return shared_->state.power_plan_status->switch_failed;
  }

  testing::RuntimeFixture fixture_;
  platform::windows::WindowsPowerApi power_;
  platform::windows::WindowsMachineMarks marks_;
  platform::RuleBasedTimeZone zone_{0s};
  testing::RecordingWakeWords words_;
  RunnerServices services_ =
      fixture_.services([] { return std::vector<std::unique_ptr<FeaturePass>>{}; });
  Settings settings_ = default_settings();
  std::shared_ptr<RuntimeShared> shared_ = fixture_.shared(settings_, words_);
  std::unique_ptr<RunnerState> state_ = make_runner_state(services_);
};

TEST_F(WinePowerPlanRunner, AFailingPlanSwitchIsTheRuntimeErrorAndLeavesNoJournalEntry) {
  services_.power_plans = &power_;
  ByTimeRule rule;
  rule.enabled = true;
  rule.name = "Day";
  rule.days = {Weekday::Mon, Weekday::Tue, Weekday::Wed, Weekday::Thu,
               Weekday::Fri, Weekday::Sat, Weekday::Sun};
  rule.start_time = "00:00";
  rule.end_time = "23:59";
  rule.power_plan_guid = kSaver;
  settings_.by_time.enabled = true;
  settings_.by_time.rules = {rule};
  const std::string failure = "PowerGetActiveScheme failed with error code 120.";

  // The decision's reading of the active plan fails first: nothing is switched.
  cycle();
  EXPECT_EQ(runtime_error(), failure);
  // Then the switch itself, which cannot read the plan it would leave.
  fixture_.clock.advance(1s);
  PendingFlags foreground;
  foreground.foreground_changed = true;
  cycle(foreground);
  EXPECT_EQ(runtime_error(), failure);
  EXPECT_TRUE(switch_failed());
  EXPECT_EQ(state_->controls.power_plan.switch_failures.at(kSaver).failures, 1u);

  const auto logged = action_log_entries(state_->log);
  ASSERT_EQ(logged.size(), 2u);
  for (const ActionLogEntry& entry : logged) {
    EXPECT_EQ(entry.feature, ActionLogFeature::by_time);
    EXPECT_EQ(entry.result, ActionResult::Fail);
    EXPECT_EQ(entry.reason, "By Time rule 'Day' is active. Power plan switch failed: " + failure);
  }
  EXPECT_TRUE(fixture_.watchdog.commands().empty()) << "nothing was journaled";
  EXPECT_FALSE(state_->controls.power_plan.original_plan);
}

TEST_F(WinePowerPlanRunner, TheManagedPlansMissingCallsAreTheRuntimeError) {
  settings_.adaptive_engine.enabled = true;
  settings_.adaptive_engine.processor_power_policy_enabled = true;
  // Through the real calls alone the first one Wine lacks is the read of the active plan.
  services_.power_plans = &power_;
  cycle();
  EXPECT_EQ(runtime_error(), "PowerGetActiveScheme failed with error code 120.");
  EXPECT_FALSE(state_->controls.power_plan.adaptive_plan);

  // With the active plan answered, the copy itself is what Wine cannot make.
  AnsweredActivePlan answered(power_, *parse_power_plan_guid(kBalanced));
  services_.power_plans = &answered;
  for (int i = 0; i < 3; ++i) {
    fixture_.clock.advance(500ms);
    cycle();
    EXPECT_EQ(runtime_error(), "PowerDuplicateScheme failed with error code 127.") << i;
  }
  EXPECT_FALSE(state_->controls.power_plan.adaptive_plan);
  EXPECT_FALSE(state_->controls.power_plan.cleanup_deadline);
  EXPECT_FALSE(state_->plan_upkeep.mark) << "no copy, no mark";
  EXPECT_TRUE(fixture_.watchdog.commands().empty()) << "nothing was journaled";
}

}  // namespace
}  // namespace quellmark
