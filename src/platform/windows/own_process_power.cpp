#include "platform/windows/own_process_power.h"

#include <windows.h>

#include "platform/windows/dynamic_function.h"
#include "platform/windows/win_error.h"

namespace quellmark::platform::windows {

namespace {

constexpr int kProcessPowerThrottling = 4;
using ProcessInformationFn = BOOL WINAPI(HANDLE, int, LPVOID, DWORD);

struct PowerThrottlingState {
  ULONG version;
  ULONG control_mask;
  ULONG state_mask;
};

}  // namespace

OsResult<ThrottlingValues> WindowsOwnProcessPower::power_throttling() {
  auto* get = resolve_function<ProcessInformationFn>(L"kernel32.dll", "GetProcessInformation");
  PowerThrottlingState state{1, 0, 0};
  if (!get || !get(GetCurrentProcess(), kProcessPowerThrottling, &state, sizeof state))
    return Err<OsError>{last_windows_error()};
  return ThrottlingValues{state.version, state.control_mask, state.state_mask};
}

OsResult<std::uint32_t> WindowsOwnProcessPower::priority_class() {
  const DWORD value = GetPriorityClass(GetCurrentProcess());
  if (value == 0) return Err<OsError>{last_windows_error()};
  return static_cast<std::uint32_t>(value);
}

OsResult<void> WindowsOwnProcessPower::set_power_throttling(const ThrottlingValues& value) {
  auto* set = resolve_function<ProcessInformationFn>(L"kernel32.dll", "SetProcessInformation");
  PowerThrottlingState state{value.version, value.control_mask, value.state_mask};
  if (!set || !set(GetCurrentProcess(), kProcessPowerThrottling, &state, sizeof state))
    return Err<OsError>{last_windows_error()};
  return {};
}

OsResult<void> WindowsOwnProcessPower::set_priority_class(std::uint32_t value) {
  if (!SetPriorityClass(GetCurrentProcess(), value)) return Err<OsError>{last_windows_error()};
  return {};
}

}  // namespace quellmark::platform::windows
