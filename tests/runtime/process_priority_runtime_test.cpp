// A Process Priority rule on the simulated machine, end to end through the runner's cycles: the
// claim, the action log, steadiness, release when switched off, restore on stop, suppression.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "runtime/runner.h"
#include "recovery/recovery_helper.h"
#include "runtime/runtime_fixture.h"
#include "support/fake_program.h"

namespace quellmark {
namespace {

using namespace std::chrono_literals;
using testing::RuntimeFixture;

// Windows priority class values as the simulated processes hold them. The settings use the
// PriorityClass enum instead, so the tests compare across that conversion.
constexpr std::uint32_t kHigh = 0x80;
constexpr std::uint32_t kNormal = 0x20;
constexpr std::uint32_t kBelowNormal = 0x4000;

// Two levels in one section: every process gets the default, BelowNormal, and game.exe gets High
// from its own rule. The distance between the two values lets a test tell which level decided.
Settings game_rule_settings() {
  Settings settings = default_settings();
  settings.general.enabled = true;
  ProcessPrioritySettings& section = settings.process_priority;
  section.enabled = true;
  // With foreground detection off the background values govern, whatever window is in front.
  section.foreground_detection_enabled = false;
  section.background_priority = PriorityClass::BelowNormal;
  section.preserve_background_priority = false;
  ProcessExclusionRule rule;
  rule.enabled = true;
  rule.executable_path = "C:\\Games\\game.exe";
  rule.process_background_priority = PriorityClass::High;
  section.exclusions.push_back(rule);
  return settings;
}

// Holds one runner state across cycles, with one process that the rule names and one that only the
// default reaches.
class ProcessPriorityRuntime : public ::testing::Test {
 protected:
  ProcessPriorityRuntime() {
    fixture_.system.processes.add(200, "game.exe", "C:\\Games\\game.exe").creation_time = 11;
    fixture_.system.processes.add(201, "tool.exe", "C:\\Tools\\tool.exe").creation_time = 12;
  }

  // Advances by the wait the runner itself asked for, or 3 s if it gave none, so retries and later
  // passes come at the runner's own pace. The result is kept for tests that look at it.
  void cycle(const Settings& settings) {
    CycleInputs inputs;
    inputs.settings = std::make_shared<const Settings>(settings);
    last_ = run_runner_cycle(*state_, services_, *shared_, std::move(inputs));
    fixture_.clock.advance(last_.wait.value_or(3s));
  }

  // Reads the value the simulated process has now, not what the runner believes it has set.
  std::uint32_t priority(std::uint32_t pid) {
    return fixture_.control.attributes(pid).priority_class;
  }

  // Returns a copy made under the lock, so a test can go through it while later cycles publish new
  // lists.
  std::vector<ActionLogEntry> published_log() {
    std::lock_guard lock(shared_->mutex);
    return *shared_->state.action_log_entries;
  }

  // services_, shared_ and state_ are initialised from fixture_, and shared_ from words_ too, so
  // these two have to be declared first.
  RuntimeFixture fixture_;
  testing::RecordingWakeWords words_;
  RunnerServices services_ = fixture_.services(default_feature_passes);
  std::shared_ptr<RuntimeShared> shared_ = fixture_.shared(game_rule_settings(), words_);
  std::unique_ptr<RunnerState> state_ =
      std::make_unique<RunnerState>(fixture_.clock.now(), default_feature_passes());
  CycleResult last_;
};

// Apply, two steady cycles, then release, all on one runner state; the log is expected to grow
// from one entry to two and no further.
TEST_F(ProcessPriorityRuntime, RuleAppliesOnceLogsOnceAndRestoresWhenSwitchedOff) {
  Settings settings = game_rule_settings();
  cycle(settings);
  EXPECT_EQ(priority(200), kHigh);
  EXPECT_EQ(priority(201), kBelowNormal);
  std::vector<ActionLogEntry> log = published_log();
  // Both changes share a single entry. It speaks for two processes, so it carries no process id.
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].result, ActionResult::Apply);
  EXPECT_EQ(log[0].feature, ActionLogFeature::process_priority);
  EXPECT_EQ(log[0].reason, "Priority updated for 2 process(es).");
  EXPECT_EQ(log[0].process_id, std::nullopt);
  {
    std::lock_guard lock(shared_->mutex);
    EXPECT_EQ(shared_->state.status->process_priority.status_text,
              "Process priority defaults active.");
    EXPECT_EQ(shared_->state.status->process_priority.adjusted_processes, 2u);
  }

