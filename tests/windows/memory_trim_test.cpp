// Memory Trim's manual pass against a spawned child under Wine: a threshold below the child's
// working set trims it through SetProcessWorkingSetSize and logs the estimate Wine's two readings
// give; a threshold above it leaves the child alone.

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "features/memory_trim_pass.h"
#include "observation/process_snapshot.h"
#include "platform/windows/path_resolver.h"
#include "platform/windows/process_control.h"
#include "platform/windows/processes.h"
#include "platform/windows/system_info.h"
#include "platform/windows/window_queries.h"
#include "platform/windows/working_set_trim.h"
#include "recovery/recovery_client.h"
#include "settings/settings.h"
#include "windows/support/child_process.h"
#include "windows/support/trusting_processes.h"

namespace quellmark {
namespace {

constexpr std::uint64_t kMiB = 1024 * 1024;

class WineMemoryTrim : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(child_.started());
    // Wine answers neither the critical nor the protection query: only the child is vouched
    // for, so no other process of the prefix becomes a candidate.
    processes_.trust(child_.pid());
    settings_ = default_settings();
    settings_.general.enabled = true;
    settings_.memory_trim.enabled = true;
    env_.working_set_trim = &trim_;
    env_.system = &system_;
  }

  std::optional<std::uint64_t> child_working_set() {
    auto handle =
        real_.open_process(child_.pid(), platform::process_access::kQueryLimitedInformation);
    if (!handle) return std::nullopt;
    auto bytes = real_.working_set(**handle);
    if (!bytes) return std::nullopt;
    return *bytes;
  }

  MemoryTrimStatus trim_now() {
    RuntimeObservations observations(system_observation_providers(processes_, windows_));
    // The test itself stands in front, so the child is a background process.
    const MemoryTrimCall call{settings_.memory_trim, true, false, GetCurrentProcessId(), true};
    return evaluate_memory_trim(env_, state_, call, observations, log_);
  }

  std::vector<ActionLogEntry> child_entries() const {
    std::vector<ActionLogEntry> entries;
    for (const ActionLogEntry& entry : action_log_entries(log_)) {
      if (entry.process_id == child_.pid()) entries.push_back(entry);
    }
    return entries;
  }

  testing::ChildProcess child_{L"C:\\windows\\system32\\ping.exe -n 60 127.0.0.1"};
  platform::windows::WindowsProcesses real_;
  testing::TrustingProcesses processes_{real_};
  platform::windows::WindowsWindowQueries windows_;
  platform::windows::WindowsProcessControl control_;
  platform::windows::WindowsPathResolver paths_;
  platform::windows::WindowsWorkingSetTrim trim_;
  platform::windows::WindowsSystemInfo system_;
  RecoveryClient client_;
  ControlContext context_{processes_, control_, paths_, client_, GetCurrentProcessId()};
  PassEnvironment env_{context_, system_clock()};
  ActionLog log_;
  Settings settings_;
  MemoryTrimState state_;
};

// "N KiB" or "N MiB" of the logged estimate, as the least number of bytes it stands for.
std::optional<std::uint64_t> logged_estimate_floor(const std::string& reason) {
  static const std::regex pattern(
      R"(^Manually trimmed working set; estimated freed ([0-9]+) (KiB|MiB)\.$)");
  std::smatch match;
  if (!std::regex_match(reason, match, pattern)) return std::nullopt;
  const std::uint64_t unit = match[2] == "KiB" ? 1024 : kMiB;
  return std::stoull(match[1]) * unit;
}

TEST_F(WineMemoryTrim, TheManualPassTrimsAChildAboveTheThresholdOnly) {
  const std::optional<std::uint64_t> before = child_working_set();
  ASSERT_TRUE(before);
  ASSERT_GT(*before, 2 * kMiB) << "the child must hold more than the threshold below";

  struct Case {
    const char* name;
    std::uint64_t threshold_mb;
    bool trims;
  };
  const std::vector<Case> cases = {
      {"a threshold above the working set leaves it alone", (*before / kMiB) * 64 + 64, false},
      {"a threshold below it trims at once", 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    settings_.memory_trim.process_working_set_threshold_mb = c.threshold_mb;
    const std::size_t logged = child_entries().size();
    const MemoryTrimStatus status = trim_now();
    EXPECT_EQ(memory_trim_status_line(status), "Manual Memory Trim pass completed.");
    EXPECT_EQ(status.failed_actions, 0u) << status.first_failure.value_or("");
    ASSERT_TRUE(status.memory_load);
    EXPECT_LE(*status.memory_load, 100u);
    const std::vector<ActionLogEntry> entries = child_entries();
    if (!c.trims) {
      EXPECT_EQ(status.trimmed_processes, 0u);
      EXPECT_EQ(entries.size(), logged);
      continue;
    }
    EXPECT_EQ(status.trimmed_processes, 1u);
    EXPECT_EQ(status.trimmed_names, std::vector<std::string>{"ping.exe"});
    ASSERT_EQ(entries.size(), logged + 1);
    const ActionLogEntry& entry = entries.back();
    EXPECT_EQ(entry.result, ActionResult::Apply);
    EXPECT_EQ(entry.feature, ActionLogFeature::memory_trim);
    EXPECT_EQ(entry.process_name, "ping.exe");
    // Wine reads the working set on both sides of the call, so an estimate is always there; it
    // cannot exceed what the child held.
    const std::optional<std::uint64_t> freed = logged_estimate_floor(entry.reason);
    ASSERT_TRUE(freed) << entry.reason;
    const std::optional<std::uint64_t> after = child_working_set();
    ASSERT_TRUE(after) << "the trimmed child is still running and readable";
    EXPECT_GT(*after, 0u);
    EXPECT_LE(*freed, std::max(*before, *after) * 2) << entry.reason;
  }
}

}  // namespace
}  // namespace quellmark
