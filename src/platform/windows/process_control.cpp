#include "platform/windows/process_control.h"

#include <windows.h>

#include "platform/windows/dynamic_function.h"
#include "platform/windows/handle.h"
#include "platform/windows/win_error.h"

namespace quellmark::platform::windows {

namespace {

constexpr DWORD kAttributeAccess = PROCESS_SET_INFORMATION | PROCESS_QUERY_LIMITED_INFORMATION;
constexpr int kProcessIoPriorityClass = 33;
constexpr int kProcessMemoryPriorityClass = 0;             // ProcessMemoryPriority
constexpr int kProcessPowerThrottlingClass = 4;            // ProcessPowerThrottling
constexpr std::uint32_t kStatusProcNotFound = 0xC000007A;  // the export is missing
constexpr std::uint32_t kStatusAccessDeniedNt = 0xC0000022;

using GetProcessInformationFn = BOOL WINAPI(HANDLE, int, LPVOID, DWORD);
using SetProcessInformationFn = BOOL WINAPI(HANDLE, int, LPVOID, DWORD);
using NtQueryInformationProcessFn = LONG NTAPI(HANDLE, int, PVOID, ULONG, PULONG);
using NtSetInformationProcessFn = LONG NTAPI(HANDLE, int, PVOID, ULONG);
using GetGpuClassFn = LONG APIENTRY(HANDLE, INT*);
using SetGpuClassFn = LONG APIENTRY(HANDLE, INT);

Err<OsError> last_error() { return Err<OsError>{last_windows_error()}; }
Err<OsError> error_of(DWORD code) { return Err<OsError>{windows_error(code)}; }

// The observation seam keeps its handle type private. While the caller holds its verified
// handle the process id cannot be reused, so a second handle by id names the same instance.
class Attributes {
 public:
  explicit Attributes(ProcessHandle& process)
      : handle_(OpenProcess(kAttributeAccess, FALSE, process.pid())),
        open_error_(handle_ ? 0 : GetLastError()) {}
  HANDLE get() const { return handle_.get(); }
  DWORD open_error() const { return open_error_; }

