// Processes that end while a feature writes to them. Windows refuses a write to a process that is
// being torn down as access denied (or answers that it is terminating): that is the process's
// exit, never a failure of the rule, however many such processes come and go. Nor is a failure
// of the crash-recovery journal, the program's own machinery: a change it cannot take is not
// made and is told, but counted against no rule.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "features/pass_test_support.h"
#include "runtime/runner.h"
#include "runtime/runtime_fixture.h"
#include "support/cpu_allocation_rule.h"
#include "support/priority_family_settings.h"

namespace quellmark {
namespace {

using namespace std::chrono_literals;
using testing::RuntimeFixture;

const std::string kWorkerPath = "C:\\Apps\\worker.exe";

Settings base_settings() {
  Settings settings = default_settings();
  settings.general.enabled = true;
  return settings;
}

void process_priority_rule(Settings& settings) {
  ProcessPrioritySettings& section = settings.process_priority;
  section.enabled = true;
  section.foreground_detection_enabled = false;
  section.preserve_background_priority = false;
  ProcessExclusionRule rule;
  rule.enabled = true;
  rule.executable_path = kWorkerPath;
  rule.process_background_priority = PriorityClass::High;
  section.exclusions.push_back(rule);
}

void affinity_rule(Settings& settings) {
  settings.processor_affinity_hard.enabled = true;
  settings.processor_affinity_hard.rules.push_back(
      testing::cpu_allocation_rule(kWorkerPath, 0x3, 0x3, 0x3));
}

void cpu_sets_rule(Settings& settings) {
  settings.cpu_sets_soft.enabled = true;
  settings.cpu_sets_soft.rules.push_back(testing::cpu_allocation_rule(kWorkerPath, 0x3, 0x3, 0x3));
}

// One of the priority family alone, for every background process.
std::function<void(Settings&)> family_member(void (*keep)(Settings&)) {
  return [keep](Settings& settings) {
    Settings all = settings;
    testing::turn_priority_family_on(all);
    keep(all);
    settings = all;
  };
}

void only_io(Settings& s) {
  s.gpu_priority.enabled = s.memory_priority.enabled = s.thread_priority.enabled = false;
  s.background_efficiency.enabled = false;
}
void only_gpu(Settings& s) {
  s.io_priority.enabled = s.memory_priority.enabled = s.thread_priority.enabled = false;
  s.background_efficiency.enabled = false;
}
void only_memory(Settings& s) {
  s.io_priority.enabled = s.gpu_priority.enabled = s.thread_priority.enabled = false;
  s.background_efficiency.enabled = false;
}
void only_efficiency(Settings& s) {
  s.io_priority.enabled = s.gpu_priority.enabled = s.memory_priority.enabled = false;
  s.thread_priority.enabled = false;
}

void boost_off_in_background(Settings& settings) {
  DynamicPriorityBoostSettings& section = settings.dynamic_priority_boost;
  section.enabled = true;
  section.foreground_detection_enabled = false;
  section.background_boost = TriState::Disabled;
}

struct EndingCase {
  const char* what;
  std::function<void(Settings&)> turn_on;
  const char* call;        // the write the process refuses
  std::uint32_t refusal;   // what it answers
};

void PrintTo(const EndingCase& c, std::ostream* os) { *os << c.what; }

constexpr std::uint32_t kDenied = 5;
constexpr std::uint32_t kStatusDenied = 0xC0000022;
constexpr std::uint32_t kStatusTerminating = 0xC000010A;

const EndingCase kCases[] = {
    {"Process Priority rule", process_priority_rule, "SetPriorityClass", kDenied},
    {"Processor Affinity (Hard) rule", affinity_rule, "SetProcessAffinityMask", kDenied},
    {"CPU Sets (Soft) rule", cpu_sets_rule, "SetProcessDefaultCpuSets", kDenied},
    {"I/O priority, denied", family_member(only_io), "SetIoPriority", kStatusDenied},
    {"I/O priority, terminating", family_member(only_io), "SetIoPriority", kStatusTerminating},
    {"GPU priority, denied", family_member(only_gpu), "SetGpuPriority", kStatusDenied},
    {"GPU priority, terminating", family_member(only_gpu), "SetGpuPriority", kStatusTerminating},
    {"memory priority", family_member(only_memory), "SetMemoryPriority", kDenied},
    {"Background Efficiency", family_member(only_efficiency), "SetProcessInformation", kDenied},
    {"Dynamic Priority Boost", boost_off_in_background, "SetProcessPriorityBoost", kDenied},
};

class EndingProcesses : public ::testing::TestWithParam<EndingCase> {
 protected:
  EndingProcesses() {
    testing::CpuSetRecordsBuilder builder;
    for (std::uint8_t i = 0; i < 8; ++i)
      builder.cpu_set(256 + i, 0, i);
    fixture_.system.system.cpu_set_records = builder.bytes;
    settings_ = base_settings();
    GetParam().turn_on(settings_);
    // The refused write is where the worker ends, when the test says so.
    fixture_.control.before_call = [this](const std::string& call, std::uint32_t pid) {
      if (!ending_ || call != GetParam().call) return;
      if (testing::FakeProcess* process = fixture_.system.processes.find(pid); process && pid >= 9000)
        process->ended = true;
    };
  }

  // Three short-lived workers start, are met by the cycle and end; `ending` false: they live on
  // and refuse all the same.
  void cycle_with_workers(bool ending) {
    ending_ = ending;
    std::vector<std::uint32_t> started;
    for (int i = 0; i < 3; ++i) {
      const std::uint32_t pid = next_pid_++;
      fixture_.system.processes.add(pid, "worker.exe", kWorkerPath).creation_time = pid * 10;
      fixture_.control.refusals[{GetParam().call, pid}] = GetParam().refusal;
      started.push_back(pid);
    }
    CycleInputs inputs;
    inputs.settings = std::make_shared<const Settings>(settings_);
    const CycleResult result = run_runner_cycle(*state_, services_, *shared_, std::move(inputs));
    if (ending) {
      for (std::uint32_t pid : started)
        fixture_.system.processes.exit(pid);
    }
    fixture_.clock.advance(result.wait.value_or(3s));
  }

