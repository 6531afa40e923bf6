// The I/O, GPU, memory and thread priority defaults and Background Efficiency together on the
// simulated machine through the runner: the first cycle applies, a steady cycle writes and logs
// nothing, and the master switch off restores every process with each feature's Restore line.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "runtime/runner.h"
#include "runtime/runtime_fixture.h"
#include "support/priority_family_settings.h"

namespace quellmark {
namespace {

using namespace std::chrono_literals;
using ::testing::Contains;

Settings all_features_on() {
  Settings settings = default_settings();
  settings.general.enabled = true;
  testing::turn_priority_family_on(settings);
  return settings;
}

class PriorityFamilyRuntime : public ::testing::Test {
 protected:
  PriorityFamilyRuntime() {
    for (std::uint32_t pid : {200u, 201u}) {
      fixture_.system.processes.add(pid, "tool" + std::to_string(pid) + ".exe",
                                    "C:\\Tools\\tool" + std::to_string(pid) + ".exe")
          .creation_time = pid;
      fixture_.threads.add(pid * 10, pid, 0);
      fixture_.threads.add(pid * 10 + 1, pid, 0);
    }
  }

  void cycle(const Settings& settings) {
    CycleInputs inputs;
    inputs.settings = std::make_shared<const Settings>(settings);
    (void)run_runner_cycle(*state_, services_, *shared_, std::move(inputs));
    fixture_.clock.advance(120s);
  }

  int writes() const { return fixture_.control.writes + fixture_.threads.writes; }

  std::vector<std::string> published_reasons() {
    std::lock_guard lock(shared_->mutex);
    std::vector<std::string> reasons;
    for (const ActionLogEntry& entry : *shared_->state.action_log_entries)
      reasons.push_back(entry.reason);
    return reasons;
  }

  testing::RuntimeFixture fixture_;
  testing::RecordingWakeWords words_;
  RunnerServices services_ = fixture_.services(default_feature_passes);
  std::shared_ptr<RuntimeShared> shared_ = fixture_.shared(all_features_on(), words_);
  std::unique_ptr<RunnerState> state_ =
      std::make_unique<RunnerState>(fixture_.clock.now(), default_feature_passes());
};

TEST_F(PriorityFamilyRuntime, AppliesOnceStaysSilentAndRestoresEverythingWhenSwitchedOff) {
  Settings settings = all_features_on();
  cycle(settings);
  for (std::uint32_t pid : {200u, 201u}) {
    const testing::FakeAttributes& a = fixture_.control.attributes(pid);
    EXPECT_EQ(a.io_priority, 0u);
    EXPECT_EQ(a.gpu_priority, 0);
    EXPECT_EQ(a.memory_priority, 2u);
    EXPECT_EQ(a.priority_class, 0x40u);
    EXPECT_EQ(a.power_throttling.state_mask & 0x1, 0x1u);
  }
  for (const auto& thread : fixture_.threads.table)
    EXPECT_EQ(thread->priority, -2);
  const std::vector<std::string> first = published_reasons();
  EXPECT_THAT(first, Contains("I/O priority updated for 2 processes."));
  EXPECT_THAT(first, Contains("GPU priority updated for 2 processes."));
  EXPECT_THAT(first, Contains("Memory priority updated for 2 processes."));
  EXPECT_THAT(first, Contains("Priority updated for 4 thread(s)."));
  {
    std::lock_guard lock(shared_->mutex);
    const RuntimeStatus& status = *shared_->state.status;
    EXPECT_EQ(status.io_priority.adjusted_processes, 2u);
    EXPECT_EQ(status.gpu_priority.status_text, "GPU priority defaults active.");
    EXPECT_EQ(status.memory_priority.adjusted_processes, 2u);
    EXPECT_EQ(status.thread_priority.adjusted_threads, 4u);
    EXPECT_EQ(status.background_efficiency.applied_processes, 2u);
  }

  const int steady_writes = writes();
  const std::size_t journal = fixture_.watchdog.commands().size();
  cycle(settings);
  EXPECT_EQ(writes(), steady_writes) << "a value in place is not written";
  EXPECT_EQ(fixture_.watchdog.commands().size(), journal) << "nor journaled";
  EXPECT_EQ(published_reasons(), first) << "nor logged";

  settings.general.enabled = false;
  cycle(settings);
  for (std::uint32_t pid : {200u, 201u}) {
    const testing::FakeAttributes& a = fixture_.control.attributes(pid);
    EXPECT_EQ(a.io_priority, 2u);
    EXPECT_EQ(a.gpu_priority, 2);
    EXPECT_EQ(a.memory_priority, 5u);
    EXPECT_EQ(a.priority_class, 0x20u);
    EXPECT_EQ(a.power_throttling.control_mask, 0u);
  }
  for (const auto& thread : fixture_.threads.table)
    EXPECT_EQ(thread->priority, 0);
  const std::vector<std::string> last = published_reasons();
  for (const char* line : {
           "Restored previous I/O priority for 2 processes: automation disabled.",
           "Restored previous GPU priority for 2 processes: automation disabled.",
           "Restored previous memory priority for 2 processes: automation disabled.",
           "Restored thread priority for 4 thread(s): automation disabled.",
           "Restored Background Efficiency for 2 process(es): automation disabled.",
       }) {
    EXPECT_THAT(last, Contains(std::string(line)));
  }
}

}  // namespace
}  // namespace quellmark
