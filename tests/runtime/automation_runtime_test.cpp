// The runtime handle with a real runner thread on the simulated machine: starting, waking,
// ending when idle, restarting, the command queue and shutdown.

#include "runtime/automation_runtime.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <thread>

#include "core/diagnostics_log.h"
#include "core/paths.h"
#include "platform/thread.h"
#include "runtime/runtime_fixture.h"
#include "support/temp_dir.h"
#include "support/fake_own_process_power.h"

namespace quellmark {
namespace {

using namespace std::chrono_literals;
using testing::RecordingPass;
using testing::RuntimeFixture;
using Step = ScheduledStep;

// Polls `condition` for up to five seconds.
bool eventually(const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (std::chrono::steady_clock::now() < deadline) {
    if (condition()) return true;
    std::this_thread::sleep_for(2ms);
  }
  // One last check after the deadline, so a condition that came true during the final sleep still
  // counts.
  return condition();
}

// A gate the test opens and closes.
struct Latch {
  std::mutex mutex;
  std::condition_variable changed;
  // Neither flag is set back, so one release lets each later enter_and_wait return at once. Runner
  // cycles after the first block are therefore not held up.
  bool entered = false;
  bool open = false;

  // Called on the runner thread. It announces its arrival before it waits, and the wait gives up
  // the mutex, so the test can see entered and later set open. Both flags share one condition
  // variable, hence notify_all.
  void enter_and_wait() {
    std::unique_lock lock(mutex);
    entered = true;
    changed.notify_all();
    changed.wait(lock, [this] { return open; });
  }
  void wait_entered() {
    std::unique_lock lock(mutex);
    changed.wait(lock, [this] { return entered; });
  }
  void release() {
    std::lock_guard lock(mutex);
    open = true;
    changed.notify_all();
  }
};

Settings priority_settings(bool enabled) {
  Settings settings = default_settings();
  settings.general.enabled = true;
  settings.process_priority.enabled = enabled;
  return settings;
}

class AutomationRuntimeTest : public ::testing::Test {
 protected:
  // Real time and real wake words: the runner thread sleeps as it would in the program.
  void start(const Settings& settings, std::function<void(RecordingPass&)> configure = nullptr) {
    shared_ = std::make_shared<RuntimeShared>(
        RuntimeSharedStart{std::make_shared<const Settings>(settings), 1, 1},
        platform::system_wake_words(), system_clock());
    RunnerServices services{
        fixture_.context,
        fixture_.threads,
        fixture_.power,
        system_clock(),
        system_observation_providers(fixture_.system.processes, fixture_.system.windows),
        [this, configure]() {
          // This factory can run after start has returned and again for a later runner, so
          // configure is captured by value and called on each new pass. What a test's own lambda
          // captures by reference has to outlive the runner.
          std::vector<std::unique_ptr<FeaturePass>> passes;
          auto pass = std::make_unique<RecordingPass>(
              Step::ProcessPriority, runs_,
              [](const Settings& s) { return s.general.enabled && s.process_priority.enabled; });
          // The default body is set before configure is called, so a test can replace it; a test
          // that does so has to count cycles itself if it needs them.
          pass->body = [this](PassCall&) { ++cycles_; };
          if (configure) configure(*pass);
          // A pass body can tell its runner by this count: 1 in the first, 2 in the one that
          // replaces it. Tests use that to fail in the first runner alone.
          ++runners_;
          passes.push_back(std::move(pass));
          return passes;
        },
        answer_commands_unavailable};
    runtime_ = std::make_unique<AutomationRuntime>(shared_, std::move(services), self_power_,
                                                   own_power_, nullptr);
  }

  void publish(const Settings& settings) {
    // Raised before use: generation_ starts at 1, so the first publication carries 2 and each
    // later one a higher number.
    PublishedSettings published{std::make_shared<const Settings>(settings), ++generation_, 1};
    publish_runtime_config(*runtime_, published);
  }

  RuntimeCommand command(std::optional<RuntimeReplyReceiver>* receiver = nullptr) {
    auto [sender, reply] = make_one_shot<RuntimeCommandReply>();
    if (receiver) receiver->emplace(std::move(reply));
    return RuntimeCommand::trim_memory_now(std::move(sender));
  }

