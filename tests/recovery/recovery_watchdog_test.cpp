#include "recovery/recovery_watchdog.h"

#include <gtest/gtest.h>

#include "recovery/power_plans.h"
#include "support/fake_power_api.h"
#include "support/fake_recovery_restore.h"
#include "support/memory_pipe.h"

namespace quellmark {
namespace {

using V = ProcessValue;
const ProcessIdentity kGame{4312, 1000, "C:\\Games\\game.exe"};
const std::string kBalanced = "381b4222-f694-41f0-9685-ff5bb260df2e";
const std::string kHigh = "8c5e7fda-e8bf-4a96-9a85-a6e23a8c635c";

// Paths in these tests differ in more than letter case, so the file system is never asked.
class NoPaths final : public platform::PathResolver {
 public:
  platform::OsResult<std::string> final_path(std::string_view) override {
    return platform::os_error(platform::OsErrorKind::NotFound, 2, "not found");
  }
  platform::PathKind path_kind(std::string_view) override { return platform::PathKind::Unreadable; }
};

std::string line(RecoveryCommand::Variant command) {
  return *write_recovery_command(RecoveryCommand{std::move(command)}) + "\n";
}

std::string begin(std::uint64_t id, const RecoveryEntry::Variant& entry) {
  RecoveryCommand::Begin command;
  command.id = id;
  command.entry.value = entry;
  return line(command);
}
std::string commit(std::uint64_t id) { return line(RecoveryCommand::Commit{id}); }
std::string cancel(std::uint64_t id) { return line(RecoveryCommand::Cancel{id}); }

RecoveryEntry::Process priority(std::uint32_t from, std::uint32_t to,
                                const ProcessIdentity& who = kGame) {
  return {who, {V::PriorityClass{from}}, {V::PriorityClass{to}}};
}

class RecoveryWatchdogTest : public ::testing::Test {
 protected:
  RecoveryWatchdogTest() {
    game().creation_time = kGame.creation_time;
    game().image_path = kGame.executable_path;
    for (const std::string& text : {kBalanced, kHigh}) {
      testing::FakePowerScheme scheme;
      scheme.guid = *parse_power_plan_guid(text);
      scheme.name = text == kBalanced ? "Balanced" : "High performance";
      power.schemes.push_back(scheme);
    }
    power.active = power.schemes[0].guid;
  }

  testing::FakeRestoreProcessState& game() { return restore.processes[kGame.id]; }

  // Feeds the lines, ends the input and restores; returns the exit code.
  int run(const std::string& input) {
    testing::StringReader reader(input);
    WatchdogServices services{
        {reader, output, error}, restore, paths, power, [this](std::chrono::milliseconds d) {
          pauses.push_back(d);
        }};
    return run_watchdog_session(services);
  }

  std::vector<std::string> replies() const {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < output.text.size()) {
      const std::size_t end = output.text.find('\n', start);
      lines.push_back(output.text.substr(start, end - start));
      start = end + 1;
    }
    return lines;
  }

