// The crash-recovery watchdog as a real child process under Wine. The test executable plays every
// role: started with one of the environment switches below it becomes, before any test runs, the
// watchdog (with a simulated power layer, so its plan clean-up succeeds under Wine), a program
// that journals a change and waits to be killed, a program that holds control-layer claims on a
// process and waits to be killed, or an idle victim process.

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "control/priority_class_control.h"
#include "control/thread_priority.h"
#include "core/diagnostics_log.h"
#include "observation/process_snapshot.h"
#include "platform/windows/child_process.h"
#include "platform/windows/handle.h"
#include "platform/windows/path_resolver.h"
#include "platform/windows/own_process_power.h"
#include "platform/windows/power_api.h"
#include "platform/windows/process_control.h"
#include "platform/windows/processes.h"
#include "platform/windows/recovery_restore.h"
#include "platform/windows/thread_control.h"
#include "platform/windows/wide.h"
#include "recovery/power_plans.h"
#include "recovery/recovery_client.h"
#include "recovery/recovery_helper.h"
#include "recovery/recovery_transport.h"
#include "recovery/recovery_watchdog.h"
#include "recovery/self_power.h"
#include "recovery/watchdog_process.h"
#include "support/fake_power_api.h"
#include "support/memory_pipe.h"
#include "support/temp_dir.h"
#include "windows/support/child_process.h"
#include "windows/support/test_roles.h"
#include "windows/support/thread_priorities.h"
#include "windows/support/trusting_processes.h"

