#pragma once

// The system's effective power mode, reported to a callback that Windows calls on a thread of
// its own. Windows 10 1809 and later have it; Wine lacks it.

#include <atomic>
#include <cstdint>
#include <memory>

#include "core/result.h"
#include "platform/os_error.h"

namespace quellmark::platform {

// -1 until Windows reports a mode; 0 to 6 are the modes.
using PowerModeCell = std::atomic<std::int32_t>;

class PowerModeRegistration {
 public:
  virtual ~PowerModeRegistration() = default;
  // Withdraws the registration, or says why not (the callback may then still come); the failing
  // HRESULT is the error's code.
  virtual OsResult<void> unregister() = 0;
};

class EffectivePowerModes {
 public:
  virtual ~EffectivePowerModes() = default;
  // Registers for version 2 of the notifications, storing each mode in `cell`; otherwise why not,
  // the failing HRESULT as the error's code. The cell must live as long as the registration.
  virtual OsResult<std::unique_ptr<PowerModeRegistration>> register_for(PowerModeCell* cell) = 0;
};

}  // namespace quellmark::platform
