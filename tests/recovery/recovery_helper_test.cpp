#include "recovery/recovery_helper.h"

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <future>
#include <thread>

#include "control/control_fixture.h"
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
  Result<void> terminate(std::uint32_t exit_code) override {
    exit_ = exit_code;
    running_ = 0;
    return {};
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

namespace quellmark {
namespace {

using testing::JournalModel;
using testing::WatchdogStandIn;
using V = ProcessValue;

const ProcessIdentity kGame{4312, 1000, "C:\\Games\\game.exe"};

// A started watchdog child the test ends, as TerminateProcess would: its exit code shows at the
// next poll.
class EndableChild final : public platform::ChildProcess {
 public:
  EndableChild(WatchdogStandIn& watchdog, std::uint32_t pid,
               std::shared_ptr<std::optional<std::uint32_t>> ended)
      : pid_(pid),
        ended_(std::move(ended)),
        input_(watchdog.take_input()),
        output_(watchdog.take_output()) {}
  std::uint32_t process_id() const override { return pid_; }
  Result<std::optional<std::uint32_t>> poll_exit() override { return *ended_; }
  Result<void> terminate(std::uint32_t exit_code) override {
    *ended_ = exit_code;
    return {};
  }
  std::unique_ptr<platform::ByteWriter> take_input() override { return std::move(input_); }
  std::unique_ptr<platform::ByteReader> take_output() override { return std::move(output_); }

 private:
  std::uint32_t pid_;
  std::shared_ptr<std::optional<std::uint32_t>> ended_;
  std::unique_ptr<platform::ByteWriter> input_;
  std::unique_ptr<platform::ByteReader> output_;
};

// Two watchdogs in turn behind one program: each hands its commands to its own real watchdog
// journal, so what the replacement holds can be compared with the program's mirror.
struct RestartFixture {
  JournalModel first_journal;
  JournalModel second_journal;
  // Set, the first watchdog takes its commands but answers each this much later.
  std::atomic<int> first_late_ms{0};
  WatchdogStandIn first{[this](const RecoveryCommand& c) {
    first_journal.apply(c);
    if (const int late = first_late_ms.load(); late > 0)
      std::this_thread::sleep_for(std::chrono::milliseconds(late));
    return std::string("ok");
  }};
  WatchdogStandIn second{[this](const RecoveryCommand& c) {
    second_journal.apply(c);
    return std::string("ok");
  }};
  std::shared_ptr<std::optional<std::uint32_t>> first_ended =
      std::make_shared<std::optional<std::uint32_t>>();
  std::shared_ptr<std::optional<std::uint32_t>> second_ended =
      std::make_shared<std::optional<std::uint32_t>>();
  FakeChildProcesses children;
  int starts = 0;
  bool replacement_starts = true;  // read by start()
  RecoveryClient client;
  std::shared_ptr<WatchdogShutdownGuard> guard;

  RestartFixture() {
    children.child = [this]() -> std::unique_ptr<platform::ChildProcess> {
      ++starts;
      if (starts == 1) return std::make_unique<EndableChild>(first, 7001, first_ended);
      return std::make_unique<EndableChild>(second, 7002, second_ended);
    };
  }
  ~RestartFixture() {
    *second_ended = 0u;  // no wait at the shutdown below
    if (guard) (void)guard->shutdown();
    guard.reset();
    // Ended children never see their input close; ending it here lets the stand-ins finish.
    std::lock_guard lock(client.mutex);
    client.state.reset();
  }

  void start() {
    auto started = start_recovery_watchdog(client, children, kExecutable);
    ASSERT_TRUE(started) << failure_text(started);
    guard = std::move(started).value();
    if (!replacement_starts) children.child = nullptr;  // every later start fails
    std::lock_guard lock(client.mutex);
    client.state->transport.acknowledgement_timeout = 500ms;
    client.state->restart_pause = 0ms;
  }

  Result<void> journal(RecoveryEntry entry) {
    auto intent = begin_recovery_intent(client, std::move(entry));
    if (!intent) return Err<Failure>{intent.error()};
    return commit_recovery_intent(std::move(*intent));
  }

  std::vector<RecoveryEntry> mirror() {
    std::lock_guard lock(client.mutex);
    return client.state->journal_mirror;
  }
};

RecoveryEntry affinity(std::uint64_t from, std::uint64_t to) {
  return {RecoveryEntry::Process{kGame, {V::Affinity{from}}, {V::Affinity{to}}}};
}

TEST(WatchdogRestart, AnEndedWatchdogIsSeenAtOnceAndItsReplacementHoldsTheProgramsJournal) {
  RestartFixture f;
  f.start();
  const RecoveryEntry plan{RecoveryEntry::PowerPlan{"aaaa", "bbbb"}};
  const RecoveryEntry suspended{
      RecoveryEntry::ThreadSuspension{kGame, 77, 88, 0, 1}};
  ASSERT_TRUE(f.journal(affinity(0xFF, 0x1)));
  ASSERT_TRUE(f.journal(affinity(0x1, 0x3)));  // merged into one entry 0xFF to 0x3
  ASSERT_TRUE(f.journal(plan));
  ASSERT_TRUE(f.journal(suspended));
  ASSERT_TRUE(f.journal(affinity(0x7, 0x2)));  // a second entry of the same key
  ASSERT_EQ(f.first_journal.journal(), f.mirror());

  EXPECT_FALSE(watch_recovery_watchdog(f.client)) << "a running watchdog is left alone";
  *f.first_ended = 1u;  // killed
  auto loss = watch_recovery_watchdog(f.client);
  ASSERT_TRUE(loss);
  EXPECT_EQ(loss->exit_code, 1u);
  EXPECT_TRUE(loss->restarted) << loss->restart_failure;
  EXPECT_EQ(loss->handed_entries, 4u);
  EXPECT_EQ(f.starts, 2);
  EXPECT_EQ(watchdog_process_id().load(), 7002u);

  const std::vector<RecoveryEntry> expected = {affinity(0xFF, 0x3), plan, suspended,
                                               affinity(0x7, 0x2)};
  EXPECT_EQ(f.mirror(), expected);
  EXPECT_EQ(f.second_journal.journal(), expected);
  EXPECT_EQ(f.second_journal.pending_count(), 0u);
  EXPECT_FALSE(watch_recovery_watchdog(f.client)) << "the loss is told once";

  // The replacement journals from here on like the first did.
  ASSERT_TRUE(f.journal(affinity(0x2, 0x7)));
  EXPECT_EQ(f.second_journal.journal(), f.mirror());
}

// One journaled change of each kind, and what the control layer does to undo it at exit.
struct UndoCase {
  const char* kind;
  RecoveryEntry change;
  std::function<Result<void>(RecoveryClient&)> undo;
};

Result<void> journal_undo(RecoveryClient& client, RecoveryEntry reverse) {
  auto intent = begin_recovery_intent(client, std::move(reverse));
  if (!intent) return Err<Failure>{intent.error()};
  return commit_recovery_intent(std::move(*intent));
}

std::vector<UndoCase> undo_cases() {
  auto process_undo = [](V original, V expected) {
    return UndoCase{"", {RecoveryEntry::Process{kGame, original, expected}},
                    [original, expected](RecoveryClient& client) {
                      return journal_undo(client, {RecoveryEntry::Process{kGame, expected,
                                                                          original}});
                    }};
  };
  std::vector<UndoCase> cases;
  cases.push_back(process_undo({V::PriorityClass{32}}, {V::PriorityClass{16384}}));
  cases.back().kind = "priority class";
  cases.push_back(process_undo({V::Affinity{0xFF}}, {V::Affinity{0x1}}));
  cases.back().kind = "affinity";
  cases.push_back(process_undo({V::CpuSets{}}, {V::CpuSets{{256, 257}}}));
  cases.back().kind = "CPU Sets";
  cases.push_back({"thread suspension",
                   {RecoveryEntry::ThreadSuspension{kGame, 77, 88, 0, 1}},
                   [](RecoveryClient& client) {
                     JournaledThread thread{77, 88, true};
                     return forget_thread_suspension_recovery(client, kGame.creation_time,
                                                              kGame.id, thread);
                   }});
  cases.push_back({"job freeze",
                   {RecoveryEntry::SuspendedJob{"Local\\Quellmark.Suspend.1.4312.1000", kGame}},
                   [](RecoveryClient& client) {
                     return forget_job_recovery(
                         client, std::optional<std::string>("Local\\Quellmark.Suspend.1.4312.1000"));
                   }});
  cases.push_back({"power plan",
                   {RecoveryEntry::PowerPlan{"aaaa", "bbbb"}},
                   [](RecoveryClient& client) {
                     return journal_undo(client, {RecoveryEntry::PowerPlan{"BBBB", "aaaa"}});
                   }});
  return cases;
}

const std::string kLateText =
    "Recovery watchdog acknowledgement unavailable: timed out waiting on channel" +
    std::string(kOutcomeUnknownSuffix);

// A watchdog that answers after the timeout may still be applying the command: it is ended (it
// restores nothing) and replaced as one that died, and the replacement holds the program's
// journal, which goes on from there.
TEST(WatchdogRestart, AWatchdogThatAnswersLateIsEndedAndItsReplacementHoldsTheJournal) {
  RestartFixture f;
  f.start();
  const RecoveryEntry plan{RecoveryEntry::PowerPlan{"aaaa", "bbbb"}};
  ASSERT_TRUE(f.journal(affinity(0xFF, 0x1)));
  ASSERT_TRUE(f.journal(plan));
  EXPECT_FALSE(recovery_commands_blocked(f.client));

  f.first_late_ms = 1200;
  auto late = f.journal(affinity(0x1, 0x3));
  ASSERT_FALSE(late);
  EXPECT_EQ(failure_text(late), kLateText);
  EXPECT_EQ(*f.first_ended, std::optional<std::uint32_t>(kUnresponsiveWatchdogExitCode))
      << "the late watchdog was ended";
  EXPECT_TRUE(recovery_commands_blocked(f.client));
  EXPECT_EQ(failure_text(f.journal(affinity(0x1, 0x7))), kLateText) << "blocked until replaced";

  auto loss = watch_recovery_watchdog(f.client);
  ASSERT_TRUE(loss);
  EXPECT_TRUE(loss->restarted) << loss->restart_failure;
  EXPECT_TRUE(loss->unresponsive);
  EXPECT_EQ(loss->exit_code, kUnresponsiveWatchdogExitCode);
  EXPECT_EQ(loss->handed_entries, 2u);
  EXPECT_EQ(watchdog_process_id().load(), 7002u);
  EXPECT_FALSE(recovery_commands_blocked(f.client));
  const std::vector<RecoveryEntry> handed = {affinity(0xFF, 0x1), plan};
  EXPECT_EQ(f.mirror(), handed);
  EXPECT_EQ(f.second_journal.journal(), handed);

  // The change the late watchdog missed goes through now.
  ASSERT_TRUE(f.journal(affinity(0x1, 0x3)));
  EXPECT_EQ(f.second_journal.journal(), f.mirror());
  EXPECT_EQ(f.mirror(), (std::vector<RecoveryEntry>{affinity(0xFF, 0x3), plan}));
  EXPECT_EQ(watchdog_loss_notice(*loss), (WatchdogLossNotice{1, true, true}));
}

// Starts that fail are tried again, each after the pause, until the budget of restarts is used;
// then protection stays off and nothing more is started.
TEST(WatchdogRestart, AFailedStartIsTriedAgainAfterThePauseWithinTheBudget) {
  {
    RestartFixture f;
    f.start();
    ASSERT_TRUE(f.journal(affinity(0xFF, 0x1)));
    {
      std::lock_guard lock(f.client.mutex);
      f.client.state->restart_pause = 300ms;
    }
    auto replacement = std::move(f.children.child);
    f.children.child = nullptr;  // the next start fails
    *f.first_ended = 9u;
    auto failed = watch_recovery_watchdog(f.client);
    ASSERT_TRUE(failed);
    EXPECT_FALSE(failed->restarted);
    EXPECT_TRUE(failed->retrying);
    EXPECT_EQ(failed->restart_failure,
              "Failed to start the recovery watchdog: child processes are not available here");
    f.children.child = std::move(replacement);
    EXPECT_FALSE(watch_recovery_watchdog(f.client)) << "not before the pause";
    EXPECT_EQ(f.children.started.size(), 2u);
    std::this_thread::sleep_for(350ms);
    auto restarted = watch_recovery_watchdog(f.client);
    ASSERT_TRUE(restarted);
    EXPECT_TRUE(restarted->restarted) << restarted->restart_failure;
    EXPECT_EQ(restarted->exit_code, 9u);
    EXPECT_EQ(f.second_journal.journal(), f.mirror());
    EXPECT_EQ(f.children.started.size(), 3u);
  }
  {
    RestartFixture f;
    f.replacement_starts = false;
    f.start();
    *f.first_ended = 9u;
    std::vector<bool> retrying;
    while (auto loss = watch_recovery_watchdog(f.client)) {
      retrying.push_back(loss->retrying);
      EXPECT_FALSE(loss->restarted);
      EXPECT_EQ(loss->restart_failure,
                "Failed to start the recovery watchdog: child processes are not available here");
      ASSERT_LE(retrying.size(), 10u);
    }
    EXPECT_EQ(retrying, (std::vector<bool>{true, true, true, true, false}));
    EXPECT_EQ(f.children.started.size(), 1u + kWatchdogRestartLimit);
    EXPECT_TRUE(recovery_commands_blocked(f.client));
    EXPECT_FALSE(f.journal(affinity(0x3, 0x4)));
  }
}

// While the replacement starts (its launcher may take seconds), the client lock is free: a
// change is refused at once, the protection state is read without the lock, and a second caller
// starts nothing of its own.
TEST(WatchdogRestart, TheReplacementStartsOutsideTheClientLock) {
  RestartFixture f;
  f.start();
  ASSERT_TRUE(f.journal(affinity(0xFF, 0x1)));
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<bool> starting{false};
  f.children.child = [&f, &starting, released]() -> std::unique_ptr<platform::ChildProcess> {
    starting = true;
    released.wait();
    return std::make_unique<EndableChild>(f.second, 7002, f.second_ended);
  };
  *f.first_ended = 9u;
  std::optional<WatchdogLoss> loss;
  std::thread replacer([&] { loss = watch_recovery_watchdog(f.client); });
  for (int i = 0; i < 500 && !starting; ++i)
    std::this_thread::sleep_for(2ms);
  ASSERT_TRUE(starting);

  EXPECT_TRUE(recovery_commands_blocked(f.client));
  const auto before = std::chrono::steady_clock::now();
  EXPECT_EQ(failure_text(f.journal(affinity(0x1, 0x3))),
            "The recovery watchdog has ended; the change was blocked.");
  EXPECT_FALSE(watch_recovery_watchdog(f.client));
  EXPECT_LT(std::chrono::steady_clock::now() - before, 500ms);

  release.set_value();
  replacer.join();
  ASSERT_TRUE(loss);
  EXPECT_TRUE(loss->restarted) << loss->restart_failure;
  EXPECT_EQ(f.second_journal.journal(), f.mirror());
  EXPECT_EQ(f.children.started.size(), 2u);
  EXPECT_FALSE(recovery_commands_blocked(f.client));
}

TEST(WatchdogRestart, WithoutAReplacementUndoesGoThroughAndNewChangesStayRefused) {
  for (const UndoCase& c : undo_cases()) {
    RestartFixture f;
    f.replacement_starts = false;
    f.start();
    ASSERT_TRUE(f.journal(c.change)) << c.kind;
    *f.first_ended = 9u;
    auto loss = watch_recovery_watchdog(f.client);
    ASSERT_TRUE(loss) << c.kind;
    EXPECT_FALSE(loss->restarted) << c.kind;
    EXPECT_EQ(loss->restart_failure,
              "Failed to start the recovery watchdog: child processes are not available here")
        << c.kind;
    EXPECT_EQ(watchdog_process_id().load(), 0u) << c.kind;

    const std::size_t sent_before = f.first.commands().size();
    EXPECT_FALSE(f.journal(affinity(0x3, 0x4))) << c.kind << ": a new change is refused";
    auto undone = c.undo(f.client);
    EXPECT_TRUE(undone) << c.kind << ": " << failure_text(undone);
    EXPECT_TRUE(f.mirror().empty()) << c.kind;
    EXPECT_EQ(f.first.commands().size(), sent_before) << c.kind << ": nothing reaches the dead";
  }
}

}  // namespace
}  // namespace quellmark