namespace quellmark {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platform::windows::to_utf8;
using platform::windows::to_wide;
using platform::windows::UniqueHandle;
using testing::environment;
using testing::own_executable;
using testing::read_line;
using testing::start_role;

// Each switch carries its role's argument as its value, and an empty or unset value means the role
// is not wanted. The formats differ by role and are described at the functions that parse them.
constexpr const wchar_t* kWatchdogMode = L"QUELLMARK_TEST_WATCHDOG_DIR";
constexpr const wchar_t* kProgramMode = L"QUELLMARK_TEST_JOURNAL_PROGRAM";
constexpr const wchar_t* kVictimMode = L"QUELLMARK_TEST_VICTIM";
constexpr const wchar_t* kScriptedMode = L"QUELLMARK_TEST_SCRIPTED_WATCHDOG";
constexpr const wchar_t* kClaimMode = L"QUELLMARK_TEST_CLAIM_PROGRAM";

// The restoration side is the Win32 one, so priorities of live processes really do change back.
[[noreturn]] void run_watchdog_child(const std::wstring& folder) {
  platform::windows::WindowsRecoveryRestore restore;
  testing::run_watchdog_role(folder, restore);
}

// The id alone does not name a process, because Windows reuses ids. The creation time is what
// tells two holders of the same id apart, and the image path completes the identity that is
// journaled.
Result<ProcessIdentity> identity_of(HANDLE process) {
  FILETIME created, exited, kernel, user;
  if (!GetProcessTimes(process, &created, &exited, &kernel, &user))
    return fail("GetProcessTimes failed with error " + std::to_string(GetLastError()) + ".");
  wchar_t path[32768];
  // On entry size is the buffer's capacity in characters, and on success it is the length written
  // without the terminating null. That is why the path below is built from size and not by
  // searching for the end.
  DWORD size = 32768;
  if (!QueryFullProcessImageNameW(process, 0, path, &size))
    return fail("QueryFullProcessImageNameW failed with error " + std::to_string(GetLastError()) +
                ".");
  // FILETIME holds 64 bits in two halves. With a high part of 1 and a low part of 2 the result is
  // 0x100000002. The cast must come before the shift, since shifting a 32-bit value by 32 is
  // undefined.
  return ProcessIdentity{
      GetProcessId(process),
      (static_cast<std::uint64_t>(created.dwHighDateTime) << 32) | created.dwLowDateTime,
      to_utf8(std::wstring_view(path, size))};
}

// A journaled priority change of a victim, as the control layer will make it.
Result<void> journal_below_normal(RecoveryClient& client, HANDLE victim) {
  // The first value is the one to go back to and the second is the one about to be applied. The
  // entry is begun before the priority is touched, so a kill right after the change still finds it
  // journaled.
  auto intent = begin_process_recovery_intent(
      client, [victim] { return identity_of(victim); },
      ProcessValue{ProcessValue::PriorityClass{NORMAL_PRIORITY_CLASS}},
      ProcessValue{ProcessValue::PriorityClass{BELOW_NORMAL_PRIORITY_CLASS}});
  if (!intent) return Err<Failure>{intent.error()};
  // A failed change returns before the commit, so the intent is destroyed uncommitted.
  if (!SetPriorityClass(victim, BELOW_NORMAL_PRIORITY_CLASS)) return fail("SetPriorityClass");
  return commit_recovery_intent(std::move(*intent));
}

// "<log folder>|<victim pid>|<mode>": starts its watchdog, journals the victim's change, reports
// "ready" on standard output, then waits to be killed ("kill"), or undoes the change itself and
// shuts the watchdog down in order ("release"), or shuts down leaving the change to the watchdog
// ("shutdown"); exit code 0 when the shutdown succeeded.
[[noreturn]] void run_program_child(const std::wstring& role) {
  // Searching from both ends isolates the three fields. For "C:\logs|1234|kill" first is 7 and
  // second is 12, so the id is the 12 - 7 - 1 = 4 characters from position 8. A Windows path
  // cannot contain a bar, so the folder never splits.
  const std::size_t first = role.find(L'|'), second = role.rfind(L'|');
  const std::wstring folder = role.substr(0, first);
  const DWORD victim_pid = std::stoul(role.substr(first + 1, second - first - 1));
  const std::wstring mode = role.substr(second + 1);
  platform::StandardStreams streams = platform::windows::standard_streams();

  // These two rights cover what this role does with the victim: setting its priority, and reading
  // its times and image path for the identity.
  UniqueHandle victim(
      OpenProcess(PROCESS_SET_INFORMATION | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, victim_pid));
  // The watchdog is this same executable and learns its role from the environment it inherits, so
  // the switch must be set before start_recovery_watchdog. The program's own switch is removed so
  // that it is not passed on.
  SetEnvironmentVariableW(kWatchdogMode, folder.c_str());
  SetEnvironmentVariableW(kProgramMode, nullptr);
  platform::windows::WindowsChildProcesses children;
  RecoveryClient& client = recovery_client();
  // The guard has to stay alive while the change is held. Its explicit shutdown further down
  // matters because ExitProcess does not unwind this stack or run the destructors of its locals.
  auto guard = start_recovery_watchdog(client, children, own_executable());
  Result<void> journaled = guard ? journal_below_normal(client, victim.get())
                                 : Result<void>(Err<Failure>{guard.error()});
  (void)streams.output.write_all(journaled ? "ready\n"
                                           : "failed: " + failure_text(journaled) + "\n");
  // The exit codes separate the ways to fail: 4 means the change was not journaled, 5 that nobody
  // killed the program in time, 6 that the forget or the shutdown failed.
  if (!journaled) ExitProcess(4);
  if (mode == L"kill") {
    // The wait is bounded, so a program whose test ended early goes away by itself after a minute.
    Sleep(60000);
    ExitProcess(5);
  }
  // It stays at its default, which counts as success, in "shutdown" mode. There the exit code
  // depends on the shutdown alone.
  Result<void> forgotten;
  if (mode == L"release") {
    // The value is put back before the entry is forgotten. In the other order a kill between the
    // two steps would leave the victim lowered with nothing journaled to restore it.
    SetPriorityClass(victim.get(), NORMAL_PRIORITY_CLASS);
    forgotten = forget_priority_class_recovery(client, identity_of(victim.get())->creation_time,
                                               victim_pid);
  }
  auto shut = (*guard)->shutdown();
  ExitProcess(forgotten && shut ? 0 : 6);
}

// The running instance with this id, as a feature would name it.
Result<ProcessTarget> target_of(ControlContext& context, std::uint32_t pid) {
  // Query rights are enough here, because the handle is used only to read the times and the image
  // path.
  auto handle =
      context.processes.open_process(pid, platform::process_access::kQueryLimitedInformation);
  if (!handle) return fail("OpenProcess");
  auto times = context.processes.times(**handle);
  auto image = context.processes.image_path(**handle);
  if (!times || !image) return fail("The target's identity could not be read.");
  const std::string path = image->text;
  // When the path has no backslash, find_last_of returns npos and npos + 1 wraps to 0, so the
  // whole text becomes the name.
  std::string name = path.substr(path.find_last_of('\\') + 1);
  // Only ASCII letters are folded, and only in the name: "C:\Tools\PING.EXE" gives the name
  // "ping.exe" while the path keeps its case.
  for (char& c : name)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return ProcessTarget{name, path, times->creation, pid};
}

// Claims below normal priority for the process and its threads through the control layer.
Result<void> claim_below_normal(ControlContext& context, std::uint32_t pid) {
  // The target is resolved once and used for both claims, so the process claim and the thread
  // claim name the same running instance by id and creation time.
  auto found = target_of(context, pid);
  if (!found) return Err<Failure>{found.error()};
  const ProcessTarget target = *found;

  // This state and the thread state below are locals and are gone when the function returns, yet
  // the test expects the lowered priorities to hold afterwards. Destroying them must therefore not
  // undo the claims.
  PriorityEfficiencyState priority;
  auto claimed = submit_automatic_priority_claim(
      context, priority,
      {target, PriorityClassIndex::BelowNormal, BoundMode::Exact, ControlOwner::ProcessPriority},
      true);
  if (!claimed) return fail("Process Priority claim: " + claimed.error().text());
  platform::windows::WindowsThreadControl threads;
  ThreadControlContext thread_context{context, threads};
  ThreadPriorityState thread_state;
  ThreadSnapshotCache cache;
  // This is the second of two separate claims. If it fails, the process claim made above stays in
  // place and the caller ends the program with code 4, leaving that claim to the watchdog.
  auto lowered = apply_thread_priority(
      thread_context, thread_state, cache,
      {target, ApplyBound::Exact, ThreadPriorityLevel::Lowest, ControlOwner::ThreadPriority}, true);
  if (!lowered) return fail("Thread priority: " + lowered.error().text());
  return {};
}

// "<log folder>|<target pid>": starts its watchdog, claims the target through the control layer,
// reports "ready" on standard output and waits to be killed with the claims held.
[[noreturn]] void run_claim_child(const std::wstring& role) {
  // Only one bar is expected here: "C:\logs|1234" splits at 7 into the folder and the id 1234.
  const std::size_t bar = role.find(L'|');
  const std::wstring folder = role.substr(0, bar);
  const auto pid = static_cast<std::uint32_t>(std::stoul(role.substr(bar + 1)));
  platform::StandardStreams streams = platform::windows::standard_streams();
  SetEnvironmentVariableW(kWatchdogMode, folder.c_str());
  // The claim switch is removed before the watchdog is started, for the watchdog inherits this
  // environment.
  SetEnvironmentVariableW(kClaimMode, nullptr);
  platform::windows::WindowsChildProcesses children;
  RecoveryClient& client = recovery_client();
  auto guard = start_recovery_watchdog(client, children, own_executable());

  platform::windows::WindowsProcesses real;
  // The control layer looks at processes through this decorator, so the target has to be trusted
  // before the context is used for a claim. The decorator refers to real, which must outlive it.
  testing::TrustingProcesses trusting(real);
  trusting.trust(pid);
  platform::windows::WindowsProcessControl control;
  platform::windows::WindowsPathResolver paths;
  ControlContext context{trusting, control, paths, client, GetCurrentProcessId()};
  // A watchdog that did not start turns into the failure reported on standard output, and no claim
  // is attempted without one.
  Result<void> claimed =
      guard ? claim_below_normal(context, pid) : Result<void>(Err<Failure>{guard.error()});
  (void)streams.output.write_all(claimed ? "ready\n" : "failed: " + failure_text(claimed) + "\n");
  if (!claimed) ExitProcess(4);
  // The claims are held by doing nothing. Code 5 is reached only if the kill does not arrive
  // within a minute.
  Sleep(60000);
  ExitProcess(5);
}

// Answers each line with the next "|"-separated item of the script: "silent" never answers,
// "exit" ends the process before answering, anything else is written back with a line feed.
[[noreturn]] void run_scripted_child(const std::wstring& script) {
  platform::StandardStreams streams = platform::windows::standard_streams();
  LineReader lines(streams.input);
  // This is the position of the next unread item. It moves on by one item for each line received,
  // whatever that line says.
  std::size_t at = 0;
  while (true) {
    auto line = lines.read_line();
    // A read failure and the end of input both mean the other side is gone, which is a normal end
    // for this role.
    if (!line || !line->has_value()) ExitProcess(0);
    // For "ok|error: no|ok|OK" the first round finds the bar at 2, takes "ok" and moves to 3. The
    // second finds the bar at 12, takes "error: no" and moves to 13.
    const std::size_t end = script.find(L'|', at);
    const std::string item = to_utf8(script.substr(at, end == std::wstring::npos ? end : end - at));
    // After the last item the position is the script's length. The next search then finds nothing,
    // substr at the length yields an empty text, and further lines are answered with an empty
    // line.
    at = end == std::wstring::npos ? script.size() : end + 1;
    // This never returns, so the process has to be terminated from outside.
    if (item == "silent") Sleep(INFINITE);
    if (item == "exit") ExitProcess(0);
    (void)streams.output.write_all(item + "\n");
  }
}

// Runs before main: the child roles never reach the test runner, whose own output would corrupt
// the line protocol.
const bool kChildRole = [] {
  // The watchdog switch is tested first, so a process that inherits several switches becomes the
  // watchdog. Each of these functions is declared not to return, so no role falls through to the
  // next test.
  if (const std::wstring folder = environment(kWatchdogMode); !folder.empty())
    run_watchdog_child(folder);
  if (const std::wstring role = environment(kProgramMode); !role.empty()) run_program_child(role);
  if (const std::wstring role = environment(kClaimMode); !role.empty()) run_claim_child(role);
  if (const std::wstring script = environment(kScriptedMode); !script.empty())
    run_scripted_child(script);
  // Here the value's content does not matter, only that there is one. The sleep bounds the life of
  // a victim that nobody terminates.
  if (!environment(kVictimMode).empty()) {
    Sleep(60000);
    ExitProcess(0);
  }
  // This is reached only by the test runner itself.
  return false;
}();

// Zero stands for a process that cannot be opened or queried. It is not a priority class, so
// comparing the result with any real class fails instead of passing by accident.
DWORD priority_of(DWORD pid) {
  UniqueHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
  return process ? GetPriorityClass(process.get()) : 0;
}

// It starts an idle child on construction and terminates it on destruction. The pointer can be
// empty when the start failed, so a test asserts it before asking for the id.
struct Victim {
  std::unique_ptr<platform::ChildProcess> process = start_role(kVictimMode, L"1");
  ~Victim() {
    if (!process) return;
    // A separate handle is opened just for the termination. If the victim has already ended and
    // cannot be opened, there is nothing left to do.
    UniqueHandle handle(OpenProcess(PROCESS_TERMINATE, FALSE, process->process_id()));
    if (handle) TerminateProcess(handle.get(), 0);
  }
};

std::wstring wide_folder(const testing::TempDir& dir) { return dir.path().wstring(); }

// The program writes "ready" only after the commit, so reading that line first guarantees that the
// lowered priority seen next is already journaled. The kill then gives the program no chance to
// undo it.
TEST(RecoveryWatchdogProcess, KilledProgramsJournaledChangeIsRestored) {
  ASSERT_FALSE(kChildRole);
  testing::TempDir dir;
  Victim victim;
  ASSERT_TRUE(victim.process);
  const DWORD pid = victim.process->process_id();
  ASSERT_EQ(priority_of(pid), static_cast<DWORD>(NORMAL_PRIORITY_CLASS));

  auto program =
      start_role(kProgramMode, wide_folder(dir) + L"|" + std::to_wstring(pid) + L"|kill");
  ASSERT_TRUE(program);
  auto output = program->take_output();
  ASSERT_EQ(read_line(*output), "ready\n");
  EXPECT_EQ(priority_of(pid), static_cast<DWORD>(BELOW_NORMAL_PRIORITY_CLASS));

  UniqueHandle handle(OpenProcess(PROCESS_TERMINATE, FALSE, program->process_id()));
  ASSERT_TRUE(handle);
  ASSERT_TRUE(TerminateProcess(handle.get(), 9));
  // The clock starts after the kill was accepted, so the time measured is the watchdog's reaction
  // and not the start of the processes.
  const auto killed = std::chrono::steady_clock::now();
  // Polling goes on for 5 s although less than 1 s is demanded below. A restoration after 2 s thus
  // passes the value check and fails only the time check, which tells a slow watchdog from one
  // that did nothing.
  while (priority_of(pid) != NORMAL_PRIORITY_CLASS &&
         std::chrono::steady_clock::now() - killed < 5s)
    std::this_thread::sleep_for(10ms);
  const auto restored_after = std::chrono::steady_clock::now() - killed;
  EXPECT_EQ(priority_of(pid), static_cast<DWORD>(NORMAL_PRIORITY_CLASS));
  EXPECT_LT(restored_after, 1s);

  const fs::path log = dir.path() / "quellmark-recovery.log";
  std::string text;
  // The priority can be back before the last log line is written, so the log is read again up to
  // 200 times with 10 ms between reads, about 2 s in all.
  for (int i = 0; i < 200 && text.find("finished restoration") == std::string::npos; ++i) {
    std::this_thread::sleep_for(10ms);
    text = testing::read_file(log);
  }
  EXPECT_NE(text.find("[INFO] pid="), std::string::npos) << text;
  EXPECT_NE(text.find("Restored process:" + std::to_string(pid) + ":"), std::string::npos) << text;
  // 32 is NORMAL_PRIORITY_CLASS (0x20), the original value that the program journaled.
  EXPECT_NE(text.find(":priority_class to {\"property\":\"priority_class\",\"value\":32}."),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("Recovery helper finished restoration.\n"), std::string::npos) << text;
}

// Unlike the test above, the change goes through the control layer, and the threads are lowered
// besides the process. Both have to come back after the kill.
TEST(RecoveryWatchdogProcess, KilledProgramsControlClaimsAreRestored) {
  testing::TempDir dir;
  // Sending 60 echo requests at about one a second keeps the target running for roughly a minute,
  // longer than the waits in this test.
  testing::ChildProcess ping(L"C:\\windows\\system32\\ping.exe -n 60 127.0.0.1");
  ASSERT_TRUE(ping.started());
  const DWORD pid = ping.pid();
  ASSERT_EQ(priority_of(pid), static_cast<DWORD>(NORMAL_PRIORITY_CLASS));
  // The list is recorded before any claim and serves as the expected state at the end. It must not
  // be empty, or the comparison would prove nothing.
  const std::vector<int> threads_before = testing::observed_thread_priorities(pid);
  ASSERT_FALSE(threads_before.empty());

  auto program = start_role(kClaimMode, wide_folder(dir) + L"|" + std::to_wstring(pid));
  ASSERT_TRUE(program);
  auto output = program->take_output();
  ASSERT_EQ(read_line(*output), "ready\n");
  EXPECT_EQ(priority_of(pid), static_cast<DWORD>(BELOW_NORMAL_PRIORITY_CLASS));
  for (int priority : testing::observed_thread_priorities(pid))
    EXPECT_EQ(priority, THREAD_PRIORITY_LOWEST);

  UniqueHandle handle(OpenProcess(PROCESS_TERMINATE, FALSE, program->process_id()));
  ASSERT_TRUE(handle);
  ASSERT_TRUE(TerminateProcess(handle.get(), 9));
  const auto killed = std::chrono::steady_clock::now();
  // The process class and the thread priorities are restored as separate entries, so one can be
  // back before the other. The wait ends when both are, or after 5 s.
  while ((priority_of(pid) != NORMAL_PRIORITY_CLASS ||
          testing::observed_thread_priorities(pid) != threads_before) &&
         std::chrono::steady_clock::now() - killed < 5s)
    std::this_thread::sleep_for(10ms);
  EXPECT_EQ(priority_of(pid), static_cast<DWORD>(NORMAL_PRIORITY_CLASS));
  // The whole lists are compared, so the number and order of the priorities have to match as well
  // as their values.
  EXPECT_EQ(testing::observed_thread_priorities(pid), threads_before);

  const fs::path log = dir.path() / "quellmark-recovery.log";
  std::string text;
  for (int i = 0; i < 200 && text.find("finished restoration") == std::string::npos; ++i) {
    std::this_thread::sleep_for(10ms);
    text = testing::read_file(log);
  }
  EXPECT_NE(text.find(":priority_class to {\"property\":\"priority_class\",\"value\":32}."),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("Restored thread:" + std::to_string(pid) + ":"), std::string::npos) << text;
  EXPECT_NE(text.find("Recovery helper finished restoration.\n"), std::string::npos) << text;
}

// In "release" mode the program has undone and forgotten its change, so the watchdog must end with
// nothing to restore.
TEST(RecoveryWatchdogProcess, OrderlyShutdownRestoresNothingTwice) {
  testing::TempDir dir;
  Victim victim;
  ASSERT_TRUE(victim.process);
  const DWORD pid = victim.process->process_id();
  auto program =
      start_role(kProgramMode, wide_folder(dir) + L"|" + std::to_wstring(pid) + L"|release");
  ASSERT_TRUE(program);
  auto output = program->take_output();
  ASSERT_EQ(read_line(*output), "ready\n");

  // Polling has two levels: a failed poll fails the test, while a successful one without a value
  // means the program is still running. 1000 rounds of 10 ms allow about 10 s.
  std::optional<std::uint32_t> exit;
  for (int i = 0; i < 1000 && !exit; ++i) {
    auto polled = program->poll_exit();
    ASSERT_TRUE(polled);
    exit = *polled;
    if (!exit) std::this_thread::sleep_for(10ms);
  }
  ASSERT_TRUE(exit);
  EXPECT_EQ(*exit, 0u);  // forget acknowledged and the watchdog ended with code 0
  EXPECT_EQ(priority_of(pid), static_cast<DWORD>(NORMAL_PRIORITY_CLASS));
  const std::string text = testing::read_file(dir.path() / "quellmark-recovery.log");
  // The capital letter and the trailing space keep this search from matching the closing line,
  // which speaks of "finished restoration".
  EXPECT_EQ(text.find("Restored "), std::string::npos) << text;
  EXPECT_NE(text.find("Recovery helper finished restoration.\n"), std::string::npos) << text;
}

// Here the change is left in the journal at shutdown, so the normal priority seen at the end can
// only come from the watchdog.
TEST(RecoveryWatchdogProcess, OrderlyShutdownRestoresWhatIsStillJournaledOnce) {
  testing::TempDir dir;
  Victim victim;
  ASSERT_TRUE(victim.process);
  const DWORD pid = victim.process->process_id();
  auto program =
      start_role(kProgramMode, wide_folder(dir) + L"|" + std::to_wstring(pid) + L"|shutdown");
  ASSERT_TRUE(program);
  auto output = program->take_output();
  ASSERT_EQ(read_line(*output), "ready\n");
  std::optional<std::uint32_t> exit;
  for (int i = 0; i < 1000 && !exit; ++i) {
    auto polled = program->poll_exit();
    ASSERT_TRUE(polled);
    exit = *polled;
    if (!exit) std::this_thread::sleep_for(10ms);
  }
  ASSERT_TRUE(exit);
  EXPECT_EQ(*exit, 0u);
  EXPECT_EQ(priority_of(pid), static_cast<DWORD>(NORMAL_PRIORITY_CLASS));
  const std::string text = testing::read_file(dir.path() / "quellmark-recovery.log");
  const std::size_t first = text.find("Restored ");
  ASSERT_NE(first, std::string::npos) << text;
  // The second search starts one character past the first hit, so any further restoration line is
  // found and fails the test.
  EXPECT_EQ(text.find("Restored ", first + 1), std::string::npos) << text;
  EXPECT_NE(text.find("Recovery helper finished restoration.\n"), std::string::npos) << text;
}

// The transport against a scripted watchdog over real pipes.
struct ScriptedTransport {
  // A child that answers gets a generous limit: starting a process under a busy Wine can take
  // longer than the limit that the silent child is tested against.
  explicit ScriptedTransport(const std::wstring& script,
                             std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    child = start_role(kScriptedMode, script);
    RecoveryRequestQueue queue = make_recovery_request_queue();
    // The sender lives in the transport object and the receiver goes to the thread below.
    // Resetting the transport is what later closes the queue.
    transport.transport.emplace(std::move(queue.sender));
    transport.acknowledgement_timeout = timeout;
    // The receiver and both pipe ends are moved into the thread, which then owns them. The lambda
    // is mutable because it moves them on from its captures.
    thread = std::thread([receiver = std::move(queue.receiver), in = child->take_input(),
                          out = child->take_output()]() mutable {
      run_recovery_transport(std::move(receiver), std::move(in), std::move(out));
    });
  }
  // The order matters. Dropping the sender ends the supply of requests, ending the child breaks a
  // read that is still waiting for its reply, and only then can the join return. Joining first
  // could block forever on a silent child.
  ~ScriptedTransport() {
    transport.transport.reset();
    UniqueHandle handle(OpenProcess(PROCESS_TERMINATE, FALSE, child->process_id()));
    if (handle) TerminateProcess(handle.get(), 0);  // a silent child would wait forever
    thread.join();
  }
  std::unique_ptr<platform::ChildProcess> child;
  RecoveryTransport transport;
  std::thread thread;
};

TEST(RecoveryTransportPipes, RepliesOverRealPipes) {
  const std::string suffix(kOutcomeUnknownSuffix);
  // One command serves for every send, because the scripted child ignores what a line contains.
  const RecoveryCommand commit{RecoveryCommand::Commit{1}};
  {
    // The four items show a success, a refusal whose text after "error:" keeps its leading space,
    // another success, and a reply that is invalid because the match is case-sensitive. A refusal
    // leaves the transport usable.
    ScriptedTransport t(L"ok|error: no|ok|OK");
    EXPECT_TRUE(send_recovery_command(t.transport, commit));
    EXPECT_EQ(failure_text(send_recovery_command(t.transport, commit)), " no");
    EXPECT_TRUE(send_recovery_command(t.transport, commit));
    EXPECT_EQ(failure_text(send_recovery_command(t.transport, commit)),
              "Invalid recovery watchdog response: OK" + suffix);
    // The failure is remembered. The script is used up, so a fifth exchange would bring an empty
    // reply and a different text, but the message still names "OK".
    EXPECT_EQ(failure_text(send_recovery_command(t.transport, commit)),
              "Invalid recovery watchdog response: OK" + suffix);
  }
  {
    // The child ends without answering, and the closed pipe is reported as an empty response.
    ScriptedTransport t(L"exit");
    EXPECT_EQ(failure_text(send_recovery_command(t.transport, commit)),
              "Invalid recovery watchdog response: " + suffix);
  }
  {
    // The first send has to wait out the full limit. The second fails in under 100 ms, which shows
    // that a timed-out transport gives up at once and does not wait for another 500 ms.
    ScriptedTransport t(L"silent", 500ms);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(
        failure_text(send_recovery_command(t.transport, commit)),
        "Recovery watchdog acknowledgement unavailable: timed out waiting on channel" + suffix);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 500ms);
    const auto again = std::chrono::steady_clock::now();
    EXPECT_FALSE(send_recovery_command(t.transport, commit));
    EXPECT_LT(std::chrono::steady_clock::now() - again, 100ms);
  }
}