  RuntimeFixture fixture_;
  testing::FakeOwnProcessPower own_power_;
  SelfPowerCell self_power_;
  std::vector<Step> runs_;
  std::atomic<int> cycles_{0};
  std::atomic<int> runners_{0};
  std::uint64_t generation_ = 1;
  std::shared_ptr<RuntimeShared> shared_;
  // Declared last, so it is destroyed first, before the fixture, the counters and the shared state
  // that the runner's passes refer to.
  std::unique_ptr<AutomationRuntime> runtime_;
};

TEST_F(AutomationRuntimeTest, AWakeDuringSleepRunsACyclePromptly) {
  start(priority_settings(true));
  runtime_->ensure_automation_worker(shared_->state.settings, false);
  ASSERT_TRUE(eventually([&] { return cycles_ >= 1; }));
  // 50 ms is far below the 3 s interval, so a second cycle in this time would mean the runner does
  // not sleep between passes.
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(cycles_, 1) << "the pass is next due in 3 s";

  // Timed from before the publication: a runner that slept on until its next due time would take
  // about 3 s, and the 1 s bound tells the two apart.
  const auto published_at = std::chrono::steady_clock::now();
  Settings changed = priority_settings(true);
  changed.process_priority.background_priority = PriorityClass::Idle;
  publish(changed);
  ASSERT_TRUE(eventually([&] { return cycles_ >= 2; }));
  EXPECT_LT(std::chrono::steady_clock::now() - published_at, 1s);
  EXPECT_EQ(runtime_->shutdown_automation_runtime(), std::nullopt);
}

TEST_F(AutomationRuntimeTest, AnIdleRunnerEndsAndALaterPublicationStartsANewOne) {
  start(priority_settings(false));
  runtime_->ensure_automation_worker(shared_->state.settings, false);
  EXPECT_FALSE(runtime_->runner_running()) << "nothing configured: no runner";

  // The true argument forces a worker although nothing is configured; the same call with false
  // started none, which is why runners_ is 1 and not 2.
  runtime_->ensure_automation_worker(shared_->state.settings, true);
  ASSERT_TRUE(eventually([&] { return !runtime_->runner_running(); }))
      << "the forced cycle, then an idle one, then the end";
  EXPECT_EQ(runners_, 1);
  {
    std::lock_guard lock(shared_->mutex);
    EXPECT_FALSE(shared_->state.worker_running);
  }

  publish(priority_settings(true));
  ASSERT_TRUE(eventually([&] { return runners_ == 2 && cycles_ >= 2; }));
  EXPECT_TRUE(runtime_->runner_running());
  EXPECT_EQ(runtime_->shutdown_automation_runtime(), std::nullopt);
  EXPECT_FALSE(runtime_->runner_running());
}

TEST_F(AutomationRuntimeTest, TheThirtyThirdWaitingCommandIsRefused) {
  Latch latch;
  // Holding the pass inside its cycle keeps the runner from taking more commands, so the queue
  // length below is exact.
  start(priority_settings(true),
        [&](RecordingPass& pass) { pass.body = [&](PassCall&) { latch.enter_and_wait(); }; });
  std::vector<std::optional<RuntimeReplyReceiver>> replies(70);
  ASSERT_TRUE(runtime_->enqueue_runtime_command(command(&replies[0])));
  latch.wait_entered();  // the runner took the first command and is inside its cycle

  // The first command has left the queue, so these 32 fill it exactly and the next one, the 33rd
  // waiting, is refused.
  for (int i = 1; i <= 32; ++i)
    ASSERT_TRUE(runtime_->enqueue_runtime_command(command(&replies[i])));
  auto refused = runtime_->enqueue_runtime_command(command(&replies[33]));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), RuntimeRequestError::queue_full());
  EXPECT_EQ(runtime_request_error_text(refused.error()),
            "Too many process control requests are already waiting. Try again shortly.");

