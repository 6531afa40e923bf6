// The watchdog killed under a program that holds a child at affinity mask 1, under Wine: the
// program sees the end, says so, and either exits in order with the mask put back although no
// watchdog answers, or hands its journal to a replacement that restores the mask once the program
// is killed too. The program is this executable in a role; its watchdog is the recovery tests'.

#include <windows.h>

#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <utility>
#include <vector>

#include "control/cpu_allocation_control.h"
#include "platform/windows/child_process.h"
#include "platform/windows/handle.h"
#include "platform/windows/path_resolver.h"
#include "platform/windows/process_control.h"
#include "platform/windows/processes.h"
#include "platform/windows/system_info.h"
#include "platform/windows/wide.h"
#include "recovery/crash_recovery_message.h"
#include "recovery/recovery_helper.h"
#include "support/temp_dir.h"
#include "ui/app/watchdog_notice.h"
#include "windows/support/child_process.h"
#include "windows/support/child_target.h"
#include "windows/support/test_roles.h"
#include "windows/support/trusting_processes.h"

namespace quellmark {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platform::windows::UniqueHandle;
using testing::environment;
using testing::observed_affinity;
using testing::own_executable;

// "<log folder>|<pid>|<mode>": "exit" may start one watchdog and exits in order after its loss;
// "kill" may start a replacement and then waits to be killed; "monitor" may start a replacement
// and only waits to be killed, watching nothing itself; "tree" is "monitor" with its watchdogs
// started outside its process tree, as quellmark.exe starts them.
constexpr const wchar_t* kLossProgramMode = L"QUELLMARK_TEST_WATCHDOG_LOSS";
constexpr const wchar_t* kWatchdogMode = L"QUELLMARK_TEST_WATCHDOG_DIR";

// Real starts up to a number; later ones are refused, as when the executable is gone.
class LimitedStarts final : public platform::ChildProcesses {
 public:
  LimitedStarts(int allowed, platform::windows::ChildTree tree) : allowed_(allowed), real_(tree) {}
  Result<std::unique_ptr<platform::ChildProcess>> start_piped(
      std::string_view executable, const std::vector<std::string>& arguments) override {
    if (allowed_-- <= 0) return fail("the test refuses another watchdog");
    return real_.start_piped(executable, arguments);
  }

