#include "platform/windows/suspension_control.h"

#include <windows.h>

#include <vector>

#include "platform/windows/dynamic_function.h"
#include "platform/windows/handle.h"
#include "platform/windows/job_freeze.h"
#include "platform/windows/processes.h"
#include "platform/windows/wide.h"
#include "platform/windows/win_error.h"

namespace quellmark::platform::windows {

namespace {

// Process snapshot declarations, from the public documentation (mingw-w64 10 has none).
using Hpss = HANDLE;
using HpssWalk = HANDLE;
constexpr DWORD kPssCaptureThreads = 0x00000080;
constexpr int kPssWalkThreads = 3;

struct PssThreadEntry {
  DWORD exit_status;
  void* teb_base_address;
  DWORD process_id;
  DWORD thread_id;
  ULONG_PTR affinity_mask;
  LONG priority;
  LONG base_priority;
  void* last_syscall_first_argument;
  WORD last_syscall_number;
  FILETIME create_time;
  FILETIME exit_time;
  FILETIME kernel_time;
  FILETIME user_time;
  void* win32_start_address;
  FILETIME capture_time;
  DWORD flags;
  WORD suspend_count;
  WORD size_of_context_record;
  void* context_record;
};
static_assert(sizeof(PssThreadEntry) == 120);

using PssCaptureSnapshotFn = DWORD WINAPI(HANDLE, DWORD, DWORD, Hpss*);
using PssFreeSnapshotFn = DWORD WINAPI(HANDLE, Hpss);
using PssWalkMarkerCreateFn = DWORD WINAPI(const void*, HpssWalk*);
using PssWalkMarkerFreeFn = DWORD WINAPI(HpssWalk);
using PssWalkSnapshotFn = DWORD WINAPI(Hpss, int, HpssWalk, void*, DWORD);

template <class Fn>
Fn* kernel32(const char* name) {
  return resolve_function<Fn>(L"kernel32.dll", name);
}

class WindowsJob final : public JobHandle {
 public:
  explicit WindowsJob(HANDLE handle) : handle_(handle) {}
  HANDLE get() const { return handle_.get(); }

 private:
  UniqueHandle handle_;
};

class WindowsSuspendThread final : public SuspendThreadHandle {
 public:
  WindowsSuspendThread(HANDLE handle, std::uint32_t id) : handle_(handle), id_(id) {}
  std::uint32_t thread_id() const override { return id_; }
  HANDLE get() const { return handle_.get(); }