// The program's own start of its watchdog, this executable in the watchdog role logging into
// `dir`.
Result<std::shared_ptr<WatchdogShutdownGuard>> start_watchdog_role(RecoveryClient& client,
                                                                   const testing::TempDir& dir) {
  // The switch is set in the test process only for the moment of the start. Left in place it would
  // be inherited by later children, and since it is tested first, a victim would turn into another
  // watchdog.
  SetEnvironmentVariableW(kWatchdogMode, wide_folder(dir).c_str());
  platform::windows::WindowsChildProcesses children;
  auto guard = start_recovery_watchdog(client, children, own_executable());
  SetEnvironmentVariableW(kWatchdogMode, nullptr);
  return guard;
}

TEST(RecoveryWatchdogProcess, JournalRoundTripCost) {
  testing::TempDir dir;
  // The client is local to the test, so ending its watchdog leaves the shared recovery_client()
  // alone.
  RecoveryClient client;
  auto guard = start_watchdog_role(client, dir);
  ASSERT_TRUE(guard) << failure_text(guard);

  // A process id that no process has: nothing to restore if the forget never came.
  const ProcessIdentity nobody{0xFFFFFFF0u, 1, "C:\\nobody.exe"};
  constexpr int kRounds = 200;
  const auto start = std::chrono::steady_clock::now();
  // The applied affinity runs from 2 to 201, so it differs in every round and never equals the
  // original value 1.
  for (int i = 0; i < kRounds; ++i) {
    auto intent = begin_recovery_intent(
        client,
        {RecoveryEntry::Process{nobody,
                                {ProcessValue::Affinity{1}},
                                {ProcessValue::Affinity{static_cast<std::uint64_t>(i + 2)}}}});
    ASSERT_TRUE(intent) << failure_text(intent);
    ASSERT_TRUE(commit_recovery_intent(std::move(*intent)));
  }
  const auto elapsed = std::chrono::steady_clock::now() - start;
  // The cost is printed and not checked against a limit. A total of 30000 us over 200 rounds would
  // show as 150 us, with any fraction cut off.
  std::printf(
      "journal round trip (begin and commit) over the pipe: %lld us\n",
      static_cast<long long>(
          std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count() / kRounds));
  // All rounds concern the same process and property, so a single forget follows them. It has to
  // come before the shutdown, while the watchdog can still acknowledge it.
  ASSERT_TRUE(forget_affinity_recovery(client, nobody.creation_time, nobody.id));
  auto shut = (*guard)->shutdown();
  EXPECT_TRUE(shut) << failure_text(shut);
  // After the shutdown the client answers as one that was never started, so a late change is
  // refused and not begun without a watchdog.
  EXPECT_EQ(failure_text(begin_recovery_intent(client, {RecoveryEntry::PowerPlan{"a", "b"}})),
            kRecoveryNotInitializedText);
}

