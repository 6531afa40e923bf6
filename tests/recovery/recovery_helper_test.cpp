#include "recovery/recovery_helper.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

#include "control/control_fixture.h"
#include "recovery/journal_model.h"
#include "recovery/loopback_watchdog.h"
#include "recovery/watchdog_process.h"
#include "support/fake_program.h"
#include "support/test_clock.h"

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

using testing::FakeRecoveryRestore;
using testing::journal_word;
using testing::JournalModel;
using testing::WatchdogStandIn;
using V = ProcessValue;

const ProcessIdentity kGame{4312, 1000, "C:\\Games\\game.exe"};

// A started watchdog child the test ends, as TerminateProcess would: its exit code shows at the
// next poll; one that saw its input end has exited with 0. `probe`, when set, is called just
// before and just after it is ended; `refuse_end` makes the end fail.
class EndableChild final : public platform::ChildProcess {
 public:
  EndableChild(WatchdogStandIn& watchdog, std::uint32_t pid,
               std::shared_ptr<std::optional<std::uint32_t>> ended,
               std::function<void(const std::string&)> probe = {}, bool refuse_end = false)
      : watchdog_(watchdog),
        pid_(pid),
        ended_(std::move(ended)),
        probe_(std::move(probe)),
        refuse_end_(refuse_end),
        input_(watchdog.take_input()),
        output_(watchdog.take_output()) {}
  std::uint32_t process_id() const override { return pid_; }
  Result<std::optional<std::uint32_t>> poll_exit() override {
    if (!ended_->has_value() && watchdog_.input_ended()) return std::optional<std::uint32_t>(0);
    return *ended_;
  }
  Result<void> terminate(std::uint32_t exit_code) override {
    if (refuse_end_) return fail("Access is denied.");
    if (probe_) probe_("before the end of " + std::to_string(pid_));
    *ended_ = exit_code;
    if (probe_) probe_("after the end of " + std::to_string(pid_));
    return {};
  }
  std::unique_ptr<platform::ByteWriter> take_input() override { return std::move(input_); }
  std::unique_ptr<platform::ByteReader> take_output() override { return std::move(output_); }

 private:
  WatchdogStandIn& watchdog_;
  std::uint32_t pid_;
  std::shared_ptr<std::optional<std::uint32_t>> ended_;
  std::function<void(const std::string&)> probe_;
  bool refuse_end_;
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
  // Called at each step of a replacement: each command the second watchdog takes, the start of
  // the second, and just before and after each end.
  std::function<void(const std::string&)> probe;
  bool first_refuses_end = false;
  WatchdogStandIn first{[this](const RecoveryCommand& c) {
    first_journal.apply(c);
    if (const int late = first_late_ms.load(); late > 0)
      std::this_thread::sleep_for(std::chrono::milliseconds(late));
    return std::string("ok");
  }};
  WatchdogStandIn second{[this](const RecoveryCommand& c) {
    second_journal.apply(c);
    if (probe) probe("the second took " + journal_word(c));
    return std::string("ok");
  }};
  std::shared_ptr<std::optional<std::uint32_t>> first_ended =
      std::make_shared<std::optional<std::uint32_t>>();
  std::shared_ptr<std::optional<std::uint32_t>> second_ended =
      std::make_shared<std::optional<std::uint32_t>>();
  FakeChildProcesses children;
  std::atomic<int> starts{0};
  bool replacement_starts = true;  // read by start()
  RecoveryClient client;
  std::shared_ptr<WatchdogShutdownGuard> guard;

