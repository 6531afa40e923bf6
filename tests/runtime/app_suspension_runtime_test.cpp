// App Suspension, the CPU Limiter and By Running App as the runner drives them: the cycle's
// pass and its published block, the thaws on Alt-Tab and on shell clicks, the commands that make
// the pass run or publish in its stead, and restore-all's releases.

#include <gtest/gtest.h>

#include "runtime/activity_fixture.h"
#include "runtime/command_executor.h"
#include "runtime/runner_activity.h"
#include "runtime/runtime_fixture.h"
#include "support/fake_duty_cycle_timer.h"
#include "runtime/suspension_jobs.h"
#include "support/fake_suspension.h"

namespace quellmark {
namespace {

using namespace std::chrono_literals;
using Step = ScheduledStep;
namespace vk = platform::virtual_key;

// The shell owns window 1 and starts in the foreground, the game owns window 2, and the chat
// process owns no window at all. The tests rely on that difference to tell which processes a thaw
// reaches.
constexpr std::uint32_t kShell = 500;
constexpr std::uint32_t kGame = 4312;
constexpr std::uint32_t kChat = 4400;
constexpr const char* kGamePath = "C:\\Games\\game.exe";
constexpr const char* kChatPath = "C:\\Apps\\chat.exe";
constexpr std::size_t kSuspensionStep = static_cast<std::size_t>(Step::AppSuspension);

AppSuspensionRule suspendable(std::string path) {
  AppSuspensionRule rule;
  rule.enabled = true;
  rule.executable_path = std::move(path);
  return rule;
}

// With no background delay, one cycle is enough to freeze both listed apps. The shell's path is
// not listed, so a freeze of the shell has to come from a command.
Settings suspension_settings() {
  Settings settings = testing::quiet_settings();
  settings.app_suspension.enabled = true;
  settings.app_suspension.background_delay_seconds = 0;
  settings.app_suspension.suspendable_apps = {suspendable(kGamePath), suspendable(kChatPath)};
  return settings;
}

class AppSuspensionRuntime : public ::testing::Test {
 protected:
  AppSuspensionRuntime() {
    auto& processes = fixture.system.processes;
    processes.add(kShell, "shell.exe", "C:\\Apps\\shell.exe");
    processes.add(kGame, "game.exe", kGamePath);
    processes.add(kChat, "chat.exe", kChatPath);
    auto& windows = fixture.system.windows;
    windows.add(1, kShell);
    windows.add(2, kGame);
    windows.add(90, 90).class_name = "Shell_TrayWnd";
    windows.foreground = 1;
    windows.cursor = platform::ScreenPoint{10, 10};
    services.seams.suspension = &jobs;
    services.seams.duty_cycle = &timers;
    services.seams.activity = &devices.services;
    services.execute_commands = execute_runtime_commands;
    state = make_runner_state(services);
  }
  // Releases whatever a test left frozen while the fakes are still alive, since members are
  // destroyed after this body. A test that has called restore_all itself gets a second call here.
  ~AppSuspensionRuntime() override { (void)restore_all(*state, services); }