// The real watchdog child runs the program's own executable: the decorator that admits the
// test's children admits it too, and the open check must still refuse it.
TEST(RecoveryWatchdogProcess, TheWatchdogChildIsRefusedByTheOpenCheck) {
  testing::TempDir dir;
  RecoveryClient client;
  auto guard = start_watchdog_role(client, dir);
  ASSERT_TRUE(guard) << failure_text(guard);
  // The id is published by the start of the watchdog and must be nonzero before it can be compared
  // with a target.
  const std::uint32_t watchdog = watchdog_process_id().load();
  ASSERT_NE(watchdog, 0u);
  Victim victim;  // the same executable, another process
  ASSERT_TRUE(victim.process);
  const std::uint32_t other = victim.process->process_id();

  platform::windows::WindowsProcesses real;
  testing::TrustingProcesses trusting(real);
  // Both children are trusted alike, so the decorator cannot be the reason for the refusal. The
  // victim is the control case: same executable, same claim, but accepted.
  trusting.trust(watchdog);
  trusting.trust(other);
  platform::windows::WindowsProcessControl control;
  platform::windows::WindowsPathResolver paths;
  ControlContext context{trusting, control, paths, client, GetCurrentProcessId()};
  PriorityEfficiencyState priority;
  for (const std::uint32_t pid : {watchdog, other}) {
    auto target = target_of(context, pid);
    ASSERT_TRUE(target) << failure_text(target);
    auto claimed = submit_automatic_priority_claim(
        context, priority,
        {*target, PriorityClassIndex::Idle, BoundMode::Exact, ControlOwner::ProcessPriority}, true);
    if (pid == watchdog) {
      ASSERT_FALSE(claimed);
      EXPECT_EQ(claimed.error(),
                ControlError::access_denied("Quellmark cannot modify this process."));
    } else {
      ASSERT_TRUE(claimed) << claimed.error().text();
    }
  }
  // The refusal has to come before any change, so the watchdog keeps its normal class while the
  // victim is lowered.
  EXPECT_EQ(priority_of(watchdog), static_cast<DWORD>(NORMAL_PRIORITY_CLASS));
  EXPECT_EQ(priority_of(other), static_cast<DWORD>(IDLE_PRIORITY_CLASS));

  // The claim is released while the watchdog still runs, and the victim must be back at normal as
  // a result of the release, not of a restoration.
  ClaimReleaseReport released = release_priority_claims_of_owner(
      context, priority, ControlOwner::ProcessPriority, {}, ControlClock::now());
  EXPECT_TRUE(released.failures.empty());
  EXPECT_EQ(priority_of(other), static_cast<DWORD>(NORMAL_PRIORITY_CLASS));
  auto shut = (*guard)->shutdown();
  EXPECT_TRUE(shut) << failure_text(shut);
  // The id is cleared with the watchdog's end, because Windows may give the same id to an
  // unrelated process later.
  EXPECT_EQ(watchdog_process_id().load(), 0u);
}

