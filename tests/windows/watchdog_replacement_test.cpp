// The watchdog replaced under Wine, with real watchdog children started through the watchdog
// launcher as quellmark.exe starts them. A watchdog that answers late (its threads held from
// outside for 4 s) while a Processor Affinity (Hard) rule meets new processes is ended and
// replaced: the rule stays on, later processes are confined, and the replacement restores every
// change once the program is killed. A launcher that stalls and then fails while a replacement
// starts holds up neither the window nor Home's line, and the start is tried again. The program
// is this executable in a role; its watchdogs are the recovery tests'.

#include <windows.h>

#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "observation/process_path.h"
#include "observation/process_snapshot.h"
#include "platform/windows/child_process.h"
#include "platform/windows/handle.h"
#include "platform/windows/processes.h"
#include "platform/windows/wide.h"
#include "platform/windows/window_host.h"
#include "recovery/recovery_helper.h"
#include "recovery/watchdog_process.h"
#include "runtime/automation_runtime.h"
#include "settings/runtime_settings.h"
#include "support/cpu_allocation_rule.h"
#include "support/temp_dir.h"
#include "ui/app/app_state.h"
#include "ui/app/watchdog_notice.h"
#include "ui/strings/strings.h"
#include "ui/ui_fixture.h"
#include "windows/support/child_process.h"
#include "windows/support/child_target.h"
#include "windows/support/real_runtime.h"
#include "windows/support/test_roles.h"

namespace quellmark {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platform::windows::ChildTree;
using platform::windows::UniqueHandle;
using testing::environment;
using testing::observed_affinity;
using testing::own_executable;

// "<log folder>|<image of the rule's processes>": a runtime with a Hard rule for that image.
constexpr const wchar_t* kLateAnswerProgram = L"QUELLMARK_TEST_LATE_ANSWER_PROGRAM";
// "<log folder>|<stall file>": the window over the simulated machine, with a real watchdog.
constexpr const wchar_t* kReplacementWindow = L"QUELLMARK_TEST_REPLACEMENT_WINDOW";
constexpr const wchar_t* kWatchdogMode = L"QUELLMARK_TEST_WATCHDOG_DIR";
// Read by the launcher role: while the file it names exists, one launcher stalls and fails.
constexpr const wchar_t* kLauncherStall = L"QUELLMARK_TEST_LAUNCHER_STALL";

std::pair<std::wstring, std::wstring> split_role(const std::wstring& role) {
  const std::size_t bar = role.find(L'|');
  return {role.substr(0, bar), role.substr(bar + 1)};
}

void say(const std::string& line) {
  (void)platform::windows::standard_streams().output.write_all(line + "\n");
}

Settings hard_rule(const std::string& image) {
  Settings settings = default_settings();
  settings.general.enabled = true;
  settings.processor_affinity_hard.enabled = true;
  settings.processor_affinity_hard.rules.push_back(
      testing::cpu_allocation_rule(image, 0x1, 0x1, 0x1));
  return settings;
}

// The automation runtime on the real platform, its recovery client given a real watchdog; the
// gate trusts the rule's image. Answers "report" on standard input with what the runtime would
// hand the settings and whether crash protection is off.
[[noreturn]] void run_late_answer_program(const std::wstring& role) {
  const auto [folder, wide_image] = split_role(role);
  const std::string image = platform::windows::to_utf8(wide_image);
  SetEnvironmentVariableW(kLateAnswerProgram, nullptr);
  SetEnvironmentVariableW(kWatchdogMode, folder.c_str());
  const Settings settings = hard_rule(image);
  testing::RealRuntime platform(settings);
  platform.processes.trust_image(image);
  {
    std::lock_guard lock(platform.client.mutex);
    platform.client.state.reset();  // the loopback goes
  }
  platform::windows::WindowsChildProcesses children(ChildTree::OutsideThroughWatchdogLauncher);
  auto guard = start_recovery_watchdog(platform.client, children, own_executable());
  if (!guard) {
    say("failed: " + failure_text(guard));
    ExitProcess(4);
  }
  RunnerServices services = platform.services();
  services.seams.system_info = &platform.system;
  AutomationRuntime runtime(platform.shared, std::move(services), platform.self_power,
                            platform.own_power, nullptr);
  runtime.ensure_automation_worker(std::make_shared<const Settings>(settings), false);
  say("ready " + std::to_string(watchdog_process_id().load()));

  ReportedExecutableMerge merge;
  merge.every_processor_mask = 0x1;
  merge.paths_match = [&platform](std::string_view a, std::string_view b) {
    return process_paths_match(platform.paths, a, b);
  };
  LineReader lines(platform::windows::standard_streams().input);
  while (true) {
    auto line = lines.read_line();
    if (!line || !line->has_value()) break;
    std::uint64_t seen = 0;
    const auto reported = runtime.take_suppressed_executables(seen);
    std::size_t suppressed = 0;
    Settings saved = clone_settings(settings);
    bool changed = false;
    if (reported) {
      for (const auto& list : reported->executables) suppressed += list.size();
      changed = merge_reported_executables(saved, reported->executables, merge);
    }
    say("report suppressed=" + std::to_string(suppressed) + " changed=" +
        std::to_string(changed || !(saved == settings)) + " enabled=" +
        std::to_string(saved.processor_affinity_hard.rules.at(0).enabled) + " off=" +
        std::to_string(runtime.crash_protection_off()) + " watchdog=" +
        std::to_string(watchdog_process_id().load()));
  }
  ExitProcess(5);
}

// Counts the starts of watchdogs, each through the launcher.
class CountedStarts final : public platform::ChildProcesses {
 public:
  Result<std::unique_ptr<platform::ChildProcess>> start_piped(
      std::string_view executable, const std::vector<std::string>& arguments) override {
    ++count;
    return real_.start_piped(executable, arguments);
  }
  std::atomic<int> count{0};