 private:
  UniqueHandle handle_;
  DWORD open_error_;
};

template <class Fn>
Fn* kernel32(const char* name) {
  return resolve_function<Fn>(L"kernel32.dll", name);
}

template <class Fn>
Fn* ntdll(const char* name) {
  return resolve_function<Fn>(L"ntdll.dll", name);
}

}  // namespace

OsResult<std::uint32_t> WindowsProcessControl::priority_class(ProcessHandle& process) {
  Attributes handle(process);
  if (!handle.get()) return error_of(handle.open_error());
  const DWORD value = GetPriorityClass(handle.get());
  if (value == 0) return last_error();
  return static_cast<std::uint32_t>(value);
}

OsResult<void> WindowsProcessControl::set_priority_class(ProcessHandle& process,
                                                         std::uint32_t value) {
  Attributes handle(process);
  if (!handle.get()) return error_of(handle.open_error());
  if (!SetPriorityClass(handle.get(), value)) return last_error();
  return {};
}

OsResult<bool> WindowsProcessControl::priority_boost_disabled(ProcessHandle& process) {
  Attributes handle(process);
  if (!handle.get()) return error_of(handle.open_error());
  BOOL disabled = FALSE;
  if (!GetProcessPriorityBoost(handle.get(), &disabled)) return last_error();
  return disabled != FALSE;
}

OsResult<void> WindowsProcessControl::set_priority_boost_disabled(ProcessHandle& process,
                                                                  bool disabled) {
  Attributes handle(process);
  if (!handle.get()) return error_of(handle.open_error());
  if (!SetProcessPriorityBoost(handle.get(), disabled ? TRUE : FALSE)) return last_error();
  return {};
}

OsResult<std::uint32_t> WindowsProcessControl::memory_priority(ProcessHandle& process) {
  static GetProcessInformationFn* const fn =
      kernel32<GetProcessInformationFn>("GetProcessInformation");
  if (!fn) return error_of(kMissingFunctionError);
  Attributes handle(process);
  if (!handle.get()) return error_of(handle.open_error());
  ULONG value = 0;
  if (!fn(handle.get(), kProcessMemoryPriorityClass, &value, sizeof value)) return last_error();
  return static_cast<std::uint32_t>(value);
}

OsResult<void> WindowsProcessControl::set_memory_priority(ProcessHandle& process,
                                                          std::uint32_t value) {
  static SetProcessInformationFn* const fn =
      kernel32<SetProcessInformationFn>("SetProcessInformation");
  if (!fn) return error_of(kMissingFunctionError);
  Attributes handle(process);
  if (!handle.get()) return error_of(handle.open_error());
  ULONG level = value;
  if (!fn(handle.get(), kProcessMemoryPriorityClass, &level, sizeof level)) return last_error();
  return {};
}

OsResult<PowerThrottlingValue> WindowsProcessControl::power_throttling_state(
    ProcessHandle& process) {
  static GetProcessInformationFn* const fn =
      kernel32<GetProcessInformationFn>("GetProcessInformation");
  if (!fn) return error_of(kMissingFunctionError);
  Attributes handle(process);
  if (!handle.get()) return error_of(handle.open_error());
  PROCESS_POWER_THROTTLING_STATE state{};
  state.Version = 1;
  if (!fn(handle.get(), kProcessPowerThrottlingClass, &state, sizeof state)) return last_error();
  return PowerThrottlingValue{state.Version, state.ControlMask, state.StateMask};
}

OsResult<void> WindowsProcessControl::set_power_throttling_state(
    ProcessHandle& process, const PowerThrottlingValue& value) {
  static SetProcessInformationFn* const fn =
      kernel32<SetProcessInformationFn>("SetProcessInformation");
  if (!fn) return error_of(kMissingFunctionError);
  Attributes handle(process);
  if (!handle.get()) return error_of(handle.open_error());
  PROCESS_POWER_THROTTLING_STATE state{};
  state.Version = value.version;
  state.ControlMask = value.control_mask;
  state.StateMask = value.state_mask;
  if (!fn(handle.get(), kProcessPowerThrottlingClass, &state, sizeof state)) return last_error();
  return {};
}

NtValue query_io_priority_native(void* process) {
  static NtQueryInformationProcessFn* const fn =
      ntdll<NtQueryInformationProcessFn>("NtQueryInformationProcess");
  if (!fn) return {kStatusProcNotFound, 0};
  ULONG value = 0;
  const LONG status = fn(process, kProcessIoPriorityClass, &value, sizeof value, nullptr);
  return {static_cast<std::uint32_t>(status), static_cast<std::uint32_t>(value)};
}

std::uint32_t set_io_priority_native(void* process, std::uint32_t value) {
  static NtSetInformationProcessFn* const fn =
      ntdll<NtSetInformationProcessFn>("NtSetInformationProcess");
  if (!fn) return kStatusProcNotFound;
  ULONG hint = value;
  return static_cast<std::uint32_t>(fn(process, kProcessIoPriorityClass, &hint, sizeof hint));
}

NtValue WindowsProcessControl::io_priority(ProcessHandle& process) {
  Attributes handle(process);
  if (!handle.get()) return {kStatusAccessDeniedNt, 0};
  return query_io_priority_native(handle.get());
}

std::uint32_t WindowsProcessControl::set_io_priority(ProcessHandle& process, std::uint32_t value) {
  Attributes handle(process);
  if (!handle.get()) return kStatusAccessDeniedNt;
  return set_io_priority_native(handle.get(), value);
}

std::uint32_t adjust_base_priority_privilege_native() {
  HANDLE raw = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES, &raw)) return GetLastError();
  UniqueHandle token(raw);
  LUID luid{};
  if (!LookupPrivilegeValueW(nullptr, L"SeIncreaseBasePriorityPrivilege", &luid)) {
    return GetLastError();
  }
  TOKEN_PRIVILEGES privileges{};
  privileges.PrivilegeCount = 1;
  privileges.Privileges[0].Luid = luid;
  privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
  SetLastError(0);
  const BOOL adjusted = AdjustTokenPrivileges(token.get(), FALSE, &privileges, 0, nullptr, nullptr);
  const DWORD code = GetLastError();
  if (adjusted && code == 0) return 0;
  return code == 0 ? ERROR_NOT_ALL_ASSIGNED : code;
}

