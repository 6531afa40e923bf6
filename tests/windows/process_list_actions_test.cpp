// The process list page's actions on real processes under Wine, through the page's own update and
// the automation runtime with its command executor: each quick action on a ping.exe child and
// what it reads back, the details of a child, and the stops of one child and of a tree.

#include <windows.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/windows/duty_cycle_timer.h"
#include "platform/windows/process_termination.h"
#include "platform/windows/suspension_control.h"
#include "platform/windows/system_metrics.h"
#include "platform/windows/ui_services.h"
#include "runtime/command_executor.h"
#include "support/fake_settings_store.h"
#include "support/toolkit/run_task.h"
#include "ui/pages/process_list/state.h"
#include "windows/support/child_process.h"
#include "windows/support/real_runtime.h"
#include "windows/support/thread_priorities.h"

namespace quellmark {
namespace {

using M = ProcessListMessage;
constexpr const wchar_t* kPing = L"C:\\windows\\system32\\ping.exe -n 60 127.0.0.1";

// The page over the real machine, with the runtime acting on the children the test trusts.
struct PageOnWine {
  PageOnWine() {
    RunnerServices services = real.services();
    services.execute_commands = execute_runtime_commands;
    services.seams.suspension = &platform::windows::system_suspension_control();
    services.seams.duty_cycle = &timers;
    services.seams.termination = &termination;
    runtime = std::make_unique<AutomationRuntime>(real.shared, std::move(services),
                                                  real.self_power, real.own_power, nullptr);
    state.own_process_id = GetCurrentProcessId();
  }
  ~PageOnWine() { (void)runtime->shutdown_automation_runtime(); }

  // Applies the message and every message its tasks answer with, one after another.
  void send(M::Value value) {
    toolkit::Task task =
        update_process_list(state, M{std::move(value)}, *store, *runtime, page).task;
    while (!task.is_none()) {
      auto answer = toolkit::testing::run_task<ProcessListMessage>(std::move(task));
      if (!answer) break;
      task = update_process_list(state, std::move(*answer), *store, *runtime, page).task;
    }
  }
  std::optional<std::size_t> row_of(std::uint32_t pid) const {
    for (std::size_t i = 0; i < state.display_rows.size(); ++i)
      for (std::size_t index : state.display_rows[i].row_indices)
        if (state.rows[index].pid == pid) return i;
    return std::nullopt;
  }
  // A fresh snapshot with the row of `pid` selected; false when the list lacks it.
  bool select(std::uint32_t pid) {
    send(M::Refresh{});
    const auto row = row_of(pid);
    if (!row) return false;
    send(M::SelectRow{*row, state.generation});
    return state.selection.has_value();
  }
  std::string act(std::uint8_t kind, std::uint8_t level) {
    state.notice.reset();
    send(M::QuickAction{kind, level});
    return state.notice.value_or("");
  }