 private:
  platform::windows::WindowsChildProcesses real_{ChildTree::OutsideThroughWatchdogLauncher};
};

// The window over the simulated machine, its recovery client given a real watchdog. Tells when
// Home's line first says crash protection is off, the notice the window then shows, and how
// many watchdog starts it took.
[[noreturn]] void run_replacement_window(const std::wstring& role) {
  const auto [folder, stall] = split_role(role);
  SetEnvironmentVariableW(kReplacementWindow, nullptr);
  SetEnvironmentVariableW(kWatchdogMode, folder.c_str());
  SetEnvironmentVariableW(kLauncherStall, stall.c_str());
  set_current_locale("en");
  testing::UiFixture ui;
  {
    std::lock_guard lock(ui.machine.client.mutex);
    ui.machine.client.state.reset();  // the fixture's loopback goes
  }
  CountedStarts starts;
  auto guard = start_recovery_watchdog(ui.machine.client, starts, own_executable());
  if (!guard) {
    say("failed: " + failure_text(guard));
    ExitProcess(4);
  }
  platform::windows::WindowOptions options;
  options.title = "Quellmark replacement";
  options.size = {1120, 760};
  auto opened = platform::windows::WindowHost::open(
      ui.build_application(testing::quiet_ui_options()), options);
  if (!opened) {
    say("failed: " + opened.error().message);
    ExitProcess(4);
  }
  auto host = std::move(opened).value();
  AppState& state = testing::UiFixture::state_of(host->runtime().application());
  auto slice = [&] {
    ui.clock.advance(50ms);
    host->run_until(nullptr, 50ms);
  };
  for (int i = 0; i < 100 && !state.window_handle; ++i) slice();
  if (!state.window_handle) {
    say("failed: no window handle");
    ExitProcess(4);
  }
  say("ready " + std::to_string(reinterpret_cast<std::uintptr_t>(*state.window_handle)) + " " +
      std::to_string(watchdog_process_id().load()));

  // Each slice handles what arrived, ticks included, which read the protection state: the
  // longest one tells whether the window ever waited for the replacement.
  bool off_seen = false;
  double slowest = 0;
  const auto until = std::chrono::steady_clock::now() + 30s;
  while (std::chrono::steady_clock::now() < until) {
    const auto began = std::chrono::steady_clock::now();
    slice();
    slowest = std::max(slowest, std::chrono::duration<double, std::milli>(
                                    std::chrono::steady_clock::now() - began)
                                    .count());
    if (state.home_page.crash_protection_off && !off_seen) {
      off_seen = true;
      // What Home's line reads now, as the page words it.
      say("home: " + translate_or_key("home.crash_protection_off"));
    }
    if (off_seen && showing_crash_protection_notice(state) && !state.home_page.crash_protection_off) {
      say("notice: " + state.status + " | " + translate_or_key(status_title_key(state)));
      break;
    }
  }
  say("done starts " + std::to_string(starts.count.load()) + " slowest " +
      std::to_string(static_cast<int>(slowest)) + " watchdog " +
      std::to_string(watchdog_process_id().load()));
  ExitProcess(0);
}

const bool kReplacementRoles = [] {
  if (const std::wstring role = environment(kLateAnswerProgram); !role.empty())
    run_late_answer_program(role);
  if (const std::wstring role = environment(kReplacementWindow); !role.empty())
    run_replacement_window(role);
  return false;
}();

// Every thread of a process, opened to be suspended and resumed.
std::vector<UniqueHandle> threads_of(DWORD pid) {
  std::vector<UniqueHandle> threads;
  UniqueHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0));
  THREADENTRY32 entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Thread32First(snapshot.get(), &entry); more;
       more = Thread32Next(snapshot.get(), &entry)) {
    if (entry.th32OwnerProcessID != pid) continue;
    if (HANDLE thread = OpenThread(THREAD_SUSPEND_RESUME, FALSE, entry.th32ThreadID))
      threads.emplace_back(thread);
  }
  return threads;
}

