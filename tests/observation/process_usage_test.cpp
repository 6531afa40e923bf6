#include "observation/process_usage.h"

#include <gtest/gtest.h>

#include <limits>

#include "support/fake_system.h"

namespace quellmark {
namespace {

using platform::PowerThrottling;
using testing::FakeProcesses;

class FixedClock final : public Clock {
 public:
  Instant now() const override { return Instant{} + std::chrono::seconds(7); }
  WallTime wall_now() const override { return WallTime{}; }
};

class ProcessUsage : public ::testing::Test {
 protected:
  FakeProcesses processes;
  FixedClock clock;

  std::vector<ProcessUsageSample> sample_all() {
    auto rows = snapshot_running_processes(processes);
    EXPECT_TRUE(rows);
    if (!rows) return {};
    std::span<const ProcessSnapshotEntry> remaining(*rows);
    std::vector<ProcessUsageSample> samples;
    while (auto sample = sample_process_usage(processes, clock, remaining)) {
      samples.push_back(*sample);
    }
    EXPECT_TRUE(remaining.empty());
    return samples;
  }
};

TEST_F(ProcessUsage, SamplesReadableRowsOnly) {
  auto& full = processes.add(1, "full.exe");
  full.kernel_time = 300;
  full.user_time = 200;
  full.working_set = 1 << 20;
  processes.add(2, "closed.exe").allowed_access = 0;     // no sample at all
  processes.add(3, "notimes.exe").times_error = 5;       // no sample at all
  processes.add(4, "nomemory.exe").working_set.reset();  // a sample without memory
  auto& saturated = processes.add(5, "busy.exe");
  saturated.kernel_time = std::numeric_limits<std::uint64_t>::max() - 1;
  saturated.user_time = 10;

  const auto samples = sample_all();
  ASSERT_EQ(samples.size(), 3u);
  EXPECT_EQ(samples[0].pid, 1u);
  EXPECT_TRUE(samples[0].memory_valid);
  EXPECT_EQ(samples[0].working_set_bytes, 1u << 20);
  EXPECT_EQ(samples[0].cpu_time, 500u);
  EXPECT_EQ(samples[0].creation_time, full.creation_time);
  EXPECT_EQ(samples[0].sampled_at, clock.now());
  EXPECT_EQ(samples[1].pid, 4u);
  EXPECT_FALSE(samples[1].memory_valid);
  EXPECT_EQ(samples[1].working_set_bytes, 0u);
  EXPECT_EQ(samples[2].cpu_time, std::numeric_limits<std::uint64_t>::max());
  EXPECT_EQ(processes.live_handles, 0);
}

TEST_F(ProcessUsage, EfficiencyModeNeedsThrottlingAndIdlePriority) {
  struct Case {
    const char* what;
    std::optional<PowerThrottling> throttling;
    std::optional<std::uint32_t> priority;
    std::uint8_t expected;
  };
  const Case cases[] = {
      {"throttled and idle", PowerThrottling{1, 1}, 0x40, kMarkYes},
      {"throttled, normal priority", PowerThrottling{1, 1}, 0x20, kMarkNo},
      {"idle, not throttled", PowerThrottling{0, 0}, 0x40, kMarkNo},
      {"controlled but not throttled", PowerThrottling{1, 0}, 0x40, kMarkNo},
      {"other throttling bits only", PowerThrottling{4, 4}, 0x40, kMarkNo},
      {"throttling unreadable", std::nullopt, 0x40, kMarkUnknown},
      {"throttled, priority unreadable", PowerThrottling{1, 1}, std::nullopt, kMarkUnknown},
      {"not throttled, priority unreadable", PowerThrottling{0, 0}, std::nullopt, kMarkNo},
  };
  for (const Case& c : cases) {
    FakeProcesses machine;
    auto& process = machine.add(9, "app.exe");
    process.throttling = c.throttling;
    process.priority_class = c.priority;
    processes = std::move(machine);
    const auto samples = sample_all();
    ASSERT_EQ(samples.size(), 1u) << c.what;
    EXPECT_EQ(samples[0].efficiency_mode, c.expected) << c.what;
  }
}

TEST(ProcessStopTarget, PidReusedBetweenWalkAndPathReadIsRefused) {
  FakeProcesses processes;
  processes.add(77, "game.exe", "C:\\Games\\game.exe");
  auto rows = snapshot_running_processes(processes);
  ASSERT_TRUE(rows);
  const std::uint64_t walked_creation = *(*rows)[0].creation_time;
  // The game exits and its id goes to another program before the details are read.
  processes.exit(77);
  processes.add(77, "other.exe", "C:\\Tools\\other.exe").creation_time = walked_creation + 1;
  fill_process_details(processes, *rows);
  EXPECT_EQ(*(*rows)[0].creation_time, walked_creation + 1);
  auto target = process_stop_target((*rows)[0]);
  ASSERT_FALSE(target);
  EXPECT_EQ(target.error().message, "A process instance changed before it could be stopped.");
}

TEST(ProcessStopTarget, OnlyAnIdentifiedInstanceCanBeStopped) {
  const auto base = [] {
    ProcessSnapshotEntry row;
    row.pid = 40;
    row.name = "game.exe";
    row.creation_time = std::uint64_t{1234};
    row.image_path = testing::native_path("C:\\Games\\Game.EXE");
    row.session_id = 1;
    row.service_account = kMarkNo;
    return row;
  };
  const ProcessSnapshotEntry row = base();
  auto target = process_stop_target(row);
  ASSERT_TRUE(target) << target.error().message;
  EXPECT_EQ(target->name, "game.exe");
  EXPECT_EQ(target->executable_path.text, "C:\\Games\\Game.EXE");
  EXPECT_EQ(target->creation_time, 1234u);
  EXPECT_EQ(target->pid, 40u);
  EXPECT_EQ(target->session_id, 1u);
  EXPECT_EQ(target->service_account, kMarkNo);

  struct Case {
    const char* what;
    std::function<void(ProcessSnapshotEntry&)> change;
    const char* message;
  };
  const char* unidentified = "A process could not be identified safely.";
  const Case cases[] = {
      {"no path", [](auto& r) { r.image_path.reset(); }, unidentified},
      {"relative path", [](auto& r) { r.image_path = testing::native_path("Game.exe"); },
       unidentified},
      {"no creation time",
       [](auto& r) { r.creation_time = Err<TimesUnread>{TimesUnread::ReadFailed}; },
       "A process instance could not be identified safely."},
      {"path ends in a separator",
       [](auto& r) { r.image_path = testing::native_path("C:\\Games\\"); }, unidentified},
      {"file name not valid Unicode",
       [](auto& r) {
         r.image_path = testing::native_path("C:\\Games\\\xEF\xBF\xBD.exe", false);
         r.image_path->units = u"C:\\Games\\\xD800.exe";
       },
       unidentified},
      {"pid reused", [](auto& r) { r.name = "other.exe"; },
       "A process instance changed before it could be stopped."},
  };
  for (const Case& c : cases) {
    ProcessSnapshotEntry changed = base();
    c.change(changed);
    auto refused = process_stop_target(changed);
    ASSERT_FALSE(refused) << c.what;
    EXPECT_EQ(refused.error().message, c.message) << c.what;
  }
  // A broken folder name does not matter when the file name itself is sound.
  ProcessSnapshotEntry odd_folder = base();
  odd_folder.image_path = testing::native_path("C:\\\xEF\xBF\xBD\\Game.exe", false);
  odd_folder.image_path->units = u"C:\\\xD800\\Game.exe";
  EXPECT_TRUE(process_stop_target(odd_folder));
}

}  // namespace
}  // namespace quellmark