  latch.release();
  // The queue has to drain before the second batch; indexes 34 to 65 are again 32 commands and
  // would not fit on top of leftovers.
  ASSERT_TRUE(eventually([&] {
    std::lock_guard lock(shared_->mutex);
    return shared_->state.commands.empty();
  }));
  for (int i = 34; i < 66; ++i)
    ASSERT_TRUE(runtime_->enqueue_runtime_command(command(&replies[i])));

  EXPECT_EQ(runtime_->shutdown_automation_runtime(), std::nullopt);
  // Every accepted command got exactly one answer; the refused one's channel just closed.
  for (int i : {0, 1, 32, 34, 65}) {
    // The sampled indexes are the command the runner took first, both ends of the first batch and
    // both ends of the second.
    SCOPED_TRACE(i);
    // The answer has two layers: the outer one says whether a reply arrived, the inner one whether
    // the command succeeded. These arrived with an error, while the refused command has no outer
    // value at all.
    auto answer = replies[i]->receive();
    ASSERT_TRUE(answer.has_value());
    EXPECT_FALSE(answer->has_value());
  }
  EXPECT_FALSE(replies[33]->receive().has_value());
}

TEST_F(AutomationRuntimeTest, ACommandQueuedDuringTheIdleRestoreIsAnsweredExactlyOnce) {
  Latch latch;
  std::atomic<int> restores{0};
  start(priority_settings(false), [&](RecordingPass& pass) {
    // With no work configured, the forced cycle is followed by the idle restore, and that is where
    // release_body holds the runner.
    pass.body = nullptr;
    pass.release_body = [&](PassCall&) -> std::optional<std::string> {
      if (restores++ == 0) latch.enter_and_wait();
      return std::nullopt;
    };
  });
  runtime_->ensure_automation_worker(shared_->state.settings, true);
  latch.wait_entered();  // the runner found no work and is restoring

  std::optional<RuntimeReplyReceiver> reply;
  // The command arrives when the runner has already found itself idle but has not finished
  // restoring, the moment at which it could be lost.
  ASSERT_TRUE(runtime_->enqueue_runtime_command(command(&reply)));
  latch.release();

  auto answer = reply->receive();
  ASSERT_TRUE(answer.has_value()) << "answered, not dropped";
  ASSERT_FALSE(answer->has_value());
  EXPECT_EQ(answer->error().kind, RuntimeRequestError::Kind::Failed)
      << "the continuing runner executed it";
  EXPECT_EQ(runners_, 2) << "one thread, continued with a fresh state";
  EXPECT_EQ(runtime_->shutdown_automation_runtime(), std::nullopt);
}

TEST_F(AutomationRuntimeTest, QueuedRequestsCarryTheirKindAndARelativeSuspensionPathIsRefused) {
  Latch latch;
  start(priority_settings(true),
        [&](RecordingPass& pass) { pass.body = [&](PassCall&) { latch.enter_and_wait(); }; });
  auto trim = runtime_->queue_memory_trim_now();
  ASSERT_TRUE(trim);
  // Waiting here makes sure the trim command has left the queue, so the count of 2 below covers
  // the suspension and GPU requests alone.
  latch.wait_entered();

  auto refused = runtime_->queue_app_suspension_request("game.exe", true);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(),
            RuntimeRequestError::failed("App Suspension requires an absolute executable path."));
  // The path is trimmed and its slashes are turned before it is queued: " C:/Games/game.exe " is
  // stored as C:\Games\game.exe.
  ASSERT_TRUE(runtime_->queue_app_suspension_request(" C:/Games/game.exe ", true));
  ASSERT_TRUE(runtime_->queue_gpu_priority_action({ProcessActionTarget::unidentified(true)}, 3));
  {
    std::lock_guard lock(shared_->mutex);
    ASSERT_EQ(shared_->state.commands.size(), 2u) << "the refused request queued nothing";
    const RuntimeCommand& suspension = shared_->state.commands[0];
    EXPECT_EQ(suspension.kind, RuntimeCommandKind::AppSuspensionRequest);
    ASSERT_NE(suspension.executable_path(), nullptr);
    EXPECT_EQ(*suspension.executable_path(), "C:\\Games\\game.exe");
    EXPECT_EQ(shared_->state.commands[1].kind, RuntimeCommandKind::SetGpuPriority);
    EXPECT_EQ(shared_->state.commands[1].level, 3);
  }
  latch.release();
  auto answer = trim->receive();
  ASSERT_TRUE(answer.has_value());
  EXPECT_FALSE(answer->has_value()) << "answered by the runner";
  EXPECT_EQ(runtime_->shutdown_automation_runtime(), std::nullopt);
}