  // Taken after the first cycle, so any write or publication in the next two cycles shows as a
  // difference.
  const int writes = fixture_.control.writes;
  const std::uint64_t generation = shared_->status_generation_hint.load();
  cycle(settings);
  cycle(settings);
  EXPECT_EQ(fixture_.control.writes, writes) << "a steady state writes nothing";
  EXPECT_EQ(published_log().size(), 1u);
  EXPECT_EQ(shared_->status_generation_hint.load(), generation) << "nothing new to show";

  // Only this feature goes off and the master switch stays on, so the reason names the feature's
  // defaults and not the automation.
  settings.process_priority.enabled = false;
  cycle(settings);
  EXPECT_EQ(priority(200), kNormal);
  EXPECT_EQ(priority(201), kNormal);
  log = published_log();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[1].result, ActionResult::Restore);
  EXPECT_EQ(log[1].reason,
            "Restored process priority for 2 process(es): Process priority defaults disabled.");
  // The release itself was done in the previous cycle; this one finds nothing to hold or to
  // configure and reports no work left.
  cycle(settings);
  EXPECT_FALSE(last_.work_left) << "nothing held, nothing configured";
}

// The runner keeps what it found of each process from cycle to cycle; a change of the rules,
// or of the profile in force, is looked up again in the next cycle.
TEST_F(ProcessPriorityRuntime, ARuleChangedBetweenCyclesDecidesTheNextOne) {
  Settings settings = game_rule_settings();
  cycle(settings);
  cycle(settings);
  ASSERT_EQ(priority(200), kHigh);

  // Only the priority changes while the path stays, so an answer remembered from the earlier
  // cycles would still say High.
  settings.process_priority.exclusions[0].process_background_priority = PriorityClass::Normal;
  cycle(settings);
  EXPECT_EQ(priority(200), kNormal);
  // Moving the rule to the other program swaps the roles: game.exe drops to the default
  // BelowNormal, and tool.exe takes the rule's Normal.
  settings.process_priority.exclusions[0].executable_path = "C:\\Tools\\tool.exe";
  cycle(settings);
  EXPECT_EQ(priority(200), kBelowNormal);
  EXPECT_EQ(priority(201), kNormal);

  // On battery the profile's own rules govern (the game's at another place in its list), and on
  // mains the snapshot's again.
  Settings battery = game_rule_settings();
  Settings& profile = battery.on_battery.emplace(game_rule_settings());
  std::vector<ProcessExclusionRule>& rules = profile.process_priority.exclusions;
  // Puts a copy of the game's rule in front and then points it at a program that is not running.
  // The game's rule is now at index 1 in the profile and at index 0 in the snapshot, so a position
  // remembered from one list would pick the wrong rule in the other.
  rules.insert(rules.begin(), rules[0]);
  rules[0].executable_path = "C:\\Other\\absent.exe";
  rules[1].process_background_priority = PriorityClass::Idle;
  // Still on mains, so the profile is present but unused and the snapshot's High applies.
  // Unplugging then brings the profile's Idle, 0x40, and plugging in brings High back, with the
  // same settings throughout.
  cycle(battery);
  EXPECT_EQ(priority(200), kHigh);
  fixture_.power.unplug();
  cycle(battery);
  EXPECT_EQ(priority(200), 0x40u);
  fixture_.power.plug_in();
  cycle(battery);
  EXPECT_EQ(priority(200), kHigh);
}

