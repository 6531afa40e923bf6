// The Win32 process seam's reused buffers under Wine: a walk written over an earlier one, the
// image-name buffer kept between reads, handle blocks kept per thread, and shared error texts.

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/text.h"
#include "observation/process_lists.h"
#include "observation/process_snapshot.h"
#include "platform/processes.h"
#include "platform/windows/processes.h"
#include "platform/windows/win_error.h"
#include "windows/support/child_process.h"

namespace quellmark {
namespace {

namespace access = platform::process_access;
using platform::ToolhelpProcess;
using platform::ToolhelpWalk;
using platform::windows::WindowsProcesses;

constexpr const wchar_t* kPing = L"C:\\windows\\system32\\ping.exe -n 60 127.0.0.1";

const ToolhelpProcess* find_entry(const ToolhelpWalk& walk, std::uint32_t pid) {
  for (const ToolhelpProcess& entry : walk.entries)
    if (entry.pid == pid) return &entry;
  return nullptr;
}

// Whatever the walk held before (more rows with longer names, or none), it ends as a fresh walk.
TEST(WineProcessSeam, AWalkWrittenOverAnEarlierOneIsAFreshWalk) {
  testing::ChildProcess child(kPing);
  ASSERT_TRUE(child.started());
  WindowsProcesses processes;
  const ToolhelpWalk fresh = processes.walk_processes();
  ASSERT_TRUE(fresh.created);
  const ToolhelpProcess* fresh_child = find_entry(fresh, child.pid());
  ASSERT_NE(fresh_child, nullptr);

  std::vector<ToolhelpWalk> walks(3);
  walks[0].entries.assign(fresh.entries.size() + 50,
                          ToolhelpProcess{1, 2, std::string(300, 'x') + ".exe"});
  walks[0].error = platform::windows::windows_error(ERROR_ACCESS_DENIED);
  walks[1].entries.assign(1, ToolhelpProcess{child.pid(), 0, "a"});
  for (ToolhelpWalk* walk : {&walks[0], &walks[1], &walks[2], &walks[0]}) {
    processes.walk_processes_into(*walk);
    EXPECT_TRUE(walk->created);
    EXPECT_EQ(walk->error, fresh.error);
    const ToolhelpProcess* row = find_entry(*walk, child.pid());
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->exe_file, fresh_child->exe_file);
    EXPECT_EQ(row->parent_pid, GetCurrentProcessId());
    ASSERT_NE(find_entry(*walk, GetCurrentProcessId()), nullptr);
    EXPECT_EQ(find_entry(*walk, GetCurrentProcessId())->exe_file,
              find_entry(fresh, GetCurrentProcessId())->exe_file);
    // No row of the earlier walk is left, and a process in both walks has the same name there.
    EXPECT_LT(walk->entries.size(), fresh.entries.size() + 50);
    for (const ToolhelpProcess& entry : walk->entries) {
      EXPECT_EQ(entry.exe_file.find('\0'), std::string::npos) << entry.pid;
      EXPECT_EQ(entry.exe_file.find("xxx"), std::string::npos) << entry.pid;
      if (const ToolhelpProcess* same = find_entry(fresh, entry.pid)) {
        EXPECT_EQ(entry.exe_file, same->exe_file) << entry.pid;
      }
    }
  }
}

// The buffer a long read grew is kept, but a read still gets only the room it asked for.
TEST(WineProcessSeam, TheImageNameBufferKeptBetweenReadsHoldsEachReadToItsCapacity) {
  testing::ChildProcess child(kPing);
  ASSERT_TRUE(child.started());
  WindowsProcesses processes;
  auto handle = processes.open_process(child.pid(), access::kQueryLimitedInformation);
  ASSERT_TRUE(handle) << handle.error().message;
  struct Case {
    std::uint32_t capacity;
    bool fits;
  };
  const Case cases[] = {{32768, true}, {8, false}, {512, true}, {4, false}, {MAX_PATH, true}};
  std::string path;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.capacity);
    auto read = processes.image_name(**handle, c.capacity);
    ASSERT_EQ(static_cast<bool>(read), c.fits);
    if (!c.fits) {
      EXPECT_EQ(read.error().code, static_cast<std::uint32_t>(ERROR_INSUFFICIENT_BUFFER));
      continue;
    }
    EXPECT_TRUE(ends_with_ascii_icase(read->text, "\\ping.exe")) << read->text;
    EXPECT_EQ(read->units.size(), read->text.size());
    if (path.empty()) path = read->text;
    EXPECT_EQ(read->text, path);
  }
}