TEST(RecoveryRestoreWin32, ReadsAndWritesARealProcessAndPassesOverAGoneOne) {
  Victim victim;
  ASSERT_TRUE(victim.process);
  platform::windows::WindowsRecoveryRestore restore;
  platform::windows::WindowsPathResolver paths;
  // The result has two levels: a failure means the open went wrong, while a success with an empty
  // pointer means there is no such process. Both levels are checked before use.
  auto opened = restore.open_process(victim.process->process_id(),
                                     platform::restore_access::kSetAndQueryLimited);
  ASSERT_TRUE(opened) << failure_text(opened);
  ASSERT_TRUE(*opened);
  EXPECT_EQ(*(*opened)->still_active(), true);
  auto path = (*opened)->image_path();
  ASSERT_TRUE(path);
  EXPECT_TRUE(path->ends_with("quellmark_tests.exe")) << *path;
  ASSERT_TRUE((*opened)->set_priority_class(BELOW_NORMAL_PRIORITY_CLASS));
  // The class is read back through the same object, so the write is checked against the system and
  // not merely by its return value.
  EXPECT_EQ(*(*opened)->priority_class(), static_cast<std::uint32_t>(BELOW_NORMAL_PRIORITY_CLASS));

  const ProcessIdentity identity{victim.process->process_id(), *(*opened)->creation_time(), *path};
  auto same = open_identified_process(restore, paths, identity,
                                      platform::restore_access::kSetAndQueryLimited);
  ASSERT_TRUE(same);
  EXPECT_TRUE(*same);
  ProcessIdentity later = identity;
  // A creation time one tick later imitates a reused id. The open then succeeds with an empty
  // pointer, so restoration passes over the process and does not touch its new holder.
  later.creation_time += 1;
  auto reused =
      open_identified_process(restore, paths, later, platform::restore_access::kSetAndQueryLimited);
  ASSERT_TRUE(reused);
  EXPECT_FALSE(*reused);
  auto gone = restore.open_process(0xFFFFFFF0u, platform::restore_access::kSetAndQueryLimited);
  ASSERT_TRUE(gone) << failure_text(gone);
  EXPECT_FALSE(*gone);
}