  RestartFixture() {
    children.child = [this]() -> std::unique_ptr<platform::ChildProcess> {
      ++starts;
      auto step = [this](const std::string& what) {
        if (probe) probe(what);
      };
      if (starts == 1)
        return std::make_unique<EndableChild>(first, 7001, first_ended, step, first_refuses_end);
      step("the start of the second");
      return std::make_unique<EndableChild>(second, 7002, second_ended, step);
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
  EXPECT_EQ(f.starts.load(), 2);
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

// A watchdog that answers after the timeout may still be applying the command: nothing more is
// sent to it, and it is ended (it restores nothing) once a replacement holds the program's
// journal, which goes on from there.
TEST(WatchdogRestart, AWatchdogThatAnswersLateIsEndedOnceItsReplacementHoldsTheJournal) {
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
  EXPECT_FALSE(f.first_ended->has_value()) << "the late watchdog still holds the journal";
  EXPECT_TRUE(recovery_commands_blocked(f.client));
  EXPECT_EQ(failure_text(f.journal(affinity(0x1, 0x7))), kLateText) << "blocked until replaced";

  auto loss = watch_recovery_watchdog(f.client);
  ASSERT_TRUE(loss);
  EXPECT_TRUE(loss->restarted) << loss->restart_failure;
  EXPECT_TRUE(loss->unresponsive);
  EXPECT_EQ(loss->exit_code, kUnresponsiveWatchdogExitCode);
  EXPECT_EQ(loss->handed_entries, 2u);
  EXPECT_EQ(*f.first_ended, std::optional<std::uint32_t>(kUnresponsiveWatchdogExitCode))
      << "the late watchdog was ended once the replacement held the journal";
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

  // Once it has answered its last command, nothing more reaches it: two changes and the late one.
  for (int i = 0; i < 100 && f.first.commands().size() < 5; ++i)
    std::this_thread::sleep_for(20ms);
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(f.first.commands().size(), 5u);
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

const ProcessIdentity kTool{5200, 2000, "C:\\Tools\\tool.exe"};

// The targets as the program left them: the game and the tool confined, the tool raised.
FakeRecoveryRestore changed_machine() {
  FakeRecoveryRestore machine;
  for (const ProcessIdentity& p : {kGame, kTool}) {
    testing::FakeRestoreProcessState& state = machine.processes[p.id];
    state.creation_time = p.creation_time;
    state.image_path = p.executable_path;
    state.affinity = 0x1;
  }
  machine.processes[kTool.id].priority_class = 128;
  return machine;
}

// Each target back to its original, written once.
const std::vector<std::string> kRestoredOnce = {"4312:affinity=255", "5200:affinity=15",
                                                "5200:priority_class=32"};

struct CrashProbe {
  CrashProbe(RestartFixture& fixture, std::vector<RecoveryEntry> journal)
      : f(fixture), mirrored(std::move(journal)) {}

  RestartFixture& f;
  std::vector<RecoveryEntry> mirrored;
  std::mutex mutex;
  std::vector<std::string> steps;

  // A death of the program at this step: some live watchdog holds every mirrored entry, and the
  // live ones, restoring one after the other, put each target back exactly once.
  void operator()(const std::string& step) {
    std::lock_guard lock(mutex);
    steps.push_back(step);
    struct Live {
      bool alive;
      JournalModel& journal;
    };
    const std::vector<Live> watchdogs = {
        {!f.first_ended->has_value(), f.first_journal},
        {f.starts >= 2 && !f.second_ended->has_value(), f.second_journal}};
    bool held = false;
    FakeRecoveryRestore machine = changed_machine();
    for (const Live& w : watchdogs) {
      if (!w.alive) continue;
      const std::vector<RecoveryEntry> journal = w.journal.journal();
      held = held || std::all_of(mirrored.begin(), mirrored.end(), [&](const RecoveryEntry& e) {
               return std::find(journal.begin(), journal.end(), e) != journal.end();
             });
      auto restored = w.journal.crash(machine);
      EXPECT_TRUE(restored) << step << ": " << failure_text(restored);
      machine = w.journal.restored();
    }
    EXPECT_TRUE(held) << step << ": no live watchdog holds the journal";
    std::vector<std::string> writes = machine.writes;
    std::sort(writes.begin(), writes.end());
    EXPECT_EQ(writes, kRestoredOnce) << step;
  }
};

// From the missed acknowledgement until the replacement holds the journal, at each step (the
// start of the replacement, each command of the hand-over, the end of the late one) the program
// could die: a live watchdog then holds every change and each is put back once.
TEST(WatchdogRestart, FromAMissedAcknowledgementUntilTheReplacementHoldsTheJournalACrashLosesNothing) {
  RestartFixture f;
  f.start();
  ASSERT_TRUE(f.journal(affinity(0xFF, 0x1)));
  ASSERT_TRUE(f.journal({RecoveryEntry::Process{kTool, {V::Affinity{0xF}}, {V::Affinity{0x1}}}}));
  ASSERT_TRUE(f.journal(
      {RecoveryEntry::Process{kTool, {V::PriorityClass{32}}, {V::PriorityClass{128}}}}));
  CrashProbe probe{f, f.mirror()};
  ASSERT_EQ(probe.mirrored.size(), 3u);
  probe("before the miss");
  f.probe = std::ref(probe);

  // The late watchdog took the begin (it holds it pending) and answers only after the timeout.
  f.first_late_ms = 1200;
  EXPECT_EQ(failure_text(f.journal(affinity(0x1, 0x3))), kLateText);
  probe("the miss");
  auto loss = watch_recovery_watchdog(f.client);
  ASSERT_TRUE(loss);
  EXPECT_TRUE(loss->restarted) << loss->restart_failure;
  f.probe = nullptr;
  probe("the replacement holds the journal");
  EXPECT_EQ(f.second_journal.journal(), probe.mirrored);

  const std::vector<std::string> steps = {
      "before the miss",          "the miss",
      "the start of the second",  "the second took begin",
      "the second took commit",   "the second took begin",
      "the second took commit",   "the second took begin",
      "the second took commit",   "before the end of 7001",
      "after the end of 7001",    "the replacement holds the journal"};
  EXPECT_EQ(probe.steps, steps);
}

// A replacement that misses an acknowledgement of the hand-over goes; the late watchdog, which
// still holds everything, stays until a replacement takes all of it. Without one, it is never
// ended: at the orderly exit its input closes, it restores, and its exit is no error.
TEST(WatchdogRestart, AFailedHandOverLeavesTheLateWatchdogHoldingEverything) {
  RestartFixture f;
  f.start();
  ASSERT_TRUE(f.journal(affinity(0xFF, 0x1)));
  ASSERT_TRUE(f.journal({RecoveryEntry::Process{kTool, {V::Affinity{0xF}}, {V::Affinity{0x1}}}}));
  ASSERT_TRUE(f.journal(
      {RecoveryEntry::Process{kTool, {V::PriorityClass{32}}, {V::PriorityClass{128}}}}));
  CrashProbe probe{f, f.mirror()};
  // The second stalls on the second entry's commit; every later start fails.
  std::atomic<int> second_commands{0};
  f.probe = [&](const std::string& step) {
    probe(step);
    if (step == "the second took commit" && ++second_commands == 2)
      std::this_thread::sleep_for(700ms);
  };
  f.first_late_ms = 1200;
  EXPECT_EQ(failure_text(f.journal(affinity(0x1, 0x3))), kLateText);
  auto loss = watch_recovery_watchdog(f.client);
  ASSERT_TRUE(loss);
  EXPECT_FALSE(loss->restarted);
  EXPECT_TRUE(loss->retrying);
  EXPECT_EQ(*f.second_ended, std::optional<std::uint32_t>(kUnresponsiveWatchdogExitCode));
  EXPECT_FALSE(f.first_ended->has_value());
  EXPECT_EQ(watchdog_process_id().load(), 7001u);
  f.probe = nullptr;
  probe("after the failed hand-over");
  EXPECT_EQ(f.mirror(), probe.mirrored);

  int tries = 0;
  while (auto next = watch_recovery_watchdog(f.client)) {
    ASSERT_LE(++tries, 10);
    EXPECT_FALSE(next->restarted);
    if (!next->retrying) {
      EXPECT_TRUE(next->unresponsive);
      EXPECT_EQ(next->restart_failure, "The recovery watchdog stdin pipe is unavailable.");
    }
  }
  EXPECT_EQ(tries, kWatchdogRestartLimit - 1);
  EXPECT_FALSE(f.first_ended->has_value()) << "never ended without a replacement";
  EXPECT_TRUE(recovery_commands_blocked(f.client));

  auto shut = f.guard->shutdown();
  EXPECT_TRUE(shut) << failure_text(shut);
  EXPECT_TRUE(f.first.input_ended()) << "the late watchdog restored at the exit";
}

// A late watchdog that cannot be ended once its replacement holds the journal keeps its input
// open: when it wakes it restores nothing over what the program changes from then on, until the
// program ends.
TEST(WatchdogRestart, ALateWatchdogThatCannotBeEndedRestoresNothingWhileTheProgramRuns) {
  RestartFixture f;
  f.first_refuses_end = true;
  f.start();
  ASSERT_TRUE(f.journal(affinity(0xFF, 0x1)));
  f.first_late_ms = 300;
  {
    std::lock_guard lock(f.client.mutex);
    f.client.state->transport.acknowledgement_timeout = 100ms;
  }
  EXPECT_FALSE(f.journal(affinity(0x1, 0x3)));
  auto loss = watch_recovery_watchdog(f.client);
  ASSERT_TRUE(loss);
  EXPECT_TRUE(loss->restarted) << loss->restart_failure;
  EXPECT_FALSE(f.first_ended->has_value());
  {
    std::lock_guard lock(f.client.mutex);
    f.client.state->transport.acknowledgement_timeout = 500ms;
  }

  // It wakes and answers; the program undoes the change and makes it again with the replacement.
  for (int i = 0; i < 100 && f.first.commands().size() < 3; ++i)
    std::this_thread::sleep_for(20ms);
  ASSERT_EQ(f.first.commands().size(), 3u);
  ASSERT_TRUE(journal_undo(f.client, affinity(0x1, 0xFF)));
  ASSERT_TRUE(f.journal(affinity(0xFF, 0x1)));
  std::this_thread::sleep_for(100ms);
  EXPECT_FALSE(f.first.input_ended()) << "its input closed while the program holds the change";
  EXPECT_EQ(f.first.commands().size(), 3u);
  EXPECT_EQ(f.second_journal.journal(), f.mirror());

  auto shut = f.guard->shutdown();
  EXPECT_TRUE(shut) << failure_text(shut);
  for (int i = 0; i < 100 && !f.first.input_ended(); ++i)
    std::this_thread::sleep_for(20ms);
  EXPECT_TRUE(f.first.input_ended()) << "the program's exit lets it go";
}

// Watchdogs that each take every command; each start makes a new one.
struct ManyWatchdogs {
  std::deque<WatchdogStandIn> watchdogs;
  std::vector<std::shared_ptr<std::optional<std::uint32_t>>> ended;
  FakeChildProcesses children;
  testing::TestClock clock;
  RecoveryClient client;
  std::shared_ptr<WatchdogShutdownGuard> guard;

  ManyWatchdogs() {
    children.child = [this]() -> std::unique_ptr<platform::ChildProcess> {
      watchdogs.emplace_back();
      ended.push_back(std::make_shared<std::optional<std::uint32_t>>());
      return std::make_unique<EndableChild>(watchdogs.back(),
                                            7000 + static_cast<std::uint32_t>(ended.size()),
                                            ended.back());
    };
    auto started = start_recovery_watchdog(client, children, kExecutable);
    EXPECT_TRUE(started) << failure_text(started);
    if (started) guard = std::move(started).value();
    std::lock_guard lock(client.mutex);
    client.state->clock = &clock;
    client.state->restart_pause = 0ms;
  }
  ~ManyWatchdogs() {
    if (guard) (void)guard->shutdown();
    guard.reset();
    std::lock_guard lock(client.mutex);
    client.state.reset();
  }

  // The running watchdog dies; what replacing it gave.
  std::optional<WatchdogLoss> lose_one() {
    *ended.back() = 9u;
    return watch_recovery_watchdog(client);
  }
};

// The restart budget refills over time: a stall now and then over a month of running is replaced
// every time, while watchdogs that die at once, one after another, still use it up.
TEST(WatchdogRestart, TheRestartBudgetRefillsOverTimeButNotWithinTheSpan) {
  ManyWatchdogs m;
  ASSERT_TRUE(m.guard);
  for (int i = 0; i < 20; ++i) {
    m.clock.advance(std::chrono::hours(36));
    auto loss = m.lose_one();
    ASSERT_TRUE(loss) << i;
    EXPECT_TRUE(loss->restarted) << i << ": " << loss->restart_failure;
  }
  EXPECT_EQ(m.children.started.size(), 21u);

  // Four within a few minutes, then a pause just past the span since the first of them.
  std::vector<bool> restarted;
  for (int i = 0; i < 4; ++i) {
    m.clock.advance(1min);
    restarted.push_back(m.lose_one()->restarted);
  }
  m.clock.advance(7min);  // the first of the four is ten minutes old: one place is free again
  restarted.push_back(m.lose_one()->restarted);
  for (int i = 0; i < 2; ++i) {
    m.clock.advance(1s);
    auto loss = m.lose_one();
    ASSERT_TRUE(loss);
    restarted.push_back(loss->restarted);
    if (!loss->restarted) {
      EXPECT_EQ(loss->restart_failure,
                "The recovery watchdog was restarted 5 times within 10 minutes already.");
    }
  }
  EXPECT_EQ(restarted, (std::vector<bool>{true, true, true, true, true, true, false}));
  EXPECT_TRUE(recovery_commands_blocked(m.client));
  m.clock.advance(std::chrono::hours(24));
  EXPECT_FALSE(watch_recovery_watchdog(m.client)) << "lost for good stays lost";
}

// A started watchdog child whose end a thread can wait for, as on Windows: it ends when the test
// or the program ends it, or once it saw its input end.
class WaitableChild final : public platform::ChildProcess {
 public:
  struct End {
    std::atomic<bool> ended{false};
    std::atomic<std::uint32_t> code{0};
  };
  WaitableChild(WatchdogStandIn& watchdog, std::uint32_t pid, std::shared_ptr<End> end)
      : watchdog_(watchdog),
        pid_(pid),
        end_(std::move(end)),
        input_(watchdog.take_input()),
        output_(watchdog.take_output()) {}
  std::uint32_t process_id() const override { return pid_; }
  Result<std::optional<std::uint32_t>> poll_exit() override {
    if (end_->ended) return std::optional<std::uint32_t>(end_->code.load());
    if (watchdog_.input_ended()) return std::optional<std::uint32_t>(0);
    return std::optional<std::uint32_t>();
  }
  std::unique_ptr<platform::ChildExitWait> exit_wait() override {
    struct Wait final : platform::ChildExitWait {
      WatchdogStandIn& watchdog;
      std::shared_ptr<End> end;
      Wait(WatchdogStandIn& w, std::shared_ptr<End> e) : watchdog(w), end(std::move(e)) {}
      bool wait() override {
        while (!end->ended && !watchdog.input_ended()) std::this_thread::sleep_for(2ms);
        return true;
      }
    };
    return std::make_unique<Wait>(watchdog_, end_);
  }
  Result<void> terminate(std::uint32_t exit_code) override {
    end_->code = exit_code;
    end_->ended = true;
    return {};
  }
  std::unique_ptr<platform::ByteWriter> take_input() override { return std::move(input_); }
  std::unique_ptr<platform::ByteReader> take_output() override { return std::move(output_); }

 private:
  WatchdogStandIn& watchdog_;
  std::uint32_t pid_;
  std::shared_ptr<End> end_;
  std::unique_ptr<platform::ByteWriter> input_;
  std::unique_ptr<platform::ByteReader> output_;
};

// Where the watchdog's end can be waited for, the monitor replaces a late watchdog by itself,
// though its thread still waits for the late one's end; the monitor that takes over then watches
// the replacement, and a death of the replacement is replaced in turn.
TEST(WatchdogRestart, TheMonitorReplacesALateWatchdogWhileTheOldMonitorWaitsForItsEnd) {
  JournalModel journals[3];
  std::atomic<int> late_ms{0};
  std::deque<WatchdogStandIn> watchdogs;
  for (int i = 0; i < 3; ++i) {
    watchdogs.emplace_back([&journals, &late_ms, i](const RecoveryCommand& c) {
      journals[i].apply(c);
      if (i == 0 && late_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(late_ms));
      return std::string("ok");
    });
  }
  std::vector<std::shared_ptr<WaitableChild::End>> ends;
  for (int i = 0; i < 3; ++i) ends.push_back(std::make_shared<WaitableChild::End>());
  FakeChildProcesses children;
  std::atomic<int> starts{0};
  children.child = [&]() -> std::unique_ptr<platform::ChildProcess> {
    const int i = starts++;
    return std::make_unique<WaitableChild>(watchdogs[i], 7101 + i, ends[i]);
  };
  RecoveryClient client;
  auto started = start_recovery_watchdog(client, children, kExecutable);
  ASSERT_TRUE(started) << failure_text(started);
  std::shared_ptr<WatchdogShutdownGuard> guard = std::move(started).value();
  auto monitored = [&] {
    std::lock_guard lock(client.mutex);
    return client.state->monitored;
  };
  {
    std::lock_guard lock(client.mutex);
    client.state->transport.acknowledgement_timeout = 300ms;
    ASSERT_TRUE(client.state->monitored);
  }
  auto journal = [&](RecoveryEntry entry) -> Result<void> {
    auto intent = begin_recovery_intent(client, std::move(entry));
    if (!intent) return Err<Failure>{intent.error()};
    return commit_recovery_intent(std::move(*intent));
  };
  auto wait_for = [](auto done) {
    for (int i = 0; i < 500 && !done(); ++i) std::this_thread::sleep_for(5ms);
    return done();
  };
  ASSERT_TRUE(journal(affinity(0xFF, 0x1)));

  late_ms = 1500;
  EXPECT_FALSE(journal(affinity(0x1, 0x3)));
  EXPECT_TRUE(wait_for([&] { return !recovery_commands_blocked(client); }))
      << "replaced without the runner";
  EXPECT_TRUE(ends[0]->ended) << "the late watchdog was ended after the hand-over";
  EXPECT_EQ(journals[1].journal(), std::vector<RecoveryEntry>{affinity(0xFF, 0x1)});
  EXPECT_EQ(starts.load(), 2);
  std::this_thread::sleep_for(50ms);  // the old monitor has seen the late one's end by now
  EXPECT_TRUE(monitored()) << "the old monitor left the watching to the new one";

  ASSERT_TRUE(journal(affinity(0x1, 0x3)));
  ends[1]->code = 9;
  ends[1]->ended = true;
  EXPECT_TRUE(wait_for([&] { return starts.load() == 3 && !recovery_commands_blocked(client); }));
  EXPECT_EQ(journals[2].journal(), std::vector<RecoveryEntry>{affinity(0xFF, 0x3)});
  auto shut = guard->shutdown();
  EXPECT_TRUE(shut) << failure_text(shut);
  // The monitor, waiting on the last watchdog, sees it end and finds the client shut down.
  EXPECT_TRUE(wait_for([&] { return watchdogs[2].input_ended(); }));
  std::this_thread::sleep_for(50ms);
}

}  // namespace
}  // namespace quellmark
