#include "observation/process_lookup.h"

#include <gtest/gtest.h>

#include "support/fake_system.h"

namespace quellmark {
namespace {

using testing::FakeProcesses;

TEST(ProcessLookup, DescribeByPid) {
  FakeProcesses processes;
  processes.add(100, "game.exe", "C:\\Games\\Game.EXE");
  processes.add(101, "locked.exe", "C:\\locked.exe").allowed_access = 0;
  processes.add(102, "odd.exe", "C:\\Folder\\");

  auto described = describe_process_by_pid(processes, 100);
  ASSERT_TRUE(described.has_value());
  EXPECT_EQ(described->name, "game.exe");
  EXPECT_EQ(described->image_path.text, "C:\\Games\\Game.EXE");
  EXPECT_EQ(described->pid, 100u);

  EXPECT_FALSE(describe_process_by_pid(processes, 0));
  EXPECT_FALSE(describe_process_by_pid(processes, 999));  // exited
  EXPECT_FALSE(describe_process_by_pid(processes, 101));  // refuses limited query access
  EXPECT_FALSE(describe_process_by_pid(processes, 102));  // a path without a file name
  EXPECT_EQ(processes.live_handles, 0);
}

TEST(ProcessLookup, ImagePathOfRowPrefersTheRowsOwnPath) {
  FakeProcesses processes;
  processes.add(5, "a.exe", "C:\\fresh\\a.exe");
  ProcessSnapshotEntry row;
  row.pid = 5;
  row.image_path = testing::native_path("C:\\kept\\a.exe");
  EXPECT_EQ(process_image_path(processes, row)->text, "C:\\kept\\a.exe");
  row.image_path.reset();
  EXPECT_EQ(process_image_path(processes, row)->text, "C:\\fresh\\a.exe");
  row.pid = 0;
  EXPECT_FALSE(process_image_path(processes, row));
}

TEST(ProcessLookup, VisibleWindowAppsKeepOnePathPerProcess) {
  FakeProcesses processes;
  processes.add(1, "editor.exe", "C:\\Editor\\editor.exe");
  processes.add(2, "editor.exe", "C:\\Editor\\editor.exe");
  processes.add(3, "hidden.exe", "C:\\hidden.exe");
  processes.add(4, "noaccess.exe", "C:\\noaccess.exe").allowed_access = 0;
  auto rows = snapshot_running_processes(processes);
  ASSERT_TRUE(rows);
  auto ids = std::make_shared<const ProcessIdSet>(ProcessIdSet{1, 2, 4, 77});

  const VisibleWindowApps apps = collect_visible_window_app_paths(processes, *rows, ids);
  ASSERT_EQ(apps.paths.size(), 2u);
  EXPECT_EQ(apps.paths[0].text, "C:\\Editor\\editor.exe");
  EXPECT_EQ(apps.paths[1].text, "C:\\Editor\\editor.exe");
  EXPECT_EQ(apps.process_ids, ids);
}

}  // namespace
}  // namespace quellmark
