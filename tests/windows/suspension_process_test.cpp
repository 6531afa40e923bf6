// Freezing real processes under Wine. The test executable plays every role: a busy victim that
// spins, a program that suspends every thread of a victim (journaled with its real watchdog) and
// waits to be killed, and that watchdog, which reads the victim's suspend counts through the
// test-only decorator because Wine 8 lacks the process snapshot calls.

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "control/cpu_limiter.h"
#include "control/suspension_fixture.h"
#include "core/clock.h"
#include "core/text.h"
#include "observation/process_snapshot.h"
#include "platform/thread_suspension.h"
#include "platform/windows/duty_cycle_timer.h"
#include "platform/windows/handle.h"
#include "platform/windows/path_resolver.h"
#include "platform/windows/process_control.h"
#include "platform/windows/processes.h"
#include "platform/windows/recovery_restore.h"
#include "platform/windows/suspension_control.h"
#include "platform/windows/thread_control.h"
#include "platform/windows/wide.h"
#include "recovery/loopback_watchdog.h"
#include "recovery/recovery_client.h"
#include "recovery/recovery_helper.h"
#include "support/temp_dir.h"
#include "windows/support/suspend_counts.h"
#include "windows/support/test_roles.h"
#include "windows/support/trusting_processes.h"

namespace quellmark {
namespace {

namespace fs = std::filesystem;
namespace win = platform::windows;
using namespace std::chrono_literals;
using testing::environment;
using testing::own_executable;
using testing::start_role;
using win::UniqueHandle;

constexpr const wchar_t* kBusyVictim = L"QUELLMARK_TEST_BUSY_VICTIM";
constexpr const wchar_t* kSuspendProgram = L"QUELLMARK_TEST_SUSPEND_PROGRAM";
constexpr const wchar_t* kCountedWatchdog = L"QUELLMARK_TEST_COUNTED_WATCHDOG";

// The victim's own request, as a pass would build it from a snapshot row.
Result<CpuLimiterTarget> limit_of(win::WindowsProcesses& processes, std::uint32_t pid,
                                  std::uint8_t percent) {
  auto handle = processes.open_process(pid, platform::process_access::kQueryLimitedInformation);
  if (!handle) return fail("OpenProcess failed.");
  auto times = processes.times(**handle);
  auto image = processes.image_path(**handle);
  if (!times || !image) return fail("The victim's identity could not be read.");
  const std::string name = ascii_lowercase(image->text.substr(image->text.find_last_of('\\') + 1));
  return testing::limit_target({name, image->text, times->creation, pid}, percent);
}

// The real machine with the gate and the suspend counts opened up for one victim.
struct VictimMachine {
  explicit VictimMachine(std::uint32_t victim, RecoveryClient& client)
      : context{trusting, control, paths, client, GetCurrentProcessId()} {
    trusting.trust(victim);
    counting.count_for(victim);
  }
  win::WindowsProcesses real;
  testing::TrustingProcesses trusting{real};
  win::WindowsProcessControl control;
  win::WindowsPathResolver paths;
  ControlContext context;
  testing::CountingSuspension counting{win::system_suspension_control()};
  SuspensionContext suspension = make_suspension_context(context, counting, system_clock());
};

// "<log folder>|<victim pid>": starts its watchdog, suspends every thread of the victim on the
// per-thread fallback, reports "ready" on standard output and waits to be killed.
[[noreturn]] void run_suspend_program(const std::wstring& role) {
  const std::uint32_t pid = std::stoul(role.substr(role.find(L'|') + 1));
  platform::StandardStreams streams = win::standard_streams();
  SetEnvironmentVariableW(kCountedWatchdog, role.c_str());
  SetEnvironmentVariableW(kSuspendProgram, nullptr);
  win::WindowsChildProcesses children;
  RecoveryClient& client = recovery_client();
  auto guard = start_recovery_watchdog(client, children, own_executable());
  static VictimMachine machine(pid, client);
  static ThreadSuspensionSet set;
  std::string failure;
  if (!guard) failure = guard.error().message;
  auto target = limit_of(machine.real, pid, 30);
  if (failure.empty() && !target) failure = target.error().message;
  if (failure.empty()) {
    auto built = build_thread_suspension_set(machine.suspension, *target);
    if (!built) failure = fmt_cpu_limiter_error(built.error());
    if (built) set = std::move(*built);
  }
  if (failure.empty()) {
    std::vector<ThreadSetKey> keys;
    for (const auto& [key, thread] : set.threads)
      keys.push_back(key);
    auto suspended = suspend_fallback_threads(machine.suspension, set, keys);
    if (!suspended) failure = fmt_cpu_limiter_error(suspended.error());
  }
  (void)streams.output.write_all(failure.empty() ? "ready\n" : "failed: " + failure + "\n");
  if (!failure.empty()) ExitProcess(4);
  Sleep(60000);
  ExitProcess(5);
}

// "<log folder>|<victim pid>": the watchdog, reading the victim's counts through the decorator.
[[noreturn]] void run_counted_watchdog(const std::wstring& role) {
  testing::CountingSuspension counting(win::system_suspension_control());
  counting.count_for(std::stoul(role.substr(role.find(L'|') + 1)));
  win::WindowsRecoveryRestore restore(counting);
  testing::run_watchdog_role(role.substr(0, role.find(L'|')), restore);
}

const bool kSuspensionChildRole = [] {
  if (const std::wstring role = environment(kCountedWatchdog); !role.empty())
    run_counted_watchdog(role);
  if (const std::wstring role = environment(kSuspendProgram); !role.empty())
    run_suspend_program(role);
  if (!environment(kBusyVictim).empty()) {
    const ULONGLONG until = GetTickCount64() + 60000;
    volatile std::uint64_t spins = 0;
    while (GetTickCount64() < until)
      spins = spins + 1;
    ExitProcess(0);
  }
  return false;
}();

struct BusyVictim {
  std::unique_ptr<platform::ChildProcess> process = start_role(kBusyVictim, L"1");
  ~BusyVictim() {
    if (!process) return;
    UniqueHandle handle(OpenProcess(PROCESS_TERMINATE, FALSE, process->process_id()));
    if (handle) TerminateProcess(handle.get(), 0);
  }
  std::uint32_t pid() const { return process->process_id(); }
};

// CPU time the victim used over `window`, in 100 ns units.
std::uint64_t cpu_over(std::uint32_t pid, std::chrono::milliseconds window) {
  const std::uint64_t before = testing::process_cpu_time(pid);
  std::this_thread::sleep_for(window);
  return testing::process_cpu_time(pid) - before;
}

bool all_counts_are(std::uint32_t pid, std::uint32_t count) {
  const auto threads = testing::observe_threads(pid);
  if (threads.empty()) return false;
  for (const testing::ObservedThread& thread : threads)
    if (thread.suspend_count != count) return false;
  return true;
}

TEST(SuspensionProcess, KilledProgramsThreadSuspensionsAreResumedByTheWatchdog) {
  ASSERT_FALSE(kSuspensionChildRole);
  testing::TempDir dir;
  BusyVictim victim;
  ASSERT_TRUE(victim.process);
  auto program = start_role(kSuspendProgram,
                            dir.path().wstring() + L"|" + std::to_wstring(victim.pid()));
  ASSERT_TRUE(program);
  auto output = program->take_output();
  ASSERT_EQ(testing::read_line(*output), "ready\n");
  EXPECT_TRUE(all_counts_are(victim.pid(), 1));
  EXPECT_EQ(cpu_over(victim.pid(), 200ms), 0u) << "every thread is suspended";

  UniqueHandle handle(OpenProcess(PROCESS_TERMINATE, FALSE, program->process_id()));
  ASSERT_TRUE(handle);
  ASSERT_TRUE(TerminateProcess(handle.get(), 9));
  const auto killed = std::chrono::steady_clock::now();
  while (!all_counts_are(victim.pid(), 0) && std::chrono::steady_clock::now() - killed < 10s)
    std::this_thread::sleep_for(10ms);
  const auto resumed_after = std::chrono::steady_clock::now() - killed;
  std::printf("victim resumed %lld ms after the program was killed\n",
              static_cast<long long>(
                  std::chrono::duration_cast<std::chrono::milliseconds>(resumed_after).count()));
  EXPECT_TRUE(all_counts_are(victim.pid(), 0));
  EXPECT_LT(resumed_after, 10s);
  EXPECT_GT(cpu_over(victim.pid(), 200ms), 0u) << "the victim runs again";

  const fs::path log = dir.path() / "quellmark-recovery.log";
  std::string text;
  for (int i = 0; i < 500 && text.find("finished restoration") == std::string::npos; ++i) {
    std::this_thread::sleep_for(10ms);
    text = testing::read_file(log);
  }
  EXPECT_NE(text.find("Restored thread_suspension:" + std::to_string(victim.pid()) + ":"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("Recovery helper finished restoration.\n"), std::string::npos) << text;
}

// A busy victim limited to 30 % by the CPU Limiter's real worker: its CPU time over `window`
// before, while and after the limit, and the limiter's thread-by-thread targets while it lasts.
struct ThirtyPercentRun {
  std::uint64_t before = 0;
  std::uint64_t limited = 0;
  std::uint64_t after = 0;
  std::set<ProcessClaimKey> fallback;
  ProcessClaimKey key;
};

// `foreign_job` creates the job of the victim's instance first, without the victim, so Windows
// refuses it the program's job; otherwise the victim gets the program's job.
void limit_victim_to_thirty_percent(bool foreign_job, std::chrono::milliseconds window,
                                    ThirtyPercentRun& run) {
  BusyVictim victim;
  ASSERT_TRUE(victim.process);
  RecoveryClient client;
  testing::LoopbackWatchdog watchdog(client);
  VictimMachine machine(victim.pid(), client);
  auto target = limit_of(machine.real, victim.pid(), 30);
  ASSERT_TRUE(target) << failure_text(target);
  run.key = cpu_limiter_key(*target);
  UniqueHandle foreign;
  if (foreign_job) {
    const std::string name = suspension_job_name(machine.suspension.executable_hash,
                                                 victim.pid(), target->creation_time);
    foreign.reset(CreateJobObjectW(nullptr, win::to_wide(name).c_str()));
    ASSERT_TRUE(foreign);
  }

  auto registry = std::make_shared<SharedSuspensionRegistry>(machine.suspension);
  win::WindowsThreadControl threads;
  win::WindowsDutyCycleTimers timers;
  CpuLimiterMachine limiter_machine{threads, timers};
  auto started = start_cpu_limiter(registry, limiter_machine);
  ASSERT_TRUE(started) << failure_text(started);
  CpuLimiterHandle& limiter = *started;

  std::this_thread::sleep_for(300ms);  // the victim is up and spinning
  run.before = cpu_over(victim.pid(), window);
  ASSERT_TRUE(update_cpu_limiter_targets(limiter, {*target}));
  run.limited = cpu_over(victim.pid(), window);
  auto fallback = cpu_limiter_thread_fallback_targets(*limiter.shared);
  ASSERT_TRUE(fallback);
  run.fallback = *fallback;
  ASSERT_TRUE(update_cpu_limiter_targets(limiter, {}));
  run.after = cpu_over(victim.pid(), window);
  ASSERT_TRUE(stop_cpu_limiter(limiter));

  auto reports = take_cpu_limiter_worker_reports(*limiter.shared);
  ASSERT_TRUE(reports);
  for (const CpuLimiterReport& report : *reports)
    ADD_FAILURE() << fmt_cpu_limiter_error(report.error);
  const double unlimited = (static_cast<double>(run.before) + static_cast<double>(run.after)) / 2;
  const double share = unlimited > 0 ? static_cast<double>(run.limited) / unlimited : 0;
  std::printf("victim CPU over %lld ms: before %.3f s, limited to 30%% %.3f s, after %.3f s "
              "(%.2f)\n",
              static_cast<long long>(window.count()), static_cast<double>(run.before) / 1e7,
              static_cast<double>(run.limited) / 1e7, static_cast<double>(run.after) / 1e7, share);
  EXPECT_GT(share, 0.15);
  EXPECT_LT(share, 0.50);
  EXPECT_TRUE(all_counts_are(victim.pid(), 0)) << "nothing stays suspended after the release";
}

// The per-thread fallback chosen at once: Windows keeps the victim out of the program's job.
TEST(SuspensionProcess, ThirtyPercentLimitHoldsAVictimToAboutAThirdOfItsTime) {
  ThirtyPercentRun run;
  ASSERT_NO_FATAL_FAILURE(limit_victim_to_thirty_percent(true, 2s, run));
  EXPECT_EQ(run.fallback, (std::set<ProcessClaimKey>{run.key}));
}

// The victim joins the program's job, but Wine refuses the job freeze: the first frozen part
// switches it to its threads and the limit holds all the same.
TEST(SuspensionProcess, ThirtyPercentLimitHoldsWhereTheJobCannotFreeze) {
  ThirtyPercentRun run;
  ASSERT_NO_FATAL_FAILURE(limit_victim_to_thirty_percent(false, 1s, run));
  EXPECT_EQ(run.fallback, (std::set<ProcessClaimKey>{run.key}));
}

// Wine rejects the job freeze class: the freeze reports it, cancels its journal entry at the
// real watchdog logic and leaves no record behind.
TEST(SuspensionWin32, JobFreezeUnsupportedLeavesNothingJournaled) {
  BusyVictim victim;
  ASSERT_TRUE(victim.process);
  win::WindowsRecoveryRestore restore;
  win::WindowsPathResolver paths;
  testing::FakePowerApi power;
  testing::StringReader input("");
  testing::StringWriter output, error;
  WatchdogServices services{{input, output, error}, restore, paths, power, {}};
  RecoveryWatchdog watchdog(services);
  std::mutex mutex;
  RecoveryClient client;
  std::string job;
  {
    testing::LoopbackWatchdog loopback(client, [&](const RecoveryCommand& command) {
      std::lock_guard lock(mutex);
      return watchdog.handle_line(*write_recovery_command(command) + "\n");
    });
    VictimMachine machine(victim.pid(), client);
    SuspensionRegistry registry{machine.suspension};
    auto target = limit_of(machine.real, victim.pid(), 30);
    ASSERT_TRUE(target);
    job = suspension_job_name(machine.suspension.executable_hash, victim.pid(),
                              target->creation_time);
    const SuspensionRequest request{
        {target->name, target->executable_path, target->creation_time, target->process_id}, 0};
    auto frozen = freeze_process_with_job(registry, request, true);
    ASSERT_FALSE(frozen);
    std::printf("job freeze under this system: %s\n", frozen.error().text().c_str());
    EXPECT_EQ(frozen.error().text(), "Windows Job Object freeze is unsupported.");
    EXPECT_TRUE(registry.records.empty());
    std::vector<std::string> words;
    for (const RecoveryCommand& command : loopback.commands())
      words.push_back(testing::command_word(command));
    EXPECT_EQ(words, (std::vector<std::string>{"begin job", "cancel"}));
  }
  std::lock_guard lock(mutex);
  EXPECT_EQ(watchdog.pending_count(), 0u);
  EXPECT_TRUE(watchdog.journal().empty());
  EXPECT_FALSE(watchdog.holds_job(job));
}

TEST(SuspensionWin32, ThreadCallsOnARealThread) {
  std::atomic<bool> stop{false};
  std::atomic<DWORD> id{0};
  std::thread worker([&] {
    id = GetCurrentThreadId();
    while (!stop.load())
      std::this_thread::sleep_for(1ms);
  });
  while (id.load() == 0)
    std::this_thread::sleep_for(1ms);
  const DWORD tid = id.load();
  win::WindowsSuspensionControl& suspension = win::system_suspension_control();
  FILETIME created, exited, kernel, user;
  {
    UniqueHandle query(OpenThread(THREAD_QUERY_LIMITED_INFORMATION, FALSE, tid));
    ASSERT_TRUE(GetThreadTimes(query.get(), &created, &exited, &kernel, &user));
  }
  const std::uint64_t creation =
      (static_cast<std::uint64_t>(created.dwHighDateTime) << 32) | created.dwLowDateTime;
  auto opened = platform::open_thread_verified(suspension, GetCurrentProcessId(), creation, tid);
  ASSERT_TRUE(opened) << fmt_process_control_error_debug(opened.error());
  platform::SuspendThreadHandle& thread = **opened;
  EXPECT_EQ(*suspension.thread_id_of(thread), tid);
  EXPECT_EQ(*suspension.suspend_thread(thread), 0u);
  EXPECT_EQ(*suspension.suspend_thread(thread), 1u);
  EXPECT_EQ(*suspension.resume_thread(thread), 2u);
  EXPECT_EQ(*suspension.resume_thread(thread), 1u);
  EXPECT_FALSE(*suspension.thread_exited(thread));
  EXPECT_EQ(platform::open_thread_verified(suspension, GetCurrentProcessId(), creation + 1, tid)
                .error(),
            ProcessControlError{ProcessControlError::IdentityChanged{tid}});
  EXPECT_EQ(platform::open_thread_verified(suspension, GetCurrentProcessId() + 4, creation, tid)
                .error(),
            ProcessControlError{ProcessControlError::IdentityChanged{tid}});

  // Wine 8 has no process snapshot calls: the snapshot fails cleanly with the missing export;
  // where they exist, the thread is listed with its count.
  win::WindowsProcesses processes;
  auto self = processes.open_process(GetCurrentProcessId(), 0x400);
  ASSERT_TRUE(self);
  auto counts = platform::snapshot_thread_suspend_counts(suspension, **self);
  if (counts) {
    bool listed = false;
    for (const platform::ThreadSuspendCount& row : *counts)
      listed = listed || (row.thread_id == tid && row.thread_creation_time == creation);
    EXPECT_TRUE(listed);
  } else {
    std::printf("suspend-count snapshot under this system: %s\n",
                fmt_process_control_error_debug(counts.error()).c_str());
    EXPECT_EQ(counts.error(), (ProcessControlError{ProcessControlError::Failed{
                                  "PssCaptureSnapshot", std::nullopt, 127}}));
  }
  stop = true;
  worker.join();
  EXPECT_TRUE(*suspension.thread_exited(thread));
}

TEST(SuspensionWin32, TheWorkersTimerAndWakeEvent) {
  win::WindowsDutyCycleTimers timers;
  auto event = timers.create_wake_event();
  ASSERT_TRUE(event) << event.error().message;
  auto timer = timers.create_timer();
  ASSERT_TRUE(timer) << timer.error().message;
  using Kind = platform::TimerWait::Kind;

  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE((*timer)->arm(200000));  // 20 ms
  EXPECT_EQ((*timer)->wait(**event).kind, Kind::TimerDue);
  const auto waited = std::chrono::steady_clock::now() - start;
  std::printf("a 20 ms timer fired after %lld us\n",
              static_cast<long long>(
                  std::chrono::duration_cast<std::chrono::microseconds>(waited).count()));
  EXPECT_GE(waited, 15ms);

  // The wake event wins when both are signalled, and stays set until reset.
  ASSERT_TRUE((*timer)->arm(1));
  std::this_thread::sleep_for(10ms);
  ASSERT_TRUE((*event)->set());
  EXPECT_EQ((*timer)->wait(**event).kind, Kind::Woken);
  EXPECT_EQ((*timer)->wait(**event).kind, Kind::Woken);
  ASSERT_TRUE((*event)->reset());
  EXPECT_EQ((*timer)->wait(**event).kind, Kind::TimerDue);
  ASSERT_TRUE((*timer)->arm(10000000));
  ASSERT_TRUE((*timer)->cancel());
}

}  // namespace
}  // namespace quellmark
