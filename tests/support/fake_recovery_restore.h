#pragma once

// Processes, threads and job objects of a simulated machine, as the watchdog's restore seam sees
// them. Every property read and write can be made to fail; every write is recorded.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/recovery_restore.h"

namespace quellmark::testing {

struct FakeRestoreThread {
  std::uint32_t owner = 0;
  std::uint64_t creation_time = 0;
  std::int32_t priority = 0;
  std::uint16_t suspend_count = 0;
};

struct FakeRestoreProcessState {
  std::uint64_t creation_time = 0;
  std::string image_path;
  bool active = true;
  std::uint32_t priority_class = 32;
  platform::ThrottlingValues power_throttling{1, 0, 0};
  std::uint64_t affinity = 0xF;
  std::vector<std::uint32_t> cpu_sets;
  bool boost_disabled = false;
  std::uint32_t io_priority = 2;
  std::uint32_t gpu_priority = 2;
  std::uint32_t memory_priority = 5;
  std::map<std::uint32_t, FakeRestoreThread> threads;
  // Property name ("priority_class", ...) to the failure text of its read or write.
  std::map<std::string, std::string> read_failures;
  std::map<std::string, std::string> write_failures;
};

struct FakeRestoreJob {
  bool frozen = true;
  int thaws = 0;
  int open_handles = 0;
};

class FakeRecoveryRestore final : public platform::RecoveryRestore {
 public:
  Result<std::unique_ptr<platform::RestoreProcess>> open_process(std::uint32_t process_id,
                                                                 std::uint32_t access) override;
  Result<std::unique_ptr<platform::RestoreJob>> open_job(std::string_view name) override;
  Result<bool> resume_suspended_thread(platform::RestoreProcess& process, std::uint32_t process_id,
                                       std::uint32_t thread_id, std::uint64_t thread_creation_time,
                                       std::uint16_t original_suspend_count,
                                       std::uint16_t expected_suspend_count) override;

  std::map<std::uint32_t, FakeRestoreProcessState> processes;
  std::map<std::string, FakeRestoreJob> jobs;
  std::map<std::uint32_t, std::string> open_failures;  // pid to failure text
  // "pid:property=value" for every successful write, in order.
  std::vector<std::string> writes;
  std::vector<std::uint32_t> opened_access;
};

}  // namespace quellmark::testing
