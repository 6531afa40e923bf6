#pragma once

// The program's own process's priority class and power throttling (GetCurrentProcess). Failures
// carry the Win32 code; the caller composes the texts.

#include <cstdint>

#include "platform/os_error.h"
#include "platform/recovery_restore.h"

namespace quellmark::platform {

class OwnProcessPower {
 public:
  virtual ~OwnProcessPower() = default;
  // GetProcessInformation(ProcessPowerThrottling), version 1 going in.
  virtual OsResult<ThrottlingValues> power_throttling() = 0;
  virtual OsResult<std::uint32_t> priority_class() = 0;
  virtual OsResult<void> set_power_throttling(const ThrottlingValues& value) = 0;
  virtual OsResult<void> set_priority_class(std::uint32_t value) = 0;
};

}  // namespace quellmark::platform