  testing::RealRuntime real{default_settings()};
  platform::windows::WindowsDutyCycleTimers timers;
  platform::windows::WindowsProcessTermination termination;
  std::unique_ptr<AutomationRuntime> runtime;
  testing::StoreFixture store;
  platform::windows::WindowsMemoryInformation memory;
  platform::windows::WindowsShellServices shell;
  ProcessListServices page{platform::system_thread_starter(),
                           {real.processes, memory, system_clock(), {}},
                           shell,
                           real.paths,
                           &real.system,
                           &real.control,
                           &real.threads,
                           GetCurrentProcessId(),
                           nullptr};
  ProcessListPageState state;
};

DWORD observed_class(std::uint32_t pid) {
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  const DWORD value = GetPriorityClass(process);
  CloseHandle(process);
  return value;
}

bool ended(const testing::ChildProcess& child) {
  return WaitForSingleObject(child.handle(), 5000) == WAIT_OBJECT_0;
}

bool starts_with(const std::string& text, const std::string& prefix) {
  return text.rfind(prefix, 0) == 0;
}

TEST(WineProcessList, TheQuickActionsOnAChildAndWhatTheyReadBack) {
  testing::ChildProcess child(kPing);
  ASSERT_TRUE(child.started());
  PageOnWine wine;
  // Every process the test did not start is refused by the gate and hidden.
  wine.send(M::Refresh{});
  EXPECT_FALSE(wine.row_of(child.pid()));
  wine.real.processes.trust(child.pid());
  ASSERT_TRUE(wine.select(child.pid()));

  // Its details: Normal, Normal and Enabled; what Wine cannot read stays unknown.
  const std::vector<ui::PriorityChoice> read = {{0, 4}, {1, 4}, {5, 1}};
  EXPECT_EQ(wine.state.current_values, read);
  EXPECT_EQ(wine.state.efficiency_state, kMarkUnknown);

  EXPECT_EQ(wine.act(0, 5), "Applied Actions to ping.exe.");
  EXPECT_EQ(observed_class(child.pid()), static_cast<DWORD>(BELOW_NORMAL_PRIORITY_CLASS));
  EXPECT_EQ(wine.act(1, 5), "Applied Actions to ping.exe.");
  for (int priority : testing::observed_thread_priorities(child.pid()))
    EXPECT_EQ(priority, THREAD_PRIORITY_BELOW_NORMAL);

  const struct {
    std::uint8_t kind, level;
  } refused[] = {{2, 3}, {3, 3}, {4, 2}, {6, 1}, {5, 2}};
  for (const auto& c : refused) {
    const std::string notice = wine.act(c.kind, c.level);
    EXPECT_TRUE(starts_with(notice, "1 of 1 process actions failed: "))
        << int(c.kind) << ": " << notice;
  }
  EXPECT_EQ(wine.act(7, 1),
            "1 of 1 process actions failed: Windows Job Object freeze is unsupported.");
  EXPECT_EQ(WaitForSingleObject(child.handle(), 0), static_cast<DWORD>(WAIT_TIMEOUT));
}

TEST(WineProcessList, AStopEndsTheChildAndATreeStopItsChildrenToo) {
  testing::ChildProcess child(kPing);
  ASSERT_TRUE(child.started());
  PageOnWine wine;
  wine.real.processes.trust(child.pid());
  ASSERT_TRUE(wine.select(child.pid()));
  wine.send(M::RequestStop{false});
  ASSERT_TRUE(wine.state.pending_stop);
  wine.send(M::ConfirmStop{});
  EXPECT_TRUE(ended(child));
  EXPECT_EQ(wine.state.notice, "Applied Actions to ping.exe.");

  // On the test's console: a console host of its own would join the tree, and no built-in
  // process is ever stopped.
  testing::ChildProcess shell(L"C:\\windows\\system32\\cmd.exe /c " + std::wstring(kPing), true, 0);
  ASSERT_TRUE(shell.started());
  wine.real.processes.trust(shell.pid());
  // Its ping.exe, found by its parent.
  std::optional<std::uint32_t> ping;
  ASSERT_TRUE(testing::wait_until([&] {
    for (const auto& entry : wine.real.real.walk_processes().entries)
      if (entry.parent_pid == shell.pid()) ping = entry.pid;
    return ping.has_value();
  }));
  wine.real.processes.trust(*ping);
  HANDLE grandchild = OpenProcess(SYNCHRONIZE, FALSE, *ping);
  ASSERT_TRUE(grandchild);
  ASSERT_TRUE(wine.select(shell.pid()));
  wine.send(M::RequestStop{true});
  wine.send(M::ConfirmStop{});
  EXPECT_TRUE(ended(shell)) << wine.state.notice.value_or("no notice");
  EXPECT_EQ(WaitForSingleObject(grandchild, 5000), WAIT_OBJECT_0);
  CloseHandle(grandchild);
}

}  // namespace
}  // namespace quellmark