bool ended(DWORD pid) {
  UniqueHandle process(OpenProcess(SYNCHRONIZE, FALSE, pid));
  return !process || WaitForSingleObject(process.get(), 0) == WAIT_OBJECT_0;
}

void kill(DWORD pid) {
  UniqueHandle handle(OpenProcess(PROCESS_TERMINATE, FALSE, pid));
  ASSERT_TRUE(handle) << pid;
  ASSERT_TRUE(TerminateProcess(handle.get(), 9));
}

// The running processes that `parent` started.
std::vector<DWORD> children_of(DWORD parent) {
  std::vector<DWORD> children;
  UniqueHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snapshot.get(), &entry); more;
       more = Process32NextW(snapshot.get(), &entry)) {
    if (entry.th32ParentProcessID == parent && entry.th32ProcessID != parent)
      children.push_back(entry.th32ProcessID);
  }
  return children;
}

class WatchdogReplacement : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(kReplacementRoles); }

  // Starts this executable in a role and reads its first line.
  std::string start(const wchar_t* variable, const std::wstring& value) {
    program_ = testing::start_role(variable, value);
    if (!program_) return {};
    input_ = program_->take_input();
    output_ = program_->take_output();
    lines_.emplace(*output_);
    return line();
  }

  std::string line() {
    auto read = lines_->read_line();
    if (!read || !read->has_value()) return {};
    std::string text = **read;
    if (!text.empty() && text.back() == '\n') text.pop_back();
    std::printf("program: %s\n", text.c_str());
    return text;
  }

  testing::TempDir dir_;
  std::unique_ptr<platform::ChildProcess> program_;
  std::unique_ptr<platform::ByteWriter> input_;
  std::unique_ptr<platform::ByteReader> output_;
  std::optional<LineReader> lines_;
};