TEST_F(AutomationRuntimeTest, ShutdownTwiceReturnsTheSameResultAndRefusesLaterRequests) {
  start(priority_settings(true), [](RecordingPass& pass) {
    pass.release_body = [](PassCall&) -> std::optional<std::string> {
      return "restore Process Priority: stuck";
    };
  });
  runtime_->ensure_automation_worker(shared_->state.settings, false);
  ASSERT_TRUE(eventually([&] { return cycles_ >= 1; }));

  const auto first = runtime_->shutdown_automation_runtime();
  EXPECT_EQ(first, "Background automation worker shutdown failed: restore Process Priority: stuck");
  EXPECT_EQ(runtime_->shutdown_automation_runtime(), first);

  auto refused = runtime_->enqueue_runtime_command(command());
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), RuntimeRequestError::stopped());
  auto snapshot = runtime_->poll_runtime_snapshot(0);
  ASSERT_TRUE(snapshot);
  EXPECT_EQ(snapshot->runtime_error, first);
  EXPECT_EQ(runtime_->poll_runtime_snapshot(0)->runtime_error, first) << "kept after shutdown";
}

TEST_F(AutomationRuntimeTest, AFaultedRunnerIsReportedAndReplacedAtTheNextPublication) {
  start(priority_settings(true), [this](RecordingPass& pass) {
    pass.body = [this](PassCall&) {
      if (runners_ == 1) throw std::runtime_error("pass blew up");
      ++cycles_;
    };
  });
  runtime_->ensure_automation_worker(shared_->state.settings, false);
  ASSERT_TRUE(eventually([&] { return !runtime_->runner_running(); }));
  {
    // The thread has ended by now, yet its fault is not in the shared state. It gets there with
    // the next call into the runtime, here publish.
    std::lock_guard lock(shared_->mutex);
    EXPECT_EQ(shared_->state.runtime_error, std::nullopt) << "not reported before the next call";
  }
  publish(priority_settings(true));
  std::lock_guard lock(shared_->mutex);
  EXPECT_EQ(shared_->state.runtime_error,
            "Background automation worker panicked unexpectedly: pass blew up");
}

TEST_F(AutomationRuntimeTest, TheVisibilityHookAppliesOwnPowerUntilShutdownClearsIt) {
  start(priority_settings(false));
  // This test builds its own cell and a second runtime over the same shared state, because start()
  // passes no hook.
  SelfPowerCell cell;
  auto hook = std::make_shared<WindowVisibilityCallback>(cell, own_power_, shared_, system_clock());
  install_window_visibility_hook(hook);
  AutomationRuntime runtime(
      shared_,
      RunnerServices{
          fixture_.context, fixture_.threads, fixture_.power, system_clock(),
          system_observation_providers(fixture_.system.processes, fixture_.system.windows),
          default_feature_passes, answer_commands_unavailable},
      cell, own_power_, hook);
  // Drops the test's own reference, so the call below goes through the installed hook and not
  // through a pointer kept here.
  hook.reset();

  (*window_visibility_hook())(true);
  EXPECT_EQ(own_power_.priority, 0x40u) << "idle while hidden";
  EXPECT_EQ(runtime.shutdown_automation_runtime(), std::nullopt);
  EXPECT_EQ(window_visibility_hook(), nullptr);
  EXPECT_EQ(own_power_.priority, 0x20u) << "the original class is back";
}

