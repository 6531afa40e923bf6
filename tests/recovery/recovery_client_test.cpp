#include "recovery/recovery_client.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "recovery/loopback_watchdog.h"
#include "support/fake_system.h"

namespace quellmark {
namespace {

using V = ProcessValue;
const ProcessIdentity kGame{4312, 1000, "C:\\Games\\game.exe"};

ProcessIdentityReader identity_of(const ProcessIdentity& identity, int* reads = nullptr) {
  return [identity, reads]() -> Result<ProcessIdentity> {
    if (reads) ++*reads;
    return identity;
  };
}

RecoveryEntry priority_entry(std::uint32_t from, std::uint32_t to) {
  return {RecoveryEntry::Process{kGame, {V::PriorityClass{from}}, {V::PriorityClass{to}}}};
}

std::vector<RecoveryEntry> mirror(RecoveryClient& client) {
  std::lock_guard lock(client.mutex);
  return client.state->journal_mirror;
}

TEST(RecoveryClient, EqualValuesNeedNoJournalNorWatchdog) {
  RecoveryClient client;  // unavailable
  int reads = 0;
  auto intent = begin_process_recovery_intent(client, identity_of(kGame, &reads),
                                              {V::CpuSets{{1, 2}}}, {V::CpuSets{{1, 2}}});
  ASSERT_TRUE(intent);
  EXPECT_FALSE(intent->journaled());
  EXPECT_EQ(reads, 0);
  EXPECT_TRUE(commit_recovery_intent(std::move(*intent)));
}

TEST(RecoveryClient, IdentityIsReadFromTheOpenProcess) {
  testing::FakeProcesses processes;
  testing::FakeProcess& game = processes.add(4312, "game.exe", "C:\\Games\\game.exe");
  game.creation_time = 1000;
  auto handle = processes.open_process(4312, 0x1000);
  ASSERT_TRUE(handle);
  auto identity = process_identity_reader(processes, **handle)();
  ASSERT_TRUE(identity) << failure_text(identity);
  EXPECT_EQ(*identity, kGame);
  EXPECT_EQ(processes.calls["image_path"], 1);

  game.times_error = 5;
  EXPECT_EQ(failure_text(read_process_identity(processes, **handle)),
            "GetProcessTimes failed with error 5.");
  game.times_error.reset();
  game.image_path.reset();
  game.image_error = 31;
  EXPECT_EQ(failure_text(read_process_identity(processes, **handle)),
            "QueryFullProcessImageNameW failed with error 31.");
}

TEST(RecoveryClient, DifferentKindsAreRefusedBeforeTheIdentityIsRead) {
  RecoveryClient client;
  int reads = 0;
  auto intent = begin_process_recovery_intent(client, identity_of(kGame, &reads),
                                              {V::PriorityClass{32}}, {V::Affinity{32}});
  ASSERT_FALSE(intent);
  EXPECT_EQ(failure_text(intent), "Recovery values describe different process properties.");
  EXPECT_EQ(reads, 0);
}

TEST(RecoveryClient, UnavailableClientBlocksChangesAndForgets) {
  RecoveryClient client;
  auto intent = begin_recovery_intent(client, priority_entry(32, 64));
  ASSERT_FALSE(intent);
  EXPECT_EQ(failure_text(intent), kRecoveryNotInitializedText);
  auto forgotten = forget_priority_class_recovery(client, 1, 2);
  ASSERT_FALSE(forgotten);
  EXPECT_EQ(failure_text(forgotten), kRecoveryUnavailableText);
  JournaledThread unjournaled{5, 6, false};
  EXPECT_TRUE(forget_thread_suspension_recovery(client, 1, 2, unjournaled));
  EXPECT_TRUE(forget_job_recovery(client, std::nullopt));
}

TEST(RecoveryClient, BeginCommitAndCancelSendTheirCommandsWithFreshIds) {
  RecoveryClient client;
  testing::LoopbackWatchdog watchdog(client, [](const RecoveryCommand& c) {
    // The third begin is refused: its id is still used up.
    if (const auto* b = std::get_if<RecoveryCommand::Begin>(&c.value); b && b->id == 3)
      return std::string("error:refused");
    return std::string("ok");
  });
  auto first = begin_process_recovery_intent(client, identity_of(kGame), {V::PriorityClass{32}},
                                             {V::PriorityClass{64}});
  ASSERT_TRUE(first);
  EXPECT_TRUE(first->journaled());
  EXPECT_EQ(first->id(), 1u);
  ASSERT_TRUE(commit_recovery_intent(std::move(*first)));
  {
    auto second = begin_recovery_intent(client, priority_entry(64, 128));
    ASSERT_TRUE(second);
    EXPECT_EQ(second->id(), 2u);
  }  // dropped: cancelled
  auto third = begin_recovery_intent(client, priority_entry(64, 128));
  ASSERT_FALSE(third);
  EXPECT_EQ(failure_text(third), "refused");
  auto fourth = begin_recovery_intent(client, priority_entry(64, 128));
  ASSERT_TRUE(fourth);
  EXPECT_EQ(fourth->id(), 4u);
  fourth = RecoveryIntent();

  const auto commands = watchdog.commands();
  ASSERT_EQ(commands.size(), 7u);
  EXPECT_EQ(commands[0], (RecoveryCommand{RecoveryCommand::Begin{1, priority_entry(32, 64)}}));
  EXPECT_EQ(commands[1], (RecoveryCommand{RecoveryCommand::Commit{1}}));
  EXPECT_EQ(commands[3], (RecoveryCommand{RecoveryCommand::Cancel{2}}));
  EXPECT_EQ(commands[4], (RecoveryCommand{RecoveryCommand::Begin{3, priority_entry(64, 128)}}));
  EXPECT_EQ(commands[6], (RecoveryCommand{RecoveryCommand::Cancel{4}}));
  EXPECT_EQ(mirror(client), std::vector<RecoveryEntry>{priority_entry(32, 64)});
}

TEST(RecoveryClient, IdsWrapPastZeroToOne) {
  RecoveryClient client;
  testing::LoopbackWatchdog watchdog(client);
  {
    std::lock_guard lock(client.mutex);
    client.state->next_intent_id = std::numeric_limits<std::uint64_t>::max();
  }
  auto last = begin_recovery_intent(client, priority_entry(1, 2));
  ASSERT_TRUE(last);
  EXPECT_EQ(last->id(), std::numeric_limits<std::uint64_t>::max());
  last = RecoveryIntent();
  auto next = begin_recovery_intent(client, priority_entry(1, 2));
  ASSERT_TRUE(next);
  EXPECT_EQ(next->id(), 1u);
}

TEST(RecoveryClient, CommitAfterShutdownKeepsNothingAndSaysSo) {
  RecoveryClient client;
  auto watchdog = std::make_unique<testing::LoopbackWatchdog>(client);
  auto intent = begin_recovery_intent(client, priority_entry(1, 2));
  ASSERT_TRUE(intent);
  // The intent holds the lock; simulate the state vanishing underneath (shutdown waits for it
  // in the program, so reach in directly).
  std::optional<RecoveryClientState> taken = std::move(client.state);
  client.state.reset();
  auto committed = commit_recovery_intent(std::move(*intent));
  ASSERT_FALSE(committed);
  EXPECT_EQ(failure_text(committed), "Crash recovery stopped before mutation commit.");
  std::lock_guard lock(client.mutex);
  client.state = std::move(taken);
}

TEST(RecoveryClient, ForgetPrunesEveryMirrorEntryOfItsKeyOnlyAfterOk) {
  RecoveryClient client;
  bool refuse = true;
  testing::LoopbackWatchdog watchdog(client, [&refuse](const RecoveryCommand& c) {
    return std::holds_alternative<RecoveryCommand::ForgetProcess>(c.value) && refuse
               ? std::string("error:busy")
               : std::string("ok");
  });
  for (auto [from, to] : {std::pair{32u, 64u}, std::pair{128u, 256u}}) {
    auto intent = begin_recovery_intent(client, priority_entry(from, to));
    ASSERT_TRUE(intent);
    ASSERT_TRUE(commit_recovery_intent(std::move(*intent)));
  }
  auto affinity = begin_recovery_intent(
      client, {RecoveryEntry::Process{kGame, {V::Affinity{1}}, {V::Affinity{3}}}});
  ASSERT_TRUE(affinity);
  ASSERT_TRUE(commit_recovery_intent(std::move(*affinity)));
  ASSERT_EQ(mirror(client).size(), 3u);

  auto refused = forget_priority_class_recovery(client, kGame.creation_time, kGame.id);
  ASSERT_FALSE(refused);
  EXPECT_EQ(failure_text(refused), "busy");
  EXPECT_EQ(mirror(client).size(), 3u);

  refuse = false;
  ASSERT_TRUE(forget_priority_class_recovery(client, kGame.creation_time, kGame.id));
  const auto left = mirror(client);
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(recovery_entry_key(left[0]), "process:4312:1000:affinity");
  EXPECT_EQ(watchdog.commands().back(),
            (RecoveryCommand{RecoveryCommand::ForgetProcess{4312, 1000, {V::PriorityClass{0}}}}));
}

TEST(RecoveryClient, RefusedCommitReopensToBeCommittedAgainOrCancelledAlone) {
  RecoveryClient client;
  std::map<std::uint64_t, int> commits;
  testing::LoopbackWatchdog watchdog(client, [&commits](const RecoveryCommand& c) {
    // Every first commit of an id above 1 is refused.
    const auto* commit = std::get_if<RecoveryCommand::Commit>(&c.value);
    return commit && commit->id > 1 && commits[commit->id]++ == 0 ? std::string("error:refused")
                                                                  : std::string("ok");
  });
  auto commit_refused = [&](std::uint32_t from, std::uint32_t to) {
    auto intent = begin_recovery_intent(client, priority_entry(from, to));
    EXPECT_TRUE(intent);
    if (!intent) return std::uint64_t{0};
    const std::uint64_t id = intent->id();
    EXPECT_EQ(failure_text(commit_recovery_intent(std::move(*intent))), "refused");
    return id;
  };
  auto first = begin_recovery_intent(client, priority_entry(32, 64));
  ASSERT_TRUE(first);
  ASSERT_TRUE(commit_recovery_intent(std::move(*first)));

  // Dropped: only the refused intent is cancelled and the mirror is as before it.
  const std::uint64_t second = commit_refused(64, 128);
  EXPECT_EQ(mirror(client), std::vector<RecoveryEntry>{priority_entry(32, 128)});
  ASSERT_TRUE(reopen_refused_intent(client, second, priority_entry(64, 128)));
  EXPECT_EQ(watchdog.commands().back(), (RecoveryCommand{RecoveryCommand::Cancel{second}}));
  EXPECT_EQ(mirror(client), std::vector<RecoveryEntry>{priority_entry(32, 64)});

  // Committed again: the chain continues as if the first commit had been taken.
  const std::uint64_t third = commit_refused(64, 256);
  auto reopened = reopen_refused_intent(client, third, priority_entry(64, 256));
  ASSERT_TRUE(reopened);
  ASSERT_TRUE(commit_recovery_intent(std::move(*reopened)));
  EXPECT_EQ(watchdog.commands().back(), (RecoveryCommand{RecoveryCommand::Commit{third}}));
  EXPECT_EQ(mirror(client), std::vector<RecoveryEntry>{priority_entry(32, 256)});

  // A refused change back to the start had removed the chain; reopening brings it back.
  const std::uint64_t fourth = commit_refused(256, 32);
  EXPECT_TRUE(mirror(client).empty());
  ASSERT_TRUE(reopen_refused_intent(client, fourth, priority_entry(256, 32)));
  EXPECT_EQ(mirror(client), std::vector<RecoveryEntry>{priority_entry(32, 256)});

  RecoveryClient unavailable;
  EXPECT_EQ(failure_text(reopen_refused_intent(unavailable, 1, priority_entry(1, 2))),
            kRecoveryUnavailableText);
}

TEST(RecoveryClient, ForgetThreadSuspensionClearsTheMarkOnce) {
  RecoveryClient client;
  testing::LoopbackWatchdog watchdog(client);
  JournaledThread thread{77, 88, true};
  ASSERT_TRUE(forget_thread_suspension_recovery(client, 1000, 4312, thread));
  EXPECT_FALSE(thread.journaled);
  ASSERT_TRUE(forget_thread_suspension_recovery(client, 1000, 4312, thread));
  ASSERT_EQ(watchdog.commands().size(), 1u);
  EXPECT_EQ(watchdog.commands()[0],
            (RecoveryCommand{RecoveryCommand::ForgetThreadSuspension{4312, 1000, 77, 88}}));
}

TEST(RecoveryClient, AfterAnUnknownOutcomeEverythingFailsWithTheStickyTextAndNothingIsSent) {
  RecoveryClient client;
  testing::LoopbackWatchdog watchdog(client, [](const RecoveryCommand&) { return "garbage"; });
  auto intent = begin_recovery_intent(client, priority_entry(1, 2));
  ASSERT_FALSE(intent);
  const std::string sticky =
      "Invalid recovery watchdog response: garbage" + std::string(kOutcomeUnknownSuffix);
  EXPECT_EQ(failure_text(intent), sticky);
  EXPECT_EQ(failure_text(begin_recovery_intent(client, priority_entry(1, 2))), sticky);
  EXPECT_EQ(failure_text(forget_affinity_recovery(client, 1, 2)), sticky);
  EXPECT_EQ(watchdog.commands().size(), 1u);
}

// A watchdog child that has ended once `gone` is set.
class EndedChild final : public platform::ChildProcess {
 public:
  explicit EndedChild(std::atomic<bool>& gone) : gone_(gone) {}
  std::uint32_t process_id() const override { return 7001; }
  Result<std::optional<std::uint32_t>> poll_exit() override {
    return gone_ ? std::optional<std::uint32_t>(1) : std::nullopt;
  }
  Result<void> terminate(std::uint32_t) override {
    gone_ = true;
    return {};
  }
  std::unique_ptr<platform::ByteWriter> take_input() override { return nullptr; }
  std::unique_ptr<platform::ByteReader> take_output() override { return nullptr; }