TEST_F(WatchdogReplacement, AWatchdogAnsweringLateIsReplacedWhileAHardRuleMeetsNewProcesses) {
  const std::wstring ping = L"C:\\windows\\system32\\ping.exe -n 60 127.0.0.1";
  std::vector<std::unique_ptr<testing::ChildProcess>> pings;
  pings.push_back(std::make_unique<testing::ChildProcess>(ping));
  ASSERT_TRUE(pings[0]->started()) << "error " << pings[0]->error();
  const std::uint64_t original = observed_affinity(pings[0]->pid());
  ASSERT_NE(original, 0u);
  if (original == 0x1) GTEST_SKIP() << "one processor: nothing to confine";
  platform::windows::WindowsProcesses real;
  auto handle = real.open_process(pings[0]->pid(), platform::process_access::kQueryLimitedInformation);
  ASSERT_TRUE(handle);
  auto image = real.image_path(**handle);
  ASSERT_TRUE(image);

  const std::string ready = start(
      kLateAnswerProgram, dir_.path().wstring() + L"|" + platform::windows::to_wide(image->text));
  ASSERT_TRUE(ready.starts_with("ready ")) << ready;
  const DWORD first_watchdog = std::stoul(ready.substr(6));
  ASSERT_NE(first_watchdog, 0u);
  auto confined = [&](std::size_t i) { return observed_affinity(pings[i]->pid()) == 0x1; };
  ASSERT_TRUE(testing::wait_until([&] { return confined(0); }, 15s));

  // The watchdog is held while two new processes meet the rule: for 4 s, and on until the
  // program, given no answer within its 2 s, has ended it.
  std::vector<UniqueHandle> held = threads_of(first_watchdog);
  ASSERT_FALSE(held.empty());
  for (const UniqueHandle& thread : held) SuspendThread(thread.get());
  const auto since = std::chrono::steady_clock::now();
  for (int i = 0; i < 2; ++i) pings.push_back(std::make_unique<testing::ChildProcess>(ping));
  std::this_thread::sleep_until(since + 4s);
  EXPECT_TRUE(testing::wait_until([&] { return ended(first_watchdog); }, 15s))
      << "the late watchdog was ended";
  std::printf("the late watchdog was held %.1f s and ended\n",
              std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count());
  for (const UniqueHandle& thread : held) ResumeThread(thread.get());

  pings.push_back(std::make_unique<testing::ChildProcess>(ping));
  for (std::size_t i = 1; i < pings.size(); ++i) {
    ASSERT_TRUE(pings[i]->started()) << i << ": error " << pings[i]->error();
    EXPECT_TRUE(testing::wait_until([&] { return confined(i); }, 15s)) << i;
  }

  // Nothing went to the settings, the rule is on in what would be saved, protection is back.
  ASSERT_TRUE(input_->write_all("report\n"));
  const std::string report = line();
  const std::string prefix = "report suppressed=0 changed=0 enabled=1 off=0 watchdog=";
  ASSERT_TRUE(report.starts_with(prefix)) << report;
  const DWORD replacement = std::stoul(report.substr(prefix.size()));
  EXPECT_NE(replacement, 0u);
  EXPECT_NE(replacement, first_watchdog);

  // The replacement holds every change: the program killed, all four masks come back.
  kill(program_->process_id());
  const auto killed = std::chrono::steady_clock::now();
  auto all_back = [&] {
    for (const auto& p : pings)
      if (observed_affinity(p->pid()) != original) return false;
    return true;
  };
  EXPECT_TRUE(testing::wait_until(all_back, 5s));
  std::printf("masks back %.0f ms after the kill\n",
              std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - killed)
                  .count());
  const fs::path log = dir_.path() / "quellmark-recovery.log";
  std::string text;
  testing::wait_until([&] {
    text = testing::read_file(log);
    return text.find("pid=" + std::to_string(replacement)) != std::string::npos &&
           text.find("finished restoration") != std::string::npos;
  }, 5s);
  for (const auto& p : pings)
    EXPECT_NE(text.find("Restored process:" + std::to_string(p->pid()) + ":"), std::string::npos)
        << p->pid() << "\n" << text;
}

