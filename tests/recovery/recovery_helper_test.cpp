#include "recovery/recovery_helper.h"

#include <gtest/gtest.h>

#include <deque>

#include "recovery/loopback_watchdog.h"
#include "recovery/watchdog_process.h"
#include "support/fake_program.h"

namespace quellmark {
namespace {

using namespace std::chrono_literals;

// A watchdog child whose exit shows after a number of polls.
class ScriptedChild final : public platform::ChildProcess {
 public:
  struct Log {
    int polls = 0;
    bool destroyed = false;
  };
  ScriptedChild(Log& log, int running_polls, std::optional<std::uint32_t> exit_code,
                std::string poll_error = {})
      : log_(log), running_(running_polls), exit_(exit_code), error_(std::move(poll_error)) {}
  ~ScriptedChild() override { log_.destroyed = true; }
  std::uint32_t process_id() const override { return 99; }
  Result<std::optional<std::uint32_t>> poll_exit() override {
    ++log_.polls;
    if (!error_.empty()) return fail(error_);
    if (log_.polls <= running_ || !exit_) return std::optional<std::uint32_t>();
    return exit_;
  }
  std::unique_ptr<platform::ByteWriter> take_input() override { return nullptr; }
  std::unique_ptr<platform::ByteReader> take_output() override { return nullptr; }

 private:
  Log& log_;
  int running_;
  std::optional<std::uint32_t> exit_;
  std::string error_;
};

// Time moves only when the shutdown sleeps.
class SteppedClock final : public Clock {
 public:
  Instant now() const override { return now_; }
  WallTime wall_now() const override { return {}; }
  void advance(std::chrono::milliseconds d) { now_ += d; }

 private:
  Instant now_{};
};

struct ShutdownFixture {
  RecoveryClient client;
  ScriptedChild::Log log;
  SteppedClock clock;
  std::vector<std::chrono::milliseconds> sleeps;
  ShutdownTiming timing{&clock, [this](std::chrono::milliseconds d) {
                          sleeps.push_back(d);
                          clock.advance(d);
                        }};

  void install(int running_polls, std::optional<std::uint32_t> exit_code,
               std::string poll_error = {}) {
    RecoveryClientState state;
    state.watchdog =
        std::make_unique<ScriptedChild>(log, running_polls, exit_code, std::move(poll_error));
    state.journal_mirror.push_back({RecoveryEntry::PowerPlan{"a", "b"}});
    client.state = std::move(state);
  }
};

TEST(WatchdogShutdown, OutcomesOfTheWait) {
  struct Case {
    const char* name;
    int running_polls;
    std::optional<std::uint32_t> exit_code;
    std::string poll_error;
    std::optional<std::string> failure;
    std::size_t sleeps;
  };
  const std::vector<Case> cases = {
      {"exit 0 at the first poll", 0, 0u, "", std::nullopt, 0},
      {"exit 0 after three polls", 3, 0u, "", std::nullopt, 3},
      {"exit 2", 0, 2u, "", "Crash recovery helper exited unexpectedly with status code 2.", 0},
      {"never exits", 0, std::nullopt, "",
       "Crash recovery helper shutdown timed out; recovery is unconfirmed. The helper has been "
       "left running with its recovery journal.",
       500},
      {"wait fails", 0, 0u, "Access is denied.",
       "Failed to wait for crash recovery helper: Access is denied.", 0},
  };
  for (const Case& c : cases) {
    ShutdownFixture f;
    f.install(c.running_polls, c.exit_code, c.poll_error);
    bool armed = true;
    auto result = shutdown_recovery_helper(f.client, armed, f.timing);
    if (c.failure) {
      ASSERT_FALSE(result) << c.name;
      EXPECT_EQ(failure_text(result), *c.failure) << c.name;
    } else {
      EXPECT_TRUE(result) << c.name;
    }
    EXPECT_FALSE(armed) << c.name;
    EXPECT_FALSE(f.client.state.has_value()) << c.name;
    EXPECT_TRUE(f.log.destroyed) << c.name;
    EXPECT_EQ(f.sleeps.size(), c.sleeps) << c.name;
    for (auto d : f.sleeps)
      EXPECT_EQ(d, 10ms);
  }
}

TEST(WatchdogShutdown, SecondCallsAndUnarmedRunsWaitForNothing) {
  ShutdownFixture f;
  f.install(0, 0u);
  bool armed = false;
  EXPECT_TRUE(shutdown_recovery_helper(f.client, armed, f.timing));
  EXPECT_EQ(f.log.polls, 0);
  EXPECT_TRUE(f.client.state.has_value());  // not armed: left alone

  armed = true;
  EXPECT_TRUE(shutdown_recovery_helper(f.client, armed, f.timing));
  EXPECT_EQ(f.log.polls, 1);
  EXPECT_TRUE(shutdown_recovery_helper(f.client, armed, f.timing));
  EXPECT_EQ(f.log.polls, 1);

  RecoveryClient never_started;
  bool armed_without_state = true;
  EXPECT_TRUE(shutdown_recovery_helper(never_started, armed_without_state, f.timing));
  EXPECT_FALSE(armed_without_state);
}

TEST(WatchdogShutdown, AfterShutdownTheClientRefusesChanges) {
  ShutdownFixture f;
  f.install(0, 0u);
  auto guard = std::make_shared<WatchdogShutdownGuard>(f.client, true);
  EXPECT_TRUE(guard->shutdown(f.timing));
  EXPECT_FALSE(guard->armed());
  EXPECT_EQ(failure_text(begin_recovery_intent(f.client, {RecoveryEntry::PowerPlan{"a", "b"}})),
            kRecoveryNotInitializedText);
  EXPECT_EQ(failure_text(forget_affinity_recovery(f.client, 1, 2)), kRecoveryUnavailableText);
  guard.reset();  // the drop after an explicit shutdown does nothing
  EXPECT_EQ(f.log.polls, 1);
}

TEST(WatchdogShutdown, DroppingTheLastGuardShutsDown) {
  ShutdownFixture f;
  f.install(0, 0u);
  {
    auto guard = std::make_shared<WatchdogShutdownGuard>(f.client, true);
    auto second = guard;
  }
  EXPECT_EQ(f.log.polls, 1);
  EXPECT_FALSE(f.client.state.has_value());
}

}  // namespace
}  // namespace quellmark

