#pragma once

// Job objects and thread suspension on Win32. The process snapshot calls are resolved at run
// time (Wine 8 lacks them; there the snapshot fails with ERROR_PROC_NOT_FOUND).

#include "platform/suspension_control.h"

namespace quellmark::platform::windows {

class WindowsSuspensionControl final : public SuspensionControl {
 public:
  std::optional<std::u16string> own_executable_path() override;
  OsResult<CreatedJob> create_job(std::string_view name) override;
  OsResult<bool> is_process_in_job(ProcessHandle& process, JobHandle* job) override;
  OsResult<void> assign_process(JobHandle& job, ProcessHandle& process) override;
  OsResult<void> set_job_frozen(JobHandle& job, bool frozen) override;
  Result<std::vector<ThreadSuspendCount>, SuspendCountFailure> suspend_counts(
      ProcessHandle& process) override;
  OsResult<std::unique_ptr<SuspendThreadHandle>> open_thread(std::uint32_t thread_id) override;
  OsResult<std::uint32_t> thread_process_id(SuspendThreadHandle& thread) override;
  OsResult<std::uint64_t> thread_creation_time(SuspendThreadHandle& thread) override;
  OsResult<std::uint32_t> thread_id_of(SuspendThreadHandle& thread) override;
  OsResult<std::uint32_t> suspend_thread(SuspendThreadHandle& thread) override;
  OsResult<std::uint32_t> resume_thread(SuspendThreadHandle& thread) override;
  OsResult<bool> thread_exited(SuspendThreadHandle& thread) override;
};

// The process-wide instance, for code that has no seam handed to it.
WindowsSuspensionControl& system_suspension_control();

}  // namespace quellmark::platform::windows
