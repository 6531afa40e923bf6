// A watchdog that answers a journal command late, under the runner's cycles while a Processor
// Affinity (Hard) rule meets new processes every cycle, with the window beside it: the late
// watchdog is ended and replaced with the journal, the changes it missed go through afterwards,
// and nothing of the journal's trouble is counted against the rule or reaches the settings.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "recovery/journal_model.h"
#include "recovery/loopback_watchdog.h"
#include "recovery/recovery_helper.h"
#include "runtime/runner.h"
#include "support/cpu_allocation_rule.h"
#include "support/fake_program.h"
#include "ui/app/app_state.h"
#include "ui/strings/strings.h"
#include "ui/ui_fixture.h"

namespace quellmark {
namespace {

using namespace std::chrono_literals;
using testing::FakeChildProcesses;
using testing::JournalModel;
using testing::StandInChild;
using testing::UiFixture;
using testing::WatchdogStandIn;

const std::string kWorkerPath = "C:\\Apps\\worker.exe";
constexpr std::uint64_t kRuleMask = 0x3;
constexpr int kCycles = 10;
constexpr int kLateCycle = 3;

Settings hard_rule_settings(bool master_switch) {
  Settings settings = default_settings();
  settings.general.enabled = master_switch;
  settings.general.check_for_updates = false;
  settings.processor_affinity_hard.enabled = true;
  settings.processor_affinity_hard.rules.push_back(
      testing::cpu_allocation_rule(kWorkerPath, kRuleMask, kRuleMask, kRuleMask));
  return settings;
}

class LateWatchdog : public ::testing::Test {
 protected:
  void SetUp() override {
    set_current_locale("en");
    testing::UiOptions options = testing::quiet_ui_options();
    // The window's store holds the same rule. Its master switch is off there only so that the
    // window's own runtime starts no runner beside the test's cycles.
    options.settings = hard_rule_settings(false);
    ui.start(options);
    testing::CpuSetRecordsBuilder builder;
    for (std::uint8_t i = 0; i < 8; ++i)
      builder.cpu_set(256 + i, 0, i);
    ui.machine.system.system.cpu_set_records = builder.bytes;

    // The program's own start of its watchdog, on the client the window reads.
    {
      std::lock_guard lock(ui.machine.client.mutex);
      ui.machine.client.state.reset();  // the fixture's loopback goes
    }
    children.child = [this]() -> std::unique_ptr<platform::ChildProcess> {
      ++starts;
      return std::make_unique<StandInChild>(starts == 1 ? first : second, 7000 + starts);
    };
    auto started = start_recovery_watchdog(ui.machine.client, children, "C:\\Tools\\quellmark.exe");
    ASSERT_TRUE(started) << failure_text(started);
    guard = std::move(started).value();
    std::lock_guard lock(ui.machine.client.mutex);
    ui.machine.client.state->transport.acknowledgement_timeout = 500ms;
  }

  void TearDown() override {
    if (guard) (void)guard->shutdown();
  }

  // Three new workers meet the rule, in one cycle of the runner on the window's shared record.
  void cycle() {
    for (int i = 0; i < 3; ++i) {
      const std::uint32_t pid = next_pid++;
      ui.machine.system.processes.add(pid, "worker.exe", kWorkerPath).creation_time = pid * 10;
      workers.push_back(pid);
    }
    CycleInputs inputs;
    inputs.settings = std::make_shared<const Settings>(hard_rule_settings(true));
    const CycleResult result = run_runner_cycle(*runner, services, *ui.shared, std::move(inputs));
    ui.machine.clock.advance(result.wait.value_or(1s));
  }

  std::uint64_t affinity(std::uint32_t pid) {
    return ui.machine.control.attributes(pid).affinity.value_or(
        ui.machine.control.system_affinity_mask);
  }

  std::vector<RecoveryEntry> mirror() {
    std::lock_guard lock(ui.machine.client.mutex);
    return ui.machine.client.state->journal_mirror;
  }

  bool shows(const std::string& text) {
    const std::vector<std::string> drawn = testing::drawn_texts(ui.draw());
    return std::find(drawn.begin(), drawn.end(), text) != drawn.end();
  }