// The program killed at each step of a late watchdog's replacement, from the moment the
// replacement's launcher starts: once the late watchdog, held until then, runs again, every
// process the rule confined is back at its original mask.
TEST_F(WatchdogReplacement, AProgramKilledWhileALateWatchdogIsReplacedLeavesEveryMaskRestored) {
  enum class Point { LauncherStarts, ReplacementStarts, LateWatchdogEnds };
  const std::vector<std::pair<Point, const char*>> points = {
      {Point::LauncherStarts, "the replacement's launcher starts"},
      {Point::LauncherStarts, "the replacement's launcher starts (again)"},
      {Point::ReplacementStarts, "the replacement starts"},
      {Point::LateWatchdogEnds, "the late watchdog ends"}};
  const std::wstring ping = L"C:\\windows\\system32\\ping.exe -n 60 127.0.0.1";
  for (const auto& [point, name] : points) {
    SCOPED_TRACE(name);
    std::vector<std::unique_ptr<testing::ChildProcess>> pings;
    for (int i = 0; i < 2; ++i) pings.push_back(std::make_unique<testing::ChildProcess>(ping));
    ASSERT_TRUE(pings[0]->started() && pings[1]->started());
    const std::uint64_t original = observed_affinity(pings[0]->pid());
    ASSERT_NE(original, 0u);
    if (original == 0x1) GTEST_SKIP() << "one processor: nothing to confine";
    platform::windows::WindowsProcesses real;
    auto handle =
        real.open_process(pings[0]->pid(), platform::process_access::kQueryLimitedInformation);
    ASSERT_TRUE(handle);
    auto image = real.image_path(**handle);
    ASSERT_TRUE(image);

    const std::string ready = start(kLateAnswerProgram, dir_.path().wstring() + L"|" +
                                                            platform::windows::to_wide(image->text));
    ASSERT_TRUE(ready.starts_with("ready ")) << ready;
    const DWORD program = program_->process_id();
    const DWORD late = std::stoul(ready.substr(6));
    ASSERT_NE(late, 0u);
    for (std::size_t i = 0; i < pings.size(); ++i)
      ASSERT_TRUE(testing::wait_until(
          [&] { return observed_affinity(pings[i]->pid()) == 0x1; }, 15s))
          << i;

    // The watchdog is held while a third process meets the rule: its begin is never answered
    // in time, and the program replaces the watchdog.
    // Whatever the program had started before (Wine's own helpers among them) is not the
    // launcher.
    const std::vector<DWORD> before = children_of(program);
    std::vector<UniqueHandle> held = threads_of(late);
    ASSERT_FALSE(held.empty());
    for (const UniqueHandle& thread : held) SuspendThread(thread.get());
    const auto since = std::chrono::steady_clock::now();
    pings.push_back(std::make_unique<testing::ChildProcess>(ping));
    DWORD launcher = 0;
    bool reached = false;
    while (!reached && std::chrono::steady_clock::now() < since + 20s) {
      if (launcher == 0) {
        for (const DWORD child : children_of(program))
          if (std::find(before.begin(), before.end(), child) == before.end()) launcher = child;
      }
      switch (point) {
        case Point::LauncherStarts:
          reached = launcher != 0;
          break;
        case Point::ReplacementStarts:
          reached = launcher != 0 && !children_of(launcher).empty();
          break;
        case Point::LateWatchdogEnds:
          reached = ended(late);
          break;
      }
      if (!reached) Sleep(1);
    }
    kill(program);
    const double at_ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since)
            .count();
    const bool late_ran = !ended(late);
    for (const UniqueHandle& thread : held) ResumeThread(thread.get());
    EXPECT_TRUE(reached) << "the point was not reached within 20 s";

    const auto killed = std::chrono::steady_clock::now();
    auto all_back = [&] {
      for (const auto& p : pings)
        if (observed_affinity(p->pid()) != original) return false;
      return true;
    };
    EXPECT_TRUE(testing::wait_until(all_back, 10s));
    std::printf("%s: killed %.0f ms after the hold, late watchdog %s; masks back %.0f ms later:",
                name, at_ms, late_ran ? "still running" : "ended",
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - killed)
                    .count());
    for (const auto& p : pings)
      std::printf(" 0x%llx", static_cast<unsigned long long>(observed_affinity(p->pid())));
    std::printf("\n");
    lines_.reset();
    output_.reset();
    input_.reset();
    program_.reset();
  }
}