  std::vector<ActionLogEntry> worker_entries(ActionResult result) {
    std::lock_guard lock(shared_->mutex);
    std::vector<ActionLogEntry> found;
    for (const ActionLogEntry& entry : *shared_->state.action_log_entries) {
      if (entry.result == result && entry.process_id && *entry.process_id >= 9000)
        found.push_back(entry);
    }
    return found;
  }

  std::size_t reported_executables() {
    std::lock_guard lock(shared_->mutex);
    std::size_t count = 0;
    for (const auto& list : shared_->state.suppressed.executables)
      count += list.size();
    return count;
  }

  std::size_t journaled() {
    std::lock_guard lock(fixture_.client.mutex);
    return fixture_.client.state ? fixture_.client.state->journal_mirror.size() : 0;
  }

  RuntimeFixture fixture_;
  testing::RecordingWakeWords words_;
  Settings settings_;
  RunnerServices services_ = fixture_.services(default_feature_passes);
  std::shared_ptr<RuntimeShared> shared_ = fixture_.shared(base_settings(), words_);
  std::unique_ptr<RunnerState> state_ =
      std::make_unique<RunnerState>(fixture_.clock.now(), default_feature_passes());
  std::uint32_t next_pid_ = 9000;
  bool ending_ = false;
};

TEST_P(EndingProcesses, AWriteRefusedAsTheProcessEndsCountsNothing) {
  for (int i = 0; i < 10; ++i) {
    cycle_with_workers(true);
    EXPECT_EQ(journaled(), 0u) << "cycle " << i;
  }
  // Nine cycles of the ten write to their workers; the runner's second does not.
  EXPECT_GE(fixture_.control.calls[GetParam().call], 27);
  for (const ActionLogEntry& entry : worker_entries(ActionResult::Fail))
    ADD_FAILURE() << entry.reason;
  for (const ActionLogEntry& entry : worker_entries(ActionResult::Skip))
    ADD_FAILURE() << entry.reason;
  EXPECT_EQ(reported_executables(), 0u);
  EXPECT_EQ(shared_->suppressed_generation.load(), 0u);
}

// The watchdog refuses every change, or no watchdog takes commands at all: live workers that
// each cycle meets again are never written, and after ten cycles none is suppressed.
TEST_P(EndingProcesses, AJournalThatTakesNoChangeCountsNothing) {
  if (GetParam().refusal == kStatusTerminating) GTEST_SKIP() << "the same write as its neighbour";
  for (const bool started : {true, false}) {
    SCOPED_TRACE(started ? "refused by the watchdog" : "no watchdog");
    RuntimeFixture fixture;
    fixture.system.system.cpu_set_records = fixture_.system.system.cpu_set_records;
    // Every begin is answered "error:", as a watchdog that cannot record it answers.
    testing::LoopbackWatchdog refusing(fixture.client, [](const RecoveryCommand& c) {
      return testing::journal_word(c) == "begin" ? std::string("error:The journal is full.")
                                                 : std::string("ok");
    });
    if (!started) {
      std::lock_guard lock(fixture.client.mutex);
      fixture.client.state.reset();
    }
    RunnerServices services = fixture.services(default_feature_passes);
    auto shared = fixture.shared(base_settings(), words_);
    RunnerState state(fixture.clock.now(), default_feature_passes());
    for (std::uint32_t pid = 9000; pid < 9003; ++pid)
      fixture.system.processes.add(pid, "worker.exe", kWorkerPath).creation_time = pid * 10;
    for (int i = 0; i < 10; ++i) {
      CycleInputs inputs;
      inputs.settings = std::make_shared<const Settings>(settings_);
      const CycleResult result = run_runner_cycle(state, services, *shared, std::move(inputs));
      fixture.clock.advance(result.wait.value_or(3s));
    }
    // Nothing was changed without its journal entry, the failures were told, none counted.
    EXPECT_EQ(fixture.control.calls[GetParam().call], 0);
    std::size_t failed = 0;
    std::lock_guard lock(shared->mutex);
    for (const ActionLogEntry& entry : *shared->state.action_log_entries) {
      if (!entry.process_id || *entry.process_id < 9000) continue;
      EXPECT_NE(entry.result, ActionResult::Skip) << entry.reason;
      if (entry.result == ActionResult::Fail) ++failed;
    }
    EXPECT_GT(failed, 0u);
    for (const auto& list : shared->state.suppressed.executables)
      EXPECT_TRUE(list.empty());
    EXPECT_EQ(shared->suppressed_generation.load(), 0u);
  }
}

TEST_P(EndingProcesses, TheSameRefusalOfALiveProcessStillCounts) {
  // Only a process that is ending answers that it is terminating.
  if (GetParam().refusal == kStatusTerminating) GTEST_SKIP() << "no live process answers this";
  for (int i = 0; i < 4; ++i)
    cycle_with_workers(false);
  const std::size_t counted =
      worker_entries(ActionResult::Fail).size() + worker_entries(ActionResult::Skip).size();
  EXPECT_GT(counted, 0u);
}

INSTANTIATE_TEST_SUITE_P(EveryWritePath, EndingProcesses, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<EndingCase>& info) {
                           std::string name;
                           for (const char* c = info.param.what; *c; ++c)
                             name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                           return name;
                         });

}  // namespace
}  // namespace quellmark
