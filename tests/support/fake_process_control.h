#pragma once

// The simulated machine's process attributes, kept per process instance (id and creation time,
// read through the fake process table's handle), with scripted failures and read-backs.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/process_control.h"
#include "support/fake_system.h"

namespace quellmark::testing {

class FakeProcessControl final : public platform::ProcessControl {
 public:
  explicit FakeProcessControl(FakeProcesses& processes) : processes_(processes) {}
  FakeProcessControl(const FakeProcessControl&) = delete;
  FakeProcessControl& operator=(const FakeProcessControl&) = delete;

  // The attributes of the newest process with this id.
  FakeAttributes& attributes(std::uint32_t pid);

  platform::OsResult<std::uint32_t> priority_class(platform::ProcessHandle& process) override;
  platform::OsResult<void> set_priority_class(platform::ProcessHandle& process,
                                              std::uint32_t value) override;
  platform::OsResult<bool> priority_boost_disabled(platform::ProcessHandle& process) override;
  platform::OsResult<void> set_priority_boost_disabled(platform::ProcessHandle& process,
                                                       bool disabled) override;
  platform::OsResult<std::uint32_t> memory_priority(platform::ProcessHandle& process) override;
  platform::OsResult<void> set_memory_priority(platform::ProcessHandle& process,
                                               std::uint32_t value) override;
  platform::OsResult<platform::PowerThrottlingValue> power_throttling_state(
      platform::ProcessHandle& process) override;
  platform::OsResult<void> set_power_throttling_state(
      platform::ProcessHandle& process, const platform::PowerThrottlingValue& value) override;
  // Turns what a power-throttling write stores (a stub that keeps the old state): (old, wanted).
  std::function<platform::PowerThrottlingValue(const platform::PowerThrottlingValue& old,
                                               const platform::PowerThrottlingValue& wanted)>
      stored_throttling;
  platform::NtValue io_priority(platform::ProcessHandle& process) override;
  std::uint32_t set_io_priority(platform::ProcessHandle& process, std::uint32_t value) override;
  platform::NtValue gpu_priority(platform::ProcessHandle& process) override;
  std::uint32_t set_gpu_priority(platform::ProcessHandle& process, std::int32_t value) override;
  std::uint32_t adjust_base_priority_privilege() override;
  platform::OsResult<platform::AffinityMasks> affinity_masks(
      platform::ProcessHandle& process) override;
  platform::OsResult<void> set_affinity_mask(platform::ProcessHandle& process,
                                             std::uint64_t mask) override;
  platform::OsResult<std::vector<std::uint32_t>> default_cpu_sets(
      platform::ProcessHandle& process) override;
  platform::OsResult<void> set_default_cpu_sets(platform::ProcessHandle& process,
                                                const std::vector<std::uint32_t>& ids) override;

  // The machine's system affinity mask.
  std::uint64_t system_affinity_mask = 0xFF;
  // Turn what an affinity or CPU Sets write stores (old, wanted), and what a CPU Sets read
  // reports of the held list.
  std::function<std::uint64_t(std::uint64_t old, std::uint64_t wanted)> stored_affinity;
  std::function<std::vector<std::uint32_t>(const std::vector<std::uint32_t>& old,
                                           const std::vector<std::uint32_t>& wanted)>
      stored_cpu_sets;
  std::function<std::vector<std::uint32_t>(const std::vector<std::uint32_t>& held)>
      reported_cpu_sets;

  // Scripted failures by call name ("SetPriorityClass", "GetPriorityClass", "SetIoPriority",
  // "GetProcessAffinityMask", "GetProcessDefaultCpuSets", ...): each entry
  // is consumed by one call; 0 lets that call succeed.
  std::map<std::string, std::vector<std::uint32_t>> failures;
  // Every call of that name on that process fails with the code while the entry stays.
  std::map<std::pair<std::string, std::uint32_t>, std::uint32_t, std::less<>> refusals;
  // Turns what a write stores (clamping, a stub that keeps the old value): (call, old, wanted).
  std::function<std::uint32_t(const std::string& call, std::uint32_t old, std::uint32_t wanted)>
      stored;
  // Runs before every call with its name and the process id.
  std::function<void(const std::string& call, std::uint32_t pid)> before_call;
  std::vector<std::uint32_t> privilege_results;  // consumed by adjust_base_priority_privilege
  int privilege_calls = 0;
  std::map<std::string, int> calls;
  // Off for benchmarks, where the counts would only cost time.
  bool record_calls = true;
  int writes = 0;

 private:
  FakeAttributes* instance(platform::ProcessHandle& process);
  std::optional<std::uint32_t> scripted(std::string_view call, std::uint32_t pid);
  std::uint32_t store(std::string_view call, std::uint32_t old, std::uint32_t wanted);

  // Process id and creation time; hashed so lookups stay constant-time for the benchmarks.
  struct InstanceHash {
    std::size_t operator()(const std::pair<std::uint32_t, std::uint64_t>& key) const {
      return std::hash<std::uint64_t>{}(key.second * 0x9E3779B97F4A7C15ull ^ key.first);
    }
  };

  static std::uint64_t next_serial();
  FakeAttributes& attributes_of(FakeProcess& process, std::uint64_t creation);

  FakeProcesses& processes_;
  const std::uint64_t serial_ = next_serial();
  std::unordered_map<std::pair<std::uint32_t, std::uint64_t>, FakeAttributes, InstanceHash>
      instances_;
};

}  // namespace quellmark::testing
