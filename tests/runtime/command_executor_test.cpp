// The interface's process actions and App Suspension requests on the simulated machine: one
// answer per command, the texts of what is refused, manual freezes and thaws, and StopProcesses
// all or nothing.

#include "runtime/command_executor.h"

#include <gtest/gtest.h>

#include "features/pass_test_support.h"
#include "runtime/runtime_fixture.h"
#include "support/fake_duty_cycle_timer.h"
#include "support/fake_process_termination.h"
#include "support/fake_working_set_trim.h"
#include "runtime/suspension_jobs.h"
#include "support/fake_suspension.h"

namespace quellmark {
namespace {

using namespace std::chrono_literals;
using Kind = RuntimeCommandKind;
using Outcomes = ProcessActionOutcomes;

// Log lines expected further down spell 4312 out, as in "Apply 4312 game.exe", so a new number
// here has to be changed there too.
constexpr std::uint32_t kGame = 4312;
constexpr std::uint32_t kChat = 4400;
// Serves both as the image path of the fake process and as the path in rules and requests, so that
// the two match.
constexpr const char* kGamePath = "C:\\Games\\game.exe";
constexpr const char* kNotAvailable = "This priority is not available as a Process List action.";

// The enabled rule alone freezes nothing: App Suspension itself also has to be switched on in the
// settings.
AppSuspensionRule suspendable(std::string path) {
  AppSuspensionRule rule;
  rule.enabled = true;
  rule.executable_path = std::move(path);
  return rule;
}

// version, control mask, state mask
std::array<std::uint32_t, 3> throttling(const platform::PowerThrottlingValue& value) {
  // An array compares and prints as a whole. With {1, 0x5, 0x4}, execution speed (0x1) is
  // controlled and off, while ignoring the timer resolution (0x4) is controlled and on.
  return {value.version, value.control_mask, value.state_mask};
}
using Throttling = std::array<std::uint32_t, 3>;

// Executes commands directly, without a runner loop. The helpers that build a command also put its
// receiver into receivers, and run_all reads the answers back in that order. RunnerState lives on
// between runs within one test, so records made by one command are seen by the next.
class CommandExecutor : public ::testing::Test {
 protected:
  // The shell owns the only window and is in the foreground, so neither the game nor the chat is
  // the foreground process. The fakes go into services before make_runner_state is called with
  // them.
  CommandExecutor() {
    fixture.system.processes.add(kGame, "game.exe", kGamePath);
    fixture.system.processes.add(kChat, "chat.exe", "C:\\Apps\\chat.exe");
    fixture.system.processes.add(500, "shell.exe", "C:\\Apps\\shell.exe");
    fixture.system.windows.add(1, 500);
    fixture.system.windows.foreground = 1;
    services.seams.suspension = &jobs;
    services.seams.duty_cycle = &timers;
    services.seams.termination = &termination;
    services.seams.working_set_trim = &trim;
    state = make_runner_state(services);
    settings.general.enabled = true;
  }

  // The pid has to be running with a known image path, since both are dereferenced. The creation
  // time is read now, so a target taken before an exit keeps naming the old instance.
  ProcessActionTarget target(std::uint32_t pid) {
    const testing::FakeProcess& process = *fixture.system.processes.find(pid);
    return ProcessActionTarget::identified({process.exe_file, process.image_path->text, 1,
                                            process.creation_time, pid, ServiceAccount::None});
  }

