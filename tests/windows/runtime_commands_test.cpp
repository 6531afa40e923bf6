// The automation runtime's process actions, App Suspension and the CPU Limiter pass against real
// processes under Wine, through the runtime handle: a priority change and then a stop of a
// child, the job freeze Wine refuses (once tried, then refused at once, nothing journaled), and a
// busy child held to its Allowed CPU Time on the per-thread fallback and then released.

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "control/suspension.h"
#include "observation/process_snapshot.h"
#include "platform/windows/audio_sessions.h"
#include "platform/windows/connection_tables.h"
#include "platform/windows/duty_cycle_timer.h"
#include "platform/windows/handle.h"
#include "platform/windows/path_resolver.h"
#include "platform/windows/power_source.h"
#include "platform/windows/process_control.h"
#include "platform/windows/process_termination.h"
#include "platform/windows/processes.h"
#include "platform/windows/suspension_control.h"
#include "platform/windows/thread_control.h"
#include "platform/windows/wide.h"
#include "platform/windows/window_queries.h"
#include "recovery/loopback_watchdog.h"
#include "runtime/automation_runtime.h"
#include "runtime/command_executor.h"
#include "support/fake_own_process_power.h"
#include "windows/support/child_process.h"
#include "windows/support/child_target.h"
#include "windows/support/suspend_counts.h"
#include "windows/support/test_roles.h"
#include "windows/support/trusting_processes.h"

namespace quellmark {
namespace {

namespace win = platform::windows;
using namespace std::chrono_literals;

// The busy victim's role is served by the suspension tests of this executable.
constexpr const wchar_t* kBusyVictim = L"QUELLMARK_TEST_BUSY_VICTIM";
// Sixty echo requests, about one a second, keep this child alive for roughly a minute while using
// almost no processor time.
constexpr const wchar_t* kPing = L"C:\\windows\\system32\\ping.exe -n 60 127.0.0.1";

// Asks Windows directly instead of the runtime, so the result is independent of what the runtime
// reports. A process that cannot be opened gives 0, which equals no priority class.
DWORD observed_class(std::uint32_t pid) {
  win::UniqueHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
  return GetPriorityClass(process.get());
}

// The real machine, with the gate opened for the test's own children and the suspend counts read
// for them; the foreground is whatever the test says.
struct WineRuntime {
  // Builds the shared state and the runtime but does not ask for the worker, so a test can still
  // set the foreground and open the gate for its child first.
  explicit WineRuntime(const Settings& settings) {
    providers = system_observation_providers(processes, windows);
    // The lambda reads the member at each call, so a later assignment takes effect. It holds this,
    // so the object must stay where it was built.
    providers.foreground_process_id = [this] { return foreground; };
    shared = std::make_shared<RuntimeShared>(
        RuntimeSharedStart{std::make_shared<const Settings>(settings), 1, 1},
        platform::system_wake_words(), system_clock());
    RunnerServices services{context,
                            threads,
                            power,
                            system_clock(),
                            providers,
                            default_feature_passes,
                            execute_runtime_commands,
                            {nullptr, &counting, &timers}};
    // The seams are plain pointers to members of this struct, which therefore have to outlive the
    // runtime.
    services.seams.connections = &connections;
    services.seams.audio = &audio;
    services.seams.termination = &termination;
    runtime = std::make_unique<AutomationRuntime>(shared, std::move(services), self_power,
                                                  own_power, nullptr);
  }
  // Stops the runtime while all the members it points to still exist. The tests also shut it down
  // themselves to check the result; here the result is dropped, since a destructor has nobody to
  // report it to.
  ~WineRuntime() {
    if (runtime) (void)runtime->shutdown_automation_runtime();
  }

