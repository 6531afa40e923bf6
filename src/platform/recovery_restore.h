#pragma once

// What the crash-recovery watchdog needs of the machine to put journaled changes back: processes
// opened by id, their properties by kind, threads, and job objects by name. Failure texts are
// final (they name the call and the Win32 code); a target that is gone is not a failure.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace quellmark::platform {

namespace restore_access {
// PROCESS_SET_INFORMATION | PROCESS_QUERY_LIMITED_INFORMATION
inline constexpr std::uint32_t kSetAndQueryLimited = 0x1200;
// PROCESS_QUERY_INFORMATION
inline constexpr std::uint32_t kQuery = 0x0400;
}  // namespace restore_access

struct ThrottlingValues {
  std::uint32_t version = 0;
  std::uint32_t control_mask = 0;
  std::uint32_t state_mask = 0;
  friend bool operator==(const ThrottlingValues&, const ThrottlingValues&) = default;
};

// One thread opened with THREAD_SET_INFORMATION | THREAD_QUERY_INFORMATION.
class RestoreThread {
 public:
  virtual ~RestoreThread() = default;
  virtual Result<std::uint64_t> creation_time() = 0;
  virtual Result<std::uint32_t> process_id() = 0;
  virtual Result<std::int32_t> priority() = 0;
  virtual Result<void> set_priority(std::int32_t priority) = 0;
};

// One opened process; closed by the destructor. Each read and write is one property kind of the
// journal; the write texts are "Recovery mutation failed with error {}." unless the kind says
// otherwise.
class RestoreProcess {
 public:
  virtual ~RestoreProcess() = default;

  // GetExitCodeProcess reports STILL_ACTIVE.
  virtual Result<bool> still_active() = 0;
  virtual Result<std::uint64_t> creation_time() = 0;
  virtual Result<std::string> image_path() = 0;

  virtual Result<std::uint32_t> priority_class() = 0;
  virtual Result<void> set_priority_class(std::uint32_t value) = 0;
  virtual Result<ThrottlingValues> power_throttling() = 0;
  virtual Result<void> set_power_throttling(const ThrottlingValues& value) = 0;
  virtual Result<std::uint64_t> affinity() = 0;
  virtual Result<void> set_affinity(std::uint64_t mask) = 0;
  virtual Result<std::vector<std::uint32_t>> default_cpu_sets() = 0;
  virtual Result<void> set_default_cpu_sets(const std::vector<std::uint32_t>& ids) = 0;
  virtual Result<bool> priority_boost_disabled() = 0;
  virtual Result<void> set_priority_boost_disabled(bool disabled) = 0;
  virtual Result<std::uint32_t> io_priority() = 0;
  virtual Result<void> set_io_priority(std::uint32_t value) = 0;
  virtual Result<std::uint32_t> gpu_priority() = 0;
  virtual Result<void> set_gpu_priority(std::uint32_t value) = 0;
  virtual Result<std::uint32_t> memory_priority() = 0;
  virtual Result<void> set_memory_priority(std::uint32_t value) = 0;

  // OpenThread by id; null when the thread is gone (ERROR_INVALID_PARAMETER).
  virtual Result<std::unique_ptr<RestoreThread>> open_thread(std::uint32_t thread_id) = 0;
};

// A job object opened with JOB_OBJECT_SET_ATTRIBUTES; closed by the destructor.
class RestoreJob {
 public:
  virtual ~RestoreJob() = default;
  // Lifts the job's freeze ("Thawing suspended job failed with error {}.").
  virtual Result<void> thaw() = 0;
};

class RecoveryRestore {
 public:
  virtual ~RecoveryRestore() = default;
  // OpenProcess; null when the process is gone (ERROR_INVALID_PARAMETER).
  virtual Result<std::unique_ptr<RestoreProcess>> open_process(std::uint32_t process_id,
                                                               std::uint32_t access) = 0;
  // OpenJobObjectW ("OpenJobObjectW failed with error {}.").
  virtual Result<std::unique_ptr<RestoreJob>> open_job(std::string_view name) = 0;
  // Resumes a thread the program suspended once when its count still shows that suspension;
  // true when it resumed. Success without resuming when the thread is gone or its count says
  // otherwise.
  virtual Result<bool> resume_suspended_thread(RestoreProcess& process, std::uint32_t process_id,
                                               std::uint32_t thread_id,
                                               std::uint64_t thread_creation_time,
                                               std::uint16_t original_suspend_count,
                                               std::uint16_t expected_suspend_count) = 0;
};

}  // namespace quellmark::platform