  // The clock moves before the cycle runs. The default step puts 3 s between repeated calls, while
  // passing 0ms runs a cycle without moving the time.
  CycleResult cycle(const Settings& settings, PendingFlags flags = {},
                    std::vector<RuntimeCommand> commands = {},
                    std::chrono::milliseconds after = 3s) {
    fixture.clock.advance(after);
    CycleInputs inputs;
    inputs.settings = std::make_shared<const Settings>(settings);
    inputs.pending = flags;
    inputs.commands = std::move(commands);
    return run_runner_cycle(*state, services, *shared, std::move(inputs));
  }
  bool frozen(std::uint32_t pid) {
    return testing::instance_frozen(jobs, fixture.system.processes, pid);
  }
  // Returns a copy taken under the mutex, so the lock is gone before the caller compares it or
  // runs another cycle.
  AppSuspensionStatus published() {
    std::lock_guard lock(shared->mutex);
    return shared->state.status->app_suspension;
  }
  std::uint64_t generation() {
    std::lock_guard lock(shared->mutex);
    return shared->state.status_generation;
  }
  std::vector<std::string> reasons() {
    std::vector<std::string> texts;
    for (const ActionLogEntry& entry : action_log_entries(state->log))
      texts.push_back(entry.reason);
    return texts;
  }
  // Runs the interaction check by itself, outside a cycle and at the clock's current time. The
  // clock is not advanced here, so a test sets the gap between two checks with
  // fixture.clock.advance.
  void check_interaction() {
    RuntimeObservations observations(services.providers);
    PassEnvironment env = pass_environment(services);
    const Settings settings = suspension_settings();
    PassCall call{env,          state->controls, state->log,         settings,
                  observations, shared.get(),    fixture.clock.now()};
    run_interaction_check(*state, *find_suspension_interaction(*state), call, devices.services,
                          services.providers, fixture.clock);
  }
  // A Process List suspend of one process, answered on `receiver`.
  std::vector<RuntimeCommand> suspend_command(std::uint32_t pid, RuntimeReplyReceiver& receiver) {
    auto [sender, paired] = make_one_shot<RuntimeCommandReply>();
    receiver = std::move(paired);
    // The pid must belong to a process in the fake table. The target carries its creation time
    // along with the pid, so it names this instance rather than the bare number.
    const testing::FakeProcess& process = *fixture.system.processes.find(pid);
    std::vector<RuntimeCommand> commands;
    commands.push_back(RuntimeCommand::for_targets(
        RuntimeCommandKind::SuspendOrResume, 1,
        {ProcessActionTarget::identified({process.exe_file, process.image_path->text, 1,
                                          process.creation_time, pid, ServiceAccount::None})},
        std::move(sender)));
    return commands;
  }
  // Counts over the whole action log, so the number grows through a test: two processes thawed
  // twice give 4, not 2.
  std::size_t thaw_lines() {
    const auto all = reasons();
    return static_cast<std::size_t>(
        std::count(all.begin(), all.end(), "Thawed because the user interacted with the window."));
  }