NtValue query_gpu_priority_native(void* process) {
  static GetGpuClassFn* const fn =
      resolve_function<GetGpuClassFn>(L"gdi32.dll", "D3DKMTGetProcessSchedulingPriorityClass");
  if (!fn) return {kStatusProcNotFound, 0};
  INT value = 0;
  const LONG status = fn(process, &value);
  return {static_cast<std::uint32_t>(status), static_cast<std::uint32_t>(value)};
}

std::uint32_t set_gpu_priority_native(void* process, std::int32_t value) {
  static SetGpuClassFn* const fn =
      resolve_function<SetGpuClassFn>(L"gdi32.dll", "D3DKMTSetProcessSchedulingPriorityClass");
  if (!fn) return kStatusProcNotFound;
  return static_cast<std::uint32_t>(fn(process, value));
}

NtValue WindowsProcessControl::gpu_priority(ProcessHandle& process) {
  Attributes handle(process);
  if (!handle.get()) return {kStatusAccessDeniedNt, 0};
  return query_gpu_priority_native(handle.get());
}

std::uint32_t WindowsProcessControl::set_gpu_priority(ProcessHandle& process, std::int32_t value) {
  Attributes handle(process);
  if (!handle.get()) return kStatusAccessDeniedNt;
  return set_gpu_priority_native(handle.get(), value);
}

std::uint32_t WindowsProcessControl::adjust_base_priority_privilege() {
  return adjust_base_priority_privilege_native();
}

OsResult<AffinityMasks> WindowsProcessControl::affinity_masks(ProcessHandle& process) {
  Attributes handle(process);
  if (!handle.get()) return error_of(handle.open_error());
  DWORD_PTR process_mask = 0, system_mask = 0;
  if (!GetProcessAffinityMask(handle.get(), &process_mask, &system_mask)) return last_error();
  return AffinityMasks{static_cast<std::uint64_t>(process_mask),
                       static_cast<std::uint64_t>(system_mask)};
}

OsResult<void> WindowsProcessControl::set_affinity_mask(ProcessHandle& process,
                                                        std::uint64_t mask) {
  Attributes handle(process);
  if (!handle.get()) return error_of(handle.open_error());
  if (!SetProcessAffinityMask(handle.get(), static_cast<DWORD_PTR>(mask))) return last_error();
  return {};
}

// Windows 10 calls that Wine 8 lacks; a missing one answers ERROR_PROC_NOT_FOUND.
using GetProcessDefaultCpuSetsFn = BOOL WINAPI(HANDLE, PULONG, ULONG, PULONG);
using SetProcessDefaultCpuSetsFn = BOOL WINAPI(HANDLE, const ULONG*, ULONG);

CpuSetIdsCall WindowsProcessControl::default_cpu_sets(ProcessHandle& process,
                                                      std::uint32_t capacity) {
  static GetProcessDefaultCpuSetsFn* const fn =
      kernel32<GetProcessDefaultCpuSetsFn>("GetProcessDefaultCpuSets");
  CpuSetIdsCall call;
  call.ids.assign(capacity, 0);
  if (!fn) {
    call.error = kMissingFunctionError;
    return call;
  }
  Attributes handle(process);
  if (!handle.get()) {
    call.error = handle.open_error();
    return call;
  }
  ULONG required = 0;
  static_assert(sizeof(ULONG) == sizeof(std::uint32_t));
  const BOOL done = fn(handle.get(), capacity ? reinterpret_cast<PULONG>(call.ids.data()) : nullptr,
                       capacity, &required);
  if (!done) call.error = GetLastError();
  call.required = required;
  return call;
}

OsResult<void> WindowsProcessControl::set_default_cpu_sets(ProcessHandle& process,
                                                           const std::vector<std::uint32_t>& ids) {
  static SetProcessDefaultCpuSetsFn* const fn =
      kernel32<SetProcessDefaultCpuSetsFn>("SetProcessDefaultCpuSets");
  if (!fn) return error_of(kMissingFunctionError);
  Attributes handle(process);
  if (!handle.get()) return error_of(handle.open_error());
  const ULONG* list = ids.empty() ? nullptr : reinterpret_cast<const ULONG*>(ids.data());
  if (!fn(handle.get(), list, static_cast<ULONG>(ids.size()))) return last_error();
  return {};
}

}  // namespace quellmark::platform::windows