namespace quellmark {
namespace {

using testing::FakeChildProcesses;
using testing::StandInChild;
using testing::WatchdogStandIn;

constexpr std::uint32_t kWatchdogPid = 5100;
const std::string kExecutable = "C:\\Tools\\quellmark.exe";

TEST(WatchdogStart, EachFailedStepHasItsTextAndLeavesNoWatchdogBehind) {
  struct Case {
    const char* name;
    bool starts;
    bool with_input;
    bool with_output;
    std::string failure;
  };
  const std::vector<Case> cases = {
      {"start refused", false, true, true,
       "Failed to start the recovery watchdog: child processes are not available here"},
      {"no stdin", true, false, true, "The recovery watchdog stdin pipe is unavailable."},
      {"no stdout", true, true, false, "The recovery watchdog stdout pipe is unavailable."},
  };
  for (const Case& c : cases) {
    WatchdogStandIn watchdog;
    FakeChildProcesses children;
    if (c.starts) {
      children.child = [&] {
        return std::make_unique<StandInChild>(watchdog, kWatchdogPid, c.with_input, c.with_output);
      };
    }
    RecoveryClient client;
    auto started = start_recovery_watchdog(client, children, kExecutable);
    ASSERT_FALSE(started) << c.name;
    EXPECT_EQ(failure_text(started), c.failure) << c.name;
    EXPECT_EQ(children.started,
              std::vector<std::string>{kExecutable + " --quellmark-recovery-watchdog"})
        << c.name;
    EXPECT_FALSE(client.state.has_value()) << c.name;
    EXPECT_EQ(watchdog_process_id().load(), 0u) << c.name;
  }
}

TEST(WatchdogStart, TheChildIsKnownByItsIdUntilTheClientStateGoes) {
  WatchdogStandIn watchdog;
  FakeChildProcesses children;
  children.child = [&] { return std::make_unique<StandInChild>(watchdog, kWatchdogPid); };
  RecoveryClient client;
  ASSERT_EQ(watchdog_process_id().load(), 0u);
  auto guard = start_recovery_watchdog(client, children, kExecutable);
  ASSERT_TRUE(guard) << failure_text(guard);
  EXPECT_EQ(watchdog_process_id().load(), kWatchdogPid);

  // The transport reaches the child.
  auto intent = begin_recovery_intent(client, {RecoveryEntry::PowerPlan{"a", "b"}});
  ASSERT_TRUE(intent) << failure_text(intent);
  ASSERT_TRUE(commit_recovery_intent(std::move(*intent)));
  EXPECT_EQ(watchdog.commands().size(), 2u);

  auto stopped = (*guard)->shutdown();
  EXPECT_TRUE(stopped) << failure_text(stopped);
  EXPECT_TRUE(watchdog.input_ended());
  EXPECT_EQ(watchdog_process_id().load(), 0u);
}

}  // namespace
}  // namespace quellmark
