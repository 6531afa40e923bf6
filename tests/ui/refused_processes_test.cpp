// A machine whose IsProcessCritical is missing, as under Wine: each feature that wants the one
// running app counts it refused with the gate's text, its status panel says so, the action log
// tells it once however many cycles pass, and nothing is written to the process.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/diagnostics_log.h"
#include "core/paths.h"
#include "core/windows_path.h"
#include "observation/process_snapshot.h"
#include "runtime/runner.h"
#include "runtime/runtime_fixture.h"
#include "support/cpu_allocation_rule.h"
#include "support/fake_platform.h"
#include "support/fake_power_source.h"
#include "support/fake_suspension.h"
#include "support/fake_ui_platform.h"
#include "support/fake_working_set_trim.h"
#include "support/temp_dir.h"
#include "ui/pages/app_suspension/state.h"
#include "ui/strings/strings.h"
#include "ui/widgets/status_panel.h"

namespace quellmark::ui {
namespace {

using namespace std::chrono_literals;

constexpr std::uint32_t kApp = 200;
const std::string kAppPath = "C:\\Apps\\app.exe";
// The same sentence is expected in the status refusal, the action log line, the panel explanation
// and the App Suspension rule cell, so one changed word in the gate's text fails several checks at
// once.
const std::string kCritical = "Critical or unverifiable processes cannot be modified.";

// The app runs in the background; the program's own window is in front, unless a case puts the
// app there.
class Machine {
 public:
  // Sets up processes, threads and windows first and builds the runner state last, once both seams
  // in services_ point at the fakes.
  Machine() {
    testing::FakeProcess& app = fixture_.system.processes.add(kApp, "app.exe", kAppPath);
    app.creation_time = 77;
    // 512 MB lies far above the 1 MB threshold the Memory Trim case sets, so size does not keep
    // the app from being wanted.
    app.working_set = 512ull * 1024 * 1024;
    app.critical = std::nullopt;  // the query fails as where the call is missing
    // Gives the app one thread, id 2000, on the fake whose write counter writes() adds in.
    fixture_.threads.add(kApp * 10, kApp, 0);
    fixture_.system.windows.add(1, testing::kOwnPid);
    fixture_.system.windows.add(2, kApp);
    // The foreground is named by window id, not process id: window 1 belongs to the program
    // itself, window 2 to the app.
    fixture_.system.windows.foreground = 1;
    services_.seams.working_set_trim = &trim_;
    services_.seams.suspension = &jobs_;
    state_ = make_runner_state(services_);
  }
  // Runs while every member is still alive, so restore_all can use the state together with the
  // services and fakes behind it. Its result is dropped, as a destructor has nobody to report it
  // to.
  ~Machine() { (void)restore_all(*state_, services_); }

  void put_app_in_front() { fixture_.system.windows.foreground = 2; }

  // Runs one runner cycle and then moves the fake clock on by 120 seconds. Five calls therefore
  // put 480 seconds between the first and the last cycle without real waiting, ample for the
  // one-second idle time of the Memory Trim case.
  void cycle(const Settings& settings) {
    CycleInputs inputs;
    // Each cycle gets its own constant copy, so a caller changing its Settings afterwards cannot
    // alter what an earlier cycle was given.
    inputs.settings = std::make_shared<const Settings>(settings);
    (void)run_runner_cycle(*state_, services_, *shared_, std::move(inputs));
    fixture_.clock.advance(120s);
  }

  // Copies what the panel and the checks need while holding the shared mutex, so the fields belong
  // to one moment.
  RuntimeSnapshot snapshot() {
    std::lock_guard lock(shared_->mutex);
    RuntimeSnapshot s;
    s.status = shared_->state.status;
    s.power_plan_status = shared_->state.power_plan_status;
    s.action_log_entries = shared_->state.action_log_entries;
    s.action_summaries = shared_->state.action_summaries;
    s.status_generation = shared_->state.status_generation;
    // Unlike the fields above, this flag comes from a process-wide function and not from this
    // machine's shared state, so a finding can outlast the Machine that met it.
    s.gate_calls_missing = process_gate_calls_missing();
    return s;
  }

  // The log's lines of `feature` about the app.
  std::vector<std::string> lines_about_app(ActionLogFeature feature) {
    std::vector<std::string> lines;
    for (const ActionLogEntry& entry : *snapshot().action_log_entries) {
      // Both conditions are needed: other features may log about the app, and this feature may log
      // about other processes.
      if (entry.feature != feature || entry.process_id != kApp) continue;
      // Joins verb and reason into one comparable text; a refusal reads "Skip: " followed by
      // kCritical.
      lines.push_back(std::string(action_result_verb(entry.result)) + ": " + entry.reason);
    }
    return lines;
  }

