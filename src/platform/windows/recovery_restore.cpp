#include "platform/windows/recovery_restore.h"

#include <windows.h>

#include <atomic>
#include <vector>

#include "platform/native_priority.h"
#include "platform/thread_suspension.h"
#include "platform/windows/dynamic_function.h"
#include "platform/windows/handle.h"
#include "platform/windows/job_freeze.h"
#include "platform/windows/process_control.h"
#include "platform/windows/processes.h"
#include "platform/windows/suspension_control.h"
#include "platform/windows/wide.h"

namespace quellmark::platform::windows {

namespace {

// PROCESS_INFORMATION_CLASS values, from the public documentation.
constexpr int kProcessMemoryPriority = 0;
constexpr int kProcessPowerThrottling = 4;

struct PowerThrottlingState {
  ULONG version;
  ULONG control_mask;
  ULONG state_mask;
};

using GetProcessInformationFn = BOOL WINAPI(HANDLE, int, LPVOID, DWORD);
using SetProcessInformationFn = BOOL WINAPI(HANDLE, int, LPVOID, DWORD);
using GetProcessDefaultCpuSetsFn = BOOL WINAPI(HANDLE, PULONG, ULONG, PULONG);
using SetProcessDefaultCpuSetsFn = BOOL WINAPI(HANDLE, const ULONG*, ULONG);

std::string code_text(std::string head, DWORD code) { return head + std::to_string(code) + "."; }

std::string mutation_failed() {
  return code_text("Recovery mutation failed with error ", GetLastError());
}

// Asked for once per watchdog process, like the program's own flag.
std::atomic<bool>& base_priority_privilege_enabled() {
  static std::atomic<bool> enabled{false};
  return enabled;
}

std::uint64_t filetime(const FILETIME& time) {
  return (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

class Thread final : public RestoreThread {
 public:
  Thread(HANDLE handle, std::uint32_t id) : handle_(handle), id_(id) {}

  Result<std::uint64_t> creation_time() override {
    FILETIME created, exited, kernel, user;
    if (!GetThreadTimes(handle_.get(), &created, &exited, &kernel, &user))
      return fail(code_text("GetThreadTimes failed with error ", GetLastError()));
    return filetime(created);
  }
  Result<std::uint32_t> process_id() override {
    const DWORD pid = GetProcessIdOfThread(handle_.get());
    if (pid == 0)
      return fail("GetProcessIdOfThread(" + std::to_string(id_) + ") failed with error " +
                  std::to_string(GetLastError()) + ".");
    return static_cast<std::uint32_t>(pid);
  }
  Result<std::int32_t> priority() override {
    const int value = GetThreadPriority(handle_.get());
    if (value == THREAD_PRIORITY_ERROR_RETURN)
      return fail("GetThreadPriority(" + std::to_string(id_) + ") failed with error " +
                  std::to_string(GetLastError()) + ".");
    return static_cast<std::int32_t>(value);
  }
  Result<void> set_priority(std::int32_t priority) override {
    if (!SetThreadPriority(handle_.get(), priority))
      return fail("SetThreadPriority(" + std::to_string(id_) + ") failed with error " +
                  std::to_string(GetLastError()) + ".");
    return {};
  }

 private:
  UniqueHandle handle_;
  std::uint32_t id_;
};

class Process final : public RestoreProcess {
 public:
  Process(HANDLE handle, std::uint32_t id) : handle_(handle), id_(id) {}

  Result<bool> still_active() override {
    DWORD code = 0;
    if (!GetExitCodeProcess(handle_.get(), &code))
      return fail("GetExitCodeProcess(" + std::to_string(id_) + ") failed with error " +
                  std::to_string(GetLastError()) + ".");
    return code == STILL_ACTIVE;
  }

  Result<std::uint64_t> creation_time() override {
    FILETIME created, exited, kernel, user;
    if (!GetProcessTimes(handle_.get(), &created, &exited, &kernel, &user))
      return fail(code_text("GetProcessTimes failed with error ", GetLastError()));
    return filetime(created);
  }

  Result<std::string> image_path() override {
    std::vector<wchar_t> buffer(32768);
    DWORD size = static_cast<DWORD>(buffer.size());
    if (!QueryFullProcessImageNameW(handle_.get(), 0, buffer.data(), &size))
      return fail(code_text("QueryFullProcessImageNameW failed with error ", GetLastError()));
    return to_utf8(std::wstring_view(buffer.data(), size));
  }

  Result<std::uint32_t> priority_class() override {
    const DWORD value = GetPriorityClass(handle_.get());
    if (value == 0) return fail(code_text("GetPriorityClass failed with error ", GetLastError()));
    return static_cast<std::uint32_t>(value);
  }
  Result<void> set_priority_class(std::uint32_t value) override {
    if (!SetPriorityClass(handle_.get(), value)) return fail(mutation_failed());
    return {};
  }

  Result<ThrottlingValues> power_throttling() override {
    PowerThrottlingState state{1, 0, 0};
    if (!get_information(kProcessPowerThrottling, &state, sizeof state))
      return fail(code_text("GetProcessInformation failed with error ", GetLastError()));
    return ThrottlingValues{state.version, state.control_mask, state.state_mask};
  }
  Result<void> set_power_throttling(const ThrottlingValues& value) override {
    PowerThrottlingState state{value.version, value.control_mask, value.state_mask};
    if (!set_information(kProcessPowerThrottling, &state, sizeof state))
      return fail(mutation_failed());
    return {};
  }

  Result<std::uint64_t> affinity() override {
    DWORD_PTR process = 0, system = 0;
    if (!GetProcessAffinityMask(handle_.get(), &process, &system))
      return fail(code_text("GetProcessAffinityMask failed with error ", GetLastError()));
    return static_cast<std::uint64_t>(process);
  }
  Result<void> set_affinity(std::uint64_t mask) override {
    if (!SetProcessAffinityMask(handle_.get(), static_cast<DWORD_PTR>(mask)))
      return fail(mutation_failed());
    return {};
  }

  Result<std::vector<std::uint32_t>> default_cpu_sets() override {
    auto* get =
        resolve_function<GetProcessDefaultCpuSetsFn>(L"kernel32.dll", "GetProcessDefaultCpuSets");
    const auto failed = [] {
      return fail(code_text("GetProcessDefaultCpuSets failed with error ", GetLastError()));
    };
    if (!get) return failed();
    ULONG count = 0;
    if (get(handle_.get(), nullptr, 0, &count)) return std::vector<std::uint32_t>();
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) return failed();
    std::vector<ULONG> ids(count);
    ULONG returned = 0;
    if (!get(handle_.get(), ids.data(), count, &returned)) return failed();
    ids.resize(std::min<ULONG>(returned, count));
    return std::vector<std::uint32_t>(ids.begin(), ids.end());
  }
  Result<void> set_default_cpu_sets(const std::vector<std::uint32_t>& ids) override {
    auto* set =
        resolve_function<SetProcessDefaultCpuSetsFn>(L"kernel32.dll", "SetProcessDefaultCpuSets");
    if (!set) return fail(mutation_failed());
    const std::vector<ULONG> list(ids.begin(), ids.end());
    if (!set(handle_.get(), list.empty() ? nullptr : list.data(), static_cast<ULONG>(list.size())))
      return fail(mutation_failed());
    return {};
  }

  Result<bool> priority_boost_disabled() override {
    BOOL disabled = FALSE;
    if (!GetProcessPriorityBoost(handle_.get(), &disabled))
      return fail(code_text("GetProcessPriorityBoost failed with error ", GetLastError()));
    return disabled != FALSE;
  }
  Result<void> set_priority_boost_disabled(bool disabled) override {
    if (!SetProcessPriorityBoost(handle_.get(), disabled ? TRUE : FALSE))
      return fail(mutation_failed());
    return {};
  }

  Result<std::uint32_t> io_priority() override {
    return restore_read_io_priority(query_io_priority_native(handle_.get()));
  }
  Result<void> set_io_priority(std::uint32_t value) override {
    return restore_write_io_priority(
        [this](std::uint32_t hint) { return set_io_priority_native(handle_.get(), hint); },
        adjust_base_priority_privilege_native, value, base_priority_privilege_enabled());
  }
  Result<std::uint32_t> gpu_priority() override {
    return restore_read_gpu_priority(query_gpu_priority_native(handle_.get()));
  }
  Result<void> set_gpu_priority(std::uint32_t value) override {
    return restore_write_gpu_priority(
        [this](std::int32_t priority) { return set_gpu_priority_native(handle_.get(), priority); },
        value);
  }

  Result<std::uint32_t> memory_priority() override {
    ULONG priority = 0;
    if (!get_information(kProcessMemoryPriority, &priority, sizeof priority))
      return fail(code_text("GetProcessInformation failed with error ", GetLastError()));
    return static_cast<std::uint32_t>(priority);
  }
  Result<void> set_memory_priority(std::uint32_t value) override {
    ULONG priority = value;
    if (!set_information(kProcessMemoryPriority, &priority, sizeof priority))
      return fail(mutation_failed());
    return {};
  }

  Result<std::unique_ptr<RestoreThread>> open_thread(std::uint32_t thread_id) override {
    HANDLE thread = OpenThread(THREAD_SET_INFORMATION | THREAD_QUERY_INFORMATION, FALSE, thread_id);
    if (!thread) {
      const DWORD code = GetLastError();
      if (code == ERROR_INVALID_PARAMETER) return std::unique_ptr<RestoreThread>();
      return fail("OpenThread(" + std::to_string(thread_id) + ") failed with error " +
                  std::to_string(code) + ".");
    }
    return std::unique_ptr<RestoreThread>(std::make_unique<Thread>(thread, thread_id));
  }

 private:
  bool get_information(int kind, void* data, DWORD size) {
    auto* get = resolve_function<GetProcessInformationFn>(L"kernel32.dll", "GetProcessInformation");
    return get && get(handle_.get(), kind, data, size);
  }
  bool set_information(int kind, void* data, DWORD size) {
    auto* set = resolve_function<SetProcessInformationFn>(L"kernel32.dll", "SetProcessInformation");
    return set && set(handle_.get(), kind, data, size);
  }

  UniqueHandle handle_;
  std::uint32_t id_;
};

class Job final : public RestoreJob {
 public:
  explicit Job(HANDLE handle) : handle_(handle) {}
  Result<void> thaw() override {
    if (!set_job_freeze_native(handle_.get(), false))
      return fail(code_text("Thawing suspended job failed with error ", GetLastError()));
    return {};
  }

 private:
  UniqueHandle handle_;
};

}  // namespace

Result<std::unique_ptr<RestoreProcess>> WindowsRecoveryRestore::open_process(
    std::uint32_t process_id, std::uint32_t access) {
  HANDLE process = OpenProcess(access, FALSE, process_id);
  if (!process) {
    const DWORD code = GetLastError();
    if (code == ERROR_INVALID_PARAMETER) return std::unique_ptr<RestoreProcess>();
    return fail("OpenProcess(" + std::to_string(process_id) + ") failed with error " +
                std::to_string(code) + ".");
  }
  return std::unique_ptr<RestoreProcess>(std::make_unique<Process>(process, process_id));
}

Result<std::unique_ptr<RestoreJob>> WindowsRecoveryRestore::open_job(std::string_view name) {
  const std::wstring wide = to_wide(name);
  HANDLE job = OpenJobObjectW(JOB_OBJECT_SET_ATTRIBUTES, FALSE, wide.c_str());
  if (!job) return fail(code_text("OpenJobObjectW failed with error ", GetLastError()));
  return std::unique_ptr<RestoreJob>(std::make_unique<Job>(job));
}

Result<bool> WindowsRecoveryRestore::resume_suspended_thread(
    RestoreProcess&, std::uint32_t process_id, std::uint32_t thread_id,
    std::uint64_t thread_creation_time, std::uint16_t original_suspend_count,
    std::uint16_t expected_suspend_count) {
  // The identified process stays open meanwhile, so its id names the same instance.
  WindowsProcesses processes;
  auto process = processes.open_process(process_id, restore_access::kQuery);
  if (!process) {
    if (process.error().code == ERROR_INVALID_PARAMETER) return false;
    return fail("OpenProcess(" + std::to_string(process_id) + ") failed with error " +
                std::to_string(process.error().code) + ".");
  }
  return restore_thread_suspension(suspension_, **process, process_id, thread_id,
                                   thread_creation_time, original_suspend_count,
                                   expected_suspend_count);
}

WindowsRecoveryRestore::WindowsRecoveryRestore() : suspension_(system_suspension_control()) {}

}  // namespace quellmark::platform::windows
