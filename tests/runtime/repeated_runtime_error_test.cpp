// A failure that repeats on every upkeep is shown after every poll of the interface but written
// to the diagnostics log once, until it clears.

#include <gtest/gtest.h>

#include <cstdlib>

#include "core/diagnostics_log.h"
#include "core/paths.h"
#include "power/adaptive_plan_upkeep.h"
#include "power/fake_plan_control.h"
#include "runtime/automation_runtime.h"
#include "runtime/runtime_fixture.h"
#include "support/fake_machine_marks.h"
#include "support/fake_own_process_power.h"
#include "support/fake_power_api.h"
#include "support/temp_dir.h"

namespace quellmark {
namespace {

using namespace std::chrono_literals;

// Runs a child process whose upkeep fails the same way a hundred times, then reads the log it left
// behind. In the child, each failure goes into the shared state as the runtime error and comes
// back through a poll of the runtime, which counts how often the error was shown. The child
// answers with its exit code, the log with the number of error lines. The two halves meet only in
// the temporary directory, so the log has to be written out before the child ends.
const std::string kBalanced = "381b4222-f694-41f0-9685-ff5bb260df2e";
constexpr const char* kDuplicateFailure = "PowerDuplicateScheme failed with error code 127.";

// Exits 0 when every poll showed the upkeep's failure, 1 otherwise.
[[noreturn]] void fail_upkeeps_with_polls(const std::string& executable) {
  // The log is looked for beside the executable path given here, and the 7 is the pid that the
  // expected line carries.
  start_diagnostics_log(kDiagnosticsLogTag, executable, 7, DiagnosticsServices{});

  testing::RuntimeFixture fixture;
  testing::RecordingWakeWords words;
  Settings settings = default_settings();
  settings.general.enabled = true;
  settings.adaptive_engine.enabled = true;
  std::shared_ptr<RuntimeShared> shared = fixture.shared(settings, words);
  RunnerServices services = fixture.services([] { return std::vector<std::unique_ptr<FeaturePass>>{}; });
  SelfPowerCell self_power;
  testing::FakeOwnProcessPower own_power;
  AutomationRuntime runtime(shared, std::move(services), self_power, own_power, nullptr);

  testing::FakePowerApi power;
  power.schemes = {{*parse_power_plan_guid(kBalanced), "Balanced", "", {}}};
  power.active = power.schemes[0].guid;
  // No copy can be made, so every upkeep runs into the same failure.
  power.duplicate_code = 127;  // as under Wine
  testing::FakeMachineMarks marks;
  testing::FakePlanControl control(power);
  LoadServices load{fixture.clock, fixture.system.system, fixture.system.counters,
                    fixture.system.processes};
  AdaptiveLoadSampler sampler;
  AdaptivePlanServices plan{load, sampler, power, marks, control};
  AdaptivePlanUpkeep upkeep;

  int shown = 0;
  std::uint64_t seen = 0;
  // The count reaches 100 only if each round yields both a failure and a snapshot, although the
  // text never changes. Passing the last generation back makes every later poll ask for something
  // newer.
  for (int i = 0; i < 100; ++i) {
    if (auto failure = maintain_managed_adaptive_plan(upkeep, settings, 10, {}, plan))
      shared->set_runtime_error(*failure);
    if (auto snapshot = runtime.poll_runtime_snapshot(seen)) {
      seen = snapshot->status_generation;
      if (snapshot->runtime_error == kDuplicateFailure) ++shown;
    }
    fixture.clock.advance(500ms);
  }
  // Once the failure has gone away, its return is news again.
  shared->set_runtime_error(std::nullopt);
  shared->set_runtime_error(kDuplicateFailure);
  (void)runtime.shutdown_automation_runtime();
  // std::exit does not unwind this function's locals, so the log is flushed explicitly before it.
  flush_diagnostics_log();
  std::exit(shown == 100 ? 0 : 1);
}

TEST(RepeatedRuntimeErrorDeathTest, AFailingUpkeepIsShownAfterEveryPollAndLoggedOnce) {
  // In this style the child runs the test binary anew up to the death statement instead of
  // carrying on from a fork.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  testing::TempDir dir("repeated-runtime-error");
  const std::string executable = path_to_utf8(dir / "quellmark.exe");
  EXPECT_EXIT(fail_upkeeps_with_polls(executable), ::testing::ExitedWithCode(0), "");

  const std::string log = testing::read_file(dir / "quellmark-diagnostics.log");
  std::size_t errors = 0;
  // The search resumes one character past each hit, so every error line is counted once.
  for (std::size_t at = log.find("[ERROR]"); at != std::string::npos;
       at = log.find("[ERROR]", at + 1))
    ++errors;
  EXPECT_EQ(errors, 2u) << "one for the 100 failures, one after it cleared\n" << log;
  EXPECT_NE(log.find(std::string("[ERROR] pid=7 ") + kDuplicateFailure + "\n"), std::string::npos)
      << log;
}

}  // namespace
}  // namespace quellmark
