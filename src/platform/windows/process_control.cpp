#include "platform/windows/process_control.h"

#include <windows.h>

#include "platform/windows/dynamic_function.h"
#include "platform/windows/handle.h"
#include "platform/windows/processes.h"
#include "platform/windows/sized_read.h"
#include "platform/windows/win_error.h"

namespace quellmark::platform::windows {

namespace {

constexpr int kProcessIoPriorityClass = 33;
constexpr int kProcessMemoryPriorityClass = 0;             // ProcessMemoryPriority
constexpr int kProcessPowerThrottlingClass = 4;            // ProcessPowerThrottling
constexpr std::uint32_t kStatusProcNotFound = 0xC000007A;  // the export is missing

using GetProcessInformationFn = BOOL WINAPI(HANDLE, int, LPVOID, DWORD);
using SetProcessInformationFn = BOOL WINAPI(HANDLE, int, LPVOID, DWORD);
using NtQueryInformationProcessFn = LONG NTAPI(HANDLE, int, PVOID, ULONG, PULONG);
using NtSetInformationProcessFn = LONG NTAPI(HANDLE, int, PVOID, ULONG);
using GetGpuClassFn = LONG APIENTRY(HANDLE, INT*);
using SetGpuClassFn = LONG APIENTRY(HANDLE, INT);

Err<OsError> last_error() { return Err<OsError>{last_process_error()}; }
Err<OsError> error_of(DWORD code) { return Err<OsError>{process_error(code)}; }
// A failed query or change of an information class.
Err<OsError> class_error(DWORD code) {
  OsError error = process_error(code);
  error.kind = information_class_error_kind(code);
  return Err<OsError>{std::move(error)};
}

// Every call works on the handle the control layer opened and verified: one open per request,
// and the access it was opened with is what the call gets.
HANDLE native(ProcessHandle& process) { return native_process_handle(process); }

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
  const DWORD value = GetPriorityClass(native(process));
  if (value == 0) return last_error();
  return static_cast<std::uint32_t>(value);
}

OsResult<void> WindowsProcessControl::set_priority_class(ProcessHandle& process,
                                                         std::uint32_t value) {
  if (!SetPriorityClass(native(process), value)) return last_error();
  return {};
}

OsResult<bool> WindowsProcessControl::priority_boost_disabled(ProcessHandle& process) {
  BOOL disabled = FALSE;
  if (!GetProcessPriorityBoost(native(process), &disabled)) return last_error();
  return disabled != FALSE;
}

OsResult<void> WindowsProcessControl::set_priority_boost_disabled(ProcessHandle& process,
                                                                  bool disabled) {
  if (!SetProcessPriorityBoost(native(process), disabled ? TRUE : FALSE)) return last_error();
  return {};
}

OsResult<std::uint32_t> WindowsProcessControl::memory_priority(ProcessHandle& process) {
  static GetProcessInformationFn* const fn =
      kernel32<GetProcessInformationFn>("GetProcessInformation");
  if (!fn) return error_of(kMissingFunctionError);
  ULONG value = 0;
  if (!fn(native(process), kProcessMemoryPriorityClass, &value, sizeof value)) return last_error();
  return static_cast<std::uint32_t>(value);
}

OsResult<void> WindowsProcessControl::set_memory_priority(ProcessHandle& process,
                                                          std::uint32_t value) {
  static SetProcessInformationFn* const fn =
      kernel32<SetProcessInformationFn>("SetProcessInformation");
  if (!fn) return error_of(kMissingFunctionError);
  ULONG level = value;
  if (!fn(native(process), kProcessMemoryPriorityClass, &level, sizeof level)) return last_error();
  return {};
}

OsResult<PowerThrottlingValue> WindowsProcessControl::power_throttling_state(
    ProcessHandle& process) {
  static GetProcessInformationFn* const fn =
      kernel32<GetProcessInformationFn>("GetProcessInformation");
  if (!fn) return error_of(kMissingFunctionError);
  PROCESS_POWER_THROTTLING_STATE state{};
  state.Version = 1;
  if (!fn(native(process), kProcessPowerThrottlingClass, &state, sizeof state))
    return class_error(GetLastError());
  return PowerThrottlingValue{state.Version, state.ControlMask, state.StateMask};
}

OsResult<void> WindowsProcessControl::set_power_throttling_state(
    ProcessHandle& process, const PowerThrottlingValue& value) {
  static SetProcessInformationFn* const fn =
      kernel32<SetProcessInformationFn>("SetProcessInformation");
  if (!fn) return error_of(kMissingFunctionError);
  PROCESS_POWER_THROTTLING_STATE state{};
  state.Version = value.version;
  state.ControlMask = value.control_mask;
  state.StateMask = value.state_mask;
  if (!fn(native(process), kProcessPowerThrottlingClass, &state, sizeof state))
    return class_error(GetLastError());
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
  return query_io_priority_native(native(process));
}

std::uint32_t WindowsProcessControl::set_io_priority(ProcessHandle& process, std::uint32_t value) {
  return set_io_priority_native(native(process), value);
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
  return query_gpu_priority_native(native(process));
}

std::uint32_t WindowsProcessControl::set_gpu_priority(ProcessHandle& process, std::int32_t value) {
  return set_gpu_priority_native(native(process), value);
}

std::uint32_t WindowsProcessControl::adjust_base_priority_privilege() {
  return adjust_base_priority_privilege_native();
}

OsResult<AffinityMasks> WindowsProcessControl::affinity_masks(ProcessHandle& process) {
  DWORD_PTR process_mask = 0, system_mask = 0;
  if (!GetProcessAffinityMask(native(process), &process_mask, &system_mask)) return last_error();
  return AffinityMasks{static_cast<std::uint64_t>(process_mask),
                       static_cast<std::uint64_t>(system_mask)};
}

OsResult<void> WindowsProcessControl::set_affinity_mask(ProcessHandle& process,
                                                        std::uint64_t mask) {
  if (!SetProcessAffinityMask(native(process), static_cast<DWORD_PTR>(mask))) return last_error();
  return {};
}

// Windows 10 calls that Wine 8 lacks; a missing one answers ERROR_PROC_NOT_FOUND.
using GetProcessDefaultCpuSetsFn = BOOL WINAPI(HANDLE, PULONG, ULONG, PULONG);
using SetProcessDefaultCpuSetsFn = BOOL WINAPI(HANDLE, const ULONG*, ULONG);

OsResult<std::vector<std::uint32_t>> WindowsProcessControl::default_cpu_sets(
    ProcessHandle& process) {
  static GetProcessDefaultCpuSetsFn* const fn =
      kernel32<GetProcessDefaultCpuSetsFn>("GetProcessDefaultCpuSets");
  if (!fn) return error_of(kMissingFunctionError);
  static_assert(sizeof(ULONG) == sizeof(std::uint32_t));
  std::vector<std::uint32_t> ids;
  auto count = read_at_reported_size([&](std::uint32_t room) {
    ids.assign(room, 0);
    ULONG required = 0;
    const BOOL done =
        fn(native(process), room ? reinterpret_cast<PULONG>(ids.data()) : nullptr, room, &required);
    return SizedAnswer{done ? 0 : static_cast<std::uint32_t>(GetLastError()),
                       static_cast<std::uint32_t>(required)};
  });
  if (!count) {
    OsError error = count.error();
    error.kind = process_error_kind(error.code);
    return Err<OsError>{std::move(error)};
  }
  ids.resize(*count);
  return ids;
}

OsResult<void> WindowsProcessControl::set_default_cpu_sets(ProcessHandle& process,
                                                           const std::vector<std::uint32_t>& ids) {
  static SetProcessDefaultCpuSetsFn* const fn =
      kernel32<SetProcessDefaultCpuSetsFn>("SetProcessDefaultCpuSets");
  if (!fn) return error_of(kMissingFunctionError);
  const ULONG* list = ids.empty() ? nullptr : reinterpret_cast<const ULONG*>(ids.data());
  if (!fn(native(process), list, static_cast<ULONG>(ids.size()))) return last_error();
  return {};
}

}  // namespace quellmark::platform::windows