  testing::FakeRecoveryRestore restore;
  testing::FakePowerApi power;
  NoPaths paths;
  testing::StringWriter output;
  testing::StringWriter error;
  std::vector<std::chrono::milliseconds> pauses;
};

TEST_F(RecoveryWatchdogTest, ClosedInputRestoresNothingAndLeavesThePlansAlone) {
  // An orderly exit forgets everything first; a power API that fails does not fail it.
  power.enumerate_code = 120;
  EXPECT_EQ(run(""), 0);
  EXPECT_EQ(error.text, "");
  EXPECT_EQ(output.text, "");
  EXPECT_TRUE(restore.writes.empty());
  EXPECT_TRUE(power.calls.empty());
  EXPECT_TRUE(pauses.empty());
}

TEST_F(RecoveryWatchdogTest, EveryCommandGetsOneReply) {
  EXPECT_EQ(run(commit(9) + cancel(9) + "{}\n" + "\n" + "{\"command\":\"commit\",\"id\":1}\r\n" +
                "\xFF\n"),
            0);
  const auto r = replies();
  ASSERT_EQ(r.size(), 6u);
  EXPECT_EQ(r[0], "ok");
  EXPECT_EQ(r[1], "ok");
  EXPECT_EQ(r[2], "error:Invalid recovery command: missing field `command`");
  EXPECT_TRUE(r[3].starts_with("error:Invalid recovery command: ")) << r[3];
  EXPECT_EQ(r[4], "ok");
  EXPECT_EQ(r[5], "error:Failed to read recovery command: stream did not contain valid UTF-8");
}

TEST_F(RecoveryWatchdogTest, RestoreWalkDecidesPerTargetState) {
  struct Case {
    const char* name;
    std::string input;
    std::uint32_t current;
    std::optional<std::uint32_t> written;
  };
  const std::vector<Case> cases = {
      {"begun, never committed, change made", begin(1, priority(32, 64)), 64, 32},
      {"begun, never committed, change not made", begin(1, priority(32, 64)), 32, std::nullopt},
      {"committed, then changed by someone else", begin(1, priority(32, 64)) + commit(1), 128,
       std::nullopt},
      {"committed chain A to B to C",
       begin(1, priority(32, 64)) + commit(1) + begin(2, priority(64, 128)) + commit(2), 128, 32},
      {"committed A to B, pending B to C made",
       begin(1, priority(32, 64)) + commit(1) + begin(2, priority(64, 128)), 128, 32},
      {"committed A to B, pending B to C not made",
       begin(1, priority(32, 64)) + commit(1) + begin(2, priority(64, 128)), 64, 32},
      // The newest two undo each other; the one before them was made and then changed by
      // someone else, so the committed change under it is not ours to undo either.
      {"pending change made then changed by someone else stops the walk",
       begin(1, priority(16384, 32)) + commit(1) + begin(2, priority(32768, 256)) +
           begin(3, priority(32, 64)) + begin(4, priority(64, 32)),
       32, std::nullopt},
      {"cancelled", begin(1, priority(32, 64)) + cancel(1), 64, std::nullopt},
      {"committed and forgotten",
       begin(1, priority(32, 64)) + commit(1) +
           line(RecoveryCommand::ForgetProcess{
               kGame.id, kGame.creation_time, {V::PriorityClass{0}}}),
       64, std::nullopt},
      {"forgotten between begin and commit",
       begin(1, priority(32, 64)) +
           line(RecoveryCommand::ForgetProcess{
               kGame.id, kGame.creation_time, {V::PriorityClass{0}}}) +
           commit(1),
       64, std::nullopt},
      {"forget of another property keeps it",
       begin(1, priority(32, 64)) + commit(1) +
           line(RecoveryCommand::ForgetProcess{kGame.id, kGame.creation_time, {V::Affinity{0}}}),
       64, 32},
  };
  for (const Case& c : cases) {
    restore.writes.clear();
    output.text.clear();
    game().priority_class = c.current;
    EXPECT_EQ(run(c.input), 0) << c.name;
    if (c.written) {
      EXPECT_EQ(restore.writes,
                std::vector<std::string>{"4312:priority_class=" + std::to_string(*c.written)})
          << c.name;
    } else {
      EXPECT_TRUE(restore.writes.empty()) << c.name;
    }
    for (const auto& reply : replies())
      EXPECT_EQ(reply, "ok") << c.name;
  }
}

TEST_F(RecoveryWatchdogTest, GoneOrReplacedProcessesArePassedOverWithoutFailure) {
  struct Case {
    const char* name;
    std::function<void(testing::FakeRecoveryRestore&)> change;
  };
  const std::vector<Case> cases = {
      {"exited", [](auto& r) { r.processes[kGame.id].active = false; }},
      {"gone", [](auto& r) { r.processes.erase(kGame.id); }},
      {"pid reused by a later instance",
       [](auto& r) { r.processes[kGame.id].creation_time = kGame.creation_time + 1; }},
      {"pid reused by another program",
       [](auto& r) { r.processes[kGame.id].image_path = "C:\\Other\\tool.exe"; }},
  };
  for (const Case& c : cases) {
    testing::FakeRecoveryRestore fresh;
    fresh.processes[kGame.id] = {};
    fresh.processes[kGame.id].creation_time = kGame.creation_time;
    fresh.processes[kGame.id].image_path = kGame.executable_path;
    fresh.processes[kGame.id].priority_class = 64;
    c.change(fresh);
    restore = std::move(fresh);
    EXPECT_EQ(run(begin(1, priority(32, 64)) + commit(1)), 0) << c.name;
    EXPECT_TRUE(restore.writes.empty()) << c.name;
  }
  EXPECT_EQ(restore.opened_access.front(), 0x1200u);
}

TEST_F(RecoveryWatchdogTest, EachPropertyKindIsReadAndWrittenByItsOwnCall) {
  game().power_throttling = {1, 5, 1};
  game().affinity = 0x3;
  game().cpu_sets = {256, 257};
  game().boost_disabled = true;
  game().io_priority = 0;
  game().gpu_priority = 1;
  game().memory_priority = 1;
  const std::string input =
      begin(1,
            RecoveryEntry::Process{
                kGame, {V::PowerThrottling{1, 0, 0}}, {V::PowerThrottling{1, 5, 1}}}) +
      begin(2, RecoveryEntry::Process{kGame, {V::Affinity{0xF}}, {V::Affinity{0x3}}}) +
      begin(3, RecoveryEntry::Process{kGame, {V::CpuSets{}}, {V::CpuSets{{256, 257}}}}) +
      begin(4,
            RecoveryEntry::Process{
                kGame, {V::DynamicPriorityBoost{false}}, {V::DynamicPriorityBoost{true}}}) +
      begin(5, RecoveryEntry::Process{kGame, {V::IoPriority{2}}, {V::IoPriority{0}}}) +
      begin(6, RecoveryEntry::Process{kGame, {V::GpuPriority{2}}, {V::GpuPriority{1}}}) +
      begin(7, RecoveryEntry::Process{kGame, {V::MemoryPriority{5}}, {V::MemoryPriority{1}}});
  EXPECT_EQ(run(input), 0);
  // Newest first.
  EXPECT_EQ(restore.writes,
            (std::vector<std::string>{"4312:memory_priority=5", "4312:gpu_priority=2",
                                      "4312:io_priority=2", "4312:dynamic_priority_boost=false",
                                      "4312:cpu_sets=[]", "4312:affinity=15",
                                      "4312:power_throttling=1/0/0"}));
}

TEST_F(RecoveryWatchdogTest, ThreadPriorityIsRestoredOnlyOnTheSameThreadInstance) {
  game().threads[44] = {kGame.id, 555, -2, 0};
  game().threads[45] = {kGame.id, 999, -2, 0};  // a newer thread reusing the journaled id
  const std::string input =
      begin(1, RecoveryEntry::ThreadPriority{kGame, 44, 555, 0, -2}) + commit(1) +
      begin(2, RecoveryEntry::ThreadPriority{kGame, 45, 556, 0, -2}) + commit(2) +
      begin(3, RecoveryEntry::ThreadPriority{kGame, 46, 557, 0, -2}) + commit(3);
  EXPECT_EQ(run(input), 0);
  EXPECT_EQ(restore.writes, std::vector<std::string>{"4312:thread_priority=0"});
  EXPECT_EQ(game().threads[44].priority, 0);
}

TEST_F(RecoveryWatchdogTest, ThreadSuspensionResumesOnlyWhenTheCountShowsOurSuspension) {
  for (const std::uint16_t count : {1, 0, 2}) {
    restore.writes.clear();
    game().threads[44] = {kGame.id, 555, 0, count};
    EXPECT_EQ(run(begin(1, RecoveryEntry::ThreadSuspension{kGame, 44, 555, 0, 1}) + commit(1)), 0);
    EXPECT_EQ(restore.writes.size(), count == 1 ? 1u : 0u) << count;
  }
  EXPECT_EQ(restore.opened_access.back(), 0x400u);
}

TEST_F(RecoveryWatchdogTest, PowerPlanIsRestoredOnlyWhileOursIsActive) {
  const std::string input =
      begin(1, RecoveryEntry::PowerPlan{kBalanced, "8C5E7FDA-E8BF-4A96-9A85-A6E23A8C635C"}) +
      commit(1);
  power.active = power.schemes[1].guid;  // ours, letter case aside
  EXPECT_EQ(run(input), 0);
  EXPECT_EQ(power.calls, std::vector<std::string>{"set_active 381b4222"});

  power.calls.clear();
  power.schemes.push_back(
      {*parse_power_plan_guid("a1841308-3541-4fab-bc81-f71556f20b4a"), "Power saver", "", {}});
  power.active = power.schemes[2].guid;  // the user switched meanwhile
  EXPECT_EQ(run(input), 0);
  EXPECT_TRUE(power.calls.empty());
}

TEST_F(RecoveryWatchdogTest, DefaultCpuSetsCompareInAnyOrderWithoutDuplicates) {
  using Ids = std::vector<std::uint32_t>;
  struct Case {
    const char* name;
    Ids original, expected, current;
    std::optional<std::string> written;
  };
  const std::vector<Case> cases = {
      {"the original in another order counts as restored",
       {256, 258},
       {257},
       {258, 256, 256},
       std::nullopt},
      {"the program's list in another order is restored",
       {},
       {256, 258},
       {258, 256, 256},
       "4312:cpu_sets=[]"},
      {"a list someone else set stays", {}, {256, 258}, {256, 257}, std::nullopt},
  };
  for (const Case& c : cases) {
    restore.writes.clear();
    game().cpu_sets = c.current;
    const std::string input =
        begin(1,
              RecoveryEntry::Process{kGame, {V::CpuSets{c.original}}, {V::CpuSets{c.expected}}}) +
        commit(1);
    EXPECT_EQ(run(input), 0) << c.name;
    if (c.written) {
      EXPECT_EQ(restore.writes, std::vector<std::string>{*c.written}) << c.name;
    } else {
      EXPECT_TRUE(restore.writes.empty()) << c.name;
    }
  }
}

TEST_F(RecoveryWatchdogTest, PowerPlanEntryInAnotherFormStillNamesThePlan) {
  // Braces and blanks around a GUID name the same plan as its canonical text.
  power.active = power.schemes[1].guid;
  EXPECT_EQ(run(begin(1, RecoveryEntry::PowerPlan{" {381B4222-F694-41F0-9685-FF5BB260DF2E} ",
                                                  "{" + kHigh + "}"}) +
                commit(1)),
            0);
  EXPECT_EQ(power.calls, std::vector<std::string>{"set_active 381b4222"});
}

TEST_F(RecoveryWatchdogTest, JobsAreHeldOpenThawedAndReleased) {
  restore.jobs["Local\\a"] = {};
  restore.jobs["Local\\b"] = {};
  {
    testing::StringReader reader(begin(1, RecoveryEntry::SuspendedJob{"Local\\a", kGame}) +
                                 begin(2, RecoveryEntry::SuspendedJob{"Local\\b", kGame}) +
                                 cancel(2) +
                                 begin(3, RecoveryEntry::SuspendedJob{"Local\\c", kGame}));
    WatchdogServices services{{reader, output, error}, restore, paths, power, {}};
    RecoveryWatchdog watchdog(services);
    watchdog.listen();
    EXPECT_TRUE(watchdog.holds_job("Local\\a"));
    EXPECT_FALSE(watchdog.holds_job("Local\\b"));  // its only intent was cancelled
    EXPECT_FALSE(watchdog.holds_job("Local\\c"));
    EXPECT_EQ(watchdog.pending_count(), 1u);
    EXPECT_EQ(replies().back(), "error:OpenJobObjectW failed with error 2.");
    ASSERT_TRUE(watchdog.restore());
    EXPECT_FALSE(watchdog.holds_job("Local\\a"));
  }
  EXPECT_FALSE(restore.jobs["Local\\a"].frozen);
  EXPECT_EQ(restore.jobs["Local\\a"].thaws, 1);
  EXPECT_EQ(restore.jobs["Local\\b"].thaws, 0);
  EXPECT_EQ(restore.jobs["Local\\a"].open_handles, 0);
}

TEST_F(RecoveryWatchdogTest, ForgetJobReleasesItsHandle) {
  restore.jobs["Local\\a"] = {};
  testing::StringReader reader(begin(1, RecoveryEntry::SuspendedJob{"Local\\a", kGame}) +
                               commit(1) + line(RecoveryCommand::ForgetJob{"Local\\a"}));
  WatchdogServices services{{reader, output, error}, restore, paths, power, {}};
  RecoveryWatchdog watchdog(services);
  watchdog.listen();
  EXPECT_FALSE(watchdog.holds_job("Local\\a"));
  EXPECT_TRUE(watchdog.journal().empty());
  EXPECT_EQ(restore.jobs["Local\\a"].open_handles, 0);
}

TEST_F(RecoveryWatchdogTest, TargetThatKeepsFailingGivesThreeAttemptsThenExitCodeTwo) {
  game().priority_class = 64;
  game().write_failures["priority_class"] = "Recovery mutation failed with error 5.";
  restore.open_failures[77] = "OpenProcess(77) failed with error 5.";
  const ProcessIdentity locked{77, 1, "C:\\locked.exe"};
  EXPECT_EQ(
      run(begin(1, priority(32, 64)) + commit(1) + begin(2, priority(32, 64, locked)) + commit(2)),
      2);
  EXPECT_EQ(pauses, (std::vector<std::chrono::milliseconds>{std::chrono::milliseconds(100),
                                                            std::chrono::milliseconds(100)}));
  EXPECT_EQ(error.text,
            "Quellmark crash recovery failed: OpenProcess(77) failed with error 5. Recovery "
            "mutation failed with error 5.\n");
}

TEST_F(RecoveryWatchdogTest, FailedPlanCleanUpCountsAsAFailedAttemptWhenAPlanIsJournaled) {
  power.enumerate_code = 50;
  power.active = power.schemes[1].guid;
  EXPECT_EQ(run(begin(1, RecoveryEntry::PowerPlan{kBalanced, kHigh}) + commit(1)), 2);
  EXPECT_EQ(error.text,
            "Quellmark crash recovery failed: PowerEnumerate failed at index 0 with error code "
            "50.\n");
  EXPECT_EQ(pauses.size(), 2u);
}

TEST_F(RecoveryWatchdogTest, EachKindIsRecoveredOnItsOwnAndOnlyAJournaledPlanRunsThePlanCleanUp) {
  struct Case {
    const char* name;
    bool plan_journaled;
    int exit_code;
    std::size_t plan_restored;
    std::vector<std::string> plan_failures;
  };
  const std::string enumerate_failure = "PowerEnumerate failed at index 0 with error code 120.";
  const std::vector<Case> cases = {
      {"an affinity alone is restored whatever the power API does", false, 0, 0, {}},
      {"a journaled plan fails alone and the affinity stays restored", true, 2, 1,
       {enumerate_failure}},
  };
  for (const Case& c : cases) {
    restore.writes.clear();
    error.text.clear();
    pauses.clear();
    game().affinity = 0x3;
    power.enumerate_code = 120;
    power.active = power.schemes[0].guid;
    std::string input =
        begin(1, RecoveryEntry::Process{kGame, {V::Affinity{0x7FFF}}, {V::Affinity{0x3}}}) +
        commit(1);
    if (c.plan_journaled)
      input += begin(2, RecoveryEntry::PowerPlan{kHigh, kBalanced}) + commit(2);

    testing::StringReader reader(input);
    WatchdogServices services{
        {reader, output, error}, restore, paths, power, [this](std::chrono::milliseconds d) {
          pauses.push_back(d);
        }};
    RecoveryWatchdog watchdog(services);
    watchdog.listen();
    const bool restored = static_cast<bool>(watchdog.restore());
    EXPECT_EQ(restored, c.exit_code == 0) << c.name;
    const WatchdogReport& report = watchdog.report();
    EXPECT_EQ(report.kinds[0].restored, 1u) << c.name;
    EXPECT_TRUE(report.kinds[0].failures.empty()) << c.name;
    EXPECT_EQ(report.kinds[kPowerPlanKind].restored, c.plan_restored) << c.name;
    EXPECT_EQ(report.kinds[kPowerPlanKind].failures, c.plan_failures) << c.name;
    // The affinity was written once: a retry for the plan does not touch it again.
    EXPECT_EQ(restore.writes, std::vector<std::string>{"4312:affinity=32767"}) << c.name;
    if (!c.plan_journaled) {
      EXPECT_TRUE(pauses.empty()) << c.name;
    }

    error.text.clear();
    game().affinity = 0x3;
    testing::StringReader again(input);
    WatchdogServices session{
        {again, output, error}, restore, paths, power, [](std::chrono::milliseconds) {}};
    EXPECT_EQ(run_watchdog_session(session), c.exit_code) << c.name;
    if (c.plan_journaled) {
      EXPECT_EQ(error.text, "Quellmark crash recovery failed: " + enumerate_failure + "\n")
          << c.name;
    } else {
      EXPECT_EQ(error.text, "") << c.name;
    }
  }
}

TEST_F(RecoveryWatchdogTest, FailedReplyEndsListeningAndRestores) {
  game().priority_class = 64;
  output.error = "The pipe is being closed.";
  EXPECT_EQ(run(begin(1, priority(32, 64)) + commit(1)), 0);
  // Only the begin was handled: the commit never came through.
  EXPECT_EQ(restore.writes, std::vector<std::string>{"4312:priority_class=32"});
}

TEST(RecoveryWatchdogRole, OtherArgumentsAreNotTheWatchdog) {
  testing::StringReader reader("");
  testing::StringWriter out, err;
  testing::FakeRecoveryRestore restore;
  testing::FakePowerApi power;
  NoPaths paths;
  WatchdogServices services{{reader, out, err}, restore, paths, power, {}};
  class Self final : public platform::SelfProcess {
   public:
    Result<std::string> executable_path() const override { return fail("none"); }
    std::uint32_t process_id() const override { return 1; }
    bool is_elevated() const override { return true; }
    bool relaunch_elevated(std::string_view) override { return false; }
  } self;
  EXPECT_FALSE(run_recovery_watchdog({"quellmark.exe"}, self, services));
  EXPECT_FALSE(run_recovery_watchdog(
      {"quellmark.exe", "--quellmark-elevated-relaunch", "--quellmark-recovery-watchdog"}, self,
      services));
}

}  // namespace
}  // namespace quellmark
