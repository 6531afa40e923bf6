#pragma once

// Process attribute reads and writes on Win32.

#include "platform/process_control.h"

namespace quellmark::platform::windows {

class WindowsProcessControl final : public ProcessControl {
 public:
  OsResult<std::uint32_t> priority_class(ProcessHandle& process) override;
  OsResult<void> set_priority_class(ProcessHandle& process, std::uint32_t value) override;
  OsResult<bool> priority_boost_disabled(ProcessHandle& process) override;
  OsResult<void> set_priority_boost_disabled(ProcessHandle& process, bool disabled) override;
  OsResult<std::uint32_t> memory_priority(ProcessHandle& process) override;
  OsResult<void> set_memory_priority(ProcessHandle& process, std::uint32_t value) override;
  OsResult<PowerThrottlingValue> power_throttling_state(ProcessHandle& process) override;
  OsResult<void> set_power_throttling_state(ProcessHandle& process,
                                            const PowerThrottlingValue& value) override;
  NtValue io_priority(ProcessHandle& process) override;
  std::uint32_t set_io_priority(ProcessHandle& process, std::uint32_t value) override;
  NtValue gpu_priority(ProcessHandle& process) override;
  std::uint32_t set_gpu_priority(ProcessHandle& process, std::int32_t value) override;
  std::uint32_t adjust_base_priority_privilege() override;
  OsResult<AffinityMasks> affinity_masks(ProcessHandle& process) override;
  OsResult<void> set_affinity_mask(ProcessHandle& process, std::uint64_t mask) override;
  OsResult<std::vector<std::uint32_t>> default_cpu_sets(ProcessHandle& process) override;
  OsResult<void> set_default_cpu_sets(ProcessHandle& process,
                                      const std::vector<std::uint32_t>& ids) override;
};

// The same native calls on a raw process handle (a HANDLE), for the watchdog's own restore.
NtValue query_io_priority_native(void* process);
std::uint32_t set_io_priority_native(void* process, std::uint32_t value);
NtValue query_gpu_priority_native(void* process);
std::uint32_t set_gpu_priority_native(void* process, std::int32_t value);
// Enables SeIncreaseBasePriorityPrivilege in the own token: 0 or the Win32 code.
std::uint32_t adjust_base_priority_privilege_native();

}  // namespace quellmark::platform::windows
