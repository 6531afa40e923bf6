#include "observation/process_snapshot.h"

#include <gtest/gtest.h>

#include "support/fake_system.h"

namespace quellmark {
namespace {

using platform::WellKnownAccount;
using testing::FakeProcess;
using testing::FakeProcesses;
namespace access = platform::process_access;

class ProcessSnapshot : public ::testing::Test {
 protected:
  FakeProcesses processes;

  std::vector<ProcessSnapshotEntry> snapshot() {
    auto rows = snapshot_running_processes(processes);
    EXPECT_TRUE(rows.has_value()) << (rows ? "" : rows.error().message);
    return rows ? std::move(*rows) : std::vector<ProcessSnapshotEntry>{};
  }
};

TEST_F(ProcessSnapshot, WalkReadsIdentityAndMarks) {
  processes.add(0, "[System Process]");
  processes.add(4, "System").critical = true;
  FakeProcess& app = processes.add(1200, "Game.EXE", "C:\\Games\\Game.exe");
  app.parent_pid = 900;
  app.session = 2;
  processes.add(1300, "");  // entries without a name are dropped

  const auto rows = snapshot();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].name, "system");
  EXPECT_EQ(rows[0].critical, kMarkYes);
  EXPECT_FALSE(rows[0].parent_pid.has_value());

  const ProcessSnapshotEntry& row = rows[1];
  EXPECT_EQ(row.name, "game.exe");
  EXPECT_EQ(row.pid, 1200u);
  EXPECT_EQ(row.parent_pid, 900u);
  EXPECT_EQ(row.session_id, 2u);
  ASSERT_TRUE(row.creation_time.has_value());
  EXPECT_EQ(*row.creation_time, app.creation_time);
  EXPECT_EQ(row.critical, kMarkNo);
  EXPECT_TRUE(row.can_set_information);
  // Paths and users are left to the second stage.
  EXPECT_FALSE(row.image_path.has_value());
  EXPECT_FALSE(row.user_name.has_value());
  EXPECT_EQ(row.service_account, kMarkUnknown);
  EXPECT_EQ(processes.live_handles, 0);
}

TEST_F(ProcessSnapshot, IdlePseudoProcessIsSkippedInAnyCaseAndSpacing) {
  processes.add(0, " [SYSTEM PROCESS] ");
  processes.add(7, "[system process]x");  // a real name that merely starts alike
  const auto rows = snapshot();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].pid, 7u);
}

TEST_F(ProcessSnapshot, FailuresOfTheWalk) {
  processes.snapshot_fails = true;
  auto failed = snapshot_running_processes(processes);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message, "Failed to read running process list.");

  processes.snapshot_fails = false;
  processes.add(10, "a.exe");
  processes.walk_end_error = 31;
  auto broken = snapshot_running_processes(processes);
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error().message, "Fake error 31 (os error 31)");
}

TEST_F(ProcessSnapshot, EmptyWalkIsNoFailure) {
  auto rows = snapshot_running_processes(processes);
  ASSERT_TRUE(rows);
  EXPECT_TRUE(rows->empty());
}

TEST_F(ProcessSnapshot, PerProcessFailuresBecomeValues) {
  processes.add(10, "denied.exe").allowed_access = 0;  // cannot be opened at all
  FakeProcess& times = processes.add(11, "times.exe");
  times.times_error = 5;
  times.critical.reset();
  processes.add(12, "nosession.exe").session.reset();

  const auto rows = snapshot();
  ASSERT_EQ(rows.size(), 3u);
  ASSERT_FALSE(rows[0].creation_time.has_value());
  EXPECT_EQ(rows[0].creation_time.error(), TimesUnread::NotOpened);
  EXPECT_EQ(rows[0].critical, kMarkUnknown);
  EXPECT_FALSE(rows[0].can_set_information);

  ASSERT_FALSE(rows[1].creation_time.has_value());
  EXPECT_EQ(rows[1].creation_time.error(), TimesUnread::ReadFailed);
  EXPECT_EQ(rows[1].critical, kMarkUnknown);

  EXPECT_FALSE(rows[2].session_id.has_value());
}