// Wine has neither hint: the restore's reads and writes report the native call's failure, and a
// journaled change of either makes the watchdog's attempts fail with those texts.
TEST(RecoveryRestoreWin32, PriorityHintsFailWithTheirTextsWhereWindowsLacksThem) {
  Victim victim;
  ASSERT_TRUE(victim.process);
  const DWORD pid = victim.process->process_id();
  platform::windows::WindowsRecoveryRestore restore;
  auto opened = restore.open_process(pid, platform::restore_access::kSetAndQueryLimited);
  ASSERT_TRUE(opened && *opened);
  // The reference points into opened, which must stay in scope for as long as it is used.
  platform::RestoreProcess& process = **opened;
  // All four calls are made and printed before the first check, so the output shows each answer
  // even when an expectation fails.
  const auto io = process.io_priority();
  const auto set_io = process.set_io_priority(2);
  const auto gpu = process.gpu_priority();
  const auto set_gpu = process.set_gpu_priority(2);
  const auto text = [](const auto& result) {
    return result ? std::string("succeeded") : result.error().message;
  };
  std::printf("I/O priority restore under this system: read %s; write %s\n", text(io).c_str(),
              text(set_io).c_str());
  std::printf("GPU priority restore under this system: read %s; write %s\n", text(gpu).c_str(),
              text(set_gpu).c_str());
  // Wine answers the class as invalid for reads and not implemented for writes.
  EXPECT_EQ(text(io), "NtQueryInformationProcess failed with NTSTATUS 0xC0000003.");
  EXPECT_EQ(text(set_io), "NTSTATUS 0xC0000002.");
  EXPECT_EQ(text(gpu), "D3DKMTGetProcessSchedulingPriorityClass failed with NTSTATUS 0xC000007A.");
  EXPECT_EQ(text(set_gpu),
            "D3DKMTSetProcessSchedulingPriorityClass failed with NTSTATUS 0xC000007A.");
  // A negative class never reaches Windows.
  EXPECT_EQ(text(process.set_gpu_priority(0xFFFFFFFFu)), "Invalid GPU priority -1.");

  platform::windows::WindowsPathResolver paths;
  testing::FakePowerApi power;
  power.schemes.push_back(
      {*parse_power_plan_guid("381b4222-f694-41f0-9685-ff5bb260df2e"), "Balanced", "", {}});
  power.active = power.schemes[0].guid;
  // The input is empty because the test hands lines straight to handle_line and never runs a read
  // loop.
  testing::StringReader input("");
  testing::StringWriter output, error;
  int pauses = 0;
  // The pause is injected, so the waits between attempts are counted without spending any time.
  WatchdogServices services{
      {input, output, error}, restore, paths, power, [&pauses](std::chrono::milliseconds) {
        ++pauses;
      }};
  RecoveryWatchdog watchdog(services);
  // The entries need the victim's true identity. With a wrong one the process would be passed over
  // as gone, and the failures expected below would not appear.
  UniqueHandle queried(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
  auto identity = identity_of(queried.get());
  ASSERT_TRUE(identity) << failure_text(identity);
  // It builds a line as the client would send it, with the command serialised and ended by a line
  // feed, so the parsing is exercised too.
  const auto begin = [](std::uint64_t id, RecoveryEntry::Process entry) {
    RecoveryCommand::Begin command;
    command.id = id;
    command.entry.value = std::move(entry);
    return *write_recovery_command(RecoveryCommand{command}) + "\n";
  };
  using V = ProcessValue;
  EXPECT_EQ(watchdog.handle_line(begin(1, {*identity, {V::IoPriority{2}}, {V::IoPriority{0}}})),
            "ok");
  EXPECT_EQ(watchdog.handle_line(begin(2, {*identity, {V::GpuPriority{2}}, {V::GpuPriority{1}}})),
            "ok");
  // Newest first, the same in each of the three attempts.
  EXPECT_EQ(failure_text(watchdog.restore()), text(gpu) + " " + text(io));
  // Pauses fall only between attempts, so three attempts make two.
  EXPECT_EQ(pauses, kWatchdogRestoreAttempts - 1);
}

TEST(PowerPlanWin32, RealModuleAnswersWithValuesOrTheOperationsTexts) {
  platform::windows::WindowsPowerApi api;
  // Success is accepted with whatever value the system gives. A failure passes only when its text
  // starts with one of the listed prefixes, so the test holds both where the power functions work
  // and where they do not.
  const auto check = [](const auto& result, std::initializer_list<std::string_view> prefixes) {
    if (result) return;
    const std::string text = result.error().message;
    std::printf("power plan operation under this system: %s\n", text.c_str());
    bool known = false;
    for (auto p : prefixes)
      known = known || text.starts_with(p);
    EXPECT_TRUE(known) << text;
  };
  const std::string plan = "381b4222-f694-41f0-9685-ff5bb260df2e";
  check(active_power_plan_guid(api), {"PowerGetActiveScheme failed with error code ",
                                      "PowerGetActiveScheme returned no active plan."});
  check(enumerate_power_plans(api), {"PowerEnumerate failed at index 0 with error code "});
  check(list_power_plans(api), {"PowerEnumerate failed at index ", "No Windows power plans"});
  check(read_ac_power_value(api, plan, ProcessorPowerSetting::ProcessorMinimumState),
        {"PowerReadACValueIndex(893dee8e-2bef-41e0-89c6-b55d0929964c) failed with error code "});
  check(read_dc_power_value(api, plan, ProcessorPowerSetting::ProcessorMaximumState),
        {"PowerReadDCValueIndex(bc5038f7-23e0-4960-96da-33abaf5935ec) failed with error code "});
  check(recover_managed_adaptive_plans(api),
        {"PowerEnumerate failed at index ", "No Windows power plans", "PowerGetActiveScheme",
         "PowerReadDescription"});
  // A malformed GUID is refused with the same text on every system, so these two results are
  // compared exactly and not through check.
  EXPECT_EQ(failure_text(set_active_power_plan(api, "not a plan")), "Invalid power plan GUID.");
  EXPECT_EQ(failure_text(delete_power_plan(api, "{nope}")), "Invalid power plan GUID.");
  const auto personality = read_plan_personality(api, plan);
  if (!personality) {
    EXPECT_TRUE(
        personality.error().display().starts_with("Failed to read power plan personality: "));
  }
}

TEST(SelfPowerWin32, OwnProcessReadsAndAppliesOrReportsTheCall) {
  platform::windows::WindowsOwnProcessPower power;
  // Where the state cannot be read, only the failure's text is checked and the test ends, since
  // there would be nothing to compare the later state with.
  auto read = read_self_power_state(power);
  if (!read) {
    EXPECT_TRUE(failure_text(read).starts_with(
        "GetProcessInformation ProcessPowerThrottling failed with error "))
        << failure_text(read);
    return;
  }
  const std::uint32_t before = read->priority_class;
  // One state object goes through both calls, so that the second can put back what the first
  // changed.
  SelfPowerState state;
  state.requested_hidden = true;
  auto hidden = apply_self_power(power, state, false, std::chrono::steady_clock::now());
  state.requested_hidden = false;
  auto shown = apply_self_power(power, state, true, std::chrono::steady_clock::now());
  // A failure to enter the hidden state is only printed. What must hold either way is that the
  // return succeeds and the priority class is the one read at the start, for this is the test
  // process itself and later tests run in it.
  if (!hidden)
    std::printf("own background power under this system: %s\n", failure_text(hidden).c_str());
  EXPECT_EQ(GetPriorityClass(GetCurrentProcess()), before);
  EXPECT_TRUE(shown) << (shown ? std::string() : failure_text(shown));
}

}  // namespace
}  // namespace quellmark