TEST_F(AutomationRuntimeTest, PublicationsReapplyOwnPowerUntilShutdownRestoresIt) {
  start(priority_settings(false));
  Settings adaptive = priority_settings(false);
  adaptive.adaptive_engine.enabled = true;
  publish(adaptive);
  EXPECT_EQ(own_power_.throttling.state_mask, 1u) << "efficiency mode while the engine runs";

  EXPECT_EQ(runtime_->shutdown_automation_runtime(), std::nullopt);
  EXPECT_EQ(own_power_.throttling.state_mask, 0u) << "the original is back";
  // The number of writes is compared rather than the value, so even a write of an unchanged state
  // would be noticed.
  const std::size_t writes = own_power_.writes.size();
  publish(adaptive);
  EXPECT_EQ(own_power_.writes.size(), writes) << "closed after shutdown";
}

TEST_F(AutomationRuntimeTest, AFailedOwnPowerRestoreIsPartOfTheShutdownResult) {
  start(priority_settings(false));
  Settings adaptive = priority_settings(false);
  adaptive.adaptive_engine.enabled = true;
  publish(adaptive);
  // The errors are set after the publication, so the power change itself succeeds and it is the
  // restore that fails.
  own_power_.throttling_codes = {5, 5, 5, 5};
  const auto result = runtime_->shutdown_automation_runtime();
  ASSERT_TRUE(result.has_value());
  EXPECT_THAT(*result, ::testing::StartsWith("Quellmark self-power restoration failed: "));
}

constexpr std::uint32_t kHigh = 0x80;
constexpr std::uint32_t kNormal = 0x20;
// Creation time 11 and pid 200 match the process the tests add, so a claim on this target finds
// it.
const ProcessTarget kGame{"game.exe", "C:\\Games\\game.exe", 11, 200};

// Claims High for the game through the control layer, as the Process Priority pass would.
void claim_high(PassCall& call) {
  (void)submit_automatic_priority_claim(
      call.env.control, call.controls.priority_efficiency,
      {kGame, PriorityClassIndex::High, BoundMode::Exact, ControlOwner::ProcessPriority}, true);
}

TEST_F(AutomationRuntimeTest, APassThatThrowsInItsCycleAndItsReleaseIsStillRestoredAndReported) {
  fixture_.system.processes.add(200, "game.exe", "C:\\Games\\game.exe").creation_time = 11;
  start(priority_settings(true), [this](RecordingPass& pass) {
    pass.body = [this](PassCall& call) {
      // Must come before the claim and the throw, otherwise the replacement runner would fault as
      // well.
      if (runners_ > 1) return;
      // The claim is made first, so that the game holds High when the cycle fails and there is
      // something to put back.
      claim_high(call);
      throw std::runtime_error("pass blew up");
    };
    pass.release_body = [this](PassCall&) -> std::optional<std::string> {
      if (runners_ > 1) return std::nullopt;
      throw std::runtime_error("release blew up too");
    };
  });
  runtime_->ensure_automation_worker(shared_->state.settings, false);
  ASSERT_TRUE(eventually([&] { return !runtime_->runner_running(); }));
  // The restore steps after the throwing release still ran.
  EXPECT_EQ(fixture_.control.attributes(200).priority_class, kNormal);

  runtime_->ensure_automation_worker(shared_->state.settings, false);
  {
    std::lock_guard lock(shared_->mutex);
    // Two exceptions were thrown, one in the cycle and one in the release; the one reported is the
    // cycle's.
    EXPECT_EQ(shared_->state.runtime_error,
              "Background automation worker panicked unexpectedly: pass blew up");
  }
  EXPECT_EQ(runtime_->shutdown_automation_runtime(), std::nullopt);
}