 private:
  int allowed_;
  platform::windows::WindowsChildProcesses real_;
};

[[noreturn]] void run_loss_program(const std::wstring& role) {
  const std::size_t first = role.find(L'|'), second = role.rfind(L'|');
  const std::wstring folder = role.substr(0, first);
  const auto pid = static_cast<std::uint32_t>(std::stoul(role.substr(first + 1, second - first)));
  const std::wstring mode = role.substr(second + 1);
  const bool orderly = mode == L"exit";
  platform::StandardStreams streams = platform::windows::standard_streams();
  auto say = [&](const std::string& line) { (void)streams.output.write_all(line + "\n"); };
  SetEnvironmentVariableW(kLossProgramMode, nullptr);
  SetEnvironmentVariableW(kWatchdogMode, folder.c_str());
  LimitedStarts starts(orderly ? 1 : 2, mode == L"tree" ? platform::windows::ChildTree::Outside
                                                      : platform::windows::ChildTree::Inside);
  RecoveryClient& client = recovery_client();
  auto guard = start_recovery_watchdog(client, starts, own_executable());
  if (!guard) {
    say("failed: " + failure_text(guard));
    ExitProcess(4);
  }

  platform::windows::WindowsProcesses real;
  testing::TrustingProcesses trusting(real);
  trusting.trust(pid);
  platform::windows::WindowsProcessControl control;
  platform::windows::WindowsPathResolver paths;
  platform::windows::WindowsSystemInfo system;
  ControlContext context{trusting, control, paths, client, GetCurrentProcessId()};
  auto target = testing::child_process_target(trusting, pid, "ping.exe");
  if (!target) {
    say("failed: the child's identity could not be read");
    ExitProcess(4);
  }
  const CpuAllocationClaim hard{CpuAllocationMethod::ProcessorAffinityHard, 0x1, *target,
                                ControlOwner::ProcessorAffinityHard};
  CpuAllocationState state;
  state.claims[hard.owner][process_claim_key(*target)] = hard;
  CpuSetInventory inventory(system);
  auto applied = apply_cpu_allocation(context, state, inventory, hard, true);
  if (!applied) {
    say("failed: " + applied.error().error.text());
    ExitProcess(4);
  }
  say("ready " + std::to_string(watchdog_process_id().load()));
  if (mode == L"monitor" || mode == L"tree") {
    Sleep(60000);
    ExitProcess(5);
  }

  // The runner's cycle, faster: it watches the watchdog before it journals anything, unless the
  // watchdog's monitor saw the end first.
  std::optional<WatchdogLossNotice> notice;
  for (int i = 0; i < 500 && !notice; ++i) {
    if (auto loss = watch_recovery_watchdog(client); loss && !loss->retrying)
      set_watchdog_loss_notice(watchdog_loss_notice(*loss));
    notice = take_watchdog_loss_notice();
    if (!notice) Sleep(20);
  }
  if (!notice) {
    say("failed: the watchdog's end was not seen");
    ExitProcess(4);
  }
  say("notice: " + watchdog_loss_status(*notice));
  if (!orderly) {
    say("restarted " + std::to_string(watchdog_process_id().load()));
    Sleep(60000);
    ExitProcess(5);
  }
  CpuAllocationBatch batch = submit_cpu_allocation_claims(context, state, hard.owner, {});
  std::string failures;
  for (const CpuAllocationFailure& failure : batch.failures)
    failures += " " + failure.error.text();
  auto shut = (*guard)->shutdown();
  say("exited failures:" + failures + " shutdown: " + (shut ? "ok" : failure_text(shut)));
  ExitProcess(0);
}

const bool kLossRole = [] {
  if (const std::wstring role = environment(kLossProgramMode); !role.empty())
    run_loss_program(role);
  return false;
}();

class WatchdogLoss : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(kLossRole);
    ASSERT_TRUE(child_.started());
    original_ = observed_affinity(child_.pid());
    ASSERT_NE(original_, 0u);
    if (original_ == 0x1) GTEST_SKIP() << "one processor: nothing to confine";
  }

  // Starts the program and waits until it holds the child at mask 1; the watchdog's id.
  DWORD start(const wchar_t* mode) {
    program_ = testing::start_role(
        kLossProgramMode,
        dir_.path().wstring() + L"|" + std::to_wstring(child_.pid()) + L"|" + mode);
    if (!program_) return 0;
    output_ = program_->take_output();
    lines_.emplace(*output_);
    const std::string ready = line();
    EXPECT_TRUE(ready.starts_with("ready ")) << ready;
    EXPECT_EQ(observed_affinity(child_.pid()), 0x1u);
    return ready.starts_with("ready ") ? std::stoul(ready.substr(6)) : 0;
  }

  std::string line() {
    auto read = lines_->read_line();
    if (!read || !read->has_value()) return {};
    std::string text = **read;
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
  }

  // Starts the program, kills its watchdog and returns what the program then tells (printed).
  std::string lose_watchdog(const wchar_t* mode) {
    watchdog_ = start(mode);
    if (watchdog_ == 0) return "no watchdog";
    kill(watchdog_);
    const std::string notice = line();
    std::printf("%s\n", notice.c_str());
    return notice;
  }

  // Read from outside, printed for the record.
  std::uint64_t child_mask(const char* when) {
    const std::uint64_t mask = observed_affinity(child_.pid());
    std::printf("child mask: original 0x%llx, %s 0x%llx\n",
                static_cast<unsigned long long>(original_), when,
                static_cast<unsigned long long>(mask));
    return mask;
  }

  static void kill(DWORD pid) {
    UniqueHandle handle(OpenProcess(PROCESS_TERMINATE, FALSE, pid));
    ASSERT_TRUE(handle) << pid;
    ASSERT_TRUE(TerminateProcess(handle.get(), 9));
  }

  // The program's exit code once it has ended, waiting up to 10 s.
  std::optional<std::uint32_t> ended() {
    for (int i = 0; i < 1000; ++i) {
      auto exit = program_->poll_exit();
      if (exit && *exit) return *exit;
      std::this_thread::sleep_for(10ms);
    }
    return std::nullopt;
  }

  testing::TempDir dir_;
  testing::ChildProcess child_{L"C:\\windows\\system32\\ping.exe -n 60 127.0.0.1"};
  std::uint64_t original_ = 0;
  DWORD watchdog_ = 0;
  std::unique_ptr<platform::ChildProcess> program_;
  std::unique_ptr<platform::ByteReader> output_;
  std::optional<LineReader> lines_;
};

TEST_F(WatchdogLoss, WithNoWatchdogLeftAnOrderlyExitPutsTheMaskBack) {
  const std::string notice = lose_watchdog(L"exit");
  EXPECT_EQ(notice,
            "notice: Crash protection was lost: the recovery watchdog ended (status code 9) and "
            "could not be restarted. Quellmark still undoes its changes when it exits normally, "
            "but it makes no new ones.");
  const std::string exited = line();
  std::printf("%s\n", exited.c_str());
  // The dead watchdog's exit code is what the shutdown reports; the withdrawal itself failed
  // nowhere.
  EXPECT_EQ(exited,
            "exited failures: shutdown: Crash recovery helper exited unexpectedly with status "
            "code 9.");
  EXPECT_EQ(ended(), std::optional<std::uint32_t>(0u));
  EXPECT_EQ(child_mask("after the exit"), original_);
}

