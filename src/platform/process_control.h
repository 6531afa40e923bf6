#pragma once

// Process attribute reads and writes on a handle the control layer opened and verified. Failures
// are classified here (NTSTATUS answers through nt_status_kind) and keep the system's code, so the
// control layer composes every text.

#include <cstdint>
#include <vector>

#include "platform/os_error.h"
#include "platform/processes.h"

namespace quellmark::platform {

// A native call's status and, for reads, the value it delivered.
struct NtValue {
  std::uint32_t status = 0;  // NTSTATUS bits; negative (high bit set) is a failure
  std::uint32_t value = 0;
};

// The PROCESS_POWER_THROTTLING_STATE fields.
struct PowerThrottlingValue {
  std::uint32_t version = 1;
  std::uint32_t control_mask = 0;
  std::uint32_t state_mask = 0;
};

inline bool nt_success(std::uint32_t status) { return (status & 0x80000000u) == 0; }

// GetProcessAffinityMask's two masks.
struct AffinityMasks {
  std::uint64_t process = 0;
  std::uint64_t system = 0;
};

class ProcessControl {
 public:
  virtual ~ProcessControl() = default;

  // GetPriorityClass (0 is a failure) and SetPriorityClass.
  virtual OsResult<std::uint32_t> priority_class(ProcessHandle& process) = 0;
  virtual OsResult<void> set_priority_class(ProcessHandle& process, std::uint32_t value) = 0;
  // GetProcessPriorityBoost / SetProcessPriorityBoost; true means boost disabled.
  virtual OsResult<bool> priority_boost_disabled(ProcessHandle& process) = 0;
  virtual OsResult<void> set_priority_boost_disabled(ProcessHandle& process, bool disabled) = 0;
  // Get/SetProcessInformation(ProcessMemoryPriority).
  virtual OsResult<std::uint32_t> memory_priority(ProcessHandle& process) = 0;
  virtual OsResult<void> set_memory_priority(ProcessHandle& process, std::uint32_t value) = 0;
  // Get/SetProcessInformation(ProcessPowerThrottling); reads go in with version 1, masks 0.
  virtual OsResult<PowerThrottlingValue> power_throttling_state(ProcessHandle& process) = 0;
  virtual OsResult<void> set_power_throttling_state(ProcessHandle& process,
                                                    const PowerThrottlingValue& value) = 0;
  // NtQueryInformationProcess / NtSetInformationProcess(ProcessIoPriority).
  virtual NtValue io_priority(ProcessHandle& process) = 0;
  virtual std::uint32_t set_io_priority(ProcessHandle& process, std::uint32_t value) = 0;
  // D3DKMTGet/SetProcessSchedulingPriorityClass; `value` holds the class as its 32 bits.
  virtual NtValue gpu_priority(ProcessHandle& process) = 0;
  virtual std::uint32_t set_gpu_priority(ProcessHandle& process, std::int32_t value) = 0;
  // Enables SeIncreaseBasePriorityPrivilege in the program's own token: 0 or the Win32 code.
  virtual std::uint32_t adjust_base_priority_privilege() = 0;
  // GetProcessAffinityMask / SetProcessAffinityMask (processor group 0).
  virtual OsResult<AffinityMasks> affinity_masks(ProcessHandle& process) = 0;
  virtual OsResult<void> set_affinity_mask(ProcessHandle& process, std::uint64_t mask) = 0;
  // GetProcessDefaultCpuSets, resolved at run time: the size query, then the ids as reported;
  // SetProcessDefaultCpuSets, where an empty list clears the process's default CPU Sets.
  virtual OsResult<std::vector<std::uint32_t>> default_cpu_sets(ProcessHandle& process) = 0;
  virtual OsResult<void> set_default_cpu_sets(ProcessHandle& process,
                                              const std::vector<std::uint32_t>& ids) = 0;
};

}  // namespace quellmark::platform