 private:
  UniqueHandle handle_;
  std::uint32_t id_;
};

HANDLE native(JobHandle& job) { return static_cast<WindowsJob&>(job).get(); }
HANDLE native(SuspendThreadHandle& thread) {
  return static_cast<WindowsSuspendThread&>(thread).get();
}
HANDLE native(ProcessHandle& process) { return native_process_handle(process); }

Err<OsError> last_error() { return Err<OsError>{last_process_error()}; }

std::uint64_t filetime(const FILETIME& time) {
  return (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

// A snapshot and its walk marker, each freed on every path.
struct PssSnapshot {
  HANDLE process = nullptr;
  Hpss snapshot = nullptr;
  HpssWalk marker = nullptr;
  ~PssSnapshot() {
    if (marker) {
      if (auto* free_marker = kernel32<PssWalkMarkerFreeFn>("PssWalkMarkerFree"))
        free_marker(marker);
    }
    if (snapshot) {
      // Freed with the program's own process handle, as the snapshot lives in this process.
      if (auto* free_snapshot = kernel32<PssFreeSnapshotFn>("PssFreeSnapshot"))
        free_snapshot(GetCurrentProcess(), snapshot);
    }
  }
};

}  // namespace

std::optional<std::u16string> WindowsSuspensionControl::own_executable_path() {
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    const DWORD length =
        GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return std::nullopt;
    if (length < buffer.size()) return std::u16string(buffer.begin(), buffer.begin() + length);
    if (buffer.size() >= 32768) return std::nullopt;
    buffer.resize(buffer.size() * 2);
  }
}

OsResult<CreatedJob> WindowsSuspensionControl::create_job(std::string_view name) {
  const std::wstring wide = to_wide(name);
  SetLastError(0);
  HANDLE job = CreateJobObjectW(nullptr, wide.c_str());
  if (!job) return last_error();
  const bool existed = GetLastError() == ERROR_ALREADY_EXISTS;
  return CreatedJob{std::make_unique<WindowsJob>(job), existed};
}

OsResult<bool> WindowsSuspensionControl::is_process_in_job(ProcessHandle& process, JobHandle* job) {
  HANDLE job_handle = job ? native(*job) : nullptr;
  BOOL member = FALSE;
  if (IsProcessInJob(native(process), job_handle, &member)) return member != FALSE;
  // Older Windows (and Wine 8) want PROCESS_QUERY_INFORMATION for this question, which the
  // job-assignment rights lack. The caller's verified handle keeps the id from being reused, so
  // a second handle by id names the same instance.
  if (GetLastError() != ERROR_ACCESS_DENIED) return last_error();
  UniqueHandle query(OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, process.pid()));
  if (!query || !IsProcessInJob(query.get(), job_handle, &member)) return last_error();
  return member != FALSE;
}

OsResult<void> WindowsSuspensionControl::assign_process(JobHandle& job, ProcessHandle& process) {
  if (!AssignProcessToJobObject(native(job), native(process))) return last_error();
  return {};
}

OsResult<void> WindowsSuspensionControl::set_job_frozen(JobHandle& job, bool frozen) {
  if (!set_job_freeze_native(native(job), frozen)) {
    // A system without the freeze refuses its information class.
    const DWORD code = GetLastError();
    OsError error = process_error(code);
    error.kind = information_class_error_kind(code);
    return Err<OsError>{std::move(error)};
  }
  return {};
}

Result<std::vector<ThreadSuspendCount>, SuspendCountFailure>
WindowsSuspensionControl::suspend_counts(ProcessHandle& process) {
  using Call = SuspendCountFailure::Call;
  auto* capture = kernel32<PssCaptureSnapshotFn>("PssCaptureSnapshot");
  auto* create_marker = kernel32<PssWalkMarkerCreateFn>("PssWalkMarkerCreate");
  auto* walk = kernel32<PssWalkSnapshotFn>("PssWalkSnapshot");
  const auto failure = [](Call call, DWORD code) {
    return err(SuspendCountFailure{call, process_error(code)});
  };
  if (!capture) return failure(Call::Capture, kMissingFunctionError);
  if (!create_marker) return failure(Call::WalkMarkerCreate, kMissingFunctionError);
  if (!walk) return failure(Call::Walk, kMissingFunctionError);

  PssSnapshot owned;
  if (DWORD code = capture(native(process), kPssCaptureThreads, 0, &owned.snapshot)) {
    owned.snapshot = nullptr;
    return failure(Call::Capture, code);
  }
  if (DWORD code = create_marker(nullptr, &owned.marker)) {
    owned.marker = nullptr;
    return failure(Call::WalkMarkerCreate, code);
  }
  std::vector<ThreadSuspendCount> counts;
  for (;;) {
    PssThreadEntry entry{};
    const DWORD code = walk(owned.snapshot, kPssWalkThreads, owned.marker, &entry, sizeof entry);
    if (code == ERROR_NO_MORE_ITEMS) return counts;
    if (code != 0) return failure(Call::Walk, code);
    counts.push_back({filetime(entry.create_time), entry.thread_id, entry.suspend_count});
  }
}

OsResult<std::unique_ptr<SuspendThreadHandle>> WindowsSuspensionControl::open_thread(
    std::uint32_t thread_id) {
  HANDLE thread = OpenThread(THREAD_QUERY_LIMITED_INFORMATION | THREAD_SUSPEND_RESUME, FALSE,
                             thread_id);
  if (!thread) return last_error();
  return std::unique_ptr<SuspendThreadHandle>(
      std::make_unique<WindowsSuspendThread>(thread, thread_id));
}

OsResult<std::uint32_t> WindowsSuspensionControl::thread_process_id(SuspendThreadHandle& thread) {
  const DWORD pid = GetProcessIdOfThread(native(thread));
  if (pid == 0) return last_error();
  return static_cast<std::uint32_t>(pid);
}

OsResult<std::uint64_t> WindowsSuspensionControl::thread_creation_time(
    SuspendThreadHandle& thread) {
  FILETIME created, exited, kernel, user;
  if (!GetThreadTimes(native(thread), &created, &exited, &kernel, &user)) return last_error();
  return filetime(created);
}

OsResult<std::uint32_t> WindowsSuspensionControl::thread_id_of(SuspendThreadHandle& thread) {
  const DWORD id = GetThreadId(native(thread));
  if (id == 0) return last_error();
  return static_cast<std::uint32_t>(id);
}

OsResult<std::uint32_t> WindowsSuspensionControl::suspend_thread(SuspendThreadHandle& thread) {
  const DWORD previous = SuspendThread(native(thread));
  if (previous == static_cast<DWORD>(-1)) return last_error();
  return static_cast<std::uint32_t>(previous);
}

OsResult<std::uint32_t> WindowsSuspensionControl::resume_thread(SuspendThreadHandle& thread) {
  const DWORD previous = ResumeThread(native(thread));
  if (previous == static_cast<DWORD>(-1)) return last_error();
  return static_cast<std::uint32_t>(previous);
}

OsResult<bool> WindowsSuspensionControl::thread_exited(SuspendThreadHandle& thread) {
  DWORD code = 0;
  if (!GetExitCodeThread(native(thread), &code)) return last_error();
  return code != STILL_ACTIVE;
}

WindowsSuspensionControl& system_suspension_control() {
  static WindowsSuspensionControl control;
  return control;
}

}  // namespace quellmark::platform::windows