TEST_F(WatchdogLoss, AfterARestartTheNewWatchdogRestoresTheMaskOfAKilledProgram) {
  const std::string notice = lose_watchdog(L"kill");
  EXPECT_EQ(notice,
            "notice: Crash protection was lost for a moment: the recovery watchdog ended (status "
            "code 9). A new watchdog was started and holds every change Quellmark has made.");
  const std::string restarted = line();
  ASSERT_TRUE(restarted.starts_with("restarted ")) << restarted;
  const DWORD replacement = std::stoul(restarted.substr(10));
  EXPECT_NE(replacement, 0u);
  EXPECT_NE(replacement, watchdog_);
  EXPECT_EQ(observed_affinity(child_.pid()), 0x1u);

  kill(program_->process_id());
  const auto killed = std::chrono::steady_clock::now();
  while (observed_affinity(child_.pid()) != original_ &&
         std::chrono::steady_clock::now() - killed < 5s)
    std::this_thread::sleep_for(10ms);
  EXPECT_EQ(child_mask("after the second kill"), original_);

  const fs::path log = dir_.path() / "quellmark-recovery.log";
  std::string text;
  for (int i = 0; i < 300 && text.find("finished restoration") == std::string::npos; ++i) {
    std::this_thread::sleep_for(10ms);
    text = testing::read_file(log);
  }
  EXPECT_NE(text.find("pid=" + std::to_string(replacement)), std::string::npos) << text;
  EXPECT_NE(text.find("Restored process:" + std::to_string(child_.pid()) + ":"), std::string::npos)
      << text;
  EXPECT_NE(text.find("Recovery helper finished restoration.\n"), std::string::npos) << text;
}

// Ends `root` and every process whose parent chain leads to it, as Task Manager's "End process
// tree" does (found in one snapshot); the ids ended.
std::vector<DWORD> end_process_tree(DWORD root) {
  std::vector<std::pair<DWORD, DWORD>> parents;  // (process, parent)
  {
    UniqueHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot.get(), &entry); more;
         more = Process32NextW(snapshot.get(), &entry))
      parents.emplace_back(entry.th32ProcessID, entry.th32ParentProcessID);
  }
  std::vector<DWORD> tree = {root};
  for (std::size_t i = 0; i < tree.size(); ++i) {
    for (const auto& [process, parent] : parents) {
      if (parent == tree[i] && process != root &&
          std::find(tree.begin(), tree.end(), process) == tree.end())
        tree.push_back(process);
    }
  }
  for (DWORD process : tree) {
    UniqueHandle handle(OpenProcess(PROCESS_TERMINATE, FALSE, process));
    if (handle) TerminateProcess(handle.get(), 1);
  }
  return tree;
}

// The program's whole process tree is ended at once: its watchdog, started outside that tree,
// is not among the ended and restores the mask.
TEST_F(WatchdogLoss, EndingTheProgramsProcessTreeLeavesTheWatchdogToRestore) {
  watchdog_ = start(L"tree");
  ASSERT_NE(watchdog_, 0u);
  const std::vector<DWORD> ended = end_process_tree(program_->process_id());
  EXPECT_EQ(std::find(ended.begin(), ended.end(), watchdog_), ended.end())
      << "the watchdog was in the program's tree";
  const auto killed = std::chrono::steady_clock::now();
  while (observed_affinity(child_.pid()) != original_ &&
         std::chrono::steady_clock::now() - killed < 5s)
    std::this_thread::sleep_for(10ms);
  EXPECT_EQ(child_mask("after the tree was ended"), original_);
}

// The program is killed 0.2 s after its watchdog, long before a cycle of its runner would look:
// the watchdog's monitor has replaced it already, and the replacement restores the mask.
TEST_F(WatchdogLoss, AKillSoonAfterTheWatchdogsDeathStillRestoresTheMask) {
  watchdog_ = start(L"monitor");
  ASSERT_NE(watchdog_, 0u);
  kill(watchdog_);
  std::this_thread::sleep_for(200ms);
  kill(program_->process_id());
  const auto killed = std::chrono::steady_clock::now();
  while (observed_affinity(child_.pid()) != original_ &&
         std::chrono::steady_clock::now() - killed < 5s)
    std::this_thread::sleep_for(10ms);
  EXPECT_EQ(child_mask("after the kills"), original_);
}

}  // namespace
}  // namespace quellmark