// A message sent to the window returns within a second, every time, while the replacement's
// first launcher stalls for 3 s and fails; Home's line turns to "Crash protection is off" during
// the stall, and the start tried again brings a watchdog that the window tells of.
TEST_F(WatchdogReplacement, ALauncherThatStallsHoldsUpNeitherTheWindowNorHomesLine) {
  const fs::path stall = dir_.path() / "stall";
  const std::string ready =
      start(kReplacementWindow, dir_.path().wstring() + L"|" + stall.wstring());
  ASSERT_TRUE(ready.starts_with("ready ")) << ready;
  const std::size_t space = ready.find(' ', 6);
  HWND window = reinterpret_cast<HWND>(
      static_cast<std::uintptr_t>(std::stoull(ready.substr(6, space - 6))));
  const DWORD watchdog = std::stoul(ready.substr(space + 1));
  ASSERT_TRUE(IsWindow(window));
  ASSERT_NE(watchdog, 0u);

  testing::write_file(stall, "stall");
  kill(watchdog);
  // Answers to a message sent to the window, timed, while the replacement starts.
  std::atomic<bool> sending{true};
  std::vector<double> answers;
  int unanswered = 0;
  std::thread sender([&] {
    while (sending) {
      const auto sent = std::chrono::steady_clock::now();
      DWORD_PTR result = 0;
      if (!SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, 1000, &result)) {
        ++unanswered;
      } else {
        answers.push_back(std::chrono::duration<double, std::milli>(
                              std::chrono::steady_clock::now() - sent)
                              .count());
      }
      std::this_thread::sleep_for(100ms);
    }
  });
  const std::string home = line();
  const std::string notice = line();
  const std::string done = line();
  sending = false;
  sender.join();

  double slowest = 0;
  for (double ms : answers) slowest = std::max(slowest, ms);
  std::printf("%zu messages answered, slowest %.1f ms, %d unanswered\n", answers.size(), slowest,
              unanswered);
  EXPECT_EQ(unanswered, 0);
  EXPECT_GE(answers.size(), 20u) << "the replacement took its 3 s stall and a retry";
  EXPECT_LT(slowest, 1000.0);
  EXPECT_EQ(home, "home: Crash protection is off");
  EXPECT_EQ(notice,
            "notice: Crash protection was lost for a moment: the recovery watchdog ended (status "
            "code 9). A new watchdog was started and holds every change Quellmark has made. | "
            "Crash protection restored");
  // The first watchdog, the start whose launcher stalled and failed, and the one tried again.
  ASSERT_TRUE(done.starts_with("done starts 3 slowest ")) << done;
  const std::size_t slowest_at = std::string("done starts 3 slowest ").size();
  EXPECT_LT(std::stoi(done.substr(slowest_at)), 1000) << done;
  const std::size_t replacement_at = done.find(" watchdog ");
  ASSERT_NE(replacement_at, std::string::npos);
  const DWORD replacement = std::stoul(done.substr(replacement_at + 10));
  EXPECT_NE(replacement, 0u);
  EXPECT_NE(replacement, watchdog);
  EXPECT_FALSE(fs::exists(stall)) << "the stalled launcher took the file";
}

}  // namespace
}  // namespace quellmark