  // Runs one command and returns its answer.
  RuntimeCommandReply run(RuntimeCommand command) {
    // The receiver of the command must already be in receivers, and be the only one there. Without
    // it run_all returns an empty list and front() has nothing to refer to.
    std::vector<RuntimeCommand> commands;
    commands.push_back(std::move(command));
    auto replies = run_all(std::move(commands));
    return std::move(replies.front());
  }
  RuntimeCommandReply run_targets(Kind kind, std::uint8_t level,
                                  std::vector<ProcessActionTarget> targets) {
    auto [sender, receiver] = make_one_shot<RuntimeCommandReply>();
    receivers.push_back(std::move(receiver));
    return run(RuntimeCommand::for_targets(kind, level, std::move(targets), std::move(sender)));
  }
  // Executes the whole queue in one call on this thread, so every answer has to be there when the
  // receivers are read. An unanswered command fails the expectation and adds no reply, which
  // shifts the later indexes; callers that index therefore check the size first.
  std::vector<RuntimeCommandReply> run_all(std::vector<RuntimeCommand> commands) {
    // Built anew for each call, so that this object carries no observation from an earlier run
    // into a later one.
    RuntimeObservations observations(services.providers);
    PassEnvironment env = pass_environment(services);
    PassCall call{env,          state->controls, state->log,         settings,
                  observations, nullptr,         fixture.clock.now()};
    // Kept in a member, and overwritten by each run, so that a test can compare the published
    // blocks with the reply.
    results = execute_runtime_commands(commands, call);
    std::vector<RuntimeCommandReply> replies;
    for (auto& receiver : receivers) {
      auto reply = receiver.receive();
      EXPECT_TRUE(reply) << "every command is answered";
      if (reply) replies.push_back(std::move(*reply));
      // A second answer never comes.
      EXPECT_FALSE(receiver.receive());
    }
    // A receiver yields its answer once. Left here, it would fail the "every command is answered"
    // check in the next run.
    receivers.clear();
    return replies;
  }
  // Registers the receiver as soon as it is called, so each request has to be run before the next
  // single run starts.
  RuntimeCommand request(std::string path, bool freeze) {
    auto [sender, receiver] = make_one_shot<RuntimeCommandReply>();
    receivers.push_back(std::move(receiver));
    return RuntimeCommand::app_suspension_request(std::move(path), freeze, std::move(sender));
  }

  // A refused command becomes a single row with the error text, so tests compare refusals and
  // per-target rows the same way. In a row, nullopt means that the action succeeded for that
  // target.
  static Outcomes outcomes(const RuntimeCommandReply& reply) {
    if (!reply) return {runtime_request_error_text(reply.error())};
    return std::get<ProcessActionOutcomes>(reply.value());
  }
  // Returns a word for success as well, so that an unexpected success shows up as a readable
  // mismatch.
  static std::string failure(const RuntimeCommandReply& reply) {
    return reply ? "success" : runtime_request_error_text(reply.error());
  }
  bool frozen(std::uint32_t pid) {
    return testing::instance_frozen(jobs, fixture.system.processes, pid);
  }
  // Returns only the entries added since the previous call. The false leaves the owner out of each
  // text.
  std::vector<std::string> lines() {
    std::vector<std::string> texts;
    for (const ActionLogEntry& entry : fresh.take(state->log))
      texts.push_back(testing::describe_entry(entry, false));
    return texts;
  }