TEST_F(ProcessSnapshot, SetInformationProbe) {
  struct Case {
    const char* what;
    std::optional<std::uint32_t> protection;
    std::uint32_t allowed;
    std::uint32_t stripped;
    bool query_fails;
    bool expected;
    bool probe_opened;
  };
  const std::uint32_t all = 0xFFFFFFFF;
  const Case cases[] = {
      {"plain", platform::kProtectionLevelNone, all, 0, false, true, true},
      {"protected", 0x1, all, 0, false, false, false},
      {"protection unreadable", std::nullopt, all, 0, false, false, false},
      {"open refused", platform::kProtectionLevelNone, access::kQueryLimitedInformation, 0, false,
       false, true},
      {"granted lacks the right", platform::kProtectionLevelNone, all, access::kSetInformation,
       false, false, true},
      {"object query fails", platform::kProtectionLevelNone, all, 0, true, false, true},
  };
  for (const Case& c : cases) {
    FakeProcesses machine;
    FakeProcess& process = machine.add(50, "probe.exe");
    process.protection_level = c.protection;
    process.allowed_access = c.allowed;
    process.granted_stripped = c.stripped;
    process.granted_query_fails = c.query_fails;
    auto rows = snapshot_running_processes(machine);
    ASSERT_TRUE(rows) << c.what;
    EXPECT_EQ((*rows)[0].can_set_information, c.expected) << c.what;
    bool probed = false;
    for (const auto& open : machine.opens)
      probed |= open.access == access::kSetInformation;
    EXPECT_EQ(probed, c.probe_opened) << c.what;
    EXPECT_EQ(machine.live_handles, 0) << c.what;
  }
}

TEST_F(ProcessSnapshot, FillDetailsAddsPathUserAndServiceMark) {
  FakeProcess& user_app = processes.add(20, "app.exe", "C:\\Apps\\App.exe");
  user_app.user = "alice";
  FakeProcess& service = processes.add(21, "svc.exe", "C:\\Windows\\svc.exe");
  service.user = "SYSTEM";
  service.account = WellKnownAccount::LocalSystem;
  service.account_name_readable = false;  // the lookup fails; the mark is still decided
  FakeProcess& no_token = processes.add(22, "locked.exe");
  no_token.user.reset();
  no_token.image_error = 5;
  processes.add(23, "gone.exe", "C:\\gone.exe");

  auto rows = snapshot();
  processes.exit(23);
  fill_process_details(processes, rows);

  ASSERT_EQ(rows.size(), 4u);
  ASSERT_TRUE(rows[0].image_path.has_value());
  EXPECT_EQ(rows[0].image_path->text, "C:\\Apps\\App.exe");
  EXPECT_EQ(rows[0].user_name, "alice");
  EXPECT_EQ(rows[0].service_account, kMarkNo);

  EXPECT_FALSE(rows[1].user_name.has_value());
  EXPECT_EQ(rows[1].service_account, kMarkYes);

  EXPECT_FALSE(rows[2].image_path.has_value());
  EXPECT_FALSE(rows[2].user_name.has_value());
  EXPECT_EQ(rows[2].service_account, kMarkUnknown);

  // Exited between the two stages: left exactly as the walk made it.
  EXPECT_FALSE(rows[3].image_path.has_value());
  EXPECT_TRUE(rows[3].creation_time.has_value());
  EXPECT_EQ(processes.live_handles, 0);
}

TEST_F(ProcessSnapshot, FillDetailsDropsAnEarlierPathThatCanNoLongerBeRead) {
  FakeProcess& process = processes.add(30, "app.exe", "C:\\app.exe");
  auto rows = snapshot();
  fill_process_details(processes, rows);
  ASSERT_TRUE(rows[0].image_path.has_value());
  process.image_path.reset();
  process.critical = true;
  fill_process_details(processes, rows);
  EXPECT_FALSE(rows[0].image_path.has_value());
  EXPECT_EQ(rows[0].critical, kMarkYes);
}

TEST_F(ProcessSnapshot, ProcessExitingDuringTheWalkKeepsTheInitialValues) {
  processes.add(70, "short.exe", "C:\\short.exe");
  processes.add(71, "stays.exe", "C:\\stays.exe");
  // The walk has listed both; the first exits before the per-row pass opens it.
  processes.before_call = [&](const std::string& call, std::uint32_t pid) {
    if (call == "open_process" && pid == 70) processes.exit(70);
  };
  const auto rows = snapshot();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].name, "short.exe");
  EXPECT_FALSE(rows[0].creation_time.has_value());
  EXPECT_EQ(rows[0].critical, kMarkUnknown);
  EXPECT_FALSE(rows[0].can_set_information);
  EXPECT_TRUE(rows[1].creation_time.has_value());
}

TEST_F(ProcessSnapshot, CloneCopiesEveryText) {
  processes.add(60, "app.exe", "C:\\app.exe");
  auto rows = snapshot();
  fill_process_details(processes, rows);
  ProcessSnapshotEntry copy = clone_process_entry(rows[0]);
  rows[0].name = "changed";
  rows[0].image_path->text = "changed";
  EXPECT_EQ(copy.name, "app.exe");
  EXPECT_EQ(copy.image_path->text, "C:\\app.exe");
  EXPECT_EQ(copy.user_name, "alice");
}

TEST(ProcessCount, Format) {
  EXPECT_EQ(format_process_count(0), "0 processes");
  EXPECT_EQ(format_process_count(1), "1 process");
  EXPECT_EQ(format_process_count(2), "2 processes");
  EXPECT_EQ(format_process_count(1000), "1000 processes");
}

}  // namespace
}  // namespace quellmark