TEST_F(AutomationRuntimeTest, AFaultInAReleaseAtShutdownIsAFailureAndTheOtherRestoresRun) {
  fixture_.system.processes.add(200, "game.exe", "C:\\Games\\game.exe").creation_time = 11;
  start(priority_settings(true), [this](RecordingPass& pass) {
    pass.body = [this](PassCall& call) {
      claim_high(call);
      ++cycles_;
    };
    // A throw in a release during shutdown is turned into text and becomes part of the shutdown
    // result rather than ending the program. Normal priority afterwards shows that the other
    // restores were not skipped.
    pass.release_body = [](PassCall&) -> std::optional<std::string> {
      throw std::runtime_error("release blew up");
    };
  });
  runtime_->ensure_automation_worker(shared_->state.settings, false);
  ASSERT_TRUE(eventually([&] { return cycles_ >= 1; }));
  EXPECT_EQ(runtime_->shutdown_automation_runtime(),
            "Background automation worker shutdown failed: Restore step panicked: release blew "
            "up");
  EXPECT_EQ(fixture_.control.attributes(200).priority_class, kNormal);
}

// The full start writes the process-wide log, so it runs in a child process.
TEST_F(AutomationRuntimeTest, AFaultedRunnerLeavesOnePanicRecord) {
  // The threadsafe style starts the child by running the test binary again instead of carrying on
  // from a fork, which matters when threads exist.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  testing::TempDir dir("runner-panic");
  EXPECT_EXIT(
      {
        start_diagnostics_log(kDiagnosticsLogTag, path_to_utf8(dir / "quellmark.exe"), 77,
                              platform::diagnostics_services());
        start(priority_settings(true), [](RecordingPass& pass) {
          pass.body = [](PassCall&) { throw std::runtime_error("pass blew up"); };
        });
        runtime_->ensure_automation_worker(shared_->state.settings, false);
        const bool ended = eventually([&] { return !runtime_->runner_running(); });
        (void)runtime_->shutdown_automation_runtime();
        flush_diagnostics_log();
        std::exit(ended ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  const std::string log = testing::read_file(dir / "quellmark-diagnostics.log");
  const std::string record = "[PANIC] pid=77 Background automation worker panicked: pass blew up\n";
  const std::size_t at = log.find(record);
  ASSERT_NE(at, std::string::npos) << log;
  // The first and last match being at the same position means there is exactly one panic record.
  // The shutdown line about the same fault is an ERROR and does not count.
  EXPECT_EQ(log.find("[PANIC]"), log.rfind("[PANIC]")) << log;
  EXPECT_NE(log.find("[ERROR] pid=77 Background automation worker panicked during shutdown: pass "
                     "blew up\n"),
            std::string::npos)
      << log;
}

// What restore_all could not undo at the stop gets one more try before the state is dropped.
TEST(RunnerTeardown, ARestoreThatFailedAtTheStopIsTriedOnceMore) {
  RuntimeFixture fixture;
  fixture.system.processes.add(200, "game.exe", "C:\\Games\\game.exe").creation_time = 11;
  testing::RecordingWakeWords words;
  auto shared = fixture.shared(priority_settings(true), words);
  std::vector<Step> runs;
  // No thread is started here: the runner loop is called directly on the test's thread, so the
  // captures by reference stay valid for the whole run.
  RunnerServices services = fixture.services([&] {
    std::vector<std::unique_ptr<FeaturePass>> passes;
    auto pass = std::make_unique<RecordingPass>(Step::ProcessPriority, runs);
    // One cycle sets up everything: the claim gives the game High, one queued error spoils the
    // first restore, and the stopped flag ends the loop.
    pass->body = [&](PassCall& call) {
      claim_high(call);
      // The next restore read fails, and the runtime stops after this cycle.
      fixture.control.failures["GetPriorityClass"] = {5};
      std::lock_guard lock(shared->mutex);
      shared->state.stopped = true;
    };
    passes.push_back(std::move(pass));
    return passes;
  });
  {
    std::lock_guard lock(shared->mutex);
    shared->state.worker_running = true;
  }
  const std::optional<std::string> outcome = automation_runner_loop(*shared, services);
  // The outcome keeps the first failure even though the second try works. The queue of errors is
  // empty and the priority is back to normal, so the retry did read and restore.
  EXPECT_EQ(outcome,
            "Process Priority and Efficiency restoration failed: game.exe (200): Access denied.");
  EXPECT_TRUE(fixture.control.failures["GetPriorityClass"].empty());
  EXPECT_EQ(fixture.control.attributes(200).priority_class, kNormal);
}

}  // namespace
}  // namespace quellmark
