#pragma once

// A runner on the simulated machine with its power seams: the machine marks and the power calls
// are the test's (simulated or real), the load figures simulated, the local time UTC. Settings
// start with the master switch on and no power-plan family acting.

#include <memory>
#include <optional>
#include <string>

#include "runtime/runner.h"
#include "runtime/runtime_fixture.h"

namespace quellmark::testing {

const std::vector<Weekday> kEveryDay = {Weekday::Mon, Weekday::Tue, Weekday::Wed, Weekday::Thu,
                                        Weekday::Fri, Weekday::Sat, Weekday::Sun};

inline ByTimeRule every_day_rule(std::string name, std::string start, std::string end,
                                 std::string plan) {
  ByTimeRule rule;
  rule.enabled = true;
  rule.name = std::move(name);
  rule.days = kEveryDay;
  rule.start_time = std::move(start);
  rule.end_time = std::move(end);
  rule.power_plan_guid = std::move(plan);
  return rule;
}

struct PlanRunnerFixture {
  PlanRunnerFixture(platform::PowerApi& power, platform::MachineMarks& marks) {
    services.power_plans = &power;
    services.marks = &marks;
    services.seams.system_info = &machine.system.system;
    services.seams.counters = &machine.system.counters;
    services.seams.time_zone = &zone;
    settings.general.enabled = true;
    settings.adaptive_engine.enabled = false;
    settings.by_cpu_load.enabled = false;
    settings.by_time.enabled = false;
  }

  CycleResult cycle(PendingFlags flags = {}, bool events = true) {
    CycleInputs inputs;
    inputs.settings = std::make_shared<const Settings>(settings);
    inputs.pending = flags;
    inputs.event_thread_running = events;
    return run_runner_cycle(*state, services, *shared, std::move(inputs));
  }
  std::optional<std::string> runtime_error() {
    std::lock_guard lock(shared->mutex);
    return shared->state.runtime_error;
  }
  PowerPlanStatus status() {
    std::lock_guard lock(shared->mutex);
    return *shared->state.power_plan_status;
  }
  PowerPlanControlState& plans() { return state->controls.power_plan; }

  RuntimeFixture machine;
  platform::RuleBasedTimeZone zone{std::chrono::seconds(0)};
  RecordingWakeWords words;
  RunnerServices services =
      machine.services([] { return std::vector<std::unique_ptr<FeaturePass>>{}; });
  Settings settings = default_settings();
  std::shared_ptr<RuntimeShared> shared = machine.shared(settings, words);
  std::unique_ptr<RunnerState> state = make_runner_state(services);
};

}  // namespace quellmark::testing