  // Call this for a child before the runtime is asked to act on it: it opens the gate for the
  // process and starts the reading of its suspend counts.
  void open_for(std::uint32_t pid) {
    processes.trust(pid);
    counting.count_for(pid);
  }
  // Replaces the settings as a running program would. The settings, their generation and the
  // changed flag are written under one lock, so the worker cannot see one without the others.
  void publish(const Settings& settings) {
    {
      std::lock_guard lock(shared->mutex);
      shared->state.settings = std::make_shared<const Settings>(settings);
      ++shared->state.settings_generation;
      shared->state.pending.settings_changed = true;
      shared->wake_runner_locked();
    }
    // Runs after the inner block has released the mutex. The limiter test makes publish its first
    // use of the runtime, so this call also has to bring the worker up.
    runtime->ensure_automation_worker(std::make_shared<const Settings>(settings), false);
  }
  // Only the pointer is copied under the lock; the caller then reads the snapshot without it. Two
  // calls can return different snapshots, so values that belong together should come from one
  // call.
  std::shared_ptr<const RuntimeStatus> status() {
    std::lock_guard lock(shared->mutex);
    return shared->state.status;
  }
  // Copies the texts out, so that callers search and compare them without holding the lock.
  std::vector<std::string> reasons() {
    std::lock_guard lock(shared->mutex);
    std::vector<std::string> texts;
    for (const ActionLogEntry& entry : *shared->state.action_log_entries)
      texts.push_back(entry.reason);
    return texts;
  }
  // Compares the whole text, not a part of it, so a changed word in a log message makes this
  // false. The lock is taken inside reasons().
  bool logged(const std::string& reason) {
    const auto all = reasons();
    return std::find(all.begin(), all.end(), reason) != all.end();
  }
  // Turns the commands the watchdog received into words in their order of arrival, so that a test
  // can compare the whole sequence. Commands of other kinds are left out. A suspension that was
  // announced and then refused reads as begin, cancel.
  std::vector<std::string> journal_words() {
    std::vector<std::string> words;
    for (const RecoveryCommand& command : watchdog.commands()) {
      std::visit(
          [&](const auto& c) {
            using C = std::decay_t<decltype(c)>;
            if constexpr (std::is_same_v<C, RecoveryCommand::Begin>) words.push_back("begin");
            if constexpr (std::is_same_v<C, RecoveryCommand::Commit>) words.push_back("commit");
            if constexpr (std::is_same_v<C, RecoveryCommand::Cancel>) words.push_back("cancel");
          },
          command.value);
    }
    return words;
  }
  // A client without state has nothing journaled and counts as empty. The client has its own
  // mutex, separate from the one of the shared state.
  bool journal_empty() {
    std::lock_guard lock(client.mutex);
    return !client.state || client.state->journal_mirror.empty();
  }

