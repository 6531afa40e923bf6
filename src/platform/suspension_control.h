#pragma once

// Freezing processes: named job objects (create, membership, assignment, freeze) and the
// thread-by-thread way (suspend, resume, exit code, the suspend-count snapshot). Shaped after the
// Win32 calls; failures are classified here and keep the system's code for the callers' texts.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "platform/os_error.h"
#include "platform/processes.h"

namespace quellmark::platform {

// A job object handle, closed by the destructor.
class JobHandle {
 public:
  virtual ~JobHandle() = default;
};

// A thread opened with THREAD_QUERY_LIMITED_INFORMATION | THREAD_SUSPEND_RESUME; closed by the
// destructor.
class SuspendThreadHandle {
 public:
  virtual ~SuspendThreadHandle() = default;
  // The id the handle was opened for.
  virtual std::uint32_t thread_id() const = 0;
};

struct CreatedJob {
  std::unique_ptr<JobHandle> job;
  bool already_existed = false;  // ERROR_ALREADY_EXISTS after the create
};

// One thread of a process snapshot.
struct ThreadSuspendCount {
  std::uint64_t thread_creation_time = 0;
  std::uint32_t thread_id = 0;
  std::uint16_t suspend_count = 0;
  friend bool operator==(const ThreadSuspendCount&, const ThreadSuspendCount&) = default;
};

// Which call of the snapshot failed, with its error.
struct SuspendCountFailure {
  enum class Call : std::uint8_t { Capture, WalkMarkerCreate, Walk };
  Call call = Call::Capture;
  OsError error;
};

class SuspensionControl {
 public:
  virtual ~SuspensionControl() = default;

  // The program's own executable path as the system gives it (UTF-16 units); absent when it
  // cannot be read.
  virtual std::optional<std::u16string> own_executable_path() = 0;

  // CreateJobObjectW(no security attributes, name) after SetLastError(0).
  virtual OsResult<CreatedJob> create_job(std::string_view name) = 0;
  // IsProcessInJob; a null job asks about any job.
  virtual OsResult<bool> is_process_in_job(ProcessHandle& process, JobHandle* job) = 0;
  virtual OsResult<void> assign_process(JobHandle& job, ProcessHandle& process) = 0;
  // SetInformationJobObject(JobObjectFreezeInformation) with the freeze operation only; a system
  // without the freeze fails as NotSupported.
  virtual OsResult<void> set_job_frozen(JobHandle& job, bool frozen) = 0;

  // Every thread of the process with its creation time and suspend count (PssCaptureSnapshot
  // with PSS_CAPTURE_THREADS and a walk of its threads).
  virtual Result<std::vector<ThreadSuspendCount>, SuspendCountFailure> suspend_counts(
      ProcessHandle& process) = 0;

  virtual OsResult<std::unique_ptr<SuspendThreadHandle>> open_thread(std::uint32_t thread_id) = 0;
  virtual OsResult<std::uint32_t> thread_process_id(SuspendThreadHandle& thread) = 0;
  virtual OsResult<std::uint64_t> thread_creation_time(SuspendThreadHandle& thread) = 0;
  virtual OsResult<std::uint32_t> thread_id_of(SuspendThreadHandle& thread) = 0;  // GetThreadId
  // SuspendThread and ResumeThread: the previous suspend count.
  virtual OsResult<std::uint32_t> suspend_thread(SuspendThreadHandle& thread) = 0;
  virtual OsResult<std::uint32_t> resume_thread(SuspendThreadHandle& thread) = 0;
  // GetExitCodeThread: whether the thread has ended (its exit code is no longer STILL_ACTIVE).
  virtual OsResult<bool> thread_exited(SuspendThreadHandle& thread) = 0;
};

}  // namespace quellmark::platform