 private:
  std::atomic<bool>& gone_;
};

TEST(RecoveryClient, AnUndoThatFindsTheWatchdogGoneStillGoesThroughAndLeavesTheMirror) {
  struct Case {
    const char* name;
    std::function<Result<void>(RecoveryClient&)> undo;
  };
  const std::vector<Case> cases = {
      {"the change journaled back",
       [](RecoveryClient& client) -> Result<void> {
         auto intent = begin_recovery_intent(client, priority_entry(64, 32));
         if (!intent) return Err<Failure>{intent.error()};
         return commit_recovery_intent(std::move(*intent));
       }},
      {"the entry forgotten",
       [](RecoveryClient& client) {
         return forget_priority_class_recovery(client, kGame.creation_time, kGame.id);
       }},
  };
  for (const Case& c : cases) {
    RecoveryClient client;
    std::atomic<bool> gone{false};
    testing::LoopbackWatchdog watchdog(client, [&gone](const RecoveryCommand&) {
      return gone ? std::string("garbage") : std::string("ok");
    });
    {
      std::lock_guard lock(client.mutex);
      client.state->watchdog = std::make_unique<EndedChild>(gone);
    }
    auto intent = begin_recovery_intent(client, priority_entry(32, 64));
    ASSERT_TRUE(intent) << c.name;
    ASSERT_TRUE(commit_recovery_intent(std::move(*intent))) << c.name;
    gone = true;  // killed: its pipe answers with what is left in it
    auto undone = c.undo(client);
    EXPECT_TRUE(undone) << c.name << ": " << failure_text(undone);
    EXPECT_TRUE(mirror(client).empty()) << c.name;
    EXPECT_EQ(watchdog.commands().size(), 3u) << c.name << ": the one command that found it gone";
    // A change of its own is refused with the blocked text.
    EXPECT_EQ(failure_text(begin_recovery_intent(client, priority_entry(32, 64))),
              "Invalid recovery watchdog response: garbage" + std::string(kOutcomeUnknownSuffix))
        << c.name;
  }
}

RecoveryEntry::Process process(V original, V expected) {
  return RecoveryEntry::Process{kGame, std::move(original), std::move(expected)};
}

TEST(RecoveryJournalMerge, ChainsCollapseReturnsVanishAndBreaksStaySeparate) {
  struct Case {
    const char* name;
    std::vector<RecoveryEntry> commits;
    std::vector<RecoveryEntry> expected;
  };
  const RecoveryEntry a_b = priority_entry(1, 2), b_c = priority_entry(2, 3),
                      b_a = priority_entry(2, 1), d_e = priority_entry(4, 5);
  const RecoveryEntry plan1{RecoveryEntry::PowerPlan{"aaaa", "BBBB"}};
  const RecoveryEntry plan2{RecoveryEntry::PowerPlan{"bbbb", "CcCc"}};
  const RecoveryEntry plan_back{RecoveryEntry::PowerPlan{"bbbb", "AAAA"}};
  const RecoveryEntry thread1{RecoveryEntry::ThreadPriority{kGame, 9, 10, 0, 2}};
  const RecoveryEntry thread2{RecoveryEntry::ThreadPriority{kGame, 9, 10, 2, -1}};
  const RecoveryEntry suspend1{RecoveryEntry::ThreadSuspension{kGame, 9, 10, 0, 1}};
  const RecoveryEntry suspend2{RecoveryEntry::ThreadSuspension{kGame, 9, 10, 1, 2}};
  const RecoveryEntry job1{RecoveryEntry::SuspendedJob{"j", kGame}};
  const RecoveryEntry job2{RecoveryEntry::SuspendedJob{"j", {1, 2, "other"}}};
  const RecoveryEntry other_process{
      RecoveryEntry::Process{{1, 2, "x"}, {V::PriorityClass{1}}, {V::PriorityClass{2}}}};
  const std::vector<Case> cases = {
      {"A to B, B to C", {a_b, b_c}, {priority_entry(1, 3)}},
      {"A to B, B to A", {a_b, b_a}, {}},
      {"A to B, D to E", {a_b, d_e}, {a_b, d_e}},
      {"another process keeps its place",
       {a_b, other_process, b_c},
       {priority_entry(1, 3), other_process}},
      {"plans ignore letter case",
       {plan1, plan2},
       {RecoveryEntry{RecoveryEntry::PowerPlan{"aaaa", "CcCc"}}}},
      {"plan back to start", {plan1, plan_back}, {}},
      {"thread chain",
       {thread1, thread2},
       {RecoveryEntry{RecoveryEntry::ThreadPriority{kGame, 9, 10, 0, -1}}}},
      {"second suspension kept out", {suspend1, suspend2}, {suspend1}},
      {"second job freeze kept out", {job1, job2}, {job1}},
  };
  for (const Case& c : cases) {
    std::vector<RecoveryEntry> journal;
    for (const RecoveryEntry& e : c.commits)
      merge_recovery_entry(journal, e);
    EXPECT_EQ(journal, c.expected) << c.name;
  }
}

TEST(RecoveryJournalMerge, KeysNameTargetAndProperty) {
  EXPECT_EQ(recovery_entry_key(
                {process({V::DynamicPriorityBoost{false}}, {V::DynamicPriorityBoost{true}})}),
            "process:4312:1000:dynamic_priority_boost");
  EXPECT_EQ(recovery_entry_key({RecoveryEntry::ThreadPriority{kGame, 9, 10, 0, 2}}),
            "thread:4312:1000:9:10");
  EXPECT_EQ(recovery_entry_key({RecoveryEntry::ThreadSuspension{kGame, 9, 10, 0, 1}}),
            "thread_suspension:4312:1000:9:10");
  EXPECT_EQ(recovery_entry_key({RecoveryEntry::PowerPlan{"a", "b"}}), "power_plan");
  EXPECT_EQ(recovery_entry_key({RecoveryEntry::SuspendedJob{"Local\\x", kGame}}), "job:Local\\x");
}

// The client's mirror is indexed by key so that commits and forgets do not walk it. Over random
// runs of commits (chains, returns, breaks of a chain, every kind of entry) and forgets, it holds
// exactly what merge_recovery_entry over a plain list, pruned by the text keys, holds, in order.
TEST(RecoveryJournalMirror, HoldsWhatThePlainJournalHolds) {
  std::mt19937 random(7);
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  auto entry = [&]() -> RecoveryEntry {
    const ProcessIdentity process{static_cast<std::uint32_t>(10 + pick(4)),
                                  static_cast<std::uint64_t>(100 + pick(2)), "C:\\x.exe"};
    const auto from = static_cast<std::uint32_t>(pick(3));
    const auto to = static_cast<std::uint32_t>(pick(3));
    switch (pick(6)) {
      case 0:
        return {RecoveryEntry::Process{process, {V::IoPriority{from}}, {V::IoPriority{to}}}};
      case 1:
        return {RecoveryEntry::Process{process, {V::PriorityClass{from}}, {V::PriorityClass{to}}}};
      case 2:
        return {RecoveryEntry::ThreadPriority{process, static_cast<std::uint32_t>(pick(2)), 5,
                                              static_cast<std::int32_t>(from),
                                              static_cast<std::int32_t>(to)}};
      case 3:
        return {RecoveryEntry::ThreadSuspension{process, static_cast<std::uint32_t>(pick(2)), 5,
                                                0, 1}};
      case 4: {
        const char* plans[] = {"aaaa", "AAAA", "bbbb"};
        return {RecoveryEntry::PowerPlan{plans[from], plans[to]}};
      }
      default:
        return {RecoveryEntry::SuspendedJob{"Local\\job" + std::to_string(from), process}};
    }
  };
  for (int run = 0; run < 200; ++run) {
    JournalMirror mirror;
    std::vector<RecoveryEntry> plain;
    for (int step = 0; step < 40; ++step) {
      RecoveryEntry next = entry();
      if (pick(4) == 0) {
        const std::string key = recovery_entry_key(next);
        std::erase_if(plain, [&key](const RecoveryEntry& e) { return recovery_entry_key(e) == key; });
        mirror.forget(recovery_entry_key_fields(next));
      } else {
        merge_recovery_entry(plain, next);
        mirror.merge(std::move(next));
      }
      ASSERT_EQ(std::vector<RecoveryEntry>(mirror), plain) << "run " << run << " step " << step;
      ASSERT_EQ(mirror.size(), plain.size());
    }
  }
}

// Entries put in as they are (not merged) are found by their keys as well.
TEST(RecoveryJournalMirror, AppendedEntriesAreForgottenByKey) {
  JournalMirror mirror;
  mirror.push_back(priority_entry(1, 2));
  mirror.push_back(priority_entry(1, 2));
  mirror.push_back({RecoveryEntry::PowerPlan{"a", "b"}});
  EXPECT_EQ(mirror.size(), 3u);
  mirror.forget(recovery_entry_key_fields(priority_entry(5, 6)));
  const std::vector<RecoveryEntry> left = mirror;
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0], (RecoveryEntry{RecoveryEntry::PowerPlan{"a", "b"}}));
  mirror.merge({RecoveryEntry::PowerPlan{"B", "a"}});
  EXPECT_TRUE(mirror.empty());
}

}  // namespace
}  // namespace quellmark