// Handles may be closed on another thread than the one that opened them, and after it ended.
TEST(WineProcessSeam, HandlesOutliveAndCrossTheThreadsThatOpenedThem) {
  testing::ChildProcess child(kPing);
  ASSERT_TRUE(child.started());
  WindowsProcesses processes;
  std::vector<std::unique_ptr<platform::ProcessHandle>> handles;
  std::thread opener([&] {
    for (int i = 0; i < 20; ++i) {
      auto opened = processes.open_process(child.pid(), access::kQueryLimitedInformation);
      if (opened) handles.push_back(std::move(*opened));
    }
    // A few closed here go to this thread's blocks, which end with it.
    for (int i = 0; i < 5; ++i)
      handles.pop_back();
  });
  opener.join();
  ASSERT_EQ(handles.size(), 15u);
  for (auto& handle : handles) {
    auto times = processes.times(*handle);
    ASSERT_TRUE(times) << times.error().message;
    EXPECT_NE(times->creation, 0u);
  }
  handles.clear();
  // Blocks closed on this thread are handed out again, each to one handle at a time.
  for (int round = 0; round < 3; ++round) {
    std::vector<std::unique_ptr<platform::ProcessHandle>> open;
    for (int i = 0; i < 12; ++i) {
      auto opened = processes.open_process(child.pid(), access::kQueryLimitedInformation);
      ASSERT_TRUE(opened) << opened.error().message;
      open.push_back(std::move(*opened));
    }
    std::vector<const void*> blocks;
    for (auto& handle : open)
      blocks.push_back(handle.get());
    std::sort(blocks.begin(), blocks.end());
    EXPECT_EQ(std::adjacent_find(blocks.begin(), blocks.end()), blocks.end());
    for (auto& handle : open)
      EXPECT_EQ(handle->pid(), child.pid());
  }
}

// Each code keeps its own text, beyond the handful whose texts are kept for sharing, and a
// text handed out again is the system's.
TEST(WineProcessSeam, ErrorTextsOfRepeatedCodesAreEachCodesOwn) {
  const std::uint32_t codes[] = {5,  87, 6,  2,  3,  122, 18, 1,  4,  8,  13, 14,
                                 15, 16, 19, 21, 22, 23,  24, 25, 26, 27, 29, 30};
  for (int round = 0; round < 2; ++round) {
    for (std::uint32_t code : codes) {
      SCOPED_TRACE(code);
      const SharedText text = platform::windows::windows_error_message(code);
      EXPECT_FALSE(text.empty());
      EXPECT_EQ(text, platform::windows::windows_error_text(code));
      const platform::OsError error = platform::windows::windows_error(code);
      EXPECT_EQ(error.message, text);
      EXPECT_EQ(error.code, code);
    }
  }
}

// Wine's kernel32 lacks both calls the gate asks: the run-time resolver finds neither, each
// query fails with ERROR_PROC_NOT_FOUND, the snapshot marks the finding, and the gate refuses a
// process the test started itself.
TEST(WineProcessSeam, TheGatesMissingCallsFailWithProcNotFoundAndAreMarked) {
  testing::ChildProcess child(kPing);
  ASSERT_TRUE(child.started());
  WindowsProcesses processes;
  auto opened = processes.open_process(child.pid(), access::kQueryLimitedInformation);
  ASSERT_TRUE(opened);
  const auto critical = processes.is_critical(**opened);
  ASSERT_FALSE(critical);
  EXPECT_EQ(critical.error().code, static_cast<std::uint32_t>(ERROR_PROC_NOT_FOUND));
  const auto level = processes.protection_level(**opened);
  ASSERT_FALSE(level);
  EXPECT_EQ(level.error().code, static_cast<std::uint32_t>(ERROR_PROC_NOT_FOUND));
  auto refused = check_process_modifiable(processes, "ping.exe", RequiredProcessAccess::None,
                                          **opened);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, kCriticalProcessRefusal);

  forget_process_gate_calls_missing();
  auto rows = snapshot_running_processes(processes);
  ASSERT_TRUE(rows);
  const auto row = std::find_if(rows->begin(), rows->end(), [&](const ProcessSnapshotEntry& r) {
    return r.pid == child.pid();
  });
  ASSERT_NE(row, rows->end());
  EXPECT_EQ(row->critical, kMarkUnknown);
  EXPECT_FALSE(row->can_set_information);
  EXPECT_TRUE(process_gate_calls_missing());
}

}  // namespace
}  // namespace quellmark