  // Adds the process control fake's counter to the thread fake's, so zero means that neither of
  // the two was written to.
  int writes() const { return fixture_.control.writes + fixture_.threads.writes; }

  platform::PathResolver& paths() { return fixture_.system.paths; }

 private:
  // Declaration order matters from here on: the fakes, services_ and shared_ are initialised from
  // fixture_, and shared_ also takes words_. Members are destroyed in reverse, so state_ goes
  // first and fixture_ last.
  testing::RuntimeFixture fixture_;
  testing::FakeWorkingSetTrim trim_{fixture_.system.processes};
  testing::FakeSuspension jobs_{fixture_.system.processes, fixture_.threads};
  testing::RecordingWakeWords words_;
  RunnerServices services_ = fixture_.services(default_feature_passes);
  std::shared_ptr<RuntimeShared> shared_ = fixture_.shared(default_settings(), words_);
  std::unique_ptr<RunnerState> state_;
};

// One row of the table that drives the tests: how to make a feature want the app, and where its
// count, refusal and log lines are then found. The trailing members have defaults, so a row names
// them only when it differs.
struct Feature {
  const char* name;
  Page page;
  ActionLogFeature log;
  // Each row's function touches only its own section of the settings, which lets the diagnostics
  // log test apply all of them to one Settings.
  std::function<void(Settings&)> want_app;
  // The count the refusal adds to.
  std::function<std::uint64_t(const RuntimeStatus&)> count;
  // Empty when the feature refused nothing, which the second test relies on.
  std::function<std::optional<std::string>(const RuntimeStatus&)> refusal;
  bool app_in_front = false;
  // The status cell of the first rule row, where the page's rule rows have one.
  std::function<std::string(platform::PathResolver&, const Settings&, const RuntimeStatus&)>
      rule_status = {};
  // What that cell reads when the rule's app is not running.
  std::string rule_not_running = {};
};

ProcessExclusionRule exclusion_for_app() {
  ProcessExclusionRule rule;
  rule.enabled = true;
  rule.executable_path = kAppPath;
  return rule;
}

// The counter differs by feature: Background Efficiency reports the refusal under
// access_denied_processes, while Timer Resolution has no counter in its row and derives 1 or 0
// from whether a refusal is present.
std::vector<Feature> features() {
  return {
      {"Process Priority", Page::ProcessPriority, ActionLogFeature::process_priority,
       [](Settings& s) {
         s.process_priority.enabled = true;
         s.process_priority.foreground_detection_enabled = false;
         s.process_priority.background_priority = PriorityClass::Idle;
         s.process_priority.preserve_background_priority = false;
       },
       [](const RuntimeStatus& r) { return r.process_priority.skipped_processes; },
       [](const RuntimeStatus& r) { return r.process_priority.refusal; }},
      {"Thread Priority", Page::ThreadPriority, ActionLogFeature::thread_priority,
       [](Settings& s) {
         s.thread_priority.enabled = true;
         s.thread_priority.foreground_detection_enabled = false;
         s.thread_priority.background_priority = ThreadPriorityLevel::Lowest;
         s.thread_priority.preserve_background_priority = false;
       },
       [](const RuntimeStatus& r) { return r.thread_priority.skipped_processes; },
       [](const RuntimeStatus& r) { return r.thread_priority.refusal; }},
      {"Memory Priority", Page::MemoryPriority, ActionLogFeature::memory_priority,
       [](Settings& s) {
         s.memory_priority.enabled = true;
         s.memory_priority.foreground_detection_enabled = false;
         s.memory_priority.background_priority = MemoryPriorityLevel::Low;
         s.memory_priority.preserve_background_priority = false;
       },
       [](const RuntimeStatus& r) { return r.memory_priority.skipped_processes; },
       [](const RuntimeStatus& r) { return r.memory_priority.refusal; }},
      {"Background Efficiency", Page::BackgroundEfficiency,
       ActionLogFeature::background_efficiency,
       [](Settings& s) {
         s.background_efficiency.enabled = true;
         s.background_efficiency.foreground_detection_enabled = false;
       },
       [](const RuntimeStatus& r) { return r.background_efficiency.access_denied_processes; },
       [](const RuntimeStatus& r) { return r.background_efficiency.refusal; }},
      {"CPU Sets", Page::CpuSetsSoft, ActionLogFeature::cpu_sets_soft,
       [](Settings& s) {
         s.cpu_sets_soft.enabled = true;
         s.cpu_sets_soft.rules = {testing::cpu_allocation_rule(kAppPath, 0x3, 0x3, 0x3)};
       },
       [](const RuntimeStatus& r) { return r.cpu_sets_soft.skipped_processes; },
       [](const RuntimeStatus& r) { return r.cpu_sets_soft.refusal; }},
      {"Processor Affinity", Page::ProcessorAffinityHard,
       ActionLogFeature::processor_affinity_hard,
       [](Settings& s) {
         s.processor_affinity_hard.enabled = true;
         s.processor_affinity_hard.rules = {testing::cpu_allocation_rule(kAppPath, 0x3, 0x3, 0x3)};
       },
       [](const RuntimeStatus& r) { return r.processor_affinity_hard.skipped_processes; },
       [](const RuntimeStatus& r) { return r.processor_affinity_hard.refusal; }},
      {"App Suspension", Page::AppSuspension, ActionLogFeature::app_suspension,
       [](Settings& s) {
         s.app_suspension.enabled = true;
         // With no delay, the app does not have to spend time in the background before it is due.
         s.app_suspension.background_delay_seconds = 0;
         AppSuspensionRule rule;
         rule.enabled = true;
         rule.executable_path = kAppPath;
         s.app_suspension.suspendable_apps = {rule};
       },
       [](const RuntimeStatus& r) { return r.app_suspension.skipped_count; },
       [](const RuntimeStatus& r) { return r.app_suspension.refusal; }, false,
       [](platform::PathResolver& paths, const Settings& s, const RuntimeStatus& r) {
         // Reads the first rule only; at(0) throws if want_app has not filled the list, so the
         // settings passed in must have gone through it.
         return translate_or_key(app_suspension_indicator_key(
             paths, s.app_suspension.suspendable_apps.at(0),
             app_suspension_indicators(r.app_suspension), {}));
       },
       "Not running"},
      {"Memory Trim", Page::MemoryTrim, ActionLogFeature::memory_trim,
       [](Settings& s) {
         s.memory_trim.enabled = true;
         s.memory_trim.system_memory_load_threshold_percent = 1;
         s.memory_trim.process_working_set_threshold_mb = 1;
         s.memory_trim.process_idle_seconds = 1;
       },
       [](const RuntimeStatus& r) { return r.memory_trim.skipped_processes; },
       [](const RuntimeStatus& r) { return r.memory_trim.refusal; }},
      {"Timer Resolution", Page::TimerResolution, ActionLogFeature::timer_resolution,
       [](Settings& s) {
         s.timer_resolution.enabled = true;
         // The value counts units of 100 ns, so 20000 asks for 2 ms. The initialiser depends on
         // the field order of enabled, path, value.
         s.timer_resolution.rules = {TimerResolutionRule{true, kAppPath, 20000}};
       },
       [](const RuntimeStatus& r) -> std::uint64_t { return r.timer_resolution.refusal ? 1 : 0; },
       [](const RuntimeStatus& r) { return r.timer_resolution.refusal; }, true},
  };
}

// Holds the fakes that the status panel's system argument is built from; keep the object alive for
// as long as that argument is in use.
struct PanelWorld {
  StatusPanelSystem system() { return {power, self, local_time}; }
  quellmark::testing::FakePowerSource power;
  quellmark::testing::FakeSelfProcess self;
  quellmark::testing::FakeLocalTime local_time;
};

TEST(RefusedProcesses, EachFeatureCountsTheAppItWantsAndTellsItOnce) {
  for (const Feature& f : features()) {
    SCOPED_TRACE(f.name);
    // A new machine for each feature keeps counts and log lines of one case out of the next.
    Machine machine;
    if (f.app_in_front) machine.put_app_in_front();
    Settings settings = default_settings();
    settings.general.enabled = true;
    f.want_app(settings);
    // Five rounds separate the two kinds of result: the count must still be 1, so it describes a
    // cycle and does not add up, and the log must not have gained a line per round.
    for (int round = 0; round < 5; ++round) machine.cycle(settings);

    const RuntimeSnapshot snapshot = machine.snapshot();
    ASSERT_TRUE(snapshot.status);
    EXPECT_EQ(f.count(*snapshot.status), 1u);
    EXPECT_EQ(f.refusal(*snapshot.status), kCritical);
    // Comparing the whole list rejects a missing line, a repeated one and any other line about the
    // app.
    EXPECT_EQ(machine.lines_about_app(f.log), std::vector<std::string>{"Skip: " + kCritical});
    EXPECT_EQ(machine.writes(), 0);
    // An empty function tests false, so features without a status cell in their row skip this
    // check.
    if (f.rule_status) {
      EXPECT_EQ(f.rule_status(machine.paths(), settings, *snapshot.status), kCritical);
    }

    PanelWorld world;
    const std::vector<PowerPlanInfo> plans;
    const auto panel = status_panel_model(f.page, settings, snapshot, plans, world.system());
    ASSERT_TRUE(panel.has_value());
    EXPECT_EQ(panel->status, FeatureStatus::Blocked);
    EXPECT_EQ(panel->explanation, kCritical);
    EXPECT_EQ(panel->notice,
              "This system cannot tell critical or protected processes apart, so no process "
              "will be changed.");
  }
}

// A rule for another app wants nothing running: nothing is refused, and no page is blocked.
TEST(RefusedProcesses, AnAppNoRuleWantsIsNotCounted) {
  for (const Feature& f : features()) {
    SCOPED_TRACE(f.name);
    Machine machine;
    Settings settings = default_settings();
    settings.general.enabled = true;
    // Must run before the overrides below, because want_app assigns whole rule lists and would put
    // the app's path back.
    f.want_app(settings);
    settings.process_priority.exclusions = {exclusion_for_app()};
    settings.thread_priority.exclusions = {exclusion_for_app()};
    settings.memory_priority.exclusions = {exclusion_for_app()};
    settings.memory_trim.exclusions = {exclusion_for_app()};
    // Background Efficiency is told to leave the app alone by a custom rule with the mode
    // disabled, where the four features above use exclusions.
    BackgroundEfficiencyRule quiet;
    quiet.enabled = true;
    quiet.executable_path = kAppPath;
    quiet.background_efficiency_mode = TriState::Disabled;
    settings.background_efficiency.custom_rules = {quiet};
    // Iterates over pointers so that the rules are changed in place; a list the current feature
    // left empty is simply passed over.
    for (auto* rules : {&settings.cpu_sets_soft.rules, &settings.processor_affinity_hard.rules})
      for (CpuAllocationRule& rule : *rules) rule.executable_path = "C:\\Apps\\other.exe";
    for (AppSuspensionRule& rule : settings.app_suspension.suspendable_apps)
      rule.executable_path = "C:\\Apps\\other.exe";
    for (TimerResolutionRule& rule : settings.timer_resolution.rules)
      rule.executable_path = "C:\\Apps\\other.exe";
    if (f.app_in_front) machine.put_app_in_front();
    for (int round = 0; round < 3; ++round) machine.cycle(settings);

    const RuntimeSnapshot snapshot = machine.snapshot();
    ASSERT_TRUE(snapshot.status);
    EXPECT_EQ(f.refusal(*snapshot.status), std::nullopt);
    EXPECT_EQ(f.count(*snapshot.status), 0u);
    EXPECT_TRUE(machine.lines_about_app(f.log).empty());
    if (f.rule_status) {
      EXPECT_EQ(f.rule_status(machine.paths(), settings, *snapshot.status), f.rule_not_running);
    }
    PanelWorld world;
    const std::vector<PowerPlanInfo> plans;
    // Only Blocked is ruled out, since the features need not share one status here. The
    // process-wide missing-calls flag may be set by now, and it must not block a page by itself.
    EXPECT_NE(status_panel_model(f.page, settings, snapshot, plans, world.system())->status,
              FeatureStatus::Blocked);
  }
}

// The finding that the gate's calls are missing is written once to the diagnostics log, however
// many cycles and features meet it; the process-wide log runs in a child process.
TEST(RefusedProcessesDeathTest, TheMissingCallsAreToldOnceInTheDiagnosticsLog) {
  // In this style the child starts the test program afresh and runs this test up to EXPECT_EXIT,
  // so the lines above that statement run in both processes.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  quellmark::testing::TempDir dir("gate-calls-missing");
  // The executable need not exist: its path places the log, which is read back below from the same
  // directory.
  const std::string exe = path_to_utf8(dir / "quellmark.exe");
  // The child forgets any earlier finding and starts the log before the first cycle, so the
  // message has somewhere to go. It flushes before std::exit, and exit code 3 instead of 0 tells
  // that the flag was never set. std::exit does not destroy local objects, so the child leaves its
  // directory in place.
  EXPECT_EXIT(
      {
        forget_process_gate_calls_missing();
        start_diagnostics_log(kDiagnosticsLogTag, exe, 9, DiagnosticsServices{});
        Machine machine;
        Settings settings = default_settings();
        settings.general.enabled = true;
        for (const Feature& f : features()) f.want_app(settings);
        for (int round = 0; round < 6; ++round) machine.cycle(settings);
        flush_diagnostics_log();
        std::exit(machine.snapshot().gate_calls_missing ? 0 : 3);
      },
      ::testing::ExitedWithCode(0), "");
  const std::string written = quellmark::testing::read_file(dir / "quellmark-diagnostics.log");
  const std::string line(kProcessGateCallsMissingMessage);
  const std::size_t first = written.find(line);
  EXPECT_NE(first, std::string::npos) << written;
  // Equal first and last positions mean a single occurrence. They would also be equal if the line
  // were absent, which is why the check above comes with it.
  EXPECT_EQ(first, written.rfind(line)) << written;
  // The 9 is the process id handed to start_diagnostics_log, so this ties the entry to that call
  // and fixes its level as INFO.
  EXPECT_NE(written.find("[INFO] pid=9 " + line), std::string::npos) << written;
}

}  // namespace
}  // namespace quellmark::ui