// Restores directly after a single cycle, with the rule still enabled, so the return to Normal
// comes from stopping and not from a settings change. An empty result means there was no failure
// to report.
TEST_F(ProcessPriorityRuntime, StoppingRestoresEveryProcess) {
  cycle(game_rule_settings());
  ASSERT_EQ(priority(200), kHigh);
  EXPECT_EQ(restore_all(*state_, services_), std::nullopt);
  EXPECT_EQ(priority(200), kNormal);
  EXPECT_EQ(priority(201), kNormal);
}

TEST_F(ProcessPriorityRuntime, AProcessThatKeepsRefusingIsSuppressedAndAnnouncedOnce) {
  // Twenty queued refusals are far more than the three attempts expected, so the fake does not
  // start to succeed midway and hide the suppression.
  fixture_.control.failures["SetPriorityClass"] = std::vector<std::uint32_t>(20, 1);
  Settings settings = game_rule_settings();
  // Without a default for other processes, tool.exe is left alone and every refusal belongs to
  // game.exe.
  settings.process_priority.background_priority = PriorityClass::Default;  // only the rule
  // Three cycles would be enough for the three failures. The others check that no fourth attempt
  // is logged and the announcement is not repeated.
  for (int i = 0; i < 6; ++i)
    cycle(settings);

  std::vector<ActionLogEntry> log = published_log();
  int fails = 0;
  int announcements = 0;
  for (const ActionLogEntry& entry : log) {
    if (entry.result == ActionResult::Fail) ++fails;
    if (entry.result == ActionResult::Skip &&
        entry.reason == "Stopped retrying Process Priority after 3 failed attempts.") {
      ++announcements;
      EXPECT_EQ(entry.process_id, 200u);
    }
  }
  // The loop above only counts, so these totals catch both a missing entry and a repeated one.
  EXPECT_EQ(fails, 3);
  EXPECT_EQ(announcements, 1);
  std::lock_guard lock(shared_->mutex);
  const auto& reported =
      shared_->state.suppressed
          .executables[static_cast<std::size_t>(ReportedExecutableList::ProcessPriority)];
  EXPECT_THAT(reported, ::testing::ElementsAre("C:\\Games\\game.exe"));
  EXPECT_EQ(shared_->suppressed_generation.load(), 1u) << "reported once";
}

// Follows one failed restore through three cycles: the release that fails, a retry that fails and
// is reported, and a retry that succeeds once access is back.
TEST_F(ProcessPriorityRuntime, ARestoreThatKeepsFailingIsRetriedAndNamedInTheRuntimeError) {
  Settings settings = game_rule_settings();
  settings.process_priority.background_priority = PriorityClass::Default;  // only the rule
  cycle(settings);
  ASSERT_EQ(priority(200), kHigh);

  // Windows now refuses the handle the restore needs.
  fixture_.system.processes.find(200)->allowed_access = 0x1000;
  settings.process_priority.enabled = false;
  cycle(settings);  // the release fails and is queued for the retry pass
  // The refused restore leaves the process at High, so there is still something for the retry to
  // put back.
  ASSERT_EQ(priority(200), kHigh);
  {
    std::lock_guard lock(shared_->mutex);
    // Cleared between the two cycles so that the message checked next must come from the retry and
    // cannot be left over from the release.
    shared_->state.runtime_error.reset();
  }
  cycle(settings);  // the retry, a second later
  {
    std::lock_guard lock(shared_->mutex);
    EXPECT_EQ(shared_->state.runtime_error,
              "Process Priority restoration failed for game.exe (200): Access denied.");
  }
  // Full access again. The extra second comes on top of the wait the last cycle asked for, which
  // gives the next retry time to fall due.
  fixture_.system.processes.find(200)->allowed_access = 0xFFFFFFFF;
  fixture_.clock.advance(1s);
  cycle(settings);
  EXPECT_EQ(priority(200), kNormal);
}