  // The order of these members matters. The fakes below are built on fixture, services and shared
  // come from it, and state is filled in by the constructor body and destroyed first.
  testing::RuntimeFixture fixture;
  testing::FakeSuspension jobs{fixture.system.processes, fixture.threads};
  testing::FakeDutyCycleTimers timers{
      [this](std::chrono::nanoseconds by) { fixture.clock.advance(by); }};
  testing::FakeActivityDevices devices{fixture.system.windows};
  RunnerServices services = fixture.services(default_feature_passes);
  testing::RecordingWakeWords words;
  std::shared_ptr<RuntimeShared> shared = fixture.shared(default_settings(), words);
  std::unique_ptr<RunnerState> state;
};

TEST_F(AppSuspensionRuntime, TheCycleFreezesPublishesAndThenStaysSilent) {
  const CycleResult first = cycle(suspension_settings());
  EXPECT_TRUE(first.ran[kSuspensionStep]);
  EXPECT_TRUE(frozen(kGame));
  EXPECT_TRUE(frozen(kChat));
  EXPECT_EQ(published().suspended_pids, (std::vector<std::uint32_t>{kGame, kChat}));
  EXPECT_EQ(state->due[static_cast<std::size_t>(Step::InteractionCheck)], fixture.clock.now())
      << "what it froze is watched from the next check on";

  // After the first cycle nothing changes any more, so three further cycles, 9 s in all, must
  // leave both the status counter and the number of watchdog commands where they are.
  const std::uint64_t seen = generation();
  const std::size_t journal = fixture.watchdog.commands().size();
  for (int i = 0; i < 3; ++i)
    (void)cycle(suspension_settings());
  EXPECT_EQ(generation(), seen);
  EXPECT_EQ(fixture.watchdog.commands().size(), journal);
}

// A freeze the journal cannot take is not made and is told, but counts against no app: ten
// cycles without a watchdog freeze nothing and suppress nothing.
TEST_F(AppSuspensionRuntime, AFreezeTheJournalCannotTakeCountsAgainstNoApp) {
  {
    std::lock_guard lock(fixture.client.mutex);
    fixture.client.state.reset();
  }
  for (int i = 0; i < 10; ++i)
    (void)cycle(suspension_settings());
  EXPECT_FALSE(frozen(kGame));
  EXPECT_FALSE(frozen(kChat));
  // Counting the failures keeps the loop from passing on an empty log: at least one entry must be
  // a failure with the expected recovery text.
  std::size_t failed = 0;
  for (const ActionLogEntry& entry : action_log_entries(state->log)) {
    EXPECT_EQ(entry.reason.find("Stopped retrying"), std::string::npos) << entry.reason;
    if (entry.result == ActionResult::Fail) {
      ++failed;
      EXPECT_EQ(entry.reason, kRecoveryNotInitializedText);
    }
  }
  EXPECT_GT(failed, 0u);
  std::lock_guard lock(shared->mutex);
  for (const auto& list : shared->state.suppressed.executables)
    EXPECT_TRUE(list.empty());
  EXPECT_EQ(shared->suppressed_generation.load(), 0u);
}

TEST_F(AppSuspensionRuntime, AltTabThawsTheHeldOwnersOfTopLevelWindows) {
  (void)cycle(suspension_settings());
  ASSERT_TRUE(frozen(kGame));
  // Window 2 belongs to the game, so the flag reaches it and leads to one thaw line; the chat
  // process has no window through which it could be found.
  PendingFlags shortcut;
  shortcut.suspension_shortcut_pressed = true;
  (void)cycle(suspension_settings(), shortcut);
  EXPECT_FALSE(frozen(kGame)) << "it owns a window";
  EXPECT_TRUE(frozen(kChat)) << "it owns none";
  EXPECT_EQ(thaw_lines(), 1u);
  EXPECT_EQ(published().thawed_paths, (std::vector<std::string>{kGamePath}));
}

TEST_F(AppSuspensionRuntime, ButtonsHeldOverTheShellHalfASecondApartThawOnce) {
  (void)cycle(suspension_settings());
  // The left button is down and the cursor is over window 90, whose class is Shell_TrayWnd. That
  // thaws both apps, including the chat process that owns no window, with one log line each.
  devices.keys.down = {vk::kLeftButton};
  fixture.system.windows.window_under_cursor = 90;
  check_interaction();
  EXPECT_FALSE(frozen(kGame));
  EXPECT_FALSE(frozen(kChat));
  EXPECT_EQ(thaw_lines(), 2u);
  // Frozen again at once; a second press 500 ms later thaws nothing.
  state->controls.app_suspension.thawed.clear();
  // Making the pass due now, with the thawed list just cleared, lets a cycle with a 0ms step
  // freeze both again. The clock still stands at the first check, so the gaps below count from it.
  state->due[kSuspensionStep] = fixture.clock.now();
  (void)cycle(suspension_settings(), {}, {}, 0ms);
  ASSERT_TRUE(frozen(kGame));
  fixture.clock.advance(500ms);
  check_interaction();
  EXPECT_TRUE(frozen(kGame));
  EXPECT_EQ(thaw_lines(), 2u);
  // 500 ms + 250 ms = 750 ms since the check that last thawed; the check at 500 ms, which thawed
  // nothing, did not restart the wait.
  fixture.clock.advance(250ms);
  check_interaction();
  EXPECT_FALSE(frozen(kGame)) << "750 ms after the first";
  EXPECT_EQ(thaw_lines(), 4u);
}

TEST_F(AppSuspensionRuntime, ASuspendCommandRunsThePassAndARequestPublishesInItsStead) {
  // App Suspension is off in these settings, so the command alone opens the step's gate; the
  // published kind stays Disabled while the pid is listed as suspended.
  Settings off = testing::quiet_settings();
  RuntimeReplyReceiver receiver;
  CycleResult result = cycle(off, {}, suspend_command(kGame, receiver));
  ASSERT_TRUE(receiver.receive());
  EXPECT_TRUE(frozen(kGame));
  EXPECT_TRUE(result.gates[kSuspensionStep]);
  EXPECT_TRUE(result.ran[kSuspensionStep]);
  EXPECT_EQ(published().kind, AppSuspensionStatusKind::Disabled);
  EXPECT_EQ(published().suspended_pids, (std::vector<std::uint32_t>{kGame}));
  // Held, the pass keeps running with the feature off.
  result = cycle(off);
  EXPECT_TRUE(result.gates[kSuspensionStep]);
  EXPECT_TRUE(frozen(kGame)) << "a manual suspension stays";

  auto [request_sender, request_receiver] = make_one_shot<RuntimeCommandReply>();
  std::vector<RuntimeCommand> requests;
  requests.push_back(
      RuntimeCommand::app_suspension_request(kGamePath, false, std::move(request_sender)));
  result = cycle(off, {}, std::move(requests));
  ASSERT_TRUE(request_receiver.receive());
  EXPECT_FALSE(frozen(kGame));
  EXPECT_FALSE(result.ran[kSuspensionStep]) << "the request's block stands for this cycle";
  EXPECT_EQ(published().thawed_paths, (std::vector<std::string>{kGamePath}));
}

TEST_F(AppSuspensionRuntime, RestoreAllResumesEverythingStillHeld) {
  (void)cycle(suspension_settings());
  // The shell is in the foreground and in no rule, so this command adds a manual suspension beside
  // the two automatic ones. Restore-all then logs them under different reasons, 2 and 1.
  RuntimeReplyReceiver receiver;
  (void)cycle(suspension_settings(), {}, suspend_command(kShell, receiver));
  ASSERT_TRUE(frozen(kShell));

  EXPECT_EQ(restore_all(*state, services), std::nullopt);
  for (std::uint32_t pid : {kGame, kChat, kShell})
    EXPECT_FALSE(frozen(pid)) << pid;
  const auto all = reasons();
  EXPECT_EQ(std::count(all.begin(), all.end(), "automation disabled"), 2);
  EXPECT_EQ(std::count(all.begin(), all.end(), "Quellmark is shutting down"), 1);
  // Both books must be empty: the pass's own collection of suspended processes and the suspension
  // records, which are read under their lock.
  EXPECT_TRUE(state->controls.app_suspension.suspended.empty());
  EXPECT_TRUE(state->controls.suspension->lock()->records.empty());
}

TEST_F(AppSuspensionRuntime, ARestoreThatFailsSaysHowManyStayed) {
  RuntimeReplyReceiver receiver;
  (void)cycle(testing::quiet_settings(), {}, suspend_command(kGame, receiver));
  ASSERT_TRUE(frozen(kGame));
  // Two error codes are queued, and the expected text joins the failures of two restore parts for
  // the same process.
  jobs.failures["SetInformationJobObject"] = {31, 31};
  EXPECT_EQ(restore_all(*state, services),
            "App Suspension restoration failed: Failed to restore 1 App Suspension process(es).; "
            "Suspension restoration failed: PID 4312: SetInformationJobObject freeze=false failed "
            "with error 31.");
  EXPECT_TRUE(frozen(kGame)) << "still journaled for the watchdog";
  EXPECT_EQ(state->controls.app_suspension.suspended.count(kGame), 1u);
  // Clears what may be left of the injected errors before the destructor calls restore_all again.
  jobs.failures.clear();
}

Settings running_app_settings() {
  Settings settings = testing::quiet_settings();
  settings.by_running_app.enabled = true;
  auto rule = [](std::string name, std::string path, std::optional<std::string> plan) {
    ByRunningAppRule r;
    r.enabled = true;
    r.name = std::move(name);
    r.executable_path = std::move(path);
    r.power_plan_guid = std::move(plan);
    return r;
  };
  // The order of the rules is what is tested: the first names the running game but has no plan, so
  // the choice falls between Chat at index 1 and Game at index 2.
  settings.by_running_app.rules = {
      rule("No plan", kGamePath, std::nullopt),
      rule("Chat", kChatPath, "8c5e7fda-e8bf-4a96-9a85-a6e23a8c635c"),
      rule("Game", kGamePath, "381b4222-f694-41f0-9685-ff5bb260df2e"),
  };
  return settings;
}

TEST_F(AppSuspensionRuntime, ByRunningAppPublishesTheEarliestRuleWithAPlanOnlyOnChange) {
  (void)cycle(running_app_settings());
  RunningAppStatus texts;
  {
    std::lock_guard lock(shared->mutex);
    texts = shared->state.status->by_running_app;
  }
  EXPECT_EQ(texts.label, "Chat") << "the rule without a plan never matches; then the list order";
  EXPECT_EQ(texts.process_name, "chat.exe");
  ASSERT_TRUE(state->controls.running_app_match);
  EXPECT_EQ(state->controls.running_app_match->pid, kChat);
  const std::uint64_t seen = generation();
  (void)cycle(running_app_settings());
  EXPECT_EQ(generation(), seen);

  fixture.system.processes.exit(kChat);
  (void)cycle(running_app_settings());
  std::lock_guard lock(shared->mutex);
  EXPECT_EQ(shared->state.status->by_running_app.label, "Game");
}

}  // namespace
}  // namespace quellmark