  std::size_t entries(ActionResult result) {
    std::lock_guard lock(ui.shared->mutex);
    return static_cast<std::size_t>(
        std::count_if(ui.shared->state.action_log_entries->begin(),
                      ui.shared->state.action_log_entries->end(),
                      [result](const ActionLogEntry& e) { return e.result == result; }));
  }

  UiFixture ui;
  // Takes every command; one of them, when asked, it answers 1.2 s late.
  std::atomic<bool> answer_next_late{false};
  WatchdogStandIn first{[this](const RecoveryCommand&) {
    if (answer_next_late.exchange(false)) std::this_thread::sleep_for(1200ms);
    return std::string("ok");
  }};
  JournalModel replacement_journal;
  WatchdogStandIn second{[this](const RecoveryCommand& c) {
    replacement_journal.apply(c);
    return std::string("ok");
  }};
  FakeChildProcesses children;
  int starts = 0;
  std::shared_ptr<WatchdogShutdownGuard> guard;
  RunnerServices services = ui.machine.services(default_feature_passes);
  std::unique_ptr<RunnerState> runner =
      std::make_unique<RunnerState>(ui.machine.clock.now(), default_feature_passes());
  std::uint32_t next_pid = 9000;
  std::vector<std::uint32_t> workers;
};

TEST_F(LateWatchdog, IsEndedAndReplacedAndTheRuleStaysOnWithTheSettingsUnchanged) {
  const Settings before = clone_settings(ui.state().settings.persisted());
  bool blocked_seen = false;
  for (int i = 0; i < kCycles; ++i) {
    SCOPED_TRACE("cycle " + std::to_string(i));
    if (i == kLateCycle) answer_next_late = true;
    cycle();
    ui.send(msg::Tick{});
    if (i == kLateCycle) {
      // The late watchdog was ended at once; until the next cycle replaces it no change can be
      // made, and Home says so.
      EXPECT_EQ(starts, 1);
      EXPECT_TRUE(ui.runtime->crash_protection_off());
      EXPECT_TRUE(shows("Crash protection is off"));
      EXPECT_FALSE(shows("Master switch disabled"));
      blocked_seen = true;
    } else {
      EXPECT_FALSE(ui.runtime->crash_protection_off());
      EXPECT_FALSE(shows("Crash protection is off"));
    }
  }
  ASSERT_TRUE(blocked_seen);
  EXPECT_EQ(starts, 2) << "one replacement";

  // Every worker is confined, those the late watchdog kept waiting too.
  for (std::uint32_t pid : workers)
    EXPECT_EQ(affinity(pid), kRuleMask) << pid;
  // The replacement holds every journaled change.
  const std::vector<RecoveryEntry> journaled = mirror();
  EXPECT_EQ(journaled.size(), workers.size());
  EXPECT_EQ(replacement_journal.journal(), journaled);

  // The journal's failures were told as failures, but counted against nothing: no executable was
  // suppressed, nothing was handed to the settings, and the rule is on in what was saved.
  EXPECT_GT(entries(ActionResult::Fail), 0u);
  EXPECT_EQ(entries(ActionResult::Skip), 0u);
  EXPECT_EQ(ui.shared->suppressed_generation.load(), 0u);
  EXPECT_TRUE(ui.persistence->saved.empty());
  const Settings& after = ui.state().settings.persisted();
  ASSERT_EQ(after.processor_affinity_hard.rules.size(), 1u);
  EXPECT_TRUE(after.processor_affinity_hard.rules[0].enabled);
  EXPECT_TRUE(after == before);

  // The window told the replacement, not as an error.
  EXPECT_EQ(ui.state().status,
            "Crash protection was lost for a moment: the recovery watchdog did not answer in time "
            "and was ended. A new watchdog was started and holds every change Quellmark has "
            "made.");
  EXPECT_TRUE(shows("Crash protection restored"));
  EXPECT_TRUE(shows("Master switch disabled"));
}

}  // namespace
}  // namespace quellmark