  // Declared before the fakes because they take references into it while being constructed;
  // members are initialised in this order and destroyed in reverse.
  testing::RuntimeFixture fixture;
  testing::FakeSuspension jobs{fixture.system.processes, fixture.threads};
  // The callback moves the simulated clock forward by the given time, so no real time is spent.
  testing::FakeDutyCycleTimers timers{
      [this](std::chrono::nanoseconds by) { fixture.clock.advance(by); }};
  testing::FakeProcessTermination termination{fixture.system.processes};
  testing::FakeWorkingSetTrim trim{fixture.system.processes};
  RunnerServices services = fixture.services(default_feature_passes);
  std::unique_ptr<RunnerState> state;
  Settings settings = default_settings();
  std::vector<RuntimeReplyReceiver> receivers;
  RuntimeCommandResults results;
  testing::NewEntries fresh;
};

TEST_F(CommandExecutor, ProcessPriorityOffersOnlyTheClassesThatCannotStarveTheMachine) {
  // One target that can be changed and two that cannot, to show that each row gets its own text,
  // in target order.
  const std::vector<ProcessActionTarget> mixed = {target(kGame),
                                                  ProcessActionTarget::unidentified(true),
                                                  ProcessActionTarget::unidentified(false)};
  for (PriorityClass refused :
       {PriorityClass::High, PriorityClass::Realtime, PriorityClass::Default}) {
    // The refusal of the level belongs to the first row only. The unidentified targets keep their
    // own reasons, even though the level is not available for anyone.
    EXPECT_EQ(outcomes(run_targets(Kind::SetProcessPriority, enum_code(refused), mixed)),
              (Outcomes{kNotAvailable, "Could not identify the selected process instance.",
                        "Quellmark cannot modify this process."}));
  }
  // Checked after all three levels: a refusal comes before any write to a process.
  EXPECT_EQ(fixture.control.writes, 0);
  EXPECT_EQ(outcomes(run_targets(Kind::SetProcessPriority, enum_code(PriorityClass::BelowNormal),
                                 {target(kGame)})),
            (Outcomes{std::nullopt}));
  // 0x4000 is BELOW_NORMAL_PRIORITY_CLASS.
  EXPECT_EQ(fixture.control.attributes(kGame).priority_class, 0x4000u);
  // Owned by the Process List: the automatic releases leave it.
  EXPECT_EQ(state->controls.priority_efficiency.priority_class.records.begin()->second.owner,
            ControlOwner::ProcessList);
}

TEST_F(CommandExecutor, EfficiencyModeOffGivesANeverTouchedProcessNormalAndUnthrottled) {
  // Below normal and a throttling choice of its own, so the test can tell "set to Normal" from
  // "put back" and see whether the foreign 0x4 bit survives.
  auto& attributes = fixture.control.attributes(kGame);
  attributes.priority_class = 0x4000;           // below normal, the process's own
  attributes.power_throttling = {1, 0x4, 0x4};  // ignores timer resolution, its own choice
  EXPECT_EQ(outcomes(run_targets(Kind::SetEfficiencyMode, 0, {target(kGame)})),
            (Outcomes{std::nullopt}));
  // 0x20 is NORMAL_PRIORITY_CLASS. No earlier change is on record, so there is nothing to go back
  // to, and Off sets Normal instead of leaving 0x4000.
  EXPECT_EQ(attributes.priority_class, 0x20u);
  // The control mask goes from 0x4 to 0x5, which takes over the execution speed bit, and the state
  // mask stays 0x4, which turns it off. The process's own 0x4 survives in both masks.
  EXPECT_EQ(throttling(attributes.power_throttling), (Throttling{1, 0x5, 0x4}));

  // On, then off: what the process had before the first change comes back.
  attributes.priority_class = 0x4000;
  attributes.power_throttling = {1, 0x4, 0x4};
  // A new state forgets the change made above. With the old one, On would not start from an
  // untouched process.
  state = make_runner_state(services);
  EXPECT_EQ(outcomes(run_targets(Kind::SetEfficiencyMode, 1, {target(kGame)})),
            (Outcomes{std::nullopt}));
  // 0x40 is IDLE_PRIORITY_CLASS.
  EXPECT_EQ(attributes.priority_class, 0x40u);
  // Bit 0x1 is added to both masks: 0x4 becomes 0x5 in control and in state, so execution speed is
  // throttled and the timer choice stays.
  EXPECT_EQ(throttling(attributes.power_throttling), (Throttling{1, 0x5, 0x5}));
  EXPECT_EQ(outcomes(run_targets(Kind::SetEfficiencyMode, 0, {target(kGame)})),
            (Outcomes{std::nullopt}));
  // The same command as in the first half now ends at 0x4000 instead of 0x20, because On recorded
  // the original. The throttling control bit 0x1 is given back too, not just switched off.
  EXPECT_EQ(attributes.priority_class, 0x4000u);
  EXPECT_EQ(throttling(attributes.power_throttling), (Throttling{1, 0x4, 0x4}));

  // 0x100 is REALTIME_PRIORITY_CLASS.
  fixture.control.attributes(kChat).priority_class = 0x100;
  const int writes = fixture.control.writes;
  EXPECT_EQ(outcomes(run_targets(Kind::SetEfficiencyMode, 1, {target(kChat)})),
            (Outcomes{"Realtime processes are not changed by Process List actions."}));
  // The refusal must come before the first write, so that no half of the change, class or
  // throttling, is left behind.
  EXPECT_EQ(fixture.control.writes, writes);
}

// Five different target commands and one without targets go through a single call, so a lost,
// doubled or misplaced answer shows up as a wrong size or a wrong type.
TEST_F(CommandExecutor, OneAnswerPerCommandInQueueOrder) {
  std::vector<RuntimeCommand> commands;
  for (Kind kind : {Kind::SetPriorityBoost, Kind::SetIoPriority, Kind::SetGpuPriority,
                    Kind::SetMemoryPriority, Kind::SetThreadPriority}) {
    auto [sender, receiver] = make_one_shot<RuntimeCommandReply>();
    // Pushed in step with its command; this is what makes replies[i] the answer to commands[i].
    receivers.push_back(std::move(receiver));
    commands.push_back(RuntimeCommand::for_targets(
        kind, 1, {ProcessActionTarget::unidentified(true), target(kGame)}, std::move(sender)));
  }
  auto [sender, receiver] = make_one_shot<RuntimeCommandReply>();
  receivers.push_back(std::move(receiver));
  commands.push_back(RuntimeCommand::trim_memory_now(std::move(sender)));
  const std::vector<RuntimeCommandReply> replies = run_all(std::move(commands));
  // Has to be fatal, because the lines below index up to replies[5].
  ASSERT_EQ(replies.size(), 6u);
  for (std::size_t i = 0; i < 5; ++i) {
    // An unidentified target does not stop the command: the second row is there for the game too.
    // Only the boost command has that row's result checked, after the loop.
    const Outcomes got = outcomes(replies[i]);
    ASSERT_EQ(got.size(), 2u) << i;
    EXPECT_EQ(got[0], "Could not identify the selected process instance.") << i;
  }
  // Level 1 of SetPriorityBoost switches the boost off, as the attribute below shows.
  EXPECT_EQ(outcomes(replies[0])[1], std::nullopt);
  EXPECT_TRUE(fixture.control.attributes(kGame).boost_disabled);
  // Memory Trim is off in these settings, and the trim-now says so.
  ASSERT_TRUE(replies[5]);
  // Unlike an App Suspension request, which is refused with an error when its feature is off,
  // trim-now succeeds with a Disabled status.
  EXPECT_EQ(std::get<MemoryTrimStatus>(replies[5].value()).kind, MemoryTrimStatusKind::Disabled);
}

TEST_F(CommandExecutor, TrimMemoryNowTrimsAtOnceAndReturnsTheBlock) {
  settings.memory_trim.enabled = true;
  // Below the load threshold and never measured: only the manual mode trims now.
  trim.load = 10;
  // The only process given a working set here. The expected log line counts 511 of these 512 MiB
  // as freed, so 1 MiB is taken as remaining.
  fixture.system.processes.find(kGame)->working_set = 512ull * 1024 * 1024;
  auto [sender, receiver] = make_one_shot<RuntimeCommandReply>();
  receivers.push_back(std::move(receiver));
  const RuntimeCommandReply reply = run(RuntimeCommand::trim_memory_now(std::move(sender)));
  ASSERT_TRUE(reply);
  const MemoryTrimStatus& status = std::get<MemoryTrimStatus>(reply.value());
  EXPECT_EQ(status.kind, MemoryTrimStatusKind::ManualCompleted);
  // Names the game alone: the chat and the shell run as well, but are not trimmed.
  EXPECT_EQ(status.trimmed_names, std::vector<std::string>{"game.exe"});
  EXPECT_EQ(status.memory_load, std::optional<std::uint8_t>(10));
  // The block for the interface and the reply must tell the same story.
  EXPECT_EQ(results.memory_trim, status);
  EXPECT_EQ(trim.trimmed, std::vector<std::uint32_t>{kGame});
  EXPECT_EQ(lines(), (std::vector<std::string>{
                         "Apply 4312 game.exe: Manually trimmed working set; estimated freed "
                         "511 MiB."}));
}

TEST_F(CommandExecutor, ManualSuspendResumeAndTheStickyRefusal) {
  EXPECT_EQ(outcomes(run_targets(Kind::SuspendOrResume, 1, {target(kGame)})),
            (Outcomes{std::nullopt}));
  EXPECT_TRUE(frozen(kGame));
  // The manual mark is kept in the record next to the freeze itself; at() throws if there is no
  // record at all.
  EXPECT_TRUE(state->controls.app_suspension.suspended.at(kGame).manual);
  EXPECT_EQ(outcomes(run_targets(Kind::SuspendOrResume, 0, {target(kGame)})),
            (Outcomes{std::nullopt}));
  EXPECT_FALSE(frozen(kGame));
  // A manual resume leaves a thaw note with its reason as well as removing the freeze.
  EXPECT_EQ(state->controls.app_suspension.thawed.at(kGame).reason, ThawReason::UserInteraction);
  EXPECT_EQ(lines(),
            (std::vector<std::string>{"Apply 4312 game.exe: Manually suspended process.",
                                      "Restore 4312 game.exe: Manually resumed process."}));

  // A resume without a record: the process is gone as far as App Suspension knows, and it is
  // still noted as thawed.
  state->controls.app_suspension.thawed.clear();
  // The chat is still running in the fake. The text comes from the missing suspension record, not
  // from a look at the process.
  EXPECT_EQ(outcomes(run_targets(Kind::SuspendOrResume, 0, {target(kChat)})),
            (Outcomes{"Process exited."}));
  EXPECT_EQ(state->controls.app_suspension.thawed.count(kChat), 1u);

  // This Windows refuses the job freeze: said once, then every suspend fails at once.
  jobs.failures["SetInformationJobObject"] = {87};
  // Error 87 (ERROR_INVALID_PARAMETER) from this call is answered as "unsupported", not as a
  // failed call with its number, and it sets the flag that lasts.
  EXPECT_EQ(outcomes(run_targets(Kind::SuspendOrResume, 1, {target(kChat)})),
            (Outcomes{"Windows Job Object freeze is unsupported."}));
  EXPECT_TRUE(state->controls.app_suspension.freeze_unsupported);
  // Read before the next command, so that the comparison below covers just the attempts made after
  // the flag was set.
  const int calls = jobs.calls["CreateJobObjectW"];
  // The game was frozen without trouble earlier in this test and is refused now all the same: the
  // flag holds for the whole state, not for one process.
  EXPECT_EQ(outcomes(run_targets(Kind::SuspendOrResume, 1, {target(kGame), target(kChat)})),
            (Outcomes{"Windows Job Object freeze is unsupported.",
                      "Windows Job Object freeze is unsupported."}));
  EXPECT_EQ(jobs.calls["CreateJobObjectW"], calls);
  // A failed freeze must not leave a record behind, or the chat would count as suspended. The lock
  // is held until the end of this statement.
  EXPECT_FALSE(has_suspension_record_for_pid(*state->controls.suspension->lock(), kChat));
}

TEST_F(CommandExecutor, StopProcessesIsAllOrNothing) {
  // Taken while both run: target() could not look the chat up after its exit.
  const std::vector<ProcessActionTarget> targets = {target(kGame), target(kChat)};
  fixture.system.processes.exit(kChat);
  RuntimeCommandReply reply = run_targets(Kind::StopProcesses, 0, targets);
  ASSERT_TRUE(reply);
  StopProcessesReport report = std::get<StopProcessesReport>(reply.value());
  EXPECT_TRUE(report.aborted_at_preflight);
  ASSERT_EQ(report.rows.size(), 2u);
  // The game is alive and could have been stopped, but one failed check in the preflight keeps
  // every target untouched.
  EXPECT_EQ(report.rows[0].outcome, StopOutcome::not_attempted());
  EXPECT_EQ(report.rows[1].outcome, StopOutcome::failed("Process exited."));
  EXPECT_EQ(report.rows[1].pid, kChat);
  EXPECT_EQ(termination.calls, 0);

  // The same pid now belongs to a new instance, so the targets are taken again below instead of
  // reusing the old list.
  fixture.system.processes.add(kChat, "chat.exe", "C:\\Apps\\chat.exe");
  // One entry per call: 0 lets the first termination succeed and 31 fails the second.
  termination.failures = {0, 31};
  report = std::get<StopProcessesReport>(
      run_targets(Kind::StopProcesses, 0, {target(kGame), target(kChat)}).value());
  // All or nothing covers the preflight only. Once terminating has begun, a failure is reported in
  // its row and the processes already stopped stay stopped.
  EXPECT_FALSE(report.aborted_at_preflight);
  ASSERT_EQ(report.rows.size(), 2u);
  EXPECT_EQ(report.rows[0].outcome, StopOutcome::terminated());
  EXPECT_EQ(report.rows[1].outcome, StopOutcome::failed("TerminateProcess failed with error 31."));
  EXPECT_EQ(fixture.system.processes.find(kGame), nullptr);
  ASSERT_EQ(termination.terminated.size(), 1u);
  EXPECT_EQ(termination.terminated[0].exit_code, 1u);

  // An empty selection is a valid command: it succeeds with an empty report.
  report = std::get<StopProcessesReport>(run_targets(Kind::StopProcesses, 0, {}).value());
  EXPECT_TRUE(report.rows.empty());
}

TEST_F(CommandExecutor, AppSuspensionRequestsAnswerFromTheirOutcome) {
  // Switched off: the status line answers.
  EXPECT_EQ(failure(run(request(kGamePath, true))), "App Suspension disabled.");
  // Even a refused request publishes a status block; the check is fatal because the block is
  // dereferenced next.
  ASSERT_TRUE(results.app_suspension);
  EXPECT_EQ(results.app_suspension->kind, AppSuspensionStatusKind::Disabled);

  settings.app_suspension.enabled = true;
  // The clock is not moved in this test, so a freeze that waited for these 300 seconds would not
  // happen. The requests below act at once.
  settings.app_suspension.background_delay_seconds = 300;
  // Explorer has an enabled rule like the game, so its refusal below cannot come from a missing
  // rule.
  settings.app_suspension.suspendable_apps = {suspendable(kGamePath),
                                              suspendable("C:\\Windows\\explorer.exe")};
  fixture.system.processes.add(4700, "explorer.exe", "C:\\Windows\\explorer.exe");
  // The excluded shell gets the same answer as a path that matches no process.
  EXPECT_EQ(failure(run(request("C:\\Windows\\explorer.exe", true))),
            "No eligible running process matched C:\\Windows\\explorer.exe.");
  EXPECT_TRUE(jobs.jobs.empty()) << "the shell is never frozen";

  RuntimeCommandReply frozen_reply = run(request(kGamePath, true));
  ASSERT_TRUE(frozen_reply) << failure(frozen_reply);
  EXPECT_EQ(std::get<AppSuspensionStatus>(frozen_reply.value()).suspended_pids,
            (std::vector<std::uint32_t>{kGame}));
  EXPECT_TRUE(frozen(kGame));

  jobs.failures["CreateJobObjectW"] = {8};
  // A second instance with the same path: one request acts on each process that matches.
  fixture.system.processes.add(4313, "game.exe", kGamePath);
  // The two actions are the game, already frozen and counted as success, and 4313, whose job
  // cannot be created. One failure is enough to turn the whole answer into an error.
  EXPECT_EQ(failure(run(request(kGamePath, true))),
            "1 of 2 App Suspension actions failed: CreateJobObjectW failed with error 8.");

  // The thaw succeeds although the freeze request before it was answered with an error; the game's
  // own freeze had stayed in place.
  RuntimeCommandReply thawed = run(request(kGamePath, false));
  ASSERT_TRUE(thawed);
  EXPECT_FALSE(frozen(kGame));
  EXPECT_EQ(std::get<AppSuspensionStatus>(thawed.value()).thawed_paths,
            (std::vector<std::string>{kGamePath}));
  EXPECT_EQ(results.app_suspension, std::get<AppSuspensionStatus>(thawed.value()));
}

}  // namespace
}  // namespace quellmark