// The watchdog child runs the program's own executable: a default that matches every process
// must still leave it alone.
TEST(ProcessPriorityWatchdog, ADefaultMatchingEveryProcessLeavesTheWatchdogAlone) {
  // Builds its own services around one RecoveryClient, shared by the watchdog start and the
  // control context, instead of using the class above. The watchdog is simulated, but its process
  // id has to reach the runner's refusal the same way.
  constexpr std::uint32_t kWatchdogPid = 4001;
  RuntimeFixture fixture;
  fixture.system.processes.add(kWatchdogPid, "quellmark.exe", "C:\\Tools\\quellmark.exe")
      .creation_time = 6;
  fixture.system.processes.add(300, "tool.exe", "C:\\Tools\\tool.exe").creation_time = 9;

  RecoveryClient client;
  testing::WatchdogStandIn watchdog;
  testing::FakeChildProcesses children;
  children.child = [&] { return std::make_unique<testing::StandInChild>(watchdog, kWatchdogPid); };
  auto guard = start_recovery_watchdog(client, children, "C:\\Tools\\quellmark.exe");
  // Stops the test here if the start failed, since the guard is dereferenced at the end.
  ASSERT_TRUE(guard) << failure_text(guard);

  ControlContext context{fixture.system.processes, fixture.control, fixture.system.paths, client,
                         testing::kOwnPid};
  RunnerServices services{
      context,
      fixture.threads,
      fixture.power,
      fixture.clock,
      system_observation_providers(fixture.system.processes, fixture.system.windows),
      default_feature_passes,
      answer_commands_unavailable};
  testing::RecordingWakeWords words;
  Settings settings = default_settings();
  settings.general.enabled = true;
  settings.process_priority.enabled = true;
  settings.process_priority.foreground_detection_enabled = false;
  // No rule is added: Idle applies as a plain default, so nothing in the settings themselves
  // spares the watchdog.
  settings.process_priority.background_priority = PriorityClass::Idle;
  settings.process_priority.preserve_background_priority = false;
  auto shared = fixture.shared(settings, words);
  RunnerState state(fixture.clock.now(), default_feature_passes());
  CycleInputs inputs;
  inputs.settings = std::make_shared<const Settings>(settings);
  run_runner_cycle(state, services, *shared, std::move(inputs));

  constexpr std::uint32_t kIdle = 0x40;
  // Checked first as a control: unless the default reached an ordinary process, the two untouched
  // ones below would prove nothing.
  EXPECT_EQ(fixture.control.attributes(300).priority_class, kIdle) << "the default applies";
  EXPECT_EQ(fixture.control.attributes(kWatchdogPid).priority_class, kNormal);
  EXPECT_EQ(fixture.control.attributes(testing::kOwnPid).priority_class, kNormal);
  // Refused before the control layer's open (observation still probes it, as every process).
  for (const testing::OpenCall& open : fixture.system.processes.opens) {
    if (open.pid == kWatchdogPid) {
      // On Windows 0x1200 combines limited query (0x1000) with the right to set process
      // information (0x0200). Opens with other access, such as those made while observing, are
      // allowed.
      EXPECT_NE(open.access, 0x1200u);
    }
  }
  // The checks inside the loop also pass when no entry matches, so the flag is needed to require
  // that the refusal was logged.
  bool refusal_logged = false;
  for (const ActionLogEntry& entry : action_log_entries(state.log)) {
    if (entry.process_id == kWatchdogPid) {
      EXPECT_EQ(entry.result, ActionResult::Skip);
      EXPECT_EQ(entry.reason, "Quellmark cannot modify this process.");
      refusal_logged = true;
    }
  }
  EXPECT_TRUE(refusal_logged);

  // The runner restores before the watchdog is shut down, while the client it was given still has
  // its partner.
  EXPECT_EQ(restore_all(state, services), std::nullopt);
  EXPECT_EQ(fixture.control.attributes(300).priority_class, kNormal);
  EXPECT_TRUE((*guard)->shutdown());
  // The id is reached through a free function and outlives this test's objects, so the shutdown
  // has to reset it to 0 before another test runs.
  EXPECT_EQ(watchdog_process_id().load(), 0u);
}

}  // namespace
}  // namespace quellmark