  // The order of these members matters. They are initialised from top to bottom, and later ones
  // are built from earlier ones: the trusting wrapper from the real processes, the watchdog from
  // the client, the context from four of them.
  win::WindowsProcesses real;
  testing::TrustingProcesses processes{real};
  win::WindowsWindowQueries windows;
  win::WindowsProcessControl control;
  win::WindowsThreadControl threads;
  win::WindowsPathResolver paths;
  win::WindowsPowerSource power;
  testing::CountingSuspension counting{win::system_suspension_control()};
  win::WindowsDutyCycleTimers timers;
  win::WindowsConnectionTables connections;
  win::WindowsAudioSessions audio;
  win::WindowsProcessTermination termination;
  RecoveryClient client;
  testing::LoopbackWatchdog watchdog{client};
  ControlContext context{processes, control, paths, client, GetCurrentProcessId()};
  // Empty until a test sets it, which means that no process is reported as being in the
  // foreground.
  std::optional<std::uint32_t> foreground;
  ObservationProviders providers;
  std::shared_ptr<RuntimeShared> shared;
  testing::FakeOwnProcessPower own_power;
  SelfPowerCell self_power;
  // Declared last, so it is destroyed first, before the members it works with.
  std::unique_ptr<AutomationRuntime> runtime;
};

// Carries the creation time along with the process id: Windows reuses ids, and only the two
// together name one particular process.
ProcessActionTarget action_target(const ProcessTarget& target) {
  return ProcessActionTarget::identified({target.name, target.executable_path, std::nullopt,
                                          target.creation_time, target.process_id,
                                          ServiceAccount::None});
}

// Blocks until the worker replies. A missing queue slot or a dropped reply is recorded as a test
// failure, yet an error is still returned, so the caller can go on without touching an empty
// value.
RuntimeCommandReply answer(AutomationRuntime::QueuedReply queued) {
  EXPECT_TRUE(queued);
  if (!queued) return err(RuntimeRequestError::stopped());
  auto reply = queued->receive();
  EXPECT_TRUE(reply);
  if (!reply) return err(RuntimeRequestError::worker_exited());
  return std::move(*reply);
}

// One entry per target, where an empty entry means success. An error of the request as a whole
// becomes a single entry with its text, so a failed comparison prints the reason.
ProcessActionOutcomes outcomes(const RuntimeCommandReply& reply) {
  if (!reply) return {runtime_request_error_text(reply.error())};
  return std::get<ProcessActionOutcomes>(reply.value());
}

// Both actions go to the same child, in this order because the second one ends it.
TEST(WineRuntimeCommands, BelowNormalThenStopOnAChild) {
  testing::ChildProcess child(kPing);
  ASSERT_TRUE(child.started());
  WineRuntime machine(default_settings());
  machine.open_for(child.pid());
  auto target = testing::child_process_target(machine.real, child.pid(), "ping.exe");
  ASSERT_TRUE(target);

  EXPECT_EQ(outcomes(answer(machine.runtime->queue_process_priority_action(
                {action_target(*target)}, enum_code(PriorityClass::BelowNormal)))),
            (ProcessActionOutcomes{std::nullopt}));
  EXPECT_EQ(observed_class(child.pid()), static_cast<DWORD>(BELOW_NORMAL_PRIORITY_CLASS));

  // The stop is sent as a raw command with a hand-made reply channel: the sender travels with the
  // command and the receiver stays here.
  auto [sender, receiver] = make_one_shot<RuntimeCommandReply>();
  ASSERT_TRUE(machine.runtime->enqueue_runtime_command(RuntimeCommand::for_targets(
      RuntimeCommandKind::StopProcesses, 0, {action_target(*target)}, std::move(sender))));
  auto reply = receiver.receive();
  ASSERT_TRUE(reply && *reply);
  const StopProcessesReport& report = std::get<StopProcessesReport>(reply->value());
  EXPECT_FALSE(report.aborted_at_preflight);
  ASSERT_EQ(report.rows.size(), 1u);
  EXPECT_EQ(report.rows[0].outcome, StopOutcome::terminated());
  // Termination completes asynchronously, so the process handle is awaited before the exit code is
  // read. The open handle keeps the code readable after the process has ended.
  ASSERT_EQ(WaitForSingleObject(child.handle(), 5000), WAIT_OBJECT_0);
  DWORD code = 0;
  GetExitCodeProcess(child.handle(), &code);
  EXPECT_EQ(code, 1u);
  EXPECT_EQ(machine.runtime->shutdown_automation_runtime(), std::nullopt);
}

TEST(WineRuntimeCommands, TheJobFreezeWineRefusesIsTriedOnceAndNothingStaysJournaled) {
  testing::ChildProcess child(kPing);
  ASSERT_TRUE(child.started());
  // The rule needs the child's path before the machine exists, so the child is looked up through a
  // separate instance.
  win::WindowsProcesses processes;
  auto probe = testing::child_process_target(processes, child.pid(), "ping.exe");
  ASSERT_TRUE(probe);
  // The child is a candidate, but its background delay outlasts the test.
  Settings settings = default_settings();
  // A delay of an hour keeps the pass from suspending the child by itself, so the journal shows
  // only what the explicit requests cause.
  settings.app_suspension.enabled = true;
  settings.app_suspension.background_delay_seconds = 3600;
  AppSuspensionRule rule;
  rule.enabled = true;
  rule.executable_path = probe->executable_path;
  settings.app_suspension.suspendable_apps.push_back(rule);

  WineRuntime machine(settings);
  // With the test itself in front, the child counts as a background process. This is set before
  // the worker starts, because the provider reads the member without a lock.
  machine.foreground = GetCurrentProcessId();
  machine.open_for(child.pid());
  machine.runtime->ensure_automation_worker(machine.shared->state.settings, false);

  // The first suspend tries the freeze, which Wine refuses; the next fails at once.
  for (int attempt = 0; attempt < 2; ++attempt) {
    EXPECT_EQ(
        outcomes(answer(machine.runtime->queue_suspend_resume_action({action_target(*probe)}, 1))),
        (ProcessActionOutcomes{"Windows Job Object freeze is unsupported."}))
        << attempt;
    // The same two words are expected after both attempts. The first writes begin and cancel; the
    // second must fail before it reaches the journal, or there would be four.
    EXPECT_EQ(machine.journal_words(), (std::vector<std::string>{"begin", "cancel"})) << attempt;
  }

  // App Suspension then stays unavailable, and a freeze request says so.
  const RuntimeCommandReply request =
      answer(machine.runtime->queue_app_suspension_request(probe->executable_path, true));
  // The request is accepted into the queue and answered, but the answer is an error.
  ASSERT_FALSE(request);
  EXPECT_EQ(runtime_request_error_text(request.error()),
            "App Suspension unavailable: Windows Job Object freeze is not supported on this "
            "system.");
  // The worker publishes its status in its own time, so the test polls every 20 ms for up to 10 s.
  // A timeout shows up in the checks after the loop.
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (machine.status()->app_suspension.kind != AppSuspensionStatusKind::Unavailable &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(20ms);
  const AppSuspensionStatus status = machine.status()->app_suspension;
  std::printf("App Suspension under this system: %s\n", app_suspension_status_text(status).c_str());
  EXPECT_EQ(status.kind, AppSuspensionStatusKind::Unavailable);
  EXPECT_TRUE(status.unsupported);
  // Neither the freeze request nor the worker's passes since then may have added to the journal.
  EXPECT_EQ(machine.journal_words(), (std::vector<std::string>{"begin", "cancel"}));
  EXPECT_TRUE(machine.journal_empty());
  EXPECT_EQ(machine.runtime->shutdown_automation_runtime(), std::nullopt);
}

TEST(WineRuntimeCommands, TheCpuLimiterPassHoldsABusyChildOnTheFallbackAndReleasesIt) {
  auto victim = testing::start_role(kBusyVictim, L"1");
  ASSERT_TRUE(victim);
  const std::uint32_t pid = victim->process_id();
  // Ends the victim on every way out, including a failed ASSERT. It is declared before the machine
  // and so destroyed after it: the runtime shuts down while the victim still runs.
  struct Ender {
    std::uint32_t pid;
    ~Ender() {
      win::UniqueHandle handle(OpenProcess(PROCESS_TERMINATE, FALSE, pid));
      if (handle) TerminateProcess(handle.get(), 0);
    }
  } ender{pid};

  Settings settings = default_settings();
  WineRuntime machine(settings);
  machine.open_for(pid);
  auto target = testing::child_process_target(machine.real, pid, "");
  ASSERT_TRUE(target);
  // Windows keeps the victim out of the program's job: its job name is taken by another object.
  const std::string job = suspension_job_name(
      executable_path_hash(machine.counting.own_executable_path()), pid, target->creation_time);
  // The victim is not put into this job; only the name is taken. The name is built from the
  // executable's hash, the process id and the creation time, and must match the runtime's own. The
  // handle has to stay open, since a kernel object's name disappears with its last handle.
  win::UniqueHandle foreign(CreateJobObjectW(nullptr, win::to_wide(job).c_str()));
  ASSERT_TRUE(foreign);

  settings.cpu_limiter.enabled = true;
  CpuLimiterRule rule;
  rule.enabled = true;
  rule.executable_path = target->executable_path;
  // All three modes are on with the same 30 %, so the expected limit does not depend on whether
  // the child counts as focused, visible or in the background.
  rule.focus_mode = rule.visible_window_mode = rule.background_mode = TriState::Enabled;
  rule.focus_allowed_cpu_time_percent = 30;
  rule.visible_window_allowed_cpu_time_percent = 30;
  rule.background_allowed_cpu_time_percent = 30;
  settings.cpu_limiter.rules = {rule};

  std::this_thread::sleep_for(300ms);  // the victim is up and spinning
  // The baseline: the processor time the child uses in 2 s while no rule applies to it.
  const std::uint64_t before = testing::process_cpu_time(pid);
  std::this_thread::sleep_for(2s);
  const std::uint64_t unlimited = testing::process_cpu_time(pid) - before;

  machine.publish(settings);
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (machine.status()->cpu_limiter.limited_processes == 0 &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(20ms);
  const CpuLimiterStatus limiting = machine.status()->cpu_limiter;
  // The loop above ends on success or on timeout, and this tells the two apart. On failure the
  // limiter's own texts are printed.
  ASSERT_EQ(limiting.limited_processes, 1u)
      << limiting.status_text << " " << limiting.last_error.value_or("");
  EXPECT_TRUE(machine.logged(
      "Set the managed app group's Allowed CPU Time target to 30%. Automatic thread fallback was "
      "used because Windows kept the app in another Job Object."));
  // Measuring starts only after the limit is reported as active, so unrestrained running does not
  // enter the figure.
  const std::uint64_t start = testing::process_cpu_time(pid);
  std::this_thread::sleep_for(2s);
  const std::uint64_t limited = testing::process_cpu_time(pid) - start;

  // The limiter stays enabled and only its rule goes away, so the release has to come from the
  // missing rule and not from switching the feature off.
  Settings without = settings;
  without.cpu_limiter.rules.clear();
  machine.publish(without);
  const auto released = std::chrono::steady_clock::now() + 10s;
  while (!machine.logged("Released the CPU Limiter duty cycle.") &&
         std::chrono::steady_clock::now() < released)
    std::this_thread::sleep_for(20ms);
  EXPECT_TRUE(machine.logged("Released the CPU Limiter duty cycle."));
  // Comparing the child with its own baseline makes the result less dependent on the speed of the
  // machine: 0.6 s against 2.0 s gives 0.30. A baseline of zero gives 0, which fails the lower
  // bound instead of dividing by zero.
  const double share =
      unlimited ? static_cast<double>(limited) / static_cast<double>(unlimited) : 0;
  // The times count units of 100 ns, so 20,000,000 prints as 2.000 s.
  std::printf("busy child over 2 s: unlimited %.3f s, limited to 30%% %.3f s (%.2f)\n",
              static_cast<double>(unlimited) / 1e7, static_cast<double>(limited) / 1e7, share);
  // The bounds lie well to either side of the target of 0.30, because a duty cycle measured over 2
  // s on a shared machine varies.
  EXPECT_GT(share, 0.15);
  EXPECT_LT(share, 0.55);
  // The runtime is stopped before the threads are inspected, so no duty cycle can be in its
  // suspended phase while the counts are read.
  EXPECT_EQ(machine.runtime->shutdown_automation_runtime(), std::nullopt);
  for (const testing::ObservedThread& thread : testing::observe_threads(pid))
    EXPECT_EQ(thread.suspend_count, 0u) << "nothing stays suspended";
  EXPECT_TRUE(machine.journal_empty());
}

}  // namespace
}  // namespace quellmark
